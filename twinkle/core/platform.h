// The services of the PC that the effect calls, one function for each, named
// after the BIOS, VGA, mouse driver or DOS service it stands for. One file
// defines them all (host/pc.cpp for the program, tests/host_fake.cpp for the
// tests); the build chooses which one is linked.
#pragma once

#include <cstdint>

namespace twinkle {

// What the mouse driver reports: the button bits and the position in driver
// units.
struct MOUSE_STATE {
    std::uint16_t buttons;
    std::uint16_t x;
    std::uint16_t y;
};

// The button bits of MOUSE_STATE: bit 0 left, bit 1 right, bit 2 middle.
inline constexpr std::uint16_t MOUSE_LEFT = 1;
inline constexpr std::uint16_t MOUSE_RIGHT = 2;
inline constexpr std::uint16_t MOUSE_MIDDLE = 4;

inline constexpr std::uint8_t MODE_GRAPHICS = 0x13;  // 320 x 200, 256 colours
inline constexpr std::uint8_t MODE_TEXT = 0x03;      // 80 x 25 colour text

// BIOS video service 00h: 0x13 clears the frame buffer and shows it; 0x03
// returns to the text display.
void VIDEO_SET_MODE(std::uint8_t mode);

// VGA DAC pixel mask (port 3C6h): ANDed with every pixel value before the
// palette lookup.
void DAC_SET_MASK(std::uint8_t mask);

// VGA DAC write index (port 3C8h): the entry the next data writes go to.
void DAC_SET_WRITE_INDEX(std::uint8_t index);

// VGA DAC data (port 3C9h): red, green, blue in turn, 6-bit levels; the
// index advances after blue.
void DAC_WRITE_DATA(std::uint8_t level);

// Video memory at A000h: the pixel at offset 0-63999 takes a colour index.
void VRAM_WRITE(std::uint16_t offset, std::uint8_t colour);

// VGA input status register 1 (port 3DAh), bit 3: true during vertical
// retrace.
bool RETRACE_FLAG();

// The BIOS timer tick count at 0040:006Ch, low 16 bits.
std::uint16_t BIOS_TICKS();

// Mouse driver function 04h: the reported position becomes (x, y).
void MOUSE_SET_POSITION(std::uint16_t x, std::uint16_t y);

// Mouse driver function 03h: buttons and position.
MOUSE_STATE MOUSE_READ();

// DOS function 06h with DL = FFh: takes one waiting character out of the
// console input and says whether there was one; never waits.
bool KEY_POLL();

// DOS function 4Ch: ends the process with the given status.
[[noreturn]] void DOS_EXIT(std::uint8_t status);

}  // namespace twinkle
