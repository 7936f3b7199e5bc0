/*
 * Stands in for the PC services so that the effect runs unchanged under a test. The services share
 * one machine: they log the calls they complete, pass palette and picture writes to the emulated
 * VGA, and answer reads from the test's script. A test resets the machine, sets up its script,
 * runs the effect and then inspects the log.
 */
#include "host_fake.h"

#include <algorithm>

#include "effect.h"

namespace twinkle {
namespace fake {
namespace {

MACHINE the_machine;

void record(OP op, std::uint32_t a = 0, std::uint32_t b = 0) { the_machine.log.push_back({op, a, b}); }

}  // namespace

MACHINE& machine() { return the_machine; }

MACHINE& reset() {
    the_machine = MACHINE{};
    // The effect's globals outlive a run, so without this the next test would start from the last
    // one's state.
    SEED = 0;
    PHASE = PHASE_START;
    return the_machine;
}

std::uint8_t run() {
    try {
        TWINKLE();
    } catch (const EXITED& exited) {
        // Only a normal exit is caught here; STALLED passes through to the test.
        return exited.status;
    }
}

std::vector<RECORD> only(OP op) {
    std::vector<RECORD> kept;
    for (const RECORD& r : the_machine.log)
        if (r.op == op) kept.push_back(r);
    return kept;
}

}  // namespace fake

using fake::OP;
using fake::record;

void VIDEO_SET_MODE(std::uint8_t mode) {
    record(OP::SET_MODE, mode);
    vga_set_mode(fake::the_machine.vga, mode);
}

void DAC_SET_MASK(std::uint8_t mask) {
    record(OP::SET_MASK, mask);
    vga_set_mask(fake::the_machine.vga, mask);
}

void DAC_SET_WRITE_INDEX(std::uint8_t index) {
    record(OP::WRITE_INDEX, index);
    vga_set_write_index(fake::the_machine.vga, index);
}

void DAC_WRITE_DATA(std::uint8_t level) {
    record(OP::WRITE_DATA, level);
    vga_write_data(fake::the_machine.vga, level);
}

void VRAM_WRITE(std::uint16_t offset, std::uint8_t colour) {
    record(OP::VRAM_WRITE, offset, colour);
    vga_write_vram(fake::the_machine.vga, offset, colour);
}

bool RETRACE_FLAG() {
    fake::MACHINE& m = fake::the_machine;
    // Thrown before recording, so the log holds only answered reads: with two flags scripted, the
    // third read throws.
    if (!m.retrace_flags.empty() && m.retrace_reads >= m.retrace_flags.size()) throw fake::STALLED{};
    const bool flag = m.retrace_flags.empty() ? retrace_read(m.retrace) : m.retrace_flags[m.retrace_reads++];
    record(OP::RETRACE_READ, flag);
    return flag;
}

std::uint16_t BIOS_TICKS() {
    record(OP::TICKS, fake::the_machine.ticks);
    return fake::the_machine.ticks;
}

// Only logged: the scripted positions that MOUSE_READ reports do not move.
void MOUSE_SET_POSITION(std::uint16_t x, std::uint16_t y) { record(OP::MOUSE_SET, x, y); }

MOUSE_STATE MOUSE_READ() {
    fake::MACHINE& m = fake::the_machine;
    if (m.mouse_reads >= m.read_limit) throw fake::STALLED{};
    MOUSE_STATE state{0, 0, 0};
    // Holds at the last entry: with two entries, the third read and later ones use index 1.
    if (!m.mouse.empty()) state = m.mouse[std::min(m.mouse_reads, m.mouse.size() - 1)];
    ++m.mouse_reads;
    record(OP::MOUSE_READ, state.buttons, static_cast<std::uint32_t>(state.x) << 16 | state.y);
    return state;
}

bool KEY_POLL() {
    const bool taken = console_take(fake::the_machine.input);
    record(OP::KEY_POLL, taken);
    return taken;
}

void DOS_EXIT(std::uint8_t status) {
    // Recorded first, because the throw leaves at once.
    record(OP::EXIT, status);
    throw fake::EXITED{status};
}

}  // namespace twinkle
