/*
 * Turns the VGA's frame buffer into escape sequences for half-block cells, and the terminal's
 * bytes back into keys and mouse motion. For output, cells_render reduces the pixels to one colour
 * per half cell, then cells_draw appends escapes for the cells that differ from shown. For input,
 * term_input_feed splits the bytes, with TERM_INPUT carrying a cut sequence and the last pointer
 * place between calls. Since shown is updated before anything is sent, the caller must send out or
 * reset shown to UNSHOWN.
 */
#include "terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace twinkle {
namespace {

constexpr std::uint32_t RGB_MASK = 0x00FFFFFFu;

// An escape sequence longer than this is no sequence a terminal sends; what
// is kept of it is dropped.
constexpr std::size_t PENDING_MAX = 64;

// U+2580 UPPER HALF BLOCK in UTF-8.
constexpr char UPPER_HALF[] = "\xE2\x96\x80";

int brightness(std::uint32_t rgb) {
    return static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF));
}

// The 256-colour indexes that are greys, with their 8-bit levels: the ramp
// 232-255 and the diagonal of the 6 x 6 x 6 cube.
struct GREY {
    std::uint8_t index;
    std::uint8_t level;
};
constexpr GREY GREYS[] = {
    {16, 0},    {232, 8},   {233, 18},  {234, 28},  {235, 38},  {236, 48},  {237, 58},  {238, 68},
    {239, 78},  {240, 88},  {59, 95},   {241, 98},  {242, 108}, {243, 118}, {244, 128}, {245, 138},
    {102, 135}, {246, 148}, {247, 158}, {248, 168}, {145, 175}, {249, 178}, {250, 188}, {251, 198},
    {252, 208}, {188, 215}, {253, 218}, {254, 228}, {255, 238}, {231, 255},
};

// The keys a terminal sends as ESC [ n ~, by n (xterm's and the VT220's
// numbers for Home and End both).
constexpr KEY_SCAN<int> TILDE_KEYS[] = {
    {1, SCAN_HOME},      {2, SCAN_INSERT}, {3, SCAN_DELETE}, {4, SCAN_END},  {5, SCAN_PAGE_UP},
    {6, SCAN_PAGE_DOWN}, {7, SCAN_HOME},   {8, SCAN_END},    {11, SCAN_F1},  {12, SCAN_F2},
    {13, SCAN_F3},       {14, SCAN_F4},    {15, SCAN_F5},    {17, SCAN_F6},  {18, SCAN_F7},
    {19, SCAN_F8},       {20, SCAN_F9},    {21, SCAN_F10},   {23, SCAN_F11}, {24, SCAN_F12},
};

// The keys a terminal sends as ESC [ letter or ESC O letter.
constexpr KEY_SCAN<char> LETTER_KEYS[] = {
    {'A', SCAN_UP},  {'B', SCAN_DOWN}, {'C', SCAN_RIGHT}, {'D', SCAN_LEFT}, {'H', SCAN_HOME},
    {'F', SCAN_END}, {'P', SCAN_F1},   {'Q', SCAN_F2},    {'R', SCAN_F3},   {'S', SCAN_F4},
};

// Cells moved as driver units: the picture's width spans the driver's 640
// units across and its height the 200 down; a move of a cell is never lost.
int to_units(int cells, int units, int span) {
    if (cells == 0 || span <= 0) return 0;
    // One column of a 64-column picture is 1 * 640 / 64 = 10 units. In a picture 1000 columns wide
    // the division gives 0, which is raised to 1.
    const int moved = std::max(1, std::abs(cells) * units / span);
    return cells < 0 ? -moved : moved;
}

