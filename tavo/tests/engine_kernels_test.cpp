// The UTF-8, wide and letter kernels of every set (natively where the
// processor runs it, else on the portable intrinsics) against the literal
// reference, on seeded random tables shaped as the data files make them
// (UTF-8 letters of a few lead bytes, longer entries that share their first
// pair, ASCII that copies or not; one-byte codepages into 1, 2 or more
// bytes; the transliteration's letters of none to four, and letters of one
// to four into one byte), at every alignment of the input and the output
// and in reads of every size, so that every block edge falls on every step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine.h"
#include "engine_fixtures.h"
#include "engine_reference.h"
#include "feed_harness.h"
#include "kernel_sets.h"
#include "seeds.h"

namespace tavo {
namespace {

constexpr std::uint64_t CASES = 150;  // random cases per test
constexpr std::size_t ALIGNMENTS = 64;

using fixtures::DRAW;
using fixtures::for_each_seed;

void put(LETTER& slot, const std::string& e) {
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, e.data(), std::min(e.size(), LETTER_LEN));
}

// A UTF-8 character of 2 bytes of one of the leads, now and then of 3.
std::string random_utf8_char(DRAW& d, const std::string& leads) {
    std::string c(1, leads[d.below(leads.size())]);
    if (d.chance(8)) c = d.chance(50) ? "\xE2\x80" : "\xE2\x84";
    c += static_cast<char>(0x80 + d.below(64));
    return c;
}

// A destination entry: one byte of 0x80 or above mostly, now and then
// empty, of 2 bytes (or 3 to 7) or ASCII.
std::string one_byte_entry(DRAW& d) {
    if (d.chance(5)) return "";
    if (d.chance(5)) return std::string("abcdefg", d.chance(70) ? 2 : 3 + d.below(5));
    return std::string(1, static_cast<char>(d.chance(90) ? 0x80 + d.below(128) : 1 + d.below(127)));
}

// A UTF-8 source record and a one-byte destination: letters of leads drawn
// from 0xC0..0xDF (0xD0 and 0xD1 most often), symbols with ASCII pins that
// copy (or now and then one that does not, or an ASCII entry of 2 bytes),
// and entries longer than a pair that begin with a letter.
void utf8_pair(DRAW& d, CODEPAGE& src, CODEPAGE& dst) {
    src = fixtures::make_codepage("utf8", {}, {});
    dst = fixtures::make_codepage("one", {}, {});
    std::string leads = "\xD0\xD1";
    for (std::size_t i = d.below(4); i > 0; --i) leads += static_cast<char>(0xC0 + d.below(32));
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i) {
        put(src.lower[i], random_utf8_char(d, leads));
        put(src.upper[i], random_utf8_char(d, leads));
        put(dst.lower[i], one_byte_entry(d));
        put(dst.upper[i], one_byte_entry(d));
    }
    const bool ascii_of_its_own = d.chance(20);
    for (std::size_t i = 0; i < 40; ++i) {
        std::string s = std::string(1, static_cast<char>(' ' + d.below(95)));
        std::string t = s;
        if (ascii_of_its_own && i == 0) {
            if (d.chance(50))
                t = "?";
            else
                s += "x";
        }
        if (i > 0 && d.chance(30)) {  // longer than a pair, beginning with a letter
            s = std::string(d.chance(50) ? src.lower[d.below(LETTER_SLOTS)]
                                         : src.upper[d.below(LETTER_SLOTS)]) +
                random_utf8_char(d, leads);
            t = one_byte_entry(d);
        }
        put(src.symbol[i], s);
        put(dst.symbol[i], t);
    }
    fixtures::order_tables(src, dst);
}

// Text of the source's entries, ASCII runs, line feeds and any bytes (cut
// pairs, lone second bytes), with long runs of letters now and then so that
// whole vectors of them go by.
std::string utf8_text(DRAW& d, const CODEPAGE& src, std::size_t max_len) {
    std::string in;
    const std::size_t len = d.below(max_len + 1);
    while (in.size() < len) {
        const std::uint64_t kind = d.below(100);
        if (kind < 55) {
            in += d.chance(50) ? src.lower[d.below(LETTER_SLOTS)] : src.upper[d.below(LETTER_SLOTS)];
        } else if (kind < 75) {
            in += std::string(1 + d.below(d.chance(20) ? 80 : 6), static_cast<char>('a' + d.below(26)));
        } else if (kind < 82) {
            in += d.chance(50) ? '\n' : ' ';
        } else if (kind < 90) {
            in += src.symbol[d.below(40)];
        } else {
            in += static_cast<char>(d.below(256));
        }
    }
    in.resize(len);
    return in;
}

