#include "detect_run.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "ascii.h"
#include "console.h"
#include "detect.h"
#include "error.h"
#include "host.h"
#include "recode.h"
#include "run_state.h"
#include "select.h"
#include "shown.h"

namespace tavo {

namespace {

// The file `-` stands for.
const std::string STANDARD_INPUT = "/dev/stdin";

// What a section writes for what it lacks, its tables kept as far as they
// hold anything: --auto may take any section as its source, and the
// fallbacks, most of a record, are empty but in the UTF-8 section.
struct SECTION_REST {
    std::vector<char> standin;
    LETTER unknown;
    bool has_unknown;
    char encoding[ID_LEN + 1];
    std::vector<char> fallback;
};

// bytes[0..n) as far as the last that is not 0.
std::vector<char> trimmed(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const char*>(bytes);
    while (n > 0 && p[n - 1] == '\0') --n;
    return std::vector<char>(p, p + n);
}

SECTION_REST rest_of(const CODEPAGE& cp) {
    SECTION_REST rest;
    rest.standin = trimmed(cp.standin, sizeof cp.standin);
    std::memcpy(rest.unknown, cp.unknown, sizeof rest.unknown);
    rest.has_unknown = cp.has_unknown;
    std::memcpy(rest.encoding, cp.encoding, sizeof rest.encoding);
    rest.fallback = trimmed(cp.fallback, sizeof cp.fallback);
    return rest;
}

// A table of n bytes, from what was kept of it.
void untrimmed(void* table, std::size_t n, const std::vector<char>& kept) {
    std::memset(table, 0, n);
    if (!kept.empty()) std::memcpy(table, kept.data(), kept.size());
}

// The record as the data file's reading left it.
void restore(const SECTION_LISTS& lists, const SECTION_REST& rest, CODEPAGE& cp) {
    static_cast<SECTION_LISTS&>(cp) = lists;
    untrimmed(cp.standin, sizeof cp.standin, rest.standin);
    std::memcpy(cp.unknown, rest.unknown, sizeof cp.unknown);
    cp.has_unknown = rest.has_unknown;
    std::memcpy(cp.encoding, rest.encoding, sizeof cp.encoding);
    untrimmed(cp.fallback, sizeof cp.fallback, rest.fallback);
}

// The lists of the data file's sections (in SECTIONS), what each writes for
// what it lacks where `rests`, and their readers, taken before any file is
// read. Memory that runs out once the sections are read is memory for
// reading the files, not a fault of the data file. The sections pass
// through the recoding's buffers, and each file's start is read there, for
// --auto's recoding reads it again.
struct DETECTION_SETUP {
    std::vector<SECTION_REST> rests;
    std::unique_ptr<DETECTOR> detector;
    std::uint8_t* text = RECODE_ROOM().data();  // only what is read is touched
    static_assert(DETECT_READ <= RECODE_ROOM_SIZE);

