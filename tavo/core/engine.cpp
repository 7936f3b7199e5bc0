// The recoding engine's converters. The one-byte map has a scalar form and
// x86-64 vector forms chosen at run time; the variable-length byte converter
// and the sequence matcher are table lookups with whole 8-byte stores.
#include "engine.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavo {
namespace {

// The number of characters of a letter entry (at most LETTER_LEN).
std::size_t entry_len(const LETTER& entry) {
    std::size_t len = 0;
    while (len < LETTER_LEN && entry[len] != '\0') ++len;
    return len;
}

// The replacement that writes a letter entry: its bytes, none when empty.
REPLACEMENT replacement_of(const LETTER& entry) {
    REPLACEMENT rep{};
    rep.len = static_cast<std::uint8_t>(entry_len(entry));
    for (std::size_t i = 0; i < rep.len; ++i) rep.bytes[i] = static_cast<std::uint8_t>(entry[i]);
    return rep;
}

// The replacement that copies one byte unchanged.
REPLACEMENT identity_of(unsigned byte) {
    REPLACEMENT rep{};
    rep.bytes[0] = static_cast<std::uint8_t>(byte);
    rep.len = 1;
    return rep;
}

// Entry `order` of the search order: lower slots 0..63, then upper 0..63,
// then symbol slots 0..SYMBOL_SLOTS - 1.
const LETTER& entry_at(const CODEPAGE& cp, std::size_t order) {
    if (order < LETTER_SLOTS) return cp.lower[order];
    if (order < 2 * LETTER_SLOTS) return cp.upper[order - LETTER_SLOTS];
    return cp.symbol[order - 2 * LETTER_SLOTS];
}

// Up to 8 bytes as a word in memory order, zero behind them; the loop stays
// short (the tails that use it hold fewer than 8 bytes).
std::uint64_t word_of(const std::uint8_t* bytes, std::size_t len) {
    std::uint8_t buf[8] = {};
    for (std::size_t i = 0; i < len && i < 8; ++i) buf[i] = bytes[i];
    std::uint64_t word;
    std::memcpy(&word, buf, 8);
    return word;
}

// A word of 0xFF over the first `len` bytes in memory order, zero behind.
std::uint64_t mask_of(std::size_t len) {
    const std::uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return word_of(ones, len);
}

// A replacement record as one word, to be stored whole at the output.
std::uint64_t record_of(const REPLACEMENT& rep) {
    std::uint64_t word;
    std::memcpy(&word, &rep, sizeof word);
    return word;
}

// The length byte of a record loaded as a word: its last byte in memory.
unsigned length_of(std::uint64_t record) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<unsigned>(record >> 56);
    return static_cast<unsigned>(record & 0xFF);
}

// Maps bytes one at a time, four to a round.
void map_scalar(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint8_t a = map[in[i]], b = map[in[i + 1]];
        const std::uint8_t c = map[in[i + 2]], d = map[in[i + 3]];
        out[i] = a;
        out[i + 1] = b;
        out[i + 2] = c;
        out[i + 3] = d;
    }
    for (; i < n; ++i) out[i] = map[in[i]];
}

#if defined(__x86_64__)
// The vector map looks up bytes 0x80..0xFF in eight 16-byte tables, one per
// high nibble. Flipping bit 7 turns byte 0x80 + 16h + l into index 16h + l;
// `pshufb` on index - 16k yields table k at l when k <= h and 0 when k > h
// (bit 7 of the index is set then). Table k holds the XOR of the map's rows
// k and k - 1, so the XOR over k = 0..h leaves row h. Bytes below 0x80 are
// taken from the input instead.
//
// Format of `delta`: delta[k][l] = map[0x80 + 16k + l] ^ map[0x80 + 16(k-1) + l],
// with row -1 read as zero.
void build_delta(const std::uint8_t* map, std::uint8_t delta[8][16]) {
    for (unsigned k = 0; k < 8; ++k)
        for (unsigned l = 0; l < 16; ++l) {
            const unsigned row = 0x80 + 16 * k + l;
            const std::uint8_t below = k == 0 ? 0 : map[row - 16];
            delta[k][l] = static_cast<std::uint8_t>(map[row] ^ below);
        }
}

// One 16-byte block through the eight tables (bytes below 0x80 still wrong).
__attribute__((target("ssse3"))) __m128i lookup_high_16(const __m128i* tab, __m128i x) {
    __m128i idx = _mm_xor_si128(x, _mm_set1_epi8(static_cast<char>(0x80)));
    __m128i r = _mm_shuffle_epi8(tab[0], idx);
    for (int k = 1; k < 8; ++k) {
        idx = _mm_sub_epi8(idx, _mm_set1_epi8(0x10));
        r = _mm_xor_si128(r, _mm_shuffle_epi8(tab[k], idx));
    }
    return r;
}

