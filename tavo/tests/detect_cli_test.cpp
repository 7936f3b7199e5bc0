// The real program's reports and the recoding from a detected codepage:
// tavo --detect FILE..., tavo --auto [/dst_cp] src [dst], tavo --check
// [DATA_FILE], in a folder of their own with the default data file unless
// a test writes another.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "engine.h"
#include "ini_fixture.h"
#include "support.h"

using namespace tavo_test;

namespace {

// The literals hold UTF-8; each test encodes them with the support helpers. The ending \r\n is
// part of what the byte comparisons of recoded files cover.
const std::string RUSSIAN = "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n";
const std::string ENGLISH = "plain English, nothing else\r\n";

// A line of --detect for a decided file, whatever figure it gives.
bool decided_line(const std::string& line, const std::string& file, const std::string& codepage) {
    const std::string head = file + ": " + codepage + ", ", tail = "% sure";
    // The strict length test demands at least one character between head and tail. Without it "a:
    // X, % sure" would pass, since all_of is true for an empty range, and on a shorter line the
    // unsigned subtractions below would wrap.
    if (line.size() <= head.size() + tail.size() || line.rfind(head, 0) != 0) return false;
    if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string figure = line.substr(head.size(), line.size() - head.size() - tail.size());
    // For "koi.txt: Unix Koi-8 (3), 99% sure" the figure is "99" and passes; a sign, a space or a
    // decimal point would fail.
    return std::all_of(figure.begin(), figure.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the newline and adds no empty element after a final one: "a\nb\n" gives two
    // lines, so the size can be compared with a count of reports.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

// A report for scripts: one line per file on standard output and nothing
// else, the same with --quiet; a file that cannot be read gets its two
// error lines and the others are still reported.
TEST(DetectRun, OneLinePerFileAndNothingElse) {
    const FILES files{{"win.txt", to_cp1251(RUSSIAN)},
                      {"koi.txt", to_koi8r(RUSSIAN)},
                      {"dos.txt", to_cp866(RUSSIAN)},
                      {"utf8.txt", RUSSIAN},
                      {"de.txt",
                       "Gr\xc3\xbc\xc3\x9f"
                       "e aus M\xc3\xbcnchen\n"},
                      {"english.txt", ENGLISH},
                      {"empty.txt", ""}};
    const std::vector<std::string> names{"win.txt", "koi.txt",     "dos.txt",   "utf8.txt",
                                         "de.txt",  "english.txt", "empty.txt", "none.txt"};
    const struct {
        const char* data_file;
        std::vector<std::string> codepages;  // of the first four files
    } cases[] = {
        {"default",
         {"Windows 1251 (2)", "Unix Koi-8 (3)", "Dos,Os/2 866 (866)", "UTF-8 (no section in this data file)"}},
        {"complete",
         {"Windows 1251 (windows-1251)", "Unix Koi-8 (koi8-r)", "Dos,Os/2 866 (866)", "UTF-8 (utf-8)"}},
    };
    for (const auto& c : cases) {
        FILES with = files;
        if (std::string(c.data_file) == "complete") with.push_back({"tavo.ini", read_file(TAVO_COMPLETE_INI)});
        Workspace ws(with);
        for (const char* quiet : {"", "--quiet"}) {
            std::vector<std::string> args{"--detect"};
            if (*quiet) args.insert(args.begin(), quiet);
            args.insert(args.end(), names.begin(), names.end());
            const RUN_RESULT r = ws(args);
            EXPECT_EQ(r.status, 1) << c.data_file;
            const std::vector<std::string> lines = lines_of(r.out);
            ASSERT_EQ(lines.size(), 7u) << c.data_file << quiet << r.out;
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_TRUE(decided_line(lines[i], names[i], c.codepages[i]))
                    << c.data_file << ": " << lines[i];
            EXPECT_EQ(lines[4], "de.txt: not Cyrillic text") << c.data_file;
            EXPECT_EQ(lines[5], "english.txt: undecided: only ASCII");
            EXPECT_EQ(lines[6], "empty.txt: undecided: empty");
            EXPECT_EQ(r.err,
                      error_line("can't open source file") + "tavo: none.txt: No such file or directory\n");
        }
    }
}

TEST(DetectRun, EveryFileDecidedOrNotCyrillicIsStatusZero) {
    Workspace ws({{"win.txt", to_cp1251(RUSSIAN)},
                  {"de.txt",
                   "Gr\xc3\xbc\xc3\x9f"
                   "e\n"}});
    const RUN_RESULT r = ws({"--detect", "win.txt", "de.txt"});
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r);
    EXPECT_EQ(r.err, "");
}

// `-` is standard input; a name is shown without its control characters.
TEST(DetectRun, ReadsStandardInputAndShowsNamesWithoutControls) {
    Workspace ws({{"koi.txt", to_koi8r(RUSSIAN)}, {"a\x1b[2Jb.txt", to_koi8r(RUSSIAN)}});
    const RUN_RESULT r =
        run("/bin/sh", {"-c", "\"$0\" --detect - \"$1\" < koi.txt", ws.tavo, "a\x1b[2Jb.txt"}, ws.dir.path());
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_TRUE(decided_line(lines[0], "-", "Unix Koi-8 (3)")) << r.out;
    EXPECT_TRUE(decided_line(lines[1], "a?[2Jb.txt", "Unix Koi-8 (3)")) << r.out;
}

// A few bytes that a Cyrillic codepage reads as letters, among many words
// of ASCII, are no Cyrillic text: a table of Latin-2 characters by name is
// undecided; a Russian comment in C source is still decided.
TEST(DetectRun, AFewLettersAmongManyAsciiWordsAreNotClearlyCyrillic) {
    const struct {
        const char* name;
        std::string text;
        std::string line;  // empty: decided as 1251
    } cases[] = {
        {"latin2.txt",
         "Z WITH ACUTE\n275 189 BD \xBD DOUBLE ACUTE ACCENT\n276 190 BE \xBE LATIN SMALL LETTER Z WITH CARON\n"
         "300 192 C0 \xC0 LATIN CAPITAL LETTER R WITH ACUTE\n305 197 C5 \xC5 LATIN CAPITAL LETTER L WITH ACUTE\n306 198",
         "latin2.txt: undecided: not clearly Cyrillic"},
        {"main.c", to_cp1251("int main(void) { /* Привет, мир: точка входа */ return 0; }\n"), ""},
    };
    for (const auto& c : cases) {
        Workspace ws({{c.name, c.text}, {"tavo.ini", read_file(TAVO_COMPLETE_INI)}});
        const RUN_RESULT r = ws({"--detect", c.name});
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        if (c.line.empty())
            EXPECT_TRUE(decided_line(lines[0], c.name, "Windows 1251 (windows-1251)")) << lines[0];
        else
            EXPECT_EQ(lines[0], c.line);
    }
}

TEST(DetectRun, WithoutFilesIsInvalidParameters) {
    Workspace ws;
    EXPECT_EQ(ws({"--detect"}), failed_run("", "invalid parameters", "--detect: no file to read"));
}

TEST(AutoRun, RecodesFromTheDetectedCodepageIntoTheOneNamed) {
    Workspace ws({{"a.txt", to_cp1251(RUSSIAN)}});
    const RUN_RESULT r = ws({"--auto", "-koi8", "a.txt", "b.txt"});
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r);
    EXPECT_NE(r.out.find("Source file:       a.txt (Windows 1251 codepage)\n"
                         "Destination file:  b.txt (Unix Koi-8 codepage)\n"),
              std::string::npos)
        << r.out;
    // The expected bytes come from the test's own encoder, so the file is checked apart from what
    // the program reports.
    EXPECT_EQ(read_file(ws / "b.txt"), to_koi8r(RUSSIAN));
}

TEST(AutoRun, OneFileIsRecodedInPlaceIntoTheDefaultDestination) {
    Workspace ws({{"a.txt", to_koi8r(RUSSIAN)}});
    // No destination option and a single name: the destination codepage comes from the data file
    // and the result replaces the source.
    const RUN_RESULT r = ws({"--auto", "a.txt"});
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r);
    EXPECT_EQ(read_file(ws / "a.txt"), to_cp866(RUSSIAN));  // the default data file's destination
}

