#include "cmd_params.h"

#include <cstring>
#include <string>
#include <string_view>

#include "ascii.h"
#include "console.h"
#include "error.h"
#include "host.h"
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
    lower_ascii(out);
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

}  // namespace

LONG_WORD LONG_OPTION(int argc, const char* const* argv) {
    if (argc < 2) return LONG_WORD::NONE;
    const std::string_view word = argv[1];
    const LONG_WORD long_word = word == "--help"      ? LONG_WORD::HELP
                                : word == "--version" ? LONG_WORD::VERSION
                                : word == "--list"    ? LONG_WORD::LIST
                                                      : LONG_WORD::NONE;
    if (long_word != LONG_WORD::NONE && argc > 2) invalid();
    return long_word;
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

}  // namespace tavo
