// What the two screens of the program share: the emulated machine behind
// platform.h, and the four things a screen does (open, show the VGA, take in
// the user's input, close). pc.cpp defines the PC services once and calls
// the screen in use through its SCREEN; host_sdl.cpp is the window,
// host_term.cpp the terminal.
#pragma once

#include <chrono>
#include <cstdint>

#include "devices.h"
#include "vga.h"

namespace twinkle {

// The calls of one screen. open returns nullptr once the screen shows the
// VGA, else why it could not; a screen that failed to open has let go of
// everything it took. show draws the VGA as it stands, pump takes in what
// the user did since the last retrace, close gives the screen back.
struct SCREEN {
    const char* (*open)();
    void (*show)();
    void (*pump)();
    void (*close)();
};

extern const SCREEN WINDOW_SCREEN;
extern const SCREEN TERMINAL_SCREEN;

struct HOST {
    VGA vga;
    MOUSE_DRIVER mouse;
    CONSOLE_INPUT input;
    RETRACE_CLOCK retrace;
    std::chrono::steady_clock::time_point origin;
    const SCREEN* screen = nullptr;  // the screen in use, none outside mode 13h
    bool terminal_asked = false;     // --terminal on the command line
};

extern HOST host;

// What the window close button, an interrupt or a hang-up put into the
// console input, as Ctrl-C would.
inline constexpr std::uint8_t BREAK_CHAR = 0x03;

// Says in one line on standard error that no screen could be shown, and why,
// then ends with status 1.
[[noreturn]] void no_display(const char* reason);
// The same when --terminal asked for the terminal and there is none to draw
// in: what was asked, and why it cannot be done.
[[noreturn]] void no_terminal(const char* reason);

}  // namespace twinkle
