// The VGA in a text terminal, as pure arithmetic and bytes: which pixels each
// character cell covers, the colour it shows, the escape sequences that draw
// the cells that changed, and the keys and SGR mouse reports that come back.
// The terminal host does the reading and writing.
#pragma once

#include <cstdint>
#include <string>

#include "devices.h"
#include "vga.h"

namespace twinkle {

// A cell shows two pixel rows: the upper half block in the foreground colour
// over the lower half in the background colour. A cell is about twice as
// tall as wide, so half cells are square and the picture keeps 4:3 in them.
inline constexpr int HALVES_PER_CELL = 2;

// Where the picture goes in a terminal of cols x rows cells: x and w in
// columns, y and h in half cells.
PICTURE_RECT cell_picture(int cols, int rows);

// The pixels [first, last) that part `index` of `count` equal parts of
// `pixels` covers; never empty, so a terminal larger than the picture shows
// each pixel in several parts.
struct SPAN {
    int first, last;
};
SPAN pixel_span(int index, int count, int pixels);

// The colour of every half cell of a cols x rows terminal, row by row
// (cols x 2 * rows values, 0xRRGGBB): the brightest pixel the half cell
// covers, so that no lit spot is lost when the picture is scaled down;
// black outside the picture.
void cells_render(const VGA& vga, int cols, int rows, std::uint32_t* halves);

// The 256-colour index nearest to a colour's grey: the 24 greys of the ramp
// and the six of the colour cube's diagonal, black and white among them.
std::uint8_t grey_256(std::uint32_t rgb);

// The SGR sequence that sets the foreground (or background) to a colour:
// 24-bit where the terminal has it, else the nearest grey of the 256.
void colour_escape(std::string& out, bool foreground, std::uint32_t rgb, bool truecolor);

// A value no colour has: a cell shown with it is drawn whatever it holds.
inline constexpr std::uint32_t UNSHOWN = 0xFFFFFFFFu;

// Appends what draws every cell whose two halves differ from `shown`, and
// updates `shown`; the cursor is moved only where the cells drawn are not
// next to each other, and a colour is set only when it changes.
void cells_draw(const std::uint32_t* halves, std::uint32_t* shown, int cols, int rows, bool truecolor,
                std::string& out);

// What the terminal sends: keys into the console input, as a PC keyboard
// would give them (a cursor or function key as 0 and its scan code), and
// SGR mouse reports (ESC [ < button ; column ; row M or m) onto the mouse
// driver. The first report only tells where the pointer is; each later one
// moves the driver by the cells moved, scaled to driver units over the
// picture. An escape sequence cut between two reads is kept until the rest
// comes; an ESC that ends a read is the Esc key.
struct TERM_INPUT {
    std::string pending;
    bool pointer_known = false;
    int column = 0;
    int row = 0;
};
void term_input_feed(TERM_INPUT& in, const char* bytes, std::size_t n, const PICTURE_RECT& picture,
                     CONSOLE_INPUT& console, MOUSE_DRIVER& mouse);

}  // namespace twinkle
