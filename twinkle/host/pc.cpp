// The PC services on a modern host: the emulated VGA, mouse driver and
// console input, the retrace wait paced by the steady clock, and the choice
// of the screen that shows them: a window where a display can be opened, else
// the terminal on standard output.
#include "host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform.h"

namespace twinkle {

HOST host;

namespace {

using steady = std::chrono::steady_clock;

// How far behind the emulated display may fall before it gives up catching up.
constexpr std::chrono::milliseconds CATCH_UP_LIMIT{250};

// Gives the screen in use back, if any.
void close_screen() {
    if (host.screen != nullptr) host.screen->close();
    host.screen = nullptr;
}

// The window where a display can be opened; else the terminal, when standard
// output is one; else the one line. --terminal goes to the terminal at once.
void open_screen() {
    const char* why = nullptr;
    if (!host.terminal_asked) {
        why = WINDOW_SCREEN.open();
        if (why == nullptr) {
            host.screen = &WINDOW_SCREEN;
            return;
        }
        if (isatty(STDOUT_FILENO) == 0) no_display(why);
    }
    const char* term_why = TERMINAL_SCREEN.open();
    if (term_why != nullptr && host.terminal_asked) no_terminal(term_why);
    if (term_why != nullptr) no_display(why != nullptr ? why : term_why);
    host.screen = &TERMINAL_SCREEN;
}

// Sleeps until the retrace the emulated clock has moved to, then shows the
// frame and takes in the input. A host that falls behind (a busy X server)
// catches up without sleeping, and does not draw frames already late, so the
// glow keeps its pace; after a long stall (a suspended process) the clock
// skips to the next retrace rather than racing through the missed ones.
void wait_for_retrace() {
    auto due = host.origin + std::chrono::nanoseconds(host.retrace.now);
    if (steady::now() - due > CATCH_UP_LIMIT) {
        host.retrace.now = next_retrace((steady::now() - host.origin).count());
        due = host.origin + std::chrono::nanoseconds(host.retrace.now);
    }
    std::this_thread::sleep_until(due);
    if (host.screen == nullptr) return;
    if (steady::now() - due < std::chrono::nanoseconds(FRAME_NS)) host.screen->show();
    host.screen->pump();
}

// Microseconds since local midnight, by the wall clock.
std::uint64_t us_since_midnight() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const auto fraction = static_cast<std::uint64_t>(us % 1'000'000);
    const auto whole = static_cast<std::uint64_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    return whole * 1'000'000 + fraction;
}

}  // namespace

void no_display(const char* reason) {
    std::fprintf(stderr, "twinkle: cannot open a display (%s)\n", reason);
    std::exit(1);
}

void no_terminal(const char* reason) {
    std::fprintf(stderr, "twinkle: --terminal asks to draw in the terminal, which cannot be done: %s\n", reason);
    std::exit(1);
}

void VIDEO_SET_MODE(std::uint8_t mode) {
    vga_set_mode(host.vga, mode);
    if (mode == MODE_GRAPHICS) {
        if (host.screen == nullptr) open_screen();
        host.origin = steady::now();
        host.retrace.now = 0;
    } else {
        close_screen();
    }
}

void DAC_SET_MASK(std::uint8_t mask) { vga_set_mask(host.vga, mask); }

void DAC_SET_WRITE_INDEX(std::uint8_t index) { vga_set_write_index(host.vga, index); }

void DAC_WRITE_DATA(std::uint8_t level) { vga_write_data(host.vga, level); }

void VRAM_WRITE(std::uint16_t offset, std::uint8_t colour) { vga_write_vram(host.vga, offset, colour); }

bool RETRACE_FLAG() {
    if (retrace_read(host.retrace)) return true;
    wait_for_retrace();
    return false;
}

std::uint16_t BIOS_TICKS() { return bios_ticks(us_since_midnight()); }

void MOUSE_SET_POSITION(std::uint16_t x, std::uint16_t y) { mouse_set_position(host.mouse, x, y); }

MOUSE_STATE MOUSE_READ() { return mouse_read(host.mouse); }

bool KEY_POLL() { return console_take(host.input); }

void DOS_EXIT(std::uint8_t status) {
    close_screen();
    std::exit(status);
}

}  // namespace twinkle
