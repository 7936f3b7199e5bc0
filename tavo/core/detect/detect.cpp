#include "detect.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "script.h"
#include "search_order.h"

namespace tavo {

namespace {

constexpr std::size_t SLOTS = LIST_SLOTS;  // lower slots, upper slots, symbol slots

// A letter that a language lacks costs this where it stands; the letter
// after it is priced as after a gap.
constexpr std::uint8_t FOREIGN_COST = 24 * COST_PER_BIT;
// A byte that no entry of the section reads (and that is not ASCII).
constexpr std::uint8_t UNKNOWN_BYTE_COST = 24 * COST_PER_BIT;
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

// Every so many bytes, readings that have fallen this far behind the best
// one are given up: no text ahead brings them back.
constexpr std::size_t CHECKPOINT = 4096;
constexpr std::uint64_t HOPELESS = 2000 * COST_PER_BIT;
// Control bytes (no tab, line end, form feed, 0x1A or escape) that make a
// text binary, per byte read; a byte 0 always does.
constexpr std::size_t CONTROL_SHARE = 100;

// Codes past Unicode: a slot the data file does not name, a byte no entry reads.
constexpr std::uint32_t UNNAMED_SLOT = 0x110000;
constexpr std::uint32_t UNREAD_BYTE = 0x120000;

// The one character that an entry holds in UTF-8, or 0 when it holds none
// or more (or a form that is not the shortest).
std::uint32_t utf8_char(const LETTER& entry) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(entry);
    const std::size_t len = entry_len(entry);
    if (len == 1) return s[0] < 0x80 ? s[0] : 0;
    const std::size_t need = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC2 ? 2 : 0;
    if (need == 0 || need != len || s[0] > 0xF4) return 0;
    std::uint32_t c = s[0] & (0x7F >> need);
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = c << 6 | (s[i] & 0x3F);
    }
    const std::uint32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return c;
}

// The capital of a model letter.
constexpr std::uint32_t capital_of(std::uint32_t c) {
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c - 1;  // ґ
}

// The Cyrillic block U+0400 to U+04FF, each character's model letter (bit
// 0x80 for a capital), else GAP; ѝ and ѐ fold onto и and е.
constexpr auto CYRILLIC_LETTERS = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(GAP);
    for (std::uint8_t i = 0; i < MODEL_LETTERS; ++i) {
        t[MODEL_ALPHABET[i] - 0x400] = i;
        t[capital_of(MODEL_ALPHABET[i]) - 0x400] = i | 0x80;
    }
    t[0x45D - 0x400] = t[0x438 - 0x400];
    t[0x40D - 0x400] = t[0x418 - 0x400];
    t[0x450 - 0x400] = t[0x435 - 0x400];
    t[0x400 - 0x400] = t[0x415 - 0x400];
    return t;
}();

using SLOT_NAMES = std::array<std::uint32_t, SLOTS>;

// A section of UTF-8: а in UTF-8 in slot 0 and exactly one UTF-8 character
// in every letter entry.
// What each slot stands for: the characters of the first section of UTF-8
// (its symbol entries that hold no single character stay unnamed); else
// the default file's letters in slots 0 to 32 and nothing beyond.
bool reads_utf8(const CODEPAGE& cp) {
    bool letters = utf8_char(cp.lower[0]) == MODEL_ALPHABET[0];
    for (std::size_t k = 0; letters && k < 2 * LETTER_SLOTS; ++k)
        letters = entry_len(entry_at(cp, k)) == 0 || utf8_char(entry_at(cp, k)) != 0;
    return letters;
}

SLOT_NAMES slot_names(const CODEPAGE* sections, std::size_t count) {
    SLOT_NAMES names;
    for (std::size_t k = 0; k < SLOTS; ++k) names[k] = UNNAMED_SLOT + static_cast<std::uint32_t>(k);
    for (std::size_t s = 0; s < count; ++s) {
        if (!reads_utf8(sections[s])) continue;
        for (std::size_t k = 0; k < SLOTS; ++k)
            if (const std::uint32_t c = utf8_char(entry_at(sections[s], k)); c != 0) names[k] = c;
        return names;
    }
    for (std::size_t k = 0; k < DEFAULT_FILE_LETTERS; ++k) {
        names[k] = MODEL_ALPHABET[k];
        names[LETTER_SLOTS + k] = capital_of(MODEL_ALPHABET[k]);
    }
    return names;
}

