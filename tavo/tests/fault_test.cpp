// Failed system calls injected into the real program through a preloaded
// library: every failure of a file the run reads, writes or creates must
// end in its error line and status 1, never "OK.", and must cost the user
// nothing: in place the original stays byte for byte what it was, no
// temporary file is left, and no data file is ever left half written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "default_ini.h"
#include "faults.h"
#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

// The calls to fail in a run that counted `total`: each of them up to 40,
// else the first, one in the middle and the last.
std::set<long> chosen_calls(long total) {
    if (total > 40) return {1, (total + 1) / 2, total};
    std::set<long> all;
    for (long n = 1; n <= total; ++n) all.insert(n);
    return all;
}

// Faults injected per kind of call, printed by each test that injects.
struct TALLY {
    std::map<std::string, long> injected;
    long runs = 0;
    void print(const std::string& what) const {
        std::cout << what << ": " << runs << " runs with a fault;";
        for (const auto& [call, n] : injected) std::cout << " " << call << " " << n;
        std::cout << std::endl;
    }
};

// Where a fault strikes in a recoding: the source, or the destination,
// which is a new file beside the file it replaces (NEW_FILES), except for
// a destination with another hard link, which is written directly.
enum class TARGET { SOURCE, DEST };
// The kinds of recoding: in place, to a destination not there yet, over an
// existing one, and over one with a second name.
enum MODE : unsigned { IN_PLACE = 1, NEW_FILE = 2, OVER_FILE = 4, LINKED = 8 };
constexpr unsigned ALL_MODES = IN_PLACE | NEW_FILE | OVER_FILE | LINKED;
constexpr MODE MODES[] = {IN_PLACE, NEW_FILE, OVER_FILE, LINKED};
const char* mode_name(MODE m) {
    return m == IN_PLACE ? "in place" : m == NEW_FILE ? "to a new file" : m == OVER_FILE ? "over a file" : "over a linked file";
}

// Each in the modes where the call is made: with unnamed new files, a new
// destination takes its name by a link and needs no rename; with named
// ones, there is no link.
struct RECODE_FAULT {
    const char* call;
    TARGET target;
    unsigned modes;
    unsigned named_modes;
    std::string reason;
};

const RECODE_FAULT RECODE_FAULTS[] = {
    {"open", TARGET::SOURCE, ALL_MODES, ALL_MODES, OPEN_SOURCE},
    {"read", TARGET::SOURCE, ALL_MODES, ALL_MODES, READ_SOURCE},
    {"open", TARGET::DEST, ALL_MODES, ALL_MODES, OPEN_DEST},
    {"write", TARGET::DEST, ALL_MODES, ALL_MODES, WRITE_DEST},
    {"fsync", TARGET::DEST, IN_PLACE | OVER_FILE, IN_PLACE | OVER_FILE, WRITE_DEST},
    {"close", TARGET::DEST, ALL_MODES, ALL_MODES, WRITE_DEST},
    {"link", TARGET::DEST, IN_PLACE | NEW_FILE | OVER_FILE, 0, WRITE_DEST},
    {"rename", TARGET::DEST, IN_PLACE | OVER_FILE, IN_PLACE | NEW_FILE | OVER_FILE, WRITE_DEST},
};

const std::string OLD_DEST = "the old destination\n";

// A failed or ended run kept what it found: the source as it was, a
// destination written through a new file as it was, no temporary left.
void expect_nothing_changed(const Workspace& ws, const METHOD& method, MODE mode, const std::string& what) {
    EXPECT_TRUE(read_file(ws / "src.txt") == method.text) << what;
    if (mode == NEW_FILE) {
        EXPECT_FALSE(exists(ws / "dst.txt")) << what;
    }
    if (mode == OVER_FILE) {
        EXPECT_EQ(read_file(ws / "dst.txt"), OLD_DEST) << what;
    }
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << what;
}

const char* const ERRORS[] = {"ENOSPC", "EIO"};

// The system's words for an error of ERRORS, as a cause gives them.
std::string words_of(const std::string& error) { return std::strerror(error == "EIO" ? EIO : ENOSPC); }

}  // namespace

