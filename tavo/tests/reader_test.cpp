// The data-file reader on text in memory, and the default data file read
// back through it.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <tuple>
#include <vector>

#include "default_ini.h"
#include "ini_fixture.h"
#include "ini_reader.h"
#include "letters.h"

using namespace tavo;
using tavo_test::failure_of;
using tavo_test::IniText;

namespace {

// Feeds data-file text held in memory to the reader and compares the records it fills, or the
// REASON it fails with, with expected values. Section tests open the text through an IniText, then
// call DEFAULT_PARAMS before GET_SECTION, because each call reads on from where the one before
// stopped. failure_of runs these calls and gives an optional that is empty when nothing failed.
// Several tests fill the record with 'x' first, or read into it twice, to show that GET_SECTION
// itself empties what a section leaves out. Other tests check the built-in default text, single
// characters and line counting.
std::string entry(const LETTER& e) { return std::string(e); }

// FNV-1a over the bytes: a fixed checksum of the default file.
std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The xor comes before the multiplication, which is what makes this FNV-1a and not FNV-1. The
    // byte must be unsigned: a negative char such as 0xE0 would be sign-extended and flip the
    // upper bits of h too. The product wraps modulo 2^64 by design.
    for (const unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// The identifiers a and b need not be listed by any section a test adds: reading a section does
// not look them up.
const std::string DEFAULTS = "[default]\nSourceCodePage=a\nDestinationCodePage=b\n";

// Reads `section` behind a valid default section into cp.
std::optional<REASON> read_section(const std::string& section, CODEPAGE& cp) {
    IniText ini(DEFAULTS + section);
    // The lambda returns nothing; what it read is left in cp, and a fault comes back as the
    // optional's REASON.
    return failure_of([&] {
        // Takes the default section off the text so that GET_SECTION starts at the header of
        // `section`. Its result is not needed.
        DEFAULT_PARAMS();
        GET_SECTION(cp);
    });
}

}  // namespace

TEST(DefaultFile, IsThirtySevenCrLfLinesOf1526BytesWithAFixedChecksum) {
    const std::string text = DEFAULT_INI_TEXT();
    EXPECT_EQ(text.size(), DEFAULT_INI_SIZE);
    std::size_t lines = 0, bare_lf = 0;
    // The comma puts both updates under the one if. The test for i == 0 comes first, so text[i -
    // 1] is never taken before the start, and a line feed there counts as bare.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') ++lines, bare_lf += i == 0 || text[i - 1] != '\r';
    EXPECT_EQ(lines, 37u);
    EXPECT_EQ(bare_lf, 0u);
    // The text ends with an empty line: one CR LF closes the last written line, the other stands
    // alone.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
    // The reader takes 0x1A as the end of the text, so one inside the file would hide everything
    // behind it.
    EXPECT_EQ(text.find('\x1A'), std::string::npos);
    // On a mismatch the message shows the checksum of the present text in hex, the form in which
    // the constant is written.
    EXPECT_EQ(fnv1a(text), 0xe30d01405c40e54cull) << std::hex << fnv1a(text);
}

TEST(DefaultFile, ReadsBackAsItsFourCodepages) {
    IniText ini(DEFAULT_INI_TEXT());
    CODEPAGE cp[4]{};
    SELECTION defaults;
    // An assertion, not an expectation: if a read failed, the comparisons below would run on
    // records that were never filled.
    ASSERT_FALSE(failure_of([&] {
        defaults = DEFAULT_PARAMS();
        // Each call goes on behind the section before it, so cp[0] to cp[3] follow the order of
        // the file.
        for (auto& c : cp) GET_SECTION(c);
    }));
    EXPECT_STREQ(defaults.src_id, "cp1251");
    EXPECT_STREQ(defaults.dst_id, "cp866");

    EXPECT_STREQ(cp[0].name, "Translit");
    EXPECT_STREQ(cp[1].name, "Dos,Os/2 866");
    EXPECT_STREQ(cp[2].name, "Windows 1251");
    EXPECT_STREQ(cp[3].name, "Unix Koi-8");

    const std::vector<std::string> dos_ids = {"1", "d", "dos", "dos866", "866", "cp866", "alt", "o", "os2"};
    // Runs over every slot, not just the listed ones, so an identifier too many in the file fails
    // here as well.
    for (std::size_t i = 0; i < ID_SLOTS; ++i)
        EXPECT_EQ(cp[1].ids[i], i < dos_ids.size() ? dos_ids[i] : "") << i;

    // Slot 26 is an empty item in the middle of the list. It still takes its place: slot 30 holds
    // its own entry and not the one of slot 31.
    EXPECT_EQ(entry(cp[0].lower[25]), "tsh");
    EXPECT_EQ(entry(cp[0].lower[26]), "");
    EXPECT_EQ(entry(cp[0].upper[30]), "YU");
    // In the order of the file's sections behind Translit, so the table for cp[c] is letters[c -
    // 1].
    const tavo_test::LETTER_BYTES* letters[] = {&tavo_test::CP866, &tavo_test::CP1251, &tavo_test::KOI8R};
    for (std::size_t c = 1; c < std::size(cp); ++c)
        for (std::size_t i = 0; i < tavo_test::RUSSIAN_LETTERS; ++i) {
            // The table holds single bytes; each is made a string of one character to compare with
            // the whole entry, so a second byte in the entry would fail too.
            EXPECT_EQ(entry(cp[c].lower[i]), std::string(1, char(letters[c - 1]->lower[i])))
                << cp[c].name << " " << i;
            EXPECT_EQ(entry(cp[c].upper[i]), std::string(1, char(letters[c - 1]->upper[i])))
                << cp[c].name << " " << i;
        }
    // Translit is included here. The two entries are joined because the sum is empty only if both
    // are.
    for (const auto& c : cp)
        for (std::size_t i = tavo_test::RUSSIAN_LETTERS; i < LETTER_SLOTS; ++i)
            EXPECT_EQ(entry(c.lower[i]) + entry(c.upper[i]), "");
}

// Each row: a [default] section and the identifiers it gives.
struct DEFAULT_CASE {
    // Shown when the row fails, since the rows share one set of checks.
    const char* what;
    std::string text;
    const char* src;
    const char* dst;
};

TEST(DefaultParams, ValuesLoseSpacesAndCaseAndTheLaterValueWins) {
    // "CP 1251" becomes "cp1251": spaces go and letters turn small. In the row with the empty
    // value, both keys have been seen after the third line, yet the reader must go on to the
    // fourth to find "w"; an empty value does not complete the section.
    const std::vector<DEFAULT_CASE> cases = {
        {"spaced key and value", "[Default]\nSource Code Page = CP 1251\nDestinationCodePage=d\n", "cp1251", "d"},
        {"either order", "[default]\nDestinationCodePage=d\nSourceCodePage=w\n", "w", "d"},
        {"empty value read again", "[default]\nSourceCodePage=\nDestinationCodePage=d\nSourceCodePage=w\n", "w", "d"},
        {"a ; behind a value is part of it", "[default]\nSourceCodePage=w;x\nDestinationCodePage=d\n", "w;x", "d"},
        {"a comma is ordinary", "[default]\nSourceCodePage=a,b\nDestinationCodePage=d\n", "a,b", "d"},
        {"a CR inside is dropped", "[default]\nSource\rCodePage=w\r1\r\nDestinationCodePage=d\n", "w1", "d"},
        {"comment behind the header", "[default] ; the defaults\nSourceCodePage=w\nDestinationCodePage=d\n", "w", "d"},
        {"15 characters", "[default]\nSourceCodePage=abcdefghijklmno\nDestinationCodePage=d\n", "abcdefghijklmno", "d"},
    };
    for (const auto& c : cases) {
        IniText ini(c.text);
        SELECTION defaults;
        // Expected and not asserted, so that the rows behind a failing one still run.
        EXPECT_FALSE(failure_of([&] { defaults = DEFAULT_PARAMS(); })) << c.what;
        EXPECT_STREQ(defaults.src_id, c.src) << c.what;
        EXPECT_STREQ(defaults.dst_id, c.dst) << c.what;
    }
}

TEST(GetSection, ShortIdentifierListLeavesTheRestEmptyWithOrWithoutTrailingComma) {
    // The last form has spaces around each item, which are dropped just as in a key.
    for (const char* ids : {"a,b", "a,b,", " a , b "}) {
        CODEPAGE cp{};
        // With every byte an 'x', a slot that the reader does not write shows up as text; in a
        // zeroed record it would pass for empty.
        std::memset(&cp, 'x', sizeof cp);
        ASSERT_FALSE(read_section(std::string("[N]\nCodePageId=") + ids + "\nLowerCaseInt=1\nUpperCaseInt=2\n", cp));
        EXPECT_STREQ(cp.ids[0], "a");
        EXPECT_STREQ(cp.ids[1], "b");
        for (std::size_t i = 2; i < ID_SLOTS; ++i) EXPECT_STREQ(cp.ids[i], "") << ids;
        // From slot 1 on, since LowerCaseInt=1 fills slot 0 alone.
        for (std::size_t i = 1; i < LETTER_SLOTS; ++i) EXPECT_STREQ(cp.lower[i], "");
    }
}

TEST(GetSection, IntItemsAreBytesModulo256AndZeroIsEmpty) {
    CODEPAGE cp{};
    // Traced: 256 is 0 modulo 256 and so empty, -1 gives 255, "12x" stops at the x and gives 12,
    // the tab and plus sign before 44 are accepted, and -255 gives 1. The numbers 44, 10 and 26
    // are a comma, a line feed and the end mark, which mean nothing special once written as
    // numbers. The empty UpperCaseInt still counts as given.
    ASSERT_FALSE(read_section("[N]\nCodePageId=n\nLowerCaseInt=65,256,,-1,12x,\t+44,10,26,-255\nUpperCaseInt=\n", cp));
    const std::vector<std::string> want = {"\x41", "", "", "\xFF", "\x0C", ",", "\n", "\x1A", "\x01"};
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i)
        EXPECT_EQ(entry(cp.lower[i]), i < want.size() ? want[i] : "") << i;
}

