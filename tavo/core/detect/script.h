// What a text that is valid UTF-8 holds: whether it is, whether any of its
// characters has several bytes, and how many of its letters are Cyrillic.
// Valid UTF-8 with characters of several bytes is UTF-8 whatever the data
// file: no one-byte text of real words is valid UTF-8 for long.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo {

struct UTF8_SCRIPT {
    bool valid = false;        // the whole text is UTF-8 (a character cut at the end allowed when `cut`)
    std::size_t wide = 0;      // characters of several bytes
    std::size_t cyrillic = 0;  // letters of the Cyrillic block
    std::size_t others = 0;    // letters of every other script, ASCII letters out of markup too
};

// Reads text[0..n). `cut`: the text is the start of a longer one, so a
// character cut short at its end is no fault.
UTF8_SCRIPT utf8_script(const std::uint8_t* text, std::size_t n, bool cut);

// Fewer than half of its letters are Cyrillic.
constexpr bool not_cyrillic(const UTF8_SCRIPT& s) { return 2 * s.cyrillic < s.cyrillic + s.others; }

}  // namespace tavo
