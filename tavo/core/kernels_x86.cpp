// The x86-64 vector sets of kernels. Each kernel carries its own target, so
// the file builds for any x86-64 processor; which set runs is chosen at run
// time (kernels.cpp).
#include "kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace tavo {
namespace {

// The vector map looks up bytes 0x80..0xFF in eight 16-byte tables, one per
// high nibble. Flipping bit 7 turns byte 0x80 + 16h + l into index 16h + l;
// `pshufb` on index - 16k yields table k at l when k <= h and 0 when k > h
// (bit 7 of the index is set then). Table k holds the XOR of the map's rows
// k and k - 1, so the XOR over k = 0..h leaves row h. Bytes below 0x80 are
// taken from the input instead.
//
// Format of `delta`: delta[k][l] = map[0x80 + 16k + l] ^ map[0x80 + 16(k-1) + l],
// with row -1 read as zero.
void build_delta(const std::uint8_t* map, std::uint8_t delta[8][16]) {
    for (unsigned k = 0; k < 8; ++k)
        for (unsigned l = 0; l < 16; ++l) {
            const unsigned row = 0x80 + 16 * k + l;
            const std::uint8_t below = k == 0 ? 0 : map[row - 16];
            delta[k][l] = static_cast<std::uint8_t>(map[row] ^ below);
        }
}

// One 16-byte block through the eight tables (bytes below 0x80 still wrong).
__attribute__((target("ssse3"))) __m128i lookup_high_16(const __m128i* tab, __m128i x) {
    __m128i idx = _mm_xor_si128(x, _mm_set1_epi8(static_cast<char>(0x80)));
    __m128i r = _mm_shuffle_epi8(tab[0], idx);
    for (int k = 1; k < 8; ++k) {
        idx = _mm_sub_epi8(idx, _mm_set1_epi8(0x10));
        r = _mm_xor_si128(r, _mm_shuffle_epi8(tab[k], idx));
    }
    return r;
}

// One 32-byte block through the eight tables, bytes below 0x80 kept.
__attribute__((target("avx2"))) __m256i lookup_32(const __m256i* tab, __m256i x) {
    __m256i idx = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i r = _mm256_shuffle_epi8(tab[0], idx);
    for (int k = 1; k < 8; ++k) {
        idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(tab[k], idx));
    }
    return _mm256_blendv_epi8(x, r, x);
}

bool runs_ssse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

bool runs_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Maps 16 bytes to a round; a block without a byte of 0x80 or above is only
// copied (and not even that in place).
__attribute__((target("ssse3"))) void map_ssse3(const std::uint8_t* map, const std::uint8_t* in, std::size_t n,
                                                std::uint8_t* out) {
    std::uint8_t delta[8][16];
    build_delta(map, delta);
    __m128i tab[8];
    for (int k = 0; k < 8; ++k) tab[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(delta[k]));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i y = x;
        if (_mm_movemask_epi8(x) != 0) {
            const __m128i high = _mm_cmplt_epi8(x, _mm_setzero_si128());
            y = _mm_or_si128(_mm_and_si128(high, lookup_high_16(tab, x)), _mm_andnot_si128(high, x));
        } else if (in == out) {
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), y);
    }
    map_scalar(map, in + i, n - i, out + i);
}

// Maps 32 bytes to a round; a block without a byte of 0x80 or above is only
// copied (and not even that in place).
__attribute__((target("avx2"))) void map_avx2(const std::uint8_t* map, const std::uint8_t* in, std::size_t n,
                                              std::uint8_t* out) {
    std::uint8_t delta[8][16];
    build_delta(map, delta);
    __m256i tab[8];
    for (int k = 0; k < 8; ++k)
        tab[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(delta[k])));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        __m256i y = x;
        if (_mm256_movemask_epi8(x) != 0) {
            y = lookup_32(tab, x);
        } else if (in == out) {
            continue;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), y);
    }
    map_scalar(map, in + i, n - i, out + i);
}

}  // namespace

const KERNELS SSSE3_KERNELS{"SSSE3", runs_ssse3, map_ssse3};
const KERNELS AVX2_KERNELS{"AVX2", runs_avx2, map_avx2};

}  // namespace tavo
#endif