TEST(AutoRun, NothingIsWrittenWhereTheSourceCannotBeTakenFrom) {
    const struct {
        const char* what;
        std::string source;
        std::vector<std::string> options;
        std::string cause;
    } cases[] = {
        {"undecided", std::string("\xC0\0\n", 3), {"-w"}, "a.txt: codepage undecided: binary"},
        {"no such destination", to_cp1251(RUSSIAN), {"-zz"}, "zz: no codepage section lists it"},
    };
    for (const auto& c : cases) {
        Workspace ws({{"a.txt", c.source}});
        std::vector<std::string> args{"--auto"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"a.txt", "b.txt"});
        const RUN_RESULT r = ws(args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, error_line("invalid parameters") + "tavo: " + c.cause + "\n") << c.what;
        EXPECT_FALSE(exists(ws / "b.txt")) << c.what;
        EXPECT_EQ(read_file(ws / "a.txt"), c.source) << c.what;
    }
}

// Detection has read the start of a pipe, which no second open gives back:
// a source that cannot be read twice is refused before anything is made.
TEST(AutoRun, APipeAsTheSourceIsRefused) {
    Workspace ws({{"a.txt", to_cp1251(RUSSIAN)}});
    const RUN_RESULT r =
        run("/bin/sh", {"-c", "cat a.txt | \"$0\" --auto -koi8 /dev/stdin b.txt", ws.tavo}, ws.dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_line("invalid parameters") +
                         "tavo: /dev/stdin: --auto reads its source twice: a regular file only\n");
    EXPECT_FALSE(exists(ws / "b.txt"));
}

