#include "detect.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "readers.h"
#include "script.h"

namespace tavo {

namespace {

// A letter that a language lacks costs this where it stands; the letter
// after it is priced as after a gap.
constexpr std::uint8_t FOREIGN_COST = 24 * COST_PER_BIT;
// The differences of cost are divided by this before they are taken as
// chances. Measured with scripts/bench-detect.py --part train (68,000
// samples): guesses given 50 to 79% were right 70% of the time, 80 to 89%:
// 83%, 90 to 94%: 90%, 95 to 98%: 98.8%, 99% and more: 99.99%; so the
// model's own chances stand as they are.
constexpr double CONFIDENCE_TEMPERATURE = 1.0;

// 2 to the power -x for x >= 0, to within a few units in the last place:
// the series of e to the fraction's power, halved once per whole. The one
// power the program takes: loading the maths library for it cost every run
// 300 KiB of memory and a share of its start.
double exp2_of_minus(double x) {
    constexpr double LN2 = 0.693147180559945309417232121458176568;
    if (!(x < 1100)) return 0;
    auto whole = static_cast<unsigned>(x);
    const double f = -(x - whole) * LN2;  // in (-ln 2, 0]
    double term = 1, sum = 1;
    for (unsigned k = 1; k < 24; ++k) {
        term *= f / k;
        sum += term;
    }
    for (; whole > 0 && sum != 0; --whole) sum *= 0.5;
    return sum;
}

// A Cyrillic reading wins, but the background reads the text within this
// share of its chance: the text may well be of another script.
constexpr double FOREIGN_DOUBT = 0.01;

// Every so many bytes, readings that have fallen this far behind the best
// one are given up: no text ahead brings them back.
constexpr std::size_t CHECKPOINT = 4096;
constexpr std::uint64_t HOPELESS = 2000 * COST_PER_BIT;
// Control bytes (no tab, line end, form feed, 0x1A or escape) that make a
// text binary, per byte read; a byte 0 always does.
constexpr std::size_t CONTROL_SHARE = 100;

// One reading under way: the chain's costs per language, what every
// language pays alike (case, symbols, bytes no entry reads), and a hash of
// the characters read so far, which tells readings apart.
struct READING {
    std::uint32_t lang[COST_LANES] = {};
    std::uint64_t common = 0;
    std::uint64_t hash = 0xCBF29CE484222325u;
    std::size_t letters = 0;
    std::size_t pos = 0;
    std::uint32_t last = 0;  // the character before
    std::uint8_t prev = GAP;
    std::uint8_t state = 0;  // 0 after a gap, 1 after a small letter, 2 after a capital
    bool live = true;
    std::uint64_t behind = 0;  // once given up: how far behind the best it was then

