#include "effect.h"

#include "platform.h"

namespace twinkle {

std::uint16_t SEED = 0;
std::uint8_t PHASE = PHASE_START;

namespace {

constexpr std::uint8_t low_byte(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
constexpr std::uint8_t high_byte(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }

// The next palette entry or phase, wrapping from 0xBF to 0x80.
constexpr std::uint8_t next_entry(std::uint8_t e) { return static_cast<std::uint8_t>((e + 1) & PIXEL_MASK); }

// Sets one palette entry to a grey of the given level.
void write_grey(std::uint8_t entry, std::uint8_t level) {
    DAC_SET_WRITE_INDEX(entry);
    DAC_WRITE_DATA(level);
    DAC_WRITE_DATA(level);
    DAC_WRITE_DATA(level);
}

// Polls the retrace flag until a read shows it set; always reads at least once.
void poll_until_retrace() {
    while (!RETRACE_FLAG()) {
    }
}

// Any of the three buttons ends the run.
static_assert(EXIT_BUTTONS == (MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE));

// The four exit tests in their order; the keyboard is polled only when the
// mouse gave no reason to stop, so a mouse exit leaves a waiting key alone.
bool should_stop(const MOUSE_STATE& mouse) {
    return (mouse.buttons & EXIT_BUTTONS) != 0 || mouse.x != 0 || mouse.y != 0 || KEY_POLL();
}

}  // namespace

std::uint16_t PIXEL_POSITION(std::uint8_t offset, std::uint16_t n) {
    const std::uint8_t at = offset & TABLE_OFFSET_MASK;
    static_assert(TABLE_OFFSET_MASK + 1 < POSITION_TABLE.size(),
                  "the word at the last offset is inside the table");
    const auto t = static_cast<std::uint16_t>(POSITION_TABLE[at] | POSITION_TABLE[at + 1] << 8);
    const auto m = static_cast<std::uint8_t>(low_byte(n) ^ high_byte(n));
    auto p = static_cast<std::uint16_t>(t ^ SEED ^ (m * 0x0101));
    if (p >= FRAME_BYTES) p &= FOLD_MASK;
    return p;
}

void SCATTER_PIXELS() {
    SEED = BIOS_TICKS();
    std::uint16_t w = SCATTER_START;
    for (std::uint16_t n = PIXEL_COUNT; n >= 1; --n) {
        VRAM_WRITE(PIXEL_POSITION(high_byte(w), n), low_byte(w));
        w = static_cast<std::uint16_t>((w + SCATTER_STEP) & SCATTER_MASK);
    }
}

void WRITE_PALETTE(std::uint8_t phase) {
    std::uint8_t e = phase;
    std::uint8_t up = 0;
    std::uint8_t down = LEVEL_TOP;
    for (int pair = 0; pair < PAIRS_PER_PALETTE; ++pair) {
        write_grey(e, up);
        write_grey(static_cast<std::uint8_t>(e ^ PAIR_XOR), down);
        up = static_cast<std::uint8_t>(up + LEVEL_STEP);
        down = static_cast<std::uint8_t>(down - LEVEL_STEP);
        e = next_entry(e);
    }
}

void WAIT_RETRACE() {
    for (int pass = 0; pass < RETRACE_PASSES; ++pass) {
        poll_until_retrace();
        poll_until_retrace();
    }
}

void TWINKLE() {
    VIDEO_SET_MODE(MODE_GRAPHICS);
    MOUSE_SET_POSITION(0, 0);
    SCATTER_PIXELS();
    DAC_SET_MASK(PIXEL_MASK);
    PHASE = PHASE_START;
    for (;;) {
        WRITE_PALETTE(PHASE);
        WAIT_RETRACE();
        const MOUSE_STATE mouse = MOUSE_READ();
        PHASE = next_entry(PHASE);
        if (should_stop(mouse)) break;
    }
    VIDEO_SET_MODE(MODE_TEXT);
    DOS_EXIT(0);
}

}  // namespace twinkle
