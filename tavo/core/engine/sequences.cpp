// The sequence table and its matcher: candidates grouped by their first two
// bytes, one lookup of the pair per step, whole 8-byte loads and stores.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine.h"
#include "kernels.h"
#include "replacements.h"
#include "utf8.h"

namespace tavo {
namespace {

// Entry `order` of the search order among the lists: lower slots 0..63,
// then upper 0..63, then symbol slots 0..SYMBOL_SLOTS - 1.
const LETTER& entry_at(const CODEPAGE& cp, std::size_t order) {
    if (order < LETTER_SLOTS) return cp.lower[order];
    if (order < 2 * LETTER_SLOTS) return cp.upper[order - LETTER_SLOTS];
    return cp.symbol[order - 2 * LETTER_SLOTS];
}

// Where the search order goes on past the lists, for a source whose text
// is UTF-8 into a destination whose text is not: the BOM, then the
// fallbacks.
constexpr std::size_t LIST_ORDER = LIST_SLOTS;
constexpr std::size_t BOM_ORDER = LIST_ORDER;
constexpr std::size_t FALLBACK_ORDER = BOM_ORDER + 1;
static_assert(FALLBACK_ORDER + FALLBACK_SLOTS == SEARCH_ORDER);
constexpr char BOM[] = "\xEF\xBB\xBF";

// The destination of list entry `order` and what writing it loses.
REPLACEMENT list_destination(const CODEPAGE& dst, std::size_t order, LOSS& loss) {
    if (order >= 2 * LETTER_SLOTS) return symbol_destination(dst, order - 2 * LETTER_SLOTS, loss);
    loss = LOSS::NONE;
    return replacement_of(entry_at(dst, order));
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

// Whether a source entry of `len` bytes can take part in a sequence step:
// 2 or more bytes and no line feed before its last byte, past which no
// window reaches.
bool is_candidate(const char* text, std::size_t len) {
    if (len < 2) return false;
    for (std::size_t i = 0; i + 1 < len; ++i)
        if (text[i] == '\n') return false;
    return true;
}

// A source entry for the matcher: its text (at most LETTER_LEN bytes, zero
// behind), its length, and what it writes.
struct SOURCE_ENTRY {
    const char* text;
    std::size_t len;
    REPLACEMENT rep;
    LOSS loss;
};

// The order of the candidates in the table: by pair, then longest first,
// then in search order, as one number. Until the table is grouped, a
// candidate's mask holds that number, so the sort needs no room of its own.
std::uint64_t placing(unsigned pair, std::size_t len, std::size_t order) {
    return static_cast<std::uint64_t>(pair) << 32 | (LETTER_LEN - len) << 16 | order;
}
bool placed_before(const SEQ_CANDIDATE& a, const SEQ_CANDIDATE& b) { return a.mask < b.mask; }
static_assert(SEARCH_ORDER <= 0x10000);

// Puts the candidates among `entries(order, entry)` (which gives the source
// entry at each place of the search order, or false for none) into the
// table grouped by pair in the order above, keeping each text once within
// its group (a later equal text never wins), and points each pair at its
// group.
template <class ENTRIES>
void group_candidates(SEQ_TABLE& t, ENTRIES entries) {
    std::size_t count = 0;
    for (std::size_t o = 0; o < SEARCH_ORDER; ++o) {
        SOURCE_ENTRY e{};
        if (!entries(o, e) || !is_candidate(e.text, e.len)) continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(e.text);
        const unsigned pair = bytes[0] | static_cast<unsigned>(bytes[1]) << 8;
        const auto len = static_cast<std::uint8_t>(e.len);
        t.candidate[count++] =
            SEQ_CANDIDATE{word_of(bytes, len), placing(pair, len, o), e.rep, len, true, e.loss};
    }
    std::sort(t.candidate, t.candidate + count, placed_before);
    std::memset(t.pair_first, 0, sizeof t.pair_first);
    std::size_t to = 0;
    for (std::size_t k = 0; k < count;) {
        const std::size_t first = to;
        const std::uint64_t pair = t.candidate[k].mask >> 32;
        for (; k < count && t.candidate[k].mask >> 32 == pair; ++k) {
            const SEQ_CANDIDATE c = t.candidate[k];
            bool held = false;
            for (std::size_t h = first; h < to && !held; ++h)
                held = t.candidate[h].len == c.len && t.candidate[h].key == c.key;
            if (held) continue;
            t.candidate[to] = c;
            t.candidate[to++].mask = mask_of(c.len);
        }
        t.candidate[to - 1].more = false;
        const bool sure = t.candidate[first].len == 2;  // then alone in its group
        t.pair_first[pair] = static_cast<std::uint16_t>(sure ? SEQ_PAIR_SURE | first : 1 + first);
    }
    std::fill(t.candidate + to, t.candidate + count, SEQ_CANDIDATE{});  // the texts held twice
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
// the padding never matches), or null.
const SEQ_CANDIDATE* match_group(const SEQ_TABLE& t, unsigned first, std::uint64_t w) {
    for (const SEQ_CANDIDATE* c = &t.candidate[first];; ++c) {
        if ((w & c->mask) == c->key) return c;
        if (!c->more) return nullptr;
    }
}

// The first candidate of the group a non-zero pair entry points at.
inline unsigned group_start(unsigned entry) {
    return entry & SEQ_PAIR_SURE ? entry & ~SEQ_PAIR_SURE : entry - 1;
}

// A step: the record to store, the bytes it uses up, and what it loses.
struct STEP {
    std::uint64_t record;
    unsigned consumed;
    LOSS loss;
};

// The UTF-8 step (engine.h) at a byte of 0x80 or above with `left` bytes
// of data from it.
STEP utf8_step(const SEQ_TABLE& t, const std::uint8_t* at, std::size_t left) {
    const UTF8_PIECE piece = utf8_piece(at, left);
    const unsigned len = static_cast<unsigned>(piece.len);
    const LOSS loss = !piece.valid ? LOSS::INVALID : t.destination_utf8 ? LOSS::NONE : LOSS::LACKING;
    if ((piece.valid && t.destination_utf8) || !t.has_unknown) {
        REPLACEMENT rep{};
        std::memcpy(rep.bytes, at, len);
        rep.len = static_cast<std::uint8_t>(len);
        return STEP{record_of(rep), len, loss};
    }
    return STEP{record_of(t.unknown), len, loss};
}

// The one-byte step of the byte at `at`, or the UTF-8 step where it begins one.
inline STEP single_step(const SEQ_TABLE& t, const std::uint8_t* at, std::size_t left) {
    const std::uint64_t record = record_of(t.single[at[0]]);
    if (length_of(record) == SEQ_UTF8_STEP) return utf8_step(t, at, left);
    return STEP{record, 1, t.single_loss[at[0]]};
}

// One step at p over the `left` bytes of data from it, whatever their
// number: the exact form of every step, which the whole-word steps below
// only make faster.
STEP exact_step(const SEQ_TABLE& t, const std::uint8_t* at, std::size_t left) {
    const unsigned b0 = at[0], b1 = left > 1 ? at[1] : 0;  // no candidate holds a zero byte
    const unsigned entry = t.pair_first[b0 | b1 << 8];
    if (entry != 0 && entry != SEQ_PAIR_UTF8) {  // else no candidate begins with this pair
        if (const SEQ_CANDIDATE* c = match_group(t, group_start(entry), word_of(at, left)))
            return STEP{record_of(c->rep), c->len, c->loss};
    }
    return single_step(t, at, left);
}

// One step at p, with whole 8-byte loads, for data that reaches at least 7
// bytes past p: the record to store and in `consumed` what it uses up. The
// two common steps (no candidate; a lone 2-byte one, every UTF-8 letter)
// advance by a constant behind a branch, which the processor predicts
// instead of waiting for the table (measured: a branchless select of the
// two ran UTF-8 and the transliteration at half the speed). The UTF-8 step
// comes from its own pairs (and from a group that matches nothing), so the
// one-byte steps of other bytes pay nothing for it.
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
    if (entry != SEQ_PAIR_UTF8) {
        std::uint64_t window;
        std::memcpy(&window, at, 8);
        if (const SEQ_CANDIDATE* c = match_group(t, group_start(entry), window)) {
            consumed = c->len;
            return record_of(c->rep);
        }
        consumed = 1;
        const std::uint64_t record = record_of(t.single[at[0]]);
        if (length_of(record) != SEQ_UTF8_STEP) return record;
    }
    const STEP step = utf8_step(t, at, LETTER_LEN + 1);
    consumed = step.consumed;
    return step.record;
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

// The same steps, with a kernel (of UTF-8 or of letters) taking every run
// of the steps it serves: it takes only steps that start before `stop`, and
// may read up to 3 bytes past stop, which lie inside the data (stop + 7 <=
// n). Its stores, at most 64 bytes past its output of no more bytes than it
// consumed, fit the room of 7 * n, the output standing within 7 bytes of
// every consumed one.
template <class KERNEL, class STEPS>
inline void kernel_steps(const SEQ_TABLE& t, KERNEL kernel, const STEPS& steps, const std::uint8_t* in,
                         std::uint8_t* out, std::size_t stop, std::size_t& p, std::size_t& w) {
    while (p < stop) {
        p += kernel(steps, in + p, stop - p, out + w, w);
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

// Whether that pair is also a character the destination has: such pairs
// are what text is made of, where a lead full of fallbacks (Latin letters
// with accents into a Cyrillic codepage) is rare in it.
bool kept_pair(const SEQ_TABLE& t, unsigned lead, unsigned c) {
    const unsigned entry = t.pair_first[lead | c << 8];
    return one_byte_pair(t, lead, c) != 0 && t.candidate[entry & ~SEQ_PAIR_SURE].loss == LOSS::NONE;
}

// The UTF-8 kernels' tables: the slots go to the leads with the most pairs
// served that are characters the destination has, the earlier lead first
// among equal counts; every pair served of a lead that has a slot is in it.
void build_utf8_steps(const SEQ_TABLE& t, UTF8_STEPS& steps) {
    std::memset(&steps, 0, sizeof steps);
    std::memset(steps.lead_slot, 64 * UTF8_LEAD_SLOTS, sizeof steps.lead_slot);
    steps.usable = ascii_copies(t);
    if (!steps.usable) return;
    unsigned served[32] = {};
    for (unsigned l = 0; l < 32; ++l)
        for (unsigned c = 0x80; c < 0xC0; ++c) served[l] += kept_pair(t, 0xC0 + l, c);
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
    build_delta(steps.pair, steps.delta[0]);
    build_delta(steps.pair + 128, steps.delta[1]);
}

// The classes of the bytes that stand at one place of the candidates of 2
// bytes, each byte's one time 16 or one (`step`), in the order first seen;
// false where there are more than 15.
bool class_bytes(const LETTER_STEPS& steps, unsigned place, unsigned step, std::uint8_t* classes) {
    unsigned used = 0;
    for (unsigned k = 0; k < steps.count[2]; ++k) {
        std::uint8_t& c = classes[steps.text[k][place]];
        if (c != 0) continue;
        if (++used > 15) return false;
        c = static_cast<std::uint8_t>(used * step);
    }
    return true;
}

// The letter kernels' tables, where every step of the table writes one
// byte and its candidates are few and short enough for them.
void build_letter_steps(const SEQ_TABLE& t, LETTER_STEPS& steps) {
    std::memset(&steps, 0, sizeof steps);
    for (unsigned b = 0; b < 256; ++b) {
        if (t.single[b].len != 1) return;
        steps.single[b] = t.single[b].bytes[0];
    }
    build_delta(steps.single, steps.delta[0]);
    build_delta(steps.single + 128, steps.delta[1]);
    unsigned held = 0;
    for (unsigned len = 2; len <= LETTER_STEP_MAX; ++len)
        for (const SEQ_CANDIDATE& c : t.candidate) {
            if (c.len == 0) break;  // the candidates stand at the front, the unused ones are all zero
            if (c.len > LETTER_STEP_MAX || c.rep.len != 1) return;
            if (c.len != len) continue;
            if (held == LETTER_CANDIDATES) return;
            std::memcpy(steps.text[held], &c.key, LETTER_STEP_MAX);
            steps.rep[held++] = c.rep.bytes[0];
            ++steps.count[len];
        }
    steps.usable = true;
    steps.classed = class_bytes(steps, 0, 16, steps.first_class) && class_bytes(steps, 1, 1, steps.second_class);
    if (!steps.classed) return;
    for (unsigned k = 0; k < steps.count[2]; ++k)
        steps.pair[steps.first_class[steps.text[k][0]] | steps.second_class[steps.text[k][1]]] = steps.rep[k];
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

// Entry `order` of the lists as a source entry with what it writes.
bool list_entry(const CODEPAGE& src, const CODEPAGE& dst, std::size_t order, SOURCE_ENTRY& e) {
    if (order >= LIST_ORDER) return false;
    const LETTER& text = entry_at(src, order);
    e.text = text;
    e.len = entry_len(text);
    e.rep = list_destination(dst, order, e.loss);
    return true;
}

// Adds the BOM and the fallbacks to the candidates of the lists: what each
// fallback writes is the step that the table of the lists takes at its
// character, over that character alone, or nothing.
void add_past_lists(const CODEPAGE& src, const CODEPAGE& dst, SEQ_TABLE& table) {
    static REPLACEMENT fallen[FALLBACK_SLOTS];
    for (std::size_t k = 0; k < FALLBACK_SLOTS; ++k) {
        const char* to = src.fallback[k] + UTF8_MAX;
        const std::size_t len = strnlen(to, UTF8_MAX);
        fallen[k] = REPLACEMENT{};
        if (len == 0) continue;
        const STEP step = exact_step(table, reinterpret_cast<const std::uint8_t*>(to), len);
        fallen[k] = step.consumed == len ? replacement_in(step.record) : table.unknown;
    }
    group_candidates(table, [&](std::size_t o, SOURCE_ENTRY& e) {
        if (o < LIST_ORDER) return list_entry(src, dst, o, e);
        if (o == BOM_ORDER) {
            e = SOURCE_ENTRY{BOM, sizeof BOM - 1, REPLACEMENT{}, LOSS::NONE};
            return true;
        }
        const char* from = src.fallback[o - FALLBACK_ORDER];
        e = SOURCE_ENTRY{from, strnlen(from, UTF8_MAX), fallen[o - FALLBACK_ORDER], LOSS::LACKING};
        return true;
    });
}

}  // namespace

// The candidates are collected twice: first of the lists alone, so that the
// step at the character a fallback falls back to can be taken; then of the
// lists, the BOM and the fallbacks, each with what it writes.
void build_seq_table(const CODEPAGE& src, const CODEPAGE& dst, SEQ_TABLE& table) {
    std::memset(&table, 0, sizeof table);  // in place: the table is too large for a temporary
    table.source_utf8 = text_is_utf8(src);
    table.destination_utf8 = text_is_utf8(dst);
    table.has_unknown = dst.has_unknown;
    table.unknown = replacement_of(dst.unknown);
    bool taken[256] = {};
    for (std::size_t o = 0; o < LIST_ORDER; ++o) {
        const LETTER& e = entry_at(src, o);
        const auto b = static_cast<std::uint8_t>(e[0]);
        if (entry_len(e) != 1 || taken[b]) continue;
        taken[b] = true;
        table.single[b] = list_destination(dst, o, table.single_loss[b]);
    }
    for (unsigned b = 0; b < 256; ++b) {
        if (taken[b]) continue;
        table.single[b] = identity_of(b);
        if (b < 0x80) continue;
        table.single_loss[b] = LOSS::NO_ENTRY;
        if (table.source_utf8) table.single[b].len = SEQ_UTF8_STEP;
        else if (dst.has_unknown) table.single[b] = table.unknown;
    }
    group_candidates(table, [&](std::size_t o, SOURCE_ENTRY& e) { return list_entry(src, dst, o, e); });
    if (table.source_utf8 && !table.destination_utf8) add_past_lists(src, dst, table);
    // A pair that begins no candidate and whose first byte takes the UTF-8
    // step goes to it straight from the pair's lookup.
    for (unsigned b0 = 0x80; b0 < 0x100; ++b0) {
        if (length_of(record_of(table.single[b0])) != SEQ_UTF8_STEP) continue;
        for (unsigned b1 = 0; b1 < 0x100; ++b1)
            if (table.pair_first[b0 | b1 << 8] == 0) table.pair_first[b0 | b1 << 8] = SEQ_PAIR_UTF8;
    }
    build_utf8_steps(table, table.utf8);
    build_letter_steps(table, table.letters);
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
    const LETTER_KERNEL letters = table.letters.usable ? table.kernels->letters : nullptr;
    while (p + 8 <= n) {
        const std::uint64_t due = std::max<std::uint64_t>(clock.due, p + 1);
        const auto stop = static_cast<std::size_t>(std::min<std::uint64_t>(n - 7, due));
        if (utf8)
            kernel_steps(table, utf8, table.utf8, in, out, stop, p, w);
        else if (letters)
            kernel_steps(table, letters, table.letters, in, out, stop, p, w);
        else
            word_steps(table, in, out, stop, p, w);
        clock_step(clock, progress, p);
    }
    while (p < n && (final || window_is_whole(in + p, n - p))) {
        const STEP step = exact_step(table, in + p, n - p);
        std::memcpy(out + w, &step.record, length_of(step.record));
        w += length_of(step.record);
        p += step.consumed;
        clock_step(clock, progress, p);
    }
    clock_stop(clock, progress, p);
    return SEQ_RESULT{p, w, clock.marks};
}

std::size_t first_loss(const SEQ_TABLE& table, const std::uint8_t* in, std::size_t n, std::size_t stop,
                       LOSS& loss) {
    for (std::size_t p = 0; p < stop;) {
        const STEP step = exact_step(table, in + p, n - p);
        if (step.loss != LOSS::NONE) {
            loss = step.loss;
            return p;
        }
        p += step.consumed;
    }
    return stop;
}

}  // namespace tavo