    std::uint64_t total() const { return common + *std::min_element(lang, lang + LANGUAGE_COUNT); }
};

void add_pair(READING& r, const DETECTOR& d, std::uint8_t b) {
    const std::uint8_t* row = d.pairs[r.prev][b];
    for (std::size_t l = 0; l < COST_LANES; ++l) r.lang[l] += row[l];
}

// A run of gaps, or of words, is one symbol of the chain.
void take(READING& r, const DETECTOR& d, const READ_STEP& s) {
    r.hash = (r.hash ^ s.code) * 0x100000001B3u;
    if (s.symbol >= GAP) {
        if (r.prev != s.symbol) add_pair(r, d, s.symbol);
        r.prev = s.symbol;
        r.state = 0;
        const bool frame = s.code == r.last && s.code >= BOX_DRAWING_FIRST && s.code <= BOX_DRAWING_LAST;
        r.common += frame ? BOX_REPEAT_COST : s.cost;
        r.last = s.code;
        return;
    }
    add_pair(r, d, s.symbol);
    r.common += CASE_COSTS[r.state][s.capital];
    r.prev = s.symbol;
    r.state = s.capital ? 2 : 1;
    ++r.letters;
    r.last = s.code;
}

// The step at text[pos..n): the longest entry it begins with, found among
// those of its first two bytes, else its first byte alone; returns the
// bytes used.
std::size_t match(const SECTION_READER& r, const std::uint8_t* text, std::size_t pos, std::size_t n,
                  READ_STEP& step) {
    const std::uint8_t b = text[pos];
    if (pos + 1 < n) {
        const READ_ENTRY* end = r.entries.data() + r.first[b + 1];
        const READ_ENTRY* e =
            std::lower_bound(r.entries.data() + r.first[b], end, text[pos + 1],
                             [](const READ_ENTRY& x, std::uint8_t v) { return x.bytes[1] < v; });
        for (; e != end && e->bytes[1] == text[pos + 1]; ++e) {
            if (e->len <= n - pos && std::memcmp(e->bytes, text + pos, e->len) == 0) {
                step = e->step;
                return e->len;
            }
        }
    }
    step = r.byte[b];
    return 1;
}

void read_up_to(const SECTION_READER& sr, const DETECTOR& d, READING& r, const std::uint8_t* text,
                std::size_t end, std::size_t n) {
    if (!sr.by_sequences) {
        for (; r.pos < end; ++r.pos) take(r, d, sr.byte[text[r.pos]]);
        return;
    }
    while (r.pos < end) {
        READ_STEP step;
        r.pos += match(sr, text, r.pos, n, step);
        take(r, d, step);
    }
}

// Whole sums over the text, with no branch, so the loop runs as vectors:
// a text of several hundred KiB is looked at in a few microseconds.
VERDICT look_at_bytes(const std::uint8_t* text, std::size_t n) {
    if (n == 0) return VERDICT::EMPTY;
    std::size_t zeros = 0, controls = 0;
    unsigned high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned b = text[i];
        zeros += b == 0;
        controls += b < 0x20 && (b < 0x09 || b > 0x0D) && b != 0x1A && b != 0x1B;
        high |= b;
    }
    if (zeros > 0 || controls * CONTROL_SHARE > n) return VERDICT::BINARY;
    return high & 0x80 ? VERDICT::DECIDED : VERDICT::ONLY_ASCII;
}

// Valid UTF-8 with characters of several bytes reads as UTF-8, with the data
// file's UTF-8 sections or, with none, as no section of it.
DETECTION& utf8_detection(const DETECTOR& d, const UTF8_SCRIPT& script, DETECTION& out) {
    out.utf8 = true;
    out.section = d.utf8_section;
    out.same = d.utf8_sections;
    for (std::size_t s = 0; s < out.chance.size() && s < 64; ++s)
        out.chance[s] = (d.utf8_sections >> s & 1) != 0 ? 1.0 : 0.0;
    out.sure = 1;
    out.letters = script.cyrillic;
    if (not_cyrillic(script))
        out.verdict = VERDICT::NOT_CYRILLIC;
    else if (script.cyrillic == 0)
        out.verdict = VERDICT::NO_LETTERS;
    else if (script.cyrillic < MIN_LETTERS)
        out.verdict = VERDICT::TOO_SHORT;
    return out;
}

struct READINGS {
    std::vector<READING> sections;
    std::vector<BACKGROUND_READING> background;
};

// Every candidate section's reading of the text and the background's, a
// block at a time; a reading that falls out of reach of the best one is
// given up where it is.
READINGS read_all(const DETECTOR& d, const std::uint8_t* text, std::size_t n) {
    READINGS all{std::vector<READING>(d.readers.size()), std::vector<BACKGROUND_READING>(d.background.size())};
    for (std::size_t s = 0; s < all.sections.size(); ++s) all.sections[s].live = d.readers[s].candidate;
    for (std::size_t end = std::min(n, CHECKPOINT);; end = std::min(n, end + CHECKPOINT)) {
        std::uint64_t best = UINT64_MAX;
        for (std::size_t s = 0; s < all.sections.size(); ++s) {
            if (!all.sections[s].live) continue;
            read_up_to(d.readers[s], d, all.sections[s], text, end, n);
            best = std::min(best, all.sections[s].total());
        }
        for (std::size_t m = 0; m < all.background.size(); ++m) {
            if (!all.background[m].live) continue;
            read_background(d.background[m], all.background[m], text, end, n);
            best = std::min(best, all.background[m].cost);
        }
        if (end == n) break;
        std::size_t live = 0;
        const auto prune = [&](auto& r, std::uint64_t total) {
            if (r.live && total > best + HOPELESS) {
                r.live = false;
                r.behind = total - best;
            }
            live += r.live;
        };
        for (READING& r : all.sections) prune(r, r.total());
        for (BACKGROUND_READING& r : all.background) prune(r, r.cost);
        if (live == 1) break;  // the rest of the text can change nothing
    }
    return all;
}

// The cheapest live reading, the first section among equals; readings.size() for none.
std::size_t best_reading(const std::vector<READING>& readings) {
    std::size_t best = readings.size();
    for (std::size_t s = 0; s < readings.size(); ++s)
        if (readings[s].live && (best == readings.size() || readings[s].total() < readings[best].total()))
            best = s;
    return best;
}

// The best Cyrillic reading's equals, and each reading's chance against the
// others: one weight 2^(-d / T) per distinct reading, d its extra cost in
// bits over the cheapest reading, the background's too. The background's
// readings together are the chance that the text is not Cyrillic.
void weigh(const DETECTOR& d, const READINGS& all, std::size_t best, DETECTION& out) {
    const std::vector<READING>& readings = all.sections;
    out.section = best;
    out.letters = readings[best].letters;
    std::uint64_t least = readings[best].total();
    for (const BACKGROUND_READING& r : all.background)
        if (r.live) least = std::min(least, r.cost);
    const auto weight_of = [&](bool live, std::uint64_t total, std::uint64_t behind) {
        // A reading given up was at least HOPELESS behind the best one then.
        return exp2_of_minus(double(live ? total - least : behind) / COST_PER_BIT / CONFIDENCE_TEMPERATURE);
    };
    double foreign = 0;
    for (const BACKGROUND_READING& r : all.background) foreign += weight_of(r.live, r.cost, r.behind);
    std::vector<std::uint64_t> counted{readings[best].hash};
    std::vector<double> weight(readings.size(), 0);
    const double own = weight_of(true, readings[best].total(), 0);
    double sum = own + foreign;
    for (std::size_t s = 0; s < readings.size(); ++s) {
        const READING& r = readings[s];
        if (!d.readers[s].candidate) continue;
        weight[s] = weight_of(r.live, r.total(), r.behind);
        if (r.live && r.hash == readings[best].hash) {
            if (s < 64) out.same |= std::uint64_t{1} << s;
            continue;
        }
        if (std::find(counted.begin(), counted.end(), r.hash) != counted.end()) continue;
        counted.push_back(r.hash);
        sum += weight[s];
    }
    for (std::size_t s = 0; s < readings.size(); ++s) out.chance[s] = weight[s] / sum;
    out.sure = own / sum;
    if (foreign > own) {
        out.verdict = VERDICT::NOT_CYRILLIC;
        out.sure = foreign / sum;
    } else if (foreign > own * FOREIGN_DOUBT) {
        out.verdict = VERDICT::UNCLEAR;
    }
}

}  // namespace