TEST(GetSection, KeysComeInAnyOrderAndALaterListOverwrites) {
    CODEPAGE cp{};
    // The identifiers come last here and their key is written with spaces, so neither order nor
    // spacing may matter.
    ASSERT_FALSE(read_section("[N]\nUpperCaseInt=192\nLowerCaseChar=q\nCode Page Id=n\n", cp));
    EXPECT_STREQ(cp.ids[0], "n");
    EXPECT_STREQ(cp.lower[0], "q");
    EXPECT_STREQ(cp.upper[0], "\xC0");
    // LowerCaseInt first puts "A" into slot 0, then LowerCaseChar replaces it with "zh". The
    // second list for the same letters does not stand in for UpperCaseChar, which is still read.
    ASSERT_FALSE(read_section("[N]\nLowerCaseInt=65\nLowerCaseChar=zh,abcdefg\nCodePageId=n\nUpperCaseChar=Z\n", cp));
    EXPECT_STREQ(cp.lower[0], "zh");
    EXPECT_STREQ(cp.lower[1], "abcdefg");
}

TEST(GetSection, HeaderKeepsEverythingUpToTheBracketAndCaseOfIds) {
    CODEPAGE cp{};
    // Between the brackets spaces, the comma and the semicolon belong to the name; only behind the
    // closing bracket does ";" begin a comment. CP866 keeps its capitals, while a value in the
    // default section loses them.
    ASSERT_FALSE(read_section("[ Name, with; odds ]  ; comment\nCodePageId=CP866,x\nLowerCaseInt=1\nUpperCaseInt=1\n", cp));
    EXPECT_STREQ(cp.name, " Name, with; odds ");
    EXPECT_STREQ(cp.ids[0], "CP866");
    ASSERT_FALSE(read_section("[" + std::string(31, 'n') + "]\nCodePageId=n\nLowerCaseInt=1\nUpperCaseInt=1\n", cp));
    EXPECT_EQ(std::strlen(cp.name), 31u);
}

