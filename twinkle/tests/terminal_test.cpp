/*
 * Checks how the emulated picture is turned into terminal output and how terminal input is turned
 * back into PC keys and mouse states. On the way out, cell_picture and pixel_span map pixels to
 * half cells, cells_render fills an array with two colours per character cell, and cells_draw
 * emits escapes for the cells that differ from what is shown. On the way in, term_input_feed
 * splits raw bytes between a console queue and a mouse driver. The expected strings are exact, so
 * changing even the order of two escapes fails a test.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "terminal.h"

namespace twinkle {
namespace {

TEST(CellPicture, KeepsFourToThreeInSquareHalfCellsAsLargeAsFitsAndCentred) {
    struct CASE {
        int cols, rows;
        PICTURE_RECT rect;
    };
    // A cell counts as two half cells stacked, so 80 x 24 is a field of 80 x 48. Full height gives
    // a width of 48 * 4 / 3 = 64, leaving 16 columns, 8 on each side. The 40 x 60 case is limited
    // by width instead: 30 of 120 half rows, with 45 above.
    const CASE cases[] = {
        {80, 24, {8, 0, 64, 48}},
        {200, 60, {20, 0, 160, 120}},
        {40, 60, {0, 45, 40, 30}},
    };
    for (const CASE& c : cases) {
        const PICTURE_RECT r = cell_picture(c.cols, c.rows);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}),
                  (std::vector<int>{c.rect.x, c.rect.y, c.rect.w, c.rect.h}))
            << c.cols << "x" << c.rows;
    }
}

TEST(PixelSpan, PartsCoverEveryPixelOnceWhenSmallerAndAtLeastOneWhenLarger) {
    for (int count : {1, 7, 64, 160, 199, 320}) {
        int next = 0;
        for (int i = 0; i < count; ++i) {
            const SPAN s = pixel_span(i, count, 320);
            ASSERT_EQ(s.first, next) << count << " part " << i;
            ASSERT_GT(s.last, s.first);
            next = s.last;
        }
        EXPECT_EQ(next, 320) << count;
    }
    // With more parts than pixels, neighbours share a pixel: parts 0 and 1 of 500 both show pixel
    // 0, and part 2 shows pixel 640 / 500 = 1.
    for (int i = 0; i < 500; ++i) {
        const SPAN s = pixel_span(i, 500, 320);
        EXPECT_EQ(s.last - s.first, 1);
        EXPECT_EQ(s.first, i * 320 / 500);
    }
}

// A VGA in mode 13h with entry 0x85 a grey of level `level`.
VGA grey_vga(std::uint8_t entry, std::uint8_t level) {
    VGA vga;
    vga_set_mode(vga, 0x13);
    vga_set_write_index(vga, entry);
    // Three equal writes fill red, green and blue, which makes the entry a grey.
    for (int i = 0; i < 3; ++i) vga_write_data(vga, level);
    return vga;
}

TEST(CellsRender, OneLitPixelShowsInTheOneHalfCellThatCoversItAtAnySize) {
    struct CASE {
        int cols, rows, x, y;
    };
    const CASE cases[] = {
        {80, 24, 0, 0},    {80, 24, 319, 199}, {80, 24, 313, 86},
        {200, 60, 77, 24}, {10, 5, 160, 100},  {400, 150, 5, 7},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cols << "x" << c.rows << " pixel " << c.x << "," << c.y);
        VGA vga = grey_vga(0x85, 63);
        vga_write_vram(vga, static_cast<std::uint16_t>(c.y * 320 + c.x), 0x85);
        std::vector<std::uint32_t> halves(static_cast<std::size_t>(c.cols) * c.rows * 2);
        cells_render(vga, c.cols, c.rows, halves.data());
        const PICTURE_RECT r = cell_picture(c.cols, c.rows);
        int lit = 0;
        for (int h = 0; h < c.rows * 2; ++h) {
            for (int col = 0; col < c.cols; ++col) {
                if (halves[h * c.cols + col] == 0) continue;
                ++lit;
                EXPECT_EQ(halves[h * c.cols + col], 0xFFFFFFu);
                const SPAN xs = pixel_span(col - r.x, r.w, 320);
                const SPAN ys = pixel_span(h - r.y, r.h, 200);
                EXPECT_TRUE(c.x >= xs.first && c.x < xs.last && c.y >= ys.first && c.y < ys.last)
                    << col << "," << h;
            }
        }
        EXPECT_GE(lit, 1);
        // Up to 320 columns and 100 rows, half cells are no finer than pixels, so exactly one
        // lights. At 400 x 150 the picture is 400 x 300 half cells, and one pixel can span two
        // columns and two rows, four in all.
        EXPECT_LE(lit, 1 + (c.cols > 320 || c.rows > 100 ? 3 : 0));
    }
}

TEST(CellsRender, HalfCellShowsTheBrightestPixelItCoversThroughTheMask) {
    VGA vga = grey_vga(0x81, 10);
    vga_set_write_index(vga, 0x82);
    for (int i = 0; i < 3; ++i) vga_write_data(vga, 40);
    vga_set_mask(vga, 0xBF);
    // 80 x 24: the half cell at column 8, row 0 covers pixels 0-4 of rows 0-3.
    vga_write_vram(vga, 0, 0x81);
    vga_write_vram(vga, 2 * 320 + 3, 0xC2);  // 0x82 through the mask
    vga_write_vram(vga, 1, 0x81);
    std::vector<std::uint32_t> halves(80 * 48);
    cells_render(vga, 80, 24, halves.data());
    // Level 40 shows as 40 * 256 / 63 = 162 = 0xA2. It wins although level 10 pixels share the
    // half cell. Column 7 lies in the left border, and the half row below starts at pixel row 4.
    EXPECT_EQ(halves[8], 0xA2A2A2u);
    EXPECT_EQ(halves[7], 0u);
    EXPECT_EQ(halves[80 + 8], 0u);
}

TEST(Grey256, NearestGreyOfTheRampOrTheCubeDiagonal) {
    struct CASE {
        std::uint32_t rgb;
        int index;
    };
    // The ramp runs from 232 to 255 with levels 8 + 10 * i, and the cube diagonal has 0, 95, 135,
    // 175, 215 and 255. So 0x82 = 130 takes 128 on the ramp (232 + 12 = 244) over 135 in the cube,
    // while 0x5F = 95 is exact in the cube.
    const CASE cases[] = {
        {0x000000, 16}, {0xFFFFFF, 231}, {0x080808, 232}, {0xEEEEEE, 255}, {0x808080, 244},
        {0x5F5F5F, 59}, {0x030303, 16},  {0x0A0A0A, 232}, {0xFAFAFA, 231}, {0x828282, 244},
    };
    for (const CASE& c : cases) EXPECT_EQ(grey_256(c.rgb), c.index) << std::hex << c.rgb;
}

TEST(ColourEscape, TwentyFourBitWhereTheTerminalHasItElseTheGrey) {
    std::string out;
    // The first flag picks foreground (38) or background (48), the last picks 24-bit colour or the
    // 256-colour grey. Calls append to the string.
    colour_escape(out, true, 0x102030, true);
    colour_escape(out, false, 0x808080, true);
    colour_escape(out, true, 0x808080, false);
    colour_escape(out, false, 0x000000, false);
    EXPECT_EQ(out, "\x1b[38;2;16;32;48m\x1b[48;2;128;128;128m\x1b[38;5;244m\x1b[48;5;16m");
}

TEST(CellsDraw, DrawsOnlyCellsThatChangedWithHalfBlocksAndMovesTheCursorOnlyOverGaps) {
    constexpr int COLS = 4;
    std::vector<std::uint32_t> halves(COLS * 2, 0);
    // UNSHOWN must differ from black, or the first draw would skip these black cells and leave old
    // text on the screen.
    std::vector<std::uint32_t> shown(COLS * 2, UNSHOWN);
    std::string out;
    cells_draw(halves.data(), shown.data(), COLS, 1, true, out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[48;2;0;0;0m    ");
    out.clear();
    cells_draw(halves.data(), shown.data(), COLS, 1, true, out);
    EXPECT_EQ(out, "");
    halves[1] = 0xFFFFFF;         // top half of the second cell
    halves[COLS + 3] = 0x404040;  // bottom half of the fourth
    cells_draw(halves.data(), shown.data(), COLS, 1, false, out);
    // The upper half block takes its top from the foreground and its bottom from the background.
    // After the second cell the cursor stands on the unchanged third, so a move to column 4 is
    // needed.
    EXPECT_EQ(out,
              "\x1b[1;2H\x1b[48;5;16m\x1b[38;5;231m\xE2\x96\x80"
              "\x1b[1;4H\x1b[48;5;238m\x1b[38;5;16m\xE2\x96\x80");
    EXPECT_EQ(shown, halves);
}

struct KEYS_CASE {
    const char* name;
    std::vector<std::string> reads;
    std::deque<std::uint8_t> chars;
};

// Extended keys become two characters, a 0 and then the scan code. A lone Esc at the end of a read
// counts as the key, but an unfinished ESC [ is kept in TERM_INPUT until the next read.
const KEYS_CASE KEYS_CASES[] = {
    {"plain key", {"a"}, {'a'}},
    {"Ctrl-C", {"\x03"}, {0x03}},
    {"cursor up", {"\x1b[A"}, {0, 0x48}},
    {"cursor left in keypad mode", {"\x1bOD"}, {0, 0x4B}},
    {"F1", {"\x1bOP"}, {0, 0x3B}},
    {"F5", {"\x1b[15~"}, {0, 0x3F}},
    {"Delete", {"\x1b[3~"}, {0, 0x53}},
    {"Home as ESC [ 1 ~ and as ESC [ H", {"\x1b[1~\x1b[H"}, {0, 0x47, 0, 0x47}},
    {"End as ESC [ 8 ~", {"\x1b[8~"}, {0, 0x4F}},
    {"Page Down", {"\x1b[6~"}, {0, 0x51}},
    {"F6, after the gap in the numbers", {"\x1b[17~"}, {0, 0x40}},
    {"F10", {"\x1b[21~"}, {0, 0x44}},
    {"F11 and F12, apart from the rest", {"\x1b[23~\x1b[24~"}, {0, 0x85, 0, 0x86}},
    {"F4 in keypad mode", {"\x1bOS"}, {0, 0x3E}},
    {"a number no key sends", {"\x1b[16~"}, {0, 0}},
    {"Esc alone", {"\x1b"}, {0x1B}},
    {"sequence cut between reads", {"\x1b[", "B"}, {0, 0x50}},
    {"key after a mouse report", {"\x1b[<35;3;4Mq"}, {'q'}},
};

TEST(TermInput, KeysGiveTheCharactersAPcKeyboardWould) {
    const PICTURE_RECT picture = cell_picture(80, 24);
    for (const KEYS_CASE& c : KEYS_CASES) {
        TERM_INPUT in;
        CONSOLE_INPUT console;
        MOUSE_DRIVER mouse;
        for (const std::string& read : c.reads)
            term_input_feed(in, read.data(), read.size(), picture, console, mouse);
        EXPECT_EQ(console.chars, c.chars) << c.name;
    }
}

struct MOUSE_CASE {
    const char* name;
    std::string reports;
    MOUSE_STATE state;
};

// A cell right is 640 / 64 = 10 mouse units, and a cell down is two half cells, 2 * 200 / 48 = 8
// cut off. Movement past the edge is lost: ten cells left from 0 stays at 0, so two cells back
// give 20. A press released before the read must still be reported.
const MOUSE_CASE MOUSE_CASES[] = {
    {"left press", "\x1b[<0;10;5M", {1, 0, 0}},
    {"right press and release", "\x1b[<2;10;5M\x1b[<2;10;5m", {2, 0, 0}},
    {"middle press", "\x1b[<1;10;5M", {4, 0, 0}},
    {"wheel is no button", "\x1b[<64;10;5M", {0, 0, 0}},
    {"first report only places the pointer", "\x1b[<35;40;12M", {0, 0, 0}},
    {"a cell right", "\x1b[<35;40;12M\x1b[<35;41;12M", {0, 10, 0}},
    {"a cell down", "\x1b[<35;40;12M\x1b[<35;40;13M", {0, 0, 8}},
    {"up and left from the start", "\x1b[<35;40;12M\x1b[<35;30;2M", {0, 0, 0}},
    {"left then back right", "\x1b[<35;40;12M\x1b[<35;30;12M\x1b[<35;32;12M", {0, 20, 0}},
};

TEST(TermInput, SgrMouseReportsMoveTheDriverByCellsScaledToThePicture) {
    const PICTURE_RECT picture = cell_picture(80, 24);  // 64 x 48 half cells
    for (const MOUSE_CASE& c : MOUSE_CASES) {
        TERM_INPUT in;
        CONSOLE_INPUT console;
        MOUSE_DRIVER mouse;
        term_input_feed(in, c.reports.data(), c.reports.size(), picture, console, mouse);
        const MOUSE_STATE s = mouse_read(mouse);
        EXPECT_EQ((std::vector<int>{s.buttons, s.x, s.y}),
                  (std::vector<int>{c.state.buttons, c.state.x, c.state.y}))
            << c.name;
        EXPECT_TRUE(console.chars.empty()) << c.name;
    }
}

}  // namespace
}  // namespace twinkle