// ESC [ < button ; column ; row, ended by M (press, motion) or m (release).
void mouse_report(TERM_INPUT& in, const std::string& params, bool release, const PICTURE_RECT& picture,
                  MOUSE_DRIVER& mouse) {
    int b = 0;
    int column = 0;
    int row = 0;
    if (std::sscanf(params.c_str(), "<%d;%d;%d", &b, &column, &row) != 3) return;
    if (in.pointer_known) {
        // Only differences count, so the picture's margins need no correction. Rows are doubled
        // because picture.h is in half cells: with 48 of them, one row is 2 * 200 / 48 = 8 units.
        mouse_move(mouse, to_units(column - in.column, MOUSE_X_MAX + 1, picture.w),
                   to_units((row - in.row) * HALVES_PER_CELL, MOUSE_Y_MAX + 1, picture.h));
    }
    in.pointer_known = true;
    in.column = column;
    in.row = row;
    constexpr int MOTION = 32;
    constexpr int WHEEL = 64;
    constexpr std::uint16_t BITS[] = {MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT, 0};  // by the report's low bits
    // Motion and wheel reports use the low bits too, and must not be taken for a press. Bits 4 to
    // 16 are ignored: 2 and 18 both mean the right button. Low bits 3 name no button.
    if ((b & (MOTION | WHEEL)) == 0 && BITS[b & 3] != 0) mouse_button(mouse, BITS[b & 3], !release);
}

// Appends a number in decimal; the escapes are written for every changed
// cell of every frame, where a formatted print is the largest cost.
void append_number(std::string& out, unsigned value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

}  // namespace

PICTURE_RECT cell_picture(int cols, int rows) { return picture_rect(cols, rows * HALVES_PER_CELL); }

SPAN pixel_span(int index, int count, int pixels) {
    // With no more parts than pixels, each part ends where the next begins: 200 rows in 48 parts
    // give [0, 4) for part 0 and [20, 25) for part 5. count must not be 0.
    const int first = index * pixels / count;
    return {first, std::max(first + 1, (index + 1) * pixels / count)};
}

void cells_render(const VGA& vga, int cols, int rows, std::uint32_t* halves) {
    std::uint32_t colours[DAC_ENTRIES];
    int bright[DAC_ENTRIES];
    vga_palette(vga, colours);
    for (int i = 0; i < DAC_ENTRIES; ++i) {
        // vga_palette sets the top byte to 0xFF, which would make white equal to UNSHOWN, and
        // cells_draw would then leave white cells undrawn on a fresh screen.
        colours[i] &= RGB_MASK;
        bright[i] = brightness(colours[i]);
    }
    const PICTURE_RECT r = cell_picture(cols, rows);
    std::vector<SPAN> xs(static_cast<std::size_t>(r.w));
    for (int i = 0; i < r.w; ++i) xs[i] = pixel_span(i, r.w, SCREEN_WIDTH);
    const int height = rows * HALVES_PER_CELL;
    for (int h = 0; h < height; ++h) {
        std::uint32_t* out = halves + h * cols;
        std::fill(out, out + cols, 0u);
        // Half rows above and below the picture stay black. When the picture has no height this
        // skips every row, so pixel_span never divides by 0.
        if (h < r.y || h >= r.y + r.h) continue;
        const SPAN ys = pixel_span(h - r.y, r.h, SCREEN_HEIGHT);
        for (int i = 0; i < r.w; ++i) {
            int best_bright = 0;
            std::uint32_t best_colour = 0;
            for (int y = ys.first; y < ys.last; ++y) {
                const std::uint8_t* row = &vga.vram[y * SCREEN_WIDTH];
                for (int x = xs[i].first; x < xs[i].last; ++x) {
                    // The test is strict, so of equally bright pixels the first in row order wins,
                    // and black alone leaves 0.
                    if (bright[row[x]] > best_bright) {
                        best_bright = bright[row[x]];
                        best_colour = colours[row[x]];
                    }
                }
            }
            out[r.x + i] = best_colour;
        }
    }
}

std::uint8_t grey_256(std::uint32_t rgb) {
    // Adding 1 rounds the mean to the nearest: 0xFF0000 gives (255 + 1) / 3 = 85, whose closest
    // level is 88, index 240.
    const int level = (brightness(rgb & RGB_MASK) + 1) / 3;
    const GREY* best = &GREYS[0];
    // The whole table is searched, as its levels are not strictly ascending (138 stands before
    // 135). On a tie the earlier entry stays: level 4 gives 16, not 232.
    for (const GREY& g : GREYS)
        if (std::abs(g.level - level) < std::abs(best->level - level)) best = &g;
    return best->index;
}

