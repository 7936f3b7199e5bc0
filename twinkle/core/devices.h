// The emulated mouse driver, console input queue and BIOS tick count that
// stand behind the effect's input services. Pure state; the host feeds them
// from its events and its clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform.h"

namespace twinkle {

// Driver units of mode 13h: twice the pixel columns across, the rows down.
inline constexpr int MOUSE_X_MAX = 639;
inline constexpr int MOUSE_Y_MAX = 199;

struct MOUSE_DRIVER {
    int x = 0;
    int y = 0;
    std::uint16_t held = 0;     // buttons down now
    std::uint16_t pressed = 0;  // buttons gone down since the last read
};

// Sets the position, held inside the driver's range.
void mouse_set_position(MOUSE_DRIVER& mouse, int x, int y);
// Moves by relative motion, held at the edges.
void mouse_move(MOUSE_DRIVER& mouse, int dx, int dy);
void mouse_button(MOUSE_DRIVER& mouse, std::uint16_t bit, bool down);
// The state as function 03h reports it. A button pressed and released
// between two reads still shows once, so a quick click is never lost.
MOUSE_STATE mouse_read(MOUSE_DRIVER& mouse);

// The console input: characters in arrival order.
struct CONSOLE_INPUT {
    std::deque<std::uint8_t> chars;
};

// A key with a character gives that one character.
void console_push_char(CONSOLE_INPUT& input, std::uint8_t ch);
// A key without one (arrows, function keys) gives 0, then its scan code.
void console_push_extended(CONSOLE_INPUT& input, std::uint8_t scan);
// Takes one character if one is waiting.
bool console_take(CONSOLE_INPUT& input);

// The BIOS scan codes of the keys that have no character, as the console
// input gives them after the 0. Shift, Ctrl and Alt alone give theirs too,
// so that any key ends the effect.
inline constexpr std::uint8_t SCAN_CTRL = 0x1D;
inline constexpr std::uint8_t SCAN_LEFT_SHIFT = 0x2A;
inline constexpr std::uint8_t SCAN_RIGHT_SHIFT = 0x36;
inline constexpr std::uint8_t SCAN_ALT = 0x38;
inline constexpr std::uint8_t SCAN_CAPS_LOCK = 0x3A;
inline constexpr std::uint8_t SCAN_F1 = 0x3B;  // F1-F10 in a row: 0x3B-0x44
inline constexpr std::uint8_t SCAN_F2 = 0x3C;
inline constexpr std::uint8_t SCAN_F3 = 0x3D;
inline constexpr std::uint8_t SCAN_F4 = 0x3E;
inline constexpr std::uint8_t SCAN_F5 = 0x3F;
inline constexpr std::uint8_t SCAN_F6 = 0x40;
inline constexpr std::uint8_t SCAN_F7 = 0x41;
inline constexpr std::uint8_t SCAN_F8 = 0x42;
inline constexpr std::uint8_t SCAN_F9 = 0x43;
inline constexpr std::uint8_t SCAN_F10 = 0x44;
inline constexpr std::uint8_t SCAN_NUM_LOCK = 0x45;
inline constexpr std::uint8_t SCAN_SCROLL_LOCK = 0x46;
inline constexpr std::uint8_t SCAN_HOME = 0x47;
inline constexpr std::uint8_t SCAN_UP = 0x48;
inline constexpr std::uint8_t SCAN_PAGE_UP = 0x49;
inline constexpr std::uint8_t SCAN_LEFT = 0x4B;
inline constexpr std::uint8_t SCAN_RIGHT = 0x4D;
inline constexpr std::uint8_t SCAN_END = 0x4F;
inline constexpr std::uint8_t SCAN_DOWN = 0x50;
inline constexpr std::uint8_t SCAN_PAGE_DOWN = 0x51;
inline constexpr std::uint8_t SCAN_INSERT = 0x52;
inline constexpr std::uint8_t SCAN_DELETE = 0x53;
inline constexpr std::uint8_t SCAN_F11 = 0x85;  // the enhanced keyboard's, apart from F1-F10
inline constexpr std::uint8_t SCAN_F12 = 0x86;

// One row of a key map: a key as some keyboard reports it, and its scan code.
template <class KEY>
struct KEY_SCAN {
    KEY key;
    std::uint8_t scan;
};

// The scan code of `key` in a key map; 0 for a key the map lacks.
template <class KEY, std::size_t N>
constexpr std::uint8_t scan_of(const KEY_SCAN<KEY> (&map)[N], KEY key) {
    for (const KEY_SCAN<KEY>& row : map)
        if (row.key == key) return row.scan;
    return 0;
}

// The BIOS tick rate is 1,193,182 / 65,536 Hz; the count starts at midnight.
inline constexpr std::uint64_t PIT_HZ = 1'193'182;
inline constexpr std::uint64_t TICK_DIVISOR = 65'536;

// The low 16 bits of the tick count at a moment given in microseconds since
// local midnight.
constexpr std::uint16_t bios_ticks(std::uint64_t us_since_midnight) {
    return static_cast<std::uint16_t>(us_since_midnight * PIT_HZ / (TICK_DIVISOR * 1'000'000));
}

}  // namespace twinkle
