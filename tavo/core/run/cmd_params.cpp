#include "cmd_params.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ascii.h"
#include "console.h"
#include "error.h"
#include "host.h"
#include "run_state.h"
#include "shown.h"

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

// The lines of --help above and below the long options and the list of
// codepages.
constexpr std::string_view LONG_USAGE =
    "Usage: tavo [--quiet] [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>]\n"
    "       tavo [--quiet] --each [/<src_cp> [/<dst_cp>]] <file>...\n"
    "       tavo [--quiet] --auto [/<dst_cp>] <src_file> [<dst_file>]\n"
    "       tavo --detect <file>... | --check [<data_file>]\n"
    "       tavo --help | --version | --list\n"
    "\n"
    "The first option names the source codepage, the second the destination,\n"
    "each by one of its identifiers below; options also begin with \"-\".\n";
constexpr std::string_view LONG_NAMES =
    "One file name is recoded in place. Two names are the source and the\n"
    "destination, which is written over: a pattern that matches two files\n"
    "recodes the first into the second. To recode many files, each in place,\n"
    "use --each.\n"
    "\n";
constexpr std::string_view LONG_EXAMPLES =
    "\n"
    "Examples: tavo -k -w koi_text.txt win_text.txt\n"
    "          tavo win_html.htm\n"
    "          tavo --each -k -w *.txt\n"
    "          ... | tavo -w -d /dev/stdin /dev/stdout | ...\n"
    "\n"
    "The complete data file, with UTF-8, KOI8-U, ISO 8859-5 and six more, every\n"
    "character of each and a stand-in for what each lacks, is installed beside\n"
    "the program as tavo.ini by cmake --install and by the packages, and is\n"
    "data/unicode.ini in the source.\n"
    "More: man tavo, TAVO.TXT.\n";

// What the words behind a report are: none may follow it, or they are its
// files.
enum class BEHIND { NOTHING, FILES };

// Format of a row: the word as typed; what it does (a flag it sets, or the
// report it asks for, or, with neither, the end of the long options); what
// may follow a report; its line on the help screen.
struct LONG_ROW {
    std::string_view word;
    bool LONG_OPTIONS::*flag;
    LONG_WORD report;
    BEHIND behind;
    std::string_view help;
};

constexpr LONG_ROW LONG_ROWS[] = {
    {"--each", &LONG_OPTIONS::each, LONG_WORD::NONE, BEHIND::NOTHING,
     "recode each file named after it in place, a line each"},
    {"--auto", &LONG_OPTIONS::automatic, LONG_WORD::NONE, BEHIND::NOTHING,
     "the source codepage is the one --detect finds"},
    {"--quiet", &LONG_OPTIONS::quiet, LONG_WORD::NONE, BEHIND::NOTHING, "show nothing but error lines"},
    {"--strict", &LONG_OPTIONS::strict, LONG_WORD::NONE, BEHIND::NOTHING,
     "a character lost is an error that says where, no file made"},
    {"--detect", nullptr, LONG_WORD::DETECT, BEHIND::FILES, "the codepage that reads each file best"},
    {"--check", nullptr, LONG_WORD::CHECK, BEHIND::FILES, "what can never work in a data file, line by line"},
    {"--help", nullptr, LONG_WORD::HELP, BEHIND::NOTHING, "this screen; tavo /? shows the short one"},
    {"--version", nullptr, LONG_WORD::VERSION, BEHIND::NOTHING, "the banner alone"},
    {"--list", nullptr, LONG_WORD::LIST, BEHIND::NOTHING, "the data file that was read and its codepages"},
    {"--", nullptr, LONG_WORD::NONE, BEHIND::NOTHING, "the end of the long options"},
};

// The help screen's column of long options.
constexpr std::size_t LONG_WORD_WIDTH = 12;

const LONG_ROW* long_row(std::string_view word) {
    for (const LONG_ROW& row : LONG_ROWS)
        if (word == row.word) return &row;
    return nullptr;
}

