// Recoding through the real program: the console lines and marks, files
// recoded in place or not, and every way a file can fail to open or to be
// written, which must never cost the user a byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

// The marks a run printed: the dots behind the bar's opening bracket.
std::size_t marks_of(const std::string& out) {
    const std::size_t bar = out.find("Recoding progress: [");
    if (bar == std::string::npos) return std::string::npos;
    std::size_t n = 0;
    for (std::size_t i = bar + 20; i < out.size() && out[i] == '.'; ++i) ++n;
    return n;
}

// A terminal: the side the test reads, and the name of the side a run
// writes to, which stays open here so that nothing written is lost.
struct TERMINAL {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string name = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : "";
    int slave = name.empty() ? -1 : open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string seen;
    TERMINAL() = default;
    TERMINAL(const TERMINAL&) = delete;
    TERMINAL& operator=(const TERMINAL&) = delete;
    ~TERMINAL() {
        close(slave);
        close(master);
    }
    // Reads what has come, waiting up to `ms` for `wanted` to be seen.
    bool wait_for_text(const std::string& wanted, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
        }
        return seen.find(wanted) != std::string::npos;
    }
};

// A named pipe as a destination, whose reader takes `first` bytes and
// then waits until it is let go on.
struct HELD_PIPE {
    std::string path;
    std::size_t first;
    std::atomic<bool> go{false};
    std::atomic<std::size_t> received{0};  // read by the test while the reader counts
    std::thread reader;
    HELD_PIPE(const std::string& p, std::size_t n) : path(p), first(n) {
        mkfifo(path.c_str(), 0600);
        reader = std::thread([this] {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            char buf[1 << 16];
            for (ssize_t k; (received < first || go) && (k = read(fd, buf, sizeof buf)) > 0;) {
                received += static_cast<std::size_t>(k);
                while (received >= first && !go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            close(fd);
        });
    }
    ~HELD_PIPE() {
        go = true;
        reader.join();
    }
};

const std::string PANGRAM = "Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЖ\n";
const std::string RUSSIAN = to_cp1251(PANGRAM);
const std::string RUSSIAN_866 = to_cp866(PANGRAM);

}  // namespace

TEST(Console, HundredBytesShowTheFileLinesAndTwentyFiveMarks) {
    Workspace ws;
    write_file(ws / "text.txt", std::string(100, 'x'));
    const RUN_RESULT r = ws({"text.txt", "text.dos"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BANNER +
                         "Source file:       text.txt (Windows 1251 codepage)\n"
                         "Destination file:  text.dos (Dos,Os/2 866 codepage)\n"
                         "\n"
                         "                                                    ]\r"
                         "Recoding progress: [.........................\n"
                         "OK.\n");
}

// Each row: the options, a source of `size` copies of `byte`, the byte it
// becomes and the marks shown. The engine's own tests give the marks of
// each size; these rows are what the program adds: an empty file, which
// the host does not measure, a file of many reads, and marks past the
// bar's 32 (digits are no letter of the transliteration: every step takes
// one byte).
struct MARKS_CASE {
    std::vector<std::string> options;
    char byte, recoded;
    std::size_t size, marks;
};

TEST(Console, MarksOfAnEmptyFileAndOfManyReadsAndSequenceMarksPastTheBar) {
    Workspace ws;
    const std::vector<std::string> sequences = {"-t", "-d"};
    const std::vector<MARKS_CASE> cases = {
        {{}, '\xE0', '\xA0', 0, 0},    {{}, '\xE0', '\xA0', 3 << 20, 32},  {sequences, '7', '7', 0, 0},
        {sequences, '7', '7', 40, 40}, {sequences, '7', '7', 3 << 20, 32},
    };
    for (const MARKS_CASE& c : cases) {
        write_file(ws / "s.txt", std::string(c.size, c.byte));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"s.txt", "s.dos"});
        const RUN_RESULT r = ws(args);
        EXPECT_EQ(marks_of(r.out), c.marks) << c.options.size() << " options, " << c.size;
        EXPECT_EQ(read_file(ws / "s.dos"), std::string(c.size, c.recoded))
            << c.options.size() << " options, " << c.size;
    }
}

TEST(Console, SequenceMarksCountLettersAsOneStep) {
    Workspace ws;
    write_file(ws / "s.txt", "shchshch");  // four steps of 2 bytes: I = 0, a mark per step
    EXPECT_EQ(marks_of(ws({"-t", "-d", "s.txt", "s.dos"}).out), 4u);
}