TEST(InjectedFaults, EveryFailedCallOfARecodingIsReportedAndKeepsTheOriginal) {
    Workspace ws;
    ASSERT_EQ(ws({"-?"}).status, 0);  // the data file written before any fault
    TALLY tally;
    for (const bool named : {false, true}) {
        for (const METHOD& method : methods()) {
            for (const MODE mode : MODES) {
                std::vector<std::string> args = method.options;
                args.push_back("src.txt");
                if (mode != IN_PLACE) args.push_back("dst.txt");
                const std::string result = ws / (mode == IN_PLACE ? "src.txt" : "dst.txt");
                const auto prepare = [&] {
                    write_file(ws / "src.txt", method.text);
                    fs::remove(ws / "dst.txt");
                    fs::remove(ws / "dst.link");
                    if (mode == OVER_FILE || mode == LINKED) write_file(ws / "dst.txt", OLD_DEST);
                    if (mode == LINKED) fs::create_hard_link(ws / "dst.txt", ws / "dst.link");
                };
                // The recoding without faults, to compare the counting runs with.
                prepare();
                ASSERT_EQ(run(ws.tavo, args, ws.dir.path()).status, 0);
                const std::string recoded = read_file(result);
                for (const RECODE_FAULT& f : RECODE_FAULTS) {
                    if (!((named ? f.named_modes : f.modes) & mode)) continue;
                    const std::string watched = f.target == TARGET::SOURCE ? "src.txt"
                                                : mode == LINKED           ? "dst.txt"
                                                                           : NEW_FILES;
                    const std::string where = std::string(method.name) + " " + mode_name(mode) + ", " + f.call +
                                              " of " + watched + (named ? ", named new files" : "");
                    prepare();
                    const OUTCOME count =
                        run_with(ws.tavo, args, ws.dir.path(), {f.call, watched, 0, 1, "ENOSPC", named});
                    ASSERT_EQ(count.run.status, 0) << where;
                    ASSERT_GE(count.calls, 1) << where;
                    ASSERT_EQ(read_file(result), recoded) << where;
                    for (const char* error : ERRORS) {
                        for (const long at : chosen_calls(count.calls)) {
                            const std::string what = where + " #" + std::to_string(at) + " of " +
                                                     std::to_string(count.calls) + " " + error;
                            prepare();
                            const OUTCOME o =
                                run_with(ws.tavo, args, ws.dir.path(), {f.call, watched, at, 1, error, named});
                            EXPECT_EQ(o.injected, 1) << what;
                            // A new file's descriptor is closed once the file is in place, after a copy
                            // of it has reported what a close reports: its failure changes nothing.
                            if (std::string_view(f.call) == "close" && mode != LINKED && at == count.calls) {
                                EXPECT_EQ(o.run.status, 0) << what;
                                EXPECT_EQ(read_file(result), recoded) << what;
                                EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << what;
                                continue;
                            }
                            EXPECT_EQ(o.run.status, 1) << what;
                            EXPECT_TRUE(o.run.out.ends_with("\n")) << what << "\n" << o.run.out;
                            // The cause names the file and the error the call met.
                            const std::string file = f.target == TARGET::SOURCE || mode == IN_PLACE ? "src.txt"
                                                                                                    : "dst.txt";
                            EXPECT_EQ(o.run.err, error_lines(f.reason, file + ": " + words_of(error))) << what;
                            EXPECT_EQ(o.run.out.find("OK."), std::string::npos) << what;
                            expect_nothing_changed(ws, method, mode, what);
                            tally.injected[f.call] += o.injected;
                            ++tally.runs;
                        }
                    }
                }
            }
        }
    }
    tally.print("recoding faults");
}

TEST(InjectedFaults, AFailedSyncOfTheFolderAfterTheRenameLeavesTheCompleteResult) {
    // Once the new file has replaced the original, the original is gone: an
    // error line then would tell the user a file is untouched that holds
    // the recoding, and a second run would recode it twice. The new file's
    // data were synced before the rename; a failed folder sync makes only
    // the rename's survival of a crash uncertain, and either name then
    // holds a complete text.
    Workspace ws;
    TALLY tally;
    for (const METHOD& method : methods()) {
        std::vector<std::string> args = method.options;
        args.push_back("src.txt");
        write_file(ws / "src.txt", method.text);
        ASSERT_EQ(run(ws.tavo, args, ws.dir.path()).status, 0);
        const std::string recoded = read_file(ws / "src.txt");
        for (const char* error : ERRORS) {
            write_file(ws / "src.txt", method.text);
            // The folder is synced through "." opened relative to it.
            const OUTCOME o = run_with(ws.tavo, args, ws.dir.path(), {"fsync", "=.", 1, 1, error});
            EXPECT_EQ(o.injected, 1) << method.name << " " << error;
            EXPECT_EQ(o.run.status, 0) << method.name << " " << error;
            EXPECT_TRUE(o.run.out.ends_with("\nOK.\n")) << o.run.out;
            EXPECT_TRUE(read_file(ws / "src.txt") == recoded) << method.name << " " << error;
            EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
            tally.injected["fsync of the folder"] += o.injected;
            ++tally.runs;
        }
    }
    tally.print("folder sync faults");
}

