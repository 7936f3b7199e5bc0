// What the console shows of names and data-file text: no control character
// of any of them reaches the terminal, whichever screen or line shows it,
// and a data file saved with a byte order mark reads as without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "default_ini.h"
#include "support.h"

using namespace tavo_test;

namespace {

// Whether text is valid UTF-8 that holds nothing a terminal takes for a
// control: line feeds, and the carriage return of the bar's line, are the
// program's own. (Overlong forms aside, which the data here never makes.)
bool no_controls(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (len == 0 || i + len > text.size()) return false;
        unsigned point = len == 1 ? lead : lead & (0x3Fu >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            point = point << 6 | (c & 0x3Fu);
        }
        if ((point < 0x20 && point != '\n' && point != '\r') || (point >= 0x7F && point < 0xA0)) return false;
        i += len;
    }
    return true;
}

// A section name and an identifier that would make the terminal blink,
// ring, colour and clear the screen (by 0x9B, CSI in an 8-bit terminal).
const std::string HOSTILE_NAME =
    "Windows\x1B[5m\x07 1251\xC2\x9B"
    "2J";
const std::string HOSTILE_NAME_SHOWN = "Windows?[5m? 1251?2J";
const std::string HOSTILE_ID = "w\x1B[31m";

// The default data file with its 1251 section named and identified so.
std::string hostile_ini() {
    std::string ini = tavo::DEFAULT_INI_TEXT();
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = ini.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) ini.replace(at, from.size(), to);
    };
    replace("[Windows 1251]", "[" + HOSTILE_NAME + "]");
    replace("CodePageId=2,w,", "CodePageId=2," + HOSTILE_ID + ",w,");
    return ini;
}

TEST(ConsoleText, EveryScreenAndLineShowsDataFileTextWithoutControls) {
    const std::string file = "a\x1B[2J\n\x9B.txt";
    Workspace ws({{"tavo.ini", hostile_ini()},
                  {"own.ini", hostile_ini() + "[Again]\r\nCodePageId=w\r\n"},
                  {file, to_cp1251("Привет")},
                  {"b.txt", to_cp1251("Привет")}});
    const std::vector<std::vector<std::string>> commands = {
        {"--list"},
        {"--help"},
        {"-w", "-d", "b.txt", "c.txt"},
        {"--each", "-w", "-d", "b.txt"},
        {"--check", "own.ini"},
        {"--detect", file},
        {"-w", "-d", file, "d.txt"},
        {"-w", "-d", "none\x1B[1m.txt"},
        {"-w\x1B", "-d", "b.txt"},
    };
    for (const auto& args : commands) {
        const RUN_RESULT r = ws(args);
        EXPECT_TRUE(no_controls(r.out)) << args[0] << "\n" << r.out;
        EXPECT_TRUE(no_controls(r.err)) << args[0] << "\n" << r.err;
    }
    EXPECT_NE(ws({"--list"}).out.find(HOSTILE_NAME_SHOWN + " ... 2,w?[31m,w,"), std::string::npos);
    EXPECT_NE(ws({"-w", "-d", "b.txt", "c.txt"}).out.find("(" + HOSTILE_NAME_SHOWN + " codepage)"),
              std::string::npos);
    EXPECT_NE(ws({"--detect", file}).out.find("a?[2J??.txt: "), std::string::npos);
    EXPECT_EQ(ws({"-w", "-d", "none\x1B[1m.txt"}),
              failed_run(BANNER, OPEN_SOURCE, "none?[1m.txt: No such file or directory"));
}

TEST(ConsoleText, ADataFileWithAByteOrderMarkReadsAsWithoutOne) {
    const std::string bom = "\xEF\xBB\xBF";
    Workspace ws({{"tavo.ini", bom + tavo::DEFAULT_INI_TEXT()}, {"a.txt", to_cp1251("Привет")}});
    EXPECT_EQ(ws({"a.txt"}).status, 0);
    EXPECT_EQ(read_file(ws / "a.txt"), to_cp866("Привет"));
    const RUN_RESULT check = ws({"--check"});
    EXPECT_EQ(check.status, 0) << check.out;
    // Only at its start: anywhere else the mark is text, and breaks the file.
    write_file(ws / "tavo.ini", "\r\n" + bom + tavo::DEFAULT_INI_TEXT());
    EXPECT_TRUE(failed_with(ws({"a.txt"}), WRONG_INI));
}

}  // namespace
