// The real program started as a launcher or a hostile shell may start it:
// with standard descriptors closed, under a file-size limit, and with just
// enough address space to load. None of these may cost the user a byte or
// end in anything but "OK." or an error line.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

// Runs tavo through bash, which first does `setup` (a ulimit, redirections
// on the exec).
RUN_RESULT run_after(const std::string& setup, const std::string& redirections, const std::string& tavo,
                     const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> words{"-c", setup + "\nexec \"$0\" \"$@\" " + redirections, tavo};
    words.insert(words.end(), args.begin(), args.end());
    return run("/bin/bash", words, cwd);
}

const std::string TEXT = repeated(to_cp1251("Съешь же ещё этих мягких французских булок.\n"), 300000);

// The sanitizers reserve terabytes of address space: an address-space
// limit cannot be run under them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// The least address space (in KiB) with which `args` ends with status 0
// (or `status`), found by halving; `prepare` runs before each try.
template <class PREPARE>
long least_space(const std::string& tavo, const std::vector<std::string>& args, const std::string& dir,
                 PREPARE prepare, int status = 0) {
    long low = 1024, high = 1 << 20;
    while (high - low > 4) {
        const long mid = (low + high) / 2;
        prepare();
        (run_after("ulimit -v " + std::to_string(mid), "", tavo, args, dir).status == status ? high : low) = mid;
    }
    return high;
}

}  // namespace

TEST(StandardDescriptors, ClosedOnesNeverLetConsoleTextIntoAFile) {
    struct CASE {
        const char* closed;
        bool first_run;  // no data file yet
        bool in_place;
    };
    const CASE cases[] = {
        {"<&- >&-", false, true},  {"<&- >&-", false, false}, {">&-", false, true},
        {"2>&-", false, true},     {"<&- >&- 2>&-", false, true}, {"<&- >&- 2>&-", false, false},
        {"<&- >&- 2>&-", true, true}, {">&-", true, false},
    };
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    write_file(dir / "a.txt", TEXT);
    ASSERT_EQ(run(tavo, {"-w", "-d", "a.txt", "ref.txt"}, dir.path()).status, 0);
    const std::string recoded = read_file(dir / "ref.txt");
    const std::string ini = read_file(dir / "tavo.ini");
    for (const CASE& c : cases) {
        const std::string what = std::string(c.closed) + (c.first_run ? ", first run" : "") +
                                 (c.in_place ? ", in place" : ", to a new file");
        write_file(dir / "a.txt", TEXT);
        fs::remove(dir / "b.txt");
        if (c.first_run) fs::remove(dir / "tavo.ini");
        std::vector<std::string> args{"-w", "-d", "a.txt"};
        if (!c.in_place) args.push_back("b.txt");
        const RUN_RESULT r = run_after("", c.closed, tavo, args, dir.path());
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_TRUE(read_file(dir / (c.in_place ? "a.txt" : "b.txt")) == recoded) << what;
        EXPECT_TRUE(read_file(dir / "tavo.ini") == ini) << what;
        EXPECT_EQ(temporaries_in(dir.path()), 0u) << what;
    }
}

TEST(FileSizeLimit, AWriteOverTheLimitIsReportedAndLeavesNothingPartial) {
    // bash counts the limit in KiB: 100 KiB takes the data file but not the
    // 13 MB result; 1 KiB not even the data file.
    enum KIND { IN_PLACE, NEW_FILE, OVER_FILE, FIRST_RUN };
    const char* names[] = {"in place", "to a new file", "over a file", "first run"};
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    ASSERT_EQ(run(tavo, {"-?"}, dir.path()).status, 0);
    for (const KIND kind : {IN_PLACE, NEW_FILE, OVER_FILE, FIRST_RUN}) {
        write_file(dir / "a.txt", TEXT);
        fs::remove(dir / "b.txt");
        if (kind == OVER_FILE) write_file(dir / "b.txt", "old\n");
        if (kind == FIRST_RUN) fs::remove(dir / "tavo.ini");
        std::vector<std::string> args{"a.txt"};
        if (kind == NEW_FILE || kind == OVER_FILE) args.push_back("b.txt");
        const RUN_RESULT r = run_after(kind == FIRST_RUN ? "ulimit -f 1" : "ulimit -f 100", "", tavo, args, dir.path());
        EXPECT_TRUE(failed_with(r, kind == FIRST_RUN ? CREATE_INI : WRITE_DEST)) << names[kind] << "\n" << r.err;
        EXPECT_TRUE(read_file(dir / "a.txt") == TEXT) << names[kind];
        if (kind == NEW_FILE) {
            EXPECT_FALSE(exists(dir / "b.txt"));
        }
        if (kind == OVER_FILE) {
            EXPECT_EQ(read_file(dir / "b.txt"), "old\n");
        }
        if (kind == FIRST_RUN) {
            EXPECT_FALSE(exists(dir / "tavo.ini"));
        }
        EXPECT_EQ(temporaries_in(dir.path()), 0u) << names[kind];
        if (kind == FIRST_RUN) {
            ASSERT_EQ(run(tavo, {"-?"}, dir.path()).status, 0);
        }
    }
}