    explicit DETECTION_SETUP(bool keep_rests) {
        READ_SECTIONS_LISTS(SECTIONS, *new (text) CODEPAGE, [&](const CODEPAGE& cp) {
            if (keep_rests) rests.push_back(rest_of(cp));
        });
        STAGE = REASON::OPEN_SOURCE;
        detector = std::make_unique<DETECTOR>();
        build_detector(SECTIONS.read(), *detector);
    }
    std::span<const SECTION_LISTS> sections() const { return SECTIONS.read(); }
};

// The first DETECT_READ bytes of a file, and whether it was a file whose
// size is known (which can be read again from its start). False when it
// cannot be opened or read, or is `regular_only` and no regular file.
bool read_start(const std::string& name, std::uint8_t* text, std::size_t& n, bool& measured,
                bool regular_only = false) {
    host::IN_FILE in;
    if (!host::open_source(name, in, regular_only)) return false;
    measured = in.measured;
    n = 0;
    while (n < DETECT_READ) {
        const long long got = host::read_source(in, text + n, DETECT_READ - n);
        if (got < 0) {
            host::close_source(in);
            return false;
        }
        if (got == 0) break;
        n += static_cast<std::size_t>(got);
    }
    host::close_source(in);
    return true;
}

// The figure shown for a chance: whole percents, rounded down, so that
// 100% means the model saw no other reading within reach (`sure` is 0 to 1).
std::string percent(double sure) { return std::to_string(static_cast<int>(sure * 100)) + "%"; }

// Charset names of the IANA registry (names and aliases) that a data file's
// identifiers may be, in lower case.
constexpr const char* IANA_NAMES[] = {
    "utf-8",        "us-ascii",     "ibm866",     "cp866",      "866",        "windows-1251",  "koi8-r",
    "koi8-u",       "iso-8859-5",   "iso_8859-5", "cyrillic",   "ibm855",     "cp855",         "855",
    "ptcp154",      "pt154",        "cp154",      "kz-1048",    "rk1048",     "strk1048-2002", "windows-1250",
    "windows-1252", "windows-1253", "iso-8859-1", "iso-8859-2", "iso-8859-7", "ibm437",        "cp437",
    "437",          "ibm850",       "cp850",      "850",        "ibm852",     "cp852",         "852",
    "macintosh",    "utf-16",       "utf-16le",   "utf-16be",
};

bool iana(const char* id) {
    std::string low(id);
    for (char& c : low) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const char* name : IANA_NAMES)
        if (low == name) return true;
    return false;
}

// The identifier a section is shown with: its first that is an IANA name,
// else its first.
const char* shown_id(const SECTION_LISTS& cp) {
    for (const auto& id : cp.ids)
        if (id[0] != '\0' && iana(id)) return id;
    return cp.ids[0];
}

std::string detection_line(const std::string& name, const DETECTION& found, const SECTION_LISTS* sections) {
    const std::string head = shown(name) + ": ";
    if (found.verdict == VERDICT::NOT_CYRILLIC)
        return head + VERDICT_TEXT[static_cast<int>(found.verdict)] + "\n";
    if (undecided(found.verdict))
        return head + "undecided: " + VERDICT_TEXT[static_cast<int>(found.verdict)] + "\n";
    const std::string sure = ", " + percent(found.sure) + " sure\n";
    if (found.section == NO_SECTION) return head + "UTF-8 (no section in this data file)" + sure;
    const SECTION_LISTS& cp = sections[found.section];
    return head + shown(cp.name) + " (" + shown(shown_id(cp)) + ")" + sure;
}

}  // namespace

void DETECT_SCREEN(int count, const char* const* files) {
    CONSOLE_SILENCE();  // the report is its lines alone, --quiet or not
    if (count < 1) ERROR_EXIT(REASON::INVALID_PARAMS, "--detect", "no file to read");
    DETECTION_SETUP setup(false);
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = files[i];
        std::size_t n = 0;
        bool measured = false;
        if (!read_start(name == "-" ? STANDARD_INPUT : name, setup.text, n, measured)) {
            ERROR_LINE(REASON::OPEN_SOURCE, shown(name) + ": " + host::failure_text());
            status = 1;
            continue;
        }
        const DETECTION found = detect_text(*setup.detector, setup.text, n);
        if (undecided(found.verdict)) status = 1;
        host::stream_write(host::STREAM::OUTPUT, detection_line(name, found, SECTIONS.lists));
    }
    SCREEN_EXIT(status);
}

namespace {

std::unique_ptr<DETECTION_SETUP> AUTO;
std::size_t AUTO_DST = 0;

// The codeset of the user's locale, lower-cased, "utf8" as "utf-8"; empty
// where the locale names none.
std::string locale_codeset() {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        locale = std::getenv(name);
        if (locale && *locale) break;
    }
    if (!locale) return "";
    const std::string_view text = locale;
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return "";
    std::string codeset(text.substr(dot + 1, text.find('@', dot) - dot - 1));
    lower_ascii(codeset);
    return codeset == "utf8" ? "utf-8" : codeset;
}

