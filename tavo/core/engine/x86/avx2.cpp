// The AVX2 set: 32 bytes to a block, as the SSSE3 kernels are made, and a
// letter kernel.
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

// The bytes of `y` where `keep` is set, each followed by its byte of `z`
// where `keep2` is set (keep2 within keep), 32 bytes of each.
TAVO_TARGET("avx2,popcnt")
inline __attribute__((always_inline)) void write_seconds_32(__m256i y, __m256i z, std::uint64_t keep,
                                                            std::uint32_t keep2, std::uint8_t* out,
                                                            std::size_t& w) {
    const __m256i g0 = _mm256_unpacklo_epi8(y, z), g1 = _mm256_unpackhi_epi8(y, z);
    const __m128i runs[4] = {_mm256_castsi256_si128(g0), _mm256_castsi256_si128(g1), _mm256_extracti128_si256(g0, 1),
                             _mm256_extracti128_si256(g1, 1)};
#pragma GCC unroll 4
    for (unsigned q = 0; q < 4; ++q) {
        const unsigned firsts = keep >> 8 * q & 0xFF, seconds = keep2 >> 8 * q & 0xFF;
        gather_16(runs[q], static_cast<unsigned>(SPREAD.of2[firsts] | SPREAD.of2[seconds] << 1), out, w);
    }
}

// The UTF-8 kernel (avx2_utf8.cpp), counted.
std::size_t utf8_avx2(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                      std::size_t& written) {
    AVX2_RAN.count(THIS_BUILD, KIND::UTF8);
    return utf8_avx2_steps(steps, in, n, out, written);
}

template <std::size_t W>
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) void lookup_wide_32(const __m256i (*tab)[8], __m256i x, __m256i* r) {
    __m256i idx = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80)));
#pragma GCC unroll 4
    for (std::size_t j = 0; j < W; ++j) r[j] = _mm256_shuffle_epi8(tab[j][0], idx);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
        idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
#pragma GCC unroll 4
        for (std::size_t j = 0; j < W; ++j) r[j] = _mm256_xor_si256(r[j], _mm256_shuffle_epi8(tab[j][k], idx));
    }
}

// The same within each 16-byte lane of 32 bytes.
template <std::size_t W>
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) void interleave_32(const __m256i* b, __m256i* groups) {
    groups[0] = _mm256_unpacklo_epi8(b[0], b[1]);
    groups[1] = _mm256_unpackhi_epi8(b[0], b[1]);
    if constexpr (W == 4) {
        const __m256i lo23 = _mm256_unpacklo_epi8(b[2], b[3]), hi23 = _mm256_unpackhi_epi8(b[2], b[3]);
        const __m256i lo01 = groups[0], hi01 = groups[1];
        groups[0] = _mm256_unpacklo_epi16(lo01, lo23);
        groups[1] = _mm256_unpackhi_epi16(lo01, lo23);
        groups[2] = _mm256_unpacklo_epi16(hi01, hi23);
        groups[3] = _mm256_unpackhi_epi16(hi01, hi23);
    }
}

// The first k of 32 replacements of W bytes, their bytes up to their lengths.
template <std::size_t W>
TAVO_TARGET("avx2,popcnt")
inline __attribute__((always_inline)) void write_block_32(const __m256i* b, std::uint32_t ascii, unsigned k,
                                                          std::uint8_t* out, std::size_t& w) {
    __m256i groups[W];  // the low lanes hold the groups of bytes 0..15, the high ones of 16..31
    interleave_32<W>(b, groups);
    for (unsigned q = 0; q < 2 * W && 16 / W * q < k; ++q) {
        const __m256i g = groups[q % W];
        write_group<W>(q < W ? _mm256_castsi256_si128(g) : _mm256_extracti128_si256(g, 1), q, ascii, k, out, w);
    }
}

// A whole block of 32 replacements of 1 or 2 bytes (`two` where of 2), as
// four runs of 8 (the lanes of the interleaved groups hold bytes 0..7 and
// 16..23, 8..15 and 24..31): one shuffle and one store a run.
TAVO_TARGET("avx2,popcnt")
inline __attribute__((always_inline)) void write_pairs_32(const __m256i* b, std::uint32_t two, std::uint8_t* out,
                                                          std::size_t& w) {
    const __m256i g0 = _mm256_unpacklo_epi8(b[0], b[1]), g1 = _mm256_unpackhi_epi8(b[0], b[1]);
    const __m128i runs[4] = {_mm256_castsi256_si128(g0), _mm256_castsi256_si128(g1), _mm256_extracti128_si256(g0, 1),
                             _mm256_extracti128_si256(g1, 1)};
    // Each run's place from the pairs before it, not from the run before:
    // the four stores need not wait for one another.
#pragma GCC unroll 4
    for (unsigned q = 0; q < 4; ++q) {
        const unsigned m = two >> 8 * q & 0xFF;
        const std::size_t at = w + 8 * q + static_cast<unsigned>(__builtin_popcountll(two & below(8 * q)));
        const __m128i ctl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(PAIR_SHUFFLE.of[m]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_shuffle_epi8(runs[q], ctl));
    }
    w += 32 + static_cast<unsigned>(__builtin_popcount(two));
}

