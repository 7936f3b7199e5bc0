// The search order: which entry of a source reads a text where several
// could. The first slot in the order claims it, and what a later slot holds
// of the same is never read. The engine's tables, the detector's readings
// and the data-file check all take the order from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codepage.h"

namespace tavo {

// The lists' entries in the search order: the lower slots, then the upper
// slots, then the symbol slots.
constexpr std::size_t LIST_SLOTS = 2 * LETTER_SLOTS + SYMBOL_SLOTS;

// Entry `order` (below LIST_SLOTS) of the search order.
inline const LETTER& entry_at(const SECTION_LISTS& cp, std::size_t order) {
    if (order < LETTER_SLOTS) return cp.lower[order];
    if (order < 2 * LETTER_SLOTS) return cp.upper[order - LETTER_SLOTS];
    return cp.symbol[order - 2 * LETTER_SLOTS];
}

// The characters of an entry: up to its byte 0, at most LETTER_LEN.
inline std::size_t entry_len(const LETTER& entry) {
    std::size_t len = 0;
    while (len < LETTER_LEN && entry[len] != '\0') ++len;
    return len;
}

// Byte for byte, each byte of 0x80 or above is read by the first entry
// that begins with it, taken slot by slot, the lower entry before the
// upper, the letter slots before the symbol slots; ASCII is always itself.
// Calls claim(byte, order) once for each byte an entry reads.
template <class CLAIM>
void claim_bytes(const SECTION_LISTS& cp, CLAIM claim) {
    bool taken[256] = {};
    const auto at = [&](std::size_t order) {
        const auto b = static_cast<std::uint8_t>(entry_at(cp, order)[0]);
        if (b < 0x80 || taken[b]) return;
        taken[b] = true;
        claim(b, order);
    };
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i) {
        at(i);
        at(LETTER_SLOTS + i);
    }
    for (std::size_t order = 2 * LETTER_SLOTS; order < LIST_SLOTS; ++order) at(order);
}

// By sequences, a byte that begins no longer match is read by the first
// one-byte entry that is that byte, ASCII too, in the search order. Calls
// claim(byte, order) once for each.
template <class CLAIM>
void claim_single_bytes(const SECTION_LISTS& cp, CLAIM claim) {
    bool taken[256] = {};
    for (std::size_t order = 0; order < LIST_SLOTS; ++order) {
        const LETTER& e = entry_at(cp, order);
        const auto b = static_cast<std::uint8_t>(e[0]);
        if (entry_len(e) != 1 || taken[b]) continue;
        taken[b] = true;
        claim(b, order);
    }
}

// Whether a text of `len` bytes can win a longest match: 2 bytes or more
// and no line feed before its last byte, for no window reaches past one.
inline bool is_candidate(const char* text, std::size_t len) {
    if (len < 2) return false;
    for (std::size_t i = 0; i + 1 < len; ++i)
        if (text[i] == '\n') return false;
    return true;
}

// Whether an entry earlier in the search order holds the same text as
// entry `order`, which then never wins.
inline bool claimed_earlier(const SECTION_LISTS& cp, std::size_t order) {
    const LETTER& e = entry_at(cp, order);
    const std::size_t len = entry_len(e);
    for (std::size_t j = 0; j < order; ++j) {
        const LETTER& other = entry_at(cp, j);
        if (entry_len(other) != len) continue;
        std::size_t i = 0;
        while (i < len && other[i] == e[i]) ++i;
        if (i == len) return true;
    }
    return false;
}

}  // namespace tavo
