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
    "Usage: tavo [<flags>] [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>]\n"
    "       tavo [<flags>] --each [/<src_cp> [/<dst_cp>]] <file>...\n"
    "       tavo [<flags>] --auto [/<dst_cp>] <src_file> [<dst_file>]\n"
    "       tavo [<flags>] --auto --each [/<dst_cp>] <file>...\n"
    "       tavo --detect <file>... | --check [<data_file>]\n"
    "       tavo --help | --version | --list\n"
    "\n"
    "The first option names the source codepage, the second the destination,\n"
    "each by one of its identifiers below; options also begin with \"-\".\n";
constexpr std::string_view LONG_NAMES =
    "One file name is recoded in place. Two names are the source and the\n"
    "destination, which is written over: a pattern that matches two files\n"
    "recodes the first into the second. To recode many files, each in place,\n"
    "use --each. A lone \"-\" for a file is standard input as the source and\n"
    "standard output as the destination. In place, a file that detection is\n"
    "sure the source codepage reads wrongly is refused, unless --force.\n"
    "\n"
    "Flags, before the rest:\n";
constexpr std::string_view LONG_EXAMPLES =
    "\n"
    "Examples: tavo -k -w koi_text.txt win_text.txt\n"
    "          tavo win_html.htm\n"
    "          tavo --each -k -w *.txt\n"
    "          tavo --auto --each *.txt\n"
    "          ... | tavo -w -8 - | ...\n"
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
     "from what --detect finds into the one named, else the locale's"},
    {"--quiet", &LONG_OPTIONS::quiet, LONG_WORD::NONE, BEHIND::NOTHING, "show nothing but error lines"},
    {"--strict", &LONG_OPTIONS::strict, LONG_WORD::NONE, BEHIND::NOTHING,
     "a character lost is an error that says where, no file made"},
    {"--force", &LONG_OPTIONS::force, LONG_WORD::NONE, BEHIND::NOTHING,
     "recode in place even a file that surely is in another codepage"},
    {"--detect", nullptr, LONG_WORD::DETECT, BEHIND::FILES, "the codepage that reads each file best"},
    {"--check", nullptr, LONG_WORD::CHECK, BEHIND::FILES, "what can never work in a data file, line by line"},
    {"--help", nullptr, LONG_WORD::HELP, BEHIND::NOTHING, "this screen; tavo /? shows the short one"},
    {"--version", nullptr, LONG_WORD::VERSION, BEHIND::NOTHING, "the banner alone"},
    {"--list", nullptr, LONG_WORD::LIST, BEHIND::NOTHING, "the data file that was read and its codepages"},
    {"--", &LONG_OPTIONS::ended, LONG_WORD::NONE, BEHIND::NOTHING,
     "the end of every option: file names follow, \"-k.txt\" too"},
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

// A file argument as the run uses it: a lone "-" is standard input as the
// source, standard output as the destination.
std::string file_name(std::string_view typed, host::STREAM stream) {
    return typed == "-" ? host::standard_stream_name(stream) : std::string(typed);
}

// The file arguments from argv[first] on: one names both files (a lone
// "-" standard input into standard output), two name the source and the
// destination.
void store_files(int argc, const char* const* argv, int first, const std::string& source) {
    if (argc - first > 1) invalid(argv[first + 1], "more than two file names; for many, use --each");
    NAME_DST = file_name(argc - first == 1 ? std::string_view(argv[first]) : source, host::STREAM::OUTPUT);
    NAME_SRC = file_name(source, host::STREAM::INPUT);
}

bool is_end_of_options(const char* arg) { return std::strcmp(arg, "--") == 0; }

// The codepage options from argv[next] on, at most `most` of them, into
// the source's and the destination's identifiers (the destination's alone
// with `dst_only`); a "--" ends them and is passed over. Returns how many
// were stored; `next` is left at the first file argument.
int read_options(int argc, const char* const* argv, int& next, bool& ended, SELECTION& asked, bool dst_only,
                 int most) {
    int stored = 0;
    char(*params[])[ID_LEN + 1] = {dst_only ? &asked.dst_id : &asked.src_id, &asked.dst_id};
    while (!ended && next < argc) {
        if (is_end_of_options(argv[next])) {
            ended = true;
            ++next;
            break;
        }
        if (stored == most) break;
        const std::string examined = lowered(argv[next]);
        if (!is_option(examined, argv[next])) break;
        store_option(*params[stored], examined, argv[next]);
        ++stored;
        ++next;
    }
    return stored;
}

bool is_help_word(std::string_view text) { return text == "?" || text == "h" || text == "help"; }

}  // namespace

LONG_OPTIONS READ_LONG_OPTIONS(int argc, const char* const* argv) {
    LONG_OPTIONS options;
    for (int i = 1; i < argc && !options.ended; ++i) {
        const LONG_ROW* row = long_row(argv[i]);
        if (!row) break;
        options.used = i;
        if (row->flag) options.*row->flag = true;
        if (row->report == LONG_WORD::NONE) continue;
        options.report = row->report;
        if (row->behind == BEHIND::FILES) break;
        if (i + 1 < argc) {
            CAUSE cause;
            ERROR_EXIT(REASON::INVALID_PARAMS,
                       cause.add(argv[i + 1]).add(": ").add(row->word).add(" takes no arguments"));
        }
    }
    return options;
}

SELECTION CMD_PARAMS(int argc, const char* const* argv, SELECTION asked, bool ended) {
    if (argc < 2) TIP_SCREEN();
    int next = 1;
    const int options = read_options(argc, argv, next, ended, asked, false, 2);
    if (next == argc) {
        if (options == 1 && !ended && is_help_word(asked.src_id)) HELP_SCREEN();
        if (options == 2) invalid(argv[2], "two codepage options with no file to recode");
        if (options == 1) invalid(argv[1], "a codepage option with no file to recode");
        invalid("--", "no file to recode");
    }
    // Behind two options, or behind "--", every argument is taken as typed.
    const bool as_typed = options == 2 || ended;
    store_files(argc, argv, next + 1, as_typed ? std::string(argv[next]) : examined_name(argv[next]));
    return asked;
}

namespace {

// The files of --each from argv[next] on: at least one, and none that is
// standard input, as each is recoded in place.
int each_files(int argc, const char* const* argv, int next) {
    if (next == argc) invalid("--each", "no file to recode");
    for (int i = next; i < argc; ++i)
        if (std::strcmp(argv[i], "-") == 0) invalid("-", "--each recodes files in place, never standard input");
    return next;
}

}  // namespace

// The same options as the plain command line; every file is taken as
// typed.
EACH_COMMAND EACH_PARAMS(int argc, const char* const* argv, SELECTION asked, bool ended) {
    int next = 1;
    read_options(argc, argv, next, ended, asked, false, 2);
    return {asked, each_files(argc, argv, next)};
}

AUTO_COMMAND AUTO_PARAMS(int argc, const char* const* argv, SELECTION asked, bool ended, bool each) {
    int next = 1;
    const bool named_dst = read_options(argc, argv, next, ended, asked, true, 1) == 1;
    if (each) return {asked, each_files(argc, argv, next), named_dst};
    if (next == argc) invalid("--auto", "no file to recode");
    store_files(argc, argv, next + 1, argv[next]);
    return {asked, next, named_dst};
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
