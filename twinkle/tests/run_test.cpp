/*
 * Runs the whole effect on a simulated host and checks the order and number of its service calls.
 * Each test resets the fake machine, scripts mouse states and keys into it, calls fake::run, and
 * then reads the log that the calls left behind. The log, the machine and PHASE are globals shared
 * by the tests, so the reset has to come before the script is filled in, and results are read
 * before the next reset.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "effect.h"
#include "host_fake.h"

namespace twinkle {
namespace {

using fake::OP;
using fake::RECORD;

constexpr MOUSE_STATE STILL{0, 0, 0};

// The run's service calls with each palette write and each retrace wait
// shown once, as a string of letters: M mode, S set mouse, T ticks, V pixels,
// K mask, P palette, W wait, R mouse read, Q key poll, X exit.
std::string outline() {
    std::string out;
    for (const RECORD& r : fake::machine().log) {
        char c = '?';
        switch (r.op) {
            case OP::SET_MODE:
                c = 'M';
                break;
            case OP::MOUSE_SET:
                c = 'S';
                break;
            case OP::TICKS:
                c = 'T';
                break;
            case OP::VRAM_WRITE:
                c = 'V';
                break;
            case OP::SET_MASK:
                c = 'K';
                break;
            case OP::WRITE_INDEX:
            case OP::WRITE_DATA:
                c = 'P';
                break;
            case OP::RETRACE_READ:
                c = 'W';
                break;
            case OP::MOUSE_READ:
                c = 'R';
                break;
            case OP::KEY_POLL:
                c = 'Q';
                break;
            case OP::EXIT:
                c = 'X';
                break;
        }
        // A run of equal letters shrinks to one, so the 256 port writes of a palette step show as
        // a single P. M is exempt, so two mode sets in a row would still show as MM.
        if (out.empty() || out.back() != c || c == 'M') out += c;
    }
    return out;
}

TEST(Run, GoesFromModeSetThroughStepsToTextModeAndStatusZero) {
    fake::MACHINE& m = fake::reset();
    m.mouse = {STILL, {0, 0, 5}};
    EXPECT_EQ(fake::run(), 0);
    // Two mouse states give two steps. The first finds nothing and goes on to the key poll (PWRQ);
    // the second sees row 5 and leaves before polling (PWR).
    EXPECT_EQ(outline(), "MSTVKPWRQPWRMX");
    const auto modes = fake::only(OP::SET_MODE);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].a, MODE_GRAPHICS);
    EXPECT_EQ(modes[1].a, MODE_TEXT);
    EXPECT_EQ(fake::only(OP::MOUSE_SET).front(), (RECORD{OP::MOUSE_SET, 0, 0}));
    EXPECT_EQ(fake::only(OP::SET_MASK).front(), (RECORD{OP::SET_MASK, 0xBF, 0}));
    EXPECT_EQ(m.log.back(), (RECORD{OP::EXIT, 0, 0}));
    EXPECT_EQ(m.vga.mode, MODE_TEXT);
}

TEST(Run, PhaseMovesOneEntryPerStepAndWrapsFrom0xBFTo0x80) {
    fake::MACHINE& m = fake::reset();
    m.mouse.assign(65, STILL);
    m.mouse.push_back({1, 0, 0});
    fake::run();
    const auto indexes = fake::only(OP::WRITE_INDEX);
    ASSERT_EQ(indexes.size(), 66u * 64);
    for (std::size_t step = 0; step < 66; ++step) EXPECT_EQ(indexes[step * 64].a, 0x80 + step % 64) << step;
    // The run takes 66 steps, so the last starts at 0x80 + 65 % 64 = 0x81. PHASE ending at 0x82
    // shows that it advances even in the step whose button ends the run.
    EXPECT_EQ(PHASE, 0x82);
}

TEST(Run, DrawsPixelsOnlyBeforeTheAnimation) {
    fake::MACHINE& m = fake::reset();
    m.mouse.assign(10, STILL);
    m.mouse.push_back({0, 3, 0});
    fake::run();
    EXPECT_EQ(outline().find('V', outline().find('K')), std::string::npos);
    EXPECT_EQ(fake::only(OP::VRAM_WRITE).size(), PIXEL_COUNT);
}

// Polls fall one short of steps when the mouse ends the run, because that step never reaches the
// keyboard. A waiting key then stays in keys_left, as does the second byte of a two-character key.
struct EXIT_CASE {
    const char* name;
    std::vector<MOUSE_STATE> mouse;
    std::deque<std::uint8_t> keys;
    std::size_t steps;
    std::size_t key_polls;
    std::deque<std::uint8_t> keys_left;
};

// Which of the four tests ends the run decides what is left in the input.
const EXIT_CASE EXIT_CASES[] = {
    {"key waiting at start", {}, {'a'}, 1, 1, {}},
    {"two-character key", {}, {0x00, 0x48}, 1, 1, {0x48}},
    {"left button with a key waiting", {{1, 0, 0}}, {'a'}, 1, 0, {'a'}},
    {"middle button", {{4, 0, 0}}, {}, 1, 0, {}},
    {"right of start with a key waiting", {{0, 1, 0}}, {'a'}, 1, 0, {'a'}},
    {"below start with a key waiting", {{0, 0, 1}}, {'a'}, 1, 0, {'a'}},
    {"buttons outside the three", {{0xFF40, 0, 0}, {0xFF40, 0, 0}, {0, 0, 2}}, {}, 3, 2, {}},
    {"mouse still for nine steps",
     {STILL, STILL, STILL, STILL, STILL, STILL, STILL, STILL, STILL, {2, 0, 0}},
     {},
     10,
     9,
     {}},
};

TEST(Run, ExitTestsGoButtonsThenPositionThenKeyboard) {
    for (const EXIT_CASE& c : EXIT_CASES) {
        SCOPED_TRACE(c.name);
        fake::MACHINE& m = fake::reset();
        m.mouse = c.mouse;
        m.input.chars = c.keys;
        EXPECT_EQ(fake::run(), 0);
        EXPECT_EQ(fake::only(OP::WRITE_INDEX).size(), c.steps * 64);
        EXPECT_EQ(fake::only(OP::MOUSE_READ).size(), c.steps);
        EXPECT_EQ(fake::only(OP::KEY_POLL).size(), c.key_polls);
        EXPECT_EQ(m.input.chars, c.keys_left);
        EXPECT_EQ(m.log.back().op, OP::EXIT);
    }
}

TEST(Run, KeepsAnimatingWhileNothingHappens) {
    fake::MACHINE& m = fake::reset();
    // With no input the run would never return, so the read limit makes the fake throw STALLED
    // instead.
    m.read_limit = 500;
    EXPECT_THROW(fake::run(), fake::STALLED);
    EXPECT_EQ(fake::only(OP::KEY_POLL).size(), 500u);
}

}  // namespace
}  // namespace twinkle