// Maps 16 bytes to a round; a block without a byte of 0x80 or above is only
// copied (and not even that in place).
__attribute__((target("ssse3"))) void map_ssse3(const std::uint8_t* map, const std::uint8_t* in,
                                                 std::size_t n, std::uint8_t* out) {
    std::uint8_t delta[8][16];
    build_delta(map, delta);
    __m128i tab[8];
    for (int k = 0; k < 8; ++k) tab[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(delta[k]));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i y = x;
        if (_mm_movemask_epi8(x) != 0) {
            const __m128i high = _mm_cmplt_epi8(x, _mm_setzero_si128());
            y = _mm_or_si128(_mm_and_si128(high, lookup_high_16(tab, x)), _mm_andnot_si128(high, x));
        } else if (in == out) {
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), y);
    }
    map_scalar(map, in + i, n - i, out + i);
}

// One 32-byte block through the eight tables, bytes below 0x80 kept.
__attribute__((target("avx2"))) __m256i lookup_32(const __m256i* tab, __m256i x) {
    __m256i idx = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i r = _mm256_shuffle_epi8(tab[0], idx);
    for (int k = 1; k < 8; ++k) {
        idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(tab[k], idx));
    }
    return _mm256_blendv_epi8(x, r, x);
}

// Maps 32 bytes to a round; a block without a byte of 0x80 or above is only
// copied (and not even that in place).
__attribute__((target("avx2"))) void map_avx2(const std::uint8_t* map, const std::uint8_t* in,
                                               std::size_t n, std::uint8_t* out) {
    std::uint8_t delta[8][16];
    build_delta(map, delta);
    __m256i tab[8];
    for (int k = 0; k < 8; ++k)
        tab[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(delta[k])));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        __m256i y = x;
        if (_mm256_movemask_epi8(x) != 0) {
            y = lookup_32(tab, x);
        } else if (in == out) {
            continue;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), y);
    }
    map_scalar(map, in + i, n - i, out + i);
}
#endif

// The best kernel this processor runs.
BYTE_KERNEL best_kernel() {
    if (byte_kernel_available(BYTE_KERNEL::AVX2)) return BYTE_KERNEL::AVX2;
    if (byte_kernel_available(BYTE_KERNEL::SSSE3)) return BYTE_KERNEL::SSSE3;
    return BYTE_KERNEL::SCALAR;
}

// Gives a byte of 0x80 or above the destination entry of the first source
// entry that begins with it; `taken` marks the bytes already given one.
void claim_byte(BYTE_TABLE& table, bool* taken, const LETTER& src, const LETTER& dst) {
    const auto b = static_cast<std::uint8_t>(src[0]);
    if (b < 0x80 || taken[b]) return;  // bytes below 0x80 (and empty entries) copy through
    taken[b] = true;
    table.rep[b] = replacement_of(dst);
}

// Whether a source entry can take part in a sequence step: 2 or more bytes
// and no line feed before its last byte, past which no window reaches.
bool is_candidate(const LETTER& entry, std::size_t len) {
    if (len < 2) return false;
    for (std::size_t i = 0; i + 1 < len; ++i)
        if (entry[i] == '\n') return false;
    return true;
}

// The candidates as collected, before they are grouped by first pair.
struct collected {
    std::size_t count = 0;
    unsigned pair[SEARCH_ORDER];  // first two bytes of each, b0 + 256 * b1
    std::uint64_t key[SEARCH_ORDER];
    std::uint8_t len[SEARCH_ORDER];
    REPLACEMENT rep[SEARCH_ORDER];
};

// Whether a collected candidate already holds this text; a later equal text
// never wins, so it is left out.
bool holds_text(const collected& c, std::uint64_t key, std::size_t len) {
    for (std::size_t i = 0; i < c.count; ++i)
        if (c.len[i] == len && c.key[i] == key) return true;
    return false;
}

// Collects the candidates longest first, then in search order, each text once.
void collect_candidates(const CODEPAGE& src, const CODEPAGE& dst, collected& c) {
    for (std::size_t len = LETTER_LEN; len >= 2; --len)
        for (std::size_t o = 0; o < SEARCH_ORDER; ++o) {
            const LETTER& e = entry_at(src, o);
            if (entry_len(e) != len || !is_candidate(e, len)) continue;
            const std::uint64_t key = word_of(reinterpret_cast<const std::uint8_t*>(e), len);
            if (holds_text(c, key, len)) continue;
            c.pair[c.count] = static_cast<std::uint8_t>(e[0]) | static_cast<unsigned>(static_cast<std::uint8_t>(e[1])) << 8;
            c.key[c.count] = key;
            c.len[c.count] = static_cast<std::uint8_t>(len);
            c.rep[c.count++] = replacement_of(entry_at(dst, o));
        }
}

