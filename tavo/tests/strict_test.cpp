// What a codepage lacks, through the real program: the keys of a data file
// that say so, and --strict, which makes a lost character an error that
// costs no file, found in the bytes the run writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

const std::string DEFAULTS = "[default]\r\nSourceCodePage=u8\r\nDestinationCodePage=k\r\n";

// A UTF-8 section with two symbols and fallbacks, and a one-byte one that
// has the first symbol, a stand-in for the second and a character for
// anything else; Int-form letters: а at 0xC1, б at 0xC2, the capitals at
// 0xE1 and 0xE2. An old section says nothing of what it lacks, and a
// transliteration writes б as nothing.
const std::string LACKING_INI = DEFAULTS +
                                "[U8]\r\nCodePageId=u8\r\nEncoding=UTF-8\r\nUnknownInt=239.191.189\r\n"
                                "SymbolChar=\xC2\xAB,\xE2\x80\x94\r\n"
                                "FallbackChar=\xC3\xA9"
                                "e,\xCC\x81,\xC3\xBF\xE2\x80\x94\r\n"
                                "LowerCaseChar=\xD0\xB0,\xD0\xB1\r\nUpperCaseChar=\xD0\x90,\xD0\x91\r\n"
                                "[K]\r\nCodePageId=k\r\nUnknownChar=?\r\nSymbolInt=171\r\nStandInChar=,-\r\n"
                                "LowerCaseInt=193,194\r\nUpperCaseInt=225,226\r\n"
                                "[Old]\r\nCodePageId=old\r\nLowerCaseInt=193,194\r\nUpperCaseInt=225,226\r\n"
                                "[T]\r\nCodePageId=t\r\nLowerCaseChar=a,\r\nUpperCaseChar=A,B\r\n";

std::string strict_error(const std::string& cause) {
    return error_line("can't recode source file") + "tavo: " + cause + "\n";
}

}  // namespace

// UTF-8 into a one-byte codepage that says what it lacks: letters and the
// symbol it has, the stand-in of the one it lacks, fallbacks (to a plain
// character, to nothing, to a symbol), the unknown character for the rest
// and for each piece of invalid UTF-8, a BOM left out. Into a section that
// says nothing of what it lacks, the fallbacks still hold, and a character
// without one is copied as before.
TEST(Lacking, TheKeysSayWhatEachCharacterBecomes) {
    Workspace ws({{"tavo.ini", LACKING_INI}});
    const std::string text =
        "\xEF\xBB\xBF\xD0\xB0\xC2\xAB\xE2\x80\x94\xC3\xA9\xD0\x91\xCC\x81\xC3\xBF\xF0\x9F\x98\x80"
        "\xFF\xC0\xAFz\n";
    EXPECT_EQ(ws.recode("u8", "k", text), "\xC1\xAB-e\xE2-??\?\?z\n");
    EXPECT_EQ(ws.recode("u8", "old", "\xD0\xB0\xC3\xA9\xF0\x9F\x98\x80\xFF\n"),
              "\xC1"
              "e\xF0\x9F\x98\x80\xFF\n");
    EXPECT_EQ(ws.recode("u8", "u8", text),
              text.substr(0, text.size() - 5) + "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz\n");
    // A byte of the one-byte source that no entry names is the destination's unknown character.
    EXPECT_EQ(ws.recode("k", "u8", "\xC1\x80\xAB"), "\xD0\xB0\xEF\xBF\xBD\xC2\xAB");
}

TEST(Strict, WhereNothingIsLostItWritesTheSameBytes) {
    Workspace ws({{"tavo.ini", LACKING_INI}});
    const std::string text = "\xD0\xB0\xD0\x91\xC2\xAB line\r\n";
    write_file(ws / "a.txt", text);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--strict", "-u8", "-k", "a.txt", "b.txt"},
          {"--strict", "--", "a.txt", "b.txt"},
          {"--strict", "--strict", "a.txt", "b.txt"}}) {
        const RUN_RESULT r = ws(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.ends_with("OK.\n"));
        EXPECT_EQ(read_file(ws / "b.txt"), "\xC1\xE2\xAB line\r\n");
    }
    // With the default data file, a text of letters alone.
    Workspace plain;
    write_file(plain / "a.txt", to_cp1251("Привет\n"));
    EXPECT_EQ(plain({"--strict", "a.txt"}).status, 0);
    EXPECT_EQ(read_file(plain / "a.txt"), to_cp866("Привет\n"));
}

