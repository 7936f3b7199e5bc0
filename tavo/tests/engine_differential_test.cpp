// The fast converters against the literal reference on seeded random tables
// and inputs. A failure names its seed, so it can be replayed alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_fixtures.h"
#include "engine_reference.h"
#include "feed_harness.h"
#include "kernel_sets.h"
#include "seeds.h"

namespace tavo {
namespace {

constexpr std::uint64_t CASES = 400;  // random cases per test
constexpr std::size_t INPUT_LIMIT = 600;

using fixtures::DRAW;
using fixtures::for_each_seed;

// A pool of a few bytes (0x01-0xFF, now and then a line feed) that table
// entries are drawn from, so that equal entries and prefixes are common.
std::string byte_pool(DRAW& d, bool high_only) {
    std::string pool;
    const std::size_t size = 2 + d.below(10);
    while (pool.size() < size) {
        unsigned b = 1 + static_cast<unsigned>(d.below(255));
        if (high_only && d.chance(80)) b |= 0x80;
        if (d.chance(5)) b = '\n';
        pool += static_cast<char>(b);
    }
    return pool;
}

// One random entry of 0 to `max_len` bytes, short ones most often; half of
// the longer ones extend an earlier entry of the table, making prefixes.
std::string random_entry(DRAW& d, const std::string& pool, std::size_t max_len, const LETTER* t, std::size_t slot) {
    std::size_t len = d.chance(20) ? 0 : 1 + d.below(d.chance(50) ? 2 : max_len);
    if (len > max_len) len = max_len;
    std::string e;
    if (slot > 0 && len > 1 && d.chance(50)) e = t[d.below(slot)];
    e.resize(std::min(e.size(), len));
    while (e.size() < len) e += pool[d.below(pool.size())];
    return e;
}

// Fills `used` slots of a table with random entries, copying earlier ones now and then.
void random_table(DRAW& d, LETTER* t, const std::string& pool, std::size_t max_len, std::size_t used) {
    for (std::size_t i = 0; i < used; ++i) {
        const std::string e = i > 0 && d.chance(15) ? std::string(t[d.below(i)]) : random_entry(d, pool, max_len, t, i);
        std::memset(t[i], 0, sizeof t[i]);
        std::memcpy(t[i], e.data(), e.size());
    }
}

// UTF-8 characters of every length, a combining mark and the BOM among
// them, for the UTF-8 steps and the fallbacks.
const std::vector<std::string> CHARACTERS = {"\xC3\xA9",     "\xD0\x96",         "\xCC\x81",
                                             "\xC2\xAB",     "\xE2\x80\x94",     "\xE2\x82\xAC",
                                             "\xEF\xBB\xBF", "\xF0\x9F\x98\x80", "\xF0\x9D\x90\x80"};

std::string random_character(DRAW& d) { return CHARACTERS[d.below(CHARACTERS.size())]; }

void put(char* field, const std::string& text) { std::memcpy(field, text.data(), text.size()); }

// What a codepage may say it lacks, now and then: the destination's
// unknown character and stand-ins, and, for a source read by sequences,
// UTF-8 text on either side, the source's fallbacks (of a character or of
// a character and a combining mark; to nothing, to a plain character, to
// one of the characters) and a character among its symbols.
void random_lacks(DRAW& d, CODEPAGE& src, CODEPAGE& dst, bool sequences, const std::string& dst_pool) {
    if (d.chance(50)) {
        dst.has_unknown = true;
        random_table(d, &dst.unknown, dst_pool, 3, 1);
    }
    if (d.chance(40)) random_table(d, dst.standin, dst_pool, LETTER_LEN, SYMBOL_SLOTS);
    if (!sequences) return;
    if (d.chance(50)) std::strcpy(src.encoding, ENCODING_UTF8);
    if (d.chance(25)) std::strcpy(dst.encoding, ENCODING_UTF8);
    if (d.chance(30)) put(src.symbol[d.below(SYMBOL_SLOTS)], random_character(d));
    if (!text_is_utf8(src) || d.chance(30)) return;
    for (std::size_t k = 0, n = 1 + d.below(12); k < n; ++k) {
        FALLBACK& f = src.fallback[d.below(FALLBACK_SLOTS)];
        std::memset(f, 0, sizeof f);
        std::string from = random_character(d);
        if (from.size() == 2 && d.chance(30)) from += "\xCC\x81";  // a letter and a mark that spell one
        put(f, from);
        const std::uint64_t to = d.below(3);
        if (to == 1) f[UTF8_MAX] = static_cast<char>('a' + d.below(26));
        if (to == 2) put(f + UTF8_MAX, random_character(d));
    }
}

// A source and destination pair; source entries up to `src_max` bytes. Half
// of the pairs have symbol tables too, drawn from the same pools, so that
// their entries tie with and prefix the letters'.
void random_pair(DRAW& d, std::size_t src_max, CODEPAGE& src, CODEPAGE& dst) {
    src = fixtures::make_codepage("src", {}, {});
    dst = fixtures::make_codepage("dst", {}, {});
    const std::string pool = byte_pool(d, src_max == 1), dst_pool = byte_pool(d, false);
    random_table(d, src.lower, pool, src_max, 1 + d.below(LETTER_SLOTS));
    random_table(d, src.upper, pool, src_max, 1 + d.below(LETTER_SLOTS));
    random_table(d, dst.lower, dst_pool, LETTER_LEN, LETTER_SLOTS);
    random_table(d, dst.upper, dst_pool, LETTER_LEN, LETTER_SLOTS);
    if (d.chance(50)) {
        random_table(d, src.symbol, pool, src_max, 1 + d.below(SYMBOL_SLOTS));
        random_table(d, dst.symbol, dst_pool, LETTER_LEN, SYMBOL_SLOTS);
    }
    random_lacks(d, src, dst, src_max > 1, dst_pool);
}

// A random source entry of any table.
const char* random_source_entry(DRAW& d, const CODEPAGE& src) {
    const std::uint64_t table = d.below(3);
    if (table == 2) return src.symbol[d.below(SYMBOL_SLOTS)];
    return table == 0 ? src.lower[d.below(LETTER_SLOTS)] : src.upper[d.below(LETTER_SLOTS)];
}

// Input of random length: source entries strung together, bytes of the
// pool, line feeds, zeros and any byte.
std::string random_input(DRAW& d, const CODEPAGE& src, std::size_t max_len) {
    std::string in;
    const std::size_t len = d.below(max_len + 1);
    while (in.size() < len) {
        const std::uint64_t kind = d.below(100);
        const std::size_t slot = d.below(LETTER_SLOTS);
        if (kind < 45) in += random_source_entry(d, src);
        else if (kind < 60) in += '\n';
        else if (kind < 65) in += '\0';
        else if (kind < 75) in += src.lower[slot][0] ? src.lower[slot][0] : 'x';
        else if (kind < 85) in += random_character(d);
        else in += static_cast<char>(d.below(256));
    }
    in.resize(len);
    return in;
}

// A progress state: measured by the input's size, or by some other size, or unmeasured.
PROGRESS random_progress(DRAW& d, std::size_t input_size) {
    const std::uint64_t kind = d.below(10);
    if (kind == 0) return progress_start(false, 0);
    return progress_start(true, kind < 6 ? input_size : d.below(4 * INPUT_LIMIT));
}

// The bytes of a string in a vector of exactly their size, so that a read
// past the end shows under the address sanitizer.
std::vector<std::uint8_t> exact(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// Reads of random size, 1 up to what the loop asks for.
std::size_t random_piece(void* draw, std::size_t asked) { return 1 + static_cast<DRAW*>(draw)->below(asked); }

// The engine's read loop over `in` in reads of random size, through an input
// buffer of `capacity` bytes and slices of LETTER_LEN to `capacity` bytes.
template <class TABLE>
harness::FED in_random_reads(DRAW& d, void (*loop)(const TABLE&, const FEED&, PROGRESS&), const TABLE& table,
                             const std::string& in, std::size_t capacity, PROGRESS& progress) {
    const std::size_t slice = LETTER_LEN + d.below(capacity - LETTER_LEN + 1);
    return harness::feed_text(loop, table, harness::TEXT_SOURCE{in, random_piece, &d}, capacity, slice, progress);
}

// The engine's read loop over a random input of `src`, in random reads,
// gives the reference's output, marks and final counter.
template <class TABLE>
void expect_split_reads_like_reference(DRAW& d, void (*loop)(const TABLE&, const FEED&, PROGRESS&),
                                       const TABLE& table, const CODEPAGE& src, const CODEPAGE& dst,
                                       std::string (*reference_of)(const CODEPAGE&, const CODEPAGE&,
                                                                   const std::string&, PROGRESS&, std::uint64_t&)) {
    const std::string in = random_input(d, src, INPUT_LIMIT);
    PROGRESS p = random_progress(d, in.size()), q = p;
    std::uint64_t want_marks = 0;
    const std::string want = reference_of(src, dst, in, p, want_marks);
    const std::size_t capacity = LETTER_LEN + d.below(d.chance(50) ? 8 : 100);
    const harness::FED fed = in_random_reads(d, loop, table, in, capacity, q);
    ASSERT_EQ(fed.out, want) << "capacity " << capacity;
    EXPECT_EQ(fed.marks, want_marks);
    EXPECT_EQ(q.counter, p.counter);
}

TEST(ByteDifferential, TableMatchesTheSlotSearchForEveryByte) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        random_pair(d, 1, src, dst);
        BYTE_TABLE table;
        build_byte_table(src, dst, table);
        bool single = true;
        for (unsigned b = 0; b < 256; ++b) {
            const std::string want = reference::byte_replacement(src, dst, static_cast<std::uint8_t>(b));
            ASSERT_EQ(std::string(table.rep[b].bytes, table.rep[b].bytes + table.rep[b].len), want) << b;
            ASSERT_EQ(table.loss[b], reference::byte_loss(src, dst, static_cast<std::uint8_t>(b))) << b;
            single = single && want.size() == 1;
        }
        EXPECT_EQ(table.all_one_byte, single);
    });
}

