// Many files at once, through the real program: --auto with --each, each
// file detected on its own, its destination from the locale; --each
// recodes each file once, whatever names lead to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support.h"

using namespace tavo_test;

namespace {

const std::string RUSSIAN =
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
    "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!\n";
const std::string GERMAN = "Grüße aus München! Die Bäume blühen, die Vögel singen über dem Fluß.\n";

struct COMPLETE : Workspace {
    explicit COMPLETE(const FILES& files) : Workspace(files) {
        write_file(dir / "tavo.ini", read_file(TAVO_COMPLETE_INI));
    }
    using Workspace::operator();
    RUN_RESULT operator()(const std::vector<std::string>& args, const std::vector<std::string>& env) const {
        return run(tavo, args, dir.path(), env);
    }
};

// Russian text in ISO 8859-5: а to я from 0xD0, А to Я from 0xB0, ё 0xF1,
// Ё 0xA1; the rest is ASCII.
std::string to_iso88595(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += utf8[i];
            continue;
        }
        const unsigned c = (b & 0x1F) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        out += static_cast<char>(c == 0x451 ? 0xF1 : c == 0x401 ? 0xA1 : c - 0x410 + 0xB0);
    }
    return out;
}

// The locale of a user of UTF-8, and nothing else of the caller's.
const std::vector<std::string> UTF8_LOCALE = {"LC_ALL=", "LC_CTYPE=", "LANG=ru_RU.UTF-8"};

}  // namespace