TEST(GetSection, ItemsOfFifteenCharactersFitAndSixteenFail) {
    CODEPAGE cp{};
    EXPECT_FALSE(read_section("[N]\nCodePageId=" + std::string(15, 'i') + "\nLowerCaseInt=1\nUpperCaseInt=1\n", cp));
    EXPECT_EQ(read_section("[N]\nCodePageId=" + std::string(16, 'i') + "\nLowerCaseInt=1\nUpperCaseInt=1\n", cp),
              REASON::WRONG_INI);
    // An item of a letter list has a lower limit than an identifier: "abcdefg" fits in the test
    // above, one character more does not.
    EXPECT_EQ(read_section("[N]\nCodePageId=n\nLowerCaseChar=abcdefgh\nUpperCaseInt=1\n", cp), REASON::WRONG_INI);
}

TEST(GetChar, SkipsSpacesLineEndsAndCommentsOf255Characters) {
    {
        // The space and 254 letters make 255 characters behind the ";", the longest comment
        // skipped whole.
        IniText ini("  \n\n; " + std::string(254, 'c') + "\n   x");
        EXPECT_EQ(GET_CHAR(), 'x');
        // 0 stands for the end of the text.
        EXPECT_EQ(GET_CHAR(), 0);
    }
    {
        // One character longer than above: the skipping stops after 255, so "y" is handed out as
        // ordinary text.
        IniText ini("; " + std::string(254, 'c') + "y\n");
        EXPECT_EQ(GET_CHAR(), 'y');  // the 256th character behind the ";"
    }
    {
        IniText ini("\t");
        EXPECT_EQ(GET_CHAR(), '\t');  // a tab is significant
    }
}

