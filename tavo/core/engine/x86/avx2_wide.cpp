// The AVX2 wide kernel: one byte into 0 to WIDE_LEN bytes, 32 bytes to a
// block. Tables of width 2 (UTF-8) write a block whose letters all stand
// in runs (engine.h) with no lookup at all, and the others by the lookup
// of their first two bytes; tables of width WIDE_LEN (the transliteration)
// put each replacement in a lane of 4 bytes and write four lanes at a time
// by the shuffle their four lengths name (wide.h).
#include "vectors.h"
#include "wide.h"

#if defined(__x86_64__) || defined(TAVO_PORTABLE_KERNELS)
namespace tavo::TAVO_X86 {
namespace {

TAVO_TARGET("avx2") inline __m256i broadcast_16(const std::uint8_t* row) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
}

// The first W replacement bytes of 32 bytes, the steps of the index shared
// among the lookups (bytes below 0x80 give garbage). The tables are read
// from the steps at each lookup, a load folded into the broadcast: held in
// registers they would not fit beside the rest, and loading them for every
// call costs more than a block where the kernel stops often.
template <std::size_t W>
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) void lookup_wide_32(const WIDE_STEPS& steps, __m256i x, __m256i* r) {
    __m256i idx = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80)));
#pragma GCC unroll 4
    for (std::size_t j = 0; j < W; ++j) r[j] = _mm256_shuffle_epi8(broadcast_16(steps.delta[j][0]), idx);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
        idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
#pragma GCC unroll 4
        for (std::size_t j = 0; j < W; ++j)
            r[j] = _mm256_xor_si256(r[j], _mm256_shuffle_epi8(broadcast_16(steps.delta[j][k]), idx));
    }
}

// The first k of 32 replacements of 1 or 2 bytes (`ascii` where a byte is
// below 0x80, its first byte kept even when zero), 16 bytes at a time.
TAVO_TARGET("avx2,popcnt")
inline __attribute__((always_inline)) void write_block_32(const __m256i* b, std::uint32_t ascii, unsigned k,
                                                          std::uint8_t* out, std::size_t& w) {
    const __m256i g0 = _mm256_unpacklo_epi8(b[0], b[1]), g1 = _mm256_unpackhi_epi8(b[0], b[1]);
    const __m128i groups[4] = {_mm256_castsi256_si128(g0), _mm256_castsi256_si128(g1),
                               _mm256_extracti128_si256(g0, 1), _mm256_extracti128_si256(g1, 1)};
    for (unsigned q = 0; q < 4 && 8 * q < k; ++q) write_group<2>(groups[q], q, ascii, k, out, w);
}

TAVO_TARGET("avx2") inline __m256i load_2x16(const std::uint8_t* low, const std::uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// A whole block of 32 replacements of 1 or 2 bytes (`two` where of 2), as
// four runs of 8 (the lanes of the interleaved groups hold bytes 0..7 and
// 16..23, 8..15 and 24..31), each run's shuffle and length at one index,
// its place from the one before. The shuffles of two runs are put into
// the halves of one register by loads, so that a block takes two
// shuffles, not four, and no extraction but into the stores.
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) void write_pairs_32(__m256i first, __m256i second, std::uint32_t two,
                                                          std::uint8_t* out, std::size_t& w) {
    const __m256i g0 = _mm256_unpacklo_epi8(first, second), g1 = _mm256_unpackhi_epi8(first, second);
    const std::uint64_t at32 = std::uint64_t{two} << 5;  // each mask byte times the size of an entry
    const PAIR_RUN* run[4];
#pragma GCC unroll 4
    for (unsigned q = 0; q < 4; ++q)
        run[q] = reinterpret_cast<const PAIR_RUN*>(reinterpret_cast<const std::uint8_t*>(PAIR_RUNS.of) +
                                                   (at32 >> 8 * q & 0x1FE0));
    const __m256i o0 = _mm256_shuffle_epi8(g0, load_2x16(run[0]->ctl, run[2]->ctl));
    const __m256i o1 = _mm256_shuffle_epi8(g1, load_2x16(run[1]->ctl, run[3]->ctl));
    std::uint8_t* at = out + w;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(o0));
    at += run[0]->len;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(o1));
    at += run[1]->len;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_extracti128_si256(o0, 1));
    at += run[2]->len;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_extracti128_si256(o1, 1));
    at += run[3]->len;
    w = static_cast<std::size_t>(at - out);
}

