// The x86-64 vector sets of kernels. Each kernel carries its own target, so
// the file builds for any x86-64 processor; which set runs is chosen at run
// time (kernels.cpp).
#include "kernels.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>

namespace tavo {
namespace {

// The vector map looks up bytes 0x80..0xFF in eight 16-byte tables, one per
// high nibble: the delta form of engine.h. Flipping bit 7 turns byte 0x80 +
// 16h + l into index 16h + l; `pshufb` on index - 16k yields table k at l
// when k <= h and 0 when k > h (bit 7 of the index is set then). Table k
// holds the XOR of the map's rows k and k - 1, so the XOR over k = 0..h
// leaves row h. Bytes below 0x80 are taken from the input instead. The
// other kernels look up their 128-entry tables the same way, from the delta
// forms their tables hold.

// Lookups of 128 entries at an index of 0 to 127 (an index of 128 or more
// gives garbage).
__attribute__((target("ssse3"))) __m128i lookup_128_16(const __m128i* tab, __m128i idx) {
    __m128i r = _mm_shuffle_epi8(tab[0], idx);
    for (int k = 1; k < 8; ++k) {
        idx = _mm_sub_epi8(idx, _mm_set1_epi8(0x10));
        r = _mm_xor_si128(r, _mm_shuffle_epi8(tab[k], idx));
    }
    return r;
}

__attribute__((target("avx2"))) __m256i lookup_128_32(const __m256i* tab, __m256i idx) {
    __m256i r = _mm256_shuffle_epi8(tab[0], idx);
    for (int k = 1; k < 8; ++k) {
        idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(tab[k], idx));
    }
    return r;
}

// One 16-byte block through the eight tables (bytes below 0x80 still wrong).
__attribute__((target("ssse3"))) __m128i lookup_high_16(const __m128i* tab, __m128i x) {
    return lookup_128_16(tab, _mm_xor_si128(x, _mm_set1_epi8(static_cast<char>(0x80))));
}

// One 32-byte block through the eight tables, bytes below 0x80 kept.
__attribute__((target("avx2"))) __m256i lookup_32(const __m256i* tab, __m256i x) {
    const __m256i r = lookup_128_32(tab, _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80))));
    return _mm256_blendv_epi8(x, r, x);
}

// b where the bytes of `mask` are all ones, else a (SSSE3 has no blend).
__attribute__((target("ssse3"))) __m128i select_16(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
}

// The shuffles that gather the bytes of the set bits of an 8-bit mask to
// the front: the UTF-8 kernels drop the second byte of each pair, the wide
// kernels the bytes past each replacement's length.
struct SHUFFLES {
    std::uint8_t gather[256][8];
};

constexpr SHUFFLES make_shuffles() {
    SHUFFLES s{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned g = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (m >> i & 1) s.gather[m][g++] = static_cast<std::uint8_t>(i);
        while (g < 8) s.gather[m][g++] = 0x80;
    }
    return s;
}

constexpr SHUFFLES SHUFFLE = make_shuffles();

// Bit i of a mask at bit W * i: the first bytes of replacements
// interleaved in groups of W bytes (W 2 or 4), 16 bytes of them.
struct SPREADS {
    std::uint16_t of2[256];
    std::uint16_t of4[16];
};

constexpr SPREADS make_spreads() {
    SPREADS s{};
    for (unsigned m = 0; m < 256; ++m)
        for (unsigned i = 0; i < 8; ++i)
            if (m >> i & 1) {
                s.of2[m] = static_cast<std::uint16_t>(s.of2[m] | 1u << 2 * i);
                if (m < 16) s.of4[m] = static_cast<std::uint16_t>(s.of4[m] | 1u << 4 * i);
            }
    return s;
}

constexpr SPREADS SPREAD = make_spreads();
static_assert(WIDE_LEN == 4, "the wide kernels interleave replacements in groups of two or four bytes");

// The bits below bit k of a word (k up to its width).
inline std::uint64_t below(unsigned k) { return k >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1; }

inline unsigned first_bit(std::uint64_t m, unsigned none) {
    return m ? static_cast<unsigned>(__builtin_ctzll(m)) : none;
}

