// The screen effect: 384 pixels scattered once over mode 13h, then 64 grey
// palette entries cycled until the mouse or the keyboard stops it. Written
// against platform.h alone.
#pragma once

#include <array>
#include <cstdint>

namespace twinkle {

inline constexpr std::uint16_t PIXEL_COUNT = 384;
inline constexpr std::uint16_t SCATTER_START = 0x0080;
inline constexpr std::uint16_t SCATTER_STEP = 0x0307;
inline constexpr std::uint16_t SCATTER_MASK = 0x1FBF;
inline constexpr std::uint16_t FRAME_BYTES = 64000;
inline constexpr std::uint16_t FOLD_MASK = 0xF9FF;
inline constexpr std::uint8_t PIXEL_MASK = 0xBF;
inline constexpr std::uint8_t PHASE_START = 0x80;
inline constexpr int PAIRS_PER_PALETTE = 32;
inline constexpr std::uint8_t PAIR_XOR = 0x20;
inline constexpr std::uint8_t LEVEL_STEP = 2;
inline constexpr std::uint8_t LEVEL_TOP = 63;
inline constexpr int RETRACE_PASSES = 112;
inline constexpr std::uint16_t EXIT_BUTTONS = 7;
// The scatter's table offsets are 0-31; an offset is kept inside them so
// that its word, which reads the byte after it too, stays inside the table.
inline constexpr std::uint8_t TABLE_OFFSET_MASK = 0x1F;

// Read as little-endian words at byte offsets 0-31, so only bytes 0-32
// matter; the rest is kept as the table was laid out.
inline constexpr std::array<std::uint8_t, 64> POSITION_TABLE = {
    0x38, 0xED, 0xCF, 0x33, 0x60, 0x4F, 0xC6, 0x5B, 0x1A, 0x49, 0x8F, 0x4C, 0xE8, 0xFA, 0x45, 0x44,
    0x6E, 0xC9, 0x9A, 0xC7, 0x62, 0x4D, 0x52, 0x34, 0x2B, 0x4D, 0xC6, 0x3E, 0xB5, 0x45, 0xD6, 0x23,
    0xE8, 0x5D, 0x59, 0x4A, 0xEA, 0xB2, 0x5C, 0x9A, 0xC2, 0x57, 0x6D, 0x9F, 0x66, 0x1B, 0xAA, 0xFB,
    0x8E, 0xB2, 0x19, 0x91, 0x4C, 0x7F, 0xCF, 0x18, 0xBC, 0x97, 0xB8, 0x8A, 0x18, 0x52, 0x9B, 0xC7,
};

// The tick count at the scatter; every position depends on it.
extern std::uint16_t SEED;

// The palette entry where the rising half of the grey ramp begins.
extern std::uint8_t PHASE;

// Draws the 384 pixels once, seeded by the tick count.
void SCATTER_PIXELS();

// The frame-buffer offset of pixel n drawn from the table word at `offset`,
// folded into the last 512 bytes when it lands beyond the frame buffer.
// Offsets beyond 31 are taken modulo 32.
std::uint16_t PIXEL_POSITION(std::uint8_t offset, std::uint16_t n);

// Writes the ramp into entries 0x80-0xBF: levels 0, 2, ... 62 from `phase`
// on, then 63, 61, ... 1, wrapping from 0xBF to 0x80.
void WRITE_PALETTE(std::uint8_t phase);

// Waits 112 passes of two polls of the retrace flag, which paces the steps.
void WAIT_RETRACE();

// The whole run: mode 13h, scatter, animate until the mouse or a key, text
// mode, status 0.
[[noreturn]] void TWINKLE();

}  // namespace twinkle
