// The guard before a run in place, through the real program: a file that
// detection is sure the run reads wrongly is refused and stays as it was;
// what users do (a real 1251 file by a bare name, a file that reads the
// same both ways, short or undecided text, another destination) is never
// refused. And the command line's "-" and "--".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

const std::string RUSSIAN =
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
    "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!\n";
const std::string GERMAN =
    "Grüße aus München! Die Bäume blühen, die Vögel singen über dem Fluß.\n"
    "Schöne Grüße an alle, die heute früh nach Köln und Düsseldorf fahren.\n"
    "Äpfel, Öfen und Übungen für die Größten.\n";

// A workspace whose data file is the complete one, [default] 1251 to 866.
struct COMPLETE : Workspace {
    explicit COMPLETE(const FILES& files) : Workspace(files) {
        write_file(dir / "tavo.ini", read_file(TAVO_COMPLETE_INI));
    }
};

std::string refusal(const std::string& name, const std::string& reads, const std::string& not_as,
                    const std::string& id) {
    return error_lines(INVALID_PARAMETERS, name + ": reads as " + reads + " (100% sure), not as " + not_as +
                                               "; -" + id + " reads it as " + reads +
                                               ", --force recodes it all the same");
}

// A DOS README in 866: frames of pseudographics about one Russian line. The
// default data file lists letters alone, so there the frames are bytes it
// names nothing for, which KOI8-R and 1251 read as letters.
std::string framed_866() {
    const std::string frame_chars[] = {"╔", "╗", "╚", "╝", "═", "║", "╠", "╣"};
    const char marks[] = "{}[]=|<>";
    const char dos[] = "\xC9\xBB\xC8\xBC\xCD\xBA\xCC\xB9";
    std::string text =
        "╔══════════════════════════════════════╗\n"
        "║  SETUP.EXE  version 2.1              ║\n"
        "╠══════════════════════════════════════╣\n"
        "║  ВНИМАНИЕ: запустите установку.      ║\n"
        "╚══════════════════════════════════════╝\n";
    for (std::size_t k = 0; k < 8; ++k)
        for (std::size_t at; (at = text.find(frame_chars[k])) != std::string::npos;)
            text.replace(at, frame_chars[k].size(), 1, marks[k]);
    std::string out = to_cp866(text);
    for (char& c : out)
        if (const char* m = std::strchr(marks, c); m && c) c = dos[m - marks];
    return out;
}
const std::string FRAMED_866 = framed_866();

// Ukrainian of Russian letters and і, in KOI8-U: KOI8-R reads і as a frame.
std::string to_koi8u(std::string text) {
    for (std::size_t at; (at = text.find("і")) != std::string::npos;) text.replace(at, 2, "#");
    std::string out = to_koi8r(text);
    std::replace(out.begin(), out.end(), '#', '\xA6');
    return out;
}

}  // namespace