// What a UTF-8 block of `width` bytes gives, from masks of its bytes:
// `lead` the first bytes of the pairs taken, `cont` the bytes 0x80..0xBF,
// `high` the bytes of 0x80 or above. The block's steps run up to its first
// byte that is none of ASCII, a taken pair's first byte and a taken pair's
// second (a second byte at the block's first byte is none: the block starts
// at a step); the pair at its last byte takes the byte behind the block too.
// Returns the bytes consumed; sets `keep` to the bytes to write.
inline unsigned utf8_block(std::uint64_t lead, std::uint64_t cont, std::uint64_t high, unsigned width,
                           std::uint64_t& keep) {
    const std::uint64_t bad = high & ~lead & ~(cont & lead << 1) & below(width);
    const unsigned k = first_bit(bad, width);
    keep = ~cont & below(k);
    return k + (k == width ? static_cast<unsigned>(lead >> (width - 1) & 1) : 0);
}

// The bytes of `keep` among 16 gathered to out + w, 8 at a time.
__attribute__((target("ssse3,popcnt"))) void gather_16(__m128i y, unsigned keep, std::uint8_t* out,
                                                       std::size_t& w) {
    for (unsigned g = 0; g < 2; ++g) {
        const unsigned m = keep >> 8 * g & 0xFF;
        __m128i ctl = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(SHUFFLE.gather[m]));
        ctl = _mm_add_epi8(ctl, _mm_set1_epi8(static_cast<char>(8 * g)));  // 0x80 stays negative
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + w), _mm_shuffle_epi8(y, ctl));
        w += static_cast<unsigned>(__builtin_popcount(m));
    }
}

bool runs_ssse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}

bool runs_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

bool runs_avx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi2");
}

// Maps 16 bytes to a round; a block without a byte of 0x80 or above is only
// copied (and not even that in place).
__attribute__((target("ssse3"))) void map_ssse3(const std::uint8_t* map, const std::uint8_t* in, std::size_t n,
                                                std::uint8_t* out) {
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

// Maps 32 bytes to a round; a block without a byte of 0x80 or above is only
// copied (and not even that in place).
__attribute__((target("avx2"))) void map_avx2(const std::uint8_t* map, const std::uint8_t* in, std::size_t n,
                                              std::uint8_t* out) {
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

// UTF-8 into one byte, 16 bytes to a block. Per byte: its lead slot (64s,
// by its low five bits), the index of the pair it would begin with the byte
// behind it, and the pair's byte; a block of ASCII is only copied.
__attribute__((target("ssse3,popcnt"))) std::size_t utf8_ssse3(const UTF8_STEPS& steps, const std::uint8_t* in,
                                                               std::size_t n, std::uint8_t* out,
                                                               std::size_t& written) {
    __m128i lo[8], hi[8];
    for (int k = 0; k < 8; ++k) {
        lo[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[0][k]));
        hi[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[1][k]));
    }
    const __m128i slot_c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot));
    const __m128i slot_d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot + 16));
    const __m128i zero = _mm_setzero_si128();
    const __m128i e0 = _mm_set1_epi8(static_cast<char>(0xE0)), c0 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80));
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
        const __m128i taken = _mm_andnot_si128(_mm_cmpeq_epi8(val, zero), _mm_and_si128(is_lead, next_cont));
        const auto lead = static_cast<unsigned>(_mm_movemask_epi8(taken));
        const auto cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, c0), x80)));
        std::uint64_t keep;
        const unsigned k = utf8_block(lead, cont, high, 16, keep);
        gather_16(select_16(taken, x, val), static_cast<unsigned>(keep), out, w);
        p += k;
        if (k < 16) break;
    }
    written += w;
    return p;
}