TEST(GetSection, SymbolListFillsItsSlotsInBothFormsAndDotsJoinBytes) {
    struct CASE {
        const char* list;
        std::vector<std::string> want;  // slots from 0 on; the rest empty
    };
    // A dot joins bytes into one entry: 226.128.148 gives E2 80 94, and -1.65 gives FF 41. Each
    // part is read like a single number, so 12x.5 is 0C 05. A 0 standing alone is an empty entry,
    // and seven bytes is the longest one. In the Char form a quotation mark is an ordinary
    // character.
    const CASE cases[] = {
        {"SymbolInt=171,226.128.148,0,,-1.65,12x.5,1.2.3.4.5.6.7", {"\xAB", "\xE2\x80\x94", "", "", "\xFF\x41", "\x0C\x05", "\x01\x02\x03\x04\x05\x06\x07"}},
        {"SymbolInt=,194.160", {"", "\xC2\xA0"}},
        {"SymbolChar=\xC2\xAB,\"", {"\xC2\xAB", "\""}},
        {"Symbol Char = abcdefg,x", {"abcdefg", "x"}},
    };
    for (const CASE& c : cases) {
        CODEPAGE cp{};
        std::memset(&cp, 'x', sizeof cp);
        ASSERT_FALSE(read_section(std::string("[N]\nCodePageId=n\n") + c.list + "\nLowerCaseInt=1\nUpperCaseInt=2\n", cp))
            << c.list;
        // Slots behind the list are compared with "", which the 'x' filling would break if the
        // reader left them alone.
        for (std::size_t i = 0; i < SYMBOL_SLOTS; ++i)
            EXPECT_EQ(entry(cp.symbol[i]), i < c.want.size() ? c.want[i] : "") << c.list << " slot " << i;
    }
}

