// The pointer from SDL alone, for builds without Xlib.
#include "pointer.h"

namespace twinkle {
namespace {

SDL_Window* shown = nullptr;

}  // namespace

void pointer_open(SDL_Window* window) { shown = window; }

bool pointer_place(int& x, int& y, std::uint32_t& held) { return sdl_pointer_place(shown, x, y, held); }

}  // namespace twinkle