// UTF-8 into one byte, 32 bytes to a block, as the SSSE3 kernel does.
__attribute__((target("avx2,popcnt"))) std::size_t utf8_avx2(const UTF8_STEPS& steps, const std::uint8_t* in,
                                                             std::size_t n, std::uint8_t* out,
                                                             std::size_t& written) {
    __m256i lo[8], hi[8];
    for (int k = 0; k < 8; ++k) {
        lo[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[0][k])));
        hi[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[1][k])));
    }
    const __m256i slot_c =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot)));
    const __m256i slot_d =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.lead_slot + 16)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i e0 = _mm256_set1_epi8(static_cast<char>(0xE0)),
                  c0 = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i x80 = _mm256_set1_epi8(static_cast<char>(0x80));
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
        const __m256i idx7 = _mm256_and_si256(idx, _mm256_set1_epi8(0x7F));
        const __m256i val = _mm256_blendv_epi8(lookup_128_32(lo, idx7), lookup_128_32(hi, idx7), idx);
        const __m256i is_lead = _mm256_cmpeq_epi8(_mm256_and_si256(x, e0), c0);
        const __m256i next_cont = _mm256_cmpeq_epi8(_mm256_and_si256(next, c0), x80);
        const __m256i taken =
            _mm256_andnot_si256(_mm256_cmpeq_epi8(val, zero), _mm256_and_si256(is_lead, next_cont));
        const auto lead = static_cast<std::uint32_t>(_mm256_movemask_epi8(taken));
        const auto cont =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(x, c0), x80)));
        std::uint64_t keep;
        const unsigned k = utf8_block(lead, cont, high, 32, keep);
        const __m256i y = _mm256_blendv_epi8(x, val, taken);
        gather_16(_mm256_castsi256_si128(y), static_cast<unsigned>(keep & 0xFFFF), out, w);
        gather_16(_mm256_extracti128_si256(y, 1), static_cast<unsigned>(keep >> 16 & 0xFFFF), out, w);
        p += k;
        if (k < 32) break;
    }
    written += w;
    return p;
}

// UTF-8 into one byte, 64 bytes to a block: the lookups are byte
// permutations of the tables themselves and the second bytes go by one
// compress.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) std::size_t utf8_avx512(
    const UTF8_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t& written) {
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

// A block of one-byte text into 0 to W bytes a byte (W the tables' width):
// the block's steps run up to its first byte of 0x80 or above whose first
// replacement byte is zero and second is not (a byte of another length).
inline unsigned wide_block(std::uint64_t high, std::uint64_t zero0, std::uint64_t zero1, unsigned width) {
    return first_bit(high & zero0 & ~zero1 & below(width), width);
}

// The first W replacement bytes of 16 bytes, the steps of the index shared
// among the lookups.
template <std::size_t W>
__attribute__((target("ssse3"))) inline __attribute__((always_inline)) void lookup_wide_16(
    const __m128i (*tab)[8], __m128i x, __m128i* r) {
    __m128i idx = _mm_xor_si128(x, _mm_set1_epi8(static_cast<char>(0x80)));
    for (std::size_t j = 0; j < W; ++j) r[j] = _mm_shuffle_epi8(tab[j][0], idx);
    for (int k = 1; k < 8; ++k) {
        idx = _mm_sub_epi8(idx, _mm_set1_epi8(0x10));
        for (std::size_t j = 0; j < W; ++j) r[j] = _mm_xor_si128(r[j], _mm_shuffle_epi8(tab[j][k], idx));
    }
}

template <std::size_t W>
__attribute__((target("avx2"))) inline __attribute__((always_inline)) void lookup_wide_32(
    const __m256i (*tab)[8], __m256i x, __m256i* r) {
    __m256i idx = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80)));
    for (std::size_t j = 0; j < W; ++j) r[j] = _mm256_shuffle_epi8(tab[j][0], idx);
    for (int k = 1; k < 8; ++k) {
        idx = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
        for (std::size_t j = 0; j < W; ++j) r[j] = _mm256_xor_si256(r[j], _mm256_shuffle_epi8(tab[j][k], idx));
    }
}