TEST(GetSection, SymbolListIsOptionalAndNothingOfAnEarlierOneSurvives) {
    CODEPAGE cp{};
    std::memset(&cp, 'x', sizeof cp);
    // The section has no symbol list at all, so the emptying cannot hang on the key being present.
    ASSERT_FALSE(read_section("[N]\nCodePageId=n\nLowerCaseInt=1\nUpperCaseInt=2\n", cp));
    for (const auto& e : cp.symbol) EXPECT_STREQ(e, "");
    IniText ini(DEFAULTS + "[A]\nSymbolInt=200\nCodePageId=a\nLowerCaseInt=1\nUpperCaseInt=2\n"
                           "[B]\nCodePageId=b\nLowerCaseInt=1\nUpperCaseInt=2\n");
    ASSERT_FALSE(failure_of([&] {
        DEFAULT_PARAMS();
        GET_SECTION(cp);
        // Checked between the two reads: slot 0 must have held A's 200, or its emptiness after B
        // would prove nothing.
        EXPECT_STREQ(cp.symbol[0], "\xC8");
        GET_SECTION(cp);
    }));
    EXPECT_STREQ(cp.symbol[0], "");
}

// The section ends with its third required list; a symbol list behind it
// is read where the next header should be, as any key there.
TEST(GetSection, SymbolListsThatBreakTheFormatAreWrong) {
    const std::string ok = "[N]\nCodePageId=n\nSymbolInt=" + std::string(31, '1') + "\nLowerCaseInt=1\nUpperCaseInt=2\n";
    CODEPAGE cp{};
    // The same frame with an item of 31 characters passes, so the failures below come from the
    // lists and not from the lines around them.
    EXPECT_FALSE(read_section(ok, cp));
    // A zero byte cannot be part of a joined entry, whether written as 0 or as 256, nor can a part
    // be left out as in "65.". SYMBOL_SLOTS commas put the 1 into the item numbered SYMBOL_SLOTS,
    // one behind the last slot. The last row is a key the reader does not know.
    for (const std::string& list :
         {"SymbolInt=" + std::string(32, '1'), std::string("SymbolInt=1.2.3.4.5.6.7.8"), std::string("SymbolInt=65.0"),
          std::string("SymbolInt=65."), std::string("SymbolInt=256.65"), std::string("SymbolChar=abcdefgh"),
          "SymbolInt=" + std::string(SYMBOL_SLOTS, ',') + "1", std::string("SymbolInts=1")}) {
        EXPECT_EQ(read_section("[N]\nCodePageId=n\n" + list + "\nLowerCaseInt=1\nUpperCaseInt=2\n", cp),
                  REASON::WRONG_INI)
            << list;
    }
    IniText ini(DEFAULTS + "[A]\nCodePageId=a\nLowerCaseInt=1\nUpperCaseInt=2\nSymbolInt=1\n");
    EXPECT_EQ(failure_of([&] {
                  DEFAULT_PARAMS();
                  GET_SECTION(cp);
                  GET_SECTION(cp);
              }),
              REASON::WRONG_INI);
}

