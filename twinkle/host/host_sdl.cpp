// The VGA in an SDL2 window: the picture letterboxed to 4:3, keys and
// buttons from SDL events, and motion from the pointer's place on the screen.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"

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
    Display* x11 = nullptr;  // the X display, where SDL draws through X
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

// Lets go of what an open that failed had taken, and says why.
const char* give_up(const char* why) {
    static char reason[256];
    std::snprintf(reason, sizeof reason, "%s", why);
    window_close();
    SDL_Quit();
    return reason;
}

// The whole desktop, or the fallback size where SDL cannot tell it.
SDL_Rect desktop() {
    SDL_Rect bounds{0, 0, WINDOW_W, WINDOW_H};
    if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
        bounds = {0, 0, WINDOW_W, WINDOW_H};
    return bounds;
}

// Where the pointer is on the screen and which buttons are down, in SDL's
// button mask. Under X the server is asked: SDL's own answer is a copy that
// it refreshes only on some input events, and it can stay behind the pointer.
std::uint32_t look_at_pointer(int& x, int& y) {
    if (win.x11 == nullptr) return SDL_GetGlobalMouseState(&x, &y);
    Window root = 0;
    Window child = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    XQueryPointer(win.x11, DefaultRootWindow(win.x11), &root, &child, &x, &y, &wx, &wy, &mask);
    return ((mask & Button1Mask) != 0 ? SDL_BUTTON_LMASK : 0) |
           ((mask & Button2Mask) != 0 ? SDL_BUTTON_MMASK : 0) |
           ((mask & Button3Mask) != 0 ? SDL_BUTTON_RMASK : 0);
}

// The X display SDL draws on, or nullptr under any other video driver.
Display* x11_display() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(win.window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

}  // namespace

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
    // window going full screen does not move; the pointer itself is never
    // moved or held, so it is where the user left it when the run ends.
    win.x11 = x11_display();
    look_at_pointer(win.pointer_x, win.pointer_y);
    win.stale = true;
    return nullptr;
}

// Mode 3: the window goes and SDL lets go of the display and the signals.
void window_close() {
    if (win.texture != nullptr) SDL_DestroyTexture(win.texture);
    if (win.renderer != nullptr) SDL_DestroyRenderer(win.renderer);
    if (win.window != nullptr) SDL_DestroyWindow(win.window);
    win.texture = nullptr;
    win.renderer = nullptr;
    win.window = nullptr;
    win.x11 = nullptr;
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

namespace {

// The BIOS scan code of a key that has no character; 0 for the rest.
std::uint8_t scan_code(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10)
        return static_cast<std::uint8_t>(0x3B + (key - SDL_SCANCODE_F1));
    switch (key) {
        case SDL_SCANCODE_F11:
            return 0x85;
        case SDL_SCANCODE_F12:
            return 0x86;
        case SDL_SCANCODE_HOME:
            return 0x47;
        case SDL_SCANCODE_UP:
            return 0x48;
        case SDL_SCANCODE_PAGEUP:
            return 0x49;
        case SDL_SCANCODE_LEFT:
            return 0x4B;
        case SDL_SCANCODE_RIGHT:
            return 0x4D;
        case SDL_SCANCODE_END:
            return 0x4F;
        case SDL_SCANCODE_DOWN:
            return 0x50;
        case SDL_SCANCODE_PAGEDOWN:
            return 0x51;
        case SDL_SCANCODE_INSERT:
            return 0x52;
        case SDL_SCANCODE_DELETE:
            return 0x53;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return 0x1D;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return 0x38;
        case SDL_SCANCODE_CAPSLOCK:
            return 0x3A;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return 0x45;
        case SDL_SCANCODE_SCROLLLOCK:
            return 0x46;
        default:
            return 0;
    }
}

// A key press as the console delivers it: one character for keys with an
// ASCII value, two (0 and the scan code) for all others, Shift and Ctrl
// alone included, so that any key ends the effect.
void push_key(const SDL_Keysym& key) {
    if (key.sym > 0 && key.sym < 0x7F)
        console_push_char(host.input, static_cast<std::uint8_t>(key.sym));
    else
        console_push_extended(host.input, scan_code(key.scancode));
}

// The driver's button bit of an SDL button; 0 for buttons a PC mouse lacks.
std::uint16_t button_bit(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 4;
        default:
            return 0;
    }
}

constexpr std::uint16_t BUTTON_BITS[] = {1, 2, 4};

// The driver's button bits of SDL's button mask.
std::uint16_t button_bits(std::uint32_t mask) {
    return static_cast<std::uint16_t>(((mask & SDL_BUTTON_LMASK) != 0 ? 1 : 0) |
                                      ((mask & SDL_BUTTON_RMASK) != 0 ? 2 : 0) |
                                      ((mask & SDL_BUTTON_MMASK) != 0 ? 4 : 0));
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

}  // namespace

// Takes in everything that arrived since the last retrace, then the pointer:
// its motion on the screen since the last look, and the buttons down now, so
// that a button already held when the run starts counts as held.
void window_pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle_event(event);
    int x = 0;
    int y = 0;
    const std::uint16_t held = button_bits(look_at_pointer(x, y));
    mouse_move(host.mouse, x - win.pointer_x, y - win.pointer_y);
    win.pointer_x = x;
    win.pointer_y = y;
    for (const std::uint16_t bit : BUTTON_BITS)
        if ((held & bit) != (host.mouse.held & bit)) mouse_button(host.mouse, bit, (held & bit) != 0);
}

}  // namespace twinkle