// One byte into 0 to W, 32 bytes to a block, as the SSSE3 kernel does.
template <std::size_t W>
TAVO_TARGET("avx2,popcnt")
std::size_t wide_avx2_of(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                         std::size_t& written) {
    __m256i tab[W][8];
    for (std::size_t j = 0; j < W; ++j)
        for (int k = 0; k < 8; ++k)
            tab[j][k] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[j][k])));
    const __m256i zero = _mm256_setzero_si256();
    const bool few_long = W > 2 && steps.long_count <= LONG_BYTES;
    __m256i long_byte[LONG_BYTES];
    for (unsigned i = 0; i < LONG_BYTES; ++i) long_byte[i] = _mm256_set1_epi8(static_cast<char>(steps.long_byte[i]));
    std::size_t p = 0, w = 0;
    while (p + 32 <= n) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
        if (high == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + w), x);
            p += 32;
            w += 32;
            continue;
        }
        if (few_long) {
            // A whole block without a long replacement: two lookups, not W.
            __m256i is_long = _mm256_cmpeq_epi8(x, long_byte[0]);
            for (unsigned i = 1; i < LONG_BYTES; ++i) is_long = _mm256_or_si256(is_long, _mm256_cmpeq_epi8(x, long_byte[i]));
            if (_mm256_movemask_epi8(is_long) == 0) {
                __m256i s[2];
                lookup_wide_32<2>(tab, x, s);
                s[0] = _mm256_blendv_epi8(x, s[0], x);
                s[1] = _mm256_and_si256(_mm256_cmpgt_epi8(zero, x), s[1]);
                const auto zero0 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s[0], zero)));
                const auto zero1 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s[1], zero)));
                if (wide_block(high, zero0, zero1, 32) == 32) {
                    write_seconds_32(s[0], s[1], ~zero0 | ~high, ~zero1, out, w);
                    p += 32;
                    continue;
                }
            }
        }
        __m256i b[W];
        lookup_wide_32<W>(tab, x, b);
        const __m256i is_high = _mm256_cmpgt_epi8(zero, x);
        b[0] = _mm256_blendv_epi8(x, b[0], x);
        for (std::size_t j = 1; j < W; ++j) b[j] = _mm256_and_si256(is_high, b[j]);
        const auto zero0 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[0], zero)));
        const auto zero1 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[1], zero)));
        const unsigned k = wide_block(high, zero0, zero1, 32);
        const bool short_only =
            W == 2 || static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[THIRD<W>], zero))) == ~0u;
        if (k == 32 && short_only && zero0 == 0) {  // the whole block, every replacement of 1 or 2 bytes
            write_pairs_32(b, ~zero1, out, w);
            p += 32;
            continue;
        }
        if (short_only)
            write_block_32<2>(b, ~high, k, out, w);
        else
            write_block_32<W>(b, ~high, k, out, w);
        p += k;
        if (k < 32) break;
    }
    written += w;
    return p;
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
// first, so that a longer match overwrites them.
TAVO_TARGET("avx2,popcnt")
std::size_t letters_avx2(const LETTER_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                         std::size_t& written) {
    AVX2_RAN.count(THIS_BUILD, KIND::LETTERS);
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

namespace {

// The two-byte kernel for tables of that width.
std::size_t wide_avx2(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                      std::size_t& written) {
    AVX2_RAN.count(THIS_BUILD, KIND::WIDE);
    return steps.width == 2 ? wide_avx2_of<2>(steps, in, n, out, written)
                            : wide_avx2_of<WIDE_LEN>(steps, in, n, out, written);
}

}  // namespace

const KERNELS AVX2_KERNELS{"AVX2", "avx2", runs_avx2, map_avx2, utf8_avx2, wide_avx2, letters_avx2, &AVX2_RAN};

}  // namespace tavo::TAVO_X86
#endif
