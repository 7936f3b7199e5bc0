#include "readers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "search_order.h"

namespace tavo {

namespace {

constexpr std::size_t SLOTS = LIST_SLOTS;  // lower slots, upper slots, symbol slots

// Codes past Unicode: a slot the data file does not name (and UNREAD_BYTE on,
// a byte no entry reads).
constexpr std::uint32_t UNNAMED_SLOT = 0x110000;

// The one character that an entry holds in UTF-8, or 0 when it holds none
// or more (or a form that is not the shortest).
std::uint32_t code_point_of(const LETTER& entry) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(entry);
    const std::size_t len = entry_len(entry);
    if (len == 1) return s[0] < 0x80 ? s[0] : 0;
    const std::size_t need = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC2 ? 2 : 0;
    if (need == 0 || need != len || s[0] > 0xF4) return 0;
    std::uint32_t c = s[0] & (0x7F >> need);
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = c << 6 | (s[i] & 0x3F);
    }
    const std::uint32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return c;
}

using SLOT_NAMES = std::array<std::uint32_t, SLOTS>;

// A section of UTF-8: а in UTF-8 in slot 0 and exactly one UTF-8 character
// in every letter entry.
// What each slot stands for: the characters of the first section of UTF-8
// (its symbol entries that hold no single character stay unnamed); else
// the default file's letters in slots 0 to 32 and nothing beyond.
bool reads_utf8(const SECTION_LISTS& cp) {
    bool letters = code_point_of(cp.lower[0]) == MODEL_ALPHABET[0];
    for (std::size_t k = 0; letters && k < 2 * LETTER_SLOTS; ++k)
        letters = entry_len(entry_at(cp, k)) == 0 || code_point_of(entry_at(cp, k)) != 0;
    return letters;
}

SLOT_NAMES slot_names(std::span<const SECTION_LISTS> sections) {
    SLOT_NAMES names;
    for (std::size_t k = 0; k < SLOTS; ++k) names[k] = UNNAMED_SLOT + static_cast<std::uint32_t>(k);
    for (const SECTION_LISTS& section : sections) {
        if (!reads_utf8(section)) continue;
        for (std::size_t k = 0; k < SLOTS; ++k)
            if (const std::uint32_t c = code_point_of(entry_at(section, k)); c != 0) names[k] = c;
        return names;
    }
    for (std::size_t k = 0; k < DEFAULT_FILE_LETTERS; ++k) {
        names[k] = MODEL_ALPHABET[k];
        names[LETTER_SLOTS + k] = MODEL_CAPITALS[k];
    }
    return names;
}

std::uint8_t symbol_cost(std::uint32_t c) {
    const SYMBOL_COST* end = SYMBOL_COSTS + SYMBOL_COST_COUNT;
    const SYMBOL_COST* at = std::lower_bound(SYMBOL_COSTS, end, c,
                                             [](const SYMBOL_COST& s, std::uint32_t v) { return s.code < v; });
    return at != end && at->code == c ? at->cost : UNSEEN_SYMBOL_COST;
}

// A model letter as (index, capital), or the gap.
std::pair<std::uint8_t, bool> model_letter(std::uint32_t c) {
    if (c < 0x400 || c > 0x4FF) return {GAP, false};
    const std::uint8_t t = CYRILLIC_MODEL_LETTERS[c - 0x400];
    return t == 0xFF ? std::pair<std::uint8_t, bool>{GAP, false}
                     : std::pair<std::uint8_t, bool>{t & 0x7F, t >> 7};
}