// Puts the collected candidates into the table grouped by pair, keeping
// their order within a group (a stable counting sort over the groups,
// numbered as their pairs first occur), and points each pair at its group.
void group_by_pair(SEQ_TABLE& t, const collected& c) {
    std::uint16_t group[SEARCH_ORDER];             // of each collected candidate
    std::size_t begin[SEARCH_ORDER + 1] = {};      // of each group
    std::size_t groups = 0;
    for (std::size_t i = 0; i < c.count; ++i) {
        std::uint16_t& number = t.pair_first[c.pair[i]];  // 1 + the group's number, for now
        if (number == 0) number = static_cast<std::uint16_t>(++groups);
        group[i] = static_cast<std::uint16_t>(number - 1);
        ++begin[group[i] + 1];
    }
    for (std::size_t g = 0; g < groups; ++g) begin[g + 1] += begin[g];
    std::size_t next[SEARCH_ORDER];
    std::copy(begin, begin + groups, next);
    for (std::size_t i = 0; i < c.count; ++i) {
        const std::size_t to = next[group[i]]++;
        const bool more = to + 1 < begin[group[i] + 1];
        t.candidate[to] = SEQ_CANDIDATE{c.key[i], mask_of(c.len[i]), c.rep[i], c.len[i], more};
    }
    for (std::size_t i = 0; i < c.count; ++i) {
        const std::size_t first = begin[group[i]];
        const bool sure = t.candidate[first].len == 2;  // then alone in its group
        t.pair_first[c.pair[i]] = static_cast<std::uint16_t>(sure ? SEQ_PAIR_SURE | first : 1 + first);
    }
}

// The pair index of the two bytes at p: p[0] + 256 * p[1].
unsigned pair_at(const std::uint8_t* p) {
    std::uint16_t pair;
    std::memcpy(&pair, p, sizeof pair);
    if constexpr (std::endian::native == std::endian::little) return pair;
    return static_cast<unsigned>(pair >> 8 | (pair & 0xFF) << 8);
}

// The first candidate from `first` on within its group that the next
// bytes `w` begin with (zero past the data; no entry holds a zero byte, so
// the padding never matches): its record, and in `consumed` its length;
// else `single` and 1.
std::uint64_t match_group(const SEQ_TABLE& t, unsigned first, std::uint64_t w, std::uint64_t single,
                          unsigned& consumed) {
    for (const SEQ_CANDIDATE* c = &t.candidate[first];; ++c) {
        if ((w & c->mask) == c->key) {
            consumed = c->len;
            return record_of(c->rep);
        }
        if (!c->more) return single;
    }
}

// The first candidate of the group a non-zero pair entry points at.
inline unsigned group_start(unsigned entry) { return entry & SEQ_PAIR_SURE ? entry & ~SEQ_PAIR_SURE : entry - 1; }

// One step at p, with whole 8-byte loads, for data that reaches at least 7
// bytes past p: the record to store and in `consumed` what it uses up. The
// two common steps (no candidate; a lone 2-byte one, every UTF-8 letter)
// advance by a constant behind a branch, which the processor predicts
// instead of waiting for the table (measured: a branchless select of the
// two ran UTF-8 and the transliteration at half the speed).
inline std::uint64_t word_step(const SEQ_TABLE& t, const std::uint8_t* at, unsigned& consumed) {
    const unsigned entry = t.pair_first[pair_at(at)];
    if (entry == 0) {
        consumed = 1;
        return record_of(t.single[at[0]]);
    }
    if (entry & SEQ_PAIR_SURE) {  // alone in its group, and the pair is the whole entry
        consumed = 2;
        return record_of(t.candidate[group_start(entry)].rep);
    }
    std::uint64_t window;
    std::memcpy(&window, at, 8);
    consumed = 1;
    return match_group(t, group_start(entry), window, record_of(t.single[at[0]]), consumed);
}

// Steps from p while p < stop, where stop + 7 <= n keeps every window and
// load inside the data; the output stays within 7 bytes per consumed byte,
// so each whole 8-byte store fits the room of 7 * n. Advances p and w.
inline void word_steps(const SEQ_TABLE& t, const std::uint8_t* in, std::uint8_t* out, std::size_t stop,
                       std::size_t& p, std::size_t& w) {
    while (p < stop) {
        unsigned consumed;
        const std::uint64_t record = word_step(t, in + p, consumed);
        std::memcpy(out + w, &record, sizeof record);
        w += length_of(record);
        p += consumed;
    }
}