// The input at an offset of `align` bytes into a buffer that ends with it.
struct PLACED {
    std::vector<std::uint8_t> buf;
    const std::uint8_t* at;
};

PLACED placed(const std::string& s, std::size_t align) {
    PLACED p{std::vector<std::uint8_t>(align + s.size()), nullptr};
    if (!s.empty()) std::memcpy(p.buf.data() + align, s.data(), s.size());  // an empty vector may have no data
    p.at = p.buf.data() + align;
    return p;
}

// Reads of random size, 1 up to what the loop asks for.
std::size_t random_piece(void* draw, std::size_t asked) { return 1 + static_cast<DRAW*>(draw)->below(asked); }

// Recodes `in` by a built sequence table with every set of kernels, at
// every alignment of the input and the output (with exact room), and
// expects the reference's output, marks and final counter.
void expect_alike_at_every_alignment(DRAW& d, const CODEPAGE& src, const CODEPAGE& dst, const std::string& in,
                                     SEQ_TABLE& table) {
    PROGRESS start = progress_start(d.chance(70), d.chance(50) ? in.size() : d.below(3000)), p = start;
    std::uint64_t want_marks = 0;
    const std::string want = reference::recode_sequences(src, dst, in, p, want_marks);
    for (const KERNELS* kernels : sets::kernel_sets()) {
        SCOPED_TRACE(kernels_name(*kernels));
        table.kernels = kernels;
        for (std::size_t align = 0; align < ALIGNMENTS; ++align) {
            const PLACED text = placed(in, align);
            std::vector<std::uint8_t> out(align + in.size() * LETTER_LEN);  // exact room
            PROGRESS q = start;
            const SEQ_RESULT r = recode_sequences(table, text.at, in.size(), true, out.data() + align, q);
            ASSERT_EQ(r.consumed, in.size()) << "alignment " << align;
            ASSERT_EQ(std::string(out.begin() + static_cast<std::ptrdiff_t>(align),
                                  out.begin() + static_cast<std::ptrdiff_t>(align + r.written)),
                      want)
                << "alignment " << align;
            ASSERT_EQ(r.marks, want_marks);
            ASSERT_EQ(q.counter, p.counter);
        }
    }
}

// The same through the read loop of either method (by the table's kind),
// in reads of random size and slices.
template <class TABLE>
void expect_alike_in_reads_of_every_size(DRAW& d, const CODEPAGE& src, const CODEPAGE& dst,
                                         const std::string& in, TABLE& table) {
    constexpr bool sequences = std::is_same_v<TABLE, SEQ_TABLE>;
    PROGRESS start = progress_start(true, in.size()), p = start;
    std::uint64_t want_marks = 0;
    const std::string want = sequences ? reference::recode_sequences(src, dst, in, p, want_marks)
                                       : reference::recode_bytes(src, dst, in, p, want_marks);
    const std::size_t read_size = LETTER_LEN + d.below(d.chance(50) ? 20 : 300);
    const std::size_t slice = LETTER_LEN + d.below(read_size - LETTER_LEN + 1);
    for (const KERNELS* kernels : sets::kernel_sets()) {
        SCOPED_TRACE(kernels_name(*kernels));
        table.kernels = kernels;
        DRAW same = d;
        PROGRESS q = start;
        const harness::TEXT_SOURCE source{in, random_piece, &same};
        harness::FED fed;
        if constexpr (sequences)
            fed = harness::feed_text(feed_sequences, table, source, read_size, slice, q);
        else
            fed = harness::feed_text(feed_bytes, table, source, read_size, slice, q);
        ASSERT_EQ(fed.out, want) << "reads of " << read_size << ", slices of " << slice;
        ASSERT_EQ(fed.marks, want_marks);
        ASSERT_EQ(q.counter, p.counter);
    }
}

