#include "detect_run.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "console.h"
#include "detect.h"
#include "error.h"
#include "host.h"
#include "run_state.h"
#include "select.h"
#include "shown.h"

namespace tavo {

namespace {

// The file `-` stands for.
const std::string STANDARD_INPUT = "/dev/stdin";

// The data file's sections and their readers, taken before any file is
// read. Memory that runs out once the sections are read is memory for
// reading the files, not a fault of the data file.
struct DETECTION_SETUP {
    std::vector<CODEPAGE> sections;
    std::unique_ptr<DETECTOR> detector;
    std::unique_ptr<std::uint8_t[]> text;  // left unfilled: only what is read is touched

    DETECTION_SETUP() {
        READ_SECTIONS(sections);
        STAGE = REASON::OPEN_SOURCE;
        detector = std::make_unique<DETECTOR>();
        text.reset(new std::uint8_t[DETECT_READ]);
        build_detector(sections.data(), sections.size(), *detector);
    }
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
const char* shown_id(const CODEPAGE& cp) {
    for (const auto& id : cp.ids)
        if (id[0] != '\0' && iana(id)) return id;
    return cp.ids[0];
}

std::string detection_line(const std::string& name, const DETECTION& found, const CODEPAGE* sections) {
    const std::string head = shown(name) + ": ";
    if (found.verdict == VERDICT::NOT_CYRILLIC)
        return head + VERDICT_TEXT[static_cast<int>(found.verdict)] + "\n";
    if (undecided(found.verdict))
        return head + "undecided: " + VERDICT_TEXT[static_cast<int>(found.verdict)] + "\n";
    const std::string sure = ", " + percent(found.sure) + " sure\n";
    if (found.section == NO_SECTION) return head + "UTF-8 (no section in this data file)" + sure;
    const CODEPAGE& cp = sections[found.section];
    return head + shown(cp.name) + " (" + shown(shown_id(cp)) + ")" + sure;
}

}  // namespace

void DETECT_SCREEN(int count, const char* const* files) {
    CONSOLE_SILENCE();  // the report is its lines alone, --quiet or not
    if (count < 1) ERROR_EXIT(REASON::INVALID_PARAMS, "--detect", "no file to read");
    DETECTION_SETUP setup;
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = files[i];
        std::size_t n = 0;
        bool measured = false;
        if (!read_start(name == "-" ? STANDARD_INPUT : name, setup.text.get(), n, measured)) {
            ERROR_LINE(REASON::OPEN_SOURCE, shown(name) + ": " + host::failure_text());
            status = 1;
            continue;
        }
        const DETECTION found = detect_text(*setup.detector, setup.text.get(), n);
        if (undecided(found.verdict)) status = 1;
        host::stream_write(host::STREAM::OUTPUT, detection_line(name, found, setup.sections.data()));
    }
    SCREEN_EXIT(status);
}

std::vector<const char*> AUTO_ARGUMENTS(int argc, const char* const* argv) {
    std::vector<const char*> args{argv[0]};
    const bool option = argc > 1 && (argv[1][0] == '/' || argv[1][0] == '-') &&
                        !host::is_path_not_option(argv[1]);
    if (argc < 2 || (argc == 2 && option)) ERROR_EXIT(REASON::INVALID_PARAMS, "--auto", "no file to recode");
    if (option) args.push_back("-");
    args.insert(args.end(), argv + 1, argv + argc);
    return args;
}

SELECTION AUTO_CODEPAGES(SELECTION asked, CODEPAGE* first, CODEPAGE* second) {
    DETECTION_SETUP setup;
    std::size_t n = 0;
    bool measured = false;
    // A FIFO is refused before it is read, which would wait for a writer.
    const bool read = read_start(NAME_SRC, setup.text.get(), n, measured, true);
    if ((!read && host::not_regular()) || (read && !measured && n > 0))
        ERROR_EXIT(REASON::INVALID_PARAMS, NAME_SRC + ": --auto reads its source twice: a regular file only");
    if (!read) ERROR_EXIT(REASON::OPEN_SOURCE, NAME_SRC, host::failure_text());
    const DETECTION found = detect_text(*setup.detector, setup.text.get(), n);
    if (found.verdict != VERDICT::DECIDED)
        ERROR_EXIT(REASON::INVALID_PARAMS,
                   NAME_SRC + ": codepage undecided: " + VERDICT_TEXT[static_cast<int>(found.verdict)]);
    if (found.section == NO_SECTION)
        ERROR_EXIT(REASON::INVALID_PARAMS,
                   NAME_SRC + ": reads as UTF-8, which the data file has no section for");
    const std::size_t dst =
        FIRST_LISTING(setup.sections, asked.dst_id, [](const CODEPAGE& cp) -> const CODEPAGE& { return cp; });
    if (dst == setup.sections.size())
        ERROR_EXIT(REASON::INVALID_PARAMS, std::string(asked.dst_id) + ": no codepage section lists it");
    if (found.same >> dst & 1)
        ERROR_EXIT(REASON::INVALID_PARAMS, NAME_SRC + ": reads as " + setup.sections[dst].name + " already");
    *first = setup.sections[found.section];
    *second = setup.sections[dst];
    SELECTION s = asked;
    s.src = first;
    s.dst = second;
    ORDER_SELECTED(*s.src, *s.dst);
    return s;
}

}  // namespace tavo
