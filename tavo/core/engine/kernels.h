// The engine's kernels: for each kind of work, one per instruction set,
// gathered into one set per instruction set. The plain set (kernels.cpp)
// runs anywhere; each vector set sits in a file of its own under its
// processor family's folder (x86/ssse3.cpp, avx2.cpp, avx512.cpp, with the
// block logic they share in x86/blocks.h; a NEON folder would stand beside
// it), the only files that include the intrinsics headers. The best set the
// processor runs is found once, on first use.
//
// A new kind of kernel is one more field of KERNELS and one more entry in
// every set; a new vector set is one more line in the list of kernels.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine.h"

namespace tavo {

// The one-byte map: n bytes of `in` through a 256-byte map into `out`
// (out == in allowed).
using MAP_KERNEL = void (*)(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// The steps of UTF-8 into one byte (UTF8_STEPS) from in[0], each starting
// before n; in[n] is read too, for the second byte of a pair at n - 1. It
// stops at the first step it does not take, or where fewer bytes are left
// than it takes at once, and returns the bytes it consumed; it adds the
// bytes it wrote at `out` to `written`, storing whole vectors: up to 64
// bytes past them, never past twice as many as it consumed (a pair may
// write 4 bytes).
using UTF8_KERNEL = std::size_t (*)(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n,
                                    std::uint8_t* out, std::size_t& written);

// The bytes of in[0..n) whose replacements are of 0 to WIDE_LEN bytes
// (WIDE_STEPS) from in[0], stopping at the first other one or where fewer
// bytes are left than it takes at once; returns the bytes consumed and adds
// the bytes written at `out` to `written`, storing whole vectors: never
// past out + WIDE_LEN * n.
using WIDE_KERNEL = std::size_t (*)(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n,
                                    std::uint8_t* out, std::size_t& written);

// Every step of a table of the letter kernels (LETTER_STEPS) from in[0],
// each starting before n, in whole blocks; the last step of a block may
// reach up to LETTER_STEP_MAX - 1 bytes past it, so up to that many bytes
// past n are read too. It stops where fewer bytes are left than a block and
// returns the bytes it consumed; it adds the bytes it wrote at `out` to
// `written`, storing whole vectors: up to 64 bytes past them, never past as
// many as it consumed.
using LETTER_KERNEL = std::size_t (*)(const LETTER_STEPS& steps, const std::uint8_t* in, std::size_t n,
                                      std::uint8_t* out, std::size_t& written);

// What ran of one set: the calls of each kind of its kernels, counted by
// the kernels themselves, apart for the set as built for its instruction
// set (NATIVE) and on the portable implementation of its intrinsics
// (PORTABLE, the tests' build for processors without it). A count is a
// load and a store, no locked instruction: exact within one thread, which
// is how the engine runs.
enum class KIND : unsigned { MAP, UTF8, WIDE, LETTERS };
enum class BUILD : unsigned { NATIVE, PORTABLE };
constexpr std::size_t KINDS = 4;

struct KERNELS_RAN {
    std::atomic<std::uint64_t> calls[2][KINDS];

    std::uint64_t of(BUILD build, KIND kind) const {
        return calls[static_cast<unsigned>(build)][static_cast<unsigned>(kind)].load(std::memory_order_relaxed);
    }
    void count(BUILD build, KIND kind) {
        std::atomic<std::uint64_t>& c = calls[static_cast<unsigned>(build)][static_cast<unsigned>(kind)];
        c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
};

extern KERNELS_RAN SCALAR_RAN, SSSE3_RAN, AVX2_RAN, AVX512_RAN;

// The kernels of one instruction set. A set with no kernel of some kind of
// its own holds the one of the set below it; the plain set has none of the
// UTF-8, wide and letter kinds (null), which the plain loops of the table do.
struct KERNELS {
    const char* name;  // the instruction set
    const char* key;   // its value of TAVO_KERNELS
    bool (*runs)();    // whether this processor runs it
    MAP_KERNEL map;
    UTF8_KERNEL utf8;
    WIDE_KERNEL wide;
    LETTER_KERNEL letters;
    KERNELS_RAN* ran;  // what ran of the set, in either build
};

// The delta form (engine.h) of 128 entries.
void build_delta(const std::uint8_t* rows, DELTA_ROWS& delta);

// The plain set, and its map, which the vector maps also use for their tails.
extern const KERNELS SCALAR_KERNELS;
void map_scalar(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out);

#if defined(__x86_64__)
namespace x86 {
extern const KERNELS SSSE3_KERNELS;
extern const KERNELS AVX2_KERNELS;
extern const KERNELS AVX512_KERNELS;
}  // namespace x86

// The same sets built on the portable implementation of the intrinsics,
// which every processor runs (slowly): linked into the tests, the fuzz
// targets and the benchmark, never into the program.
namespace portable {
extern const KERNELS SSSE3_KERNELS;
extern const KERNELS AVX2_KERNELS;
extern const KERNELS AVX512_KERNELS;
}  // namespace portable
#endif

// The best set this processor runs.
const KERNELS& best_kernels();

}  // namespace tavo