void colour_escape(std::string& out, bool foreground, std::uint32_t rgb, bool truecolor) {
    out += foreground ? "\x1b[38;" : "\x1b[48;";
    if (truecolor) {
        out += "2;";
        append_number(out, rgb >> 16 & 0xFF);
        out += ';';
        append_number(out, rgb >> 8 & 0xFF);
        out += ';';
        append_number(out, rgb & 0xFF);
    } else {
        out += "5;";
        append_number(out, grey_256(rgb));
    }
    out += 'm';
}

void cells_draw(const std::uint32_t* halves, std::uint32_t* shown, int cols, int rows, bool truecolor,
                std::string& out) {
    // Colours and cursor left by the last frame are not known here; these values match no real
    // colour or row, so each is set at its first use.
    std::uint32_t fg = UNSHOWN;
    std::uint32_t bg = UNSHOWN;
    int cursor_row = -1;
    int cursor_col = -1;
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < cols; ++c) {
            const int top = row * HALVES_PER_CELL * cols + c;
            const int bottom = top + cols;
            if (halves[top] == shown[top] && halves[bottom] == shown[bottom]) continue;
            shown[top] = halves[top];
            shown[bottom] = halves[bottom];
            if (row != cursor_row || c != cursor_col) {
                out += "\x1b[";
                append_number(out, static_cast<unsigned>(row + 1));
                out += ';';
                append_number(out, static_cast<unsigned>(c + 1));
                out += 'H';
            }
            if (halves[bottom] != bg) {
                bg = halves[bottom];
                colour_escape(out, false, bg, truecolor);
            }
            if (halves[top] == halves[bottom]) {
                out += ' ';
            } else {
                if (halves[top] != fg) {
                    fg = halves[top];
                    colour_escape(out, true, fg, truecolor);
                }
                out += UPPER_HALF;
            }
            cursor_row = row;
            cursor_col = c + 1;
        }
    }
}

void term_input_feed(TERM_INPUT& in, const char* bytes, std::size_t n, const PICTURE_RECT& picture,
                     CONSOLE_INPUT& console, MOUSE_DRIVER& mouse) {
    // The kept part goes in front and is parsed again from its ESC: a read ending in ESC [ <0;12
    // and one starting with ;5M give one press at column 12, row 5.
    std::string buf = in.pending;
    buf.append(bytes, n);
    in.pending.clear();
    std::size_t i = 0;
    while (i < buf.size()) {
        const auto b = static_cast<std::uint8_t>(buf[i]);
        // An ESC before any byte but [ or O is a key by itself; that byte is handled in the next
        // round.
        if (b != 0x1B || i + 1 == buf.size() || (buf[i + 1] != '[' && buf[i + 1] != 'O')) {
            console_push_char(console, b);
            ++i;
            continue;
        }
        if (buf[i + 1] == 'O') {
            if (i + 2 == buf.size()) break;
            console_push_extended(console, scan_of(LETTER_KEYS, buf[i + 2]));
            i += 3;
            continue;
        }
        // ESC [, parameters and intermediates (0x20-0x3F), one final byte.
        std::size_t end = i + 2;
        while (end < buf.size() && static_cast<std::uint8_t>(buf[end]) >= 0x20 &&
               static_cast<std::uint8_t>(buf[end]) <= 0x3F)
            ++end;
        if (end == buf.size()) break;
        const std::string params = buf.substr(i + 2, end - i - 2);
        const char final = buf[end];
        if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm'))
            mouse_report(in, params, final == 'm', picture, mouse);
        else if (final == '~')
            console_push_extended(console, scan_of(TILDE_KEYS, std::atoi(params.c_str())));
        else
            console_push_extended(console, scan_of(LETTER_KEYS, final));
        i = end + 1;
    }
    // Bytes remain only after a break, which leaves i at the ESC; 64 are kept, 65 are dropped.
    if (i < buf.size() && buf.size() - i <= PENDING_MAX) in.pending = buf.substr(i);
}

}  // namespace twinkle