// Whether the window at a position with `left` bytes of data behind it lies
// wholly inside them: it holds LETTER_LEN bytes or ends at a line feed.
bool window_is_whole(const std::uint8_t* p, std::size_t left) {
    if (left >= LETTER_LEN) return true;
    for (std::size_t i = 0; i < left; ++i)
        if (p[i] == '\n') return true;
    return false;
}

// Sequence progress within one call, kept as the input offset at which the
// counter reaches the interval: the step loop then compares offsets instead
// of carrying the counter through every step, with the same marks and the
// same final counter as adding each step's length and giving a mark (and a
// reset to 0) whenever the counter reaches the interval.
struct mark_clock {
    std::uint64_t due;    // the offset whose step end gives the next mark
    std::uint64_t marks;  // marks given so far
};

mark_clock clock_start(const PROGRESS& p) {
    if (!p.measured) return mark_clock{UINT64_MAX, 0};
    return mark_clock{p.counter >= p.interval ? 0 : p.interval - p.counter, 0};
}

// Counts the step that ended at offset `end`.
inline void clock_step(mark_clock& c, const PROGRESS& p, std::uint64_t end) {
    if (end < c.due) return;
    ++c.marks;
    c.due = end + p.interval;
}

// Puts the counter where `steps_end` leaves it, when a step was taken.
void clock_stop(const mark_clock& c, PROGRESS& p, std::uint64_t steps_end) {
    if (p.measured && steps_end > 0) p.counter = steps_end + p.interval - c.due;
}

}  // namespace

void build_byte_table(const CODEPAGE& src, const CODEPAGE& dst, BYTE_TABLE& table) {
    bool taken[256] = {};
    for (unsigned b = 0; b < 256; ++b) table.rep[b] = identity_of(b);
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i) {
        claim_byte(table, taken, src.lower[i], dst.lower[i]);
        claim_byte(table, taken, src.upper[i], dst.upper[i]);
    }
    for (std::size_t i = 0; i < SYMBOL_SLOTS; ++i) claim_byte(table, taken, src.symbol[i], dst.symbol[i]);
    table.single = true;
    for (unsigned b = 0; b < 256; ++b) {
        table.single = table.single && table.rep[b].len == 1;
        table.map[b] = table.rep[b].bytes[0];
    }
    table.kernel = best_kernel();
}

bool byte_kernel_available(BYTE_KERNEL kernel) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (kernel == BYTE_KERNEL::AVX2) return __builtin_cpu_supports("avx2");
    if (kernel == BYTE_KERNEL::SSSE3) return __builtin_cpu_supports("ssse3");
#endif
    return kernel == BYTE_KERNEL::SCALAR;
}

void map_bytes(BYTE_KERNEL kernel, const BYTE_TABLE& table, const std::uint8_t* in, std::size_t n,
               std::uint8_t* out) {
#if defined(__x86_64__)
    if (kernel == BYTE_KERNEL::AVX2) return map_avx2(table.map, in, n, out);
    if (kernel == BYTE_KERNEL::SSSE3) return map_ssse3(table.map, in, n, out);
#endif
    map_scalar(table.map, in, n, out);
}

void recode_bytes_in_place(const BYTE_TABLE& table, std::uint8_t* buf, std::size_t n) {
    map_bytes(table.kernel, table, buf, n, buf);
}

// Every byte stores its whole 8-byte record and advances by the record's
// length. The record for byte i ends by 7 * i + 8, inside the room of 7 * n
// while i + 2 <= n; the last byte is copied exactly.
std::size_t recode_bytes(const BYTE_TABLE& table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out) {
    std::size_t w = 0, i = 0;
    for (; i + 2 <= n; ++i) {
        const std::uint64_t record = record_of(table.rep[in[i]]);
        std::memcpy(out + w, &record, sizeof record);
        w += length_of(record);
    }
    for (; i < n; ++i) {
        const REPLACEMENT& rep = table.rep[in[i]];
        for (std::size_t k = 0; k < rep.len; ++k) out[w + k] = rep.bytes[k];
        w += rep.len;
    }
    return w;
}

PROGRESS progress_start(bool measured, std::uint64_t size) {
    const std::uint64_t interval = size / MARKS;
    return PROGRESS{measured, interval, interval / 2};
}