TEST(ByteDifferential, EveryKernelMapsLikeTheReferenceInPlaceAndBetweenBuffers) {
    for (const KERNELS* kernels : sets::kernel_sets()) {
        SCOPED_TRACE(kernels_name(*kernels));
        for_each_seed(CASES, [&](DRAW& d) {
            CODEPAGE src = fixtures::make_codepage("src", {}, {}), dst = src;
            random_table(d, src.lower, byte_pool(d, true), 1, LETTER_SLOTS);
            random_table(d, src.upper, byte_pool(d, true), 1, LETTER_SLOTS);
            for (std::size_t i = 0; i < LETTER_SLOTS; ++i) {  // one byte each, so the table is single
                dst.lower[i][0] = static_cast<char>(1 + d.below(255));
                dst.upper[i][0] = static_cast<char>(1 + d.below(255));
            }
            BYTE_TABLE table;
            build_byte_table(src, dst, table);
            ASSERT_TRUE(table.all_one_byte);
            table.kernels = kernels;
            const std::string in = d.chance(70) ? random_input(d, src, INPUT_LIMIT) : std::string(d.below(200), 'a');
            PROGRESS unmeasured = progress_start(false, 0);
            std::uint64_t marks = 0;
            const std::string want = reference::recode_bytes(src, dst, in, unmeasured, marks);
            std::vector<std::uint8_t> out(in.size());
            map_bytes(table, exact(in).data(), in.size(), out.data());
            ASSERT_EQ(std::string(out.begin(), out.end()), want);
            std::string buf = in;
            map_bytes(table, reinterpret_cast<std::uint8_t*>(buf.data()), buf.size(),
                      reinterpret_cast<std::uint8_t*>(buf.data()));
            ASSERT_EQ(buf, want);
        });
    }
}

