// The engine on the default codepages and on small hand-made tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "engine_fixtures.h"
#include "engine_reference.h"
#include "utf8.h"

namespace tavo {
namespace {

using fixtures::encode;
using fixtures::make_codepage;

// UTF-8 Russian text in DOS 866 bytes, from the unordered 866 record.
std::string in_866(std::string_view utf8) { return encode(fixtures::dos866(), utf8); }

// Byte for byte over a whole string, through recode_bytes with exact room.
std::string bytes_through(const CODEPAGE& src, const CODEPAGE& dst, const std::string& in) {
    BYTE_TABLE table;
    build_byte_table(src, dst, table);
    std::vector<std::uint8_t> out(in.size() * LETTER_LEN);
    const std::size_t n = recode_bytes(table, reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), out.data());
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

// Sequence recoding of a whole string in one final call; the marks of a
// source of the string's size go to `marks`.
std::string sequences_through(const CODEPAGE& src, const CODEPAGE& dst, const std::string& in,
                              std::uint64_t* marks = nullptr) {
    SEQ_TABLE table;
    build_seq_table(src, dst, table);
    std::vector<std::uint8_t> out(in.size() * LETTER_LEN);
    PROGRESS p = progress_start(true, in.size());
    const SEQ_RESULT r = recode_sequences(table, reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                                          true, out.data(), p);
    EXPECT_EQ(r.consumed, in.size());
    if (marks) *marks = r.marks;
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.written));
}

struct CODEPAGE_PAIR {
    const char* name;
    CODEPAGE (*src)();
    CODEPAGE (*dst)();
};

const CODEPAGE_PAIR DEFAULT_PAIRS[] = {
    {"1251 to 866", fixtures::win1251, fixtures::dos866},
    {"866 to 1251", fixtures::dos866, fixtures::win1251},
    {"koi8 to 1251", fixtures::koi8, fixtures::win1251},
    {"866 to koi8", fixtures::dos866, fixtures::koi8},
    {"866 to translit", fixtures::dos866, fixtures::translit},
    {"koi8 to koi8", fixtures::koi8, fixtures::koi8},
};

TEST(ByteTable, EveryByteOfTheDefaultCodepagesTakesTheSlotSearchReplacement) {
    for (const CODEPAGE_PAIR& pair : DEFAULT_PAIRS) {
        SCOPED_TRACE(pair.name);
        CODEPAGE src = pair.src(), dst = pair.dst();
        fixtures::order_tables(src, dst);
        BYTE_TABLE table;
        build_byte_table(src, dst, table);
        for (unsigned b = 0; b < 256; ++b) {
            const REPLACEMENT& rep = table.rep[b];
            EXPECT_EQ(std::string(rep.bytes, rep.bytes + rep.len),
                      reference::byte_replacement(src, dst, static_cast<std::uint8_t>(b)))
                << "byte " << b;
        }
    }
}

TEST(ByteTable, FirstMatchingSlotWinsLowerBeforeUpper) {
    // 0x90 begins lower 5 and upper 3: slot 3 comes first. 0x91 begins
    // lower 2 and upper 2: the lower entry of a slot comes first.
    CODEPAGE src = make_codepage("src", {"", "", "\x91", "", "", "\x90"}, {"", "", "\x91", "\x90"});
    CODEPAGE dst = make_codepage("dst", {"", "", "L2", "", "", "L5"}, {"", "", "U2", "U3"});
    EXPECT_EQ(bytes_through(src, dst, "\x90\x91"), "U3L2");
}

TEST(ByteTable, SymbolSlotsAreSearchedAfterEveryLetterSlot) {
    // 0x90 begins upper 40 and symbol 0: the letter wins. 0xA0 begins symbol
    // 3 and symbol 7: the earlier slot wins. 0xB0 is only a symbol; the
    // symbol "-" never matches, as bytes below 0x80 always copy.
    CODEPAGE src = make_codepage("src", {}, {}), dst = make_codepage("dst", {}, {});
    src.upper[40][0] = '\x90';
    dst.upper[40][0] = 'U';
    fixtures::set_symbols(src, {"\x90", "-", "", "\xA0", "", "", "", "\xA0", "\xB0"});
    fixtures::set_symbols(dst, {"S0", "S1", "", "S3", "", "", "", "S7", "\xE2\x80\x94"});
    EXPECT_EQ(bytes_through(src, dst, "\x90\xA0\xB0-"), "US3\xE2\x80\x94-");
}