// What a codepage lacks: its stand-ins beside the symbols, its unknown
// character, its encoding and its fallbacks, each list in either form.
TEST(GetSection, KeysOfWhatACodepageLacksFillTheirFieldsInBothForms) {
    struct CASE {
        // May hold more than one line, as the first rows do.
        const char* lines;
        std::vector<std::string> standin;  // slots from 0 on; the rest empty
        // nullptr and "" differ: a key with an empty value still gives the codepage an unknown
        // character, one with no text.
        const char* unknown;               // nullptr: no unknown character
        const char* encoding;
        std::vector<std::string> fallback;  // first character, then the one behind it
    };
    // In a FallbackChar item the first UTF-8 character is what is replaced and the rest is its
    // replacement: C3 A9 65 turns C3 A9 into "e". With nothing behind it, as in 204.129, the
    // replacement is empty. "utf8" is stored as "utf-8". The literals are split before the "e"
    // because it is a hex digit and would be taken into the escape \xA9.
    const CASE cases[] = {
        {"StandInInt=,63,226.128.148\nUnknownChar=?", {"", "?", "\xE2\x80\x94"}, "?", "", {}},
        {"StandInChar=,\",ab\nUnknownInt=239.191.189", {"", "\"", "ab"}, "\xEF\xBF\xBD", "", {}},
        {"UnknownChar=", {}, "", "", {}},
        {"Encoding=UTF-8", {}, nullptr, "utf-8", {}},
        {"Encoding = utf8", {}, nullptr, "utf-8", {}},
        {"Encoding=", {}, nullptr, "", {}},
        {"FallbackChar=\xC3\xA9"
         "e,,\xCC\x81,\xE2\x80\x82\xC2\xA0",
         {},
         nullptr,
         "",
         {"\xC3\xA9", "e", "", "", "\xCC\x81", "", "\xE2\x80\x82", "\xC2\xA0"}},
        {"FallbackInt=195.169.101,240.157.144.128.240.157.144.128,204.129",
         {},
         nullptr,
         "",
         {"\xC3\xA9", "e", "\xF0\x9D\x90\x80", "\xF0\x9D\x90\x80", "\xCC\x81", ""}},
    };
    for (const CASE& c : cases) {
        CODEPAGE cp{};
        std::memset(&cp, 'x', sizeof cp);
        ASSERT_FALSE(read_section(
            std::string("[N]\nCodePageId=n\n") + c.lines + "\nLowerCaseInt=1\nUpperCaseInt=2\n", cp))
            << c.lines;
        for (std::size_t i = 0; i < SYMBOL_SLOTS; ++i)
            EXPECT_EQ(entry(cp.standin[i]), i < c.standin.size() ? c.standin[i] : "")
                << c.lines << " slot " << i;
        EXPECT_EQ(cp.has_unknown, c.unknown != nullptr) << c.lines;
        EXPECT_STREQ(cp.unknown, c.unknown ? c.unknown : "") << c.lines;
        EXPECT_STREQ(cp.encoding, c.encoding) << c.lines;
        // The row's encoding is either "" or "utf-8", so not being empty is enough to expect
        // UTF-8.
        EXPECT_EQ(text_is_utf8(cp), c.encoding[0] != '\0');
        for (std::size_t i = 0; i < FALLBACK_SLOTS; ++i) {
            // A slot holds two halves of UTF8_MAX bytes, the character and then its replacement.
            // strnlen keeps the read inside one half, as a character that fills its half leaves no
            // room for a zero.
            const std::string from(cp.fallback[i], strnlen(cp.fallback[i], UTF8_MAX));
            const std::string to(cp.fallback[i] + UTF8_MAX, strnlen(cp.fallback[i] + UTF8_MAX, UTF8_MAX));
            // Slot i matches items 2 * i and 2 * i + 1 of the row, so slot 1 is compared with
            // items 2 and 3. The lists have even length, which is why one bounds check serves
            // both.
            EXPECT_EQ(from, 2 * i < c.fallback.size() ? c.fallback[2 * i] : "") << c.lines << " slot " << i;
            EXPECT_EQ(to, 2 * i < c.fallback.size() ? c.fallback[2 * i + 1] : "") << c.lines << " slot " << i;
        }
    }
}

TEST(GetSection, NothingOfWhatAnEarlierSectionLackedSurvives) {
    CODEPAGE cp{};
    IniText ini(DEFAULTS +
                "[A]\nCodePageId=a\nStandInInt=63\nUnknownChar=?\nEncoding=utf-8\nFallbackChar=\xC3\xA9"
                "e\n"
                "LowerCaseInt=1\nUpperCaseInt=2\n[B]\nCodePageId=b\nLowerCaseInt=1\nUpperCaseInt=2\n");
    ASSERT_FALSE(failure_of([&] {
        DEFAULT_PARAMS();
        GET_SECTION(cp);
        // All four must be set by section A before B is read, or the checks below would pass on
        // fields that were never filled.
        EXPECT_TRUE(cp.has_unknown && text_is_utf8(cp) && cp.standin[0][0] == '?' && cp.fallback[0][0] != '\0');
        GET_SECTION(cp);
    }));
    EXPECT_FALSE(cp.has_unknown);
    EXPECT_FALSE(text_is_utf8(cp));
    EXPECT_STREQ(cp.unknown, "");
    EXPECT_STREQ(cp.standin[0], "");
    EXPECT_EQ(cp.fallback[0][0], '\0');
}