// --auto orders the tables it selects as a run with both options does, the
// stand-ins moving with their symbols: from UTF-8 into each codepage of the
// complete data file, every symbol that codepage lacks is written the same
// both ways.
TEST(AutoRun, WritesWhatTheNamedSourceWritesForEverySymbolADestinationLacks) {
    const std::string ini = read_file(TAVO_COMPLETE_INI);
    const std::vector<tavo::CODEPAGE> sections = sections_of(ini);
    const auto utf8 = std::find_if(sections.begin(), sections.end(), tavo::text_is_utf8);
    ASSERT_NE(utf8, sections.end());
    std::size_t lacking = 0;
    for (const tavo::CODEPAGE& dst : sections) {
        if (tavo::text_is_utf8(dst)) continue;
        std::string text = RUSSIAN + RUSSIAN + RUSSIAN;
        for (std::size_t k = 0; k < tavo::SYMBOL_SLOTS; ++k)
            if (utf8->symbol[k][0] != '\0' && dst.symbol[k][0] == '\0') {
                text += std::string(utf8->symbol[k]) + " ";
                ++lacking;
            }
        Workspace ws({{"tavo.ini", ini}, {"a.txt", text}});
        const std::string to = std::string("-") + dst.ids[0];
        const RUN_RESULT named = ws({"-" + std::string(utf8->ids[0]), to, "a.txt", "named.txt"});
        const RUN_RESULT detected = ws({"--auto", to, "a.txt", "detected.txt"});
        ASSERT_EQ(named.status, 0) << dst.name << testing::PrintToString(named);
        ASSERT_EQ(detected.status, 0) << dst.name << testing::PrintToString(detected);
        EXPECT_EQ(read_file(ws / "detected.txt"), read_file(ws / "named.txt")) << dst.name;
    }
    EXPECT_GT(lacking, 100u);  // the table ordering has stand-ins to move
}

TEST(AutoRun, WithoutFilesIsInvalidParameters) {
    Workspace ws;
    // The first element spells out its type because the loop's list type can't be deduced from a
    // nested brace list. An option alone does not count as a file; the size printed on failure, 1
    // or 2, tells the cases apart.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--auto"}, {"--auto", "-w"}})
        EXPECT_EQ(ws(args), failed_run(BANNER, "invalid parameters", "--auto: no file to recode"))
            << args.size();
}

TEST(CheckRun, TheDefaultDataFileHasNoFault) {
    Workspace ws;
    const RUN_RESULT r = ws({"--check"});
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r);
    // Notes leave the status at 0. Without an argument the check takes the workspace's tavo.ini
    // and reports it by its full path, while a named file appears as it was given.
    EXPECT_NE(r.out.find(ws / "tavo.ini" + ": no faults, 6 notes\n"), std::string::npos) << r.out;
}

TEST(CheckRun, FindingsGoOnePerLineWithTheirLineNumbers) {
    Workspace ws(FILES{{"own.ini",
                        "[default]\r\nSourceCodePage=a\r\nDestinationCodePage=b\r\n"
                        "[A]\r\nCodePageId=a\r\nLowerCaseInt=224\r\nUpperCaseInt=192\r\n"
                        "[B]\r\nCodePageId=b,a\r\nLowerCaseInt=160\r\nUpperCaseInt=128\r\n"}});
    const RUN_RESULT r = ws({"--check", "own.ini"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("own.ini:9: identifier \"a\" is listed by [A] (line 4) first, which wins\n"),
              std::string::npos)
        << r.out;
    // The text stops after the comma to leave the number of notes open.
    EXPECT_NE(r.out.find("own.ini: 1 faults, "), std::string::npos) << r.out;
}

// The check reads the file it is given from its start: a broken [default],
// which ends every other run, is one of its findings.
TEST(CheckRun, ABrokenDefaultSectionIsAFinding) {
    Workspace ws(FILES{{"tavo.ini", "[default]\r\nSource=a\r\n"}});
    const RUN_RESULT r = ws({"--check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("tavo.ini:2: the file stops reading as a data file here"), std::string::npos) << r.out;
    // Findings belong to stdout even when the data file is broken; stderr is for a file that can't
    // be read, as in the next test.
    EXPECT_EQ(r.err, "");
}

// The cause says why, in the system's words; a FIFO is refused without
// waiting for a writer.
TEST(CheckRun, AFileThatCannotBeReadIsAnErrorThatSaysWhy) {
    Workspace ws;
    std::filesystem::create_directory(ws / "folder.ini");
    ASSERT_EQ(mkfifo((ws / "fifo.ini").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"none.ini", "No such file or directory"},
        {"folder.ini", "Is a directory"},
        {"fifo.ini", "Not a regular file"},
    };
    for (const auto& [name, why] : cases) {
        const RUN_RESULT r = ws({"--check", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, error_line("can't open source file") + "tavo: " + name + ": " + why + "\n") << name;
    }
}
