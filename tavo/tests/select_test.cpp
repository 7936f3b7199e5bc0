// Codepage selection over the default data file and other small files, and
// the ordering of letter tables for longest-match recoding.
#include <gtest/gtest.h>

#include <cstring>

#include "default_ini.h"
#include "ini_fixture.h"
#include "ini_reader.h"
#include "select.h"

using namespace tavo;
using tavo_test::failure_of;
using tavo_test::IniText;

namespace {

// Checks how two codepage records are chosen from data-file text by identifier, and how the
// entries of the source table are moved so that longer ones are tried first. The selection tests
// go through one helper, which writes the text to a fixture, runs the selection and hands back the
// failure or the two filled records. The sorting tests build their tables by hand and call the
// sort directly. The last two tests join both halves: they select from small texts and read the
// order the sort left in the records.
struct SELECTED {
    std::optional<REASON> failure;
    CODEPAGE first{}, second{};
    int src = -1, dst = -1;  // 0 the first record, 1 the second
};

// Runs selection for the two identifiers over `ini`.
SELECTED select(const std::string& ini, const char* src, const char* dst) {
    // The records live in the result itself, so they outlast the selection, whose answer is only a
    // pair of pointers into them.
    SELECTED s;
    IniText text(ini);
    SELECTION found;
    s.failure = failure_of([&] {
        SELECTION asked = DEFAULT_PARAMS();
        // strcpy checks no length, so an identifier given here has to fit the field of the
        // parameters.
        std::strcpy(asked.src_id, src);
        std::strcpy(asked.dst_id, dst);
        found = GET_CODEPAGES(asked, &s.first, &s.second);
    });
    // Pointers are turned into record numbers before the return, because a copy of the result
    // would hold its records at other addresses. -1 means the pointer is neither record.
    const auto which = [&](const CODEPAGE* p) { return p == &s.first ? 0 : p == &s.second ? 1 : -1; };
    s.src = which(found.src);
    s.dst = which(found.dst);
    return s;
}

// Each row: identifiers, the records they select, the names those hold,
// and the source's counts.
struct SELECT_CASE {
    const char* src;
    const char* dst;
    int src_record, dst_record;
    const char* first_name;
    const char* second_name;
    int lower_count, upper_count;
};

// One lower-case and one upper-case code are enough for these tests. `ids` may be a
// comma-separated list, as in "CP866,a".
std::string section(const std::string& name, const std::string& ids) {
    return "[" + name + "]\nCodePageId=" + ids + "\nLowerCaseInt=1\nUpperCaseInt=2\n";
}

}  // namespace

TEST(GetCodepages, DefaultFileSelectsTheRecordsThatListTheIdentifiers) {
    // Records are filled in the order of the file, not of the request: "t" to "d" and "d" to "t"
    // both put Translit first, and only the record numbers change places. When one section lists
    // both identifiers, as for "d" and "866", both numbers are 0 and the second name stays empty.
    const std::vector<SELECT_CASE> cases = {
        {"t", "d", 0, 1, "Translit", "Dos,Os/2 866", 8, 8},
        {"d", "t", 1, 0, "Translit", "Dos,Os/2 866", 0, 0},
        {"cp1251", "cp866", 1, 0, "Dos,Os/2 866", "Windows 1251", 0, 0},
        {"d", "866", 0, 0, "Dos,Os/2 866", "", 0, 0},
        {"d", "d", 0, 0, "Dos,Os/2 866", "", 0, 0},
        {"t", "trans", 0, 0, "Translit", "", 8, 8},
        {"k", "w", 1, 0, "Windows 1251", "Unix Koi-8", 0, 0},
        {"", "d", 0, 1, "Translit", "Dos,Os/2 866", 8, 8},  // the empty slots behind "translit"
    };
    for (const auto& c : cases) {
        const SELECTED s = select(DEFAULT_INI_TEXT(), c.src, c.dst);
        ASSERT_FALSE(s.failure) << c.src << " " << c.dst;
        EXPECT_EQ(s.src, c.src_record) << c.src << " " << c.dst;
        EXPECT_EQ(s.dst, c.dst_record) << c.src << " " << c.dst;
        EXPECT_STREQ(s.first.name, c.first_name);
        EXPECT_STREQ(s.second.name, c.second_name);
        // The counts are those of the source record, wherever it landed. Translit has 8 because
        // eight of its letters take more than one byte: zh, kh, ts, ch, sh, tsh, yu, ya.
        const CODEPAGE& src = c.src_record == 0 ? s.first : s.second;
        EXPECT_EQ(src.lower_count, c.lower_count);
        EXPECT_EQ(src.upper_count, c.upper_count);
    }
}

