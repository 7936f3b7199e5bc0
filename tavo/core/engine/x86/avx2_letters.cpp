// The AVX2 letter kernel: letters into one byte, 32 bytes to a block. The
// candidates of 2 bytes are found all at once, 8 to a plane of bits: a
// byte's bit k is set where the pair there is candidate k's text, as the
// AND of four lookups of 16 entries, by the low and the high nibble of the
// pair's first and second byte (each bit stands for one byte value at each
// place, so the AND holds it only where both bytes are that candidate's);
// the one bit there is then its replacement by two lookups more. The few
// longer candidates are compared byte by byte, as the general kernel
// (avx2.cpp) compares every candidate, which takes the tables of more.
#include "compact.h"

#if defined(__x86_64__) || defined(TAVO_PORTABLE_KERNELS)
namespace tavo::TAVO_X86 {
namespace {

constexpr unsigned PLANE = 8;   // candidates of 2 bytes to a plane
constexpr unsigned PLANES = 2;  // at most
constexpr unsigned LONGER = 16;  // candidates of 3 and 4 bytes, at most

// The lookups of one plane: the candidates' bits by the nibbles of their
// bytes, and the replacement of each one-bit mask by its low nibble (bits
// 0 to 3) or its high one (bits 4 to 7).
struct PLANE_TABLES {
    std::uint8_t first_lo[16], first_hi[16], second_lo[16], second_hi[16], rep_lo[16], rep_hi[16];
};

void build_planes(const LETTER_STEPS& steps, PLANE_TABLES* planes) {
    for (unsigned k = 0; k < steps.count[2]; ++k) {
        PLANE_TABLES& t = planes[k / PLANE];
        const unsigned bit = 1u << k % PLANE;
        const unsigned a = steps.text[k][0], b = steps.text[k][1];
        t.first_lo[a & 15] = static_cast<std::uint8_t>(t.first_lo[a & 15] | bit);
        t.first_hi[a >> 4] = static_cast<std::uint8_t>(t.first_hi[a >> 4] | bit);
        t.second_lo[b & 15] = static_cast<std::uint8_t>(t.second_lo[b & 15] | bit);
        t.second_hi[b >> 4] = static_cast<std::uint8_t>(t.second_hi[b >> 4] | bit);
        (bit < 16 ? t.rep_lo[bit] : t.rep_hi[bit >> 4]) = steps.rep[k];
    }
}

TAVO_TARGET("avx2") inline __m256i row_of(const std::uint8_t* row) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
}

struct PLANE_ROWS {
    __m256i first_lo, first_hi, second_lo, second_hi, rep_lo, rep_hi;
};

TAVO_TARGET("avx2") inline PLANE_ROWS rows_of(const PLANE_TABLES& t) {
    return {row_of(t.first_lo), row_of(t.first_hi), row_of(t.second_lo),
            row_of(t.second_hi), row_of(t.rep_lo), row_of(t.rep_hi)};
}

// The nibbles of 32 bytes: the low ones, and the high ones.
struct NIBBLES {
    __m256i lo, hi;
};

TAVO_TARGET("avx2") inline NIBBLES nibbles_of(__m256i x) {
    const __m256i f = _mm256_set1_epi8(0x0F);
    return {_mm256_and_si256(x, f), _mm256_and_si256(_mm256_srli_epi16(x, 4), f)};
}

// One plane at each byte: its candidates' bits (`m`) and the replacement
// of the one that matches, zero where none does.
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) __m256i plane_at(const PLANE_ROWS& r, NIBBLES a, NIBBLES b, __m256i& m) {
    m = _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(r.first_lo, a.lo), _mm256_shuffle_epi8(r.first_hi, a.hi)),
                         _mm256_and_si256(_mm256_shuffle_epi8(r.second_lo, b.lo), _mm256_shuffle_epi8(r.second_hi, b.hi)));
    const NIBBLES bits = nibbles_of(m);
    return _mm256_or_si256(_mm256_shuffle_epi8(r.rep_lo, bits.lo), _mm256_shuffle_epi8(r.rep_hi, bits.hi));
}

TAVO_TARGET("avx2") inline std::uint32_t movemask_32(__m256i v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

// A longer candidate's bytes and replacement, each in every byte.
struct LONGER_ROWS {
    __m256i text[LETTER_STEP_MAX], rep;
};

// The one-byte steps of 32 bytes below 0x80: with LOW_SAME (bytes below
// 0x40 their own steps, as in the transliteration) only the upper four
// rows are looked up, at the byte less 0x40 (a lower byte gives zero
// there and is kept).
template <bool LOW_SAME>
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) __m256i one_byte_steps(const __m256i* lo, __m256i x) {
    if constexpr (!LOW_SAME) {
        return lookup_rows<8>(lo, x);
    } else {
        const __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x40), x);
        return _mm256_or_si256(lookup_rows<4>(lo + 4, _mm256_sub_epi8(x, _mm256_set1_epi8(0x40))),
                               _mm256_and_si256(below, x));
    }
}

