// The VGA in an SDL2 window: the picture letterboxed to 4:3, keys and
// buttons from SDL events, and motion from the pointer's place on the screen.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "pointer.h"

namespace twinkle {
namespace {

// The window's size until it is shown full screen, and where a display has
// no size to offer.
constexpr int WINDOW_W = 640;
constexpr int WINDOW_H = 480;

// The SDL objects that show the VGA.
struct WINDOW {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::uint32_t shown_changes = 0;
    bool stale = true;  // the window needs drawing whatever the VGA did
    int pointer_x = 0;  // where the pointer was on the screen at the last look
    int pointer_y = 0;
    bool pointer_known = false;  // whether that place was known yet
    std::uint32_t pixels[VRAM_BYTES];
};

WINDOW win;

// Without a runtime directory or a socket path no Wayland compositor can be
// reached, and trying prints a line of the Wayland library's own; the other
// drivers are tried as SDL would.
void skip_unreachable_wayland() {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("XDG_RUNTIME_DIR") == nullptr &&
        (socket == nullptr || socket[0] != '/'))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
}

// Standard error while SDL looks for a display: the libraries behind it
// (Wayland's, Xlib's) print lines of their own when none answers, and the
// program's one line must be the only one.
struct QUIET_STDERR {
    int saved = dup(STDERR_FILENO);
    QUIET_STDERR() {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QUIET_STDERR() {
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            close(saved);
        }
    }
};

void window_close();

// Lets go of what an open that failed had taken, and says why. The reason is
// copied first: SDL's error text is a buffer the calls that let go may reuse.
const char* give_up(const char* why) {
    static char reason[256];
    std::snprintf(reason, sizeof reason, "%s", why);
    window_close();
    return reason;
}

// The whole desktop, or the fallback size where SDL cannot tell it.
SDL_Rect desktop() {
    SDL_Rect bounds{0, 0, WINDOW_W, WINDOW_H};
    if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
        bounds = {0, 0, WINDOW_W, WINDOW_H};
    return bounds;
}

// Opens the full-screen window; a video driver that draws nowhere counts as
// no display, or the effect would run unseen and never end. The window is
// made borderless over the whole desktop and asked to be full screen before
// it is first shown: a window manager then maps it full screen at once, with
// no decorated window before it, and where no window manager runs the window
// already covers the screen, so what SDL takes for its size is its size.
const char* window_open() {
    // The software renderer drawing straight into the X window is far
    // cheaper than GL where GL is itself software (Xvfb, virtual machines);
    // SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in the environment
    // still override both.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    skip_unreachable_wayland();
    const QUIET_STDERR quiet;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return give_up(SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)
        return give_up("SDL offers only a video driver that shows nothing");
    const SDL_Rect screen = desktop();
    win.window = SDL_CreateWindow("twinkle", screen.x, screen.y, screen.w, screen.h,
                                  SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (win.window == nullptr) return give_up(SDL_GetError());
    SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (win.renderer == nullptr) return give_up(SDL_GetError());
    win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    SCREEN_WIDTH, SCREEN_HEIGHT);
    if (win.texture == nullptr) return give_up(SDL_GetError());
    SDL_ShowWindow(win.window);
    SDL_ShowCursor(SDL_DISABLE);
    // Keys are read as key presses; an input method would only get in the way.
    SDL_StopTextInput();
    // Motion is measured from the pointer's place on the screen, which the
    // window going full screen does not move.
    pointer_open(win.window);
    std::uint32_t held = 0;
    win.pointer_known = pointer_place(win.pointer_x, win.pointer_y, held);
    win.stale = true;
    return nullptr;
}

// Mode 3, or an open that failed: the window goes, and SDL, quit here alone,
// lets go of the display and the signals.
void window_close() {
    if (win.texture != nullptr) SDL_DestroyTexture(win.texture);
    if (win.renderer != nullptr) SDL_DestroyRenderer(win.renderer);
    if (win.window != nullptr) SDL_DestroyWindow(win.window);
    win.texture = nullptr;
    win.renderer = nullptr;
    win.window = nullptr;
    SDL_Quit();
}

// Draws the VGA's picture, letterboxed to 4:3 in the window as it is now,
// when it or the window changed.
void window_show() {
    if (!win.stale && host.vga.changes == win.shown_changes) return;
    win.stale = false;
    win.shown_changes = host.vga.changes;
    vga_render(host.vga, win.pixels);
    SDL_UpdateTexture(win.texture, nullptr, win.pixels, SCREEN_WIDTH * 4);
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(win.renderer, &w, &h);
    const PICTURE_RECT r = picture_rect(w, h);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    SDL_RenderCopy(win.renderer, win.texture, nullptr, &dst);
    SDL_RenderPresent(win.renderer);
}

// The keys that have no character; the keys not listed give 0.
constexpr KEY_SCAN<SDL_Scancode> KEYS[] = {
    {SDL_SCANCODE_F1, SCAN_F1},
    {SDL_SCANCODE_F2, SCAN_F2},
    {SDL_SCANCODE_F3, SCAN_F3},
    {SDL_SCANCODE_F4, SCAN_F4},
    {SDL_SCANCODE_F5, SCAN_F5},
    {SDL_SCANCODE_F6, SCAN_F6},
    {SDL_SCANCODE_F7, SCAN_F7},
    {SDL_SCANCODE_F8, SCAN_F8},
    {SDL_SCANCODE_F9, SCAN_F9},
    {SDL_SCANCODE_F10, SCAN_F10},
    {SDL_SCANCODE_F11, SCAN_F11},
    {SDL_SCANCODE_F12, SCAN_F12},
    {SDL_SCANCODE_HOME, SCAN_HOME},
    {SDL_SCANCODE_UP, SCAN_UP},
    {SDL_SCANCODE_PAGEUP, SCAN_PAGE_UP},
    {SDL_SCANCODE_LEFT, SCAN_LEFT},
    {SDL_SCANCODE_RIGHT, SCAN_RIGHT},
    {SDL_SCANCODE_END, SCAN_END},
    {SDL_SCANCODE_DOWN, SCAN_DOWN},
    {SDL_SCANCODE_PAGEDOWN, SCAN_PAGE_DOWN},
    {SDL_SCANCODE_INSERT, SCAN_INSERT},
    {SDL_SCANCODE_DELETE, SCAN_DELETE},
    {SDL_SCANCODE_LCTRL, SCAN_CTRL},
    {SDL_SCANCODE_RCTRL, SCAN_CTRL},
    {SDL_SCANCODE_LSHIFT, SCAN_LEFT_SHIFT},
    {SDL_SCANCODE_RSHIFT, SCAN_RIGHT_SHIFT},
    {SDL_SCANCODE_LALT, SCAN_ALT},
    {SDL_SCANCODE_RALT, SCAN_ALT},
    {SDL_SCANCODE_CAPSLOCK, SCAN_CAPS_LOCK},
    {SDL_SCANCODE_NUMLOCKCLEAR, SCAN_NUM_LOCK},
    {SDL_SCANCODE_SCROLLLOCK, SCAN_SCROLL_LOCK},
};

// A key press as the console delivers it: one character for keys with an
// ASCII value, two (0 and the scan code) for all others, Shift and Ctrl
// alone included, so that any key ends the effect.
void push_key(const SDL_Keysym& key) {
    if (key.sym > 0 && key.sym < 0x7F)
        console_push_char(host.input, static_cast<std::uint8_t>(key.sym));
    else
        console_push_extended(host.input, scan_of(KEYS, key.scancode));
}

// The buttons a PC mouse has: SDL's number and mask of each, and the
// driver's bit. The others have no bit.
struct BUTTON {
    std::uint8_t number;
    std::uint32_t mask;
    std::uint16_t bit;
};
constexpr BUTTON BUTTONS[] = {
    {SDL_BUTTON_LEFT, SDL_BUTTON_LMASK, MOUSE_LEFT},
    {SDL_BUTTON_RIGHT, SDL_BUTTON_RMASK, MOUSE_RIGHT},
    {SDL_BUTTON_MIDDLE, SDL_BUTTON_MMASK, MOUSE_MIDDLE},
};

// The driver's bit of an SDL button; 0 for a button a PC mouse lacks.
std::uint16_t button_bit(std::uint8_t number) {
    for (const BUTTON& b : BUTTONS)
        if (b.number == number) return b.bit;
    return 0;
}

// Feeds one event to the emulated devices; none of them ends the run itself,
// so the effect's own exit tests decide, as they would on the PC.
void handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            console_push_char(host.input, BREAK_CHAR);
            break;
        case SDL_KEYDOWN:
            push_key(event.key.keysym);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            mouse_button(host.mouse, button_bit(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_WINDOWEVENT:
            win.stale = true;
            break;
        default:
            break;
    }
}

// Takes in everything that arrived since the last retrace, then the pointer:
// its motion on the screen since the last look, and the buttons down now, so
// that a button already held when the run starts counts as held.
void window_pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle_event(event);
    int x = 0;
    int y = 0;
    std::uint32_t held = 0;
    if (pointer_place(x, y, held)) {
        if (win.pointer_known) mouse_move(host.mouse, x - win.pointer_x, y - win.pointer_y);
        win.pointer_known = true;
        win.pointer_x = x;
        win.pointer_y = y;
    }
    for (const BUTTON& b : BUTTONS) {
        const bool down = (held & b.mask) != 0;
        if (down != ((host.mouse.held & b.bit) != 0)) mouse_button(host.mouse, b.bit, down);
    }
}

}  // namespace

const SCREEN WINDOW_SCREEN = {window_open, window_show, window_pump, window_close};

}  // namespace twinkle
