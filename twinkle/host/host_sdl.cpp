// The PC services on a modern desktop: the emulated VGA shown in an SDL2
// window, the mouse driver and console input fed from SDL events, and the
// retrace wait paced by the steady clock.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "devices.h"
#include "platform.h"
#include "vga.h"

namespace twinkle {
namespace {

using steady = std::chrono::steady_clock;

// A window of this size is what a full-screen request gives where no window
// manager takes it; 640 x 480 is the picture at exactly twice its width.
constexpr int WINDOW_W = 640;
constexpr int WINDOW_H = 480;

// What the window close button and an interrupt from the terminal put into
// the console input, as Ctrl-C would.
constexpr std::uint8_t BREAK_CHAR = 0x03;

// How far behind the emulated display may fall before it gives up catching up.
constexpr std::chrono::milliseconds CATCH_UP_LIMIT{250};

// The emulated machine and the SDL objects that show it.
struct HOST {
    VGA vga;
    MOUSE_DRIVER mouse;
    CONSOLE_INPUT input;
    RETRACE_CLOCK retrace;
    steady::time_point origin;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::uint32_t shown_changes = 0;
    bool stale = true;  // the window needs drawing whatever the VGA did
    std::uint32_t pixels[VRAM_BYTES];
};

HOST host;

// The one message the program ever prints.
[[noreturn]] void no_display(const char* reason) {
    std::fprintf(stderr, "twinkle: cannot open a display (%s)\n", reason);
    SDL_Quit();
    std::exit(1);
}

// Without a runtime directory or a socket path no Wayland compositor can be
// reached, and trying prints a line of the Wayland library's own; the other
// drivers are tried as SDL would.
void skip_unreachable_wayland() {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("XDG_RUNTIME_DIR") == nullptr &&
        (socket == nullptr || socket[0] != '/')) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
    }
}

// Opens the full-screen window; a video driver that draws nowhere counts as
// no display, or the effect would run unseen and never end.
void open_window() {
    // The software renderer drawing straight into the X window is far
    // cheaper than GL where GL is itself software (Xvfb, virtual machines);
    // SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in the environment
    // still override both.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    skip_unreachable_wayland();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        no_display(SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        no_display("SDL offers only a video driver that shows nothing");
    }
    host.window = SDL_CreateWindow("twinkle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_W,
                                   WINDOW_H, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (host.window == nullptr) {
        no_display(SDL_GetError());
    }
    host.renderer = SDL_CreateRenderer(host.window, -1, 0);
    if (host.renderer == nullptr) {
        no_display(SDL_GetError());
    }
    host.texture = SDL_CreateTexture(host.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     SCREEN_WIDTH, SCREEN_HEIGHT);
    if (host.texture == nullptr) {
        no_display(SDL_GetError());
    }
    SDL_ShowCursor(SDL_DISABLE);
    // Keys are read as key presses; an input method would only get in the way.
    SDL_StopTextInput();
    // Relative motion keeps counting at the screen's edges, as mickeys do,
    // and carries no jump when the window manager makes the window full screen.
    SDL_SetRelativeMouseMode(SDL_TRUE);
    host.stale = true;
}

// Mode 3: the window goes and SDL lets go of the display and the signals.
void close_window() {
    if (host.window == nullptr) {
        return;
    }
    SDL_DestroyTexture(host.texture);
    SDL_DestroyRenderer(host.renderer);
    SDL_DestroyWindow(host.window);
    host.texture = nullptr;
    host.renderer = nullptr;
    host.window = nullptr;
    SDL_Quit();
}

// Draws the VGA's picture, letterboxed to 4:3, when it or the window changed.
void show_frame() {
    if (host.window == nullptr || (!host.stale && host.vga.changes == host.shown_changes)) {
        return;
    }
    host.stale = false;
    host.shown_changes = host.vga.changes;
    vga_render(host.vga, host.pixels);
    SDL_UpdateTexture(host.texture, nullptr, host.pixels, SCREEN_WIDTH * 4);
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(host.renderer, &w, &h);
    const PICTURE_RECT r = picture_rect(w, h);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(host.renderer, 0, 0, 0, 255);
    SDL_RenderClear(host.renderer);
    SDL_RenderCopy(host.renderer, host.texture, nullptr, &dst);
    SDL_RenderPresent(host.renderer);
}

// The BIOS scan code of a key that has no character; 0 for the rest.
std::uint8_t scan_code(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
        return static_cast<std::uint8_t>(0x3B + (key - SDL_SCANCODE_F1));
    }
    switch (key) {
    case SDL_SCANCODE_F11: return 0x85;
    case SDL_SCANCODE_F12: return 0x86;
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_DELETE: return 0x53;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 0x38;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    default: return 0;
    }
}

// A key press as the console delivers it: one character for keys with an
// ASCII value, two (0 and the scan code) for all others, Shift and Ctrl
// alone included, so that any key ends the effect.
void push_key(const SDL_Keysym& key) {
    if (key.sym > 0 && key.sym < 0x7F) {
        console_push_char(host.input, static_cast<std::uint8_t>(key.sym));
    } else {
        console_push_extended(host.input, scan_code(key.scancode));
    }
}

// The driver's button bit of an SDL button; 0 for buttons a PC mouse lacks.
std::uint16_t button_bit(std::uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

// Feeds one event to the emulated devices; none of them ends the run itself,
// so the effect's own exit tests decide, as they would on the PC.
void handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: console_push_char(host.input, BREAK_CHAR); break;
    case SDL_KEYDOWN: push_key(event.key.keysym); break;
    case SDL_MOUSEMOTION: mouse_move(host.mouse, event.motion.xrel, event.motion.yrel); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouse_button(host.mouse, button_bit(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_WINDOWEVENT: host.stale = true; break;
    default: break;
    }
}

// Takes in everything that arrived since the last retrace.
void pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handle_event(event);
    }
}

// Sleeps until the retrace the emulated clock has moved to, then shows the
// frame and takes in the events. A host that falls behind (a busy X server)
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
    if (steady::now() - due < std::chrono::nanoseconds(FRAME_NS)) {
        show_frame();
    }
    pump_events();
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

void VIDEO_SET_MODE(std::uint8_t mode) {
    vga_set_mode(host.vga, mode);
    if (mode == MODE_GRAPHICS) {
        if (host.window == nullptr) {
            open_window();
        }
        host.origin = steady::now();
        host.retrace.now = 0;
    } else {
        close_window();
    }
}

void DAC_SET_MASK(std::uint8_t mask) { vga_set_mask(host.vga, mask); }

void DAC_SET_WRITE_INDEX(std::uint8_t index) { vga_set_write_index(host.vga, index); }

void DAC_WRITE_DATA(std::uint8_t level) { vga_write_data(host.vga, level); }

void VRAM_WRITE(std::uint16_t offset, std::uint8_t colour) { vga_write_vram(host.vga, offset, colour); }

bool RETRACE_FLAG() {
    if (retrace_read(host.retrace)) {
        return true;
    }
    wait_for_retrace();
    return false;
}

std::uint16_t BIOS_TICKS() { return bios_ticks(us_since_midnight()); }

void MOUSE_SET_POSITION(std::uint16_t x, std::uint16_t y) {
    // Motion from before the position was set is no motion from it.
    if (host.window != nullptr) {
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_MOUSEMOTION);
    }
    mouse_set_position(host.mouse, x, y);
}

MOUSE_STATE MOUSE_READ() { return mouse_read(host.mouse); }

bool KEY_POLL() { return console_take(host.input); }

void DOS_EXIT(std::uint8_t status) {
    close_window();
    std::exit(status);
}

}  // namespace twinkle