void build_detector(const CODEPAGE* sections, std::size_t count, DETECTOR& d) {
    build_readers(sections, count, d);
    build_background(d);
    std::memset(d.pairs, 0, sizeof d.pairs);
    for (std::size_t l = 0; l < LANGUAGE_COUNT; ++l) {
        const LANGUAGE_MODEL& m = LANGUAGE_MODELS[l];
        constexpr std::size_t FOREIGN = SIZE_MAX;
        std::size_t local[CHAIN_SYMBOLS];
        std::fill(local, local + CHAIN_SYMBOLS, FOREIGN);
        for (std::size_t i = 0; i < m.letters; ++i) local[m.alphabet[i]] = i;
        local[GAP] = m.letters;
        local[WORD] = m.letters + 1;
        for (std::size_t a = 0; a < CHAIN_SYMBOLS; ++a) {
            // After a letter the language lacks, the chain starts again as after a gap.
            const std::size_t row = local[a] == FOREIGN ? m.letters : local[a];
            for (std::size_t b = 0; b < CHAIN_SYMBOLS; ++b)
                d.pairs[a][b][l] = local[b] == FOREIGN ? FOREIGN_COST
                                                       : m.pairs[row * (m.letters + 2) + local[b]];
        }
    }
}

DETECTION detect_text(const DETECTOR& d, const std::uint8_t* text, std::size_t n) {
    const bool cut = n >= DETECT_READ;
    n = std::min(n, DETECT_READ);
    DETECTION out;
    out.chance.assign(d.readers.size(), 0);
    out.verdict = look_at_bytes(text, n);
    if (out.verdict != VERDICT::DECIDED) return out;
    if (const UTF8_SCRIPT script = utf8_script(text, n, cut); script.valid && script.wide > 0)
        return utf8_detection(d, script, out);
    const READINGS all = read_all(d, text, n);
    const std::size_t best = best_reading(all.sections);
    if (best == all.sections.size()) {
        out.verdict = VERDICT::NO_LETTERS;  // no section of the data file reads letters
        return out;
    }
    weigh(d, all, best, out);
    if (out.letters == 0)
        out.verdict = VERDICT::NO_LETTERS;
    else if (out.letters < MIN_LETTERS && out.verdict != VERDICT::NOT_CYRILLIC)
        out.verdict = VERDICT::TOO_SHORT;
    return out;
}

}  // namespace tavo
