// The AVX2 set: 32 bytes to a block, as the SSSE3 kernels are made, and a
// letter kernel; its wide kernel stands in avx2_wide.cpp.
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

// The lookups of 64 entries at an index of 0 to 63: the first four rows.
TAVO_TARGET("avx2") inline __attribute__((always_inline)) __m256i lookup_64_32(const __m256i* tab, __m256i idx) {
    __m256i r = _mm256_shuffle_epi8(tab[0], idx);
#pragma GCC unroll 4
    for (int k = 1; k < 4; ++k) {
        idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(tab[k], idx));
    }
    return r;
}

static_assert(UTF8_LEAD_SLOTS == 3, "the upper half of a pair table holds the third slot alone");

// The lookups of a pair table at `idx`, which is 192 or more only where
// the byte is no lead with a slot: the upper half holds the third slot
// alone, in its first 64 entries, and the index of no slot gives zero.
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) __m256i lookup_pairs_32(const __m256i* lo, const __m256i* hi, __m256i idx) {
    const __m256i idx7 = _mm256_and_si256(idx, _mm256_set1_epi8(0x7F));
    const __m256i c0 = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i no_slot = _mm256_cmpeq_epi8(_mm256_and_si256(idx, c0), c0);
    const __m256i r = _mm256_blendv_epi8(lookup_128_32(lo, idx7), lookup_64_32(hi, idx7), idx);
    return _mm256_andnot_si256(no_slot, r);
}

TAVO_TARGET("avx2") inline void load_delta_32(const DELTA_ROWS& rows, __m256i* tab) {
    for (int k = 0; k < 8; ++k)
        tab[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k])));
}

// UTF-8 into one byte, 32 bytes to a block, as the SSSE3 kernel does; with
// SECONDS, a pair may write two bytes (its second looked up like its first).
template <bool SECONDS>
TAVO_TARGET("avx2,popcnt")
std::size_t utf8_avx2_of(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                         std::size_t& written) {
    __m256i lo[8], hi[8], lo2[SECONDS ? 8 : 1], hi2[SECONDS ? 8 : 1];
    load_delta_32(steps.delta[0], lo);
    load_delta_32(steps.delta[1], hi);
    if constexpr (SECONDS) {
        load_delta_32(steps.second_delta[0], lo2);
        load_delta_32(steps.second_delta[1], hi2);
    }
    const __m256i slot_c =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot)));
    const __m256i slot_d =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot + 16)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i e0 = _mm256_set1_epi8(static_cast<char>(0xE0)),
                  c0 = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i x80 = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i empty = _mm256_set1_epi8(static_cast<char>(steps.empty));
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
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p + 1));
        const __m256i low4 = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
        const __m256i slot = _mm256_blendv_epi8(_mm256_shuffle_epi8(slot_c, low4),
                                                _mm256_shuffle_epi8(slot_d, low4),
                                                _mm256_slli_epi16(x, 3));  // bit 4 to bit 7
        const __m256i idx = _mm256_or_si256(slot, _mm256_and_si256(next, _mm256_set1_epi8(0x3F)));
        const __m256i val = lookup_pairs_32(lo, hi, idx);
        const __m256i is_lead = _mm256_cmpeq_epi8(_mm256_and_si256(x, e0), c0);
        const __m256i next_cont = _mm256_cmpeq_epi8(_mm256_and_si256(next, c0), x80);
        // With SECONDS, a pair that writes nothing is taken too: its second is `empty`.
        __m256i val2 = zero, served = _mm256_cmpeq_epi8(val, zero);
        if constexpr (SECONDS) {
            val2 = lookup_pairs_32(lo2, hi2, idx);
            served = _mm256_andnot_si256(_mm256_cmpeq_epi8(val2, empty), served);
        }
        const __m256i taken = _mm256_andnot_si256(served, _mm256_and_si256(is_lead, next_cont));
        const auto lead = static_cast<std::uint32_t>(_mm256_movemask_epi8(taken));
        const auto cont =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(x, c0), x80)));
        std::uint64_t keep;
        const unsigned k = utf8_block(lead, cont, high, 32, keep);
        const __m256i y = _mm256_blendv_epi8(x, val, taken);
        if constexpr (SECONDS) {
            const __m256i z = _mm256_and_si256(val2, taken);
            const auto none = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(z, empty)));
            const auto two = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(z, zero))) & ~none;
            keep &= ~std::uint64_t{none};
            write_seconds_32(y, z, keep, two & static_cast<std::uint32_t>(keep), out, w);
        } else {
            gather_16(_mm256_castsi256_si128(y), static_cast<unsigned>(keep & 0xFFFF), out, w);
            gather_16(_mm256_extracti128_si256(y, 1), static_cast<unsigned>(keep >> 16 & 0xFFFF), out, w);
        }
        p += k;
        if (k < 32) break;
    }
    written += w;
    return p;
}

}  // namespace

std::size_t utf8_avx2_steps(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                            std::size_t& written) {
    return steps.seconds ? utf8_avx2_of<true>(steps, in, n, out, written)
                         : utf8_avx2_of<false>(steps, in, n, out, written);
}

namespace {

std::size_t utf8_avx2(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                      std::size_t& written) {
    AVX2_RAN.count(THIS_BUILD, KIND::UTF8);
    return utf8_avx2_steps(steps, in, n, out, written);
}

}  // namespace

namespace {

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

const KERNELS AVX2_KERNELS{"AVX2", "avx2", runs_avx2, map_avx2, utf8_avx2, wide_avx2, letters_avx2, &AVX2_RAN};

}  // namespace tavo::TAVO_X86
#endif
