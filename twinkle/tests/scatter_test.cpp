#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "effect.h"
#include "host_fake.h"

namespace twinkle {
namespace {

using fake::OP;
using fake::RECORD;

// The scatter's pixel writes in drawing order, with the tick count at `seed`.
std::vector<RECORD> scatter(std::uint16_t seed) {
    fake::reset().ticks = seed;
    SCATTER_PIXELS();
    return fake::only(OP::VRAM_WRITE);
}

struct PIXEL {
    int index;  // counted from 0 in drawing order
    int row;
    int column;
    std::uint8_t colour;
};

// The pixels whose places are worked out by hand for SEED 0, the last three
// folded into the last 512 bytes, the last two on the same offset.
constexpr PIXEL SEED_ZERO_PIXELS[] = {
    {0, 86, 313, 0x80},   {1, 24, 77, 0x87},     {2, 29, 121, 0x8E},
    {27, 198, 301, 0xBD}, {225, 199, 236, 0xA7}, {283, 199, 236, 0xBD},
};

TEST(Scatter, SeedZeroPutsTheWorkedOutPixelsAtTheirRowsAndColumns) {
    const std::vector<RECORD> writes = scatter(0);
    ASSERT_EQ(writes.size(), PIXEL_COUNT);
    for (const PIXEL& p : SEED_ZERO_PIXELS) {
        SCOPED_TRACE(p.index);
        EXPECT_EQ(writes[p.index].a, static_cast<std::uint32_t>(p.row * 320 + p.column));
        EXPECT_EQ(writes[p.index].b, p.colour);
    }
}

TEST(Scatter, SeedZeroPutsFirstPixelAtRow86Column313) {
    EXPECT_EQ(scatter(0).front(), (RECORD{OP::VRAM_WRITE, 27833, 0x80}));
}

TEST(Scatter, SeedZeroLandsOn376DistinctOffsetsAndLaterPixelsWin) {
    std::set<std::uint32_t> offsets;
    for (const RECORD& w : scatter(0)) offsets.insert(w.a);
    EXPECT_EQ(offsets.size(), 376u);
    EXPECT_EQ(fake::machine().vga.vram[63916], 0xBD);
}

TEST(Scatter, SeedIsTheTickCountReadOnce) {
    scatter(0x1234);
    EXPECT_EQ(SEED, 0x1234);
    EXPECT_EQ(fake::only(OP::TICKS).size(), 1u);
}

TEST(Scatter, EverySeedDrawsAllPixelsInsideTheFrameBufferInTheSameColourOrder) {
    for (std::uint32_t seed = 0; seed <= 0xFFFF; ++seed) {
        const std::vector<RECORD> writes = scatter(static_cast<std::uint16_t>(seed));
        ASSERT_EQ(writes.size(), PIXEL_COUNT) << seed;
        for (std::size_t k = 0; k < writes.size(); ++k) {
            ASSERT_LT(writes[k].a, FRAME_BYTES) << "seed " << seed << " pixel " << k;
            ASSERT_EQ(writes[k].b, 0x80 + (7 * k) % 64) << "seed " << seed << " pixel " << k;
        }
    }
}

// The SEED that makes the table word at offset 0 with n = 0x100 (m = 1)
// come out as `p` before the fold.
std::uint16_t seed_giving(std::uint16_t p) { return static_cast<std::uint16_t>(p ^ 0xED38 ^ 0x0101); }

TEST(PixelPosition, FoldsPositionsBeyondTheFrameBufferIntoItsLast512Bytes) {
    struct CASE {
        std::uint16_t before, after;
    };
    const CASE cases[] = {
        {0xFA00, 0xF800}, {0xFFFF, 0xF9FF}, {0xF9FF, 0xF9FF}, {0xFEAD, 0xF8AD}, {0x0000, 0x0000},
    };
    for (const CASE& c : cases) {
        SEED = seed_giving(c.before);
        EXPECT_EQ(PIXEL_POSITION(0, 0x100), c.after) << std::hex << c.before;
    }
}

TEST(PixelPosition, ReadsLittleEndianWordsAtByteOffsets) {
    SEED = 0;
    EXPECT_EQ(PIXEL_POSITION(0, 0), 0xED38);
    EXPECT_EQ(PIXEL_POSITION(1, 0), 0xCFED);
    EXPECT_EQ(PIXEL_POSITION(31, 0), 0xE823);
}

TEST(PixelPosition, OffsetsPastTheScattersRangeReadInsideTheTableModulo32) {
    fake::reset();
    SEED = 0x1234;
    for (int offset = 32; offset < 256; ++offset) {
        ASSERT_EQ(PIXEL_POSITION(static_cast<std::uint8_t>(offset), 300),
                  PIXEL_POSITION(static_cast<std::uint8_t>(offset % 32), 300))
            << offset;
    }
}

TEST(PixelPosition, XorsBothBytesOfTheCounterIntoBothBytesOfThePosition) {
    SEED = 0;
    // n = 357: m = 0x65 ^ 0x01 = 0x64, and 0x9AC9 ^ 0x6464 = 0xFEAD, folded.
    EXPECT_EQ(PIXEL_POSITION(17, 357), 0xF8AD);
}

}  // namespace
}  // namespace twinkle
