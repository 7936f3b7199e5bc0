// The block logic the x86 sets share: what a block's masks give, the
// tables of byte shuffles and bit spreads. Plain code on words, no vectors,
// the same for every set and for every build of it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine.h"

namespace tavo {

// The row of a wide kernel's third bytes, for a test that a width of 2
// skips before it: a width of 2 names its last row instead, so that the
// index the compiler sees stays inside the block.
template <std::size_t W>
inline constexpr std::size_t THIRD = W > 2 ? 2 : W - 1;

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

// Inline: one copy in the program for every set that uses them.
inline constexpr SHUFFLES SHUFFLE = make_shuffles();

// The shuffles that write 8 replacements of 1 or 2 bytes, interleaved in
// pairs (first bytes at even places), as one run: bit i of the mask says
// that replacement i has its second byte.
struct PAIR_SHUFFLES {
    std::uint8_t of[256][16];
};

constexpr PAIR_SHUFFLES make_pair_shuffles() {
    PAIR_SHUFFLES s{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned g = 0;
        for (unsigned i = 0; i < 8; ++i) {
            s.of[m][g++] = static_cast<std::uint8_t>(2 * i);
            if (m >> i & 1) s.of[m][g++] = static_cast<std::uint8_t>(2 * i + 1);
        }
        while (g < 16) s.of[m][g++] = 0x80;
    }
    return s;
}

constexpr PAIR_SHUFFLES PAIR_SHUFFLE = make_pair_shuffles();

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

inline constexpr SPREADS SPREAD = make_spreads();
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

// A block of one-byte text into 0 to W bytes a byte (W the tables' width):
// the block's steps run up to its first byte of 0x80 or above whose first
// replacement byte is zero and second is not (a byte of another length).
inline unsigned wide_block(std::uint64_t high, std::uint64_t zero0, std::uint64_t zero1, unsigned width) {
    return first_bit(high & zero0 & ~zero1 & below(width), width);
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
inline std::uint64_t letter_block(std::uint64_t taken, std::uint64_t third, std::uint64_t fourth,
                                  unsigned width, std::uint64_t& carry) {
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

}  // namespace tavo
