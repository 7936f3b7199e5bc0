// Two first runs started at the same moment, with no data file yet: both
// succeed and share one complete data file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>

#include "default_ini.h"
#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

// How the two starts interleave varies from try to try, so a single pass would prove little about
// the race.
constexpr int TRIES = 50;

}  // namespace

// A lone run first makes the reference data file and a.dos; each try then deletes the outputs,
// holds two forked children at a pipe, releases them together and compares what they leave with
// that reference.
TEST(FirstRuns, TwoAtTheSameMomentBothSucceedWithOneCompleteDataFile) {
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    const std::string ini = dir / "tavo.ini";
    write_file(dir / "a.txt", to_cp1251("Ёж\n"));
    write_file(dir / "b.txt", to_cp1251("Щука\n"));
    ASSERT_EQ(run(tavo, {"a.txt", "a.dos"}, dir.path()).status, 0);
    const std::string complete = read_file(ini);
    ASSERT_EQ(complete.size(), tavo::DEFAULT_INI_SIZE);
    const std::string a_dos = read_file(dir / "a.dos");

    // Both children wait on one pipe and start tavo when it is closed.
    std::string cwd = dir.path();
    // The argv arrays point into these strings, so they must stay unchanged until the last execv.
    std::vector<std::string> words[2] = {{tavo, "a.txt", "a.dos"}, {tavo, "b.txt", "b.dos"}};
    std::vector<char*> argv[2];
    for (int k = 0; k < 2; ++k) {
        for (auto& w : words[k]) argv[k].push_back(w.data());
        argv[k].push_back(nullptr);
    }
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    int both_ok = 0;
    for (int i = 0; i < TRIES; ++i) {
        // Without this, every try would find the data file already there and be no first run.
        fs::remove(ini);
        fs::remove(dir / "a.dos");
        fs::remove(dir / "b.dos");
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        pid_t pids[2];
        for (int k = 0; k < 2; ++k) {
            pids[k] = fork();
            ASSERT_GE(pids[k], 0);
            if (pids[k] == 0) {
                // The read below ends only when no write end is open, so a child keeping its own
                // copy would wait forever.
                close(gate[1]);
                char c;
                while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
                }
                // The copy on descriptor 1 lacks the close-on-exec flag, so it survives execv
                // while the original closes.
                dup2(null, 1);
                if (chdir(cwd.c_str()) != 0) _exit(126);
                execv(argv[k][0], argv[k].data());
                _exit(127);
            }
        }
        close(gate[0]);
        close(gate[1]);  // both start now
        const int first = wait_for(pids[0]), second = wait_for(pids[1]);
        EXPECT_EQ(first, 0) << "try " << i;
        EXPECT_EQ(second, 0) << "try " << i;
        EXPECT_TRUE(read_file(ini) == complete) << "try " << i;
        EXPECT_EQ(read_file(dir / "a.dos"), a_dos) << "try " << i;
        // Four letters and a newline, one byte each: 4 + 1 = 5.
        EXPECT_EQ(read_file(dir / "b.dos").size(), 5u) << "try " << i;
        EXPECT_EQ(temporaries_in(dir.path()), 0u) << "try " << i;
        both_ok += first == 0 && second == 0;
    }
    close(null);
    std::cout << "two first runs at once: " << TRIES << " tries, both succeeded in " << both_ok
              << ", one complete data file of " << complete.size() << " bytes each time" << std::endl;
}