// The first k of 32 replacements of 0 to 4 bytes, bytes j of them in
// b[j] (zero past each length, a byte below 0x80 in b[0] and kept even when
// zero): 4 less one for each zero byte is each length. Each replacement
// stands in a lane of 4 bytes; the lanes of four are written by the
// shuffle their lengths name.
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) void write_lanes_32(const __m256i* b, __m256i is_high, unsigned k,
                                                          std::uint8_t* out, std::size_t& w) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i len = _mm256_add_epi8(_mm256_set1_epi8(4), _mm256_and_si256(is_high, _mm256_cmpeq_epi8(b[0], zero)));
    len = _mm256_add_epi8(len, _mm256_cmpeq_epi8(b[1], zero));
    len = _mm256_add_epi8(len, _mm256_add_epi8(_mm256_cmpeq_epi8(b[2], zero), _mm256_cmpeq_epi8(b[3], zero)));
    if (k < 32) {
        const __m256i place = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                               20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
        len = _mm256_and_si256(len, _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(k)), place));
    }
    // Per lane of four: its entry times 16 (where its shuffle stands) and
    // the bytes it writes; the places of the lanes from the sums before
    // them, so that no store waits for the one before.
    const __m256i weights = _mm256_set1_epi32(static_cast<int>(LANE_WEIGHTS[0] | LANE_WEIGHTS[1] << 8 |
                                                               LANE_WEIGHTS[2] << 16 | LANE_WEIGHTS[3] << 24));
    const __m256i entry = _mm256_madd_epi16(_mm256_maddubs_epi16(len, weights), _mm256_set1_epi16(16));
    const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(len, _mm256_set1_epi8(1)), _mm256_set1_epi16(1));
    __m256i end = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 4));
    end = _mm256_add_epi32(end, _mm256_slli_si256(end, 8));  // within each half
    const __m256i low_total = _mm256_shuffle_epi32(end, 0xFF);
    end = _mm256_add_epi32(end, _mm256_permute2x128_si256(low_total, low_total, 0x08));
    alignas(32) std::uint32_t at[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at[0]), entry);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at[1]), _mm256_sub_epi32(end, sum));
    const __m256i lo01 = _mm256_unpacklo_epi8(b[0], b[1]), hi01 = _mm256_unpackhi_epi8(b[0], b[1]);
    const __m256i lo23 = _mm256_unpacklo_epi8(b[2], b[3]), hi23 = _mm256_unpackhi_epi8(b[2], b[3]);
    // Lanes 0..3 and 16..19, 4..7 and 20..23, 8..11 and 24..27, 12..15 and 28..31.
    const __m256i g[4] = {_mm256_unpacklo_epi16(lo01, lo23), _mm256_unpackhi_epi16(lo01, lo23),
                          _mm256_unpacklo_epi16(hi01, hi23), _mm256_unpackhi_epi16(hi01, hi23)};
    std::uint8_t* const base = out + w;
    const auto* const ctl = reinterpret_cast<const std::uint8_t*>(LANE_SHUFFLE.ctl);
#pragma GCC unroll 8
    for (unsigned c = 0; c < 8; ++c) {
        const __m128i lanes = c < 4 ? _mm256_castsi256_si128(g[c % 4]) : _mm256_extracti128_si256(g[c % 4], 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(base + at[1][c]),
                         _mm_shuffle_epi8(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(ctl + at[0][c]))));
    }
    w += static_cast<std::uint32_t>(_mm256_extract_epi32(end, 7));
}