std::uint8_t symbol_cost(std::uint32_t c) {
    const SYMBOL_COST* end = SYMBOL_COSTS + SYMBOL_COST_COUNT;
    const SYMBOL_COST* at = std::lower_bound(SYMBOL_COSTS, end, c,
                                             [](const SYMBOL_COST& s, std::uint32_t v) { return s.code < v; });
    return at != end && at->code == c ? at->cost : UNSEEN_SYMBOL_COST;
}

// A model letter as (index, capital), or the gap.
std::pair<std::uint8_t, bool> model_letter(std::uint32_t c) {
    if (c < 0x400 || c > 0x4FF) return {GAP, false};
    const std::uint8_t t = CYRILLIC_LETTERS[c - 0x400];
    return t == GAP ? std::pair<std::uint8_t, bool>{GAP, false}
                    : std::pair<std::uint8_t, bool>{t & 0x7F, t >> 7};
}

READ_STEP ascii_step(unsigned b) {
    const bool alnum = (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
    return {alnum ? WORD : GAP, false, 0, b};
}

READ_STEP unread_step(unsigned b) { return {GAP, false, UNKNOWN_BYTE_COST, UNREAD_BYTE + b}; }

READ_STEP step_of(std::uint32_t code) {
    const auto [symbol, capital] = model_letter(code);
    if (symbol != GAP) return {symbol, capital, 0, code};
    if (code < 0x80) return ascii_step(code);
    return {GAP, false, code >= UNNAMED_SLOT ? UNSEEN_SYMBOL_COST : symbol_cost(code), code};
}

bool has_high_byte(const LETTER& entry) {
    for (std::size_t i = 0; i < entry_len(entry); ++i)
        if (static_cast<std::uint8_t>(entry[i]) >= 0x80) return true;
    return false;
}

// A section is a candidate when every letter it has holds a byte above ASCII.
bool reads_letters(const CODEPAGE& cp) {
    bool any = false;
    for (std::size_t k = 0; k < 2 * LETTER_SLOTS; ++k) {
        const LETTER& e = entry_at(cp, k);
        if (entry_len(e) == 0) continue;
        if (!has_high_byte(e)) return false;
        any = true;
    }
    return any;
}

// Byte for byte, as the engine reads.
void build_byte_reader(const CODEPAGE& cp, const SLOT_NAMES& names, SECTION_READER& r) {
    for (unsigned b = 0; b < 256; ++b) r.byte[b] = b < 0x80 ? ascii_step(b) : unread_step(b);
    claim_bytes(cp, [&](std::uint8_t b, std::size_t slot) { r.byte[b] = step_of(names[slot]); });
}

// By sequences, as the engine reads: the longest entry the text begins
// with, among equal texts the first in search order.
void build_sequence_reader(const CODEPAGE& cp, const SLOT_NAMES& names, SECTION_READER& r) {
    struct ORDERED {
        READ_ENTRY entry;
        std::size_t order;
    };
    std::vector<ORDERED> all;
    for (unsigned b = 0; b < 256; ++b) r.byte[b] = b < 0x80 ? ascii_step(b) : unread_step(b);
    claim_single_bytes(cp, [&](std::uint8_t b, std::size_t slot) { r.byte[b] = step_of(names[slot]); });
    for (std::size_t k = 0; k < SLOTS; ++k) {
        const LETTER& e = entry_at(cp, k);
        const std::size_t len = entry_len(e);
        if (!is_candidate(e, len)) continue;
        ORDERED o{{{}, static_cast<std::uint8_t>(len), step_of(names[k])}, k};
        std::memcpy(o.entry.bytes, e, len);
        all.push_back(o);
    }
    std::sort(all.begin(), all.end(), [](const ORDERED& a, const ORDERED& b) {
        if (a.entry.bytes[0] != b.entry.bytes[0]) return a.entry.bytes[0] < b.entry.bytes[0];
        if (a.entry.bytes[1] != b.entry.bytes[1]) return a.entry.bytes[1] < b.entry.bytes[1];
        if (a.entry.len != b.entry.len) return a.entry.len > b.entry.len;
        return a.order < b.order;
    });
    r.entries.clear();
    for (const ORDERED& o : all) r.entries.push_back(o.entry);
    std::size_t i = 0;
    for (unsigned b = 0; b <= 256; ++b) {
        while (i < r.entries.size() && r.entries[i].bytes[0] < b) ++i;
        r.first[b] = static_cast<std::uint32_t>(i);
    }
}

// One reading under way: the chain's costs per language, what every
// language pays alike (case, symbols, bytes no entry reads), and a hash of
// the characters read so far, which tells readings apart.
struct READING {
    std::uint32_t lang[COST_LANES] = {};
    std::uint64_t common = 0;
    std::uint64_t hash = 0xCBF29CE484222325u;
    std::size_t letters = 0;
    std::size_t pos = 0;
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
        r.common += s.cost;
        return;
    }
    add_pair(r, d, s.symbol);
    r.common += CASE_COSTS[r.state][s.capital];
    r.prev = s.symbol;
    r.state = s.capital ? 2 : 1;
    ++r.letters;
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

// Every candidate section's reading of the text, a block at a time; a
// reading that falls out of reach of the best one is given up where it is.
std::vector<READING> read_all(const DETECTOR& d, const std::uint8_t* text, std::size_t n) {
    std::vector<READING> readings(d.readers.size());
    for (std::size_t s = 0; s < readings.size(); ++s) readings[s].live = d.readers[s].candidate;
    for (std::size_t end = std::min(n, CHECKPOINT);; end = std::min(n, end + CHECKPOINT)) {
        std::uint64_t best = UINT64_MAX;
        for (std::size_t s = 0; s < readings.size(); ++s) {
            if (!readings[s].live) continue;
            read_up_to(d.readers[s], d, readings[s], text, end, n);
            best = std::min(best, readings[s].total());
        }
        if (end == n) break;
        std::size_t live = 0;
        for (READING& r : readings) {
            if (r.live && r.total() > best + HOPELESS) {
                r.live = false;
                r.behind = r.total() - best;
            }
            live += r.live;
        }
        if (live == 1) break;  // the rest of the text can change nothing
    }
    return readings;
}

// The cheapest live reading, the first section among equals; readings.size() for none.
std::size_t best_reading(const std::vector<READING>& readings) {
    std::size_t best = readings.size();
    for (std::size_t s = 0; s < readings.size(); ++s)
        if (readings[s].live && (best == readings.size() || readings[s].total() < readings[best].total()))
            best = s;
    return best;
}

// The best reading's equals, and each reading's chance against the others:
// one weight 2^(-d / T) per distinct reading, d its extra cost in bits.
void weigh(const DETECTOR& d, const std::vector<READING>& readings, std::size_t best, DETECTION& out) {
    out.section = best;
    out.letters = readings[best].letters;
    std::vector<std::uint64_t> counted{readings[best].hash};
    std::vector<double> weight(readings.size(), 0);
    double all = 1;
    for (std::size_t s = 0; s < readings.size(); ++s) {
        const READING& r = readings[s];
        if (!d.readers[s].candidate) continue;
        const std::uint64_t behind = r.live ? r.total() - readings[best].total() : r.behind;
        weight[s] = exp2_of_minus(double(behind) / COST_PER_BIT / CONFIDENCE_TEMPERATURE);
        if (r.live && r.hash == readings[best].hash) {
            if (s < 64) out.same |= std::uint64_t{1} << s;
            weight[s] = 1;
            continue;
        }
        if (std::find(counted.begin(), counted.end(), r.hash) != counted.end()) continue;
        counted.push_back(r.hash);
        all += weight[s];
    }
    for (std::size_t s = 0; s < readings.size(); ++s) out.chance[s] = weight[s] / all;
    out.sure = 1 / all;
}

}  // namespace