TEST(Utf8Kernels, EveryKernelRecodesLikeTheReferenceAtEveryAlignment) {
    std::uint64_t served = 0;
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        utf8_pair(d, src, dst);
        static SEQ_TABLE table;
        build_seq_table(src, dst, table);
        served += table.utf8.usable;
        expect_alike_at_every_alignment(d, src, dst, utf8_text(d, src, 700), table);
    });
    EXPECT_GT(served, CASES / 2);  // most tables are the kernels' to serve
}

TEST(Utf8Kernels, EveryKernelInReadsOfEverySizeGivesTheReferenceOutputAndMarks) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        utf8_pair(d, src, dst);
        static SEQ_TABLE table;
        build_seq_table(src, dst, table);
        expect_alike_in_reads_of_every_size(d, src, dst, utf8_text(d, src, 1500), table);
    });
}

TEST(Utf8Kernels, AsciiThatIsNotItsOwnStepLeavesTheTableToTheMatcher) {
    CODEPAGE src = fixtures::utf8(), dst = fixtures::win1251();
    fixtures::set_symbols(src, {"-", "a"});
    fixtures::set_symbols(dst, {"-", "b"});
    fixtures::order_tables(src, dst);
    SEQ_TABLE table;
    build_seq_table(src, dst, table);
    EXPECT_FALSE(table.utf8.usable);
    fixtures::set_symbols(dst, {"-", "a"});
    build_seq_table(src, dst, table);
    EXPECT_TRUE(table.utf8.usable);
}

// The letters of UTF-8 into 1251 with the fallbacks of the complete data
// file's kind: a letter and a combining mark that spell a letter (и and
// U+0306 are й, е and U+0308 are ё), and the marks alone, which fall back
// to nothing. The kernels take и and е as themselves and stop at a mark;
// the text puts the mark after every letter, after a letter it spells
// nothing with, alone, twice, and at each edge of a block and a read.
// With `long_letters`, ж and щ write 3 and 4 bytes, so that a pair the
// kernels take one at a time stands before a mark too.
void marks_pair(CODEPAGE& src, CODEPAGE& dst, bool long_letters = false) {
    src = fixtures::utf8();
    dst = fixtures::win1251();
    if (long_letters) {
        put(dst.lower[6], "zhh");
        put(dst.lower[25], "shch");
    }
    std::strcpy(src.encoding, ENCODING_UTF8);
    dst.has_unknown = true;
    std::strcpy(dst.unknown, "?");
    const char* fallbacks[][2] = {{"\xD0\xB8\xCC\x86", "\xD0\xB9"}, {"\xD0\x98\xCC\x86", "\xD0\x99"},
                                  {"\xD0\xB5\xCC\x88", "\xD1\x91"}, {"\xCC\x86", ""},
                                  {"\xCC\x88", ""},                     {"\xCC\x81", ""}};
    for (std::size_t k = 0; k < std::size(fallbacks); ++k) {
        std::memcpy(src.fallback[k], fallbacks[k][0], std::strlen(fallbacks[k][0]));
        std::memcpy(src.fallback[k] + UTF8_MAX, fallbacks[k][1], std::strlen(fallbacks[k][1]));
    }
    fixtures::order_tables(src, dst);
}

std::string marks_text(DRAW& d, const CODEPAGE& src, std::size_t max_len) {
    const char* marks[] = {"\xCC\x86", "\xCC\x88", "\xCC\x81"};
    std::string in;
    const std::size_t len = d.below(max_len + 1);
    while (in.size() < len) {
        const std::uint64_t kind = d.below(100);
        if (kind < 50) {
            in += d.chance(50) ? src.lower[d.below(33)] : src.upper[d.below(33)];
        } else if (kind < 70) {
            in += d.chance(70) ? "\xD0\xB8" : "\xD0\xB5";
            in += marks[d.below(3)];
        } else if (kind < 82) {
            in += marks[d.below(3)];
        } else if (kind < 95) {
            in += std::string(1 + d.below(d.chance(20) ? 80 : 4), static_cast<char>('a' + d.below(26)));
        } else {
            in += d.chance(50) ? '\n' : static_cast<char>(d.below(256));
        }
    }
    in.resize(len);
    return in;
}

