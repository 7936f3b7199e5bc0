// The sequence matcher's loops: runs of whole-word steps or of a kernel's
// steps, the exact last steps, the progress marks, and --strict's look for
// the first step that loses a character.
#include <algorithm>
#include <cstring>

#include "engine.h"
#include "kernels.h"
#include "seq_steps.h"

namespace tavo {
namespace {

// Steps from p while p < stop, where stop + 7 <= n keeps every window and
// load inside the data; the output stays within 7 bytes per consumed byte,
// so each whole 8-byte store fits the room of 7 * n. Advances p and w.
inline void word_steps(const SEQ_TABLE& t, const std::uint8_t* in, std::uint8_t* out, std::size_t stop,
                       std::size_t& p, std::size_t& w) {
    while (p < stop) {
        unsigned consumed;
        const std::uint64_t record = word_step(t, in + p, consumed);
        std::memcpy(out + w, &record, sizeof record);
        w += length_of(record);
        p += consumed;
    }
}

// The same steps, with a kernel (of UTF-8 or of letters) taking every run
// of the steps it serves: it takes only steps that start before `stop`, and
// may read up to 3 bytes past stop, which lie inside the data (stop + 7 <=
// n). Its stores, at most 64 bytes past its output of no more than twice
// the bytes it consumed, fit the room of 7 * n, the output standing within
// 7 bytes of every consumed one.
//
// A UTF-8 kernel takes a letter that a combining mark may follow as the
// letter alone and stops at the mark; where its last step was such a pair,
// the pair is taken again here, as the longest match of the letter and
// its marks (the kernel wrote one or two bytes for it).
inline bool retakes(const UTF8_STEPS& steps, const std::uint8_t* at, std::size_t taken) {
    return taken >= 2 && steps.retaken_before[at[0]] && (at[-1] & 0xC0) == 0x80;
}
inline bool retakes(const LETTER_STEPS&, const std::uint8_t*, std::size_t) { return false; }

// The bytes the kernel wrote for the served pair at `at`.
inline std::size_t pair_written(const UTF8_STEPS& steps, const std::uint8_t* at) {
    const unsigned i = steps.lead_slot[at[0] & 0x1F] + (at[1] & 0x3F);
    if (steps.second[i] == 0) return 1;
    return steps.second[i] == steps.empty ? 0 : 2;
}
inline std::size_t pair_written(const LETTER_STEPS&, const std::uint8_t*) { return 1; }

template <class KERNEL, class STEPS>
inline void kernel_steps(const SEQ_TABLE& t, KERNEL kernel, const STEPS& steps, const std::uint8_t* in,
                         std::uint8_t* out, std::size_t stop, std::size_t& p, std::size_t& w) {
    while (p < stop) {
        const std::size_t taken = kernel(steps, in + p, stop - p, out + w, w);
        p += taken;
        if (retakes(steps, in + p, taken)) {
            p -= 2;
            w -= pair_written(steps, in + p);
        }
        if (p >= stop) break;
        unsigned consumed;
        const std::uint64_t record = word_step(t, in + p, consumed);
        std::memcpy(out + w, &record, sizeof record);
        w += length_of(record);
        p += consumed;
    }
}

// Whether the window at a position with `left` bytes of data behind it lies
// wholly inside them: it holds LETTER_LEN bytes or ends at a line feed.
bool window_is_whole(const std::uint8_t* p, std::size_t left) {
    if (left >= LETTER_LEN) return true;
    for (std::size_t i = 0; i < left; ++i)
        if (p[i] == '\n') return true;
    return false;
}

// Sequence progress within one call, kept as the input offset at which the
// counter reaches the interval: the step loop then compares offsets instead
// of carrying the counter through every step, with the same marks and the
// same final counter as adding each step's length and giving a mark (and a
// reset to 0) whenever the counter reaches the interval.
struct mark_clock {
    std::uint64_t due;    // the offset whose step end gives the next mark
    std::uint64_t marks;  // marks given so far
};

mark_clock clock_start(const PROGRESS& p) {
    if (!p.measured) return mark_clock{UINT64_MAX, 0};
    return mark_clock{p.counter >= p.interval ? 0 : p.interval - p.counter, 0};
}

// Counts the step that ended at offset `end`.
inline void clock_step(mark_clock& c, const PROGRESS& p, std::uint64_t end) {
    if (end < c.due) return;
    ++c.marks;
    c.due = end + p.interval;
}

// Puts the counter where `steps_end` leaves it, when a step was taken.
void clock_stop(const mark_clock& c, PROGRESS& p, std::uint64_t steps_end) {
    if (p.measured && steps_end > 0) p.counter = steps_end + p.interval - c.due;
}

}  // namespace

// While 8 bytes are left, runs of whole-word steps, each up to the next mark
// (at least one step, as every step marks when the interval is 0); then the
// last bytes, loaded and stored exactly.
SEQ_RESULT recode_sequences(const SEQ_TABLE& table, const std::uint8_t* in, std::size_t n, bool final,
                            std::uint8_t* out, PROGRESS& progress) {
    mark_clock clock = clock_start(progress);
    std::size_t p = 0, w = 0;
    const UTF8_KERNEL utf8 = table.utf8.usable ? table.kernels->utf8 : nullptr;
    const LETTER_KERNEL letters = table.letters.usable ? table.kernels->letters : nullptr;
    while (p + 8 <= n) {
        const std::uint64_t due = std::max<std::uint64_t>(clock.due, p + 1);
        const auto stop = static_cast<std::size_t>(std::min<std::uint64_t>(n - 7, due));
        if (utf8)
            kernel_steps(table, utf8, table.utf8, in, out, stop, p, w);
        else if (letters)
            kernel_steps(table, letters, table.letters, in, out, stop, p, w);
        else
            word_steps(table, in, out, stop, p, w);
        clock_step(clock, progress, p);
    }
    while (p < n && (final || window_is_whole(in + p, n - p))) {
        const STEP step = exact_step(table, in + p, n - p);
        std::memcpy(out + w, &step.record, length_of(step.record));
        w += length_of(step.record);
        p += step.consumed;
        clock_step(clock, progress, p);
    }
    clock_stop(clock, progress, p);
    return SEQ_RESULT{p, w, clock.marks};
}

std::size_t first_loss(const SEQ_TABLE& table, const std::uint8_t* in, std::size_t n, std::size_t stop,
                       LOSS& loss) {
    for (std::size_t p = 0; p < stop;) {
        const STEP step = exact_step(table, in + p, n - p);
        if (step.loss != LOSS::NONE) {
            loss = step.loss;
            return p;
        }
        p += step.consumed;
    }
    return stop;
}

}  // namespace tavo
