// Building the sequence table: the candidates grouped by their first two
// bytes, in the search order, with what each writes.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine.h"
#include "kernels.h"
#include "replacements.h"
#include "seq_steps.h"

namespace tavo {
namespace {

// Where the search order goes on past the lists, for a source whose text
// is UTF-8 into a destination whose text is not: the BOM, then the
// fallbacks.
constexpr std::size_t LIST_ORDER = LIST_SLOTS;
constexpr std::size_t BOM_ORDER = LIST_ORDER;
constexpr std::size_t FALLBACK_ORDER = BOM_ORDER + 1;
static_assert(FALLBACK_ORDER + FALLBACK_SLOTS == SEARCH_ORDER);
constexpr char BOM[] = "\xEF\xBB\xBF";

// A word of 0xFF over the first `len` bytes in memory order, zero behind.
std::uint64_t mask_of(std::size_t len) {
    const std::uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return word_of(ones, len);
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

// No pair begins a candidate: every first byte has the zero row.
void clear_rows(SEQ_TABLE& t) {
    std::memset(t.pair_row, 0, sizeof t.pair_row);
    std::memset(t.pair_first, 0, 256 * sizeof t.pair_first[0]);
    t.rows = SEQ_SHARED_ROWS;
}

// The entry of a pair that begins a candidate, in the row of its first
// byte, which is made (all zero) with the first such pair.
std::uint16_t& row_entry(SEQ_TABLE& t, unsigned b0, unsigned b1) {
    if (t.pair_row[b0] == 0) {
        std::uint16_t* row = t.pair_first + t.rows * 256;
        std::memset(row, 0, 256 * sizeof *row);
        t.pair_row[b0] = static_cast<std::uint32_t>(t.rows++ * 256);
    }
    return t.pair_first[t.pair_row[b0] + b1];
}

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
    std::sort(t.candidate, t.candidate + count,
              [](const SEQ_CANDIDATE& a, const SEQ_CANDIDATE& b) { return placed_before(a, b); });
    clear_rows(t);
    std::size_t to = 0;
    for (std::size_t k = 0; k < count;) {
        const std::size_t first = to;
        const std::uint64_t pair = t.candidate[k].mask >> 32;
        // The candidates kept of the length of c, the only ones that may
        // equal it, from `run` on, and the third bytes among them: a text
        // is looked for only where its third byte is (the 64 characters of
        // three bytes that a pair may begin differ in it alone).
        std::size_t run = first;
        std::uint64_t thirds[4] = {};
        for (; k < count && t.candidate[k].mask >> 32 == pair; ++k) {
            const SEQ_CANDIDATE c = t.candidate[k];
            if (to > first && t.candidate[to - 1].len != c.len) {
                run = to;
                std::fill(thirds, thirds + 4, 0);
            }
            const unsigned third = static_cast<unsigned>(c.key >> 16 & 0xFF);
            bool held = false;
            if (thirds[third >> 6] >> (third & 63) & 1)
                for (std::size_t h = run; h < to && !held; ++h) held = t.candidate[h].key == c.key;
            if (held) continue;
            thirds[third >> 6] |= std::uint64_t{1} << (third & 63);
            t.candidate[to] = c;
            t.candidate[to++].mask = mask_of(c.len);
        }
        t.candidate[to - 1].more = false;
        const bool sure = t.candidate[first].len == 2;  // then alone in its group
        row_entry(t, static_cast<unsigned>(pair & 0xFF), static_cast<unsigned>(pair >> 8)) =
            static_cast<std::uint16_t>(sure ? SEQ_PAIR_SURE | first : 1 + first);
    }
    // The texts held twice, and one more: the candidates end at the first
    // of length 0, the room past it left as it was.
    std::fill(t.candidate + to, t.candidate + std::min(count + 1, SEARCH_ORDER), SEQ_CANDIDATE{});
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

// Whether a fallback is for a letter and a combining mark, which spell the
// character it falls back to: the fallback's text is more than its first
// character.
// The length of a character of a fallback, which fills its UTF8_MAX bytes
// or has zeros behind it.
std::size_t character_len(const char* text) {
    std::size_t len = 0;
    while (len < UTF8_MAX && text[len] != '\0') ++len;
    return len;
}

bool spells_one(const char* from) {
    const std::size_t len = character_len(from);
    return len > utf8_piece(reinterpret_cast<const std::uint8_t*>(from), len).len;
}

// Adds the BOM and the fallbacks to the candidates of the lists: what each
// fallback writes is the step that the table of the lists takes at its
// character, over that character alone, or nothing. A fallback loses its
// character, but for a letter and a mark that spell one, which lose what
// the step at that one loses: nothing where it is an entry.
void add_past_lists(const CODEPAGE& src, const CODEPAGE& dst, SEQ_TABLE& table) {
    static REPLACEMENT fallen[FALLBACK_SLOTS];
    static LOSS fallen_loss[FALLBACK_SLOTS];
    for (std::size_t k = 0; k < FALLBACK_SLOTS; ++k) {
        if (src.fallback[k][0] == '\0') continue;  // no fallback: no candidate, whatever it would write
        const char* to = src.fallback[k] + UTF8_MAX;
        const std::size_t len = character_len(to);
        fallen[k] = REPLACEMENT{};
        fallen_loss[k] = LOSS::LACKING;
        if (len == 0) continue;
        const STEP step = exact_step(table, reinterpret_cast<const std::uint8_t*>(to), len);
        fallen[k] = step.consumed == len ? replacement_in(step.record) : table.unknown;
        if (step.consumed == len && spells_one(src.fallback[k])) fallen_loss[k] = step.loss;
    }
    group_candidates(table, [&](std::size_t o, SOURCE_ENTRY& e) {
        if (o < LIST_ORDER) return list_entry(src, dst, o, e);
        if (o == BOM_ORDER) {
            e = SOURCE_ENTRY{BOM, sizeof BOM - 1, REPLACEMENT{}, LOSS::LACKING};
            return true;
        }
        const char* from = src.fallback[o - FALLBACK_ORDER];
        if (from[0] == '\0') return false;
        e = SOURCE_ENTRY{from, character_len(from), fallen[o - FALLBACK_ORDER], fallen_loss[o - FALLBACK_ORDER]};
        return true;
    });
}

}  // namespace

// The candidates are collected twice: first of the lists alone, so that the
// step at the character a fallback falls back to can be taken; then of the
// lists, the BOM and the fallbacks, each with what it writes.
void build_seq_table(const CODEPAGE& src, const CODEPAGE& dst, SEQ_TABLE& table) {
    // In place: the table is too large for a temporary. The candidates and
    // the pairs' rows are written only as far as they are read
    // (group_candidates), so the pages of their room that a table with few
    // of them leaves untouched cost the run no memory, and no time.
    std::memset(&table.one_byte_step, 0, offsetof(SEQ_TABLE, candidate) - offsetof(SEQ_TABLE, one_byte_step));
    std::memset(&table.utf8, 0, sizeof table - offsetof(SEQ_TABLE, utf8));
    table.source_utf8 = text_is_utf8(src);
    table.destination_utf8 = text_is_utf8(dst);
    table.has_unknown = dst.has_unknown;
    table.unknown = replacement_of(dst.unknown);
    bool taken[256] = {};
    claim_single_bytes(src, [&](std::uint8_t b, std::size_t order) {
        taken[b] = true;
        table.one_byte_step[b] = list_destination(dst, order, table.one_byte_loss[b]);
    });
    for (unsigned b = 0; b < 256; ++b) {
        if (taken[b]) continue;
        table.one_byte_step[b] = identity_of(b);
        if (b < 0x80) continue;
        table.one_byte_loss[b] = LOSS::NO_ENTRY;
        if (table.source_utf8) table.one_byte_step[b].len = SEQ_UTF8_STEP;
        else if (dst.has_unknown) table.one_byte_step[b] = table.unknown;
    }
    group_candidates(table, [&](std::size_t o, SOURCE_ENTRY& e) { return list_entry(src, dst, o, e); });
    if (table.source_utf8 && !table.destination_utf8) add_past_lists(src, dst, table);
    // A pair that begins no candidate and whose first byte takes the UTF-8
    // step goes to it straight from the pair's lookup: from the row such
    // first bytes share, or its entry in the row of a first byte that begins
    // candidates.
    std::uint16_t* const utf8_row = table.pair_first + 256;
    for (unsigned b1 = 0; b1 < 0x100; ++b1) utf8_row[b1] = SEQ_PAIR_UTF8;
    for (unsigned b0 = 0x80; b0 < 0x100; ++b0) {
        if (length_of(record_of(table.one_byte_step[b0])) != SEQ_UTF8_STEP) continue;
        if (table.pair_row[b0] == 0) {
            table.pair_row[b0] = 256;
            continue;
        }
        std::uint16_t* const row = table.pair_first + table.pair_row[b0];
        for (unsigned b1 = 0; b1 < 0x100; ++b1)
            if (row[b1] == 0) row[b1] = SEQ_PAIR_UTF8;
    }
    build_utf8_steps(table, table.utf8);
    build_letter_steps(table, table.letters);
    table.kernels = &best_kernels();
}

}  // namespace tavo