// Group q of a block's replacements interleaved (its bytes 16 / W * q on,
// each with its W bytes), the bytes of each up to its length, to out + w.
// `ascii` has a bit for each of the block's bytes below 0x80 (a first byte
// kept even when zero); `k` is the bytes the block takes.
template <std::size_t W>
__attribute__((target("ssse3,popcnt"))) inline __attribute__((always_inline)) void write_group(
    __m128i g, unsigned q, std::uint64_t ascii, unsigned k, std::uint8_t* out, std::size_t& w) {
    constexpr unsigned PER = 16 / W;  // replacements in a group
    const auto nonzero = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(g, _mm_setzero_si128())));
    const unsigned firsts = ascii >> PER * q & ((1u << PER) - 1);
    const unsigned keep = (nonzero | (W == 2 ? SPREAD.of2[firsts] : SPREAD.of4[firsts])) &
                          static_cast<unsigned>(below(W * (k - PER * q)));
    gather_16(g, keep & 0xFFFF, out, w);
}

// The replacements of 16 bytes (W of each) in groups of 16 bytes.
template <std::size_t W>
__attribute__((target("ssse3"))) inline __attribute__((always_inline)) void interleave_16(const __m128i* b,
                                                                                          __m128i* groups) {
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

// The same within each 16-byte lane of 32 bytes.
template <std::size_t W>
__attribute__((target("avx2"))) inline __attribute__((always_inline)) void interleave_32(const __m256i* b,
                                                                                         __m256i* groups) {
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

// The first k of 16 replacements of W bytes, their bytes up to their lengths.
template <std::size_t W>
__attribute__((target("ssse3,popcnt"))) inline __attribute__((always_inline)) void write_block_16(
    const __m128i* b, unsigned ascii, unsigned k, std::uint8_t* out, std::size_t& w) {
    __m128i groups[W];
    interleave_16<W>(b, groups);
    for (unsigned q = 0; q < W && 16 / W * q < k; ++q) write_group<W>(groups[q], q, ascii, k, out, w);
}

// One byte into 0 to W, 16 bytes to a block; a block of ASCII is only copied,
// one whose replacements are all of 2 bytes or fewer written as by W = 2.
template <std::size_t W>
__attribute__((target("ssse3,popcnt"))) std::size_t wide_ssse3_of(const WIDE_STEPS& steps,
                                                                  const std::uint8_t* in, std::size_t n,
                                                                  std::uint8_t* out, std::size_t& written) {
    __m128i tab[W][8];
    for (std::size_t j = 0; j < W; ++j)
        for (int k = 0; k < 8; ++k)
            tab[j][k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[j][k]));
    const __m128i zero = _mm_setzero_si128();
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
        __m128i b[W];
        lookup_wide_16<W>(tab, x, b);
        const __m128i is_high = _mm_cmplt_epi8(x, zero);
        b[0] = select_16(is_high, x, b[0]);
        for (std::size_t j = 1; j < W; ++j) b[j] = _mm_and_si128(is_high, b[j]);
        const unsigned k = wide_block(high,
                                      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b[0], zero))),
                                      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b[1], zero))), 16);
        if (W == 2 || _mm_movemask_epi8(_mm_cmpeq_epi8(b[2], zero)) == 0xFFFF)
            write_block_16<2>(b, ~high, k, out, w);
        else
            write_block_16<W>(b, ~high, k, out, w);
        p += k;
        if (k < 16) break;
    }
    written += w;
    return p;
}

// The first k of 32 replacements of W bytes, their bytes up to their lengths.
template <std::size_t W>
__attribute__((target("avx2,popcnt"))) inline __attribute__((always_inline)) void write_block_32(
    const __m256i* b, std::uint32_t ascii, unsigned k, std::uint8_t* out, std::size_t& w) {
    __m256i groups[W];  // the low lanes hold the groups of bytes 0..15, the high ones of 16..31
    interleave_32<W>(b, groups);
    for (unsigned q = 0; q < 2 * W && 16 / W * q < k; ++q) {
        const __m256i g = groups[q % W];
        write_group<W>(q < W ? _mm256_castsi256_si128(g) : _mm256_extracti128_si256(g, 1), q, ascii, k, out, w);
    }
}

