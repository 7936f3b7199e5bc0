// Interrupts during an in-place recoding: one the caller lets through ends
// the run and removes the new file, leaving the original as it was; one the
// caller ignores, as nohup does, stays ignored.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support.h"

extern char** environ;

using namespace tavo_test;

namespace {

// A large file that begins with Russian letters; the rest is sparse.
std::string make_large(const TempDir& dir) {
    const std::string path = dir / "big.txt";
    write_file(path, std::string(4096, '\xE0'));
    std::filesystem::resize_file(path, std::uint64_t{256} << 20);
    return path;
}

// Starts tavo on `file` in place with `ignored` ignored, waits for the first
// progress mark (the new file exists then), sends `sig`, and returns the
// exit status.
int interrupt_in_place(const std::string& tavo, const std::string& file, int sig, bool ignored) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    struct sigaction old {}, ignore {};
    ignore.sa_handler = SIG_IGN;
    if (ignored) sigaction(sig, &ignore, &old);  // inherited across exec, as under nohup
    const char* argv[] = {tavo.c_str(), file.c_str(), nullptr};
    pid_t pid;
    const int err = posix_spawn(&pid, tavo.c_str(), &actions, ignored ? nullptr : &attr,
                                const_cast<char**>(argv), environ);
    if (ignored) sigaction(sig, &old, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    if (err != 0) return -1;
    std::string seen;
    char c;
    while (seen.find("[.") == std::string::npos && read(out[0], &c, 1) == 1) seen += c;
    kill(pid, sig);
    while (read(out[0], &c, 1) == 1) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(Interrupts, AnInterruptRemovesTheNewFileAndKeepsTheOriginal) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const std::string tavo = install_tavo(dir);
        const std::string big = make_large(dir);
        EXPECT_EQ(interrupt_in_place(tavo, big, sig, false), 128 + sig) << sig;
        EXPECT_EQ(read_file(big).substr(0, 4096), std::string(4096, '\xE0')) << sig;
        EXPECT_EQ(temporaries_in(dir.path()), 0u) << sig;
    }
}

TEST(Interrupts, AnInterruptTheCallerIgnoresStaysIgnored) {
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    const std::string big = make_large(dir);
    EXPECT_EQ(interrupt_in_place(tavo, big, SIGHUP, true), 0);
    std::ifstream in(big, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), 4096);
    EXPECT_EQ(head, std::string(4096, '\xA0'));
    EXPECT_EQ(temporaries_in(dir.path()), 0u);
}
