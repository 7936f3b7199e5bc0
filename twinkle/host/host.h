// What the two screens of the program share: the emulated machine behind
// platform.h, and the four things a screen does (open, show the VGA, take in
// the user's input, close). pc.cpp defines the PC services once and calls
// the screen in use; host_sdl.cpp is the window, host_term.cpp the terminal.
#pragma once

#include <chrono>
#include <cstdint>

#include "devices.h"
#include "vga.h"

namespace twinkle {

enum class SCREEN : std::uint8_t { NONE, WINDOW, TERMINAL };

struct HOST {
    VGA vga;
    MOUSE_DRIVER mouse;
    CONSOLE_INPUT input;
    RETRACE_CLOCK retrace;
    std::chrono::steady_clock::time_point origin;
    SCREEN screen = SCREEN::NONE;
    bool terminal_asked = false;  // --terminal on the command line
};

extern HOST host;

// What the window close button, an interrupt or a hang-up put into the
// console input, as Ctrl-C would.
inline constexpr std::uint8_t BREAK_CHAR = 0x03;

// Reads the command line: --terminal shows the effect in the terminal even
// where a display could be opened. Nothing else is read.
void host_options(int argc, char** argv);

// The one message the program ever prints, then status 1.
[[noreturn]] void no_display(const char* reason);

// Each open returns nullptr once the screen shows the VGA, else why it could
// not; a screen that failed to open has let go of everything it took.
const char* window_open();
void window_show();
void window_pump();
void window_close();

const char* terminal_open();
void terminal_show();
void terminal_pump();
void terminal_close();

}  // namespace twinkle