// One byte into 0 to W, 32 bytes to a block, as the SSSE3 kernel does.
template <std::size_t W>
__attribute__((target("avx2,popcnt"))) std::size_t wide_avx2_of(const WIDE_STEPS& steps, const std::uint8_t* in,
                                                                std::size_t n, std::uint8_t* out,
                                                                std::size_t& written) {
    __m256i tab[W][8];
    for (std::size_t j = 0; j < W; ++j)
        for (int k = 0; k < 8; ++k)
            tab[j][k] =
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[j][k])));
    const __m256i zero = _mm256_setzero_si256();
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
        __m256i b[W];
        lookup_wide_32<W>(tab, x, b);
        const __m256i is_high = _mm256_cmpgt_epi8(zero, x);
        b[0] = _mm256_blendv_epi8(x, b[0], x);
        for (std::size_t j = 1; j < W; ++j) b[j] = _mm256_and_si256(is_high, b[j]);
        const unsigned k =
            wide_block(high, static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[0], zero))),
                       static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[1], zero))), 32);
        if (W == 2 || static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b[2], zero))) == ~0u)
            write_block_32<2>(b, ~high, k, out, w);
        else
            write_block_32<W>(b, ~high, k, out, w);
        p += k;
        if (k < 32) break;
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
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi2"))) inline
    __attribute__((always_inline)) void
    write_block_64(const __m512i* b, std::uint64_t nul, unsigned k, std::uint8_t* out, std::size_t& w) {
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
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi2"))) std::size_t wide_avx512_of(
    const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t& written) {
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
        if (W == 2 || _mm512_test_epi8_mask(b[2], b[2]) == 0) {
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
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) std::size_t wide_avx512_pairs(
    const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t& written) {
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

// The steps of a block of `width` bytes, from masks of its bytes: `taken`
// where a candidate matches (the longest), `third` and `fourth` where that
// one has a third and a fourth byte; `carry` holds the block's first bytes
// that the last step of the block before covers, and is given the bytes
// past this block that its own last step covers. A match is a step unless
// a step before it covers its first byte; every byte that no step covers
// begins one. Returns the bytes that begin steps. The blocks stand at fixed
// places, so that the next one's loads need not wait for this one's steps.
// Where no match is covered, all are steps; else (the "sh" inside "tsh")
// the matches are taken in turn, without a branch.
inline std::uint64_t letter_block(std::uint64_t taken, std::uint64_t third, std::uint64_t fourth, unsigned width,
                                  std::uint64_t& carry) {
    const std::uint64_t all = taken << 1 | third << 2 | fourth << 3;  // the bytes past each match's first
    if (((all | carry) & taken) == 0) {
        const std::uint64_t keep = ~(all | carry) & below(width);
        carry = width < 64 ? all >> width : taken >> 63 | third >> 62 | fourth >> 61;
        return keep;
    }
    std::uint64_t covered = carry;
    unsigned reach = width;
    for (std::uint64_t m = taken; m != 0; m &= m - 1) {
        const auto c = static_cast<unsigned>(__builtin_ctzll(m));
        const std::uint64_t step = (covered >> c & 1) - 1;  // all ones where c begins a step
        const std::uint64_t more = (third >> c & 1) + (fourth >> c & 1);
        covered |= (step & ((std::uint64_t{2} << more) - 1)) << c << 1;  // its bytes past the first
        reach = std::max(reach, static_cast<unsigned>(step & (c + 2 + more)));
    }
    carry = below(reach - width);
    return ~covered & below(width);
}

// Where candidate k of LEN bytes matches among the 32 bytes of x[0] (x[j]
// the bytes j further on); y takes its byte there.
template <unsigned LEN>
__attribute__((target("avx2"))) inline __m256i match_32(const LETTER_STEPS& steps, unsigned k, const __m256i* x,
                                                        __m256i& y) {
    __m256i m = _mm256_cmpeq_epi8(x[0], _mm256_set1_epi8(static_cast<char>(steps.text[k][0])));
    for (unsigned j = 1; j < LEN; ++j)
        m = _mm256_and_si256(m, _mm256_cmpeq_epi8(x[j], _mm256_set1_epi8(static_cast<char>(steps.text[k][j]))));
    y = _mm256_blendv_epi8(y, _mm256_set1_epi8(static_cast<char>(steps.rep[k])), m);
    return m;
}

// Letters into one byte, 32 bytes to a block: the one-byte steps through
// two tables of 128 entries (the upper one only for a block that has such
// bytes), then each candidate compared at every byte, the shorter ones
// first, so that a longer match overwrites them.
__attribute__((target("avx2,popcnt"))) std::size_t letters_avx2(const LETTER_STEPS& steps, const std::uint8_t* in,
                                                                std::size_t n, std::uint8_t* out,
                                                                std::size_t& written) {
    __m256i lo[8], hi[8];
    for (int k = 0; k < 8; ++k) {
        lo[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[0][k])));
        hi[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.delta[1][k])));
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

