// A signal ends a run cleanly, whenever it comes. One table of moments: a
// fixed one (the first progress mark, when the new file exists), a random
// one within a whole run, and a chosen call (the run stopped there by the
// fault library and sent the signal, or the kernel's own signal raised at
// the call). A run that ends by the signal ends by that very signal (so
// that a shell loop stops) and leaves the source and an old destination as
// they were and no new file; one that ends with status 0 has written the
// whole recoding: a signal the caller ignores or blocks, or one that comes
// once the new file has replaced the original. A kill gives no chance to
// clean up, but the new file has no name while it is written. Beside the
// table: a shell loop that Ctrl-C stops, a first run writing its data
// file, and --each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "faults.h"
#include "support.h"

extern char** environ;

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

// The kinds of recoding: in place, to a destination not there yet, over an
// existing one.
enum KIND { IN_PLACE, NEW_FILE, OVER_FILE };
const char* const KIND_NAMES[] = {"in place", "to a new file", "over a file"};
const std::string OLD_DEST = "the old destination\n";

// A folder with tavo, its data file, and a source with its whole
// recoding. The source is a second name of a pristine copy, which the
// in-place recoding never writes (it replaces the name), so a run starts
// afresh without writing the source again.
struct FIXTURE : Workspace {
    std::vector<std::string> options;
    std::string original, recoded;
    double seconds = 0;  // the median of three whole runs, for the spread of random moments

    FIXTURE(std::vector<std::string> opts, std::string text) : options(std::move(opts)), original(std::move(text)) {
        write_file(dir / "pristine", original);
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            restore(IN_PLACE);
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_EQ(run(tavo, args(IN_PLACE), dir.path()).status, 0);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        }
        std::sort(times.begin(), times.end());
        seconds = times[1];
        recoded = read_file(dir / "src.txt");
        EXPECT_NE(recoded, original);
        restore(IN_PLACE);
    }

    void restore(KIND kind) const {
        fs::remove(dir / "src.txt");
        fs::create_hard_link(dir / "pristine", dir / "src.txt");
        fs::remove(dir / "dst.txt");
        if (kind == OVER_FILE) write_file(dir / "dst.txt", OLD_DEST);
    }

    std::vector<std::string> args(KIND kind) const {
        std::vector<std::string> a = options;
        a.push_back("src.txt");
        if (kind != IN_PLACE) a.push_back("dst.txt");
        return a;
    }

    // The file that holds the recoding once the run is done.
    std::string result(KIND kind) const { return dir / (kind == IN_PLACE ? "src.txt" : "dst.txt"); }
};

// The sources: a large one in Windows 1251, long enough for a signal to
// find its run writing, and the fault tests' two methods.
enum SOURCE { LARGE, BYTES, SEQUENCES };

FIXTURE& fixture(SOURCE s) {
    static std::unique_ptr<FIXTURE> made[3];
    if (!made[s]) {
        if (s == LARGE) {
            const std::string line = to_cp1251("Съешь же ещё этих мягких французских булок, да выпей чаю.\n");
            made[s] = std::make_unique<FIXTURE>(std::vector<std::string>{}, repeated(line, std::size_t{64} << 20));
        } else {
            const METHOD& m = methods()[s == BYTES ? 0 : 1];
            made[s] = std::make_unique<FIXTURE>(m.options, m.text);
        }
    }
    return *made[s];
}

// What the caller does with the signal before the run starts.
enum class CALLER { LETS_IT_THROUGH, IGNORES, BLOCKS };

// How a run ended: its status (128 + the signal when one ended it), whether
// a signal ended it, and its standard output and error where they were
// kept.
struct ENDED {
    int status;
    bool killed;
    std::string out, err;
};

ENDED ended(int wait_status, std::string out = "", std::string err = "") {
    if (WIFSIGNALED(wait_status)) return {128 + WTERMSIG(wait_status), true, std::move(out), std::move(err)};
    return {WEXITSTATUS(wait_status), false, std::move(out), std::move(err)};
}

