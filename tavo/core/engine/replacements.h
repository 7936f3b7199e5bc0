// The replacement records that the byte table and the sequence table share:
// made from letter entries, and moved as whole 8-byte words.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine.h"

namespace tavo {

// The replacement that writes a letter entry: its bytes, none when empty.
inline REPLACEMENT replacement_of(const LETTER& entry) {
    REPLACEMENT rep{};
    rep.len = static_cast<std::uint8_t>(entry_len(entry));
    for (std::size_t i = 0; i < rep.len; ++i) rep.bytes[i] = static_cast<std::uint8_t>(entry[i]);
    return rep;
}

// The replacement that copies one byte unchanged.
inline REPLACEMENT identity_of(unsigned byte) {
    REPLACEMENT rep{};
    rep.bytes[0] = static_cast<std::uint8_t>(byte);
    rep.len = 1;
    return rep;
}

// A replacement record as one word, to be stored whole at the output.
inline std::uint64_t record_of(const REPLACEMENT& rep) {
    std::uint64_t word;
    std::memcpy(&word, &rep, sizeof word);
    return word;
}

// The replacement a record word holds.
inline REPLACEMENT replacement_in(std::uint64_t record) {
    REPLACEMENT rep;
    std::memcpy(&rep, &record, sizeof rep);
    return rep;
}

// The destination of a letter slot: its entry, which loses the character
// where it is empty (ъ into the transliteration is written as nothing).
inline REPLACEMENT letter_destination(const LETTER& entry, LOSS& loss) {
    loss = entry[0] == '\0' ? LOSS::LACKING : LOSS::NONE;
    return replacement_of(entry);
}

// The destination of symbol slot i (engine.h): the entry, else the
// stand-in or the unknown character, a loss.
inline REPLACEMENT symbol_destination(const CODEPAGE& dst, std::size_t i, LOSS& loss) {
    loss = LOSS::NONE;
    if (dst.symbol[i][0] != '\0') return replacement_of(dst.symbol[i]);
    if (dst.standin[i][0] != '\0') {
        loss = LOSS::LACKING;
        return replacement_of(dst.standin[i]);
    }
    loss = LOSS::LACKING;  // written as the unknown character, or as nothing
    if (!dst.has_unknown) return REPLACEMENT{};
    return replacement_of(dst.unknown);
}

// The destination of list entry `order` of the search order and what
// writing it loses.
inline REPLACEMENT list_destination(const CODEPAGE& dst, std::size_t order, LOSS& loss) {
    if (order >= 2 * LETTER_SLOTS) return symbol_destination(dst, order - 2 * LETTER_SLOTS, loss);
    return letter_destination(entry_at(dst, order), loss);
}

// The length byte of a record loaded as a word: its last byte in memory.
inline unsigned length_of(std::uint64_t record) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<unsigned>(record >> 56);
    return static_cast<unsigned>(record & 0xFF);
}

}  // namespace tavo