TEST(InjectedFaults, AnAttributeTheFileSystemRefusesDoesNotStopTheRecoding) {
    // Some file systems take no extended attributes, or not every one: the
    // result comes all the same, like the mode on one that keeps none.
    Workspace ws;
    const std::string text = to_cp1251("Ёж и щука\n");
    write_file(ws / "src.txt", text);
    ASSERT_EQ(run(ws.tavo, {"src.txt", "ref.txt"}, ws.dir.path()).status, 0);
    const std::string recoded = read_file(ws / "ref.txt");
    const std::string dress = "cd '" + ws.dir.path() + "' && setfattr -n user.a -v 1 FILE && setfattr -n user.b -v 2 FILE";
    for (const bool in_place : {true, false}) {
        write_file(ws / "file", in_place ? text : "old\n");
        std::string set = dress;
        for (std::size_t at; (at = set.find("FILE")) != std::string::npos;) set.replace(at, 4, "file");
        if (std::system((set + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no user attributes here (or no setfattr)";
        for (const char* error : {"ENOTSUP", "EPERM"}) {
            write_file(ws / "file", in_place ? text : "old\n");
            const std::vector<std::string> args =
                in_place ? std::vector<std::string>{"file"} : std::vector<std::string>{"src.txt", "file"};
            const OUTCOME o = run_with(ws.tavo, args, ws.dir.path(), {"setxattr", NEW_FILES, 1, 1, error});
            EXPECT_EQ(o.injected, 1) << error;
            EXPECT_EQ(o.run.status, 0) << error << "\n" << o.run.out;
            EXPECT_EQ(read_file(ws / "file"), recoded) << error;
            EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << error;
        }
    }
}

namespace {

// Where the creation of the default data file can fail. `fails` is false
// where the program gets round the failure: a failed link is done again
// by a rename that refuses to replace, and the first open finds no file
// anyway. (An open of NEW_FILES is the creation of the new file.)
// The new file is the only one beside the data file (the run recodes to a
// destination with a second name, which is written directly); a close of
// the data file read afterwards is no failure.
struct INI_FAULT {
    const char* call;
    const char* path;
    long times;
    bool fails;
};

const INI_FAULT INI_FAULTS[] = {
    {"open", NEW_FILES.c_str(), 1, true},
    {"write", NEW_FILES.c_str(), 1, true},
    {"fsync", NEW_FILES.c_str(), 1, true},
    {"close", NEW_FILES.c_str(), 1, true},
    {"link,rename", ".ini", 0, true},
    {"link", ".ini", 1, false},
    {"open", ".ini", 1, false},
};

}  // namespace

TEST(InjectedFaults, AFailedCreationOfTheDataFileLeavesNoPartialFileAndTheNextRunWorks) {
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    const std::string ini = dir / "tavo.ini";
    const std::string text = to_cp1251("Ёж и щука\n");
    TALLY tally;
    const auto linked_destination = [&] {
        fs::remove(dir / "dst.txt");
        fs::remove(dir / "dst.link");
        write_file(dir / "dst.txt", "");
        fs::create_hard_link(dir / "dst.txt", dir / "dst.link");
    };
    // What a first run without faults writes.
    write_file(dir / "src.txt", text);
    linked_destination();
    ASSERT_EQ(run(tavo, {"src.txt", "dst.txt"}, dir.path()).status, 0);
    const std::string default_ini = read_file(ini);
    const std::string expected = read_file(dir / "dst.txt");
    ASSERT_EQ(default_ini.size(), tavo::DEFAULT_INI_SIZE);
    for (const bool named : {false, true}) {
        for (const INI_FAULT& f : INI_FAULTS) {
            fs::remove(ini);
            linked_destination();
            const OUTCOME count =
                run_with(tavo, {"src.txt", "dst.txt"}, dir.path(), {f.call, f.path, 0, 1, "ENOSPC", named});
            ASSERT_EQ(count.run.status, 0) << f.call;
            ASSERT_GE(count.calls, 1) << f.call;
            for (const char* error : ERRORS) {
                for (const long at : chosen_calls(count.calls)) {
                    const std::string what = std::string(f.call) + " #" + std::to_string(at) + " of " +
                                             std::to_string(count.calls) + " " + error +
                                             (named ? ", named" : "");
                    fs::remove(ini);
                    linked_destination();
                    const OUTCOME o = run_with(tavo, {"src.txt", "dst.txt"}, dir.path(),
                                               {f.call, f.path, at, f.times, error, named});
                    EXPECT_GE(o.injected, 1) << what;
                    if (f.fails) {
                        EXPECT_EQ(o.run.status, 1) << what;
                    }
                    if (o.run.status == 1) {
                        EXPECT_EQ(o.run, failed_run(BANNER, CREATE_INI, ini + ": " + words_of(error))) << what;
                        EXPECT_EQ(read_file(dir / "dst.txt"), "") << what;
                    } else {
                        EXPECT_TRUE(o.run.out.ends_with("\nOK.\n")) << what << "\n" << o.run.out;
                        EXPECT_EQ(read_file(dir / "dst.txt"), expected) << what;
                    }
                    // Never a partial data file: none, or the whole one.
                    if (exists(ini)) {
                        EXPECT_TRUE(read_file(ini) == default_ini) << what;
                    }
                    EXPECT_EQ(temporaries_in(dir.path()), 0u) << what;
                    // The next run works.
                    const RUN_RESULT next = run(tavo, {"src.txt", "dst.txt"}, dir.path());
                    EXPECT_EQ(next.status, 0) << what;
                    EXPECT_TRUE(read_file(ini) == default_ini) << what;
                    tally.injected[f.call] += o.injected;
                    ++tally.runs;
                }
            }
        }
    }
    tally.print("data-file creation faults");
}

TEST(InjectedFaults, AnExistingDataFileThatCannotBeOpenedIsNeverReplaced) {
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    ASSERT_EQ(run(tavo, {"-?"}, dir.path()).status, 0);
    const std::string mine = read_file(dir / "tavo.ini") + "; my own additions\r\n";
    write_file(dir / "tavo.ini", mine);
    write_file(dir / "src.txt", to_cp1251("Ёж\n"));
    // The first open fails: the file is found where it should be created,
    // and the second open reads it.
    OUTCOME o = run_with(tavo, {"src.txt", "dst.txt"}, dir.path(), {"open", "tavo.ini", 1, 1, "EIO"});
    EXPECT_EQ(o.injected, 1);
    EXPECT_EQ(o.run.status, 0) << o.run.out;
    EXPECT_EQ(read_file(dir / "tavo.ini"), mine);
    // Every open fails.
    o = run_with(tavo, {"src.txt", "dst.txt"}, dir.path(), {"open", "tavo.ini", 1, 0, "EIO"});
    EXPECT_EQ(o.run, failed_run(BANNER, CREATE_INI, (dir / "tavo.ini") + ": " + words_of("EIO")));
    EXPECT_EQ(read_file(dir / "tavo.ini"), mine);
    EXPECT_EQ(temporaries_in(dir.path()), 0u);
}

// Another program changes the file a run is about to replace, after the
// run has read its last byte: a line appended to the source recoded in
// place, or to the destination, or the same bytes rewritten. Replacing it
// then would lose that change and say "OK.": the run fails, removes its
// new file and leaves the changed file as it is. The run is stopped where
// it closes the source, its reading done, while the change is made.
TEST(ConcurrentChanges, AFileChangedBeforeItIsReplacedStaysAsChangedAndTheRunFails) {
    Workspace ws;
    ASSERT_EQ(ws({"-?"}).status, 0);
    const std::string text = methods()[0].text;
    const std::string line = "a line another program added\n";
    struct CASE {
        const char* what;
        bool in_place;
        bool append;  // else the first bytes are rewritten, the size kept
        std::string reason;
    };
    const CASE cases[] = {
        {"in place, appended", true, true, READ_SOURCE},
        {"in place, rewritten", true, false, READ_SOURCE},
        {"over a file, appended", false, true, WRITE_DEST},
        {"over a file, rewritten", false, false, WRITE_DEST},
    };
    for (const CASE& c : cases) {
        write_file(ws / "src.txt", text);
        write_file(ws / "dst.txt", OLD_DEST);
        const std::string changed = ws / (c.in_place ? "src.txt" : "dst.txt");
        const std::string before = c.in_place ? text : OLD_DEST;
        const std::string after = c.append ? before + line : std::string(5, '#') + before.substr(5);
        std::vector<std::string> args{"src.txt"};
        if (!c.in_place) args.push_back("dst.txt");
        TempDir scratch;
        const FAULT stop_at_close{"close", "src.txt", 1, 1, "ENOSPC", false, true};
        const pid_t pid = start_with_errors(ws.tavo, args, ws.dir.path(),
                                            fault_environment(stop_at_close, scratch / "report"),
                                            scratch / "out", scratch / "err");
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid) << c.what;
        ASSERT_TRUE(WIFSTOPPED(status)) << c.what << ": the run ended before it was stopped";
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // past the clock's grain for times
        write_file(changed, after);
        kill(pid, SIGCONT);
        EXPECT_EQ(wait_for(pid), 1) << c.what << "\n" << read_file(scratch / "out");
        const std::string cause = c.in_place ? "src.txt: changed by another program while it was recoded"
                                             : "dst.txt: changed by another program while it was written";
        EXPECT_EQ(read_file(scratch / "err"), error_lines(c.reason, cause)) << c.what;
        EXPECT_TRUE(read_file(changed) == after) << c.what;
        if (!c.in_place) {
            EXPECT_TRUE(read_file(ws / "src.txt") == text) << c.what;
        }
        EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << c.what;
    }
}

// A kill between the new file's naming and its rename (two calls that no
// host call can make one) leaves that name behind; the next run that makes
// a new file in the folder removes it, and only what is surely such a
// leftover: a name of that pattern, a regular file of the same owner with
// one name, whose lock no live process holds.
TEST(Leftovers, ANameAKilledRunLeftIsRemovedByTheNextRunAndNothingElseIs) {
    Workspace ws;
    ASSERT_EQ(ws({"-?"}).status, 0);
    const METHOD& method = methods()[0];
    std::vector<std::string> args = method.options;
    args.push_back("src.txt");
    write_file(ws / "src.txt", method.text);
    const RUN_RESULT killed = signalled_at(ws, args, {"rename", NEW_FILES, 1}, SIGKILL);
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    EXPECT_TRUE(read_file(ws / "src.txt") == method.text);
    ASSERT_EQ(temporaries_in(ws.dir.path()), 1u);

    // Beside it, names that are no leftover of a dead run.
    const std::string held = ws / ".tavo-held01";
    write_file(held, "a live run's new file");
    const int lock = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const std::vector<std::string> kept = {".tavo-ABCDEF", ".tavo-abc12", ".tavo-abc1234", "tavo-abc123",
                                           ".tavo-two002", ".tavo-lnk003", ".tavo-dir004", ".tavo-oth005"};
    for (const char* name : {".tavo-ABCDEF", ".tavo-abc12", ".tavo-abc1234", "tavo-abc123", ".tavo-two002"})
        write_file(ws / name, "not ours to remove");
    fs::create_hard_link(ws / ".tavo-two002", ws / "second name");
    fs::create_symlink("src.txt", ws / ".tavo-lnk003");
    fs::create_directory(ws / ".tavo-dir004");
    write_file(ws / ".tavo-oth005", "another user's");
    const bool other_owner = chown((ws / ".tavo-oth005").c_str(), 4321, 4321) == 0;
    write_file(ws / ".tavo-dead06", "a leftover of an older run");

    write_file(ws / "other.txt", method.text);
    std::vector<std::string> next = method.options;
    next.push_back("other.txt");
    EXPECT_EQ(run(ws.tavo, next, ws.dir.path()).status, 0);
    EXPECT_TRUE(read_file(ws / "src.txt") == method.text);
    EXPECT_TRUE(exists(held));
    for (const std::string& name : kept) {
        if (name != ".tavo-oth005" || other_owner) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(ws / name))) << name;
        }
    }
    EXPECT_FALSE(exists(ws / ".tavo-dead06"));
    // The killed run's name is gone, and so is every other name of a dead run.
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(ws.dir.path())) {
        const std::string name = entry.path().filename();
        if (name.starts_with(".tavo-") && name != ".tavo-held01" &&
            std::find(kept.begin(), kept.end(), name) == kept.end())
            ++left;
    }
    EXPECT_EQ(left, 0u);
    close(lock);
}

// A read of the data file that fails is no end of its text, and no fault
// of what it says: the run ends with the reason the read met, and --check
// reports no finding of a text it could not read.
TEST(InjectedFaults, AFailedReadOfTheDataFileIsNamedAsSuch) {
    Workspace ws({{"a.txt", to_cp1251("Привет")}});
    ASSERT_EQ(ws({"-?"}).status, 0);
    const std::string ini = ws / "tavo.ini";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"a.txt"}, {"--check"}, {"--list"}}) {
        for (const char* error : ERRORS) {
            const OUTCOME o = run_with(ws.tavo, args, ws.dir.path(), {"read", "tavo.ini", 1, 1, error});
            EXPECT_EQ(o.injected, 1) << args[0] << " " << error;
            EXPECT_EQ(o.run, failed_run(BANNER, WRONG_INI, ini + ": " + words_of(error))) << args[0] << " " << error;
        }
    }
    EXPECT_EQ(read_file(ws / "a.txt"), to_cp1251("Привет"));
}
