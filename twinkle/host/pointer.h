// Where the pointer is on the screen, for the window's motion, and which
// buttons are down. The build chooses the file that answers: pointer_x11.cpp
// asks the X server where SDL draws through X, pointer_sdl.cpp asks SDL
// alone, where there is no Xlib. Neither moves or holds the pointer, so it
// is where the user left it when the run ends.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace twinkle {

// Looks at the pointer for `window`, which is shown.
void pointer_open(SDL_Window* window);

// The pointer's place on the screen into x and y, and the buttons down now
// into `held` (SDL's button mask); false, with the buttons alone, while the
// place is not known yet.
bool pointer_place(int& x, int& y, std::uint32_t& held);

// SDL's answer. The place is SDL's copy of the pointer's place in the
// window, which covers the screen from its top left; it counts once the
// window has the mouse focus, before which a driver may not know it (Wayland
// tells it only when the pointer enters) and reports (0, 0). The buttons are
// also those of SDL's global mouse state, which asks the system where it
// can, so a button held before the window opened counts as held. (SDL's
// global place under X is a copy that it refreshes only on some input
// events, and it can stay behind the pointer.)
inline bool sdl_pointer_place(SDL_Window* window, int& x, int& y, std::uint32_t& held) {
    held = SDL_GetMouseState(&x, &y) | SDL_GetGlobalMouseState(nullptr, nullptr);
    return SDL_GetMouseFocus() == window;
}

}  // namespace twinkle