TEST(MemoryLimit, TooLittleMemoryEndsWithAnErrorLineAndCostsNothing) {
    if (SANITIZED) GTEST_SKIP() << "the sanitized program reserves more address space than any limit lets through";
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    ASSERT_EQ(run(tavo, {"-?"}, dir.path()).status, 0);
    const auto least = [&](const std::vector<std::string>& args) {
        return least_space(tavo, args, dir.path(), [&] { write_file(dir / "a.txt", TEXT); });
    };
    const long help = least({"-?"});
    const long recoding = least({"--force", "-t", "-d", "a.txt"});
    ASSERT_GE(recoding, help);  // the buffers are static: often no more than help needs
    // Every limit from where the program may not even start up to where it
    // recodes, page by page: once it has started, never an abort, never a
    // lost or changed original, never a temporary left.
    int failed = 0, recoded = 0, not_started = 0;
    for (long kib = help - 256; kib <= recoding; kib += 4) {
        write_file(dir / "a.txt", TEXT);
        const RUN_RESULT r = run_after("ulimit -v " + std::to_string(kib), "", tavo, {"--force", "-t", "-d", "a.txt"}, dir.path());
        const std::string what = "ulimit -v " + std::to_string(kib) + ": status " + std::to_string(r.status);
        EXPECT_TRUE(read_file(dir / "a.txt") == TEXT || r.status == 0) << what;
        EXPECT_EQ(temporaries_in(dir.path()), 0u) << what;
        remove_temporaries(dir.path());
        // The loader that cannot map the program or its first thread ends
        // with 127 before anything of tavo runs; any other ending is tavo's,
        // and an abort (SIGABRT: an exception it could not throw) is none.
        if (r.status == 127 && r.out.empty() && r.err.find("Error: ") == std::string::npos) {
            ++not_started;
            continue;
        }
        EXPECT_TRUE(r.status == 0 || r.status == 1) << what << "\n" << r.out << r.err;
        if (r.status == 1) {
            EXPECT_TRUE(r.err.starts_with("Error: ")) << what << "\n" << r.err;
            ++failed;
        } else {
            ++recoded;
        }
    }
    std::cout << "address space: help from " << help << " KiB, recoding from " << recoding << " KiB; up to it, "
              << not_started << " limits too small to start, " << failed << " runs failed cleanly, " << recoded
              << " recoded" << std::endl;
}