TEST(InPlace, ChangingLengthsLeaveExactlyTheRecodedText) {
    Workspace ws;
    const std::string latin = "Zhizn' i Shchuka\nyaytso\n";
    write_file(ws / "a.txt", latin);
    ASSERT_EQ(ws({"-t", "-d", "a.txt"}).status, 0);
    const std::string dos = read_file(ws / "a.txt");
    EXPECT_LT(dos.size(), latin.size());
    ASSERT_EQ(ws({"-d", "-t", "a.txt"}).status, 0);
    EXPECT_EQ(read_file(ws / "a.txt"), latin);  // mixed-case pairs are two letters each way
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}

TEST(Recode, BytesBelow0x80AndBytesNoLetterHoldsAreCopied) {
    Workspace ws;
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    write_file(ws / "all.txt", all);
    ASSERT_EQ(ws({"-w", "-w", "all.txt", "same.txt"}).status, 0);
    EXPECT_EQ(read_file(ws / "same.txt"), all);
    ASSERT_EQ(ws({"all.txt", "all.dos"}).status, 0);
    const std::string dos = read_file(ws / "all.dos");
    EXPECT_EQ(dos.substr(0, 0x80), all.substr(0, 0x80));
    EXPECT_EQ(dos[0x96], '\x96');  // a 1251 dash is no letter
    EXPECT_EQ(dos[0xE0], '\xA0');
}