void build_detector(const CODEPAGE* sections, std::size_t count, DETECTOR& d) {
    const SLOT_NAMES names = slot_names(sections, count);
    d.readers.assign(count, SECTION_READER{});
    d.utf8_sections = 0;
    d.utf8_section = NO_SECTION;
    for (std::size_t s = 0; s < count; ++s) {
        if (s < 64 && reads_utf8(sections[s])) {
            d.utf8_sections |= std::uint64_t{1} << s;
            if (d.utf8_section == NO_SECTION) d.utf8_section = s;
        }
        SECTION_READER& r = d.readers[s];
        r.candidate = reads_letters(sections[s]);
        if (!r.candidate) continue;
        r.by_sequences = false;
        for (std::size_t k = 0; k < SLOTS; ++k) r.by_sequences |= entry_len(entry_at(sections[s], k)) > 1;
        if (r.by_sequences)
            build_sequence_reader(sections[s], names, r);
        else
            build_byte_reader(sections[s], names, r);
    }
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
    const std::vector<READING> readings = read_all(d, text, n);
    const std::size_t best = best_reading(readings);
    if (best == readings.size()) {
        out.verdict = VERDICT::NO_LETTERS;  // no section of the data file reads letters
        return out;
    }
    weigh(d, readings, best, out);
    if (out.letters == 0)
        out.verdict = VERDICT::NO_LETTERS;
    else if (out.letters < MIN_LETTERS)
        out.verdict = VERDICT::TOO_SHORT;
    return out;
}

}  // namespace tavo