// A run of run(), whose status tells a signal's end only as 128 + it.
ENDED ended(const RUN_RESULT& r) { return {r.status, r.status > 128, r.out, r.err}; }

// Starts `argv` in `cwd` with standard output on a terminal (where marks
// show as they come), the signal at its default action, ignored or
// blocked as the caller has it, in a process group of its own when
// `group` (which then gets the signal, as from Ctrl-C); waits for the
// first progress mark (the new file exists then), sends the signal, and
// returns the wait status.
int signalled_at_first_mark(const std::vector<std::string>& argv, const std::string& cwd, int sig, CALLER caller,
                            bool group = false) {
    int out[2];
    out[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out[0] < 0 || grantpt(out[0]) != 0 || unlockpt(out[0]) != 0) return -1;
    out[1] = open(ptsname(out[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out[1] < 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    if (sig != SIGKILL) sigaddset(&defaults, sig);  // which has no other action
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigemptyset(&mask);
    if (caller == CALLER::BLOCKS) sigaddset(&mask, sig);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                        (group ? POSIX_SPAWN_SETPGROUP : 0));
    const bool ignored = caller == CALLER::IGNORES;
    struct sigaction old {}, ignore {};
    ignore.sa_handler = SIG_IGN;
    if (ignored) sigaction(sig, &ignore, &old);  // inherited across exec, as under nohup
    std::vector<const char*> words;
    for (const auto& a : argv) words.push_back(a.c_str());
    words.push_back(nullptr);
    pid_t pid;
    const int err = posix_spawn(&pid, words[0], &actions, ignored ? nullptr : &attr,
                                const_cast<char**>(words.data()), environ);
    if (ignored) sigaction(sig, &old, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    if (err != 0) return -1;
    std::string seen;
    char c;
    while (seen.find("[.") == std::string::npos && read(out[0], &c, 1) == 1) seen += c;
    kill(group ? -pid : pid, sig);
    while (read(out[0], &c, 1) == 1) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A run started at once and sent the signal after a random delay within
// 1.2 times a whole run of the fixture.
ENDED signalled_at_random(const Workspace& ws, const std::vector<std::string>& args, double seconds, int sig,
                          std::mt19937& random) {
    TempDir scratch;
    std::uniform_int_distribution<long> delay_us(0, static_cast<long>(seconds * 1.2e6));
    const pid_t pid = start_with_errors(ws.tavo, args, ws.dir.path(), {}, scratch / "out", scratch / "err");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(pid, sig);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ended(status, read_file(scratch / "out"), read_file(scratch / "err"));
}

// Where the signal comes: at the first progress mark, at random, at a call
// where the run is stopped, or raised by the kernel at a call (a seccomp
// filter's SIGSYS, a breakpoint's SIGTRAP), which the run goes on after
// when its handler returns.
enum class MOMENT { FIRST_MARK, RANDOM, AT_CALL, KERNEL_AT_CALL };

// How a row's runs may end.
enum ENDINGS : unsigned { BY_SIGNAL = 1, DONE = 2 };

// Format of a row: the moment and what it is, the signals, the kinds of
// run and the sources, the endings allowed, what the caller does with the
// signal (at the first mark), the call (at a call; its error is the
// kernel's signal for KERNEL_AT_CALL), and how many runs (at random).
struct MOMENT_ROW {
    const char* what;
    MOMENT moment;
    std::vector<int> signals;
    std::vector<KIND> kinds;
    std::vector<SOURCE> sources;
    unsigned endings;
    CALLER caller = CALLER::LETS_IT_THROUGH;
    FAULT at = {};
    int tries = 1;
};

// Signals whose default action ends a process, in the order of the manual
// page, and one of the real-time ones.
std::vector<int> ending_signals() {
    return {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM,
            SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGRTMIN + 1};
}

const std::vector<KIND> ALL_KINDS = {IN_PLACE, NEW_FILE, OVER_FILE};
const std::vector<int> INTERRUPTS = {SIGINT, SIGTERM, SIGHUP};

std::vector<MOMENT_ROW> moment_rows() {
    const FAULT named_rename{"rename", NEW_FILES, 1, 1, "ENOSPC", true};
    std::vector<MOMENT_ROW> rows = {
        {"at the first mark", MOMENT::FIRST_MARK, ending_signals(), ALL_KINDS, {LARGE}, BY_SIGNAL},
        {"at the first mark, a kill", MOMENT::FIRST_MARK, {SIGKILL}, ALL_KINDS, {LARGE}, BY_SIGNAL},
        {"at the first mark, ignored by the caller (nohup)", MOMENT::FIRST_MARK, {SIGHUP, SIGUSR1}, {IN_PLACE},
         {LARGE}, DONE, CALLER::IGNORES},
        {"at the first mark, blocked by the caller", MOMENT::FIRST_MARK, {SIGUSR1}, {IN_PLACE}, {LARGE}, DONE,
         CALLER::BLOCKS},
        {"at random", MOMENT::RANDOM, {SIGINT, SIGTERM}, {IN_PLACE}, {LARGE}, BY_SIGNAL | DONE, {}, {}, 25},
        {"at random, a kill", MOMENT::RANDOM, {SIGKILL}, {IN_PLACE}, {LARGE}, BY_SIGNAL | DONE, {}, {}, 50},
        // Once the new file has replaced the original (at the rename or the
        // last link, which the signal waits for, or at the folder's sync),
        // the run no longer ends by the signal: it says "OK.", status 0.
        {"at the link of the unnamed new file", MOMENT::AT_CALL, INTERRUPTS, {IN_PLACE, NEW_FILE}, {BYTES}, DONE,
         {}, {"link", NEW_FILES, 1}},
        {"at the rename", MOMENT::AT_CALL, INTERRUPTS, {IN_PLACE}, {BYTES}, DONE, {}, {"rename", NEW_FILES, 1}},
        {"at the rename of a named new file", MOMENT::AT_CALL, INTERRUPTS, {IN_PLACE, NEW_FILE}, {BYTES}, DONE, {},
         named_rename},
        {"at the folder's sync", MOMENT::AT_CALL, INTERRUPTS, {IN_PLACE}, {BYTES}, DONE, {}, {"fsync", "=.", 1}},
        {"at the new file's sync", MOMENT::AT_CALL, INTERRUPTS, {IN_PLACE}, {BYTES}, BY_SIGNAL, {},
         {"fsync", NEW_FILES, 1}},
        {"at the new file's close", MOMENT::AT_CALL, INTERRUPTS, {IN_PLACE}, {BYTES}, BY_SIGNAL, {},
         {"close", NEW_FILES, 1}},
    };
    // The kernel's own signals at the new file's write and sync.
    for (const auto& [sig, name] : {std::pair{SIGSYS, "SIGSYS"}, std::pair{SIGTRAP, "SIGTRAP"}}) {
        rows.push_back({"raised by the kernel at a write", MOMENT::KERNEL_AT_CALL, {sig}, ALL_KINDS,
                        {BYTES, SEQUENCES}, BY_SIGNAL, {}, {"write", NEW_FILES, 1, 1, name}});
        rows.push_back({"raised by the kernel at a sync", MOMENT::KERNEL_AT_CALL, {sig}, {IN_PLACE, OVER_FILE},
                        {BYTES, SEQUENCES}, BY_SIGNAL, {}, {"fsync", NEW_FILES, 1, 1, name}});
    }
    return rows;
}

// One run of a row: how it ended, or nothing where the kernel's signal
// cannot be raised here.
std::optional<ENDED> signalled(const MOMENT_ROW& row, const FIXTURE& f, KIND kind, int sig, std::mt19937& random) {
    switch (row.moment) {
    case MOMENT::FIRST_MARK: {
        std::vector<std::string> argv{f.tavo};
        for (const std::string& a : f.args(kind)) argv.push_back(a);
        return ended(signalled_at_first_mark(argv, f.dir.path(), sig, row.caller));
    }
    case MOMENT::RANDOM: return signalled_at_random(f, f.args(kind), f.seconds, sig, random);
    case MOMENT::AT_CALL: return ended(signalled_at(f, f.args(kind), row.at, sig));
    case MOMENT::KERNEL_AT_CALL: {
        const OUTCOME o = run_with(f.tavo, f.args(kind), f.dir.path(), row.at);
        if (o.signalled == 0) return std::nullopt;
        return ended(o.run);
    }
    }
    return std::nullopt;
}

// Runs that ended by the signal, with status 0, and the temporary files
// that kills left.
struct TALLY {
    int by_signal = 0, done = 0, temporaries = 0;
};

// A clean end: by the signal with everything as it was (a kill that comes
// after the rename leaves the whole recoding, perhaps "OK." too), or with
// status 0, "OK." and the whole recoding. Only a kill at random may leave
// a temporary file, between the new file's naming and its rename, for the
// next run to remove.
void expect_clean_end(const MOMENT_ROW& row, const FIXTURE& f, KIND kind, int sig, const ENDED& e,
                      const std::string& what, TALLY& tally) {
    const bool whole = exists(f.result(kind)) && read_file(f.result(kind)) == f.recoded;
    if (e.status == 0) {
        ++tally.done;
        EXPECT_TRUE(row.endings & DONE) << what << ": ended with status 0";
        EXPECT_TRUE(whole) << what;
        if (!e.out.empty()) {
            EXPECT_TRUE(e.out.ends_with("\nOK.\n")) << what << "\n" << e.out;
        }
    } else {
        ++tally.by_signal;
        EXPECT_TRUE(row.endings & BY_SIGNAL) << what << ": status " << e.status << "\n" << e.err;
        EXPECT_EQ(e.status, 128 + sig) << what << "\n" << e.err;
        EXPECT_TRUE(e.killed) << what << ": exit " << e.status;
        EXPECT_EQ(e.err, "") << what;  // no error line: the run did not go on
        if (!(sig == SIGKILL && whole)) {  // a kill may come after the rename, or after "OK."
            EXPECT_EQ(e.out.find("OK."), std::string::npos) << what;
            EXPECT_TRUE(read_file(f.dir / "src.txt") == f.original) << what;
            if (kind == NEW_FILE) {
                EXPECT_FALSE(exists(f.dir / "dst.txt")) << what;
            }
            if (kind == OVER_FILE) {
                EXPECT_EQ(read_file(f.dir / "dst.txt"), OLD_DEST) << what;
            }
        }
    }
    const std::size_t left = temporaries_in(f.dir.path());
    tally.temporaries += static_cast<int>(left);
    if (sig != SIGKILL || row.moment != MOMENT::RANDOM) {
        EXPECT_EQ(left, 0u) << what;
    }
    remove_temporaries(f.dir.path());
}

// The rows of the table at one moment, each signal, kind and source.
void run_rows(MOMENT moment) {
    // No core files from the signals that dump one.
    const struct rlimit no_core {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::mt19937 random(20261223);
    bool kernel_signal_raised = false;
    for (const MOMENT_ROW& row : moment_rows()) {
        if (row.moment != moment) continue;
        for (const SOURCE source : row.sources) {
            FIXTURE& f = fixture(source);
            for (const int sig : row.signals) {
                for (const KIND kind : row.kinds) {
                    TALLY tally;
                    const std::string what = std::string(row.what) + ", " + strsignal(sig) + ", " +
                                             KIND_NAMES[kind] + (source == SEQUENCES ? ", by sequences" : "");
                    for (int i = 0; i < row.tries; ++i) {
                        f.restore(kind);
                        const std::optional<ENDED> e = signalled(row, f, kind, sig, random);
                        if (!e) break;
                        kernel_signal_raised = kernel_signal_raised || row.moment == MOMENT::KERNEL_AT_CALL;
                        expect_clean_end(row, f, kind, sig, *e, what + (row.tries > 1 ? ", try " + std::to_string(i) : ""),
                                         tally);
                    }
                    if (row.tries > 1)
                        std::cout << what << ": " << row.tries << " tries; ended by the signal " << tally.by_signal
                                  << ", with OK. " << tally.done << ", temporaries left " << tally.temporaries
                                  << std::endl;
                    f.restore(IN_PLACE);
                }
            }
        }
    }
    if (moment == MOMENT::KERNEL_AT_CALL && !kernel_signal_raised)
        std::cout << "skipped here: the kernel's signals at a call" << std::endl;
}

}  // namespace

// The table's moments, one test each so that they run side by side.
TEST(SignalMoments, AtTheFirstMarkTheRunEndsCleanly) { run_rows(MOMENT::FIRST_MARK); }
TEST(SignalMoments, AtRandomTheRunEndsCleanly) { run_rows(MOMENT::RANDOM); }
TEST(SignalMoments, AtACallTheRunEndsCleanly) { run_rows(MOMENT::AT_CALL); }
TEST(SignalMoments, RaisedByTheKernelAtACallTheRunEndsCleanly) { run_rows(MOMENT::KERNEL_AT_CALL); }

TEST(SignalMoments, CtrlCStopsAShellLoopOverFiles) {
    // Ctrl-C reaches the whole foreground group: the shell and tavo. The
    // shell goes on with its loop unless tavo dies by the signal.
    FIXTURE& f = fixture(LARGE);
    f.restore(IN_PLACE);
    write_file(f.dir / "c.txt", std::string(100, '\xE0'));
    write_file(f.dir / "d.txt", std::string(100, '\xE0'));
    const std::string loop = "for f in src.txt c.txt d.txt; do \"$0\" \"$f\"; done";
    const int status = signalled_at_first_mark({"/bin/bash", "-c", loop, f.tavo}, f.dir.path(), SIGINT,
                                               CALLER::LETS_IT_THROUGH, true);
    EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGINT : WEXITSTATUS(status) == 128 + SIGINT);
    EXPECT_TRUE(read_file(f.dir / "src.txt") == f.original);
    EXPECT_EQ(read_file(f.dir / "c.txt"), std::string(100, '\xE0'));
    EXPECT_EQ(read_file(f.dir / "d.txt"), std::string(100, '\xE0'));
    EXPECT_EQ(temporaries_in(f.dir.path()), 0u);
    fs::remove(f.dir / "c.txt");
    fs::remove(f.dir / "d.txt");
}

TEST(SignalMoments, AFirstRunStoppedAtRandomLeavesNoPartialDataFile) {
    // The data file is written in a few milliseconds: the delays spread
    // over them. Killed, a run may leave its new file (nothing can remove
    // it); interrupted, it may not.
    constexpr int TRIES = 50;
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

// Under --each a signal once a file is replaced ends that file with "OK.",
// then stops the run before the next one: each file not begun has its
// line, "not done.", and stays as it was; the run ends by the signal.
TEST(SignalMoments, UnderEachASignalOnceAFileIsReplacedStopsBeforeTheNextFile) {
    Workspace ws;
    ASSERT_EQ(ws({"-?"}).status, 0);
    const std::string text = to_cp1251("Привет\n"), recoded = to_cp866("Привет\n");
    for (const std::string name : {"a.txt", "b.txt", "c.txt"}) write_file(ws / name, text);
    const RUN_RESULT r = signalled_at(ws, {"--each", "a.txt", "b.txt", "c.txt"}, {"rename", NEW_FILES, 1}, SIGTERM);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.out, BANNER + "a.txt (Windows 1251 codepage to Dos,Os/2 866 codepage): OK.\n"
                              "b.txt (Windows 1251 codepage to Dos,Os/2 866 codepage): not done.\n"
                              "c.txt (Windows 1251 codepage to Dos,Os/2 866 codepage): not done.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(ws / "a.txt"), recoded);
    EXPECT_EQ(read_file(ws / "b.txt"), text);
    EXPECT_EQ(read_file(ws / "c.txt"), text);
}