[[noreturn]] void invalid(std::string_view name, std::string_view why) {
    ERROR_EXIT(REASON::INVALID_PARAMS, name, why);
}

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
// no identifier. One that looks like a full path is most likely a file that
// is not there.
void store_option(char (&param)[ID_LEN + 1], std::string_view examined, const char* typed) {
    const std::string_view text = examined.substr(1);
    if (text.size() > ID_LEN && typed[0] == '/')
        invalid(typed, "no such file, and too long for a codepage option");
    if (text.size() > ID_LEN) {
        CAUSE cause;
        cause.add(typed).add(": too long for a codepage option, of ").add(std::uint64_t{ID_LEN});
        ERROR_EXIT(REASON::INVALID_PARAMS, cause.add(" characters at most"));
    }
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
    if (argc - first > 1) invalid(argv[first + 1], "more than two file names; for many, use --each");
    NAME_SRC = std::move(source);
    NAME_DST = argc - first == 1 ? std::string(argv[first]) : NAME_SRC;
}

bool is_help_word(std::string_view text) { return text == "?" || text == "h" || text == "help"; }

}  // namespace

LONG_OPTIONS READ_LONG_OPTIONS(int argc, const char* const* argv) {
    LONG_OPTIONS options;
    for (int i = 1; i < argc; ++i) {
        const LONG_ROW* row = long_row(argv[i]);
        if (!row) break;
        options.used = i;
        if (row->flag) options.*row->flag = true;
        if (!row->flag && row->report == LONG_WORD::NONE) break;  // "--"
        if (row->report == LONG_WORD::NONE) continue;
        options.report = row->report;
        if (row->behind == BEHIND::FILES) break;
        if (i + 1 < argc) {
            CAUSE cause;
            ERROR_EXIT(REASON::INVALID_PARAMS,
                       cause.add(argv[i + 1]).add(": ").add(row->word).add(" takes no arguments"));
        }
    }
    if (options.each && options.automatic) invalid("--auto", "not with --each");
    return options;
}

SELECTION CMD_PARAMS(int argc, const char* const* argv, SELECTION asked) {
    if (argc < 2) TIP_SCREEN();
    const std::string first = lowered(argv[1]);
    if (!is_option(first, argv[1])) {
        store_files(argc, argv, 2, examined_name(argv[1]));
        return asked;
    }
    store_option(asked.src_id, first, argv[1]);
    if (argc == 2) {
        if (is_help_word(asked.src_id)) HELP_SCREEN();
        invalid(argv[1], "a codepage option with no file to recode");
    }
    const std::string second = lowered(argv[2]);
    if (!is_option(second, argv[2])) {
        store_files(argc, argv, 3, examined_name(argv[2]));
        return asked;
    }
    store_option(asked.dst_id, second, argv[2]);
    // Behind two options every argument is a file argument, taken as typed.
    if (argc < 4) invalid(argv[2], "two codepage options with no file to recode");
    store_files(argc, argv, 4, argv[3]);
    return asked;
}

// The same options as the plain command line; every file is taken
// as typed.
EACH_COMMAND EACH_PARAMS(int argc, const char* const* argv, SELECTION asked) {
    int next = 1;
    for (auto* id : {&asked.src_id, &asked.dst_id}) {
        if (next == argc) break;
        const std::string examined = lowered(argv[next]);
        if (!is_option(examined, argv[next])) break;
        store_option(*id, examined, argv[next]);
        ++next;
    }
    if (next == argc) invalid("--each", "no file to recode");
    return {asked, next};
}

std::vector<std::string_view> LONG_WORDS() {
    std::vector<std::string_view> words;
    for (const LONG_ROW& row : LONG_ROWS) words.push_back(row.word);
    return words;
}

void TIP_SCREEN() {
    CONSOLE_WRITE(std::string(USAGE_LINE) + std::string(TIP_LINE));
    SCREEN_EXIT();
}

void HELP_SCREEN() {
    CONSOLE_WRITE(std::string(USAGE_LINE) + std::string(HELP_TEXT));
    SCREEN_EXIT();
}

void LONG_HELP_SCREEN(const std::string& ini, std::string_view list, const SELECTION& defaults) {
    std::string text(LONG_USAGE);
    text.append("Without them the data file's [default] decides: ").append(shown(defaults.src_id));
    text.append(" to ").append(shown(defaults.dst_id)).append(".\n");
    text += LONG_NAMES;
    for (const LONG_ROW& row : LONG_ROWS) {
        text.append(2, ' ').append(row.word).append(LONG_WORD_WIDTH - row.word.size(), ' ');
        text.append(row.help).append(1, '\n');
    }
    text.append("\nCodepages of ").append(shown(ini)).append(":\n").append(list);
    text += LONG_EXAMPLES;
    CONSOLE_WRITE(text);
    SCREEN_EXIT();
}

}  // namespace tavo
