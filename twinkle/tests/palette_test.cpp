#include <gtest/gtest.h>

#include <vector>

#include "effect.h"
#include "host_fake.h"

namespace twinkle {
namespace {

using fake::OP;
using fake::RECORD;

// The grey level of a palette entry, or -1 when its three levels differ.
int grey(int entry) {
    const std::uint8_t* rgb = fake::machine().vga.dac[entry];
    return rgb[0] == rgb[1] && rgb[1] == rgb[2] ? rgb[0] : -1;
}

// The level a pixel shows j entries after the start of the rising half.
int ramp_level(int j) { return j < 32 ? 2 * j : 127 - 2 * j; }

TEST(WritePalette, GivesTheDocumentedLevelsAtPhases0x80And0x81) {
    struct CASE {
        std::uint8_t phase;
        int entry;
        int level;
    };
    const CASE cases[] = {
        {0x80, 0x80, 0}, {0x80, 0x81, 2}, {0x80, 0x9F, 62}, {0x80, 0xA0, 63}, {0x80, 0xA1, 61},
        {0x80, 0xBF, 1}, {0x81, 0x81, 0}, {0x81, 0xA1, 63}, {0x81, 0x80, 1},  {0x81, 0xA0, 62},
    };
    for (const CASE& c : cases) {
        fake::reset();
        WRITE_PALETTE(c.phase);
        EXPECT_EQ(grey(c.entry), c.level) << std::hex << "phase " << +c.phase << " entry " << c.entry;
    }
}

TEST(WritePalette, EveryPhaseGivesTheTriangleRampStartingAtThePhase) {
    for (int phase = 0x80; phase <= 0xBF; ++phase) {
        fake::reset();
        WRITE_PALETTE(static_cast<std::uint8_t>(phase));
        for (int entry = 0x80; entry <= 0xBF; ++entry)
            ASSERT_EQ(grey(entry), ramp_level((entry - phase + 64) % 64)) << phase << " " << entry;
    }
}

TEST(WritePalette, Writes64IndexesAnd256PortsCoveringOnlyTheWindow) {
    fake::reset();
    WRITE_PALETTE(0x9C);
    const std::vector<RECORD>& log = fake::machine().log;
    ASSERT_EQ(log.size(), 256u);
    std::vector<int> seen(256, 0);
    for (std::size_t i = 0; i < log.size(); i += 4) {
        ASSERT_EQ(log[i].op, OP::WRITE_INDEX) << i;
        ASSERT_GE(log[i].a, 0x80u);
        ASSERT_LE(log[i].a, 0xBFu);
        ++seen[log[i].a];
        for (std::size_t d = 1; d <= 3; ++d) ASSERT_EQ(log[i + d].op, OP::WRITE_DATA) << i + d;
    }
    for (int entry = 0x80; entry <= 0xBF; ++entry) EXPECT_EQ(seen[entry], 1) << entry;
}

// A retrace wait that reads the given flags, repeated for every pass.
std::size_t reads_of_wait(const std::vector<bool>& pass) {
    fake::MACHINE& m = fake::reset();
    for (int p = 0; p < RETRACE_PASSES; ++p)
        m.retrace_flags.insert(m.retrace_flags.end(), pass.begin(), pass.end());
    WAIT_RETRACE();
    return m.retrace_reads;
}

TEST(WaitRetrace, PassesWaitForTheFlagTwiceAndNeverForItToClear) {
    struct CASE {
        std::vector<bool> pass;
    };
    const CASE cases[] = {
        {{true, true}},                       // in retrace all along: two reads
        {{false, false, true, true}},         // first poll waits for the retrace
        {{true, false, false, true}},         // second poll waits for the next one
        {{false, true, false, false, true}},  // both wait
    };
    for (const CASE& c : cases) EXPECT_EQ(reads_of_wait(c.pass), RETRACE_PASSES * c.pass.size());
}

TEST(WaitRetrace, StepsOfTheRunSpanAboutThreeFramesSoTheGlowLastsAbout2Point7Seconds) {
    fake::MACHINE& m = fake::reset();
    m.mouse.assign(64, MOUSE_STATE{0, 0, 0});
    m.mouse.push_back({0, 1, 0});
    fake::run();
    // Frames end at the reads that find the flag clear; the first 64 steps
    // are one glow period, and step 65 starts on the 65th palette write.
    const auto reads = fake::only(OP::RETRACE_READ);
    std::size_t frames = 0;
    std::size_t ones = 0;
    for (const RECORD& r : reads) {
        frames += r.a == 0;
        ones += r.a == 1;
        if (ones == 64 * 2 * RETRACE_PASSES) break;
    }
    const double seconds = static_cast<double>(frames * FRAME_NS) / 1e9;
    EXPECT_NEAR(static_cast<double>(frames) / 64, 3.0, 0.1);
    EXPECT_NEAR(seconds, 2.7, 0.1);
}

}  // namespace
}  // namespace twinkle