// Each row: the file, the command, and the cause of the refusal; the file
// and its folder are as they were.
TEST(Guard, ARunInPlaceThatSurelyReadsTheFileWronglyIsRefused) {
    const std::string utf8 = RUSSIAN;
    const std::string cp1251 = to_cp1251(RUSSIAN);
    // The first byte above ASCII past the first MiB: the whole file is judged.
    const std::string late_utf8 = repeated("plain ASCII line of a log\n", (1 << 20) + 100) + RUSSIAN;
    // Larger than the start read ahead, which holds the whole sample: weighed
    // before the new file is written, refused once it is.
    const std::string large_utf8 = repeated(RUSSIAN, 200 << 10);
    const std::string large_cp1251 = to_cp1251(large_utf8);
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> args;
        std::string cause;
    } cases[] = {
        {"UTF-8 by a bare name", utf8, {"notes.txt"}, refusal("notes.txt", "UTF-8", "Windows 1251", "8")},
        {"two names of one file", utf8, {"-w", "-d", "notes.txt", "./notes.txt"},
         refusal("notes.txt", "UTF-8", "Windows 1251", "8")},
        {"past the first MiB", late_utf8, {"notes.txt"}, refusal("notes.txt", "UTF-8", "Windows 1251", "8")},
        {"a large file", large_utf8, {"-w", "notes.txt"}, refusal("notes.txt", "UTF-8", "Windows 1251", "8")},
        {"a large file read as KOI8-R", large_cp1251, {"-k", "-w", "notes.txt"},
         refusal("notes.txt", "Windows 1251", "Unix Koi-8", "2")},
        {"1251 read as UTF-8", cp1251, {"-utf-8", "-ibm866", "notes.txt"},
         refusal("notes.txt", "Windows 1251", "UTF-8", "2")},
        {"1251 read as KOI8-R", cp1251, {"-k", "-w", "notes.txt"},
         refusal("notes.txt", "Windows 1251", "Unix Koi-8", "2")},
        {"a lone - in an option's place: the empty identifier", cp1251, {"-", "notes.txt"},
         refusal("notes.txt", "Windows 1251", "Translit", "2")},
        {"KOI8-U with a few і read as KOI8-R", to_koi8u("Він пише листи і вірші. Ці файли лежать на диску.\n"),
         {"-k", "-8", "notes.txt"}, refusal("notes.txt", "KOI8-U", "Unix Koi-8", "koi8-u")},
        {"German read as 1251", GERMAN, {"notes.txt"},
         error_lines(INVALID_PARAMETERS,
                     "notes.txt: not Cyrillic text, not Windows 1251; --force recodes it all the same")},
        {"framed 866 by a bare name, with the default data file", FRAMED_866, {"notes.txt"},
         refusal("notes.txt", "Dos,Os/2 866", "Windows 1251", "1")},
        {"UTF-8 with the default data file", utf8, {"notes.txt"},
         error_lines(INVALID_PARAMETERS,
                     "notes.txt: reads as UTF-8 (100% sure), not as Windows 1251; the complete data file "
                     "(the packages' tavo.ini, data/unicode.ini in the source) reads it with -8, "
                     "--force recodes it all the same")},
    };
    for (const auto& c : cases) {
        COMPLETE ws({{"notes.txt", c.text}});
        if (std::string(c.what).ends_with("default data file")) fs::remove(ws / "tavo.ini");
        const RUN_RESULT r = ws(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.cause) << c.what;
        EXPECT_EQ(read_file(ws / "notes.txt"), c.text) << c.what;
        EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << c.what;
    }
}

// Each row: the file, the command, and what the file holds after it.
TEST(Guard, WhatUsersDoIsNeverRefused) {
    const std::string cp1251 = to_cp1251(RUSSIAN);
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> args;
        std::string after;
    } cases[] = {
        {"a real 1251 file by a bare name", cp1251, {"notes.txt"}, to_cp866(RUSSIAN)},
        {"one that reads the same both ways", cp1251, {"-pt154", "-koi8-r", "notes.txt"}, to_koi8r(RUSSIAN)},
        {"short text", "Привет, мир\n", {"notes.txt"}, ""},
        {"plain ASCII", "plain English, nothing else\n", {"notes.txt"}, "plain English, nothing else\n"},
        {"forced", RUSSIAN, {"--force", "-w", "-d", "notes.txt"}, ""},
        {"into another destination", RUSSIAN, {"notes.txt", "out.txt"}, RUSSIAN},
        {"framed 866 from 866", FRAMED_866, {"-d", "-w", "notes.txt"}, ""},
        {"framed 866 from 866, with the default data file", FRAMED_866, {"-d", "-w", "notes.txt"}, ""},
    };
    for (const auto& c : cases) {
        COMPLETE ws({{"notes.txt", c.text}});
        if (std::string(c.what).ends_with("default data file")) fs::remove(ws / "tavo.ini");
        const RUN_RESULT r = ws(c.args);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_TRUE(r.out.ends_with("OK.\n")) << c.what;
        if (c.after.empty())  // recoded, whatever it became
            EXPECT_NE(read_file(ws / "notes.txt"), c.text) << c.what;
        else
            EXPECT_EQ(read_file(ws / "notes.txt"), c.after) << c.what;
    }
}

