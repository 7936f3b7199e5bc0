// The AVX-512 VBMI2 set: 64 bytes to a block, the tables looked up by byte
// permutations of whole registers and the bytes to write gathered by one
// compress; its map and the letters of tables without classes are the AVX2
// set's.
#include "vectors.h"

#if defined(__x86_64__) || defined(TAVO_PORTABLE_KERNELS)
namespace tavo::TAVO_X86 {
namespace {

bool runs_avx512() {
    if (THIS_BUILD == BUILD::PORTABLE) return true;  // any processor runs it
    return TAVO_CPU_HAS(AVX512F, "avx512f") && TAVO_CPU_HAS(AVX512BW, "avx512bw") &&
           TAVO_CPU_HAS(AVX512_VBMI, "avx512vbmi") && TAVO_CPU_HAS(AVX512_VBMI2, "avx512vbmi2") &&
           TAVO_CPU_HAS(POPCNT, "popcnt") && TAVO_CPU_HAS(BMI2, "bmi2");
}

// UTF-8 into one byte, 64 bytes to a block: the lookups are byte
// permutations of the tables themselves and the second bytes go by one
// compress.
TAVO_TARGET("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")
std::size_t utf8_avx512(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                        std::size_t& written) {
    AVX512_RAN.count(THIS_BUILD, KIND::UTF8);
    if (steps.seconds) return utf8_avx2_steps(steps, in, n, out, written);
    std::uint8_t slots[64];
    for (unsigned i = 0; i < 64; ++i) slots[i] = steps.lead_slot[i & 31];
    const __m512i slot_of = _mm512_loadu_si512(slots);
    const __m512i pair0 = _mm512_loadu_si512(steps.pair), pair1 = _mm512_loadu_si512(steps.pair + 64);
    const __m512i pair2 = _mm512_loadu_si512(steps.pair + 128), pair3 = _mm512_loadu_si512(steps.pair + 192);
    const __m512i e0 = _mm512_set1_epi8(static_cast<char>(0xE0)),
                  c0 = _mm512_set1_epi8(static_cast<char>(0xC0));
    const __m512i x80 = _mm512_set1_epi8(static_cast<char>(0x80));
    std::size_t p = 0, w = 0;
    while (p + 64 <= n) {
        const __m512i x = _mm512_loadu_si512(in + p);
        const __mmask64 high = _mm512_movepi8_mask(x);
        if (high == 0) {
            _mm512_storeu_si512(out + w, x);
            p += 64;
            w += 64;
            continue;
        }
        const __m512i next = _mm512_loadu_si512(in + p + 1);
        const __m512i idx = _mm512_or_si512(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, x, slot_of),
                                            _mm512_and_si512(next, _mm512_set1_epi8(0x3F)));
        const __m512i val = _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx),
                                                   _mm512_permutex2var_epi8(pair0, idx, pair1),
                                                   _mm512_permutex2var_epi8(pair2, idx, pair3));
        const __mmask64 taken = _mm512_cmpeq_epi8_mask(_mm512_and_si512(x, e0), c0) &
                                _mm512_cmpeq_epi8_mask(_mm512_and_si512(next, c0), x80) &
                                _mm512_test_epi8_mask(val, val);
        const __mmask64 cont = _mm512_cmpeq_epi8_mask(_mm512_and_si512(x, c0), x80);
        std::uint64_t keep;
        const unsigned k = utf8_block(taken, cont, high, 64, keep);
        _mm512_storeu_si512(out + w, _mm512_maskz_compress_epi8(keep, _mm512_mask_blend_epi8(taken, x, val)));
        w += static_cast<unsigned>(__builtin_popcountll(keep));
        p += k;
        if (k < 64) break;
    }
    written += w;
    return p;
}

// The interleavings of the wide kernel of 64 bytes: half[h] takes bytes
// 32h..32h + 31 of two vectors in pairs (a byte, then the same byte of the
// other vector); quarter[e] takes pairs 16e..16e + 15 of two vectors of
// pairs in fours (a pair, then the same pair of the other vector).
struct INTERLEAVE {
    std::uint8_t half[2][64];
    std::uint16_t quarter[2][32];
};

