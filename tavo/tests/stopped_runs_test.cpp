// The real program stopped at random moments: killed outright, where the
// original must survive whole (a temporary file may be left, by a kill
// between its naming and its rename, for the next run to remove), or
// interrupted, where the temporary file must go too (or, once it has
// replaced the original, the run ends with "OK."); and
// two first runs started at the same moment, which must share one
// complete data file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "default_ini.h"
#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

constexpr int TRIES = 50;

// A folder with tavo, its data file, and a large Windows 1251 source
// together with its complete recoding to DOS 866. The source is a second
// name of a pristine copy, which the in-place recoding never writes (it
// replaces the name), so a try starts afresh without writing 64 MiB.
struct BigFile : Workspace {
    std::string source = dir / "big.txt";
    std::string pristine = dir / "pristine";
    std::string original;
    std::string recoded;
    double seconds = 0;  // the median of three whole in-place runs, for the spread of the delays

    BigFile() {
        const std::string line = to_cp1251("Съешь же ещё этих мягких французских булок, да выпей чаю.\n");
        while (original.size() < (std::size_t{64} << 20)) original += line;
        write_file(pristine, original);
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            restore();
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_EQ(run(tavo, {"big.txt"}, dir.path()).status, 0);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        }
        std::sort(times.begin(), times.end());
        seconds = times[1];
        recoded = read_file(source);
        EXPECT_NE(recoded, original);
        restore();
    }

    void restore() const {
        fs::remove(source);
        fs::create_hard_link(pristine, source);
    }
};

// How a try ended, for the summary line.
struct SUMMARY {
    int kept = 0, recoded = 0, temporaries = 0;
    std::map<std::string, int> endings;
    void print(const std::string& what) const {
        std::cout << what << ": " << kept + recoded << " tries; original kept " << kept << ", fully recoded " << recoded
                  << ", temporaries left " << temporaries << ";";
        for (const auto& [ending, n] : endings) std::cout << " " << ending << " " << n;
        std::cout << std::endl;
    }
};

// Starts an in-place recoding, sends `sig` after a random delay within 1.2
// times a whole run, and returns how the process ended.
int signalled_run(BigFile& big, int sig, std::mt19937& random, std::string& ending) {
    std::uniform_int_distribution<long> delay_us(0, static_cast<long>(big.seconds * 1.2e6));
    const pid_t pid = start(big.tavo, {"big.txt"}, big.dir.path(), {}, big.dir / "stdout");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(pid, sig);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        ending = "exit " + std::to_string(WEXITSTATUS(status));
        return WEXITSTATUS(status);
    }
    ending = std::string("killed by ") + strsignal(WTERMSIG(status));
    return 128 + WTERMSIG(status);
}

// Whether the source holds the original or the whole recoding; counts
// which, and puts the original back for the next try.
bool whole(const BigFile& big, SUMMARY& s) {
    const std::string now = read_file(big.source);
    big.restore();
    if (now == big.original) return ++s.kept, true;
    if (now == big.recoded) return ++s.recoded, true;
    return false;
}

}  // namespace

TEST(StoppedRuns, AKilledInPlaceRecodingLeavesTheOriginalOrTheWholeResult) {
    BigFile big;
    std::mt19937 random(20261223);
    SUMMARY s;
    for (int i = 0; i < TRIES; ++i) {
        std::string ending;
        const int status = signalled_run(big, SIGKILL, random, ending);
        EXPECT_TRUE(whole(big, s)) << "try " << i << ", " << ending;
        EXPECT_TRUE(status == 0 || status == 128 + SIGKILL) << ending;
        ++s.endings[ending];
        s.temporaries += static_cast<int>(temporaries_in(big.dir.path()));
        remove_temporaries(big.dir.path());
    }
    s.print("SIGKILL");
}

TEST(StoppedRuns, AnInterruptedInPlaceRecodingRemovesItsNewFile) {
    BigFile big;
    std::mt19937 random(1883);
    for (const int sig : {SIGINT, SIGTERM}) {
        SUMMARY s;
        for (int i = 0; i < TRIES / 2; ++i) {
            std::string ending;
            const int status = signalled_run(big, sig, random, ending);
            EXPECT_TRUE(whole(big, s)) << "try " << i << ", " << ending;
            // Caught while the new file exists, or met with the default
            // action before or after that: either way 128 + the signal.
            EXPECT_TRUE(status == 0 || status == 128 + sig) << ending;
            ++s.endings[ending];
            s.temporaries += static_cast<int>(temporaries_in(big.dir.path()));
            EXPECT_EQ(temporaries_in(big.dir.path()), 0u) << "try " << i << ", " << ending;
            remove_temporaries(big.dir.path());
        }
        s.print(strsignal(sig));
    }
}

TEST(StoppedRuns, AFirstRunStoppedAtRandomLeavesNoPartialDataFile) {
    // The data file is written in a few milliseconds: the delays spread
    // over them. Killed, a run may leave its new file (nothing can remove
    // it); interrupted, it may not.
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    const std::string ini = dir / "tavo.ini";
    ASSERT_EQ(run(tavo, {"-?"}, dir.path()).status, 0);
    const std::string complete = read_file(ini);
    const auto begin = std::chrono::steady_clock::now();
    fs::remove(ini);
    ASSERT_EQ(run(tavo, {"-?"}, dir.path()).status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::mt19937 random(37);
    std::uniform_int_distribution<long> delay_us(0, static_cast<long>(seconds * 1.5e6));
    for (const int sig : {SIGKILL, SIGTERM}) {
        int created = 0, none = 0, temporaries = 0;
        for (int i = 0; i < TRIES; ++i) {
            fs::remove(ini);
            const pid_t pid = start(tavo, {"-?"}, dir.path(), {}, dir / "stdout");
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
            kill(pid, sig);
            wait_for(pid);
            if (exists(ini)) {
                EXPECT_TRUE(read_file(ini) == complete) << strsignal(sig) << " try " << i;
                ++created;
            } else {
                ++none;
            }
            const std::size_t left = temporaries_in(dir.path());
            temporaries += static_cast<int>(left);
            if (sig != SIGKILL) {
                EXPECT_EQ(left, 0u) << strsignal(sig) << " try " << i;
            }
            remove_temporaries(dir.path());
        }
        std::cout << strsignal(sig) << " during a first run: " << TRIES << " tries; data file complete " << created
                  << ", none yet " << none << ", temporaries left " << temporaries << std::endl;
    }
}

TEST(StoppedRuns, TwoFirstRunsAtTheSameMomentBothSucceedWithOneCompleteDataFile) {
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
                close(gate[1]);
                char c;
                while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
                }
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
        EXPECT_EQ(read_file(dir / "b.dos").size(), 5u) << "try " << i;
        EXPECT_EQ(temporaries_in(dir.path()), 0u) << "try " << i;
        both_ok += first == 0 && second == 0;
    }
    close(null);
    std::cout << "two first runs at once: " << TRIES << " tries, both succeeded in " << both_ok
              << ", one complete data file of " << complete.size() << " bytes each time" << std::endl;
}
