// The AVX2 UTF-8 kernel: UTF-8 into one byte (or, with the seconds of a
// table, into none to two), 32 bytes to a block. Per byte: its lead slot,
// the index of the pair it would begin with the byte behind it, the pair's
// byte by lookups of 16-entry rows, or from its row alone where every pair
// of the block stands in a row that counts up (the letters of 1251, 866,
// 8859-5); then the bytes to write, gathered.
#include "compact.h"

#if defined(__x86_64__) || defined(TAVO_PORTABLE_KERNELS)
namespace tavo::TAVO_X86 {
namespace {

// The bytes of a pair table of one kind (the pairs' first bytes or their
// seconds): slots 0 and 1 in eight rows, slot 2 in four.
struct PAIR_ROWS {
    __m256i lo[8], hi[4];
};

TAVO_TARGET("avx2") inline void load_pair_rows(const std::uint8_t* table, PAIR_ROWS& r) {
    load_rows<8>(table, r.lo);
    load_rows<4>(table + 128, r.hi);
}

// The byte of the pair at each index. The index of a lead of slot 2 or of
// none has bit 7, which gives zero in the rows of slots 0 and 1; where the
// block has such a lead (`odd`, rare in text), slot 2 is looked up in its
// own rows at the index with bit 7 flipped (slots 0 and 1 give zero there),
// and a lead of none (an index of 0xC0 or above) gives zero.
TAVO_TARGET("avx2")
inline __attribute__((always_inline)) __m256i lookup_pair(const PAIR_ROWS& r, __m256i idx, bool odd) {
    __m256i v = lookup_rows<8>(r.lo, idx);
    if (odd) {
        const __m256i c0 = _mm256_set1_epi8(static_cast<char>(0xC0));
        const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(idx, c0), c0);
        const __m256i upper = lookup_rows<4>(r.hi, _mm256_xor_si256(idx, _mm256_set1_epi8(static_cast<char>(0x80))));
        v = _mm256_or_si256(v, _mm256_andnot_si256(none, upper));
    }
    return v;
}

// The bytes one further on: byte i + 1 takes byte i, byte 0 takes zero.
TAVO_TARGET("avx2") inline __m256i one_on(__m256i v) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
}

