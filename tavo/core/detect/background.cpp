#include <algorithm>

#include "readers.h"

namespace tavo {

namespace {

constexpr std::uint8_t BG_GAP = 0, BG_WORD = 1;
constexpr std::uint8_t MAX_COST = 255;

constexpr std::uint8_t symbol_of_byte(unsigned b) { return static_cast<std::uint8_t>(2 + b - 0x80); }

constexpr bool ascii_word(unsigned b) { return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'); }

}  // namespace

void build_background(DETECTOR& d) {
    d.background.assign(BACKGROUND_COUNT, BACKGROUND_TABLE{});
    for (std::size_t m = 0; m < BACKGROUND_COUNT; ++m) {
        const BACKGROUND_MODEL& model = BACKGROUND_MODELS[m];
        BACKGROUND_TABLE& t = d.background[m];
        t.two_byte = model.two_byte;
        std::copy(model.kinds, model.kinds + 128, t.kinds);
        std::copy(model.own + 2, model.own + BACKGROUND_SYMBOLS, t.gap_cost);
        const std::size_t rows = model.two_byte ? 3 : BACKGROUND_SYMBOLS;
        t.pairs.resize(rows * BACKGROUND_SYMBOLS);
        for (std::size_t a = 0; a < rows; ++a)
            for (std::size_t b = 0; b < BACKGROUND_SYMBOLS; ++b)
                t.pairs[a * BACKGROUND_SYMBOLS + b] =
                    static_cast<std::uint8_t>(std::min<unsigned>(MAX_COST, model.backoff[a] + model.own[b]));
        for (std::size_t i = 0; i < model.pair_count; ++i) {
            const BACKGROUND_PAIR& p = model.pairs[i];
            t.pairs[p.before * BACKGROUND_SYMBOLS + p.after] = p.cost;
        }
        if (!model.two_byte) continue;
        t.second.resize(128 * 256);
        for (std::size_t lead = 0; lead < 128; ++lead)
            for (unsigned b = 0; b < 256; ++b)
                t.second[lead * 256 + b] =
                    model.second[b] == MAX_COST
                        ? MAX_COST
                        : static_cast<std::uint8_t>(
                              std::min<unsigned>(MAX_COST - 1, model.second_backoff[lead] + model.second[b]));
        for (std::size_t i = 0; i < model.second_pair_count; ++i) {
            const BACKGROUND_PAIR& p = model.second_pairs[i];
            t.second[p.before * 256 + p.after] = std::min<std::uint8_t>(MAX_COST - 1, p.cost);
        }
    }
}

void read_background(const BACKGROUND_TABLE& t, BACKGROUND_READING& r, const std::uint8_t* text,
                     std::size_t end, std::size_t n) {
    const std::uint8_t* pairs = t.pairs.data();
    const auto row = [&](std::uint8_t prev) {
        return pairs + (t.two_byte ? std::min<std::uint8_t>(prev, 2) : prev) * BACKGROUND_SYMBOLS;
    };
    while (r.pos < end) {
        const unsigned b = text[r.pos++];
        std::uint8_t s = ascii_word(b) ? BG_WORD : BG_GAP;
        if (b >= 0x80) {
            const char kind = t.kinds[b - 0x80];
            // Only a lead byte has a row of second bytes (a one-byte table has none).
            const std::uint8_t* second = kind == 'l' ? t.second.data() + (b - 0x80) * 256 : nullptr;
            if (second && r.pos < n && second[text[r.pos]] != MAX_COST) {
                s = symbol_of_byte(b);
                r.cost += row(r.prev)[s] + second[text[r.pos++]];
                r.prev = s;
                continue;
            }
            if (kind == 'p') {  // a gap, as the model's readings take the same character
                if (r.prev != BG_GAP) r.cost += row(r.prev)[BG_GAP];
                r.prev = BG_GAP;
                r.cost += t.gap_cost[b - 0x80];
                continue;
            }
            if (kind == 's') {
                s = symbol_of_byte(b);
                r.cost += row(r.prev)[s];
                r.prev = s;
                continue;
            }
            r.cost += UNKNOWN_BYTE_COST;  // read as a gap
        }
        if (s != r.prev) r.cost += row(r.prev)[s];
        r.prev = s;
    }
}

}  // namespace tavo