TEST(Utf8Kernels, ALetterAndItsMarkAreOneStepWithEveryKernel) {
    for (const bool long_letters : {false, true}) {
        CODEPAGE src, dst;
        marks_pair(src, dst, long_letters);
        static SEQ_TABLE table;
        build_seq_table(src, dst, table);
        ASSERT_TRUE(table.utf8.usable);
        EXPECT_NE(table.utf8.pair[table.utf8.lead_slot[0xD0 - 0xC0] + (0xB8 & 0x3F)], 0);  // и stays the kernels'
        if (long_letters) {  // щ is a pair the kernels may take alone
            EXPECT_EQ(table.utf8.long_pair[table.utf8.lead_slot[0xD1 - 0xC0] + (0x89 & 0x3F)], 0x68636873u);
        }
        for_each_seed(CASES, [&](DRAW& d) {
            expect_alike_at_every_alignment(d, src, dst, marks_text(d, src, 700), table);
            expect_alike_in_reads_of_every_size(d, src, dst, marks_text(d, src, 1500), table);
        });
    }
}

// A one-byte source whose bytes of 0x80 or above go into 1 or 2 bytes, or
// 0 to 4, as the codepages into UTF-8 and into the transliteration do, and
// now and then into more.
void wide_pair(DRAW& d, CODEPAGE& src, CODEPAGE& dst) {
    src = fixtures::make_codepage("one", {}, {});
    dst = fixtures::make_codepage("wide", {}, {});
    const unsigned long_share = d.chance(30) ? 30 : 3;
    const std::size_t wide = d.chance(50) ? 2 : WIDE_LEN;
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i) {
        put(src.lower[i], std::string(1, static_cast<char>(0x80 + d.below(128))));
        put(src.upper[i], std::string(1, static_cast<char>(0x80 + d.below(128))));
        for (LETTER* e : {&dst.lower[i], &dst.upper[i]}) {
            std::string r;
            const std::size_t len = d.chance(long_share) ? d.below(LETTER_LEN + 1)
                                    : wide == 2          ? 1 + d.below(2)
                                                         : d.below(wide + 1);
            while (r.size() < len) r += static_cast<char>(1 + d.below(255));
            put(*e, r);
        }
    }
}

// One-byte text: ASCII runs, the source's letters, any byte.
std::string wide_text(DRAW& d, const CODEPAGE& src, std::size_t max_len) {
    std::string in;
    const std::size_t len = d.below(max_len + 1);
    while (in.size() < len) {
        const std::uint64_t kind = d.below(100);
        if (kind < 60)
            in += src.lower[d.below(LETTER_SLOTS)];
        else if (kind < 80)
            in += std::string(1 + d.below(d.chance(20) ? 100 : 5), 'a');
        else
            in += static_cast<char>(d.below(256));
    }
    in.resize(len);
    return in;
}

// Recodes one-byte text by a built byte table with every set of kernels, at
// every `step`th alignment of the input and the output, in room for
// LETTER_LEN bytes a byte with a guard behind it, and expects `want` and
// the guard untouched.
void expect_bytes_alike_at_alignments(BYTE_TABLE& table, const std::string& in, const std::string& want,
                                      std::size_t step) {
    for (const KERNELS* kernels : sets::kernel_sets()) {
        SCOPED_TRACE(kernels_name(*kernels));
        table.kernels = kernels;
        for (std::size_t align = 0; align < ALIGNMENTS; align += step) {
            const PLACED text = placed(in, align);
            std::vector<std::uint8_t> out(align + in.size() * LETTER_LEN + 8, 0xA5);
            const std::size_t n = recode_bytes(table, text.at, in.size(), out.data() + align);
            ASSERT_EQ(std::string(out.begin() + static_cast<std::ptrdiff_t>(align),
                                  out.begin() + static_cast<std::ptrdiff_t>(align + n)),
                      want)
                << "alignment " << align;
            for (std::size_t i = align + in.size() * LETTER_LEN; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5);
        }
    }
}