TAVO_TARGET("avx2") inline std::uint32_t mask_of(__m256i v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

// Takes the pair of 3 or 4 bytes at in[p] (UTF8_STEPS::long_pair), where
// it is one and starts before n with the byte behind it inside the data;
// advances p and w.
inline bool take_long_pair(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t& p, std::size_t& w) {
    const std::uint8_t* at = in + p;
    if (p + 2 > n || (at[0] & 0xE0) != 0xC0 || (at[1] & 0xC0) != 0x80) return false;
    const unsigned slot = steps.lead_slot[at[0] & 0x1F];
    if (slot >= 64 * UTF8_LEAD_SLOTS) return false;
    const std::uint32_t bytes = steps.long_pair[slot + (at[1] & 0x3F)];
    if (bytes == 0 || steps.retaken_before[at[2]]) return false;
    for (unsigned i = 0; i < 4; ++i) out[w + i] = static_cast<std::uint8_t>(bytes >> 8 * i);
    w += bytes >> 24 ? 4 : 3;
    p += 2;
    return true;
}

// With ROWS, a block whose leads all stand in rows that count up takes
// its pairs' bytes from the rows alone. With SECONDS, a pair may write two
// bytes or none: its second byte is
// looked up like its first and written at the place of the pair's second
// byte, so the bytes of a block are gathered at once; that of a pair at
// the block's last byte goes behind them.
template <bool SECONDS, bool ROWS>
TAVO_TARGET("avx2,popcnt")
std::size_t utf8_of(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                    std::size_t& written) {
    PAIR_ROWS first, second;
    load_pair_rows(steps.pair, first);
    if constexpr (SECONDS) load_pair_rows(steps.second, second);
    const __m256i slot_c =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot)));
    const __m256i slot_d =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot + 16)));
    const __m256i empty = _mm256_set1_epi8(static_cast<char>(steps.empty));
    const __m256i linear =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.row_linear)));
    const __m256i base = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.row_base)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c0 = _mm256_set1_epi8(static_cast<char>(0xC0)), x80 = _mm256_set1_epi8(static_cast<char>(0x80));
    std::size_t p = 0, w = 0;
    while (p + 32 <= n) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p));
        const std::uint32_t high = mask_of(x);
        if (high == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + w), x);
            p += 32;
            w += 32;
            continue;
        }
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p + 1));
        const __m256i low4 = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
        const __m256i slot = _mm256_blendv_epi8(_mm256_shuffle_epi8(slot_c, low4), _mm256_shuffle_epi8(slot_d, low4),
                                                _mm256_slli_epi16(x, 3));  // bit 4 to bit 7
        const __m256i idx = _mm256_or_si256(slot, _mm256_and_si256(next, _mm256_set1_epi8(0x3F)));
        const __m256i is_cont = _mm256_cmpeq_epi8(_mm256_and_si256(x, c0), x80);
        const std::uint32_t lead =
            mask_of(_mm256_cmpeq_epi8(_mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xE0))), c0));
        const std::uint32_t cont = mask_of(is_cont);
        const std::uint32_t next_cont = mask_of(_mm256_cmpeq_epi8(_mm256_and_si256(next, c0), x80));
        const bool odd = (mask_of(idx) & lead) != 0;
        __m256i val = zero;
        bool by_rows = false;
        if constexpr (ROWS) {
            const __m256i row = _mm256_and_si256(_mm256_srli_epi16(idx, 4), _mm256_set1_epi8(0x0F));
            by_rows = (mask_of(_mm256_shuffle_epi8(linear, row)) & lead) == lead;
            val = _mm256_add_epi8(_mm256_and_si256(idx, _mm256_set1_epi8(0x0F)), _mm256_shuffle_epi8(base, row));
        }
        if (!by_rows) val = lookup_pair(first, idx, odd);
        const std::uint32_t no_first = mask_of(_mm256_cmpeq_epi8(val, zero));
        __m256i y = _mm256_blendv_epi8(x, val, x);
        std::uint64_t keep;
        if constexpr (!SECONDS) {
            const unsigned k = utf8_block(lead & next_cont & ~no_first, cont, high, 32, keep);
            gather_32(y, static_cast<std::uint32_t>(keep), out, w);
            p += k;
            if (k < 32 && !take_long_pair(steps, in, n, out, p, w)) break;
        } else {
            const __m256i val2 = lookup_pair(second, idx, odd);
            const std::uint32_t none2 = mask_of(_mm256_cmpeq_epi8(val2, empty));
            const std::uint32_t no_second = mask_of(_mm256_cmpeq_epi8(val2, zero)) | none2;
            // A pair is served where it writes a first byte, or none (its second is `empty`).
            const std::uint32_t taken = lead & next_cont & (~no_first | none2);
            const unsigned k = utf8_block(taken, cont, high, 32, keep);
            const std::uint64_t pairs = keep & taken;
            keep = (keep & ~(pairs & none2)) | (pairs & ~std::uint64_t{no_second}) << 1;
            gather_32(_mm256_blendv_epi8(y, one_on(val2), is_cont), static_cast<std::uint32_t>(keep), out, w);
            // The second byte of a pair at the block's last byte, past the block.
            out[w] = static_cast<std::uint8_t>(_mm256_extract_epi8(val2, 31));
            w += keep >> 32;
            p += k;
            if (k < 32 && !take_long_pair(steps, in, n, out, p, w)) break;
        }
    }
    written += w;
    return p;
}

}  // namespace

std::size_t utf8_avx2_steps(const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                            std::size_t& written) {
    // The seconds' tables are the transliteration's, whose rows count up nowhere.
    if (steps.seconds) return utf8_of<true, false>(steps, in, n, out, written);
    return steps.linear_rows ? utf8_of<false, true>(steps, in, n, out, written)
                             : utf8_of<false, false>(steps, in, n, out, written);
}

}  // namespace tavo::TAVO_X86
#endif
