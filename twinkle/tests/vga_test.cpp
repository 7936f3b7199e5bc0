/*
 * Checks the emulated VGA piece by piece: palette ports, pixel mask, frame buffer, retrace flag
 * and placement of the picture in a window. Most tests build their own VGA or RETRACE_CLOCK, drive
 * it through the port-like functions, and look at its fields or at the 32-bit pixels from
 * vga_render. Time is simulated, since only reads of the retrace flag move the clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vga.h"

namespace twinkle {
namespace {

TEST(Vga, ModeSetClearsTheFrameBufferAndLeavesEntryZeroBlack) {
    VGA vga;
    vga.vram.fill(7);
    // Frame buffer and entry 0 are dirtied first, so the mode set has something to clear.
    vga.dac[0][0] = 40;
    vga_set_mode(vga, 0x13);
    for (std::uint8_t byte : vga.vram) ASSERT_EQ(byte, 0);
    std::vector<std::uint32_t> picture(VRAM_BYTES);
    vga_render(vga, picture.data());
    EXPECT_EQ(picture[0], 0xFF000000u);
    EXPECT_EQ(picture[VRAM_BYTES - 1], 0xFF000000u);
}

TEST(Vga, WriteIndexAdvancesAfterBlueAndWrapsPastTheLastEntry) {
    VGA vga;
    vga_set_write_index(vga, 0xFF);
    // Six writes fill two entries: 1, 2, 3 go to 0xFF, and after its blue the index wraps, so 4,
    // 5, 6 land in entry 0.
    for (int level : {1, 2, 3, 4, 5, 6}) vga_write_data(vga, static_cast<std::uint8_t>(level));
    EXPECT_EQ(vga.dac[0xFF][0], 1);
    EXPECT_EQ(vga.dac[0xFF][2], 3);
    EXPECT_EQ(vga.dac[0x00][0], 4);
    EXPECT_EQ(vga.dac[0x00][2], 6);
}

TEST(Vga, SettingTheIndexStartsAgainAtRed) {
    VGA vga;
    vga_set_write_index(vga, 5);
    vga_write_data(vga, 9);
    vga_set_write_index(vga, 7);
    vga_write_data(vga, 11);
    EXPECT_EQ(vga.dac[5][0], 9);
    EXPECT_EQ(vga.dac[7][0], 11);
    EXPECT_EQ(vga.dac[7][1], 0);
}

TEST(Vga, LevelsKeepSixBitsAndShowAsFullBytes) {
    VGA vga;
    vga_set_write_index(vga, 1);
    for (int level : {0xFF, 32, 0}) vga_write_data(vga, static_cast<std::uint8_t>(level));
    vga_write_vram(vga, 0, 1);
    std::vector<std::uint32_t> picture(VRAM_BYTES);
    vga_render(vga, picture.data());
    EXPECT_EQ(vga.dac[1][0], 63);
    // 0xFF is cut to 63 and shows as 0xFF, 32 shows as 32 * 256 / 63 = 130 = 0x82, and the top
    // byte is a constant opaque alpha.
    EXPECT_EQ(picture[0], 0xFFFF8200u);
}

// The 8-bit channel of every 6-bit level, against arithmetic on the level's
// share of full scale, level / 63: the channel is that share in eight binary
// places, cut off (the share 1 of level 63 shows as 255, the most eight
// places hold), so it is never more than one step off the rounded
// level * 255 / 63 and never off at either end.
TEST(Vga, EverySixBitLevelShowsAsItsShareOfSixtyThreeInEightBits) {
    // Starting below 0 lets the strictly rising check include level 0.
    int previous = -1;
    for (int level = 0; level < 64; ++level) {
        const int shown = level_to_8bit(static_cast<std::uint8_t>(level));
        EXPECT_EQ(shown, std::min(255, level * 256 / 63)) << level;
        EXPECT_LE(std::abs(shown - (level * 255 + 31) / 63), 1) << level;
        EXPECT_GT(shown, previous) << level;
        previous = shown;
    }
    EXPECT_EQ(level_to_8bit(0), 0);
    EXPECT_EQ(level_to_8bit(63), 255);
}

TEST(Vga, PixelMaskIsAppliedBeforeThePaletteLookup) {
    VGA vga;
    vga_set_mode(vga, 0x13);
    vga_set_write_index(vga, 0x85);
    for (int i = 0; i < 3; ++i) vga_write_data(vga, 63);
    vga_write_vram(vga, 10, 0xC5);
    vga_write_vram(vga, 11, 0x85);
    std::vector<std::uint32_t> picture(VRAM_BYTES);
    vga_render(vga, picture.data());
    EXPECT_EQ(picture[10], 0xFF000000u);
    // 0xC5 & 0xBF = 0x85, so the same stored byte now finds the white entry. The mask acts when
    // rendering and leaves the frame buffer alone.
    vga_set_mask(vga, 0xBF);
    vga_render(vga, picture.data());
    EXPECT_EQ(picture[10], 0xFFFFFFFFu);
    EXPECT_EQ(picture[11], 0xFFFFFFFFu);
}

TEST(Vga, WritesPastTheVisibleFrameBufferAreDropped) {
    VGA vga;
    // The visible picture is 320 * 200 = 64000 bytes, so 63999 is the last offset that is stored,
    // though 16-bit offsets reach 65535.
    vga_write_vram(vga, 64000, 9);
    vga_write_vram(vga, 65535, 9);
    vga_write_vram(vga, 63999, 9);
    EXPECT_EQ(vga.vram[63999], 9);
}

TEST(Retrace, FlagIsSetForThePulseAtTheStartOfEachFrame) {
    struct CASE {
        std::int64_t t;
        bool flag;
    };
    const CASE cases[] = {
        {0, true},           {RETRACE_NS - 1, true},
        {RETRACE_NS, false}, {FRAME_NS - 1, false},
        {FRAME_NS, true},    {5 * FRAME_NS + RETRACE_NS / 2, true},
    };
    for (const CASE& c : cases) EXPECT_EQ(retrace_at(c.t), c.flag) << c.t;
}

TEST(Retrace, ReadThatFindsTheFlagClearMovesTheClockToTheNextRetrace) {
    // The clock starts just after the pulse. A read that finds the flag clear returns false and
    // skips to the next frame, which spares a polling loop thousands of reads; one that finds it
    // set costs only PORT_READ_NS.
    RETRACE_CLOCK clock{RETRACE_NS};
    EXPECT_FALSE(retrace_read(clock));
    EXPECT_EQ(clock.now, FRAME_NS);
    EXPECT_TRUE(retrace_read(clock));
    EXPECT_EQ(clock.now, FRAME_NS + PORT_READ_NS);
}

TEST(Retrace, PulseHoldsAboutSeventyFiveReads) {
    RETRACE_CLOCK clock{0};
    int reads = 0;
    while (retrace_read(clock)) ++reads;
    // Reads fall at 0, PORT_READ_NS and so on, while still below RETRACE_NS. The count equals the
    // quotient only if the division is exact; with a remainder there would be one read more.
    EXPECT_EQ(reads, RETRACE_NS / PORT_READ_NS);
}

TEST(PictureRect, KeepsFourToThreeAsLargeAsFitsAndCentred) {
    struct CASE {
        int window_w, window_h;
        PICTURE_RECT rect;
    };
    // In 320 x 200 the height is the limit: 200 * 4 / 3 is cut to 266, and the 54 columns left
    // over put x at 27.
    const CASE cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {800, 800, {0, 100, 800, 600}},
        {320, 200, {27, 0, 266, 200}},
    };
    for (const CASE& c : cases) {
        const PICTURE_RECT r = picture_rect(c.window_w, c.window_h);
        EXPECT_EQ(r.x, c.rect.x) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(r.y, c.rect.y) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(r.w, c.rect.w) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(r.h, c.rect.h) << c.window_w << "x" << c.window_h;
    }
}

}  // namespace
}  // namespace twinkle