TEST(ByteTable, BytesBelow0x80AndUnlistedBytesCopyThroughUnchanged) {
    CODEPAGE src = make_codepage("src", {"a", "\x80"}, {"\n"});
    CODEPAGE dst = make_codepage("dst", {"\x81", "b"}, {"\x82"});
    EXPECT_EQ(bytes_through(src, dst, std::string("a\n\0\x7F\x80\xFF", 6)), std::string("a\n\0\x7F" "b\xFF", 6));
}

TEST(ByteTable, SingleOnlyWhenEveryReplacementIsOneByte) {
    BYTE_TABLE table;
    build_byte_table(fixtures::win1251(), fixtures::dos866(), table);
    EXPECT_TRUE(table.all_one_byte);
    build_byte_table(fixtures::dos866(), fixtures::translit(), table);
    EXPECT_FALSE(table.all_one_byte);
    build_byte_table(make_codepage("src", {"\x80"}, {}), make_codepage("dst", {""}, {}), table);
    EXPECT_FALSE(table.all_one_byte);
}

TEST(ByteTable, InPlaceRecodingOf1251To866KeepsSizeAndReplacesLetters) {
    BYTE_TABLE table;
    build_byte_table(fixtures::win1251(), fixtures::dos866(), table);
    std::string text = encode(fixtures::win1251(), "Съешь же ещё этих мягких французских булок, да выпей чаю.\n");
    text += "\x96\x85\x01";  // punctuation bytes of 1251 that hold no letter, and a control byte
    std::string expected = in_866("Съешь же ещё этих мягких французских булок, да выпей чаю.\n");
    expected += "\x96\x85\x01";
    recode_bytes_in_place(table, reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(text, expected);
}

struct SPELLING_CASE {
    const char* source;
    const char* written;
};

TEST(RecodeBytes, From866ToTranslitEachLetterTakesItsSpellingAndTheSignsVanish) {
    const SPELLING_CASE cases[] = {
        {"щётка", "tshetka"}, {"объём", "obem"}, {"Съезд", "Sezd"},
        {"ЩИ", "TSHI"},       {"мышь", "mysh"},  {"Ёж", "Ezh"},
    };
    CODEPAGE src = fixtures::dos866(), dst = fixtures::translit();
    fixtures::order_tables(src, dst);
    for (const SPELLING_CASE& c : cases) EXPECT_EQ(bytes_through(src, dst, in_866(c.source)), c.written) << c.source;
}

// Each row: Latin text, the Russian it reads as, and its steps; a source
// of fewer than 32 bytes has interval 0, so every step is a mark.
struct READING_CASE {
    std::string_view source;
    std::string_view written;
    std::uint64_t steps;
};

TEST(RecodeSequences, FromTranslitTo866TheLongestSpellingWinsItsCaseMustMatchAndALineFeedEndsTheWindow) {
    using namespace std::string_view_literals;
    const READING_CASE cases[] = {
        {"Privet, mir!", "Привет, мир!", 12},
        {"skhema", "схема", 5},  // the last line needs no line end
        {"tsha", "ща", 2},
        {"shch", "шч", 2},
        {"yaytso", "яйцо", 4},
        {"zhizn", "жизн", 4},
        {"YU", "Ю", 1},
        {"Yu", "Йу", 2},
        {"ey Ey", "ей Ей", 5},
        {"ya\r\n", "я\r\n", 3},  // each byte behind a line feed is a step of its own
        {"t\nsh", "т\nш", 3},
        {"t\0sh\0"sv, "т\0ш\0"sv, 4},  // byte 0 is an ordinary byte
    };
    CODEPAGE src = fixtures::translit(), dst = fixtures::dos866();
    fixtures::order_tables(src, dst);
    ASSERT_EQ(src.lower_count, 8);
    ASSERT_EQ(src.upper_count, 8);
    for (const READING_CASE& c : cases) {
        std::uint64_t marks = 0;
        EXPECT_EQ(sequences_through(src, dst, std::string(c.source), &marks), in_866(c.written)) << c.source;
        EXPECT_EQ(marks, c.steps) << c.source;
    }
}

TEST(RecodeSequences, LongestMatchRunsOverAllTablesAndLettersWinATie) {
    // "ab" is lower 0 and symbol 1, "abc" only symbol 0, "b" upper 0 and
    // symbol 2: the longest text wins wherever it stands, and of equal texts
    // the letter tables' entry.
    CODEPAGE src = make_codepage("src", {"ab"}, {"b"}), dst = make_codepage("dst", {"L"}, {"U"});
    fixtures::set_symbols(src, {"abc", "ab", "b", "\xD0\xB0"});
    fixtures::set_symbols(dst, {"S0", "S1", "S2", "a"});
    fixtures::order_tables(src, dst);
    ASSERT_EQ(src.symbol_count, 3);
    ASSERT_TRUE(by_sequences(src));
    EXPECT_EQ(sequences_through(src, dst, "abcabb\xD0\xB0\xD0"), "S0LUa\xD0");
}

TEST(RecodeSequences, Utf8LettersAreTwoByteStepsAndOtherBytesCopyOneByOne) {
    CODEPAGE src = fixtures::utf8(), dst = fixtures::win1251();
    fixtures::order_tables(src, dst);
    const std::string tail = "\xC3\xA9 \xD0";  // é has no entry; a lead byte at the very end
    EXPECT_EQ(sequences_through(src, dst, "Ёжик в тумане, " + tail),
              encode(fixtures::win1251(), "Ёжик в тумане, ") + tail);
}

TEST(RecodeSequences, SymbolEntriesAloneMakeASourceReadBySequences) {
    CODEPAGE src = fixtures::win1251(), dst = fixtures::dos866();
    fixtures::set_symbols(src, {"\xAB", "\xBB"});
    fixtures::set_symbols(dst, {"\"", "\""});
    fixtures::order_tables(src, dst);
    EXPECT_FALSE(by_sequences(src));
    fixtures::set_symbols(src, {"\xAB", "\xBB", "<<"});
    fixtures::order_tables(src, dst);
    EXPECT_EQ(src.lower_count + src.upper_count, 0);
    EXPECT_TRUE(by_sequences(src));
}

TEST(RecodeSequences, EntryWithALineFeedBeforeItsEndNeverMatchesOneEndingWithItDoes) {
    CODEPAGE src = make_codepage("src", {"a\nb", "ab\n"}, {});
    CODEPAGE dst = make_codepage("dst", {"X", "Y"}, {});
    EXPECT_EQ(sequences_through(src, dst, "a\nbab\nab"), "a\nbYab");
}

TEST(RecodeSequences, WithholdsAStepWhoseWindowCouldReachPastTheData) {
    CODEPAGE src = fixtures::translit(), dst = fixtures::dos866();
    fixtures::order_tables(src, dst);
    SEQ_TABLE table;
    build_seq_table(src, dst, table);
    const struct {
        const char* in;
        std::size_t consumed;
    } cases[] = {{"skhema", 0}, {"skhemas", 1}, {"ya\nts", 3}, {"abcdefghij", 4}, {"", 0}};
    for (const auto& c : cases) {
        const std::string in = c.in;
        std::vector<std::uint8_t> out(in.size() * LETTER_LEN + 1);
        PROGRESS p = progress_start(false, 0);
        const SEQ_RESULT r = recode_sequences(table, reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                                              false, out.data(), p);
        EXPECT_EQ(r.consumed, c.consumed) << c.in;
        EXPECT_EQ(r.marks, 0u);
    }
}

TEST(RecodeSequences, SameRecordBothWaysCopiesTheText) {
    CODEPAGE cp = fixtures::translit();
    fixtures::order_tables(cp, cp);
    const std::string text = "Shchi da kasha - pishcha nasha.\nYozh, TSHETKA, ey!\n";
    EXPECT_EQ(sequences_through(cp, cp, text), text);
}

// Marks for sources of one size in which every step is one byte.
struct MARKS_CASE {
    std::uint64_t size;
    std::uint64_t interval;
    std::uint64_t counter;
    std::uint64_t byte_marks;
    std::uint64_t sequence_marks;
};

TEST(Progress, ByteMarksStopAtThirtyTwoWhileStepMarksCountEveryIntervalOfTheSize) {
    std::vector<MARKS_CASE> cases = {
        {0, 0, 0, 0, 0},          {32, 1, 0, 16, 32},          {63, 1, 0, 31, 63},
        {64, 2, 1, 21, 32},       {95, 2, 1, 32, 48},          {100, 3, 1, 25, 33},
        {1000, 31, 15, 31, 32},   {1024, 32, 16, 31, 32},      {4096, 128, 64, 32, 32},
        {100000, 3125, 1562, 32, 32},
    };
    for (std::uint64_t size = 1; size <= 31; ++size) cases.push_back({size, 0, 0, size, size});
    for (const MARKS_CASE& c : cases) {
        PROGRESS bytes = progress_start(true, c.size);
        EXPECT_EQ(bytes.interval, c.interval) << c.size;
        EXPECT_EQ(bytes.counter, c.counter) << c.size;
        EXPECT_EQ(byte_marks(bytes, c.size), c.byte_marks) << c.size;
        const CODEPAGE none = make_codepage("none", {}, {});  // every step copies one byte
        std::uint64_t marks = 0;
        sequences_through(none, none, std::string(c.size, 'a'), &marks);
        EXPECT_EQ(marks, c.sequence_marks) << c.size;
    }
}

TEST(Progress, ByteMarksCountSourcesPast4GiBIn64Bits) {
    const std::uint64_t size = 5ull << 30;  // interval 167,772,160, counter from 83,886,080
    PROGRESS whole = progress_start(true, size);
    EXPECT_EQ(byte_marks(whole, size), 32u);
    PROGRESS pieces = progress_start(true, size);
    std::uint64_t marks = 0;
    for (std::uint64_t done = 0; done < size; done += 1ull << 31) marks += byte_marks(pieces, 1ull << 31 < size - done ? 1ull << 31 : size - done);
    EXPECT_EQ(marks, 32u);
    EXPECT_EQ(pieces.counter, whole.counter);
    // The first mark falls on byte interval - counter + 1.
    PROGRESS first = progress_start(true, size);
    EXPECT_EQ(byte_marks(first, 83886080), 0u);
    EXPECT_EQ(byte_marks(first, 1), 1u);
}

TEST(Progress, UnmeasuredSourceGivesNoMarks) {
    PROGRESS p = progress_start(false, 0);
    EXPECT_EQ(byte_marks(p, 1000), 0u);
    SEQ_TABLE table;
    const CODEPAGE none = make_codepage("none", {}, {});
    build_seq_table(none, none, table);
    const std::string text(1000, 'a');
    std::vector<std::uint8_t> out(text.size() * LETTER_LEN);
    EXPECT_EQ(recode_sequences(table, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true,
                               out.data(), p).marks,
              0u);
}

// The read loops over a text in reads of at most `piece` bytes (the loop
// asks for 1,000), through pages of 16 bytes gathered to 64: the sizes of
// what each sink call got, and, at each read, what had been handed on.
struct HANDED {
    std::string_view rest;
    std::size_t piece = 0;
    std::size_t given = 0;
    std::string out;
    std::vector<std::size_t> sizes;
    std::vector<std::pair<std::size_t, std::size_t>> at_read;  // bytes given, bytes handed on
    std::size_t writes_before_short = SIZE_MAX;                 // sink calls before the first short read
};

std::size_t fill_handed(void* source, std::uint8_t* buf, std::size_t n) {
    auto& h = *static_cast<HANDED*>(source);
    h.at_read.emplace_back(h.given, h.out.size());
    const std::size_t k = std::min({n, h.piece, h.rest.size()});
    std::memcpy(buf, h.rest.data(), k);
    h.rest.remove_prefix(k);
    h.given += k;
    if (k < n) h.writes_before_short = std::min(h.writes_before_short, h.sizes.size());
    return k;
}

void sink_handed(void* target, const std::uint8_t* buf, std::size_t n, std::uint64_t) {
    auto& h = *static_cast<HANDED*>(target);
    h.out.append(reinterpret_cast<const char*>(buf), n);
    h.sizes.push_back(n);
}

template <class TABLE>
HANDED hand_on(void (*loop)(const TABLE&, const FEED&, PROGRESS&), const TABLE& table, const std::string& text,
               std::size_t piece) {
    constexpr std::size_t READ = 1000, SLICE = 100, PAGE = 16, GATHER = 64;
    std::vector<std::uint8_t> in(READ), out(GATHER + SLICE * LETTER_LEN);
    HANDED h;
    h.rest = text;
    h.piece = piece;
    const FEED feed{fill_handed, &h, sink_handed, &h, in.data(), READ, out.data(), SLICE, PAGE, GATHER};
    PROGRESS p = progress_start(true, text.size());
    loop(table, feed, p);
    return h;
}

// Full reads: every write until the source's end whole pages, at least
// the gather.
void expect_whole_pages(const HANDED& h, const std::string& want) {
    EXPECT_EQ(h.out, want);
    ASSERT_GT(h.writes_before_short, 10u);
    for (std::size_t i = 0; i < h.writes_before_short; ++i) {
        EXPECT_EQ(h.sizes[i] % 16, 0u) << "write " << i;
        EXPECT_GE(h.sizes[i], 64u) << "write " << i;
    }
}

TEST(ReadLoops, WriteWholePagesOfAtLeastTheGatherAndHoldNothingBackAfterAShortRead) {
    std::string russian;
    while (russian.size() < 5000) russian += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    const std::string text866 = in_866(russian), latin = encode(fixtures::translit(), russian);
    BYTE_TABLE bytes;
    build_byte_table(fixtures::dos866(), fixtures::translit(), bytes);
    ASSERT_FALSE(bytes.all_one_byte);
    const std::string translit = bytes_through(fixtures::dos866(), fixtures::translit(), text866);
    expect_whole_pages(hand_on(feed_bytes, bytes, text866, 1000), translit);
    CODEPAGE src = fixtures::translit(), dst = fixtures::dos866();
    fixtures::order_tables(src, dst);
    SEQ_TABLE sequences;
    build_seq_table(src, dst, sequences);
    expect_whole_pages(hand_on(feed_sequences, sequences, latin, 1000), sequences_through(src, dst, latin));
    // Reads of 300 bytes, short of the 1,000 asked, as a pipe gives them:
    // at each read, everything the reads before gave has been handed on.
    const HANDED piped = hand_on(feed_bytes, bytes, text866, 300);
    EXPECT_EQ(piped.out, translit);
    for (const auto& [given, handed] : piped.at_read)
        EXPECT_EQ(handed, bytes_through(fixtures::dos866(), fixtures::translit(), text866.substr(0, given)).size());
}

// The pieces of UTF-8 that a step takes where no entry matches: a whole
// character, or the longest start of one, at least one byte.
TEST(Utf8Piece, AValidCharacterOrTheMaximalInvalidPart) {
    struct CASE {
        std::string bytes;
        std::size_t len;
        bool valid;
    };
    const std::vector<CASE> cases = {
        {"a", 1, true},           {"\xC3\xA9", 2, true},         {"\xE2\x80\x94", 3, true},
        {"\xF0\x9F\x98\x80", 4, true}, {"\xF4\x8F\xBF\xBF", 4, true}, {"\x80", 1, false},
        {"\xC0\xAF", 1, false},   {"\xC1\xBF", 1, false},        {"\xC2", 1, false},
        {"\xC2" "a", 1, false},    {"\xE0\x80\x80", 1, false},    {"\xE0\xA0", 2, false},
        {"\xED\xA0\x80", 1, false}, {"\xED\x9F\xBF", 3, true},     {"\xF0\x8F\xBF\xBF", 1, false},
        {"\xF0\x9F\x98", 3, false}, {"\xF4\x90\x80\x80", 1, false}, {"\xF5\x80\x80\x80", 1, false},
        {"\xE2\x80\n", 2, false},  {"\xFF", 1, false},
    };
    for (const CASE& c : cases) {
        const UTF8_PIECE piece =
            utf8_piece(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(piece.len, c.len) << testing::PrintToString(c.bytes);
        EXPECT_EQ(piece.valid, c.valid) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace tavo