// 256 entries of a table in four registers at each byte of x; `high` is
// where x is 0x80 or above.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) __m512i lookup_256_64(const __m512i* tab, __m512i x,
                                                                             __mmask64 high) {
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(tab[0], x, tab[1]),
                                  _mm512_permutex2var_epi8(tab[2], x, tab[3]));
}

// Where candidate k of LEN bytes matches among 64 bytes, as match_32 finds
// it among 32, the comparisons chained through their masks.
template <unsigned LEN>
__attribute__((target("avx512f,avx512bw"))) inline std::uint64_t match_64(const LETTER_STEPS& steps, unsigned k,
                                                                         const __m512i* x, __m512i& y) {
    __mmask64 m = _mm512_cmpeq_epi8_mask(x[0], _mm512_set1_epi8(static_cast<char>(steps.text[k][0])));
    for (unsigned j = 1; j < LEN; ++j)
        m = _mm512_mask_cmpeq_epi8_mask(m, x[j], _mm512_set1_epi8(static_cast<char>(steps.text[k][j])));
    y = _mm512_mask_blend_epi8(m, y, _mm512_set1_epi8(static_cast<char>(steps.rep[k])));
    return m;
}

// Letters into one byte, 64 bytes to a block, as the AVX2 kernel does, but
// with the pairs of a `classed` table by lookups of their classes; the
// bytes of the steps go by one compress.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) std::size_t letters_avx512(
    const LETTER_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t& written) {
    if (!steps.classed) return letters_avx2(steps, in, n, out, written);
    if (n < 64) return 0;  // no whole block: spare loading the tables
    __m512i single[4], first[4], second[4], pair[4];
    for (unsigned j = 0; j < 4; ++j) {
        single[j] = _mm512_loadu_si512(steps.single + 64 * j);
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
        const __m512i idx = _mm512_or_si512(lookup_256_64(first, x[0], high0), lookup_256_64(second, x[1], high1));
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

// Each set's wide kernel: the two-byte one for tables of that width.
std::size_t wide_ssse3(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       std::size_t& written) {
    return steps.width == 2 ? wide_ssse3_of<2>(steps, in, n, out, written)
                            : wide_ssse3_of<WIDE_LEN>(steps, in, n, out, written);
}

std::size_t wide_avx2(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                      std::size_t& written) {
    return steps.width == 2 ? wide_avx2_of<2>(steps, in, n, out, written)
                            : wide_avx2_of<WIDE_LEN>(steps, in, n, out, written);
}

std::size_t wide_avx512(const WIDE_STEPS& steps, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                        std::size_t& written) {
    if (steps.width == 2 && !steps.drops) return wide_avx512_pairs(steps, in, n, out, written);
    return steps.width == 2 ? wide_avx512_of<2>(steps, in, n, out, written)
                            : wide_avx512_of<WIDE_LEN>(steps, in, n, out, written);
}

}  // namespace

// SSSE3 has no letter kernel: one of 16 bytes to a block, as the AVX2 one
// is made, ran at 0.8 times the plain matcher's speed.
const KERNELS SSSE3_KERNELS{"SSSE3", runs_ssse3, map_ssse3, utf8_ssse3, wide_ssse3, nullptr};
const KERNELS AVX2_KERNELS{"AVX2", runs_avx2, map_avx2, utf8_avx2, wide_avx2, letters_avx2};
const KERNELS AVX512_KERNELS{"AVX-512 VBMI2", runs_avx512, map_avx2, utf8_avx512, wide_avx512, letters_avx512};

}  // namespace tavo
#endif