// Bytes FROM to TO - 1 of the replacements of the rows kept apart, of 32
// bytes at their index of 0 to 16 KEPT_ROWS - 1 (the bytes of other rows
// give garbage): KEPT_ROWS lookups a byte, not eight.
template <std::size_t FROM, std::size_t TO>
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) void lookup_kept_32(const WIDE_STEPS& steps, __m256i idx, __m256i* r) {
#pragma GCC unroll 4
    for (std::size_t j = FROM; j < TO; ++j) r[j] = _mm256_shuffle_epi8(broadcast_16(steps.kept_delta[j][0]), idx);
#pragma GCC unroll 4
    for (unsigned k = 1; k < KEPT_ROWS; ++k) {
        idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
#pragma GCC unroll 4
        for (std::size_t j = FROM; j < TO; ++j)
            r[j] = _mm256_xor_si256(r[j], _mm256_shuffle_epi8(broadcast_16(steps.kept_delta[j][k]), idx));
    }
}

// A block of a table of width 2 with bytes outside the runs, `row` the
// high nibble of each byte and `first` its run's first byte (0 outside
// runs): the runs as in wide2_avx2, the odd rows looked up, of any length,
// where they fit, else every byte looked up. Returns the bytes the block
// takes and the bytes written then. Apart from the loop of the runs, whose
// constants stay in registers so, and whose count of bytes written stays
// in one too (given and returned, not shared).
struct TAKEN {
    std::size_t k, w;
};

TAVO_TARGET("avx2,popcnt")
__attribute__((noinline)) TAKEN wide2_odd_avx2(const WIDE_STEPS& steps, __m256i x, __m256i row, __m256i first,
                                               std::uint32_t high, std::uint8_t* out, std::size_t w) {
    const __m256i zero = _mm256_setzero_si256(), low4 = _mm256_set1_epi8(0x0F);
    const __m256i is_high = _mm256_cmpgt_epi8(zero, x);
    if (steps.kept_fit) {
        const __m256i is_odd = _mm256_and_si256(is_high, _mm256_cmpeq_epi8(first, zero));
        const __m256i kept =
            _mm256_or_si256(_mm256_shuffle_epi8(broadcast_16(steps.kept_slot), row), _mm256_and_si256(x, low4));
        __m256i b[WIDE_LEN];
        lookup_kept_32<0, 3>(steps, kept, b);  // byte 3 only where a replacement is longer than 2
        const __m256i second =
            _mm256_add_epi8(_mm256_shuffle_epi8(broadcast_16(steps.run_second), row), _mm256_and_si256(x, low4));
        b[0] = _mm256_blendv_epi8(x, _mm256_blendv_epi8(first, b[0], is_odd), x);
        b[1] = _mm256_and_si256(is_high, _mm256_blendv_epi8(second, b[1], is_odd));
        b[2] = _mm256_and_si256(is_odd, b[2]);
        const auto zero0 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[0], zero)));
        const auto zero1 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[1], zero)));
        // Blocks of replacements of 1 or 2 bytes alone never come here: the
        // loop of the runs writes them.
        lookup_kept_32<3, 4>(steps, kept, b);
        b[3] = _mm256_and_si256(is_odd, b[3]);
        const unsigned k = wide_block(high, zero0, zero1, 32);
        write_lanes_32(b, is_high, k, out, w);
        return {k, w};
    }
    __m256i b[2];
    lookup_wide_32<2>(steps, x, b);
    b[0] = _mm256_blendv_epi8(x, b[0], x);
    b[1] = _mm256_and_si256(is_high, b[1]);
    const auto zero0 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[0], zero)));
    const auto zero1 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[1], zero)));
    const unsigned k = wide_block(high, zero0, zero1, 32);
    if (k == 32 && zero0 == 0)  // the whole block, no replacement empty
        write_pairs_32(b[0], b[1], ~zero1, out, w);
    else
        write_block_32(b, ~high, k, out, w);
    return {k, w};
}

