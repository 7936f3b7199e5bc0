// The SSSE3 set: 16 bytes to a block, the tables looked up 16 entries at a
// time.
#include "vectors.h"

#if defined(__x86_64__) || defined(TAVO_PORTABLE_KERNELS)
namespace tavo::TAVO_X86 {
namespace {

// Lookups of 128 entries at an index of 0 to 127 (an index of 128 or more
// gives garbage).
TAVO_TARGET("ssse3") __m128i lookup_128_16(const __m128i* tab, __m128i idx) {
    __m128i r = _mm_shuffle_epi8(tab[0], idx);
    for (int k = 1; k < 8; ++k) {
        idx = _mm_sub_epi8(idx, _mm_set1_epi8(0x10));
        r = _mm_xor_si128(r, _mm_shuffle_epi8(tab[k], idx));
    }
    return r;
}

// One 16-byte block through the eight tables (bytes below 0x80 still wrong).
TAVO_TARGET("ssse3") __m128i lookup_high_16(const __m128i* tab, __m128i x) {
    return lookup_128_16(tab, _mm_xor_si128(x, _mm_set1_epi8(static_cast<char>(0x80))));
}

// b where the bytes of `mask` are all ones, else a (SSSE3 has no blend).
TAVO_TARGET("ssse3") __m128i select_16(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
}

bool runs_ssse3() {
    if (THIS_BUILD == BUILD::PORTABLE) return true;  // any processor runs it
    return TAVO_CPU_HAS(SSSE3, "ssse3") && TAVO_CPU_HAS(POPCNT, "popcnt");
}

// Maps 16 bytes to a round; a block without a byte of 0x80 or above is only
// copied (and not even that in place).
TAVO_TARGET("ssse3")
void map_ssse3(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    SSSE3_RAN.count(THIS_BUILD, KIND::MAP);
    std::uint8_t delta[8][16];
    build_delta(map + 0x80, delta);
    __m128i tab[8];
    for (int k = 0; k < 8; ++k) tab[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(delta[k]));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i y = x;
        if (_mm_movemask_epi8(x) != 0) {
            const __m128i high = _mm_cmplt_epi8(x, _mm_setzero_si128());
            y = select_16(high, x, lookup_high_16(tab, x));
        } else if (in == out) {
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), y);
    }
    map_scalar(map, in + i, n - i, out + i);
}

// UTF-8 into one byte, 16 bytes to a block. Per byte: its lead slot (64s,
// by its low five bits), the index of the pair it would begin with the byte
// behind it, and the pair's byte; a block of ASCII is only copied.
// With SECONDS, a pair may write two bytes, its second looked up like its
// first.
template <bool SECONDS>
TAVO_TARGET("ssse3,popcnt")
std::size_t utf8_ssse3_of(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          std::size_t& written) {
    __m128i lo[8], hi[8], lo2[SECONDS ? 8 : 1], hi2[SECONDS ? 8 : 1];
    for (int k = 0; k < 8; ++k) {
        lo[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[0][k]));
        hi[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[1][k]));
        if constexpr (SECONDS) {
            lo2[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.second_delta[0][k]));
            hi2[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.second_delta[1][k]));
        }
    }
    const __m128i slot_c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot));
    const __m128i slot_d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot + 16));
    const __m128i zero = _mm_setzero_si128();
    const __m128i e0 = _mm_set1_epi8(static_cast<char>(0xE0)), c0 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i empty = _mm_set1_epi8(static_cast<char>(steps.empty));
    std::size_t p = 0, w = 0;
    while (p + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(x));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), x);
            p += 16;
            w += 16;
            continue;
        }
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p + 1));
        const __m128i low4 = _mm_and_si128(x, _mm_set1_epi8(0x0F));
        const __m128i bit4 = _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(0x10)), _mm_set1_epi8(0x10));
        const __m128i slot = select_16(bit4, _mm_shuffle_epi8(slot_c, low4), _mm_shuffle_epi8(slot_d, low4));
        const __m128i idx = _mm_or_si128(slot, _mm_and_si128(next, _mm_set1_epi8(0x3F)));
        const __m128i idx7 = _mm_and_si128(idx, _mm_set1_epi8(0x7F));
        const __m128i val =
            select_16(_mm_cmplt_epi8(idx, zero), lookup_128_16(lo, idx7), lookup_128_16(hi, idx7));
        const __m128i is_lead = _mm_cmpeq_epi8(_mm_and_si128(x, e0), c0);
        const __m128i next_cont = _mm_cmpeq_epi8(_mm_and_si128(next, c0), x80);
        // With SECONDS, a pair that writes nothing is taken too: its second is `empty`.
        __m128i val2 = zero, served = _mm_cmpeq_epi8(val, zero);
        if constexpr (SECONDS) {
            val2 = select_16(_mm_cmplt_epi8(idx, zero), lookup_128_16(lo2, idx7), lookup_128_16(hi2, idx7));
            served = _mm_andnot_si128(_mm_cmpeq_epi8(val2, empty), served);
        }
        const __m128i taken = _mm_andnot_si128(served, _mm_and_si128(is_lead, next_cont));
        const auto lead = static_cast<unsigned>(_mm_movemask_epi8(taken));
        const auto cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, c0), x80)));
        std::uint64_t keep;
        const unsigned k = utf8_block(lead, cont, high, 16, keep);
        const __m128i y = select_16(taken, x, val);
        if constexpr (SECONDS) {
            const __m128i z = _mm_and_si128(taken, val2);
            const auto none = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(z, empty)));
            keep &= ~std::uint64_t{none};
            const auto two = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(z, zero))) & ~none & keep;
            const __m128i runs[2] = {_mm_unpacklo_epi8(y, z), _mm_unpackhi_epi8(y, z)};
            for (unsigned q = 0; q < 2; ++q)
                gather_16(runs[q], SPREAD.of2[keep >> 8 * q & 0xFF] | SPREAD.of2[two >> 8 * q & 0xFF] << 1, out, w);
        } else {
            gather_16(y, static_cast<unsigned>(keep), out, w);
        }
        p += k;
        if (k < 16) break;
    }
    written += w;
    return p;
}

