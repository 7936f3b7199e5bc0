// The AVX2 set: 32 bytes to a block, as the SSSE3 kernels are made, and a
// letter kernel; its UTF-8 kernel stands in avx2_utf8.cpp, its wide kernel
// in avx2_wide.cpp.
#include "vectors.h"

#if defined(__x86_64__) || defined(TAVO_PORTABLE_KERNELS)
namespace tavo::TAVO_X86 {
namespace {

TAVO_TARGET("avx2") inline __attribute__((always_inline)) __m256i lookup_128_32(const __m256i* tab, __m256i idx) {
    __m256i r = _mm256_shuffle_epi8(tab[0], idx);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
        idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(tab[k], idx));
    }
    return r;
}

// One 32-byte block through the eight tables, bytes below 0x80 kept.
TAVO_TARGET("avx2") __m256i lookup_32(const __m256i* tab, __m256i x) {
    const __m256i r = lookup_128_32(tab, _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80))));
    return _mm256_blendv_epi8(x, r, x);
}

bool runs_avx2() {
    if (THIS_BUILD == BUILD::PORTABLE) return true;  // any processor runs it
    return TAVO_CPU_HAS(AVX2, "avx2") && TAVO_CPU_HAS(POPCNT, "popcnt");
}

}  // namespace

// Maps 32 bytes to a round; a block without a byte of 0x80 or above is only
// copied (and not even that in place).
TAVO_TARGET("avx2")
void map_avx2(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    AVX2_RAN.count(THIS_BUILD, KIND::MAP);
    std::uint8_t delta[8][16];
    build_delta(map + 0x80, delta);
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

namespace {

// The UTF-8 kernel (avx2_utf8.cpp), counted.
std::size_t utf8_avx2(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                      std::size_t& written) {
    AVX2_RAN.count(THIS_BUILD, KIND::UTF8);
    return utf8_avx2_steps(steps, in, n, out, written);
}

// Where candidate k of LEN bytes matches among the 32 bytes of x[0] (x[j]
// the bytes j further on); y takes its byte there.
template <unsigned LEN>
TAVO_TARGET("avx2")
inline __m256i match_32(const LETTER_STEPS& steps, unsigned k, const __m256i* x, __m256i& y) {
    __m256i m = _mm256_cmpeq_epi8(x[0], _mm256_set1_epi8(static_cast<char>(steps.text[k][0])));
    for (unsigned j = 1; j < LEN; ++j)
        m = _mm256_and_si256(m, _mm256_cmpeq_epi8(x[j], _mm256_set1_epi8(static_cast<char>(steps.text[k][j]))));
    y = _mm256_blendv_epi8(y, _mm256_set1_epi8(static_cast<char>(steps.rep[k])), m);
    return m;
}

}  // namespace

// Letters into one byte, 32 bytes to a block: the one-byte steps through
// two tables of 128 entries (the upper one only for a block that has such
// bytes), then each candidate compared at every byte, the shorter ones
// first, so that a longer match overwrites them: for the tables of more
// candidates than the kernel of avx2_letters.cpp takes.
TAVO_TARGET("avx2,popcnt")
std::size_t letters_avx2_compared(const LETTER_STEPS& steps, const std::uint8_t* in, std::size_t n,
                                  std::uint8_t* out, std::size_t& written) {
    __m256i lo[8], hi[8];
    for (int k = 0; k < 8; ++k) {
        lo[k] =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[0][k])));
        hi[k] =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[1][k])));
    }
    const unsigned twos = steps.count[2], threes = twos + steps.count[3], fours = threes + steps.count[4];
    std::size_t p = 0, w = 0;
    std::uint64_t carry = 0;  // the bytes of the next block that the last step covers
    while (p + 32 <= n) {
        __m256i x[LETTER_STEP_MAX];
        for (unsigned j = 0; j < LETTER_STEP_MAX; ++j)
            x[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p + j));
        const __m256i idx = _mm256_and_si256(x[0], _mm256_set1_epi8(0x7F));
        __m256i y = lookup_128_32(lo, idx);
        if (_mm256_movemask_epi8(x[0]) != 0) y = _mm256_blendv_epi8(y, lookup_128_32(hi, idx), x[0]);
        __m256i two = _mm256_setzero_si256(), three = two, four = two;
        for (unsigned k = 0; k < twos; ++k) two = _mm256_or_si256(two, match_32<2>(steps, k, x, y));
        for (unsigned k = twos; k < threes; ++k) three = _mm256_or_si256(three, match_32<3>(steps, k, x, y));
        for (unsigned k = threes; k < fours; ++k) four = _mm256_or_si256(four, match_32<4>(steps, k, x, y));
        three = _mm256_or_si256(three, four);
        const std::uint64_t keep =
            letter_block(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(two, three))),
                         static_cast<std::uint32_t>(_mm256_movemask_epi8(three)),
                         static_cast<std::uint32_t>(_mm256_movemask_epi8(four)), 32, carry);
        p += 32;
        gather_16(_mm256_castsi256_si128(y), static_cast<unsigned>(keep & 0xFFFF), out, w);
        gather_16(_mm256_extracti128_si256(y, 1), static_cast<unsigned>(keep >> 16), out, w);
    }
    written += w;
    return p + static_cast<unsigned>(__builtin_popcountll(carry));
}

const KERNELS AVX2_KERNELS{"AVX2", "avx2", runs_avx2, map_avx2, utf8_avx2, wide_avx2, letters_avx2, &AVX2_RAN};

}  // namespace tavo::TAVO_X86
#endif