// A record read into again keeps no fallback of before, whatever wrote
// it: a longer list in an earlier section, an earlier list of the same
// section, or a list that a fault stopped halfway (the record of a run
// that failed, read into by the next). Each row: the sections read in
// turn into one record, whether the last read fails, and the fallbacks
// the record holds then, as UTF-8 characters and what they fall back to.
TEST(GetSection, NoFallbackOfAnEarlierListSurvivesInTheRecord) {
    // The four items share the first byte and the replacement "e"; the second byte, 169, 168, 170
    // or 171, tells which slot a leftover came from.
    const std::string many = "FallbackInt=195.169.101,195.168.101,195.170.101,195.171.101\n";
    const std::string two = "FallbackInt=195.169.101,195.168.101\n";
    // Without a header, which each row puts in front.
    const std::string section = "CodePageId=n\nEncoding=utf-8\n";
    const std::string letters = "LowerCaseInt=1\nUpperCaseInt=2\n";
    struct CASE {
        std::vector<std::string> sections;
        bool last_fails;
        std::vector<std::string> fallback;
    };
    // In the third row the shorter list comes second in the same section, so slots 2 and 3 must be
    // emptied again. In the last row 195.169.101 is good and 65 is not, since a plain ASCII
    // character cannot have a fallback; the fault comes before the letter lists are reached.
    const std::vector<CASE> cases = {
        {{"[A]\n" + section + many + letters, "[B]\n" + section + two + letters},
         false,
         {"\xC3\xA9", "e", "\xC3\xA8", "e"}},
        {{"[A]\n" + section + many + letters, "[B]\nCodePageId=b\n" + letters}, false, {}},
        {{"[A]\n" + section + many + two + letters}, false, {"\xC3\xA9", "e", "\xC3\xA8", "e"}},
        {{"[A]\n" + section + two + many + letters},
         false,
         {"\xC3\xA9", "e", "\xC3\xA8", "e", "\xC3\xAA", "e", "\xC3\xAB", "e"}},
        {{"[A]\n" + section + many + letters, "[B]\n" + section + "FallbackInt=195.169.101,65\n"}, true, {}},
    };
    for (const CASE& c : cases) {
        // One record for all sections of the row, made anew for the next row.
        CODEPAGE cp{};
        std::string text = DEFAULTS;
        for (const std::string& s : c.sections) text += s;
        IniText ini(text);
        const std::optional<REASON> failed = failure_of([&] {
            DEFAULT_PARAMS();
            // The reads stop at the first fault, and the optional does not say which section it
            // was in; a failing row must therefore have its fault in the last one.
            for (std::size_t k = 0; k < c.sections.size(); ++k) GET_SECTION(cp);
        });
        EXPECT_EQ(failed.has_value(), c.last_fails) << text;
        if (c.last_fails) {  // the next run reads a section without fallbacks into the record
            // A new text with its own default section, read into the same cp that the fault left
            // half filled.
            IniText next(DEFAULTS + "[C]\nCodePageId=c\n" + letters);
            ASSERT_FALSE(failure_of([&] {
                DEFAULT_PARAMS();
                GET_SECTION(cp);
            }));
        }
        // Runs to the last slot, since leftovers would lie behind the fallbacks the row expects.
        for (std::size_t i = 0; i < FALLBACK_SLOTS; ++i) {
            const std::string from(cp.fallback[i], strnlen(cp.fallback[i], UTF8_MAX));
            const std::string to(cp.fallback[i] + UTF8_MAX, strnlen(cp.fallback[i] + UTF8_MAX, UTF8_MAX));
            ASSERT_EQ(from, 2 * i < c.fallback.size() ? c.fallback[2 * i] : "") << text << " slot " << i;
            ASSERT_EQ(to, 2 * i < c.fallback.size() ? c.fallback[2 * i + 1] : "") << text << " slot " << i;
        }
    }
}

