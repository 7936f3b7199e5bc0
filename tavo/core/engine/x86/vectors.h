// What the files of the x86 sets share: the intrinsics, each function's
// target, the helpers of 16-byte lanes, and the kernels of one set that
// another set takes over. Each set's file builds for any x86-64 processor;
// which set runs is chosen at run time (kernels.cpp).
//
// Built with TAVO_PORTABLE_KERNELS (the tests' build), the same files make
// the sets of namespace `portable` on the portable implementation of the
// intrinsics, which any processor runs, with no targets.
#pragma once

#include "blocks.h"
#include "kernels.h"

#if defined(TAVO_PORTABLE_KERNELS)
#include "portable.h"
#define TAVO_TARGET(isa)
#define TAVO_X86 portable
#else
#include <immintrin.h>
#define TAVO_TARGET(isa) __attribute__((target(isa)))
#define TAVO_X86 x86
#endif

// Whether the processor runs an extension: from the C library's reading
// where it keeps one (glibc reads the processor once, as the program
// loads), else from the compiler's runtime, which reads it again at
// start-up; in a virtual machine each of those reads traps to the
// hypervisor (measured: 4% of a run on a small file). clang's C++ knows
// no `_Bool`, which the C library's header uses.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define TAVO_CPU_HAS(glibc_name, gcc_name) CPU_FEATURE_ACTIVE(glibc_name)
#else
#define TAVO_CPU_HAS(glibc_name, gcc_name) (__builtin_cpu_init(), __builtin_cpu_supports(gcc_name))
#endif

namespace tavo::TAVO_X86 {

// The build of this file's set, under which its kernels count their calls.
#if defined(TAVO_PORTABLE_KERNELS)
constexpr BUILD THIS_BUILD = BUILD::PORTABLE;
#else
constexpr BUILD THIS_BUILD = BUILD::NATIVE;
#endif

// The vector map looks up bytes 0x80..0xFF in eight 16-byte tables, one per
// high nibble: the delta form of engine.h. Flipping bit 7 turns byte 0x80 +
// 16h + l into index 16h + l; `pshufb` on index - 16k yields table k at l
// when k <= h and 0 when k > h (bit 7 of the index is set then). Table k
// holds the XOR of the map's rows k and k - 1, so the XOR over k = 0..h
// leaves row h. Bytes below 0x80 are taken from the input instead. The
// other kernels look up their 128-entry tables the same way, from the delta
// forms their tables hold.

// The bytes of `keep` among 16 gathered to out + w, 8 at a time.
TAVO_TARGET("ssse3,popcnt") inline void gather_16(__m128i y, unsigned keep, std::uint8_t* out, std::size_t& w) {
    for (unsigned g = 0; g < 2; ++g) {
        const unsigned m = keep >> 8 * g & 0xFF;
        __m128i ctl = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(SHUFFLE.gather[m]));
        ctl = _mm_add_epi8(ctl, _mm_set1_epi8(static_cast<char>(8 * g)));  // 0x80 stays negative
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + w), _mm_shuffle_epi8(y, ctl));
        w += static_cast<unsigned>(__builtin_popcount(m));
    }
}

// Group q of a block's replacements interleaved (its bytes 16 / W * q on,
// each with its W bytes), the bytes of each up to its length, to out + w.
// `ascii` has a bit for each of the block's bytes below 0x80 (a first byte
// kept even when zero); `k` is the bytes the block takes.
template <std::size_t W>
TAVO_TARGET("ssse3,popcnt")
inline __attribute__((always_inline)) void write_group(__m128i g, unsigned q, std::uint64_t ascii, unsigned k,
                                                       std::uint8_t* out, std::size_t& w) {
    constexpr unsigned PER = 16 / W;  // replacements in a group
    const auto nonzero = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(g, _mm_setzero_si128())));
    const unsigned firsts = ascii >> PER * q & ((1u << PER) - 1);
    const unsigned keep = (nonzero | (W == 2 ? SPREAD.of2[firsts] : SPREAD.of4[firsts])) &
                          static_cast<unsigned>(below(W * (k - PER * q)));
    gather_16(g, keep & 0xFFFF, out, w);
}

// The AVX2 wide kernel (avx2_wide.cpp), which the AVX2 set holds.
std::size_t wide_avx2(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                      std::size_t& written);

// The AVX2 kernels that the AVX-512 set uses as its own.
void map_avx2(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out);
std::size_t letters_avx2(const LETTER_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                         std::size_t& written);
// The general AVX2 letter kernel (uncounted), which that one takes for the
// tables of many candidates.
std::size_t letters_avx2_compared(const LETTER_STEPS& steps, const std::uint8_t* in, std::size_t n,
                                  std::uint8_t* out, std::size_t& written);
// And the AVX2 UTF-8 kernel (uncounted), which it takes for pairs that
// write two bytes or none.
std::size_t utf8_avx2_steps(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                            std::size_t& written);

}  // namespace tavo::TAVO_X86
