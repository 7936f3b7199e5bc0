// The tables of the wide kernels that write replacements of 0 to WIDE_LEN
// bytes from lanes of fixed width: plain data, the same for every set and
// every build of it.
#pragma once

#include <cstdint>

#include "engine.h"

namespace tavo {

static_assert(WIDE_LEN == 4, "the lanes of the wide kernels hold four bytes");

// Four replacements, each in a lane of 4 bytes (zeros past its length),
// written as one run: the entry of lengths L0..L3 (0 to 4 each) stands at
// L0 + 5 L1 + 25 L2 + 125 L3, the weights that pmaddubsw and pmaddwd
// apply to four lengths at once. `ctl` gathers the bytes of each lane up
// to its length to the front, `len` is their sum.
constexpr unsigned LANE_ENTRIES = 625;

struct LANE_SHUFFLES {
    alignas(16) std::uint8_t ctl[LANE_ENTRIES][16];
    std::uint8_t len[LANE_ENTRIES];
};

constexpr LANE_SHUFFLES make_lane_shuffles() {
    LANE_SHUFFLES s{};
    for (unsigned e = 0; e < LANE_ENTRIES; ++e) {
        unsigned g = 0;
        for (unsigned lane = 0, rest = e; lane < 4; ++lane, rest /= 5)
            for (unsigned b = 0; b < rest % 5; ++b) s.ctl[e][g++] = static_cast<std::uint8_t>(4 * lane + b);
        s.len[e] = static_cast<std::uint8_t>(g);
        while (g < 16) s.ctl[e][g++] = 0x80;
    }
    return s;
}

inline constexpr LANE_SHUFFLES LANE_SHUFFLE = make_lane_shuffles();

// The weights of the four lengths of a lane group, as bytes for pmaddubsw.
inline constexpr std::uint8_t LANE_WEIGHTS[4] = {1, 5, 25, 125};

// The shuffles that write 8 replacements of 1 or 2 bytes, interleaved in
// pairs, as one run, by the mask of those of 2 (PAIR_SHUFFLES), each with
// the length of the run, in entries of 32 bytes: one index for both.
struct alignas(32) PAIR_RUN {
    std::uint8_t ctl[16];
    std::uint8_t len;
    std::uint8_t unused[15];
};

struct PAIR_RUN_TABLE {
    PAIR_RUN of[256];
};

constexpr PAIR_RUN_TABLE make_pair_runs() {
    PAIR_RUN_TABLE s{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned g = 0;
        for (unsigned i = 0; i < 8; ++i) {
            s.of[m].ctl[g++] = static_cast<std::uint8_t>(2 * i);
            if (m >> i & 1) s.of[m].ctl[g++] = static_cast<std::uint8_t>(2 * i + 1);
        }
        s.of[m].len = static_cast<std::uint8_t>(g);
        while (g < 16) s.of[m].ctl[g++] = 0x80;
    }
    return s;
}

inline constexpr PAIR_RUN_TABLE PAIR_RUNS = make_pair_runs();
static_assert(sizeof(PAIR_RUN) == 32, "a run's entry is found by its mask times 32");

}  // namespace tavo
