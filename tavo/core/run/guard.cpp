#include "guard.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "detect.h"
#include "error.h"
#include "ini_reader.h"
#include "run_state.h"
#include "select.h"

namespace tavo {

namespace {

// The start of a file read ahead, into the recoding's own input buffer,
// where its first read puts it: a small file is judged whole before any
// new file is made. The text judged: from the line of the first byte above
// ASCII on, 16 KiB, some thousands of letters, far more than detection
// needs to be sure; the readings that stay level with the best one (1251
// and PT 154 over Russian) are read to its end, so more would cost time
// (64 KiB took 3 ms) and tell nothing.
constexpr std::size_t AHEAD_SIZE = GUARD_AHEAD_SIZE;
constexpr std::size_t SAMPLE_SIZE = std::size_t{16} << 10;
// How sure detection must be of another reading, and how unsure of the
// run's (below 1 - NEAR_CERTAIN).
constexpr double NEAR_CERTAIN = 0.99;
// Where the complete data file is, for a file that reads as UTF-8 where the
// data file has no section for it.
constexpr const char* COMPLETE_DATA_FILE = "the packages' tavo.ini, data/unicode.ini in the source";

// Static, so that nothing is taken for it before a file needs it, and
// nothing at all while a new file exists.
alignas(64) std::uint8_t SAMPLE[SAMPLE_SIZE];

// The names of the sections judged by, kept once the detector is built
// from their lists: all that a refusal reads of them.
SECTION_NAMES NAMES[MAX_SECTIONS];

struct GUARD {
    bool on = false;
    std::string ini;
    // The detector, built once for the run from the sections selection read
    // (GUARD_SECTIONS, or GUARD_SECTIONS_SO_FAR and read on), or where it
    // could not be, from those the guard reads itself as a file needs it
    // (only a run whose destination names the source's descriptor is in
    // place unforeseen), and the names of those sections, in NAMES.
    std::span<const SECTION_NAMES> sections;
    std::unique_ptr<DETECTOR> detector;
    // The sections selection read of one run's data file, which stands
    // open behind them until they are read on (GUARD_SECTIONS_SO_FAR).
    SECTIONS_LISTS* so_far = nullptr;
    CODEPAGE* record = nullptr;
    bool read_on = false;
    // The file being looked at.
    bool watching = false;
    bool judged = false;
    std::string name;
    std::uint8_t* ahead = nullptr;
    std::size_t ahead_len = 0, ahead_pos = 0;
    char src_id[ID_LEN + 1] = {};  // the run reads the file as the first section that lists it
    bool begun = false;            // the sample has begun: a byte above ASCII was read
    std::size_t filled = 0;
    // Weighed already, from the start read ahead: whether the guard refuses,
    // and why.
    bool weighed = false, refusing = false;
    DETECTION found;
    std::size_t run = 0;
};
GUARD G;
// The guard's own reading of the data file, beside the run's.
DOS_TEXT GUARD_TEXT;

// The first byte above ASCII in p[0..n), or n; whole blocks of ASCII pass
// by one test each.
std::size_t first_high(const std::uint8_t* p, std::size_t n) {
    constexpr std::size_t BLOCK = 64;
    std::size_t i = 0;
    for (; i + BLOCK <= n; i += BLOCK) {
        unsigned high = 0;
        for (std::size_t k = 0; k < BLOCK; ++k) high |= p[i + k];
        if (high & 0x80) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// Where the sample begins in p[0..n), or n: the line of its first byte
// above ASCII, as far as p holds it.
std::size_t sample_start(const std::uint8_t* p, std::size_t n) {
    std::size_t i = first_high(p, n);
    if (i == n) return n;
    while (i > 0 && p[i - 1] != '\n') --i;
    return i;
}

void take(const std::uint8_t* p, std::size_t n) {
    if (G.filled == SAMPLE_SIZE) return;
    if (!G.begun) {
        const std::size_t i = sample_start(p, n);
        if (i == n) return;
        G.begun = true;
        p += i;
        n -= i;
    }
    const std::size_t k = std::min(n, SAMPLE_SIZE - G.filled);
    std::memcpy(SAMPLE + G.filled, p, k);
    G.filled += k;
}

// The data file's sections where the guard has no detector: read from its
// start, through a text of the guard's own, so that what the run reads of
// the data file stays where it stands. A fault behind the sections the run
// selected is none of the run's (a run never reads so far): the guard
// judges by the whole sections before it.
std::span<const SECTION_LISTS> read_sections() {
    SECTIONS.count = 0;
    if (!open_dos_file(GUARD_TEXT, G.ini)) return {};
    const READING_FROM reading(GUARD_TEXT);
    try {
        DEFAULT_PARAMS();
        READ_SECTIONS_LISTS(SECTIONS, PASSING_RECORD, [](const CODEPAGE&) {});
    } catch (const RUN_FAILED&) {  // the sections before the fault are kept
    } catch (...) {
        close_dos_text(GUARD_TEXT);
        throw;
    }
    close_dos_text(GUARD_TEXT);
    return SECTIONS.read();
}

// The detector built from the sections, and their names: the guard's
// together, or not at all, so that a judgment cut short (no memory) leaves
// nothing half made for the next file to judge by.
void adopt(std::span<const SECTION_LISTS> sections) {
    auto detector = std::make_unique<DETECTOR>();
    build_detector(sections, *detector);
    // Detection's own working memory, taken and given back once here: the
    // judgment of a large file comes once its new file exists, when nothing
    // should be taken anew, and the allocator serves the same sizes again
    // from what was given back.
    static constexpr std::uint8_t WORD[] = {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0x20, 0xEC, 0xE8, 0xF0};
    (void)detect_text(*detector, WORD, sizeof WORD);
    std::copy(sections.begin(), sections.end(), NAMES);
    G.sections = {NAMES, sections.size()};
    G.detector = std::move(detector);
}

// The detector, where the guard has none yet: a run's sections are read on
// once, whatever a build cut short leaves.
void prepare() {
    if (G.detector) return;
    if (!G.so_far) return adopt(read_sections());
    if (!G.read_on) READ_ON_SECTIONS(*G.so_far, *G.record);
    G.read_on = true;
    adopt(G.so_far->read());
}

// The refusal names what detection found and the option that reads the
// file so; UTF-8 that the data file has no section for, the complete data
// file, which has.
[[noreturn]] void refuse(const DETECTION& found, const SECTION_NAMES& run) {
    CAUSE cause;
    cause.add(G.name).add(": ");
    const char* best = found.section == NO_SECTION ? "UTF-8" : G.sections[found.section].name;
    if (found.verdict == VERDICT::NOT_CYRILLIC) {
        cause.add("not Cyrillic text, not ").add(run.name).add(";");
    } else {
        cause.add("reads as ").add(best).add(" (");
        cause.add(static_cast<std::uint64_t>(found.sure * 100)).add("% sure), not as ").add(run.name);
        if (found.section == NO_SECTION)
            cause.add("; the complete data file (").add(COMPLETE_DATA_FILE).add(") reads it with -8");
        else
            cause.add("; -").add(G.sections[found.section].ids[0]).add(" reads it as ").add(best);
    }
    if (found.verdict != VERDICT::NOT_CYRILLIC) cause.add(",");
    ERROR_EXIT(REASON::INVALID_PARAMS, cause.add(" --force recodes it all the same"));
}

// How many characters of the sample are above ASCII: the evidence that a
// text is of another script (a word or two, as "ёж" alone, is too short to
// tell). In UTF-8 a character is a lead byte and what follows it.
std::size_t characters_above_ascii(const std::uint8_t* sample, std::size_t filled, bool utf8) {
    const unsigned least = utf8 ? 0xC0 : 0x80;
    std::size_t n = 0;
    for (std::size_t i = 0; i < filled; ++i) n += sample[i] >= least;
    return n;
}

// A section read byte by byte whose letters are above ASCII: a one-byte
// Cyrillic codepage.
bool one_byte_cyrillic(const DETECTOR& detector, std::size_t s) {
    const SECTION_READER& r = detector.readers[s];
    return r.candidate && !r.by_sequences;
}

// Weighs the sample sample[0..n) through `detector`: whether the guard
// refuses, with what detection found and the run's section in G.
bool weigh(const DETECTOR& detector, const std::uint8_t* sample, std::size_t n) {
    G.run = FIRST_LISTING(G.sections, G.src_id, [](const SECTION_NAMES& cp) -> const SECTION_NAMES& { return cp; });
    if (G.run == G.sections.size()) return false;
    const std::size_t run = G.run;
    const DETECTION& found = G.found = detect_text(detector, sample, n);
    if (found.verdict == VERDICT::NOT_CYRILLIC && one_byte_cyrillic(detector, run) &&
        characters_above_ascii(sample, n, found.utf8) >= GUARD_LETTERS)
        return true;
    // The run's own reading below 1% and another one near certain; readings
    // that differ in a letter or two (KOI8-U and KOI8-R) are weighed as
    // such, so one of them is near certain where it should be.
    const double own = run < found.chance.size() ? found.chance[run] : 0;
    return found.verdict == VERDICT::DECIDED && found.letters >= GUARD_LETTERS && own < 1 - NEAR_CERTAIN &&
           found.sure >= NEAR_CERTAIN && !(found.same >> run & 1);
}

// One run's file whose start holds the whole sample is weighed before any
// of its output is written, by a detector built in `spare` past the lists
// it is built from (those pages are the output's next, so the detector
// costs no memory of its own). False where it does not fit there; the data
// file has been read on all the same.
bool weigh_ahead(std::size_t start, std::span<std::uint8_t> spare) {
    if (!G.read_on) READ_ON_SECTIONS(*G.so_far, *G.record);
    G.read_on = true;
    const std::span<const SECTION_LISTS> sections = G.so_far->read();
    std::uint8_t* at = std::max({spare.data(), reinterpret_cast<std::uint8_t*>(G.record + 1),
                                 reinterpret_cast<std::uint8_t*>(G.so_far->lists + G.so_far->count)});
    at += (alignof(DETECTOR) - reinterpret_cast<std::uintptr_t>(at) % alignof(DETECTOR)) % alignof(DETECTOR);
    std::uint8_t* const end = spare.data() + spare.size();
    if (at + sizeof(DETECTOR) > end) return false;
    std::copy(sections.begin(), sections.end(), NAMES);
    G.sections = {NAMES, sections.size()};
    DETECT_ARENA arena{at + sizeof(DETECTOR), at + sizeof(DETECTOR), end};
    struct PLACED {
        DETECTOR* detector;
        ~PLACED() { detector->~DETECTOR(); }
    } placed{new (at) DETECTOR(&arena)};
    build_detector(sections, *placed.detector);
    G.refusing = weigh(*placed.detector, G.ahead + start, SAMPLE_SIZE);
    G.weighed = true;
    return true;
}

}  // namespace

void GUARD_ON(const std::string& ini) {
    G.on = true;
    G.ini = ini;
    G.sections = {};
    G.detector.reset();
    G.so_far = nullptr;
}

void GUARD_OFF() { G.on = false; }

bool GUARD_IS_ON() { return G.on; }

// Where memory runs out, the guard reads the sections again as a file
// needs them, and memory runs out there or not, as for any file.
void GUARD_SECTIONS(std::span<const SECTION_LISTS> sections) {
    G.sections = {};
    G.detector.reset();
    G.so_far = nullptr;
    try {
        adopt(sections);
    } catch (const std::bad_alloc&) {
    }
}

void GUARD_SECTIONS_SO_FAR(SECTIONS_LISTS& so_far, CODEPAGE& record) {
    G.sections = {};
    G.detector.reset();
    G.so_far = &so_far;
    G.record = &record;
    G.read_on = false;
}

void GUARD_LEAVE() {
    G.watching = G.begun = G.weighed = G.refusing = false;
    G.ahead = nullptr;
    G.ahead_len = G.ahead_pos = G.filled = 0;
}

void GUARD_BEGIN(host::IN_FILE& in, const std::string& name, const char* src_id, std::uint8_t* ahead,
                 std::size_t room, std::span<std::uint8_t> spare) {
    GUARD_LEAVE();
    G.watching = G.on;
    G.judged = false;
    if (!G.watching) return;
    G.name = name;
    std::memcpy(G.src_id, src_id, sizeof G.src_id);
    G.ahead = ahead;
    const std::size_t size = std::min(room, AHEAD_SIZE);
    bool ended = false;
    while (!ended && G.ahead_len < size) {
        const long long got = host::read_source(in, ahead + G.ahead_len, size - G.ahead_len);
        if (got < 0) ERROR_EXIT(REASON::READ_SOURCE, name, host::failure_text());
        ended = got == 0;
        G.ahead_len += static_cast<std::size_t>(got);
    }
    const std::size_t start = sample_start(ahead, G.ahead_len);
    const bool whole_sample = G.ahead_len - start >= SAMPLE_SIZE;
    if (ended || !G.so_far || G.detector || !whole_sample || !weigh_ahead(start, spare)) take(ahead, G.ahead_len);
    if (ended)
        GUARD_JUDGE();
    else if (!G.weighed)
        prepare();  // now, for nothing is taken once the new file exists
    if (G.so_far) close_dos_text(INI_FIL);  // read on, or never to be
}

// The first read lands where the bytes were read ahead, and takes them all
// where it may: nothing moves.
std::size_t GUARD_AHEAD(std::uint8_t* buf, std::size_t n) {
    const std::size_t k = std::min(n, G.ahead_len - G.ahead_pos);
    if (k > 0 && buf != G.ahead + G.ahead_pos) std::memmove(buf, G.ahead + G.ahead_pos, k);
    G.ahead_pos += k;
    return k;
}

void GUARD_TAKE(const std::uint8_t* bytes, std::size_t n) {
    if (G.watching && !G.judged && !G.weighed) take(bytes, n);
}

void GUARD_JUDGE() {
    if (!G.watching || G.judged) return;
    G.judged = true;
    if (!G.weighed) {
        if (G.filled == 0) return;  // ASCII alone reads the same in every codepage
        prepare();
        G.refusing = weigh(*G.detector, SAMPLE, G.filled);
    }
    if (G.refusing) refuse(G.found, G.sections[G.run]);
}

}  // namespace tavo