TEST(GetSection, KeysOfWhatACodepageLacksThatBreakTheFormatAreWrong) {
    // "ee" begins with an ASCII character, C3 alone is cut short, FF is never UTF-8 and ED A0 80
    // is a surrogate. A replacement is one character at most, so "ab" and 101.101 fail. Neither
    // the encoding nor the unknown character is a list, so a comma in them is wrong.
    for (const std::string& line :
         {std::string("Encoding=utf-16"), std::string("Encoding=utf-8,x"), std::string("UnknownChar=a,b"),
          std::string("UnknownInt=1.2.3.4.5.6.7.8"), std::string("StandInChar=abcdefgh"),
          "StandInInt=" + std::string(SYMBOL_SLOTS, ',') + "1", std::string("FallbackChar=ee"),
          std::string("FallbackChar=\xC3"),
          std::string("FallbackChar=\xC3\xA9"
                      "ab"),
          std::string("FallbackChar=\xC3\xA9\xFF"), std::string("FallbackChar=\xC3\xA9\xED\xA0\x80"),
          std::string("FallbackInt=195.169.101.101"), std::string("FallbackInt=195.169.0"),
          std::string("FallbackInt=240.157.144.128.240.157.144.128.65"),
          "FallbackInt=" + std::string(FALLBACK_SLOTS, ',') + "195.169"}) {
        // A new record for each line, so that no row depends on what a failed read left behind.
        CODEPAGE cp{};
        EXPECT_EQ(read_section("[N]\nCodePageId=n\n" + line + "\nLowerCaseInt=1\nUpperCaseInt=2\n", cp),
                  REASON::WRONG_INI)
            << line;
    }
}

// Each row: a text, the characters read from it ('<' pushes the last one
// back), and the line the text is at then: that of the character read
// last, a line feed ending its own line. A fault's cause names this line.
TEST(DosText, TheLineIsThatOfTheCharacterReadLastAndAPushBackRestoresIt) {
    const std::vector<std::tuple<std::string, std::string, std::size_t>> cases = {
        {"", "", 1},
        {"ab", "ab", 1},
        {"a\nb", "a\n", 1},
        {"a\nb", "a\nb", 2},
        {"a\r\nb\r\n", "a\nb\n", 2},  // CR is dropped
        {"\n\nx", "\n\n", 2},
        {"\n\nx", "\n\n<", 1},
        {"\n\nx", "\n\n<\n", 2},
        {"\n\nx", "\n\n<\nx", 3},
        {"a\n", "a\n?", 1},  // the end of the text, after its last line feed
        {"a\n\x1A\nb", "a\n?", 1},
    };
    for (const auto& [text, reads, line] : cases) {
        // Declared before dos, which reads from it, so that it is destroyed after it.
        MEMORY_SOURCE memory{text};
        DOS_TEXT dos;
        open_dos_text(dos, memory);
        int last = -1;
        for (const char step : reads) {
            if (step == '<') {
                // `last` keeps its value, as the next step in these rows is a new read or the end
                // of the row.
                dos.push_back(last);
                continue;
            }
            last = dos.get();
            // A byte comes back as 0 to 255 and the end as -1, so the expected char is made
            // unsigned before the two are compared.
            EXPECT_EQ(last, step == '?' ? -1 : static_cast<unsigned char>(step)) << text;
        }
        EXPECT_EQ(dos.line(), line) << "\"" << text << "\" read as \"" << reads << "\"";
    }
}
