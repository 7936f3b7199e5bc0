#include "detect.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "readers.h"
#include "script.h"

namespace tavo {

namespace {

// The differences of cost are divided by this before they are taken as
// chances. Measured with scripts/bench-detect.py --part train (68,000
// samples): guesses given 50 to 79% were right 70% of the time, 80 to 89%:
// 83%, 90 to 94%: 90%, 95 to 98%: 98.8%, 99% and more: 99.99%; so the
// model's own chances stand as they are.
constexpr double CONFIDENCE_TEMPERATURE = 1.0;
// The same for the difference of two readings of one family (a near
// section's and its base's, or two near sections'), which lies in a few
// places: there the model's own chances are too modest. Fitted by maximum
// likelihood over 8,856 such pairs within reach of each other, from
// held-out samples of 16, 64 and 200 letters or more in the eight codepages
// of the families (seeds 2 to 4 of scripts/bench-guard.py's sampling, not
// the samples it measures with): 0.73, within 0.62 to 0.84 at 95%; at 1.0,
// pairs given 95 to 99% were right 100% of the time (447), 99 to 99.9%:
// 100% (556).
constexpr double NEAR_TEMPERATURE = 0.73;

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
// Nor is a text clearly Cyrillic where fewer than one of so many of its
// letters and digits are Cyrillic letters: a few bytes read as letters
// among words of ASCII (a table of another codepage's characters) are no
// evidence. Of the held-out Cyrillic samples of 24 characters or more,
// only ones of a single Cyrillic letter have fewer.
constexpr std::size_t LATIN_SHARE = 16;

// Every so many bytes, readings that have fallen this far behind the best
// one are given up: no text ahead brings them back.
// The first block is short: most readings of a text are out of reach of the
// best one within a few hundred bytes. Each block after it is as long as all
// before it, up to CHECKPOINT.
constexpr std::size_t FIRST_CHECKPOINT = 512;
constexpr std::size_t CHECKPOINT = 4096;
constexpr std::uint64_t HOPELESS = 200 * COST_PER_BIT;
// Control bytes (no tab, line end, form feed, 0x1A or escape) that make a
// text binary, per byte read; a byte 0 always does.
constexpr std::size_t CONTROL_SHARE = 100;

// A pair row's costs, and a reading's sums of them, one lane per language.
using LANE_COSTS = std::uint8_t __attribute__((vector_size(COST_LANES)));
using LANE_SUMS = std::uint32_t __attribute__((vector_size(4 * COST_LANES)));
using LANE_PART = std::uint16_t __attribute__((vector_size(2 * COST_LANES)));
constexpr unsigned PART_STEPS = 256;  // 256 costs of at most 255 stay below 65536

// One reading under way: the chain's costs per language, what every
// language pays alike (case, symbols, bytes no entry reads), and a hash of
// the characters read so far, which tells readings apart.
struct READING {
    LANE_SUMS lang = {};
    std::uint64_t common = 0;
    std::uint64_t hash = 0xCBF29CE484222325u;
    std::uint64_t near_hash = 0;  // a near section's difference's
    std::size_t letters = 0;
    std::size_t words = 0;  // ASCII letters and digits
    std::size_t pos = 0;
    std::uint32_t last = 0;  // the character before
    std::uint8_t prev = GAP;
    std::uint8_t state = 0;  // 0 after a gap, 1 after a small letter, 2 after a capital
    bool live = true;
    std::uint64_t behind = 0;  // once given up: how far behind the best it was then

