// Names and data-file text as the console shows them: a name may hold any
// byte, and a control character in it would move the cursor, ring the bell,
// start a line that looks like tavo's own or (0x9B, CSI in an 8-bit
// terminal) begin an escape sequence. Every character of valid UTF-8 shows
// as it is but the controls, C0 (U+0000-U+001F), DEL and C1
// (U+0080-U+009F), which show as "?"; so does each byte that is no part of
// valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utf8.h"

namespace tavo {

constexpr std::string_view HIDDEN = "?";

// Calls put(piece) with each piece of `text` as shown: a character as it
// is, or HIDDEN in its place; nothing is allocated.
template <class PUT>
constexpr void for_shown(std::string_view text, PUT put) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        const UTF8_PIECE piece = utf8_piece(p + at, text.size() - at);
        const std::size_t len = piece.valid ? piece.len : 1;
        const bool control = len == 1 ? p[at] < 0x20 || p[at] == 0x7F
                                      : len == 2 && p[at] == 0xC2 && p[at + 1] < 0xA0;
        put(piece.valid && !control ? text.substr(at, len) : HIDDEN);
        at += len;
    }
}

// The text as the console shows it.
inline std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_shown(text, [&](std::string_view piece) { out += piece; });
    return out;
}

}  // namespace tavo
