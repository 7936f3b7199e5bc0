// The emulated mouse driver, console input queue and BIOS tick count that
// stand behind the effect's input services. Pure state; the host feeds them
// from its events and its clock.
#pragma once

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

// The BIOS tick rate is 1,193,182 / 65,536 Hz; the count starts at midnight.
inline constexpr std::uint64_t PIT_HZ = 1'193'182;
inline constexpr std::uint64_t TICK_DIVISOR = 65'536;

// The low 16 bits of the tick count at a moment given in microseconds since
// local midnight.
constexpr std::uint16_t bios_ticks(std::uint64_t us_since_midnight) {
    return static_cast<std::uint16_t>(us_since_midnight * PIT_HZ / (TICK_DIVISOR * 1'000'000));
}

}  // namespace twinkle
