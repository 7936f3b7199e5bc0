// The portable implementation of the x86 intrinsics (SIMDe), on which the
// tests build the x86 sets for processors without them, and the few
// intrinsics of the AVX-512 set that it lacks, written out byte by byte:
// slow and exact. Never part of the program.
#pragma once

#include <cstdint>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

namespace tavo::portable {

using __mmask64 = simde__mmask64;

// The bytes of `a` at the set bits of `k`, in order, at the front; zeros
// behind them.
inline simde__m512i _mm512_maskz_compress_epi8(std::uint64_t k, simde__m512i a) {
    std::uint8_t in[64], out[64] = {};
    simde_mm512_storeu_si512(in, a);
    unsigned n = 0;
    for (unsigned i = 0; i < 64; ++i)
        if (k >> i & 1) out[n++] = in[i];
    return simde_mm512_loadu_si512(out);
}

// A bit for each byte where `a` AND `b` is zero.
inline std::uint64_t _mm512_testn_epi8_mask(simde__m512i a, simde__m512i b) {
    return simde_mm512_cmpeq_epi8_mask(simde_mm512_and_si512(a, b), simde_mm512_setzero_si512());
}

// The low bits of `a`, one by one, at the set bits of `mask`, in order.
inline std::uint64_t _pdep_u64(std::uint64_t a, std::uint64_t mask) {
    std::uint64_t r = 0;
    for (std::uint64_t m = mask; m != 0; m &= m - 1, a >>= 1)
        if (a & 1) r |= m & -m;
    return r;
}

}  // namespace tavo::portable
