/*
 * Keeps the VGA's memory and registers, turns them into colours, and works out the retrace flag
 * and the picture's place. Functions that can alter the picture add to changes, which the screens
 * compare to skip needless redraws.
 */
#include "vga.h"

#include <algorithm>

#include "platform.h"

namespace twinkle {

void vga_set_mode(VGA& vga, std::uint8_t mode) {
    vga.mode = mode;
    if (mode == MODE_GRAPHICS) {
        vga.vram.fill(0);
        std::fill(&vga.dac[0][0], &vga.dac[0][0] + sizeof vga.dac, std::uint8_t{0});
        vga.mask = 0xFF;
        vga.write_index = 0;
        vga.component = 0;
    }
    ++vga.changes;
}

void vga_set_mask(VGA& vga, std::uint8_t mask) {
    vga.mask = mask;
    ++vga.changes;
}

// Does not add to changes, as no pixel looks different until data is written.
void vga_set_write_index(VGA& vga, std::uint8_t index) {
    vga.write_index = index;
    vga.component = 0;
}

void vga_write_data(VGA& vga, std::uint8_t level) {
    vga.dac[vga.write_index][vga.component] = level & LEVEL_MASK;
    if (++vga.component == 3) {
        vga.component = 0;
        // The index is 8 bits wide, so after entry 255 it wraps to 0.
        ++vga.write_index;
    }
    ++vga.changes;
}

void vga_write_vram(VGA& vga, std::uint16_t offset, std::uint8_t colour) {
    if (offset < VRAM_BYTES) {
        vga.vram[offset] = colour;
        ++vga.changes;
    }
}

void vga_palette(const VGA& vga, std::uint32_t* argb) {
    for (int i = 0; i < DAC_ENTRIES; ++i) {
        const std::uint8_t* rgb = vga.dac[i & vga.mask];
        argb[i] = 0xFF000000u | std::uint32_t{level_to_8bit(rgb[0])} << 16 |
                  std::uint32_t{level_to_8bit(rgb[1])} << 8 | level_to_8bit(rgb[2]);
    }
}

void vga_render(const VGA& vga, std::uint32_t* argb) {
    std::uint32_t colours[DAC_ENTRIES];
    vga_palette(vga, colours);
    for (int p = 0; p < VRAM_BYTES; ++p) argb[p] = colours[vga.vram[p]];
}

bool retrace_read(RETRACE_CLOCK& clock) {
    clock.now += PORT_READ_NS;
    if (retrace_at(clock.now)) return true;
    // The jump lands on a pulse's start, so the next read returns true. From 0, 75 reads return
    // true and the 76th, at 64600, returns false.
    clock.now = next_retrace(clock.now);
    return false;
}

PICTURE_RECT picture_rect(int window_w, int window_h) {
    // 4:3 means w * 3 == h * 4; take the largest such box that fits.
    int w = window_w;
    // 1920 x 1080 gives h = 1440, too tall, so h becomes 1080 and w 1440, with x at 240.
    int h = window_w * 3 / 4;
    if (h > window_h) {
        h = window_h;
        w = window_h * 4 / 3;
    }
    return {(window_w - w) / 2, (window_h - h) / 2, w, h};
}

}  // namespace twinkle