// A table of width 2. A block whose bytes of 0x80 or above all stand in
// runs takes each replacement from its row's first byte and its row's
// second plus its own low nibble; any other block is wide2_odd_avx2's.
TAVO_TARGET("avx2,popcnt")
std::size_t wide2_avx2(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       std::size_t& written) {
    const __m256i run_first = broadcast_16(steps.run_first), run_second = broadcast_16(steps.run_second);
    const __m256i zero = _mm256_setzero_si256(), low4 = _mm256_set1_epi8(0x0F);
    std::size_t p = 0;
    std::uint8_t* at = out;  // the output so far ends here (a pointer, not a count, in the loop)
    while (p + 32 <= n) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
        if (high == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), x);
            p += 32;
            at += 32;
            continue;
        }
        const __m256i row = _mm256_and_si256(_mm256_srli_epi16(x, 4), low4);
        const __m256i first = _mm256_shuffle_epi8(run_first, row);
        const __m256i second = _mm256_add_epi8(_mm256_shuffle_epi8(run_second, row), _mm256_and_si256(x, low4));
        const __m256i is_odd = _mm256_cmpeq_epi8(first, zero);
        if ((static_cast<std::uint32_t>(_mm256_movemask_epi8(is_odd)) & high) != 0) {
            if (steps.kept_fit) {
                // Kept bytes of 1 or 2 bytes beside the runs: two lookups in
                // the kept rows, and the block is written as one of runs.
                __m256i idx = _mm256_or_si256(_mm256_shuffle_epi8(broadcast_16(steps.kept_slot), row),
                                              _mm256_and_si256(x, low4));
                __m256i b0 = _mm256_shuffle_epi8(broadcast_16(steps.kept_pair0[0]), idx);
                __m256i b1 = _mm256_shuffle_epi8(broadcast_16(steps.kept_delta[1][0]), idx);
#pragma GCC unroll 4
                for (unsigned k = 1; k < KEPT_ROWS; ++k) {
                    idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
                    b0 = _mm256_xor_si256(b0, _mm256_shuffle_epi8(broadcast_16(steps.kept_pair0[k]), idx));
                    b1 = _mm256_xor_si256(b1, _mm256_shuffle_epi8(broadcast_16(steps.kept_delta[1][k]), idx));
                }
                b0 = _mm256_blendv_epi8(x, _mm256_blendv_epi8(first, b0, is_odd), x);
                b1 = _mm256_blendv_epi8(second, b1, is_odd);
                if ((static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b0, zero))) & high) == 0) {
                    const auto one = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b1, zero)));
                    std::size_t w = 0;
                    write_pairs_32(b0, b1, high & ~one, at, w);
                    at += w;
                    p += 32;
                    continue;
                }
            }
            const TAKEN taken = wide2_odd_avx2(steps, x, row, first, high, at, 0);
            p += taken.k;
            at += taken.w;
            if (taken.k < 32) break;
            continue;
        }
        std::size_t w = 0;
        write_pairs_32(_mm256_blendv_epi8(x, first, x), second, high, at, w);
        at += w;
        p += 32;
    }
    written += static_cast<std::size_t>(at - out);
    return p;
}

// The bytes of a table of width WIDE_LEN that a block of 32 at x takes:
// their first LOOKED_UP bytes in b (looked up in all eight rows where
// ALL_ROWS, else in the rows kept apart at `kept`, their index), the rest
// of b from comparing the block with the bytes of longer replacements
// where LOOKED_UP is 2 (at most LONG_BYTES such bytes). Fixes b for the
// bytes below 0x80 and returns the bytes the block takes.
struct LONG_BYTES_32 {
    unsigned count;
    __m256i byte[LONG_BYTES], third[LONG_BYTES], fourth[LONG_BYTES];
};

template <std::size_t LOOKED_UP, bool ALL_ROWS>
TAVO_TARGET("avx2,popcnt")
inline __attribute__((always_inline)) unsigned wide4_block(const WIDE_STEPS& steps, const LONG_BYTES_32& longs,
                                                           __m256i x, __m256i kept, std::uint32_t high,
                                                           __m256i is_high, __m256i* b) {
    const __m256i zero = _mm256_setzero_si256();
    if constexpr (ALL_ROWS)
        lookup_wide_32<LOOKED_UP>(steps, x, b);
    else
        lookup_kept_32<0, LOOKED_UP>(steps, kept, b);
    if constexpr (LOOKED_UP == 2) {
        b[2] = b[3] = zero;
        for (unsigned i = 0; i < longs.count; ++i) {
            const __m256i is = _mm256_cmpeq_epi8(x, longs.byte[i]);
            b[2] = _mm256_or_si256(b[2], _mm256_and_si256(is, longs.third[i]));
            b[3] = _mm256_or_si256(b[3], _mm256_and_si256(is, longs.fourth[i]));
        }
    }
    b[0] = _mm256_blendv_epi8(x, b[0], x);
    for (std::size_t j = 1; j < LOOKED_UP; ++j) b[j] = _mm256_and_si256(is_high, b[j]);
    const auto zero0 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[0], zero)));
    const auto zero1 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[1], zero)));
    return wide_block(high, zero0, zero1, 32);
}