std::size_t utf8_ssse3(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       std::size_t& written) {
    SSSE3_RAN.count(THIS_BUILD, KIND::UTF8);
    return steps.seconds ? utf8_ssse3_of<true>(steps, in, n, out, written)
                         : utf8_ssse3_of<false>(steps, in, n, out, written);
}

// The first W replacement bytes of 16 bytes, the steps of the index shared
// among the lookups.
template <std::size_t W>
TAVO_TARGET("ssse3")
inline __attribute__((always_inline)) void lookup_wide_16(const __m128i (*tab)[8], __m128i x, __m128i* r) {
    __m128i idx = _mm_xor_si128(x, _mm_set1_epi8(static_cast<char>(0x80)));
#pragma GCC unroll 4
    for (std::size_t j = 0; j < W; ++j) r[j] = _mm_shuffle_epi8(tab[j][0], idx);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
        idx = _mm_sub_epi8(idx, _mm_set1_epi8(0x10));
#pragma GCC unroll 4
        for (std::size_t j = 0; j < W; ++j) r[j] = _mm_xor_si128(r[j], _mm_shuffle_epi8(tab[j][k], idx));
    }
}

// The replacements of 16 bytes (W of each) in groups of 16 bytes.
template <std::size_t W>
TAVO_TARGET("ssse3")
inline __attribute__((always_inline)) void interleave_16(const __m128i* b, __m128i* groups) {
    groups[0] = _mm_unpacklo_epi8(b[0], b[1]);
    groups[1] = _mm_unpackhi_epi8(b[0], b[1]);
    if constexpr (W == 4) {
        const __m128i lo23 = _mm_unpacklo_epi8(b[2], b[3]), hi23 = _mm_unpackhi_epi8(b[2], b[3]);
        const __m128i lo01 = groups[0], hi01 = groups[1];
        groups[0] = _mm_unpacklo_epi16(lo01, lo23);
        groups[1] = _mm_unpackhi_epi16(lo01, lo23);
        groups[2] = _mm_unpacklo_epi16(hi01, hi23);
        groups[3] = _mm_unpackhi_epi16(hi01, hi23);
    }
}

