// Signals during a recoding: one the caller lets through removes the new
// file, in place or beside a destination, leaving the original (or the old
// destination, or none) as it was, and ends the process by that very
// signal, so that a shell loop stops; one the caller ignores, as nohup
// does, stays ignored.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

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

// How a run is started and where its signal goes.
struct START {
    int sig;
    bool ignored = false;  // ignored by the caller, as under nohup
    bool blocked = false;  // at its default action, but blocked by the caller
    bool group = false;    // in a process group of its own, which gets the signal, as Ctrl-C does
    std::string cwd;       // empty: this folder
};

// Starts `argv` with standard output on a terminal (where marks show as
// they come) and `how.sig` ignored or at its default action, waits for the
// first progress mark (the new file exists then), sends the signal, and
// returns the wait status.
int signalled_at_first_mark(const std::vector<std::string>& argv, const START& how) {
    int out[2];
    out[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out[0] < 0 || grantpt(out[0]) != 0 || unlockpt(out[0]) != 0) return -1;
    out[1] = open(ptsname(out[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out[1] < 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!how.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, how.cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    if (how.sig != SIGKILL) sigaddset(&defaults, how.sig);  // which has no other action
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigemptyset(&mask);
    if (how.blocked) sigaddset(&mask, how.sig);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                        (how.group ? POSIX_SPAWN_SETPGROUP : 0));
    struct sigaction old {}, ignore {};
    ignore.sa_handler = SIG_IGN;
    if (how.ignored) sigaction(how.sig, &ignore, &old);  // inherited across exec, as under nohup
    std::vector<const char*> words;
    for (const auto& a : argv) words.push_back(a.c_str());
    words.push_back(nullptr);
    pid_t pid;
    const int err = posix_spawn(&pid, words[0], &actions, how.ignored ? nullptr : &attr,
                                const_cast<char**>(words.data()), environ);
    if (how.ignored) sigaction(how.sig, &old, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    if (err != 0) return -1;
    std::string seen;
    char c;
    while (seen.find("[.") == std::string::npos && read(out[0], &c, 1) == 1) seen += c;
    kill(how.group ? -pid : pid, how.sig);
    while (read(out[0], &c, 1) == 1) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// tavo with `args`, signalled with `sig` at its first mark.
int signalled_status(const std::string& tavo, const std::vector<std::string>& args, int sig, bool ignored,
                     bool blocked = false) {
    std::vector<std::string> argv{tavo};
    argv.insert(argv.end(), args.begin(), args.end());
    return signalled_at_first_mark(argv, START{sig, ignored, blocked, false, ""});
}

int interrupt_in_place(const std::string& tavo, const std::string& file, int sig, bool ignored) {
    const int status = signalled_status(tavo, {file}, sig, ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Signals whose default action ends a process, in the order of the manual
// page, and one of the real-time ones.
const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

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
    for (const int sig : {SIGHUP, SIGUSR1}) {
        TempDir dir;
        const std::string tavo = install_tavo(dir);
        const std::string big = make_large(dir);
        EXPECT_EQ(interrupt_in_place(tavo, big, sig, true), 0) << strsignal(sig);
        std::ifstream in(big, std::ios::binary);
        std::string head(4096, '\0');
        in.read(head.data(), 4096);
        EXPECT_EQ(head, std::string(4096, '\xA0')) << strsignal(sig);
        EXPECT_EQ(temporaries_in(dir.path()), 0u) << strsignal(sig);
    }
}

TEST(Interrupts, ASignalTheCallerBlocksStaysBlocked) {
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    const std::string big = make_large(dir);
    const int status = signalled_status(tavo, {big}, SIGUSR1, false, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(big, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), 4096);
    EXPECT_EQ(head, std::string(4096, '\xA0'));
    EXPECT_EQ(temporaries_in(dir.path()), 0u);
}

TEST(Interrupts, EveryEndingSignalRemovesTheNewFileAndEndsTheRunByThatSignal) {
    // No core files from the signals that dump one.
    const struct rlimit no_core {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    const std::string big = make_large(dir);
    std::vector<int> signals(std::begin(ENDING_SIGNALS), std::end(ENDING_SIGNALS));
    signals.push_back(SIGRTMIN + 1);
    enum KIND { IN_PLACE, NEW_FILE, OVER_FILE };
    const char* names[] = {"in place", "to a new file", "over a file"};
    for (const int sig : signals) {
        for (const KIND kind : {IN_PLACE, NEW_FILE, OVER_FILE}) {
            const std::string what = std::string(strsignal(sig)) + ", " + names[kind];
            std::filesystem::remove(dir / "out.txt");
            if (kind == OVER_FILE) write_file(dir / "out.txt", "old\n");
            std::vector<std::string> args{big};
            if (kind != IN_PLACE) args.push_back(dir / "out.txt");
            const int status = signalled_status(tavo, args, sig, false);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
                << what << ": " << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : strsignal(WTERMSIG(status)));
            EXPECT_EQ(std::filesystem::file_size(big), std::uint64_t{256} << 20) << what;
            std::ifstream in(big, std::ios::binary);
            std::string head(4096, '\0');
            in.read(head.data(), 4096);
            EXPECT_EQ(head, std::string(4096, '\xE0')) << what;
            if (kind == NEW_FILE) {
                EXPECT_FALSE(exists(dir / "out.txt")) << what;
            }
            if (kind == OVER_FILE) {
                EXPECT_EQ(read_file(dir / "out.txt"), "old\n") << what;
            }
            EXPECT_EQ(temporaries_in(dir.path()), 0u) << what;
        }
    }
}

TEST(Interrupts, CtrlCStopsAShellLoopOverFiles) {
    // Ctrl-C reaches the whole foreground group: the shell and tavo. The
    // shell goes on with its loop unless tavo dies by the signal.
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    make_large(dir);
    write_file(dir / "c.txt", std::string(100, '\xE0'));
    write_file(dir / "d.txt", std::string(100, '\xE0'));
    const std::string loop = "for f in big.txt c.txt d.txt; do \"$0\" \"$f\"; done";
    const int status =
        signalled_at_first_mark({"/bin/bash", "-c", loop, tavo}, START{SIGINT, false, false, true, dir.path()});
    EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGINT : WEXITSTATUS(status) == 128 + SIGINT);
    EXPECT_EQ(read_file(dir / "c.txt"), std::string(100, '\xE0'));
    EXPECT_EQ(read_file(dir / "d.txt"), std::string(100, '\xE0'));
    EXPECT_EQ(temporaries_in(dir.path()), 0u);
}

// SIGKILL (the OOM killer, `timeout -s KILL`) gives no chance to clean up:
// the new file must have no name while it is written, so that nothing is
// left to remove.
TEST(Interrupts, AKilledRunLeavesNoNewFileBehind) {
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    const std::string big = make_large(dir);
    enum KIND { IN_PLACE, NEW_FILE, OVER_FILE };
    const char* names[] = {"in place", "to a new file", "over a file"};
    for (const KIND kind : {IN_PLACE, NEW_FILE, OVER_FILE}) {
        std::filesystem::remove(dir / "out.txt");
        if (kind == OVER_FILE) write_file(dir / "out.txt", "old\n");
        std::vector<std::string> args{big};
        if (kind != IN_PLACE) args.push_back(dir / "out.txt");
        const int status = signalled_status(tavo, args, SIGKILL, false);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << names[kind];
        EXPECT_EQ(read_file(big).substr(0, 4096), std::string(4096, '\xE0')) << names[kind];
        if (kind == NEW_FILE) {
            EXPECT_FALSE(exists(dir / "out.txt")) << names[kind];
        }
        if (kind == OVER_FILE) {
            EXPECT_EQ(read_file(dir / "out.txt"), "old\n") << names[kind];
        }
        EXPECT_EQ(temporaries_in(dir.path()), 0u) << names[kind];
    }
}