TEST(WideKernels, EveryKernelRecodesLikeTheReferenceAtEveryAlignmentWithinItsRoom) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        wide_pair(d, src, dst);
        BYTE_TABLE table;
        build_byte_table(src, dst, table);
        const std::string in = wide_text(d, src, 700);
        PROGRESS unmeasured = progress_start(false, 0);
        std::uint64_t marks = 0;
        const std::string want = reference::recode_bytes(src, dst, in, unmeasured, marks);
        expect_bytes_alike_at_alignments(table, in, want, 1);
    });
}

TEST(WideKernels, EveryKernelInReadsOfEverySizeGivesTheReferenceOutputAndMarks) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        wide_pair(d, src, dst);
        BYTE_TABLE table;
        build_byte_table(src, dst, table);
        expect_alike_in_reads_of_every_size(d, src, dst, wide_text(d, src, 1500), table);
    });
}

// A one-byte source whose 128 bytes of 0x80 or above are all served: most
// rows of 16 are letters into runs (one first byte, second bytes counting
// up, as the Cyrillic letters give in UTF-8), the others symbols of 0 to 4
// bytes and now and then more, as the symbols of 3 bytes of UTF-8 (at most
// as many odd rows as the kernels keep apart, or now and then more). The
// text is mostly of the runs, with a symbol now and then.
struct RUNS {
    CODEPAGE src, dst;
    std::string runs, odd;  // the bytes of each kind
    std::size_t odd_rows;
};

void runs_pair(DRAW& d, RUNS& r) {
    r.src = fixtures::make_codepage("one", {}, {});
    r.dst = fixtures::make_codepage("wide", {}, {});
    r.odd_rows = d.chance(20) ? KEPT_ROWS + 1 + d.below(8 - KEPT_ROWS) : d.below(KEPT_ROWS + 1);
    bool odd[8] = {};
    for (std::size_t placed = 0; placed < r.odd_rows;) {
        const std::size_t row = d.below(8);
        placed += !odd[row];
        odd[row] = true;
    }
    std::size_t letter = 0, symbol = 0;
    for (unsigned row = 0; row < 8; ++row) {
        const auto first = static_cast<char>(1 + d.below(255));
        const unsigned second = 1 + static_cast<unsigned>(d.below(240));
        for (unsigned l = 0; l < 16; ++l) {
            const std::string byte(1, static_cast<char>(0x80 + 16 * row + l));
            if (!odd[row]) {
                LETTER_TABLE& from = letter < LETTER_SLOTS ? r.src.lower : r.src.upper;
                LETTER_TABLE& to = letter < LETTER_SLOTS ? r.dst.lower : r.dst.upper;
                put(from[letter % LETTER_SLOTS], byte);
                put(to[letter++ % LETTER_SLOTS], std::string{first, static_cast<char>(second + l)});
                r.runs += byte;
                continue;
            }
            std::string e;
            const std::size_t len = d.chance(5) ? WIDE_LEN + 1 + d.below(LETTER_LEN - WIDE_LEN) : d.below(WIDE_LEN + 1);
            while (e.size() < len) e += static_cast<char>(1 + d.below(255));
            put(r.src.symbol[symbol], byte);
            put(r.dst.symbol[symbol++], e);
            r.odd += byte;
        }
    }
    fixtures::order_tables(r.src, r.dst);
}

std::string runs_text(DRAW& d, const RUNS& r, std::size_t max_len) {
    std::string in;
    const std::size_t len = d.below(max_len + 1);
    const unsigned odd_share = d.chance(50) ? 1 : 10;
    while (in.size() < len) {
        const std::uint64_t kind = d.below(100);
        if (kind < odd_share && !r.odd.empty())
            in += r.odd[d.below(r.odd.size())];
        else if (kind < 80 && !r.runs.empty())
            in += r.runs[d.below(r.runs.size())];
        else
            in += std::string(1 + d.below(d.chance(5) ? 40 : 3), ' ');
    }
    in.resize(len);
    return in;
}