// Line and column of the first lost character, counted in characters; no
// destination is made, and in place the original stays. Nothing but the
// banner is written before the error where the destination was there
// already (it is looked through first); else the file lines are, and never
// "OK.".
TEST(Strict, TheFirstLostCharacterEndsTheRunAndSaysWhere) {
    struct CASE {
        const char* what;
        std::vector<std::string> options;
        std::string text;
        std::string cause;
    };
    const std::vector<CASE> cases = {
        {"a stand-in", {"-u8", "-k"}, "\xD0\xB0\n\xD0\xB0\xD0\xB0\xE2\x80\x94", "line 2, column 3: not in K"},
        {"a fallback", {"-u8", "-k"}, "ab\xC3\xA9", "line 1, column 3: not in K"},
        {"a mark left out", {"-u8", "-k"}, "\xD0\xB0\xCC\x81", "line 1, column 2: not in K"},
        {"the unknown character", {"-u8", "-k"}, "\n\n\xF0\x9F\x98\x80", "line 3, column 1: not in K"},
        {"invalid UTF-8", {"-u8", "-k"}, "\xD0\xB0\xC2\xAB\xC0", "line 1, column 3: invalid UTF-8"},
        {"invalid UTF-8 into UTF-8", {"-u8", "-u8"}, "x\xED\xA0\x80", "line 1, column 2: invalid UTF-8"},
        {"a byte without an entry", {"-k", "-u8"}, "\xC1\n\xC1\xC2\x80", "line 2, column 3: no entry in K"},
        {"an old section's byte copied", {"-old", "-k"}, "\xC1\xFF", "line 1, column 2: no entry in Old"},
        {"a letter written as nothing", {"-k", "-t"}, "\xC1\xE2\xC2", "line 1, column 3: not in T"},
        {"a letter of UTF-8 written as nothing", {"-u8", "-t"}, "\xD0\x91\xD0\xB1", "line 1, column 2: not in T"},
    };
    for (const CASE& c : cases) {
        Workspace ws({{"tavo.ini", LACKING_INI}});
        write_file(ws / "a.txt", c.text);
        write_file(ws / "keep.txt", "kept");
        for (const std::string dst : {"b.txt", "keep.txt", "a.txt"}) {
            std::vector<std::string> args = {"--strict"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.insert(args.end(), {"a.txt", dst});
            const RUN_RESULT r = ws(args);
            EXPECT_EQ(r.status, 1) << c.what << " into " << dst;
            EXPECT_EQ(r.err, strict_error("a.txt: " + c.cause)) << c.what << " into " << dst;
            EXPECT_TRUE(r.out.starts_with(BANNER)) << c.what << " into " << dst;
            EXPECT_EQ(r.out.find("OK."), std::string::npos) << c.what << " into " << dst;
            if (dst == "keep.txt") {
                EXPECT_EQ(r.out, BANNER) << c.what;
            }
        }
        EXPECT_FALSE(exists(ws / "b.txt")) << c.what;
        EXPECT_EQ(read_file(ws / "keep.txt"), "kept") << c.what;
        EXPECT_EQ(read_file(ws / "a.txt"), c.text) << c.what;
        EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << c.what;
    }
}

// The bytes written are the bytes checked: another program changes the
// source while the run makes its new file, after anything a check could
// have read before the writing; a lost character it adds ends the run
// there, in place, into a new file and over a file there already (looked
// through before, and checked again as written). The run is stopped at the
// open of its new file while the change is made.
TEST(Strict, ACharacterLostInAChangeMadeWhileTheRunStartsEndsIt) {
    const std::string clean = "\xD0\xB0\xD0\xB1\n";
    const std::string changed = clean + "\xD0\xB1\xE2\x80\x94\n";
    for (const std::string dst : {"a.txt", "b.txt", "keep.txt"}) {
        Workspace ws({{"tavo.ini", LACKING_INI}});
        write_file(ws / "a.txt", clean);
        write_file(ws / "keep.txt", "kept");
        TempDir scratch;
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::vector<std::string> env = {
            "LD_PRELOAD=" TAVO_FAULT_SHIM, "FAULT_CALL=open", "FAULT_PATH=O_TMPFILE|.tavo-", "FAULT_AT=1",
            "FAULT_STOP=1", "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
        const pid_t pid = start_with_errors(ws.tavo, {"--strict", "-u8", "-k", "a.txt", dst}, ws.dir.path(), env,
                                            scratch / "out", scratch / "err");
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid) << dst;
        ASSERT_TRUE(WIFSTOPPED(status)) << dst << ": the run ended before it made its new file";
        write_file(ws / "a.txt", changed);
        kill(pid, SIGCONT);
        EXPECT_EQ(wait_for(pid), 1) << dst << "\n" << read_file(scratch / "out");
        EXPECT_EQ(read_file(scratch / "err"), strict_error("a.txt: line 2, column 2: not in K")) << dst;
        EXPECT_EQ(read_file(ws / "a.txt"), changed) << dst;
        EXPECT_FALSE(exists(ws / "b.txt")) << dst;
        EXPECT_EQ(read_file(ws / "keep.txt"), "kept") << dst;
        EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << dst;
    }
}

// The default data file has no entry for 1251's dash: copied without
// --strict, an error with it, and a hard-linked destination, which is
// written directly, keeps its text.
TEST(Strict, WithTheDefaultFileAByteWithoutAnEntryIsLost) {
    Workspace ws;
    write_file(ws / "a.txt", to_cp1251("Вот") + "\x97");
    write_file(ws / "b.txt", "kept");
    fs::create_hard_link(ws / "b.txt", ws / "c.txt");
    EXPECT_EQ(ws({"--strict", "a.txt", "b.txt"}),
              (RUN_RESULT{1, BANNER, strict_error("a.txt: line 1, column 4: no entry in Windows 1251")}));
    EXPECT_EQ(read_file(ws / "b.txt"), "kept");
    EXPECT_EQ(ws({"a.txt", "d.txt"}).status, 0);
    EXPECT_EQ(read_file(ws / "d.txt"), to_cp866("Вот") + "\x97");
}

// A pipe cannot be read twice: the text before the read that holds the
// first lost character may have gone out, but a new file is not made.
TEST(Strict, FromAPipeNoNewFileIsMade) {
    Workspace ws({{"tavo.ini", LACKING_INI}});
    ASSERT_EQ(mkfifo((ws / "fifo").c_str(), 0600), 0);
    const std::string text = std::string(200000, 'a') + "\n\xE2\x80\x94";
    std::thread writer([&] { write_file(ws / "fifo", text); });
    const RUN_RESULT r = ws({"--strict", "-u8", "-k", "fifo", "b.txt"});
    writer.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, strict_error("fifo: line 2, column 1: not in K"));
    EXPECT_FALSE(exists(ws / "b.txt"));
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}