TEST(InPlace, OneNameReplacesTheFileWithItsRecodingAndKeepsItsMode) {
    Workspace ws;
    write_file(ws / "a.txt", RUSSIAN);
    chmod((ws / "a.txt").c_str(), 0640);
    const RUN_RESULT r = ws({"a.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(ws / "a.txt"), RUSSIAN_866);
    struct stat st;
    stat((ws / "a.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}

TEST(InPlace, AnotherNameForTheSameFileIsRecodedInPlace) {
    Workspace ws;
    fs::create_directory(ws / "sub");
    write_file(ws / "sub/a.txt", RUSSIAN);
    fs::create_symlink("sub/a.txt", ws / "link.txt");
    for (const auto& [src, dst] : std::vector<std::pair<std::string, std::string>>{
             {"sub/a.txt", "./sub/a.txt"}, {"sub/a.txt", "link.txt"}, {"link.txt", "sub//a.txt"}}) {
        write_file(ws / "sub/a.txt", RUSSIAN);
        const RUN_RESULT r = ws({src, dst});
        EXPECT_EQ(r.status, 0) << src << " " << dst;
        EXPECT_EQ(read_file(ws / "sub/a.txt"), RUSSIAN_866) << src << " " << dst;
        EXPECT_TRUE(fs::is_symlink(ws / "link.txt"));
        EXPECT_EQ(temporaries_in(ws / "sub"), 0u);
    }
}

TEST(InPlace, ANameAsLongAsTheSystemAllowsIsRecodedInPlace) {
    Workspace ws;
    const std::string name(255, 'n');
    write_file(ws / name, RUSSIAN);
    const RUN_RESULT r = ws({name});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(ws / name), RUSSIAN_866);
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}

TEST(InPlace, AHardLinkAsDestinationGetsTheResultAndTheSourceKeepsItsText) {
    Workspace ws;
    write_file(ws / "a.txt", RUSSIAN);
    fs::create_hard_link(ws / "a.txt", ws / "b.txt");
    ASSERT_EQ(ws({"a.txt", "b.txt"}).status, 0);
    EXPECT_EQ(read_file(ws / "b.txt"), RUSSIAN_866);
    EXPECT_EQ(read_file(ws / "a.txt"), RUSSIAN);
}

TEST(Failures, MissingSourceTouchesNoDestination) {
    Workspace ws;
    write_file(ws / "keep.txt", "precious");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"missing.txt", "keep.txt"}, {"missing.txt", "new.txt"}, {"missing.txt"}}) {
        EXPECT_EQ(ws(args), failed_run(BANNER, OPEN_SOURCE, "missing.txt: No such file or directory"));
    }
    EXPECT_EQ(read_file(ws / "keep.txt"), "precious");
    EXPECT_FALSE(exists(ws / "new.txt"));
    EXPECT_FALSE(exists(ws / "missing.txt"));
}

TEST(Failures, AFolderIsNoSourceAndNoDestination) {
    Workspace ws;
    fs::create_directory(ws / "dir");
    write_file(ws / "a.txt", RUSSIAN);
    EXPECT_EQ(ws({"dir", "x.txt"}), failed_run(BANNER, OPEN_SOURCE, "dir: Is a directory"));
    EXPECT_EQ(ws({"dir"}), failed_run(BANNER, OPEN_SOURCE, "dir: Is a directory"));
    EXPECT_EQ(ws({"a.txt", "dir"}), failed_run(BANNER, OPEN_DEST, "dir: Is a directory"));
    EXPECT_EQ(ws({"a.txt", "nowhere/x.txt"}),
              failed_run(BANNER, OPEN_DEST, "nowhere/x.txt: No such file or directory"));
    EXPECT_EQ(read_file(ws / "a.txt"), RUSSIAN);
}

TEST(Failures, AFullDeviceIsAWriteFailureNeverOk) {
    Workspace ws;
    write_file(ws / "a.txt", std::string(3 << 20, '\xE0'));
    const RUN_RESULT r = ws({"a.txt", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("OK."), std::string::npos);
    // The progress line is ended, so the error line stands below it.
    const std::string bar = r.out.substr(r.out.rfind("Recoding progress: ["));
    EXPECT_EQ(bar.find_first_not_of('.', 20), bar.size() - 1) << r.out;
    EXPECT_TRUE(bar.ends_with("\n"));
    EXPECT_EQ(r.err, "Error: can't write destination file.\ntavo: /dev/full: No space left on device\n");
}

TEST(Sizes, AByteZeroIsAnOrdinaryByte) {
    Workspace ws;
    const std::string text = std::string("\xE0\0\xE1\0\0", 5);
    write_file(ws / "z.txt", text);
    ASSERT_EQ(ws({"z.txt", "z.dos"}).status, 0);
    EXPECT_EQ(read_file(ws / "z.dos"), std::string("\xA0\0\xA1\0\0", 5));
}

TEST(Sizes, ASourceOfUnknownSizeIsRecodedWholeWithoutMarks) {
    Workspace ws;
    const std::string fifo = ws / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = RUSSIAN + std::string(1 << 20, '\xE0') + RUSSIAN;
    std::thread feeder([&] { write_file(fifo, text); });
    const RUN_RESULT r = ws({"pipe", "out.dos"});
    feeder.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(marks_of(r.out), 0u);
    EXPECT_EQ(read_file(ws / "out.dos"), RUSSIAN_866 + std::string(1 << 20, '\xA0') + RUSSIAN_866);
}

TEST(Sizes, AFileOver4GiBIsRecodedCompletely) {
    Workspace ws;
    const std::string big = ws / "big.txt";
    const std::uint64_t size = (std::uint64_t{4} << 30) + 4096;
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(size - 2));
        out << to_cp1251("аА");  // letters at the very end, behind the 4 GiB mark
    }
    const std::string fifo = ws / "sink";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::uint64_t received = 0;
    std::string tail;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        std::vector<char> buf(1 << 20);
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
            const auto n = static_cast<std::size_t>(in.gcount());
            received += n;
            tail = std::string(buf.data() + (n >= 2 ? n - 2 : 0), n >= 2 ? 2 : n);
        }
    });
    const RUN_RESULT r = ws({"big.txt", "sink"});
    reader.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received, size);
    EXPECT_EQ(tail, to_cp866("аА"));
    EXPECT_EQ(marks_of(r.out), 32u);
}

// Each row: the options, and the codepages the two file lines then name.
struct SELECTION_CASE {
    std::vector<std::string> options;
    std::string source, destination;  // empty: the run fails, no section listing `missing`
    std::string missing;
};

TEST(Selection, TheRealProgramSelectsByIdentifierAsTheDataFileLists) {
    Workspace ws;
    write_file(ws / "a.txt", "shchi 123");
    const std::vector<SELECTION_CASE> cases = {
        {{"-t", "-d"}, "Translit", "Dos,Os/2 866", ""},
        {{"-d", "-t"}, "Dos,Os/2 866", "Translit", ""},
        {{}, "Windows 1251", "Dos,Os/2 866", ""},
        {{"-d", "-866"}, "Dos,Os/2 866", "Dos,Os/2 866", ""},
        {{"-t", "-trans"}, "Translit", "Translit", ""},
        {{"-KOI8R", "-Cp1251"}, "Unix Koi-8", "Windows 1251", ""},
        {{"-x", "-d"}, "", "", "x"},
        {{"-d", "-cp-866"}, "", "", "cp-866"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"a.txt", "b.txt"});
        const RUN_RESULT r = ws(args);
        const std::string label = c.options.empty() ? "defaults" : c.options[0] + " " + c.options[1];
        if (c.source.empty()) {
            EXPECT_EQ(r, failed_run(BANNER, "wrong .ini file",
                                    c.missing + ": no such codepage in " + (ws / "tavo.ini")))
                << label;
            continue;
        }
        EXPECT_EQ(r.status, 0) << label;
        EXPECT_NE(r.out.find("Source file:       a.txt (" + c.source + " codepage)\n"
                             "Destination file:  b.txt (" + c.destination + " codepage)\n"),
                  std::string::npos)
            << label << "\n" << r.out;
    }
    // One record for both: every entry is replaced by itself.
    ASSERT_EQ(ws({"-t", "-trans", "a.txt", "c.txt"}).status, 0);
    EXPECT_EQ(read_file(ws / "c.txt"), "shchi 123");
}