TEST(GetCodepages, IdentifiersNoSectionListsEndAtTheEndOfTheFile) {
    EXPECT_EQ(select(DEFAULT_INI_TEXT(), "x", "d").failure, REASON::WRONG_INI);
    // Case matters both ways: "CP866" does not find the listed "cp866", nor, below, "cp866" a
    // listed "CP866".
    EXPECT_EQ(select(DEFAULT_INI_TEXT(), "d", "CP866").failure, REASON::WRONG_INI);
    const std::string capitals = "[default]\nSourceCodePage=a\nDestinationCodePage=b\n" + section("C", "CP866,a");
    EXPECT_EQ(select(capitals, "a", "cp866").failure, REASON::WRONG_INI);
}

TEST(GetCodepages, SixtyFourSectionsAtMostAreRead) {
    std::string ini = "[default]\nSourceCodePage=a\nDestinationCodePage=b\n" + section("A", "a");
    // With section A as number 1, the loop brings the text to exactly 64 sections, [default] not
    // counted.
    for (int i = 2; i <= 64; ++i) ini += section("S" + std::to_string(i), "s" + std::to_string(i));
    const std::string with_b_65th = ini + section("B", "b");
    // The limit has a reason of its own, INVALID_PARAMS, unlike the WRONG_INI of a file that
    // simply ends without the identifier.
    EXPECT_EQ(select(with_b_65th, "a", "b").failure, REASON::INVALID_PARAMS);
    // Cutting at the last "[" drops section 64, so B takes its place and is still read.
    const std::string with_b_64th = ini.substr(0, ini.rfind('[')) + section("B", "b");
    EXPECT_FALSE(select(with_b_64th, "a", "b").failure);
}

TEST(GetCodepages, SectionsBehindTheSelectionAreNeverRead) {
    // The tail is an unclosed header and a line without "=". Selection succeeds only because
    // reading stops at B, where both identifiers are known.
    const std::string ini = "[default]\nSourceCodePage=a\nDestinationCodePage=b\n" + section("A", "a") +
                            section("B", "b") + "[broken\nnonsense";
    const SELECTED s = select(ini, "a", "b");
    EXPECT_FALSE(s.failure);
    EXPECT_STREQ(s.second.name, "B");
}

TEST(GetCodepages, AnIdentifierListedTwiceSelectsItsFirstSection) {
    // "a" again in the section after the first match must not move the
    // pointer into the record that the next section overwrites.
    const std::string ini = "[default]\nSourceCodePage=a\nDestinationCodePage=b\n" + section("A1", "a") +
                            section("A2", "a") + section("X", "x") + section("B", "b");
    const SELECTED s = select(ini, "a", "b");
    ASSERT_FALSE(s.failure);
    EXPECT_EQ(s.src, 0);
    EXPECT_STREQ(s.first.name, "A1");
    EXPECT_EQ(s.dst, 1);
    EXPECT_STREQ(s.second.name, "B");
}

namespace {
LETTER_TABLE& fill(LETTER_TABLE& t, const std::vector<std::string>& entries) {
    // The parameter is a reference to the array, so sizeof covers the whole table. Clearing it
    // leaves the slots behind the entries empty, also when a test fills the same table again.
    std::memset(t, 0, sizeof t);
    for (std::size_t i = 0; i < entries.size(); ++i) std::strcpy(t[i], entries[i].c_str());
    return t;
}
}  // namespace