// The identifier of a section that equals `codeset` without case, or null.
const char* listed_without_case(std::span<const SECTION_LISTS> sections, const std::string& codeset) {
    for (const SECTION_LISTS& cp : sections)
        for (const auto& id : cp.ids) {
            std::string lowered = id;
            lower_ascii(lowered);
            if (!codeset.empty() && lowered == codeset) return id;
        }
    return nullptr;
}

}  // namespace

SELECTION AUTO_START(SELECTION asked, bool named_dst) {
    AUTO = std::make_unique<DETECTION_SETUP>(true);
    if (!named_dst)
        if (const char* id = listed_without_case(AUTO->sections(), locale_codeset()))
            std::memcpy(asked.dst_id, id, sizeof asked.dst_id);
    AUTO_DST = FIRST_LISTING(AUTO->sections(), asked.dst_id,
                             [](const SECTION_LISTS& cp) -> const SECTION_LISTS& { return cp; });
    if (AUTO_DST == AUTO->sections().size())
        ERROR_EXIT(REASON::INVALID_PARAMS, shown(asked.dst_id) + ": no codepage section lists it");
    return asked;
}

AUTO_FOUND AUTO_CODEPAGES(const SELECTION& asked, CODEPAGE* first, CODEPAGE* second, SELECTION& selected,
                          std::string& line) {
    DETECTION_SETUP& setup = *AUTO;
    std::size_t n = 0;
    bool measured = false;
    // A FIFO is refused before it is read, which would wait for a writer.
    const bool read = read_start(NAME_SRC, setup.text, n, measured, true);
    if ((!read && host::not_regular()) || (read && !measured && n > 0))
        ERROR_EXIT(REASON::INVALID_PARAMS, NAME_SRC + ": --auto reads its source twice: a regular file only");
    if (!read) ERROR_EXIT(REASON::OPEN_SOURCE, NAME_SRC, host::failure_text());
    const DETECTION found = detect_text(*setup.detector, setup.text, n);
    // The recoding reads the file again through the same buffers, touching
    // half of what detection read or less: what the text took is given back
    // first, so that the run never holds both.
    host::give_back_pages(setup.text, DETECT_READ);
    const std::string head = shown(NAME_SRC) + ": ";
    const AUTO_FOUND left = AUTO_FOUND::LEFT;
    if (found.verdict == VERDICT::ONLY_ASCII || found.verdict == VERDICT::EMPTY) {
        line = head + (n == 0 ? "empty" : "plain ASCII") + ", left as it is.\n";
        return left;
    }
    if (found.verdict == VERDICT::NOT_CYRILLIC) {
        line = head + "not Cyrillic text, left as it is.\n";
        return left;
    }
    if (found.verdict != VERDICT::DECIDED) {
        line = head + "codepage undecided: " + VERDICT_TEXT[static_cast<int>(found.verdict)];
        return AUTO_FOUND::UNDECIDED;
    }
    if (found.section == NO_SECTION) {
        line = head + "reads as UTF-8, which the data file has no section for";
        return AUTO_FOUND::UNDECIDED;
    }
    const SECTION_LISTS& dst = SECTIONS.lists[AUTO_DST];
    if (found.same >> AUTO_DST & 1) {
        line = head + "already " + shown(dst.name) + ", left as it is.\n";
        return left;
    }
    restore(SECTIONS.lists[found.section], setup.rests[found.section], *first);
    restore(dst, setup.rests[AUTO_DST], *second);
    selected = asked;
    selected.src = first;
    selected.dst = second;
    ORDER_SELECTED(*selected.src, *selected.dst);
    return AUTO_FOUND::RECODE;
}

}  // namespace tavo
