// An emulated VGA in mode 13h as the effect sees it: frame buffer, DAC with
// pixel mask, and a retrace flag that follows a 70 Hz display. Pure state and
// arithmetic; the host shows it and supplies the clock.
#pragma once

#include <array>
#include <cstdint>

namespace twinkle {

inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 200;
inline constexpr int VRAM_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;
inline constexpr int DAC_ENTRIES = 256;
inline constexpr std::uint8_t LEVEL_MASK = 0x3F;
static_assert(VRAM_BYTES == 64000, "mode 13h has one byte per pixel");

struct VGA {
    std::array<std::uint8_t, VRAM_BYTES> vram{};
    std::uint8_t dac[DAC_ENTRIES][3]{};
    std::uint8_t mask = 0xFF;
    std::uint8_t write_index = 0;
    std::uint8_t component = 0;  // 0 red, 1 green, 2 blue
    std::uint8_t mode = 0x03;
    std::uint32_t changes = 0;  // counts every change that can alter the picture
};

// Mode 13h clears the frame buffer and the DAC (so entry 0 is black) and
// opens the pixel mask; any other mode only records itself.
void vga_set_mode(VGA& vga, std::uint8_t mode);
void vga_set_mask(VGA& vga, std::uint8_t mask);
void vga_set_write_index(VGA& vga, std::uint8_t index);
// Stores one 6-bit level; after blue the index moves to the next entry.
void vga_write_data(VGA& vga, std::uint8_t level);
// Offsets past the visible 64,000 bytes are not shown, so they are dropped.
void vga_write_vram(VGA& vga, std::uint16_t offset, std::uint8_t colour);

// A 6-bit DAC level as an 8-bit channel, 63 giving 255.
constexpr std::uint8_t level_to_8bit(std::uint8_t level) {
    return static_cast<std::uint8_t>((level & LEVEL_MASK) << 2 | (level & LEVEL_MASK) >> 4);
}

// The colour each of the 256 pixel values shows, as 0xAARRGGBB: the value
// through the mask, then the DAC.
void vga_palette(const VGA& vga, std::uint32_t* argb);

// The picture as 0xAARRGGBB words, row by row: each pixel through the mask,
// then the DAC.
void vga_render(const VGA& vga, std::uint32_t* argb);

// Display timing in nanoseconds on the emulated clock. The pulse and frame
// are those of a 70 Hz VGA; a read of the status port costs about what an ISA
// bus cycle did, so 112 passes span about three frames.
inline constexpr std::int64_t FRAME_NS = 1'000'000'000 / 70;
inline constexpr std::int64_t RETRACE_NS = 64'000;
inline constexpr std::int64_t PORT_READ_NS = 850;

// The retrace flag at a moment of the emulated clock, frame 0 starting at 0.
constexpr bool retrace_at(std::int64_t t) { return t % FRAME_NS < RETRACE_NS; }

// The start of the first retrace after moment t.
constexpr std::int64_t next_retrace(std::int64_t t) { return (t / FRAME_NS + 1) * FRAME_NS; }

// The emulated clock of the status port. Reads advance it by their cost; a
// read that finds the flag clear moves it on to the next retrace, which the
// host waits for in real time instead of spinning through the frame.
struct RETRACE_CLOCK {
    std::int64_t now = 0;
};

// One read of the retrace flag on the emulated clock.
bool retrace_read(RETRACE_CLOCK& clock);

// Where the 320 x 200 picture goes in a window: 4:3 (each pixel 1.2 times as
// tall as wide), as large as fits, centred.
struct PICTURE_RECT {
    int x, y, w, h;
};
PICTURE_RECT picture_rect(int window_w, int window_h);

}  // namespace twinkle