    std::uint64_t total() const {
        std::uint32_t least = lang[0];
        for (std::size_t l = 1; l < LANGUAGE_COUNT; ++l) least = std::min<std::uint32_t>(least, lang[l]);
        return common + least;
    }
};

// Takes each step that next(step) gives into the reading, until it gives
// none. The hot loop
// of detection: the reading's sums stay in registers (the tables are bytes,
// which the compiler must take to alias anything behind a reference), and
// a pair costs one add of whole vectors.
template <class NEXT>
void take_all(READING& r, const DETECTOR& d, NEXT next) {
    LANE_SUMS lang = r.lang;
    std::uint64_t common = r.common, hash = r.hash;
    std::size_t letters = r.letters, words = r.words;
    std::uint32_t last = r.last;
    std::uint8_t prev = r.prev, state = r.state;
    // Sums of up to PART_STEPS pairs fit lanes of 16 bits, one register.
    LANE_PART part = {};
    unsigned steps = 0;
    const auto add_pair = [&](std::uint8_t b) {
        LANE_COSTS row;
        std::memcpy(&row, d.pairs[prev][b], sizeof row);
        part += __builtin_convertvector(row, LANE_PART);
        if (++steps < PART_STEPS) return;
        lang += __builtin_convertvector(part, LANE_SUMS);
        part = LANE_PART{};
        steps = 0;
    };
    // The model prices a gap after a gap, and a word after a word, at 0: a
    // run is one symbol, with no branch.
    for (READ_STEP s; next(s); last = s.code) {
        hash = (hash ^ s.code) * 0x100000001B3u;
        add_pair(s.symbol);
        const bool letter = s.symbol < GAP;
        common += letter ? CASE_COSTS[state][s.capital] : frame_repeat(s.code, last) ? BOX_REPEAT_COST : s.cost;
        prev = s.symbol;
        state = letter ? (s.capital ? 2 : 1) : 0;
        letters += letter;
        words += s.symbol == WORD;
    }
    r.lang = lang + __builtin_convertvector(part, LANE_SUMS);
    r.common = common;
    r.hash = hash;
    r.letters = letters;
    r.words = words;
    r.last = last;
    r.prev = prev;
    r.state = state;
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
    std::size_t pos = r.pos;
    if (!sr.by_sequences) {
        take_all(r, d, [&](READ_STEP& step) {
            if (pos == end) return false;
            step = sr.byte[text[pos++]];
            return true;
        });
    } else {
        take_all(r, d, [&](READ_STEP& step) {
            if (pos >= end) return false;
            pos += match(sr, text, pos, n, step);
            return true;
        });
    }
    r.pos = pos;
}

// Sixteen bytes, compared as signed ones: a compare of a wider vector is
// made of single bytes where the build does not assume AVX2.
using SIGNED_BYTES = std::int8_t __attribute__((vector_size(16)));
using LANE_COUNTS = std::uint8_t __attribute__((vector_size(16)));

// Whole sums over the text, sixteen bytes at a time, with no branch but
// the loop's: a text of several hundred KiB is looked at in a few
// microseconds. A byte below 0x20 and not above 0x7F is one at or above 0
// (as a signed byte) and below 0x20.
VERDICT look_at_bytes(const std::uint8_t* text, std::size_t n) {
    if (n == 0) return VERDICT::EMPTY;
    std::size_t zeros = 0, controls = 0, i = 0;
    SIGNED_BYTES high = {};
    while (i + 16 <= n) {
        // Counts of up to 255 steps fit a byte a lane.
        LANE_COUNTS zero = {}, control = {};
        for (unsigned k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            SIGNED_BYTES v;
            std::memcpy(&v, text + i, sizeof v);
            high |= v;
            zero -= reinterpret_cast<LANE_COUNTS>(v == 0);  // -1 where it holds: one more
            const SIGNED_BYTES low = (v > -1) & (v < 0x20);
            const SIGNED_BYTES allowed = ((v > 0x08) & (v < 0x0E)) | (v == 0x1A) | (v == 0x1B);
            control -= reinterpret_cast<LANE_COUNTS>(low & ~allowed);
        }
        for (unsigned l = 0; l < 16; ++l) {
            zeros += zero[l];
            controls += control[l];
        }
    }
    unsigned any_high = 0;
    for (unsigned l = 0; l < 16; ++l) any_high |= static_cast<std::uint8_t>(high[l]);
    for (; i < n; ++i) {
        const unsigned b = text[i];
        zeros += b == 0;
        controls += b < 0x20 && (b < 0x09 || b > 0x0D) && b != 0x1A && b != 0x1B;
        any_high |= b;
    }
    if (zeros > 0 || controls * CONTROL_SHARE > n) return VERDICT::BINARY;
    return any_high & 0x80 ? VERDICT::DECIDED : VERDICT::ONLY_ASCII;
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

// A near section's reading: its base's, and the difference.
READING with_difference(const READING& base, const NEAR_DIFFERENCE& diff, bool live) {
    READING r = base;
    for (std::size_t l = 0; l < COST_LANES; ++l) r.lang[l] = static_cast<std::uint32_t>(base.lang[l] + diff.lang[l]);
    r.common = static_cast<std::uint64_t>(static_cast<std::int64_t>(base.common) + diff.common);
    r.letters = static_cast<std::size_t>(static_cast<std::int64_t>(base.letters) + diff.letters);
    r.near_hash = diff.hash;
    r.live = live;
    return r;
}

// Every candidate section's reading of the text and the background's, a
// block at a time; a reading that falls out of reach of the best one is
// given up where it is. A near section's reading is its base's (read on
// while any section near it is live) and its difference. Once the
// readings left are one base and sections near it, the rest of the text
// changes only their differences, which are all that is read of it.
READINGS read_all(const DETECTOR& d, const std::uint8_t* text, std::size_t n) {
    const std::size_t count = d.readers.size();
    READINGS all{std::vector<READING>(count), std::vector<BACKGROUND_READING>(d.background.size())};
    std::vector<NEAR_DIFFERENCE> diff(count);
    std::vector<bool> needed(count);
    for (std::size_t s = 0; s < count; ++s) all.sections[s].live = d.readers[s].candidate;
    const auto near = [&](std::size_t s) { return d.readers[s].base != NO_SECTION; };
    const auto differences = [&](std::size_t from, std::size_t to) {
        for (std::size_t s = 0; s < count; ++s) {
            if (!near(s) || !all.sections[s].live) continue;
            add_difference(d, d.readers[s], text, from, to, diff[s]);
            all.sections[s] = with_difference(all.sections[d.readers[s].base], diff[s], true);
        }
    };
    for (std::size_t start = 0, end = std::min(n, FIRST_CHECKPOINT);;
         start = end, end = std::min(n, end + std::min(end, CHECKPOINT))) {
        std::fill(needed.begin(), needed.end(), false);
        for (std::size_t s = 0; s < count; ++s) needed[s] = needed[s] || all.sections[s].live;
        for (std::size_t s = 0; s < count; ++s)
            if (near(s) && all.sections[s].live) needed[d.readers[s].base] = true;
        for (std::size_t s = 0; s < count; ++s)
            if (!near(s) && needed[s]) read_up_to(d.readers[s], d, all.sections[s], text, end, n);
        differences(start, end);
        std::uint64_t best = UINT64_MAX;
        for (const READING& r : all.sections)
            if (r.live) best = std::min(best, r.total());
        for (std::size_t m = 0; m < all.background.size(); ++m) {
            if (!all.background[m].live) continue;
            read_background(d.background[m], all.background[m], text, end, n);
            best = std::min(best, all.background[m].cost);
        }
        if (end == n) break;
        std::size_t family = NO_SECTION, families = 0;
        const auto prune = [&](auto& r, std::uint64_t total, std::size_t of) {
            if (r.live && total > best + HOPELESS) {
                r.live = false;
                r.behind = total - best;
            }
            if (r.live && of != family) family = of, ++families;
        };
        for (std::size_t s = 0; s < count; ++s)
            prune(all.sections[s], all.sections[s].total(), near(s) ? d.readers[s].base : s);
        for (BACKGROUND_READING& r : all.background) prune(r, r.cost, NO_SECTION - 1);
        if (families > 1 || family == NO_SECTION - 1) continue;
        differences(end, n);
        break;
    }
    return all;
}

// The cheapest live reading, the first section among equals; when the
// background has left none, the one given up the least behind;
// readings.size() for no candidate at all.
std::size_t best_reading(const DETECTOR& d, const std::vector<READING>& readings) {
    std::size_t best = readings.size();
    const auto better = [&](const READING& r, const READING& than) {
        if (r.live != than.live) return r.live;
        return r.live ? r.total() < than.total() : r.behind < than.behind;
    };
    for (std::size_t s = 0; s < readings.size(); ++s)
        if (d.readers[s].candidate && (best == readings.size() || better(readings[s], readings[best]))) best = s;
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
    std::uint64_t least = readings[best].live ? readings[best].total() : UINT64_MAX;
    for (const BACKGROUND_READING& r : all.background)
        if (r.live) least = std::min(least, r.cost);
    const auto weight_of = [&](bool live, std::uint64_t total, std::uint64_t behind) {
        // A reading given up was at least HOPELESS behind the best one then.
        return exp2_of_minus(double(live ? total - least : behind) / COST_PER_BIT / CONFIDENCE_TEMPERATURE);
    };
    double foreign = 0;
    for (const BACKGROUND_READING& r : all.background) foreign += weight_of(r.live, r.cost, r.behind);
    const READING& top = readings[best];
    const auto same = [](const READING& a, const READING& b) { return a.hash == b.hash && a.near_hash == b.near_hash; };
    std::vector<const READING*> counted{&top};
    std::vector<double> weight(readings.size(), 0);
    const double own = weight_of(top.live, top.total(), top.behind);
    double sum = own + foreign;
    for (std::size_t s = 0; s < readings.size(); ++s) {
        const READING& r = readings[s];
        if (!d.readers[s].candidate) continue;
        // A reading of the best one's family differs from it in a few places.
        const bool kin = r.live && top.live && d.readers[s].family == d.readers[best].family;
        weight[s] = kin ? own * exp2_of_minus(double(r.total() - top.total()) / COST_PER_BIT / NEAR_TEMPERATURE)
                        : weight_of(r.live, r.total(), r.behind);
        if (r.live == top.live && same(r, top)) {
            if (s < 64) out.same |= std::uint64_t{1} << s;
            continue;
        }
        if (std::any_of(counted.begin(), counted.end(), [&](const READING* c) { return same(*c, r); })) continue;
        counted.push_back(&r);
        sum += weight[s];
    }
    for (std::size_t s = 0; s < readings.size(); ++s) out.chance[s] = weight[s] / sum;
    out.sure = own / sum;
    if (foreign > own) {
        out.verdict = VERDICT::NOT_CYRILLIC;
        out.sure = foreign / sum;
    } else if (foreign > own * FOREIGN_DOUBT || top.letters * LATIN_SHARE < top.letters + top.words) {
        out.verdict = VERDICT::UNCLEAR;
    }
}

}  // namespace

void build_detector(std::span<const SECTION_LISTS> sections, DETECTOR& d) {
    build_readers(sections, d);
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
    const std::size_t best = best_reading(d, all.sections);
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
