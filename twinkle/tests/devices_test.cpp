/*
 * Checks the emulated mouse, console queue and tick count directly, without running the effect.
 * The mouse and console tests feed events to a fresh device and read it back in a set order, since
 * a read can use up a click or a byte.
 */
#include <gtest/gtest.h>

#include "devices.h"

namespace twinkle {
namespace {

TEST(Mouse, MotionIsHeldAtTheEdgesOfTheDriverRange) {
    struct CASE {
        int dx, dy, x, y;
    };
    const CASE cases[] = {
        {5, 0, 5, 0},     {-5, -5, 0, 0},       {0, -1, 0, 0}, {700, 0, 639, 0},
        {0, 300, 0, 199}, {639, 199, 639, 199}, {-1, 3, 0, 3},
    };
    for (const CASE& c : cases) {
        MOUSE_DRIVER mouse;
        mouse_set_position(mouse, 0, 0);
        mouse_move(mouse, c.dx, c.dy);
        const MOUSE_STATE s = mouse_read(mouse);
        EXPECT_EQ(s.x, c.x) << c.dx << "," << c.dy;
        EXPECT_EQ(s.y, c.y) << c.dx << "," << c.dy;
    }
}

// Overshoot is dropped, not owed: -50 stops at 0, so +2 then gives 2 rather than -48.
TEST(Mouse, MotionBackFromTheEdgeCountsFromTheEdge) {
    MOUSE_DRIVER mouse;
    mouse_move(mouse, -50, -50);
    mouse_move(mouse, 2, 0);
    EXPECT_EQ(mouse_read(mouse).x, 2);
}

// The press is kept past its release until a read reports it; that read uses it up.
TEST(Mouse, QuickClickBetweenReadsIsReportedOnce) {
    MOUSE_DRIVER mouse;
    mouse_button(mouse, 1, true);
    mouse_button(mouse, 1, false);
    EXPECT_EQ(mouse_read(mouse).buttons, 1);
    EXPECT_EQ(mouse_read(mouse).buttons, 0);
}

TEST(Mouse, HeldButtonIsReportedUntilReleased) {
    MOUSE_DRIVER mouse;
    mouse_button(mouse, 2, true);
    EXPECT_EQ(mouse_read(mouse).buttons, 2);
    EXPECT_EQ(mouse_read(mouse).buttons, 2);
    mouse_button(mouse, 2, false);
    EXPECT_EQ(mouse_read(mouse).buttons, 0);
}

// The extended key queues 0 and then 0x48, so the first take leaves 0x48 and 'x'.
TEST(Console, KeyWithoutCharacterGivesZeroThenScanCodeOneAtATime) {
    CONSOLE_INPUT input;
    console_push_extended(input, 0x48);
    console_push_char(input, 'x');
    EXPECT_TRUE(console_take(input));
    EXPECT_EQ(input.chars, (std::deque<std::uint8_t>{0x48, 'x'}));
    EXPECT_TRUE(console_take(input));
    EXPECT_TRUE(console_take(input));
    EXPECT_FALSE(console_take(input));
}

TEST(BiosTicks, CountsAboutEighteenPerSecondFromMidnightInSixteenBits) {
    struct CASE {
        std::uint64_t us;
        std::uint16_t ticks;
    };
    // The count wraps at 65,536: 65,543 leaves 7, and the day's last microsecond comes after 24
    // wraps with 178 over.
    const CASE cases[] = {
        {0, 0},
        {1'000'000, 18},
        {3'600'000'000, 7},  // 65,543 ticks in the first hour
        {86'399'999'999, 178},
    };
    for (const CASE& c : cases) EXPECT_EQ(bios_ticks(c.us), c.ticks) << c.us;
}

}  // namespace
}  // namespace twinkle
