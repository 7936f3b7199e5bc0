// The parts of detection that build its readers: how each section of the
// data file reads bytes into the chain's symbols (readers.cpp), and the
// background, what text of other scripts reads as in codepages of its own
// (background.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "detect.h"

namespace tavo {

// A byte that no entry of a section reads (and that is not ASCII), or that
// is no character of a background's codepage.
constexpr std::uint8_t UNKNOWN_BYTE_COST = 24 * COST_PER_BIT;

// A letter that a language lacks costs this where it stands; the letter
// after it is priced as after a gap. A Cyrillic letter that no language of
// the model has (Kazakh Ү, Khakas Ҹ) costs as much, as a character of its
// own: a letter all of them lack, not a symbol.
constexpr std::uint8_t FOREIGN_COST = 24 * COST_PER_BIT;

// What a byte no entry of a section reads stands for in its reading: a code
// of its own past Unicode, so that two readings of it can be told apart.
constexpr std::uint32_t UNREAD_BYTE = 0x120000;

// Whether a symbol is a frame's line drawn on: DOS pseudographics, or a byte
// the data file names nothing for (the default file lists letters alone,
// so there a DOS frame is such bytes), the same one as the last. Such a
// repeat costs BOX_REPEAT_COST, where reading the same bytes as letters
// pays for every pair.
constexpr bool frame_repeat(std::uint32_t code, std::uint32_t last) {
    return code == last && ((code >= BOX_DRAWING_FIRST && code <= BOX_DRAWING_LAST) ||
                            (code >= UNREAD_BYTE + 0x80 && code < UNREAD_BYTE + 0x100));
}

// The readers of the sections, in data-file order, and which of them are UTF-8.
void build_readers(std::span<const SECTION_LISTS> sections, DETECTOR& detector);

// The background's tables, from the letter model's.
void build_background(DETECTOR& detector);

// Sections whose byte readers differ in at most so many bytes are read as
// one and its difference (Mac Cyrillic and 1251 differ in 94).
constexpr std::size_t NEAR_BYTES = 96;

// How a section's reading differs from its base's over some of the text:
// the chain's costs per language, what every language pays alike, the
// letters, and a hash over the places whose characters differ (0 where
// none does), which tells readings apart as the base's own hash does.
struct NEAR_DIFFERENCE {
    std::int64_t lang[COST_LANES] = {};
    std::int64_t common = 0;
    std::int64_t letters = 0;
    std::uint64_t hash = 0;
};

// Adds the difference over the pairs that end in text[from..to), each
// pair whose first or second byte the section reads otherwise than its
// base; the pairs before `from` are in `diff` already.
void add_difference(const DETECTOR& detector, const SECTION_READER& near, const std::uint8_t* text,
                    std::size_t from, std::size_t to, NEAR_DIFFERENCE& diff);

// One background reading under way; once given up, how far behind the best
// reading it was then.
struct BACKGROUND_READING {
    std::uint64_t cost = 0;
    std::uint64_t behind = 0;
    std::size_t pos = 0;
    std::uint8_t prev = 0;  // the symbol before, the gap at the start
    bool live = true;
};

// Reads the background's text[r.pos..end) (a character of two bytes may
// end one past `end`), n the length of the whole text.
void read_background(const BACKGROUND_TABLE& table, BACKGROUND_READING& r, const std::uint8_t* text,
                     std::size_t end, std::size_t n);

}  // namespace tavo