constexpr INTERLEAVE make_interleave() {
    INTERLEAVE il{};
    for (unsigned h = 0; h < 2; ++h)
        for (unsigned i = 0; i < 32; ++i) {
            il.half[h][2 * i] = static_cast<std::uint8_t>(32 * h + i);
            il.half[h][2 * i + 1] = static_cast<std::uint8_t>(64 + 32 * h + i);
        }
    for (unsigned e = 0; e < 2; ++e)
        for (unsigned i = 0; i < 16; ++i) {
            il.quarter[e][2 * i] = static_cast<std::uint16_t>(16 * e + i);
            il.quarter[e][2 * i + 1] = static_cast<std::uint16_t>(32 + 16 * e + i);
        }
    return il;
}

constexpr INTERLEAVE INTERLEAVED = make_interleave();

// The first k of 64 replacements of W bytes, their bytes up to their
// lengths: interleaved into W vectors (pairs by halves of the block, then
// pairs of pairs by quarters), the bytes past each replacement's length
// dropped by one compress of each. Every byte of a replacement is non-zero:
// only a zero byte of the input (`nul`, rare), its own replacement, is
// kept otherwise, by a bit deposit that is slow on some processors.
template <std::size_t W>
TAVO_TARGET("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi2")
inline __attribute__((always_inline)) void write_block_64(const __m512i* b, std::uint64_t nul, unsigned k,
                                                          std::uint8_t* out, std::size_t& w) {
    const __m512i half0 = _mm512_loadu_si512(INTERLEAVED.half[0]),
                  half1 = _mm512_loadu_si512(INTERLEAVED.half[1]);
    constexpr unsigned PER = 64 / W;  // replacements in a vector
    constexpr std::uint64_t FIRSTS = W == 2 ? 0x5555555555555555 : 0x1111111111111111;
    __m512i v[W];
    v[0] = _mm512_permutex2var_epi8(b[0], half0, b[1]);
    v[1] = _mm512_permutex2var_epi8(b[0], half1, b[1]);
    if constexpr (W == 4) {
        const __m512i quarter0 = _mm512_loadu_si512(INTERLEAVED.quarter[0]),
                      quarter1 = _mm512_loadu_si512(INTERLEAVED.quarter[1]);
        const __m512i p23[2] = {_mm512_permutex2var_epi8(b[2], half0, b[3]),
                                _mm512_permutex2var_epi8(b[2], half1, b[3])};
        const __m512i p01[2] = {v[0], v[1]};
        for (unsigned q = 0; q < 4; ++q)
            v[q] = _mm512_permutex2var_epi16(p01[q >> 1], q & 1 ? quarter1 : quarter0, p23[q >> 1]);
    }
    for (unsigned q = 0; q < W && PER * q < k; ++q) {
        std::uint64_t keep = _mm512_test_epi8_mask(v[q], v[q]);
        if (nul != 0) keep |= _pdep_u64(nul >> PER * q, FIRSTS);
        keep &= below(W * (k - PER * q));
        _mm512_storeu_si512(out + w, _mm512_maskz_compress_epi8(keep, v[q]));
        w += static_cast<unsigned>(__builtin_popcountll(keep));
    }
}

