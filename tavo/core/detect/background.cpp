#include <algorithm>

#include "readers.h"

namespace tavo {

namespace {

constexpr std::uint8_t BG_GAP = 0, BG_WORD = 1;
constexpr std::uint8_t MAX_COST = 255;

constexpr std::uint8_t symbol_of_byte(unsigned b) { return static_cast<std::uint8_t>(2 + b - 0x80); }

constexpr bool ascii_word(unsigned b) { return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'); }

// The listed pairs of each row: pairs[first[row]] to pairs[first[row + 1]],
// as the generator writes them, by row, then by symbol.
void index_rows(const BACKGROUND_PAIR* pairs, std::size_t count, std::uint16_t* first, std::size_t rows) {
    std::size_t i = 0;
    for (std::size_t row = 0; row <= rows; ++row) {
        while (i < count && pairs[i].before < row) ++i;
        first[row] = static_cast<std::uint16_t>(i);
    }
}

// The cost of `after` in a row: its own pair where one is listed, else the
// row's backoff and the symbol's own cost.
unsigned listed_or(const BACKGROUND_PAIR* pairs, const std::uint16_t* first, std::size_t row, unsigned after,
                   unsigned otherwise) {
    const BACKGROUND_PAIR* end = pairs + first[row + 1];
    const BACKGROUND_PAIR* at = std::lower_bound(pairs + first[row], end, after,
                                                 [](const BACKGROUND_PAIR& p, unsigned v) { return p.after < v; });
    return at != end && at->after == after ? at->cost : otherwise;
}

}  // namespace

// Only indexes: the tables stay the letter model's, so that building costs
// nothing where the background is never read.
void build_background(DETECTOR& d) {
    d.background.assign(BACKGROUND_COUNT, BACKGROUND_TABLE{});
    for (std::size_t m = 0; m < BACKGROUND_COUNT; ++m) {
        const BACKGROUND_MODEL& model = BACKGROUND_MODELS[m];
        BACKGROUND_TABLE& t = d.background[m];
        t.model = &model;
        index_rows(model.pairs, model.pair_count, t.first, model.two_byte ? 3 : BACKGROUND_SYMBOLS);
        if (model.two_byte) index_rows(model.second_pairs, model.second_pair_count, t.second_first, 128);
    }
}

void read_background(const BACKGROUND_TABLE& t, BACKGROUND_READING& r, const std::uint8_t* text,
                     std::size_t end, std::size_t n) {
    const BACKGROUND_MODEL& m = *t.model;
    const auto pair = [&](std::uint8_t after) {
        const std::size_t row = m.two_byte ? std::min<std::uint8_t>(r.prev, 2) : r.prev;
        return listed_or(m.pairs, t.first, row, after, std::min<unsigned>(MAX_COST, m.backoff[row] + m.own[after]));
    };
    // The cost of a second byte after a first, or MAX_COST where it makes no character.
    const auto second = [&](unsigned first, unsigned b) {
        if (m.second[b] == MAX_COST) return unsigned{MAX_COST};
        const unsigned otherwise = m.second_backoff[first] + m.second[b];
        return std::min<unsigned>(MAX_COST - 1, listed_or(m.second_pairs, t.second_first, first, b, otherwise));
    };
    while (r.pos < end) {
        const unsigned b = text[r.pos++];
        std::uint8_t s = ascii_word(b) ? BG_WORD : BG_GAP;
        if (b >= 0x80) {
            const char kind = m.kinds[b - 0x80];
            const unsigned then = kind == 'l' && r.pos < n ? second(b - 0x80, text[r.pos]) : MAX_COST;
            if (then != MAX_COST) {
                s = symbol_of_byte(b);
                r.cost += pair(s) + then;
                r.prev = s;
                ++r.pos;
                continue;
            }
            if (kind == 'p') {  // a gap, as the model's readings take the same character
                if (r.prev != BG_GAP) r.cost += pair(BG_GAP);
                r.prev = BG_GAP;
                r.cost += m.own[symbol_of_byte(b)];
                continue;
            }
            if (kind == 's') {
                s = symbol_of_byte(b);
                r.cost += pair(s);
                r.prev = s;
                continue;
            }
            r.cost += UNKNOWN_BYTE_COST;  // read as a gap
        }
        if (s != r.prev) r.cost += pair(s);
        r.prev = s;
    }
}

}  // namespace tavo