TEST(ByteDifferential, RecodeBytesWritesTheReferenceOutputWithinItsRoom) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        random_pair(d, 1, src, dst);
        BYTE_TABLE table;
        build_byte_table(src, dst, table);
        const std::string in = random_input(d, src, INPUT_LIMIT);
        PROGRESS p = random_progress(d, in.size()), q = p;
        std::uint64_t want_marks = 0;
        const std::string want = reference::recode_bytes(src, dst, in, p, want_marks);
        // Room for exactly n * LETTER_LEN bytes, and a guard behind it.
        std::vector<std::uint8_t> out(in.size() * LETTER_LEN + 8, 0xA5);
        const std::size_t n = recode_bytes(table, exact(in).data(), in.size(), out.data());
        ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), want);
        for (std::size_t i = in.size() * LETTER_LEN; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5);
        EXPECT_EQ(byte_marks(q, in.size()), want_marks);
        EXPECT_EQ(q.counter, p.counter);
    });
}

TEST(ByteDifferential, SplitReadsGiveTheSameOutputAndMarksWithEveryKernel) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        random_pair(d, 1, src, dst);
        const bool table_single = d.chance(40);
        if (table_single)  // one byte each: the table is single and recodes in place
            for (std::size_t i = 0; i < LETTER_SLOTS; ++i) {
                std::memset(dst.lower[i], 0, sizeof dst.lower[i]);
                std::memset(dst.upper[i], 0, sizeof dst.upper[i]);
                dst.lower[i][0] = static_cast<char>(1 + d.below(255));
                dst.upper[i][0] = static_cast<char>(1 + d.below(255));
            }
        if (table_single)
            for (auto& e : dst.symbol) {
                std::memset(e, 0, sizeof e);
                e[0] = static_cast<char>(1 + d.below(255));
            }
        BYTE_TABLE table;
        build_byte_table(src, dst, table);
        SCOPED_TRACE(table.all_one_byte ? "single" : "wide");
        for (const KERNELS* kernels : sets::kernel_sets()) {  // each on the same input and reads
            SCOPED_TRACE(kernels_name(*kernels));
            table.kernels = kernels;
            DRAW same = d;
            expect_split_reads_like_reference(same, feed_bytes, table, src, dst, reference::recode_bytes);
            if (::testing::Test::HasFatalFailure()) return;
        }
    });
}

