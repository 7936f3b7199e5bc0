// A scripted PC for the tests: every service call is recorded, the VGA is
// the emulated one, the retrace clock advances only by the reads, and the
// mouse and keyboard play back what the test set up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices.h"
#include "platform.h"
#include "vga.h"

namespace twinkle::fake {

enum class OP : std::uint8_t {
    SET_MODE,
    SET_MASK,
    WRITE_INDEX,
    WRITE_DATA,
    VRAM_WRITE,
    RETRACE_READ,
    TICKS,
    MOUSE_SET,
    MOUSE_READ,
    KEY_POLL,
    EXIT,
};

// One service call: its arguments, or its result for the reads.
struct RECORD {
    OP op;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    bool operator==(const RECORD&) const = default;
};

struct MACHINE {
    std::vector<RECORD> log;
    VGA vga;
    RETRACE_CLOCK retrace;
    CONSOLE_INPUT input;
    std::uint16_t ticks = 0;
    // What each mouse read reports in turn; reads past the end report the
    // last entry, or no buttons at (0, 0) when there is none.
    std::vector<MOUSE_STATE> mouse;
    std::size_t mouse_reads = 0;
    // A run still going after this many mouse reads throws STALLED.
    std::size_t read_limit = 10'000;
    // When not empty, what each retrace read shows in turn, in place of the
    // clock; reading past the end throws STALLED.
    std::vector<bool> retrace_flags;
    std::size_t retrace_reads = 0;
};

// Thrown by DOS_EXIT so that the test goes on after the run.
struct EXITED {
    std::uint8_t status;
};

struct STALLED {};

// The one scripted machine the services act on.
MACHINE& machine();

// Starts a fresh machine and resets the effect's own state.
MACHINE& reset();

// Runs the whole effect to DOS_EXIT and returns its status.
std::uint8_t run();

// The records of one kind, in order.
std::vector<RECORD> only(OP op);

}  // namespace twinkle::fake
