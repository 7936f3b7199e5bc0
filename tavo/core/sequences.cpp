// The sequence table and its matcher: candidates grouped by their first two
// bytes, one lookup of the pair per step, whole 8-byte loads and stores.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine.h"
#include "kernels.h"
#include "replacements.h"

namespace tavo {
namespace {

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
            c.pair[c.count] = static_cast<std::uint8_t>(e[0]) |
                              static_cast<unsigned>(static_cast<std::uint8_t>(e[1])) << 8;
            c.key[c.count] = key;
            c.len[c.count] = static_cast<std::uint8_t>(len);
            c.rep[c.count++] = replacement_of(entry_at(dst, o));
        }
}

// Puts the collected candidates into the table grouped by pair, keeping
// their order within a group (a stable counting sort over the groups,
// numbered as their pairs first occur), and points each pair at its group.
void group_by_pair(SEQ_TABLE& t, const collected& c) {
    std::uint16_t group[SEARCH_ORDER];         // of each collected candidate
    std::size_t begin[SEARCH_ORDER + 1] = {};  // of each group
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
inline unsigned group_start(unsigned entry) {
    return entry & SEQ_PAIR_SURE ? entry & ~SEQ_PAIR_SURE : entry - 1;
}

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

// The same steps, with the UTF-8 kernel taking every run of the steps it
// serves: it takes only steps that start before `stop`, and may read the
// byte at stop, which lies inside the data (stop + 7 <= n). Its stores, at
// most 64 bytes past its output of fewer bytes than it consumed, fit the
// room of 7 * n, the output standing within 7 bytes of every consumed one.
inline void kernel_steps(const SEQ_TABLE& t, UTF8_KERNEL utf8, const std::uint8_t* in, std::uint8_t* out,
                         std::size_t stop, std::size_t& p, std::size_t& w) {
    while (p < stop) {
        p += utf8(t.utf8, in + p, stop - p, out + w, w);
        if (p >= stop) break;
        unsigned consumed;
        const std::uint64_t record = word_step(t, in + p, consumed);
        std::memcpy(out + w, &record, sizeof record);
        w += length_of(record);
        p += consumed;
    }
}

// Whether every ASCII byte is a step of its own that copies it: it begins
// no candidate, and its one-byte step is the byte itself.
bool ascii_copies(const SEQ_TABLE& t) {
    for (unsigned b = 0; b < 0x80; ++b)
        if (record_of(t.single[b]) != record_of(identity_of(b))) return false;
    for (const SEQ_CANDIDATE& c : t.candidate) {  // the unused ones are all zero
        std::uint8_t first[8];
        std::memcpy(first, &c.key, sizeof first);
        if (c.len != 0 && first[0] < 0x80) return false;
    }
    return true;
}

// The replacement byte of the pair of `lead` and `c` when the pair is a
// whole candidate alone in its group, replaced by one byte; else 0.
std::uint8_t one_byte_pair(const SEQ_TABLE& t, unsigned lead, unsigned c) {
    const unsigned entry = t.pair_first[lead | c << 8];
    if (!(entry & SEQ_PAIR_SURE)) return 0;
    const REPLACEMENT& rep = t.candidate[entry & ~SEQ_PAIR_SURE].rep;
    return rep.len == 1 ? rep.bytes[0] : 0;
}

// The UTF-8 kernels' tables: the slots go to the leads with the most pairs
// served, the earlier lead first among equal counts.
void build_utf8_steps(const SEQ_TABLE& t, UTF8_STEPS& steps) {
    std::memset(&steps, 0, sizeof steps);
    std::memset(steps.lead_slot, 64 * UTF8_LEAD_SLOTS, sizeof steps.lead_slot);
    steps.usable = ascii_copies(t);
    if (!steps.usable) return;
    unsigned served[32] = {};
    for (unsigned l = 0; l < 32; ++l)
        for (unsigned c = 0x80; c < 0xC0; ++c) served[l] += one_byte_pair(t, 0xC0 + l, c) != 0;
    for (unsigned slot = 0; slot < UTF8_LEAD_SLOTS; ++slot) {
        unsigned best = 0;
        for (unsigned l = 1; l < 32; ++l)
            if (served[l] > served[best]) best = l;
        if (served[best] == 0) break;
        served[best] = 0;
        steps.lead_slot[best] = static_cast<std::uint8_t>(64 * slot);
        for (unsigned c = 0x80; c < 0xC0; ++c)
            steps.pair[64 * slot + (c & 0x3F)] = one_byte_pair(t, 0xC0 + best, c);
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
    build_utf8_steps(table, table.utf8);
    table.kernels = &best_kernels();
}

// While 8 bytes are left, runs of whole-word steps, each up to the next mark
// (at least one step, as every step marks when the interval is 0); then the
// last bytes, loaded and stored exactly.
SEQ_RESULT recode_sequences(const SEQ_TABLE& table, const std::uint8_t* in, std::size_t n, bool final,
                            std::uint8_t* out, PROGRESS& progress) {
    mark_clock clock = clock_start(progress);
    std::size_t p = 0, w = 0;
    const UTF8_KERNEL utf8 = table.utf8.usable ? table.kernels->utf8 : nullptr;
    while (p + 8 <= n) {
        const std::uint64_t due = std::max<std::uint64_t>(clock.due, p + 1);
        const auto stop = static_cast<std::size_t>(std::min<std::uint64_t>(n - 7, due));
        if (utf8)
            kernel_steps(table, utf8, in, out, stop, p, w);
        else
            word_steps(table, in, out, stop, p, w);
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

}  // namespace tavo