TEST(ByteDifferential, ByteMarksInPiecesCountLikeOneStepPerByte) {
    for_each_seed(CASES, [&](DRAW& d) {
        PROGRESS fast{true, d.below(d.chance(30) ? 4 : 200), 0};
        fast.counter = d.below(fast.interval + 3);  // now and then past the interval
        PROGRESS slow = fast;
        std::uint64_t want = 0, got = 0;
        for (std::uint64_t piece = 0; piece < 8; ++piece) {
            const std::uint64_t n = d.below(3 * fast.interval + 5);
            for (std::uint64_t i = 0; i < n; ++i) want += reference::byte_step_marks(slow) ? 1 : 0;
            got += byte_marks(fast, n);
            ASSERT_EQ(got, want);
            ASSERT_EQ(fast.counter, slow.counter);
        }
    });
}

TEST(SequenceDifferential, TableMatchesTheFullScanInOneCall) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        random_pair(d, LETTER_LEN, src, dst);
        if (d.chance(50)) fixtures::order_tables(src, dst);
        SEQ_TABLE table;
        build_seq_table(src, dst, table);
        const std::string in = random_input(d, src, INPUT_LIMIT);
        PROGRESS p = random_progress(d, in.size()), q = p;
        std::uint64_t want_marks = 0;
        const std::string want = reference::recode_sequences(src, dst, in, p, want_marks);
        std::vector<std::uint8_t> out(in.size() * LETTER_LEN);  // exact room
        const SEQ_RESULT r = recode_sequences(table, exact(in).data(), in.size(), true, out.data(), q);
        ASSERT_EQ(r.consumed, in.size());
        ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.written)), want);
        EXPECT_EQ(r.marks, want_marks);
        EXPECT_EQ(q.counter, p.counter);
    });
}

// The loops that look for a lost character stop at the first one, where
// the reference finds it, and where there is none write what it writes.
template <class TABLE>
void expect_first_loss_like_reference(DRAW& d, void (*loop)(const TABLE&, const FEED&, PROGRESS&, LOSS_AT&),
                                      const TABLE& table, const CODEPAGE& src, const CODEPAGE& dst,
                                      bool sequences) {
    const std::string in = random_input(d, src, INPUT_LIMIT);
    const LOSS_AT want = reference::first_loss(src, dst, in, sequences);
    PROGRESS p = progress_start(false, 0);
    const std::size_t capacity = LETTER_LEN + d.below(d.chance(50) ? 8 : 100);
    const std::size_t slice = LETTER_LEN + d.below(capacity - LETTER_LEN + 1);
    LOSS_AT got;
    const harness::FED fed =
        harness::feed_text(loop, table, harness::TEXT_SOURCE{in, random_piece, &d}, capacity, slice, p, got);
    ASSERT_EQ(got.loss, want.loss) << "capacity " << capacity;
    ASSERT_EQ(got.line, want.line);
    ASSERT_EQ(got.column, want.column);
    if (want.loss != LOSS::NONE) return;
    std::uint64_t marks = 0;
    PROGRESS q = progress_start(false, 0);
    EXPECT_EQ(fed.out, sequences ? reference::recode_sequences(src, dst, in, q, marks)
                                 : reference::recode_bytes(src, dst, in, q, marks));
}

TEST(ByteDifferential, TheFirstLossIsWhereTheReferenceFindsIt) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        random_pair(d, 1, src, dst);
        BYTE_TABLE table;
        build_byte_table(src, dst, table);
        expect_first_loss_like_reference(d, feed_bytes_strict, table, src, dst, false);
    });
}

TEST(SequenceDifferential, TheFirstLossIsWhereTheReferenceFindsIt) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        random_pair(d, LETTER_LEN, src, dst);
        fixtures::order_tables(src, dst);
        SEQ_TABLE table;
        build_seq_table(src, dst, table);
        expect_first_loss_like_reference(d, feed_sequences_strict, table, src, dst, true);
    });
}

TEST(SequenceDifferential, SplitReadsGiveTheSameOutputAndMarks) {
    for_each_seed(CASES, [&](DRAW& d) {
        CODEPAGE src, dst;
        random_pair(d, LETTER_LEN, src, dst);
        fixtures::order_tables(src, dst);
        SEQ_TABLE table;
        build_seq_table(src, dst, table);
        expect_split_reads_like_reference(d, feed_sequences, table, src, dst, reference::recode_sequences);
    });
}

}  // namespace
}  // namespace tavo
