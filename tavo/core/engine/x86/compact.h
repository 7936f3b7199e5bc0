// What the AVX2 UTF-8 and letter kernels share: lookups of 16-entry rows
// chosen by a tree of blends (no constants to hold, no deltas), and the
// gather of the bytes to write from a block of 32.
#pragma once

#include "vectors.h"

namespace tavo::TAVO_X86 {

// The shuffles of SHUFFLE for the upper eight bytes of a 16-byte lane: the
// same picks, 8 further on (0x80 stays negative, a byte of none).
struct HIGH_SHUFFLES {
    std::uint8_t gather[256][8];
};

constexpr HIGH_SHUFFLES make_high_shuffles() {
    HIGH_SHUFFLES s{};
    for (unsigned m = 0; m < 256; ++m)
        for (unsigned i = 0; i < 8; ++i) s.gather[m][i] = static_cast<std::uint8_t>(SHUFFLE.gather[m][i] | 8);
    return s;
}

inline constexpr HIGH_SHUFFLES HIGH_SHUFFLE = make_high_shuffles();

// Rows r[0..R) of 16 entries at an index below 16 * R, each row in both
// lanes; an index of 128 or more gives zero (every shuffle gives zero then).
// Bits 4, 5 and 6 of the index pick the row by blends, whose selector is
// bit 7 of each byte: the index shifted left by 3, 2 and 1.
template <unsigned R>
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) __m256i lookup_rows(const __m256i* r, __m256i idx) {
    static_assert(R == 4 || R == 8);
    const __m256i b4 = _mm256_slli_epi16(idx, 3), b5 = _mm256_slli_epi16(idx, 2);
    const __m256i a = _mm256_blendv_epi8(_mm256_shuffle_epi8(r[0], idx), _mm256_shuffle_epi8(r[1], idx), b4);
    const __m256i b = _mm256_blendv_epi8(_mm256_shuffle_epi8(r[2], idx), _mm256_shuffle_epi8(r[3], idx), b4);
    const __m256i lo = _mm256_blendv_epi8(a, b, b5);
    if constexpr (R == 4) {
        return lo;
    } else {
        const __m256i c = _mm256_blendv_epi8(_mm256_shuffle_epi8(r[4], idx), _mm256_shuffle_epi8(r[5], idx), b4);
        const __m256i e = _mm256_blendv_epi8(_mm256_shuffle_epi8(r[6], idx), _mm256_shuffle_epi8(r[7], idx), b4);
        return _mm256_blendv_epi8(lo, _mm256_blendv_epi8(c, e, b5), _mm256_add_epi8(idx, idx));
    }
}

// R rows of a plain table from `at`, each in both lanes.
template <unsigned R>
TAVO_TARGET("avx2") inline void load_rows(const std::uint8_t* at, __m256i* r) {
    for (unsigned k = 0; k < R; ++k)
        r[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k)));
}

// The bytes of `y` at the set bits of `keep` (32 bits) to out + w, 8 at a
// time; the places of the four stores come from the counts of the masks
// alone, so they need not wait for one another.
TAVO_TARGET("avx2,popcnt")
inline __attribute__((always_inline)) void gather_32(__m256i y, std::uint32_t keep, std::uint8_t* out,
                                                     std::size_t& w) {
    const __m128i lo = _mm256_castsi256_si128(y), hi = _mm256_extracti128_si256(y, 1);
    const unsigned m0 = keep & 0xFF, m1 = keep >> 8 & 0xFF, m2 = keep >> 16 & 0xFF, m3 = keep >> 24;
    const std::size_t w1 = w + static_cast<unsigned>(__builtin_popcount(m0));
    const std::size_t w2 = w + static_cast<unsigned>(__builtin_popcount(keep & 0xFFFF));
    const std::size_t w3 = w2 + static_cast<unsigned>(__builtin_popcount(m2));
    const auto ctl = [](const std::uint8_t* s) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)); };
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + w), _mm_shuffle_epi8(lo, ctl(SHUFFLE.gather[m0])));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + w1), _mm_shuffle_epi8(lo, ctl(HIGH_SHUFFLE.gather[m1])));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + w2), _mm_shuffle_epi8(hi, ctl(SHUFFLE.gather[m2])));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + w3), _mm_shuffle_epi8(hi, ctl(HIGH_SHUFFLE.gather[m3])));
    w += static_cast<unsigned>(__builtin_popcount(keep));
}

}  // namespace tavo::TAVO_X86