READ_STEP ascii_step(unsigned b) {
    const bool alnum = (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
    return {alnum ? WORD : GAP, false, 0, b};
}

READ_STEP unread_step(unsigned b) { return {GAP, false, UNKNOWN_BYTE_COST, UNREAD_BYTE + b}; }

// The letters of the Cyrillic blocks, all but the signs U+0482 to U+0489.
bool cyrillic_letter(std::uint32_t c) { return (c >= 0x400 && c <= 0x52F) && !(c >= 0x482 && c <= 0x489); }

READ_STEP step_of(std::uint32_t code) {
    const auto [symbol, capital] = model_letter(code);
    if (symbol != GAP) return {symbol, capital, 0, code};
    if (code < 0x80) return ascii_step(code);
    if (cyrillic_letter(code)) return {GAP, false, FOREIGN_COST, code};
    return {GAP, false, code >= UNNAMED_SLOT ? UNSEEN_SYMBOL_COST : symbol_cost(code), code};
}

bool has_high_byte(const LETTER& entry) {
    for (std::size_t i = 0; i < entry_len(entry); ++i)
        if (static_cast<std::uint8_t>(entry[i]) >= 0x80) return true;
    return false;
}

// A section is a candidate when every letter it has holds a byte above ASCII.
bool reads_letters(const SECTION_LISTS& cp) {
    bool any = false;
    for (std::size_t k = 0; k < 2 * LETTER_SLOTS; ++k) {
        const LETTER& e = entry_at(cp, k);
        if (entry_len(e) == 0) continue;
        if (!has_high_byte(e)) return false;
        any = true;
    }
    return any;
}

// Byte for byte, as the engine reads.
void build_byte_reader(const SECTION_LISTS& cp, const SLOT_NAMES& names, SECTION_READER& r) {
    for (unsigned b = 0; b < 256; ++b) r.byte[b] = b < 0x80 ? ascii_step(b) : unread_step(b);
    claim_bytes(cp, [&](std::uint8_t b, std::size_t slot) { r.byte[b] = step_of(names[slot]); });
}

// By sequences, as the engine reads: the longest entry the text begins
// with, among equal texts the first in search order.
void build_sequence_reader(const SECTION_LISTS& cp, const SLOT_NAMES& names, SECTION_READER& r) {
    struct ORDERED {
        READ_ENTRY entry;
        std::size_t order;
    };
    std::vector<ORDERED> all;
    for (unsigned b = 0; b < 256; ++b) r.byte[b] = b < 0x80 ? ascii_step(b) : unread_step(b);
    claim_single_bytes(cp, [&](std::uint8_t b, std::size_t slot) { r.byte[b] = step_of(names[slot]); });
    for (std::size_t k = 0; k < SLOTS; ++k) {
        const LETTER& e = entry_at(cp, k);
        const std::size_t len = entry_len(e);
        if (!is_candidate(e, len)) continue;
        ORDERED o{{{}, static_cast<std::uint8_t>(len), step_of(names[k])}, k};
        std::memcpy(o.entry.bytes, e, len);
        all.push_back(o);
    }
    std::sort(all.begin(), all.end(), [](const ORDERED& a, const ORDERED& b) {
        if (a.entry.bytes[0] != b.entry.bytes[0]) return a.entry.bytes[0] < b.entry.bytes[0];
        if (a.entry.bytes[1] != b.entry.bytes[1]) return a.entry.bytes[1] < b.entry.bytes[1];
        if (a.entry.len != b.entry.len) return a.entry.len > b.entry.len;
        return a.order < b.order;
    });
    r.entries.clear();
    r.entries.reserve(all.size());
    for (const ORDERED& o : all) r.entries.push_back(o.entry);
    std::size_t i = 0;
    for (unsigned b = 0; b <= 256; ++b) {
        while (i < r.entries.size() && r.entries[i].bytes[0] < b) ++i;
        r.first[b] = static_cast<std::uint32_t>(i);
    }
}

bool same_step(const READ_STEP& a, const READ_STEP& b) {
    return a.symbol == b.symbol && a.capital == b.capital && a.cost == b.cost && a.code == b.code;
}

std::size_t bytes_read_otherwise(const SECTION_READER& a, const SECTION_READER& b) {
    std::size_t n = 0;
    for (unsigned x = 0x80; x < 256; ++x) n += !same_step(a.byte[x], b.byte[x]);
    return n;
}

bool by_bytes(const SECTION_READER& r) { return r.candidate && !r.by_sequences; }

// Each section read byte by byte takes as its base the earlier one read in
// full that reads the most bytes as it does, when no more than NEAR_BYTES
// differ; the first of such a group is read in full.
void choose_bases(decltype(DETECTOR::readers)& readers) {
    for (std::size_t s = 0; s < readers.size(); ++s) {
        SECTION_READER& r = readers[s];
        r.family = s;
        if (!by_bytes(r)) continue;
        std::size_t fewest = NEAR_BYTES + 1;
        for (std::size_t b = 0; b < s; ++b) {
            if (!by_bytes(readers[b]) || readers[b].base != NO_SECTION) continue;
            if (const std::size_t n = bytes_read_otherwise(r, readers[b]); n < fewest) {
                fewest = n;
                r.base = b;
            }
        }
        if (r.base == NO_SECTION) continue;
        r.family = r.base;
        unsigned low = 255, high = 0;
        for (unsigned x = 0; x < 256; ++x) {
            r.differs[x] = !same_step(r.byte[x], readers[r.base].byte[x]);
            if (r.differs[x]) low = std::min(low, x), high = std::max(high, x);
        }
        r.differ_low = static_cast<std::uint8_t>(std::min(low, high));
        r.differ_span = static_cast<std::uint8_t>(high - std::min(low, high));
    }
}

}  // namespace

void build_readers(std::span<const SECTION_LISTS> sections, DETECTOR& d) {
    const SLOT_NAMES names = slot_names(sections);
    d.readers.assign(sections.size(), SECTION_READER{});
    d.utf8_sections = 0;
    d.utf8_section = NO_SECTION;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        if (s < 64 && reads_utf8(sections[s])) {
            d.utf8_sections |= std::uint64_t{1} << s;
            if (d.utf8_section == NO_SECTION) d.utf8_section = s;
        }
        SECTION_READER& r = d.readers[s];
        r.candidate = reads_letters(sections[s]);
        if (!r.candidate) continue;
        r.by_sequences = false;
        for (std::size_t k = 0; k < SLOTS; ++k) r.by_sequences |= entry_len(entry_at(sections[s], k)) > 1;
        r.entries = decltype(r.entries)(d.readers.get_allocator());  // from the detector's memory
        if (r.by_sequences)
            build_sequence_reader(sections[s], names, r);
        else
            build_byte_reader(sections[s], names, r);
    }
    choose_bases(d.readers);
}

}  // namespace tavo