TEST(AutoEach, EachFileIsDetectedOnItsOwnAndLeftWhereItHasNothingToDo) {
    COMPLETE ws({{"koi.txt", to_koi8r(RUSSIAN)},
                 {"win.txt", to_cp1251(RUSSIAN)},
                 {"a.txt", RUSSIAN},
                 {"ascii.txt", "plain English\n"},
                 {"de.txt", GERMAN},
                 {"odd.txt", std::string("\xC0\0\n", 3)}});
    const RUN_RESULT r =
        ws({"--auto", "--each", "koi.txt", "win.txt", "a.txt", "ascii.txt", "de.txt", "odd.txt"}, UTF8_LOCALE);
    EXPECT_EQ(r.status, 1);  // the undecided file failed
    EXPECT_EQ(r.out, BANNER + "koi.txt (Unix Koi-8 codepage to UTF-8 codepage): OK.\n"
                              "win.txt (Windows 1251 codepage to UTF-8 codepage): OK.\n"
                              "a.txt: already UTF-8, left as it is.\n"
                              "ascii.txt: plain ASCII, left as it is.\n"
                              "de.txt: not Cyrillic text, left as it is.\n"
                              "odd.txt: codepage undecided: binary, left as it is.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(ws / "koi.txt"), RUSSIAN);
    EXPECT_EQ(read_file(ws / "win.txt"), RUSSIAN);
    EXPECT_EQ(read_file(ws / "a.txt"), RUSSIAN);
    EXPECT_EQ(read_file(ws / "de.txt"), GERMAN);
    EXPECT_EQ(read_file(ws / "odd.txt"), std::string("\xC0\0\n", 3));
    // --quiet hides the lines; the status stays.
    EXPECT_EQ(ws({"--quiet", "--each", "--auto", "a.txt", "ascii.txt"}, UTF8_LOCALE), (RUN_RESULT{0, "", ""}));
}

// --auto writes what the explicit run from the detected codepage writes.
TEST(AutoEach, WritesWhatTheExplicitRunWrites) {
    const std::string text = to_koi8r(RUSSIAN) + "\xBF\xA4 \x9C\n";  // (c), a sign KOI8-R has, a symbol
    COMPLETE ws({{"a.txt", text}, {"b.txt", text}});
    ASSERT_EQ(ws({"--auto", "-utf-8", "a.txt"}, UTF8_LOCALE).status, 0);
    ASSERT_EQ(ws({"-koi8-r", "-utf-8", "b.txt"}, UTF8_LOCALE).status, 0);
    EXPECT_EQ(read_file(ws / "a.txt"), read_file(ws / "b.txt"));
}

// Each row: the locale's variables and the destination --auto takes
// without one named.
TEST(AutoEach, TheDestinationIsTheLocalesCodepageWhereTheDataFileHasIt) {
    const struct {
        std::vector<std::string> env;
        std::string after;
    } cases[] = {
        {{"LC_ALL=", "LC_CTYPE=", "LANG=ru_RU.UTF-8"}, RUSSIAN},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=ru_RU.utf8"}, RUSSIAN},
        {{"LC_ALL=ru_RU.KOI8-R", "LC_CTYPE=", "LANG=ru_RU.UTF-8"}, to_koi8r(RUSSIAN)},
        {{"LC_ALL=", "LC_CTYPE=ru_RU.CP1251@euro", "LANG=ru_RU.UTF-8"}, to_cp1251(RUSSIAN)},
        {{"LC_ALL=C", "LC_CTYPE=", "LANG="}, to_cp866(RUSSIAN)},  // no codeset: [default]'s
        {{"LC_ALL=", "LC_CTYPE=", "LANG=ru_RU.GB18030"}, to_cp866(RUSSIAN)},  // none listed
    };
    for (const auto& c : cases) {
        COMPLETE ws({{"a.txt", to_iso88595(RUSSIAN)}});
        const RUN_RESULT r = ws({"--auto", "a.txt"}, c.env);
        EXPECT_EQ(r.status, 0) << c.env[0] << c.env[1] << c.env[2] << "\n" << r.err;
        EXPECT_EQ(read_file(ws / "a.txt"), c.after) << c.env[0] << c.env[1] << c.env[2];
    }
}

// Each row: the file, and what one file of --auto ends with.
TEST(AutoEach, OneFileLeftEndsWithItsLineAndStatusZeroUndecidedWithAnError) {
    const struct {
        std::string text;
        RUN_RESULT result;
    } cases[] = {
        {RUSSIAN, {0, BANNER + "a.txt: already UTF-8, left as it is.\n", ""}},
        {"plain English\n", {0, BANNER + "a.txt: plain ASCII, left as it is.\n", ""}},
        {std::string("\xC0\0\n", 3), failed_run(BANNER, INVALID_PARAMETERS, "a.txt: codepage undecided: binary")},
    };
    for (const auto& c : cases) {
        COMPLETE ws({{"a.txt", c.text}});
        EXPECT_EQ(ws({"--auto", "a.txt"}, UTF8_LOCALE), c.result);
        EXPECT_EQ(read_file(ws / "a.txt"), c.text);
    }
}

// The same name twice, another spelling of it and a symbolic link lead to
// a file recoded already; a hard link is a file of its own.
TEST(EachOnce, EveryFileIsRecodedOnceWhateverNamesLeadToIt) {
    COMPLETE ws({{"a.txt", to_cp1251(RUSSIAN)}});
    ASSERT_EQ(symlink("a.txt", (ws / "l.txt").c_str()), 0);
    ASSERT_EQ(link((ws / "a.txt").c_str(), (ws / "h.txt").c_str()), 0);
    const RUN_RESULT r = ws({"--each", "-w", "-k", "a.txt", "a.txt", "./a.txt", "l.txt", "h.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "a.txt (Windows 1251 codepage to Unix Koi-8 codepage): OK.\n"
                              "a.txt: already recoded in this run.\n"
                              "./a.txt: already recoded in this run.\n"
                              "l.txt: already recoded in this run.\n"
                              "h.txt (Windows 1251 codepage to Unix Koi-8 codepage): OK.\n");
    EXPECT_EQ(read_file(ws / "a.txt"), to_koi8r(RUSSIAN));
    EXPECT_EQ(read_file(ws / "h.txt"), to_koi8r(RUSSIAN));
}