TEST(Selection, MoreThanSixtyFourSectionsEndInInvalidParameters) {
    Workspace ws;
    std::string ini = "[default]\nSourceCodePage=a\nDestinationCodePage=z\n";
    for (int i = 1; i <= 64; ++i)
        ini += "[S" + std::to_string(i) + "]\nCodePageId=" + (i == 1 ? "a" : "s") + "\nLowerCaseInt=1\nUpperCaseInt=2\n";
    write_file(ws / "tavo.ini", ini + "[Z]\nCodePageId=z\nLowerCaseInt=1\nUpperCaseInt=2\n");
    write_file(ws / "a.txt", "x");
    EXPECT_EQ(
        ws({"a.txt", "b.txt"}),
        failed_run(BANNER, INVALID_PARAMETERS, "z: not among the first 64 codepages of " + (ws / "tavo.ini")));
}

TEST(Selection, OptionsKAndWRecodeAKoi8FileToWindows1251UnderBothCodepageNames) {
    Workspace ws;
    write_file(ws / "koi_text.txt", to_koi8r("Ёлка 1"));
    const RUN_RESULT r = ws({"-k", "-w", "koi_text.txt", "win_text.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BANNER +
                         "Source file:       koi_text.txt (Unix Koi-8 codepage)\n"
                         "Destination file:  win_text.txt (Windows 1251 codepage)\n"
                         "\n"
                         "                                                    ]\r"
                         "Recoding progress: [......\n"
                         "OK.\n");
    EXPECT_EQ(read_file(ws / "win_text.txt"), to_cp1251("Ёлка 1"));
}

// --each: every file recoded in place, a line each on standard output; a
// file that fails has its error lines, and the files after it are done.
TEST(Each, AFailingFileInTheMiddleLeavesTheOthersRecodedAndStatusOne) {
    Workspace ws;
    write_file(ws / "a.txt", RUSSIAN);
    write_file(ws / "-c.txt", RUSSIAN);  // behind the options, a name as typed
    fs::create_directory(ws / "dir");
    const std::string line = " (Windows 1251 codepage to Dos,Os/2 866 codepage): ";
    const RUN_RESULT r = ws({"--each", "a.txt", "missing.txt", "dir", "-c.txt"});
    EXPECT_EQ(r, (RUN_RESULT{1,
                             BANNER + "a.txt" + line + "OK.\n" + "missing.txt" + line + "failed.\n" + "dir" +
                                 line + "failed.\n" + "-c.txt" + line + "OK.\n",
                             error_lines("can't open source file", "missing.txt: No such file or directory") +
                                 error_lines("can't open source file", "dir: Is a directory")}));
    EXPECT_EQ(read_file(ws / "a.txt"), RUSSIAN_866);
    EXPECT_EQ(read_file(ws / "-c.txt"), RUSSIAN_866);
    EXPECT_FALSE(exists(ws / "missing.txt"));
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}

TEST(Each, TakesTwoOptionsAndAllDoneIsStatusZero) {
    Workspace ws;
    write_file(ws / "k1.txt", to_koi8r("Ёлка"));
    write_file(ws / "k2.txt", to_koi8r("ёж"));
    const RUN_RESULT r = ws({"--each", "-k", "-w", "k1.txt", "k2.txt"});
    const std::string line = " (Unix Koi-8 codepage to Windows 1251 codepage): OK.\n";
    EXPECT_EQ(r, (RUN_RESULT{0, BANNER + "k1.txt" + line + "k2.txt" + line, ""}));
    EXPECT_EQ(read_file(ws / "k1.txt"), to_cp1251("Ёлка"));
    EXPECT_EQ(read_file(ws / "k2.txt"), to_cp1251("ёж"));
    // One option: the destination is the default one.
    ASSERT_EQ(ws({"--each", "-w", "k1.txt"}).status, 0);
    EXPECT_EQ(read_file(ws / "k1.txt"), to_cp866("Ёлка"));
}

// Each row: the arguments, and the cause of "invalid parameters".
TEST(Each, WithoutAFileOrWithAnUnknownCodepageNothingIsRecoded) {
    Workspace ws;
    write_file(ws / "a.txt", RUSSIAN);
    EXPECT_EQ(ws({"--each"}), failed_run(BANNER, "invalid parameters", "--each: no file to recode"));
    EXPECT_EQ(ws({"--each", "-k", "-w"}),
              failed_run(BANNER, "invalid parameters", "--each: no file to recode"));
    EXPECT_EQ(ws({"--each", "-x", "a.txt"}),
              failed_run(BANNER, "wrong .ini file", "x: no such codepage in " + (ws / "tavo.ini")));
    EXPECT_EQ(read_file(ws / "a.txt"), RUSSIAN);
}

// --quiet: nothing on standard output or standard error but error lines,
// with every status as it would be.
TEST(Quiet, OnlyErrorLinesAreShown) {
    Workspace ws;
    write_file(ws / "a.txt", RUSSIAN);
    EXPECT_EQ(ws({"--quiet", "a.txt", "b.txt"}), (RUN_RESULT{0, "", ""}));
    EXPECT_EQ(read_file(ws / "b.txt"), RUSSIAN_866);
    EXPECT_EQ(
        ws({"--quiet", "--force", "--each", "b.txt", "missing.txt"}),
        (RUN_RESULT{1, "", error_lines("can't open source file", "missing.txt: No such file or directory")}));
    EXPECT_NE(read_file(ws / "b.txt"), RUSSIAN_866);  // forced: recoded once more, the 866 text read as 1251
    EXPECT_EQ(ws({"--each", "--quiet", "--", "-k", "-w", "missing.txt"}).out, "");
    EXPECT_EQ(
        ws({"--quiet", "-k"}),
        (RUN_RESULT{1, "", error_lines("invalid parameters", "-k: a codepage option with no file to recode")}));
    EXPECT_EQ(ws({"--quiet"}), (RUN_RESULT{0, "", ""}));  // the usage screen, unseen
}

// 4 MiB into a pipe whose reader stops after 1 MiB: the run waits with a
// few marks done. In a terminal they are on the screen by then; in a log,
// no part of the bar's line is, until the line is complete.
TEST(Console, InATerminalMarksShowAsTheyComeAndInALogTheBarLineLeavesWhole) {
    Workspace ws;
    write_file(ws / "big.txt", std::string(4 << 20, '\xE0'));
    ASSERT_EQ(ws({"-?"}).status, 0);
    const std::string lines =
        "Source file:       big.txt (Windows 1251 codepage)\n"
        "Destination file:  sink (Dos,Os/2 866 codepage)\n\n";
    const std::string bar = std::string(52, ' ') + "]\rRecoding progress: [" + std::string(32, '.') + "\nOK.\n";
    {
        TERMINAL terminal;
        ASSERT_GE(terminal.slave, 0);
        HELD_PIPE sink(ws / "sink", 1 << 20);
        const pid_t pid =
            start_with_errors(ws.tavo, {"big.txt", "sink"}, ws.dir.path(), {}, terminal.name, ws / "err");
        EXPECT_TRUE(terminal.wait_for_text("[.", 10000)) << terminal.seen;
        EXPECT_EQ(terminal.seen.find("OK."), std::string::npos);
        sink.go = true;
        EXPECT_EQ(wait_for(pid), 0) << read_file(ws / "err");
        EXPECT_TRUE(terminal.wait_for_text("OK.", 10000)) << terminal.seen;
        EXPECT_EQ(marks_of(terminal.seen), 32u) << terminal.seen;
    }
    fs::remove(ws / "sink");
    {
        HELD_PIPE sink(ws / "sink", 1 << 20);
        const pid_t pid =
            start_with_errors(ws.tavo, {"big.txt", "sink"}, ws.dir.path(), {}, ws / "log", ws / "err");
        for (int i = 0; i < 1000 && read_file(ws / "log") != BANNER + lines; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (sink.received < sink.first) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(300));  // time for marks to be written, if they were
        EXPECT_EQ(read_file(ws / "log"), BANNER + lines);
        sink.go = true;
        EXPECT_EQ(wait_for(pid), 0) << read_file(ws / "err");
        EXPECT_EQ(read_file(ws / "log"), BANNER + lines + bar);
    }
}