// A block of a table of width WIDE_LEN with bytes outside the rows kept
// apart: every byte looked up in all eight rows, apart from the loop of
// the others (as wide2_odd_avx2).
template <std::size_t LOOKED_UP>
TAVO_TARGET("avx2,popcnt")
__attribute__((noinline)) TAKEN wide4_all_rows_avx2(const WIDE_STEPS& steps, const LONG_BYTES_32& longs, __m256i x,
                                                    std::uint32_t high, std::uint8_t* out, std::size_t w) {
    const __m256i is_high = _mm256_cmpgt_epi8(_mm256_setzero_si256(), x);
    __m256i b[WIDE_LEN];
    const unsigned k = wide4_block<LOOKED_UP, true>(steps, longs, x, x, high, is_high, b);
    write_lanes_32(b, is_high, k, out, w);
    return {k, w};
}

// A table of width WIDE_LEN: bytes 0 and 1 of each replacement looked up
// where at most LONG_BYTES bytes have longer replacements (their bytes 2
// and 3 by comparing), else all four; in the rows kept apart where a
// block's bytes of 0x80 or above all stand in them. Each replacement then
// stands in a lane of 4 bytes, written four lanes at a time.
template <std::size_t LOOKED_UP>
TAVO_TARGET("avx2,popcnt")
std::size_t wide4_avx2(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       std::size_t& written) {
    LONG_BYTES_32 longs{};
    longs.count = LOOKED_UP == 2 ? steps.long_count : 0;
    for (unsigned i = 0; i < longs.count; ++i) {
        const unsigned b = steps.long_byte[i] & 0x7F;
        longs.byte[i] = _mm256_set1_epi8(static_cast<char>(steps.long_byte[i]));
        longs.third[i] = _mm256_set1_epi8(static_cast<char>(steps.byte[2][b]));
        longs.fourth[i] = _mm256_set1_epi8(static_cast<char>(steps.byte[3][b]));
    }
    const __m256i kept_slot = broadcast_16(steps.kept_slot);
    const __m256i zero = _mm256_setzero_si256(), low4 = _mm256_set1_epi8(0x0F);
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
        const __m256i slot = _mm256_shuffle_epi8(kept_slot, _mm256_and_si256(_mm256_srli_epi16(x, 4), low4));
        if ((static_cast<std::uint32_t>(_mm256_movemask_epi8(slot)) & high) != 0) {
            const TAKEN taken = wide4_all_rows_avx2<LOOKED_UP>(steps, longs, x, high, out, w);
            p += taken.k;
            w = taken.w;
            if (taken.k < 32) break;
            continue;
        }
        const __m256i is_high = _mm256_cmpgt_epi8(zero, x);
        __m256i b[WIDE_LEN];
        const unsigned k = wide4_block<LOOKED_UP, false>(steps, longs, x, _mm256_or_si256(slot, _mm256_and_si256(x, low4)),
                                                         high, is_high, b);
        write_lanes_32(b, is_high, k, out, w);
        p += k;
        if (k < 32) break;
    }
    written += w;
    return p;
}

}  // namespace

std::size_t wide_avx2(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                      std::size_t& written) {
    AVX2_RAN.count(THIS_BUILD, KIND::WIDE);
    if (steps.width == 2) return wide2_avx2(steps, in, n, out, written);
    return steps.long_count <= LONG_BYTES ? wide4_avx2<2>(steps, in, n, out, written)
                                          : wide4_avx2<WIDE_LEN>(steps, in, n, out, written);
}

}  // namespace tavo::TAVO_X86
#endif
