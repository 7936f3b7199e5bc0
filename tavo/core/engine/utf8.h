// UTF-8 as the data-file reader and the engine take it apart: how long the
// character at a place is, or how long the piece of invalid text there is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo {

struct UTF8_PIECE {
    std::size_t len;  // 1 to 4
    bool valid;       // a whole character; else the longest start of one, or one byte
};

// The piece that the n bytes at p (n >= 1) begin with: a valid character
// (shortest form, no surrogate, at most U+10FFFF), else its maximal invalid
// part as Unicode counts it: the longest start of a valid character there,
// at least one byte. So "\xC0\xAF" is two pieces and "\xE2\x82" one.
constexpr UTF8_PIECE utf8_piece(const std::uint8_t* p, std::size_t n) {
    const unsigned lead = p[0];
    if (lead < 0x80) return {1, true};
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4;
    else
        return {1, false};
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned b = i < n ? p[i] : 0;
        if (i == 1 ? b < lo || b > hi : b < 0x80 || b > 0xBF) return {i, false};
    }
    return {len, true};
}

}  // namespace tavo
