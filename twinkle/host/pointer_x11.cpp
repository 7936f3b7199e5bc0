// The pointer where SDL draws through X, from the X server itself: SDL's own
// copy of its place on the screen can stay behind the pointer, and that of
// its place in the window moves when the window does. Under any other video
// driver, SDL's answer.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "pointer.h"

namespace twinkle {
namespace {

SDL_Window* shown = nullptr;
Display* x11 = nullptr;  // the X display SDL draws on, or nullptr under another driver

// The X display SDL draws `window` on, or nullptr under any other video driver.
Display* x11_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

}  // namespace

void pointer_open(SDL_Window* window) {
    shown = window;
    x11 = x11_display(window);
}

bool pointer_place(int& x, int& y, std::uint32_t& held) {
    if (x11 == nullptr) return sdl_pointer_place(shown, x, y, held);
    Window root = 0;
    Window child = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    XQueryPointer(x11, DefaultRootWindow(x11), &root, &child, &x, &y, &wx, &wy, &mask);
    held = ((mask & Button1Mask) != 0 ? SDL_BUTTON_LMASK : 0) |
           ((mask & Button2Mask) != 0 ? SDL_BUTTON_MMASK : 0) |
           ((mask & Button3Mask) != 0 ? SDL_BUTTON_RMASK : 0);
    return true;
}

}  // namespace twinkle