// One byte into 0 to W, 64 bytes to a block; a block of ASCII is only
// copied, one whose replacements are all of 2 bytes or fewer written as by
// W = 2.
template <std::size_t W>
TAVO_TARGET("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi2")
std::size_t wide_avx512_of(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t& written) {
    __m512i tab[W][2];
    for (std::size_t j = 0; j < W; ++j) {
        tab[j][0] = _mm512_loadu_si512(steps.byte[j]);
        tab[j][1] = _mm512_loadu_si512(steps.byte[j] + 64);
    }
    std::size_t p = 0, w = 0;
    while (p + 64 <= n) {
        const __m512i x = _mm512_loadu_si512(in + p);
        const __mmask64 high = _mm512_movepi8_mask(x);
        if (high == 0) {
            _mm512_storeu_si512(out + w, x);
            p += 64;
            w += 64;
            continue;
        }
        __m512i b[W];
        b[0] = _mm512_mask_blend_epi8(high, x, _mm512_permutex2var_epi8(tab[0][0], x, tab[0][1]));
        for (std::size_t j = 1; j < W && j < 3; ++j)  // the fourth bytes only where there are third ones
            b[j] = _mm512_maskz_permutex2var_epi8(high, tab[j][0], x, tab[j][1]);
        const unsigned k =
            wide_block(high, ~_mm512_test_epi8_mask(b[0], b[0]), ~_mm512_test_epi8_mask(b[1], b[1]), 64);
        if (W == 2 || _mm512_test_epi8_mask(b[THIRD<W>], b[THIRD<W>]) == 0) {
            write_block_64<2>(b, _mm512_testn_epi8_mask(x, x), k, out, w);
        } else {
            if constexpr (W == 4) b[3] = _mm512_maskz_permutex2var_epi8(high, tab[3][0], x, tab[3][1]);
            write_block_64<W>(b, _mm512_testn_epi8_mask(x, x), k, out, w);
        }
        p += k;
        if (k < 64) break;
    }
    written += w;
    return p;
}

// One byte into 1 or 2, for tables of width 2 that drop no byte, 64 bytes
// to a block: each half of the block is interleaved with its second bytes,
// and the second bytes that are none go by one compress; every first byte
// is kept, which spares the search for zero bytes of the input.
TAVO_TARGET("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")
std::size_t wide_avx512_pairs(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                              std::size_t& written) {
    const __m512i first0 = _mm512_loadu_si512(steps.byte[0]), first1 = _mm512_loadu_si512(steps.byte[0] + 64);
    const __m512i second0 = _mm512_loadu_si512(steps.byte[1]), second1 = _mm512_loadu_si512(steps.byte[1] + 64);
    const __m512i half0 = _mm512_loadu_si512(INTERLEAVED.half[0]),
                  half1 = _mm512_loadu_si512(INTERLEAVED.half[1]);
    constexpr std::uint64_t FIRSTS = 0x5555555555555555;
    std::size_t p = 0, w = 0;
    while (p + 64 <= n) {
        const __m512i x = _mm512_loadu_si512(in + p);
        const __mmask64 high = _mm512_movepi8_mask(x);
        if (high == 0) {
            _mm512_storeu_si512(out + w, x);
            p += 64;
            w += 64;
            continue;
        }
        const __m512i b0 = _mm512_mask_blend_epi8(high, x, _mm512_permutex2var_epi8(first0, x, first1));
        const __m512i b1 = _mm512_maskz_permutex2var_epi8(high, second0, x, second1);
        const unsigned k = first_bit(high & ~_mm512_test_epi8_mask(b0, b0), 64);
        const __m512i halves[2] = {_mm512_permutex2var_epi8(b0, half0, b1),
                                   _mm512_permutex2var_epi8(b0, half1, b1)};
        for (unsigned h = 0; h < 2 && 32 * h < k; ++h) {
            const std::uint64_t keep = (FIRSTS | _mm512_test_epi8_mask(halves[h], halves[h])) &
                                       below(2 * (k - 32 * h));
            _mm512_storeu_si512(out + w, _mm512_maskz_compress_epi8(keep, halves[h]));
            w += static_cast<unsigned>(__builtin_popcountll(keep));
        }
        p += k;
        if (k < 64) break;
    }
    written += w;
    return p;
}

// 256 entries of a table in four registers at each byte of x; `high` is
// where x is 0x80 or above.
TAVO_TARGET("avx512f,avx512bw,avx512vbmi")
__m512i lookup_256_64(const __m512i* tab, __m512i x, __mmask64 high) {
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(tab[0], x, tab[1]),
                                  _mm512_permutex2var_epi8(tab[2], x, tab[3]));
}