// A fault in the data file behind the sections a run selects is none of
// the run's: the guard judges by the sections before it.
TEST(Guard, AFaultBehindTheSelectedSectionsIsNoneOfTheRuns) {
    COMPLETE ws({{"a.txt", to_cp1251(RUSSIAN)}, {"b.txt", RUSSIAN}});
    write_file(ws / "tavo.ini",
               read_file(ws / "tavo.ini") + "[Broken]\r\nCodePageId=zz\r\nLowerCaseInt=1,2\r\n");
    const RUN_RESULT r = ws({"--each", "a.txt", "b.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, refusal("b.txt", "UTF-8", "Windows 1251", "8"));
    EXPECT_EQ(read_file(ws / "a.txt"), to_cp866(RUSSIAN));
}

// A single run in place reads the data file once, through the selected
// sections and on behind them for the guard: a fault there still ends
// nothing, and the guard judges by the whole sections before it. Right
// behind [Windows 1251], those hold no UTF-8 section, and the refusal
// names the complete data file.
TEST(Guard, InPlaceTheGuardJudgesByTheSectionsBeforeAFaultBehindTheSelection) {
    const std::string broken = "[Broken]\r\nCodePageId=zz\r\nLowerCaseInt=1,2\r\n";
    const std::string complete = read_file(TAVO_COMPLETE_INI);
    const std::size_t koi8 = complete.find("[Unix Koi-8]");
    ASSERT_NE(koi8, std::string::npos);
    const std::string no_utf8_section =
        error_lines(INVALID_PARAMETERS,
                    "notes.txt: reads as UTF-8 (100% sure), not as Windows 1251; the complete data file "
                    "(the packages' tavo.ini, data/unicode.ini in the source) reads it with -8, "
                    "--force recodes it all the same");
    const struct {
        const char* what;
        std::string ini;
        std::string refused;
    } cases[] = {
        {"a fault at the end", complete + broken, refusal("notes.txt", "UTF-8", "Windows 1251", "8")},
        {"a fault right behind the selected sections", complete.substr(0, koi8) + broken + complete.substr(koi8),
         no_utf8_section},
    };
    for (const auto& c : cases) {
        COMPLETE ws({{"notes.txt", to_cp1251(RUSSIAN)}});
        write_file(ws / "tavo.ini", c.ini);
        const RUN_RESULT recoded = ws({"notes.txt"});
        EXPECT_EQ(recoded.status, 0) << c.what << "\n" << recoded.err;
        EXPECT_EQ(read_file(ws / "notes.txt"), to_cp866(RUSSIAN)) << c.what;
        write_file(ws / "notes.txt", RUSSIAN);
        const RUN_RESULT refused = ws({"notes.txt"});
        EXPECT_EQ(refused.status, 1) << c.what;
        EXPECT_EQ(refused.err, c.refused) << c.what;
        EXPECT_EQ(read_file(ws / "notes.txt"), RUSSIAN) << c.what;
    }
}

// Under --each a refused file fails with its lines, the others are done.
TEST(Guard, UnderEachARefusedFileFailsAndTheOthersAreRecoded) {
    COMPLETE ws({{"a.txt", to_cp1251(RUSSIAN)}, {"b.txt", RUSSIAN}, {"c.txt", to_cp1251(RUSSIAN)}});
    const RUN_RESULT r = ws({"--each", "a.txt", "b.txt", "c.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, BANNER + "a.txt (Windows 1251 codepage to Dos,Os/2 866 codepage): OK.\n"
                              "b.txt (Windows 1251 codepage to Dos,Os/2 866 codepage): failed.\n"
                              "c.txt (Windows 1251 codepage to Dos,Os/2 866 codepage): OK.\n");
    EXPECT_EQ(r.err, refusal("b.txt", "UTF-8", "Windows 1251", "8"));
    EXPECT_EQ(read_file(ws / "a.txt"), to_cp866(RUSSIAN));
    EXPECT_EQ(read_file(ws / "b.txt"), RUSSIAN);
    EXPECT_EQ(read_file(ws / "c.txt"), to_cp866(RUSSIAN));
}

// A lone "-" where a file name stands is standard input as the source and
// standard output as the destination; "--" ends every option.
TEST(CommandLine, ALoneDashIsTheStandardStreamAndTwoDashesEndEveryOption) {
    const struct {
        const char* script;
        std::string out;      // standard output behind the banner, or the whole of it with "-" out
        std::string written;  // what out.txt (or -k.txt) holds after
    } cases[] = {
        {"\"$T\" -w -k - < in.txt", to_koi8r(RUSSIAN), ""},
        {"\"$T\" -w -k - out.txt < in.txt", "", to_koi8r(RUSSIAN)},
        {"\"$T\" -w -k in.txt - ", to_koi8r(RUSSIAN), ""},
        {"cp in.txt ./-k.txt && \"$T\" -w -k -- -k.txt && cat ./-k.txt > out.txt", "", to_koi8r(RUSSIAN)},
        {"cp in.txt ./-k.txt && \"$T\" -w -- -k.txt out.txt", "", to_cp866(RUSSIAN)},
        {"cp in.txt ./-k.txt && \"$T\" -- -k.txt out.txt", "", to_cp866(RUSSIAN)},
    };
    for (const auto& c : cases) {
        Workspace ws({{"in.txt", to_cp1251(RUSSIAN)}});
        const RUN_RESULT r = run("/bin/sh", {"-c", std::string("T=\"$0\"; ") + c.script, ws.tavo}, ws.dir.path());
        EXPECT_EQ(r.status, 0) << c.script << "\n" << r.err;
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out) << c.script;  // the recoded text alone
            EXPECT_TRUE(r.err.ends_with("OK.\n")) << c.script;
        }
        if (!c.written.empty()) {
            EXPECT_EQ(read_file(ws / "out.txt"), c.written) << c.script;
        }
    }
}

TEST(CommandLine, EachOfStandardInputIsInvalidParameters) {
    Workspace ws({{"a.txt", to_cp1251(RUSSIAN)}});
    EXPECT_EQ(ws({"--each", "-w", "-d", "a.txt", "-"}),
              failed_run(BANNER, INVALID_PARAMETERS, "-: --each recodes files in place, never standard input"));
    EXPECT_EQ(ws({"--each", "--", "-"}),
              failed_run(BANNER, INVALID_PARAMETERS, "-: --each recodes files in place, never standard input"));
    EXPECT_EQ(read_file(ws / "a.txt"), to_cp1251(RUSSIAN));
}

// On a terminal, "-" into "-" reads the keyboard and writes the screen: one
// terminal is both, and no file is replaced (script gives the run a
// terminal of its own, which echoes the line typed before the recoded one).
TEST(CommandLine, ALoneDashOnATerminalIsStillAFilter) {
    Workspace ws;
    const RUN_RESULT r = run("/bin/sh",
                             {"-c", "command -v script >/dev/null || exit 77; printf '" +
                                        std::string("\\317\\360\\350\\342\\345\\362") +
                                        "\\n\\004' | script -qec \"'$0' -w -k -\" /dev/null",
                              ws.tavo},
                             ws.dir.path());
    if (r.status == 77) GTEST_SKIP() << "no script(1) to give the run a terminal";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, to_cp1251("Привет") + "\r\n" + to_koi8r("Привет") + "\r\n");
}
