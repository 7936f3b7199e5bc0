// A near section's reading as its base's and a difference. The cost of a
// step depends on the step and the one before it alone (the pair, the
// case after a letter, a frame repeated), so a byte that the two read
// otherwise changes the costs of two steps, its own and the next one's;
// the difference is those costs as the near section reads them less as
// the base reads them, and is exact.
#include "readers.h"

#include <cstring>

namespace tavo {

namespace {

// One SSE2 register: a wider vector's compare is made of single bytes
// where the build does not assume AVX2.
constexpr std::size_t CHUNK_SIZE = 16;
using CHUNK = std::uint8_t __attribute__((vector_size(CHUNK_SIZE)));
// Bytes compared as signed ones, which every x86 compares in one step.
using SIGNED_CHUNK = std::int8_t __attribute__((vector_size(CHUNK_SIZE)));

// What the chain starts from: a gap, before any character.
constexpr READ_STEP START = {GAP, false, 0, 0};

// Adds (sign 1) or takes away (sign -1) the cost of step `s` after `p`,
// as the reading prices it (detect.cpp, take_all).
void add_step(const DETECTOR& d, const READ_STEP& p, const READ_STEP& s, int sign, NEAR_DIFFERENCE& diff) {
    for (std::size_t l = 0; l < COST_LANES; ++l) diff.lang[l] += sign * d.pairs[p.symbol][s.symbol][l];
    const bool letter = s.symbol < GAP;
    const unsigned state = p.symbol < GAP ? (p.capital ? 2 : 1) : 0;
    diff.common += sign * (letter ? CASE_COSTS[state][s.capital] : frame_repeat(s.code, p.code) ? BOX_REPEAT_COST : s.cost);
    diff.letters += sign * letter;
}

// A well mixed value of a character at a place, so that a sum of them
// tells which characters stand where.
std::uint64_t placed(std::size_t at, std::uint32_t code) {
    std::uint64_t x = (static_cast<std::uint64_t>(at) << 21 | code) + 0x9E3779B97F4A7C15u;
    x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9u;
    x = (x ^ x >> 27) * 0x94D049BB133111EBu;
    return x ^ x >> 31;
}

}  // namespace

void add_difference(const DETECTOR& d, const SECTION_READER& near, const std::uint8_t* text, std::size_t from,
                    std::size_t to, NEAR_DIFFERENCE& diff) {
    const SECTION_READER& base = d.readers[near.base];
    const auto add = [&](std::size_t j) {
        const READ_STEP& s = near.byte[text[j]];
        const READ_STEP& b = base.byte[text[j]];
        add_step(d, j > 0 ? near.byte[text[j - 1]] : START, s, 1, diff);
        add_step(d, j > 0 ? base.byte[text[j - 1]] : START, b, -1, diff);
        if (s.code != b.code) diff.hash += placed(j, s.code) - placed(j, b.code);
    };
    bool before = from > 0 && near.differs[text[from - 1]];
    std::size_t j = from;
    // Most of a text holds no byte the two read otherwise: whole chunks
    // with no byte of the range of those pass by one test each.
    // x - low <= span unsigned is the same with the top bit of each side turned.
    const CHUNK low = near.differ_low - CHUNK{};
    const SIGNED_CHUNK span = static_cast<std::int8_t>(near.differ_span ^ 0x80) - SIGNED_CHUNK{};
    for (; j + CHUNK_SIZE <= to; j += CHUNK_SIZE) {
        if (!before) {
            CHUNK v;
            std::memcpy(&v, text + j, CHUNK_SIZE);
            const SIGNED_CHUNK out = reinterpret_cast<SIGNED_CHUNK>((v - low) ^ 0x80) > span;
            std::uint64_t lanes[CHUNK_SIZE / 8];
            std::memcpy(lanes, &out, CHUNK_SIZE);
            if ((lanes[0] & lanes[1]) == ~std::uint64_t{0}) continue;
        }
        for (std::size_t k = j; k < j + CHUNK_SIZE; ++k) {
            const bool here = near.differs[text[k]];
            if (here || before) add(k);
            before = here;
        }
    }
    for (; j < to; ++j) {
        const bool here = near.differs[text[j]];
        if (here || before) add(j);
        before = here;
    }
}

}  // namespace tavo