template <unsigned N, bool LOW_SAME>
TAVO_TARGET("avx2,popcnt")
std::size_t letters_of(const LETTER_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       std::size_t& written) {
    __m256i lo[8], hi[8];
    load_rows<8>(steps.one_byte_out, lo);
    load_rows<8>(steps.one_byte_out + 128, hi);
    PLANE_TABLES tables[PLANES] = {};
    build_planes(steps, tables);
    PLANE_ROWS plane[N];
    for (unsigned j = 0; j < N; ++j) plane[j] = rows_of(tables[j]);
    const unsigned threes = steps.count[3], longer = threes + steps.count[4], first = steps.count[2];
    LONGER_ROWS cand[LONGER];
    for (unsigned k = 0; k < longer; ++k) {
        for (unsigned j = 0; j < LETTER_STEP_MAX; ++j)
            cand[k].text[j] = _mm256_set1_epi8(static_cast<char>(steps.text[first + k][j]));
        cand[k].rep = _mm256_set1_epi8(static_cast<char>(steps.rep[first + k]));
    }
    const __m256i zero = _mm256_setzero_si256();
    std::size_t p = 0, w = 0;
    std::uint64_t carry = 0;  // the bytes of the next block that the last step covers
    while (p + 32 <= n) {
        const auto* at = reinterpret_cast<const __m256i*>(in + p);
        static_assert(LETTER_STEP_MAX == 4);
        const __m256i x[LETTER_STEP_MAX] = {_mm256_loadu_si256(at), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p + 1)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p + 2)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p + 3))};
        __m256i y = one_byte_steps<LOW_SAME>(lo, x[0]);
        if (movemask_32(x[0]) != 0)
            y = _mm256_blendv_epi8(y, lookup_rows<8>(hi, _mm256_xor_si256(x[0], _mm256_set1_epi8(static_cast<char>(0x80)))),
                                   x[0]);
        const NIBBLES a = nibbles_of(x[0]), b = nibbles_of(x[1]);
        __m256i m, any;
        __m256i rep = plane_at(plane[0], a, b, any);
        if constexpr (N == 2) {
            rep = _mm256_or_si256(rep, plane_at(plane[1], a, b, m));
            any = _mm256_or_si256(any, m);
        }
        const __m256i no_two = _mm256_cmpeq_epi8(any, zero);
        y = _mm256_blendv_epi8(rep, y, no_two);
        __m256i three = zero, four = zero;
        for (unsigned k = 0; k < longer; ++k) {
            __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(x[0], cand[k].text[0]), _mm256_cmpeq_epi8(x[1], cand[k].text[1]));
            hit = _mm256_and_si256(hit, _mm256_cmpeq_epi8(x[2], cand[k].text[2]));
            if (k >= threes) {
                hit = _mm256_and_si256(hit, _mm256_cmpeq_epi8(x[3], cand[k].text[3]));
                four = _mm256_or_si256(four, hit);
            }
            three = _mm256_or_si256(three, hit);
            y = _mm256_blendv_epi8(y, cand[k].rep, hit);
        }
        const std::uint32_t of_three = movemask_32(three);
        const std::uint64_t keep =
            letter_block(~movemask_32(no_two) | of_three, of_three, movemask_32(four), 32, carry);
        p += 32;
        gather_32(y, static_cast<std::uint32_t>(keep), out, w);
    }
    written += w;
    return p + static_cast<unsigned>(__builtin_popcountll(carry));
}

// Whether the bytes below 0x40 are their own one-byte steps.
bool low_same(const LETTER_STEPS& steps) {
    for (unsigned b = 0; b < 0x40; ++b)
        if (steps.one_byte_out[b] != b) return false;
    return true;
}

}  // namespace

// The kernel of few pairs where the table has them, else the general one.
std::size_t letters_avx2(const LETTER_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                         std::size_t& written) {
    AVX2_RAN.count(THIS_BUILD, KIND::LETTERS);
    if (n < 32) return 0;  // no whole block: spare building the tables
    if (steps.count[2] > PLANE * PLANES || steps.count[3] + steps.count[4] > LONGER)
        return letters_avx2_compared(steps, in, n, out, written);
    const bool same = low_same(steps);
    if (steps.count[2] > PLANE)
        return same ? letters_of<2, true>(steps, in, n, out, written) : letters_of<2, false>(steps, in, n, out, written);
    return same ? letters_of<1, true>(steps, in, n, out, written) : letters_of<1, false>(steps, in, n, out, written);
}

}  // namespace tavo::TAVO_X86
#endif