TEST(CodepageSort, DefaultTransliterationComesOutSlotForSlot) {
    const std::vector<std::string> translit = {"a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k",
                                               "l", "m", "n", "o", "p", "r", "s", "t", "u", "f", "kh",
                                               "ts", "ch", "sh", "tsh", "", "y", "", "e", "yu", "ya", "e"};
    // Destination entries name the letter by its alphabet position.
    std::vector<std::string> letters;
    for (int i = 0; i < 33; ++i) letters.push_back("L" + std::to_string(i));
    LETTER_TABLE src, dst;
    fill(src, translit);
    fill(dst, letters);
    // The labels are two or three bytes long themselves, so a count of 8 shows that only the
    // source's lengths matter.
    EXPECT_EQ(CODEPAGE_SORT(src, dst), 8);

    // Each long entry changes places with the one at the next front slot, three bytes before two.
    // "b" moves twice: "zh" sends it from slot 1 to 6, then "yu" sends it from 6 to 30.
    const std::vector<std::string> want_src = {"tsh", "zh", "kh", "ts", "ch", "sh", "yu", "ya", "i", "y", "k",
                                               "l",   "m",  "n",  "o",  "p",  "r",  "s",  "t",  "u", "f", "v",
                                               "g",   "d",  "e",  "a",  "",   "y",  "",   "e",  "b", "z", "e"};
    // щ ж х ц ч ш ю я, и й к л м н о п р с т у ф, в г д е а, ъ ы ь э б з ё
    const std::vector<int> want_letter = {25, 6,  21, 22, 23, 24, 30, 31, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                          17, 18, 19, 20, 2,  3,  4,  5,  0, 26, 27, 28, 29, 1, 7, 32};
    for (std::size_t i = 0; i < 33; ++i) {
        EXPECT_EQ(std::string(src[i]), want_src[i]) << i;
        EXPECT_EQ(std::string(dst[i]), "L" + std::to_string(want_letter[i])) << i;
    }
    for (std::size_t i = 33; i < LETTER_SLOTS; ++i) EXPECT_STREQ(src[i], "");
}

TEST(CodepageSort, SameTableKeepsItsOrderAndCountsItsLongEntries) {
    LETTER_TABLE t;
    fill(t, {"a", "bb", "ccc", "", "dd"});
    // With one table as both source and destination, "bb", "ccc" and "dd" are counted but not
    // moved, so "ccc" stays behind the shorter "bb".
    EXPECT_EQ(CODEPAGE_SORT(t, t), 3);
    EXPECT_STREQ(t[1], "bb");
    EXPECT_STREQ(t[2], "ccc");
    EXPECT_STREQ(t[4], "dd");
}

TEST(CodepageSort, SevenByteEntriesGoFirstAndSingleBytesStayUnmoved) {
    LETTER_TABLE src, dst;
    fill(src, {"ab", "abcdefg", "x"});
    fill(dst, {"1", "2", "3"});
    EXPECT_EQ(CODEPAGE_SORT(src, dst), 2);
    EXPECT_STREQ(src[0], "abcdefg");
    EXPECT_STREQ(dst[0], "2");
    EXPECT_STREQ(src[1], "ab");
    EXPECT_STREQ(dst[1], "1");
    fill(src, {"a", "b"});
    fill(dst, {"1", "2"});
    // Without long entries the count is 0 and neither table changes.
    EXPECT_EQ(CODEPAGE_SORT(src, dst), 0);
    EXPECT_STREQ(src[0], "a");
    EXPECT_STREQ(dst[1], "2");
}