TEST(WideKernels, RunsAndTheRowsBesideThemAreEveryKernelsAlikeAtEveryAlignment) {
    for_each_seed(CASES, [&](DRAW& d) {
        RUNS r;
        runs_pair(d, r);
        BYTE_TABLE table;
        build_byte_table(r.src, r.dst, table);
        ASSERT_EQ(table.wide.width, 2);
        ASSERT_EQ(table.wide.kept_fit, r.odd_rows <= KEPT_ROWS);
        const std::string in = runs_text(d, r, 700);
        PROGRESS unmeasured = progress_start(false, 0);
        std::uint64_t marks = 0;
        const std::string want = reference::recode_bytes(r.src, r.dst, in, unmeasured, marks);
        expect_bytes_alike_at_alignments(table, in, want, 7);
        expect_alike_in_reads_of_every_size(d, r.src, r.dst, runs_text(d, r, 1500), table);
    });
}

TEST(WideKernels, TheRealCodepagesIntoUtf8AndTheTransliterationAreEveryKernelsAlike) {
    const CODEPAGE utf8 = fixtures::utf8(), translit = fixtures::translit();
    const struct {
        CODEPAGE src, dst;
    } pairs[] = {{fixtures::win1251(), utf8},
                 {fixtures::dos866(), utf8},
                 {fixtures::koi8(), utf8},
                 {fixtures::dos866(), translit},
                 {fixtures::win1251(), translit}};
    for (const auto& pair : pairs) {
        CODEPAGE src = pair.src, dst = pair.dst;
        fixtures::order_tables(src, dst);
        BYTE_TABLE table;
        build_byte_table(src, dst, table);
        std::string in;
        for (unsigned i = 0; i < 4000; ++i)
            in += static_cast<char>(i * 37 % 3 == 0 ? 'a' + i % 26 : 0x80 + i * 11 % 128);
        PROGRESS unmeasured = progress_start(false, 0);
        std::uint64_t marks = 0;
        const std::string want = reference::recode_bytes(src, dst, in, unmeasured, marks);
        for (const KERNELS* kernels : sets::kernel_sets()) {
            SCOPED_TRACE(kernels_name(*kernels));
            table.kernels = kernels;
            std::vector<std::uint8_t> out(in.size() * LETTER_LEN);
            const std::size_t n =
                recode_bytes(table, reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), out.data());
            ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), want);
        }
    }
}

// A source of letters of 1 to 4 bytes of a few ASCII letters, so that they
// share first pairs and stand inside one another as "sh" does in "tsh", now
// and then ending in a line feed or a byte of 0x80 or above, or beginning
// with such a byte; a one-byte
// destination. Some records have letters of 2 bytes with more than 15
// first bytes, more letters than a kernel takes, a letter of 5 bytes, or a
// destination entry of 2 bytes or none.
void letter_pair(DRAW& d, CODEPAGE& src, CODEPAGE& dst) {
    src = fixtures::make_codepage("latin", {}, {});
    dst = fixtures::make_codepage("one", {}, {});
    const bool many_firsts = d.chance(25);
    const std::string alphabet = many_firsts ? "abcdefghijklmnopqrstuvwxyz" : "tshcza";
    const std::size_t letters = many_firsts ? 9 + d.below(8) : d.chance(10) ? LETTER_SLOTS : 1 + d.below(20);
    for (std::size_t i = 0; i < letters; ++i)
        for (LETTER_TABLE* table : {&src.lower, &src.upper}) {
            std::string e;
            const std::size_t len = many_firsts && d.chance(80) ? 2 : 1 + d.below(4);
            while (e.size() < len) e += alphabet[d.below(alphabet.size())];
            if (table == &src.upper) e[0] = static_cast<char>(e[0] - 'a' + 'A');
            if (d.chance(3)) e.back() = d.chance(50) ? '\n' : static_cast<char>(0x80 + d.below(128));
            if (d.chance(5)) e[0] = static_cast<char>(0x80 + d.below(128));
            if (d.chance(3)) e[0] = "'#1@"[d.below(4)];  // a sign or a digit for a letter, as ь by an apostrophe
            put((*table)[i], e);
        }
    if (d.chance(10)) put(src.lower[d.below(letters)], "tshch");
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i) {
        put(dst.lower[i], std::string(1, static_cast<char>(0x80 + d.below(128))));
        put(dst.upper[i], std::string(1, static_cast<char>(0x80 + d.below(128))));
    }
    if (d.chance(10)) put(dst.upper[d.below(letters)], d.chance(50) ? "" : "ab");
    fixtures::order_tables(src, dst);
}