// The counter reaches the interval on byte interval - counter + 1, and then
// every interval + 1 bytes.
std::uint64_t byte_marks(PROGRESS& p, std::uint64_t n) {
    if (!p.measured) return 0;
    if (p.counter > p.interval) {  // past the interval it never equals it again
        p.counter += n;
        return 0;
    }
    const std::uint64_t to_first = p.interval - p.counter + 1;
    if (n < to_first) {
        p.counter += n;
        return 0;
    }
    const std::uint64_t period = p.interval + 1;
    const std::uint64_t rest = n - to_first;
    p.counter = rest % period;
    return 1 + rest / period;
}

void build_seq_table(const CODEPAGE& src, const CODEPAGE& dst, SEQ_TABLE& table) {
    std::memset(&table, 0, sizeof table);  // in place: the table is too large for a temporary
    bool taken[256] = {};
    for (unsigned b = 0; b < 256; ++b) table.single[b] = identity_of(b);
    for (std::size_t o = 0; o < SEARCH_ORDER; ++o) {
        const LETTER& e = entry_at(src, o);
        const auto b = static_cast<std::uint8_t>(e[0]);
        if (entry_len(e) != 1 || taken[b]) continue;
        taken[b] = true;
        table.single[b] = replacement_of(entry_at(dst, o));
    }
    collected candidates;
    collect_candidates(src, dst, candidates);
    group_by_pair(table, candidates);
}

// While 8 bytes are left, runs of whole-word steps, each up to the next mark
// (at least one step, as every step marks when the interval is 0); then the
// last bytes, loaded and stored exactly.
SEQ_RESULT recode_sequences(const SEQ_TABLE& table, const std::uint8_t* in, std::size_t n,
                            bool final, std::uint8_t* out, PROGRESS& progress) {
    mark_clock clock = clock_start(progress);
    std::size_t p = 0, w = 0;
    while (p + 8 <= n) {
        const std::uint64_t due = std::max<std::uint64_t>(clock.due, p + 1);
        word_steps(table, in, out, static_cast<std::size_t>(std::min<std::uint64_t>(n - 7, due)), p, w);
        clock_step(clock, progress, p);
    }
    while (p < n && (final || window_is_whole(in + p, n - p))) {
        const unsigned b0 = in[p], b1 = n - p > 1 ? in[p + 1] : 0;  // no candidate holds a zero byte
        unsigned consumed = 1;
        const unsigned entry = table.pair_first[b0 | b1 << 8];
        const std::uint64_t single = record_of(table.single[b0]);
        std::uint64_t record = single;
        if (entry != 0)  // 0: no candidate begins with this pair
            record = match_group(table, group_start(entry), word_of(in + p, n - p), single, consumed);
        std::memcpy(out + w, &record, length_of(record));
        w += length_of(record);
        p += consumed;
        clock_step(clock, progress, p);
    }
    clock_stop(clock, progress, p);
    return SEQ_RESULT{p, w, clock.marks};
}

void feed_bytes(const BYTE_TABLE& table, const FEED& feed, PROGRESS& progress) {
    while (const std::size_t n = feed.fill(feed.source, feed.in, feed.read_size)) {
        const std::uint64_t marks = byte_marks(progress, n);
        if (table.single) {
            recode_bytes_in_place(table, feed.in, n);
            feed.sink(feed.target, feed.in, n, marks);
            continue;
        }
        for (std::size_t at = 0; at < n; at += feed.slice) {
            const std::size_t len = std::min(feed.slice, n - at);
            const std::size_t w = recode_bytes(table, feed.in + at, len, feed.out);
            feed.sink(feed.target, feed.out, w, at + len == n ? marks : 0);
        }
    }
}

// The input buffer holds [0, len). After the slices of a read only bytes
// that a window could still reach past lie unconsumed: fewer than
// LETTER_LEN, so the next fill always has room.
void feed_sequences(const SEQ_TABLE& table, const FEED& feed, PROGRESS& progress) {
    std::size_t len = 0;
    for (bool end = false; !end;) {
        const std::size_t got = feed.fill(feed.source, feed.in + len, feed.read_size - len);
        end = got == 0;
        len += got;
        std::size_t at = 0;
        for (;;) {
            const std::size_t chunk = std::min(feed.slice, len - at);
            const bool final = end && chunk == len - at;
            const SEQ_RESULT r = recode_sequences(table, feed.in + at, chunk, final, feed.out, progress);
            feed.sink(feed.target, feed.out, r.written, r.marks);
            at += r.consumed;
            if (final || r.consumed == 0) break;
        }
        std::memmove(feed.in, feed.in + at, len - at);
        len -= at;
    }
}

}  // namespace tavo