TEST(CodepageSort, SymbolTablesAreOrderedByTheSameRuleOverAllTheirSlots) {
    SYMBOL_TABLE src = {}, dst = {};
    std::strcpy(src[0], "a");
    std::strcpy(src[100], "bb");
    std::strcpy(src[SYMBOL_SLOTS - 1], "ccc");
    std::strcpy(dst[0], "0");
    std::strcpy(dst[100], "100");
    std::strcpy(dst[SYMBOL_SLOTS - 1], "191");
    // "ccc" changes places with "a" in slot 0, then "bb" with the empty slot 1. The destination
    // labels make the same moves.
    EXPECT_EQ(CODEPAGE_SORT(src, dst), 2);
    EXPECT_STREQ(src[0], "ccc");
    EXPECT_STREQ(dst[0], "191");
    EXPECT_STREQ(src[1], "bb");
    EXPECT_STREQ(dst[1], "100");
    EXPECT_STREQ(src[100], "");  // the front slot's entry took the place of "bb"
    EXPECT_STREQ(src[SYMBOL_SLOTS - 1], "a");
    EXPECT_STREQ(dst[SYMBOL_SLOTS - 1], "0");
}

TEST(GetCodepages, TheSourceSymbolTableIsOrderedAndCounted) {
    // W stands first, so the destination fills the first record. In U the symbols come before
    // CodePageId, so they must be kept although the section is not yet known to match.
    const std::string ini = "[default]\nSourceCodePage=u\nDestinationCodePage=w\n"
                            "[W]\nCodePageId=w\nSymbolInt=171,150\nLowerCaseInt=224\nUpperCaseInt=192\n"
                            "[U]\nSymbolChar=\xC2\xAB,\xE2\x80\x93\nCodePageId=u\nLowerCaseChar=\xD0\xB0\nUpperCaseChar=\xD0\x90\n";
    SELECTED s = select(ini, "u", "w");
    ASSERT_FALSE(s.failure);
    const CODEPAGE& src = s.src == 0 ? s.first : s.second;
    const CODEPAGE& dst = s.dst == 0 ? s.first : s.second;
    EXPECT_EQ(src.symbol_count, 2);
    EXPECT_STREQ(src.symbol[0], "\xE2\x80\x93");  // three bytes before two
    // 150 is 0x96 and 171 is 0xAB: the destination codes followed their symbols into the new
    // order.
    EXPECT_STREQ(dst.symbol[0], "\x96");
    EXPECT_STREQ(src.symbol[1], "\xC2\xAB");
    EXPECT_STREQ(dst.symbol[1], "\xAB");
}

// A stand-in belongs to its symbol: the destination's stand-ins move with
// the symbols, and one record selected for both keeps its order.
TEST(GetCodepages, StandInsMoveWithTheirSymbols) {
    const std::string ini =
        "[default]\nSourceCodePage=u\nDestinationCodePage=k\n"
        "[K]\nCodePageId=k\nSymbolInt=,\nStandInChar=\",-\nLowerCaseInt=193\nUpperCaseInt=225\n"
        "[U]\nSymbolChar=\xC2\xAB,\xE2\x80\x93\nCodePageId=u\nLowerCaseChar=\xD0\xB0\nUpperCaseChar=\xD0\x90\n";
    SELECTED s = select(ini, "u", "k");
    ASSERT_FALSE(s.failure);
    const CODEPAGE& src = s.src == 0 ? s.first : s.second;
    const CODEPAGE& dst = s.dst == 0 ? s.first : s.second;
    EXPECT_STREQ(src.symbol[0], "\xE2\x80\x93");
    EXPECT_STREQ(dst.standin[0], "-");
    EXPECT_STREQ(src.symbol[1], "\xC2\xAB");
    EXPECT_STREQ(dst.standin[1], "\"");

    SELECTED same = select(ini, "u", "u");
    ASSERT_FALSE(same.failure);
    const CODEPAGE& u = same.src == 0 ? same.first : same.second;
    EXPECT_EQ(u.symbol_count, 2);
    EXPECT_STREQ(u.symbol[0], "\xC2\xAB");
    EXPECT_STREQ(u.symbol[1], "\xE2\x80\x93");
}