// Text of the source's letters, their first bytes, letters of its
// alphabet, the letters but for their last bytes, line feeds and spaces,
// and any byte.
std::string letter_text(DRAW& d, const CODEPAGE& src, std::size_t max_len) {
    std::vector<std::string> letters;
    for (const LETTER_TABLE* table : {&src.lower, &src.upper})
        for (const LETTER& e : *table)
            if (e[0] != '\0') letters.emplace_back(e);
    std::string in;
    const std::size_t len = letters.empty() ? 0 : d.below(max_len + 1);
    while (in.size() < len) {
        const std::uint64_t kind = d.below(100);
        const std::string& letter = letters[d.below(letters.size())];
        if (kind < 50)
            in += letter;
        else if (kind < 70)
            in += d.chance(50) ? letter[0] : "tshcz"[d.below(5)];
        else if (kind < 80)  // a letter but for its last byte, so that a longer one nearly matches
            in += letter.substr(0, letter.size() - 1);
        else if (kind < 90)
            in += d.chance(50) ? '\n' : ' ';
        else
            in += static_cast<char>(d.below(256));
    }
    in.resize(len);
    return in;
}

TEST(LetterKernels, EveryKernelRecodesLikeTheReferenceAtEveryAlignment) {
    std::uint64_t served = 0, classed = 0;
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        letter_pair(d, src, dst);
        static SEQ_TABLE table;
        build_seq_table(src, dst, table);
        served += table.letters.usable;
        classed += table.letters.usable && table.letters.classed;
        expect_alike_at_every_alignment(d, src, dst, letter_text(d, src, 700), table);
    });
    // Both kinds of table are the kernels' to serve often enough, and not all.
    EXPECT_GT(classed, CASES / 5);
    EXPECT_GT(served - classed, CASES / 50);
    EXPECT_LT(served, CASES);
}

TEST(LetterKernels, EveryKernelInReadsOfEverySizeGivesTheReferenceOutputAndMarks) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        letter_pair(d, src, dst);
        static SEQ_TABLE table;
        build_seq_table(src, dst, table);
        expect_alike_in_reads_of_every_size(d, src, dst, letter_text(d, src, 1500), table);
    });
}

// Recodes `in` from src to dst with every set of kernels and expects the
// reference's output; the records are ordered here.
void expect_every_kernel_alike(CODEPAGE src, CODEPAGE dst, const std::string& in, SEQ_TABLE& table) {
    fixtures::order_tables(src, dst);
    build_seq_table(src, dst, table);
    PROGRESS p = progress_start(false, 0);
    std::uint64_t marks = 0;
    const std::string want = reference::recode_sequences(src, dst, in, p, marks);
    const KERNELS* const best = table.kernels;
    for (const KERNELS* kernels : sets::kernel_sets()) {
        SCOPED_TRACE(kernels_name(*kernels));
        table.kernels = kernels;
        std::vector<std::uint8_t> out(in.size() * LETTER_LEN);
        PROGRESS q = progress_start(false, 0);
        const SEQ_RESULT r = recode_sequences(table, reinterpret_cast<const std::uint8_t*>(in.data()),
                                              in.size(), true, out.data(), q);
        ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.written)), want);
    }
    table.kernels = best;
}