// Where candidate k of LEN bytes matches among 64 bytes, as match_32 finds
// it among 32, the comparisons chained through their masks.
template <unsigned LEN>
TAVO_TARGET("avx512f,avx512bw")
inline std::uint64_t match_64(const LETTER_STEPS& steps, unsigned k, const __m512i* x, __m512i& y) {
    __mmask64 m = _mm512_cmpeq_epi8_mask(x[0], _mm512_set1_epi8(static_cast<char>(steps.text[k][0])));
    for (unsigned j = 1; j < LEN; ++j)
        m = _mm512_mask_cmpeq_epi8_mask(m, x[j], _mm512_set1_epi8(static_cast<char>(steps.text[k][j])));
    y = _mm512_mask_blend_epi8(m, y, _mm512_set1_epi8(static_cast<char>(steps.rep[k])));
    return m;
}

// Letters into one byte, 64 bytes to a block, as the AVX2 kernel does, but
// with the pairs of a `classed` table by lookups of their classes; the
// bytes of the steps go by one compress.
TAVO_TARGET("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")
std::size_t letters_avx512(const LETTER_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t& written) {
    AVX512_RAN.count(THIS_BUILD, KIND::LETTERS);
    if (!steps.classed) return letters_avx2(steps, in, n, out, written);
    if (n < 64) return 0;  // no whole block: spare loading the tables
    __m512i single[4], first[4], second[4], pair[4];
    for (unsigned j = 0; j < 4; ++j) {
        single[j] = _mm512_loadu_si512(steps.one_byte_out + 64 * j);
        first[j] = _mm512_loadu_si512(steps.first_class + 64 * j);
        second[j] = _mm512_loadu_si512(steps.second_class + 64 * j);
        pair[j] = _mm512_loadu_si512(steps.pair + 64 * j);
    }
    const unsigned twos = steps.count[2], threes = twos + steps.count[3], fours = threes + steps.count[4];
    std::size_t p = 0, w = 0;
    std::uint64_t carry = 0;  // the bytes of the next block that the last step covers
    while (p + 64 <= n) {
        __m512i x[LETTER_STEP_MAX];
        for (unsigned j = 0; j < LETTER_STEP_MAX; ++j) x[j] = _mm512_loadu_si512(in + p + j);
        const __mmask64 high0 = _mm512_movepi8_mask(x[0]), high1 = _mm512_movepi8_mask(x[1]);
        const __m512i idx =
            _mm512_or_si512(lookup_256_64(first, x[0], high0), lookup_256_64(second, x[1], high1));
        const __m512i two = lookup_256_64(pair, idx, _mm512_movepi8_mask(idx));
        const __mmask64 of_two = _mm512_test_epi8_mask(two, two);
        __m512i y = _mm512_mask_blend_epi8(of_two, lookup_256_64(single, x[0], high0), two);
        std::uint64_t three = 0, four = 0;
        for (unsigned k = twos; k < threes; ++k) three |= match_64<3>(steps, k, x, y);
        for (unsigned k = threes; k < fours; ++k) four |= match_64<4>(steps, k, x, y);
        three |= four;
        const std::uint64_t keep = letter_block(of_two | three, three, four, 64, carry);
        p += 64;
        _mm512_storeu_si512(out + w, _mm512_maskz_compress_epi8(keep, y));
        w += static_cast<unsigned>(__builtin_popcountll(keep));
    }
    written += w;
    return p + static_cast<unsigned>(__builtin_popcountll(carry));
}

// The kernel of pairs for tables of width 2 that drop no byte, else the
// one of the tables' width.
std::size_t wide_avx512(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                        std::size_t& written) {
    AVX512_RAN.count(THIS_BUILD, KIND::WIDE);
    if (steps.width == 2 && !steps.drops) return wide_avx512_pairs(steps, in, n, out, written);
    return steps.width == 2 ? wide_avx512_of<2>(steps, in, n, out, written)
                            : wide_avx512_of<WIDE_LEN>(steps, in, n, out, written);
}

// The AVX2 map, counted as this set's too.
void map_avx512(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    AVX512_RAN.count(THIS_BUILD, KIND::MAP);
    map_avx2(map, in, n, out);
}

}  // namespace

// clang-format off
const KERNELS AVX512_KERNELS{
    "AVX-512 VBMI2", "avx512", runs_avx512, map_avx512, utf8_avx512, wide_avx512, letters_avx512, &AVX512_RAN};
// clang-format on

}  // namespace tavo::TAVO_X86
#endif
