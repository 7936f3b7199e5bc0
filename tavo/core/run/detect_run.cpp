#include "detect_run.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ascii.h"
#include "console.h"
#include "detect.h"
#include "error.h"
#include "host.h"
#include "select.h"

namespace tavo {

namespace {

// The data file's sections and their readers, taken before any file is read.
struct DETECTION_SETUP {
    std::vector<CODEPAGE> sections;
    std::unique_ptr<DETECTOR> detector = std::make_unique<DETECTOR>();
    std::unique_ptr<std::uint8_t[]> text{
        new std::uint8_t[DETECT_READ]};  // left unfilled: only what is read is touched

    DETECTION_SETUP() {
        READ_SECTIONS(sections);
        build_detector(sections.data(), sections.size(), *detector);
    }
};

// The first DETECT_READ bytes of a file, and whether it was a file whose
// size is known (which can be read again from its start). False when it
// cannot be opened or read.
bool read_start(const std::string& name, std::uint8_t* text, std::size_t& n, bool& measured) {
    host::IN_FILE in;
    if (!host::open_source(name, in)) return false;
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

std::string detection_line(const std::string& name, const DETECTION& found, const CODEPAGE* sections) {
    if (found.verdict != VERDICT::DECIDED)
        return name + ": undecided: " + VERDICT_TEXT[static_cast<int>(found.verdict)] + "\n";
    const CODEPAGE& cp = sections[found.section];
    return name + ": " + cp.name + " (" + cp.ids[0] + "), " + percent(found.sure) + " sure\n";
}

// The first section that lists the identifier, as selection finds it.
std::size_t listing(const std::vector<CODEPAGE>& sections, const char* id) {
    for (std::size_t s = 0; s < sections.size(); ++s)
        for (const auto& slot : sections[s].ids)
            if (std::strcmp(slot, id) == 0) return s;
    return sections.size();
}

}  // namespace

void DETECT_SCREEN(int count, const char* const* files) {
    if (count < 1) ERROR_EXIT(REASON::INVALID_PARAMS, "--detect", "no file to read");
    CONSOLE_ROUTE(false);
    DETECTION_SETUP setup;
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = files[i];
        std::size_t n = 0;
        bool measured = false;
        if (!read_start(name, setup.text.get(), n, measured)) {
            host::stream_write(host::STREAM::ERRORS, "tavo: " + name + ": can't read source file\n");
            status = 1;
            continue;
        }
        const DETECTION found = detect_text(*setup.detector, setup.text.get(), n);
        if (found.verdict != VERDICT::DECIDED) status = 1;
        CONSOLE_WRITE(detection_line(name, found, setup.sections.data()));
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
const char* listed_without_case(const std::vector<CODEPAGE>& sections, const std::string& codeset) {
    for (const CODEPAGE& cp : sections)
        for (const auto& id : cp.ids) {
            std::string lowered = id;
            lower_ascii(lowered);
            if (!codeset.empty() && lowered == codeset) return id;
        }
    return nullptr;
}

}  // namespace

void AUTO_START(bool named_dst) {
    AUTO = std::make_unique<DETECTION_SETUP>();
    if (!named_dst)
        if (const char* id = listed_without_case(AUTO->sections, locale_codeset()))
            std::memcpy(PARAM_DST, id, sizeof PARAM_DST);
    AUTO_DST = listing(AUTO->sections, PARAM_DST);
    if (AUTO_DST == AUTO->sections.size())
        ERROR_EXIT(REASON::INVALID_PARAMS, std::string(PARAM_DST) + ": no codepage section lists it");
}

AUTO_FOUND AUTO_CODEPAGES(CODEPAGE* first, CODEPAGE* second, std::string& line) {
    DETECTION_SETUP& setup = *AUTO;
    CP_SRC = CP_DST = nullptr;
    std::size_t n = 0;
    bool measured = false;
    if (!read_start(NAME_SRC, setup.text.get(), n, measured))
        ERROR_EXIT(REASON::OPEN_SOURCE, NAME_SRC, host::failure_text());
    if (!measured && n > 0)
        ERROR_EXIT(REASON::INVALID_PARAMS, NAME_SRC + ": --auto reads its source twice: a regular file only");
    const DETECTION found = detect_text(*setup.detector, setup.text.get(), n);
    const CODEPAGE& dst = setup.sections[AUTO_DST];
    if (found.verdict == VERDICT::ONLY_ASCII || found.verdict == VERDICT::EMPTY) {
        line = NAME_SRC + ": " + (n == 0 ? "empty" : "plain ASCII") + ", left as it is.\n";
        return AUTO_FOUND::LEFT;
    }
    if (found.verdict != VERDICT::DECIDED) {
        line = NAME_SRC + ": codepage undecided: " + VERDICT_TEXT[static_cast<int>(found.verdict)];
        return AUTO_FOUND::UNDECIDED;
    }
    if (found.same >> AUTO_DST & 1) {
        line = NAME_SRC + ": already " + dst.name + ", left as it is.\n";
        return AUTO_FOUND::LEFT;
    }
    *first = setup.sections[found.section];
    *second = dst;
    CP_SRC = first;
    CP_DST = second;
    ORDER_SELECTED(*CP_SRC, *CP_DST);
    return AUTO_FOUND::RECODE;
}

}  // namespace tavo