// The shapes at the edges of what the kernels serve: 15 bytes at one place
// of the pairs are classes of their own, 16 are not (a 16th class would
// read as none, so that any byte before the pair's second would match it);
// a one-byte letter into 2 bytes or none, or an unknown character of 2
// bytes, leaves the table to the matcher. The text holds each letter, its
// bytes beside others, and bytes that no letter holds.
TEST(LetterKernels, TablesAtTheEdgeOfWhatTheKernelsServeAreServedOrLeftAndRecodedAlike) {
    const auto pairs_of = [](unsigned n, bool varied_first) {
        std::vector<std::string> letters;
        for (unsigned i = 0; i < n; ++i) {
            const char c = static_cast<char>('a' + i);
            letters.push_back(varied_first ? std::string{c, 'Q'} : std::string{'Q', c});
        }
        return letters;
    };
    const struct {
        const char* name;
        std::vector<std::string> letters;
        std::vector<std::string> into;  // the rest one byte each
        const char* unknown;
        bool usable, classed;
    } cases[] = {
        {"15 first bytes", pairs_of(15, true), {}, nullptr, true, true},
        {"16 first bytes", pairs_of(16, true), {}, nullptr, true, false},
        {"15 second bytes", pairs_of(15, false), {}, nullptr, true, true},
        {"16 second bytes", pairs_of(16, false), {}, nullptr, true, false},
        {"a one-byte letter into 2 bytes", {"Q", "ts", "tsh"}, {"ab"}, nullptr, false, false},
        {"a one-byte letter into none", {"Q", "ts", "tsh"}, {""}, nullptr, false, false},
        {"an unknown character of 2 bytes", {"Q", "ts", "tsh"}, {}, "??", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CODEPAGE src = fixtures::make_codepage("latin", {}, {}), dst = fixtures::make_codepage("one", {}, {});
        std::string in;
        for (std::size_t i = 0; i < c.letters.size(); ++i) {
            put(src.lower[i], c.letters[i]);
            put(dst.lower[i], i < c.into.size() ? c.into[i] : std::string(1, static_cast<char>(0x90 + i)));
        }
        if (c.unknown) {
            dst.has_unknown = true;
            put(dst.unknown, c.unknown);
        }
        while (in.size() < 700)
            for (const std::string& l : c.letters) in += l + "x" + l.back() + l[0] + "x\xF0" + l;
        static SEQ_TABLE table;
        expect_every_kernel_alike(src, dst, in, table);
        EXPECT_EQ(table.letters.usable, c.usable);
        EXPECT_EQ(table.letters.usable && table.letters.classed, c.classed);
    }
}

TEST(LetterKernels, TheTransliterationIntoTheCodepagesIsServedAndEveryKernelsAlike) {
    const CODEPAGE translit = fixtures::translit();
    for (const CODEPAGE& to : {fixtures::dos866(), fixtures::win1251(), fixtures::koi8()}) {
        // Every letter after every other, in both cases, and runs of "t",
        // "s" and "h" that cut "tsh", "ts" and "sh" every way.
        std::string in;
        for (std::size_t i = 0; i < LETTER_SLOTS; ++i)
            for (std::size_t j = 0; j < LETTER_SLOTS; ++j) {
                in += i % 2 ? translit.lower[i / 2] : translit.upper[i / 2];
                in += j % 3 ? translit.lower[j] : translit.upper[j];
                in += "tshtsshtth"[(i + j) % 10];
            }
        static SEQ_TABLE table;
        expect_every_kernel_alike(translit, to, in, table);
        EXPECT_TRUE(table.letters.usable);
        EXPECT_TRUE(table.letters.classed);
    }
}

// UTF-8 into the real codepages and the transliteration (whose letters
// write none to three bytes, щ three), and into 1251 with a row of its
// letters that counts up but for its last: every letter after every
// other, in runs of words that put each letter at every place of a block.
TEST(Utf8Kernels, TheRealCodepagesAndTheTransliterationFromUtf8AreEveryKernelsAlike) {
    const CODEPAGE utf8 = fixtures::utf8();
    CODEPAGE row_cut = fixtures::win1251();  // а to п count up but for п, the last of its row
    put(row_cut.lower[15], "\xB9");
    for (const CODEPAGE& to :
         {fixtures::win1251(), row_cut, fixtures::dos866(), fixtures::koi8(), fixtures::translit()}) {
        std::string in;
        for (std::size_t i = 0; i < 2 * LETTER_SLOTS; ++i)
            for (std::size_t j = 0; j < 2 * LETTER_SLOTS; ++j) {
                in += i % 2 ? utf8.lower[i / 2] : utf8.upper[i / 2];
                in += j % 3 ? utf8.lower[j / 2] : utf8.upper[j / 2];
                if ((i + j) % 7 == 0) in += (i + j) % 2 ? " " : ", ";
            }
        static SEQ_TABLE table;
        expect_every_kernel_alike(utf8, to, in, table);
        EXPECT_TRUE(table.utf8.usable);
    }
}

}  // namespace
}  // namespace tavo
