/*
 * Keeps mouse and console state between the host's events and the effect's reads. A button press
 * is recorded twice, as held until its release and as pressed until the next read, while console
 * bytes queue up and leave from the front.
 */
#include "devices.h"

#include <algorithm>

namespace twinkle {

void mouse_set_position(MOUSE_DRIVER& mouse, int x, int y) {
    mouse.x = std::clamp(x, 0, MOUSE_X_MAX);
    mouse.y = std::clamp(y, 0, MOUSE_Y_MAX);
}

void mouse_move(MOUSE_DRIVER& mouse, int dx, int dy) { mouse_set_position(mouse, mouse.x + dx, mouse.y + dy); }

void mouse_button(MOUSE_DRIVER& mouse, std::uint16_t bit, bool down) {
    if (down) {
        mouse.held |= bit;
        mouse.pressed |= bit;
    } else {
        mouse.held &= static_cast<std::uint16_t>(~bit);
    }
}

MOUSE_STATE mouse_read(MOUSE_DRIVER& mouse) {
    const MOUSE_STATE state{static_cast<std::uint16_t>(mouse.held | mouse.pressed),
                            static_cast<std::uint16_t>(mouse.x), static_cast<std::uint16_t>(mouse.y)};
    // Only the latch clears: a left click released before the read reports 1, then 0, while a
    // button still held keeps reporting.
    mouse.pressed = 0;
    return state;
}

void console_push_char(CONSOLE_INPUT& input, std::uint8_t ch) { input.chars.push_back(ch); }

void console_push_extended(CONSOLE_INPUT& input, std::uint8_t scan) {
    input.chars.push_back(0);
    input.chars.push_back(scan);
}

bool console_take(CONSOLE_INPUT& input) {
    if (input.chars.empty()) return false;
    input.chars.pop_front();
    return true;
}

}  // namespace twinkle