// The first k of 16 replacements of W bytes, their bytes up to their lengths.
template <std::size_t W>
TAVO_TARGET("ssse3,popcnt")
inline __attribute__((always_inline)) void write_block_16(const __m128i* b, unsigned ascii, unsigned k,
                                                          std::uint8_t* out, std::size_t& w) {
    __m128i groups[W];
    interleave_16<W>(b, groups);
    for (unsigned q = 0; q < W && 16 / W * q < k; ++q) write_group<W>(groups[q], q, ascii, k, out, w);
}

// One byte into 0 to W, 16 bytes to a block; a block of ASCII is only copied,
// one whose replacements are all of 2 bytes or fewer written as by W = 2.
template <std::size_t W>
TAVO_TARGET("ssse3,popcnt")
std::size_t wide_ssse3_of(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          std::size_t& written) {
    __m128i tab[W][8];
    for (std::size_t j = 0; j < W; ++j)
        for (int k = 0; k < 8; ++k)
            tab[j][k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[j][k]));
    const __m128i zero = _mm_setzero_si128();
    const bool few_long = W > 2 && steps.long_count <= LONG_BYTES;
    __m128i long_byte[LONG_BYTES];
    for (unsigned i = 0; i < LONG_BYTES; ++i) long_byte[i] = _mm_set1_epi8(static_cast<char>(steps.long_byte[i]));
    std::size_t p = 0, w = 0;
    while (p + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(x));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), x);
            p += 16;
            w += 16;
            continue;
        }
        if (few_long) {
            // A whole block without a long replacement: two lookups, not W.
            __m128i is_long = _mm_cmpeq_epi8(x, long_byte[0]);
            for (unsigned i = 1; i < LONG_BYTES; ++i) is_long = _mm_or_si128(is_long, _mm_cmpeq_epi8(x, long_byte[i]));
            if (_mm_movemask_epi8(is_long) == 0) {
                __m128i s[2];
                lookup_wide_16<2>(tab, x, s);
                const __m128i is_high = _mm_cmplt_epi8(x, zero);
                s[0] = select_16(is_high, x, s[0]);
                s[1] = _mm_and_si128(is_high, s[1]);
                const auto zero0 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(s[0], zero)));
                const auto zero1 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(s[1], zero)));
                if (wide_block(high, zero0, zero1, 16) == 16) {
                    const unsigned firsts = ~zero0 | ~high, seconds = ~zero1;
                    const __m128i runs[2] = {_mm_unpacklo_epi8(s[0], s[1]), _mm_unpackhi_epi8(s[0], s[1])};
                    for (unsigned q = 0; q < 2; ++q)
                        gather_16(runs[q], SPREAD.of2[firsts >> 8 * q & 0xFF] | SPREAD.of2[seconds >> 8 * q & 0xFF] << 1,
                                  out, w);
                    p += 16;
                    continue;
                }
            }
        }
        __m128i b[W];
        lookup_wide_16<W>(tab, x, b);
        const __m128i is_high = _mm_cmplt_epi8(x, zero);
        b[0] = select_16(is_high, x, b[0]);
        for (std::size_t j = 1; j < W; ++j) b[j] = _mm_and_si128(is_high, b[j]);
        const unsigned k = wide_block(high,
                                      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b[0], zero))),
                                      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b[1], zero))), 16);
        if (W == 2 || _mm_movemask_epi8(_mm_cmpeq_epi8(b[THIRD<W>], zero)) == 0xFFFF)
            write_block_16<2>(b, ~high, k, out, w);
        else
            write_block_16<W>(b, ~high, k, out, w);
        p += k;
        if (k < 16) break;
    }
    written += w;
    return p;
}

// The two-byte kernel for tables of that width.
std::size_t wide_ssse3(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       std::size_t& written) {
    SSSE3_RAN.count(THIS_BUILD, KIND::WIDE);
    return steps.width == 2 ? wide_ssse3_of<2>(steps, in, n, out, written)
                            : wide_ssse3_of<WIDE_LEN>(steps, in, n, out, written);
}

}  // namespace

// SSSE3 has no letter kernel: one of 16 bytes to a block, as the AVX2 one
// is made, ran at 0.8 times the plain matcher's speed.
const KERNELS SSSE3_KERNELS{"SSSE3",    "ssse3",    runs_ssse3, map_ssse3,
                            utf8_ssse3, wide_ssse3, nullptr,    &SSSE3_RAN};

}  // namespace tavo::TAVO_X86
#endif