// --check reads a data file as a run reads it, in the room of a run: a
// data file far larger than the address space it is given is checked
// whole, and its finding at its last lines has the right line number.
// Under the same limit, a report that runs out of memory says so, and no
// such run blames the data file.
TEST(MemoryLimit, CheckReadsADataFileOfAnySizeInTheRoomOfARun) {
    if (SANITIZED) GTEST_SKIP() << "the sanitized program reserves more address space than any limit lets through";
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    ASSERT_EQ(run(tavo, {"-?"}, dir.path()).status, 0);
    const std::string ini = read_file(dir / "tavo.ini");
    const std::string comment = "; a line a user left in the file, again and again\r\n";
    const std::size_t comments = (std::size_t{96} << 20) / comment.size();
    {
        std::ofstream out(dir / "big.ini", std::ios::binary);
        out << ini;
        for (std::size_t i = 0; i < comments; ++i) out << comment;
        out << "[Again]\r\nCodePageId=w\r\nLowerCaseInt=1\r\nUpperCaseInt=1\r\n";
    }
    const std::size_t again = static_cast<std::size_t>(std::count(ini.begin(), ini.end(), '\n')) + comments + 1;
    const long help = least_space(tavo, {"-?"}, dir.path(), [] {});
    const RUN_RESULT r =
        run_after("ulimit -v " + std::to_string(help + (16 << 10)), "", tavo, {"--check", "big.ini"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("big.ini:" + std::to_string(again + 1) + ": identifier \"w\" is listed by"),
              std::string::npos)
        << r.out.substr(0, 2000);
    // Every limit from help's up to where each report works.
    write_file(dir / "a.txt", TEXT);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--detect", "a.txt"}, {"--check"}, {"--auto", "-d", "a.txt", "b.txt"}}) {
        const long works = least_space(tavo, args, dir.path(), [&] { fs::remove(dir / "b.txt"); });
        std::map<std::string, int> first_lines;
        for (long kib = help; kib < works; kib += 4) {
            fs::remove(dir / "b.txt");
            const RUN_RESULT low = run_after("ulimit -v " + std::to_string(kib), "", tavo, args, dir.path());
            if (low.status == 127 && low.out.empty()) continue;  // the loader could not start it
            EXPECT_TRUE(low.status == 0 || low.status == 1) << args[0] << " " << kib << ": " << low.status;
            if (low.status != 1 || low.err.find("Error: ") == std::string::npos) continue;
            ++first_lines[low.err.substr(0, low.err.find('\n'))];
            EXPECT_TRUE(low.err.ends_with("\ntavo: out of memory\n")) << args[0] << " " << kib << "\n" << low.err;
        }
        std::cout << args[0] << ": works from " << works << " KiB; below, out of memory:";
        for (const auto& [line, n] : first_lines) std::cout << " \"" << line << "\" " << n;
        std::cout << std::endl;
    }
}

// Started from memory (a memfd, as some launchers and containers do), the
// program is no file in any folder: /proc/self/exe names "/memfd:tavo
// (deleted)". It has no data file beside it and makes none, in the root
// folder or anywhere; the user's own data file still serves it.
TEST(ProgramInMemory, FindsNoDataFileBesideItselfAndCreatesNone) {
    const std::string stray = "/memfd:tavo.ini";
    if (exists(stray)) GTEST_SKIP() << stray << " is there already";
    const int program = memfd_create("tavo", 0);  // inherited by the run, which starts from it
    ASSERT_GE(program, 0);
    const std::string bytes = read_file(TAVO_BINARY);
    ASSERT_EQ(write(program, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const std::string path = "/proc/self/fd/" + std::to_string(program);
    TempDir dir;
    write_file(dir / "a.txt", to_cp1251("Ёж\n"));
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config")};
    const RUN_RESULT r = run(path, {"a.txt", "b.txt"}, dir.path(), env);
    const bool made = exists(stray);
    if (made) fs::remove(stray);
    EXPECT_EQ(r, failed_run(BANNER, "can't find .exe file", "tavo: no folder holds the program's file"));
    EXPECT_FALSE(made) << "a data file was made in the root folder";
    EXPECT_FALSE(exists(dir / "b.txt"));
    // The user's own data file is read, found by the program's name.
    const std::string tavo = install_tavo(dir);
    ASSERT_EQ(run(tavo, {"-?"}, dir.path()).status, 0);
    fs::create_directories(dir / "config/tavo");
    fs::rename(dir / "tavo.ini", dir / "config/tavo/tavo.ini");
    const RUN_RESULT with_user_file = run(path, {"a.txt", "b.txt"}, dir.path(), env);
    if (exists(stray)) fs::remove(stray);
    EXPECT_EQ(with_user_file.status, 0) << with_user_file.err;
    EXPECT_EQ(read_file(dir / "b.txt"), to_cp866("Ёж\n"));
    EXPECT_FALSE(exists(dir / "tavo.ini"));
    close(program);
}
