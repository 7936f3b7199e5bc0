#include "cmd_params.h"

#include <cstring>
#include <string>
#include <string_view>

#include "console.h"
#include "error.h"
#include "host.h"
#include "ini_reader.h"
#include "run_state.h"

namespace tavo {

namespace {

constexpr std::string_view USAGE_LINE = "Usage: tavo [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>]\n";
constexpr std::string_view TIP_LINE = "Help: tavo /?, tavo /h, tavo /help\n";

constexpr std::string_view HELP_TEXT =
    "\n"
    "Examples: tavo -k -w koi_text.txt win_text.txt\n"
    "          tavo win_html.htm\n"
    "\n"
    "Standart keywords:\n"
    "Translit ..................................... 0,T,TRANS,TRANSLIT\n"
    "Dos 866 codepage ............. 1,D,DOS,DOS866,866,CP866,ALT,O,OS2\n"
    "Windows 1251 codepage ....... 2,W,WIN,WINDOWS,WIN1251,1251,CP1251\n"
    "Unix Koi8 codepage ........................ 3,K,KOI8,KOI8R,U,UNIX\n"
    "This Help Screen ....................................... ?,H,HELP\n"
    "\n"
    "For more help see TAVO.TXT\n";

[[noreturn]] void invalid() { ERROR_EXIT(REASON::INVALID_PARAMS); }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Full paths on some hosts begin with the option character: one that names
// an existing file, not a folder, is taken as that file.
bool is_option(std::string_view examined, const char* typed) {
    return !examined.empty() && (examined[0] == '/' || examined[0] == '-') &&
           !host::is_path_not_option(typed);
}

// An option's text goes into an identifier field; a longer one can match
// no identifier.
void store_option(char (&param)[ID_LEN + 1], std::string_view examined) {
    const std::string_view text = examined.substr(1);
    if (text.size() > ID_LEN) invalid();
    std::memcpy(param, text.data(), text.size());
    param[text.size()] = '\0';
}

// An examined file argument is lower-cased only where names fold case:
// elsewhere that would open another file, or none.
std::string examined_name(const char* typed) {
    return host::names_fold_case() ? lowered(typed) : std::string(typed);
}

// The file arguments from argv[first] on: one names both files, two name
// the source and the destination.
void store_files(int argc, const char* const* argv, int first, std::string source) {
    const int count = argc - first;
    if (count < 0 || count > 1) invalid();
    NAME_SRC = std::move(source);
    NAME_DST = count == 1 ? std::string(argv[first]) : NAME_SRC;
}

bool is_help_word(std::string_view text) { return text == "?" || text == "h" || text == "help"; }

// A line of the list as wide as the help screen's keyword lines: the name,
// a run of dots, the identifiers; at least three dots between.
constexpr std::size_t LIST_WIDTH = 65;
constexpr std::size_t LIST_MIN_DOTS = 3;

std::string list_line(const CODEPAGE& cp) {
    std::string ids;
    for (const auto& id : cp.ids) {
        if (id[0] == '\0') continue;
        if (!ids.empty()) ids += ',';
        ids += id;
    }
    std::string line = cp.name;
    const std::size_t used = line.size() + ids.size() + 2;
    line.append(1, ' ').append(used + LIST_MIN_DOTS < LIST_WIDTH ? LIST_WIDTH - used : LIST_MIN_DOTS, '.');
    return line.append(1, ' ').append(ids).append(1, '\n');
}

}  // namespace

void LONG_OPTION(int argc, const char* const* argv, const std::string& ini) {
    if (argc < 2) return;
    const std::string_view word = argv[1];
    if (word != "--help" && word != "--version" && word != "--list") return;
    if (argc > 2) invalid();
    if (word == "--help") HELP_SCREEN();
    if (word == "--list") LIST_SCREEN(ini);
    SCREEN_EXIT();  // the banner is the version
}

void CMD_PARAMS(int argc, const char* const* argv) {
    if (argc < 2) TIP_SCREEN();
    const std::string first = lowered(argv[1]);
    if (!is_option(first, argv[1])) return store_files(argc, argv, 2, examined_name(argv[1]));
    store_option(PARAM_SRC, first);
    if (argc == 2) {
        if (is_help_word(PARAM_SRC)) HELP_SCREEN();
        invalid();
    }
    const std::string second = lowered(argv[2]);
    if (!is_option(second, argv[2])) return store_files(argc, argv, 3, examined_name(argv[2]));
    store_option(PARAM_DST, second);
    // Behind two options every argument is a file argument, taken as typed.
    if (argc < 4) invalid();
    store_files(argc, argv, 4, argv[3]);
}

void TIP_SCREEN() {
    CONSOLE_WRITE(std::string(USAGE_LINE) + std::string(TIP_LINE));
    SCREEN_EXIT();
}

void HELP_SCREEN() {
    CONSOLE_WRITE(std::string(USAGE_LINE) + std::string(HELP_TEXT));
    SCREEN_EXIT();
}

// The sections are read as selection reads them, so a fault in any of them
// is "wrong .ini file" here too, and nothing is shown of a broken file.
void LIST_SCREEN(const std::string& ini) {
    std::string text = "Data file: " + ini + "\n\n";
    CODEPAGE cp;
    for (std::size_t n = 0; n < MAX_SECTIONS && MORE_SECTIONS(); ++n) {
        GET_SECTION(cp);
        text += list_line(cp);
    }
    CONSOLE_WRITE(text);
    SCREEN_EXIT();
}

}  // namespace tavo
