// The command line: tavo [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>],
// options also with "-". A single help option shows the help screen, no
// arguments the usage screen; any other form is "invalid parameters".
//
// Before it may stand long options, in any order: flags for the run
// (--each, --auto, --quiet, --strict, --force), or one report: --help,
// --version or --list, which nothing may follow, or --detect or --check,
// whose files follow. --each takes up to two options and then one or more
// files, each recoded in place. The first "--" in an option's place ends
// every option, long and codepage alike: what follows it is file names.
// A lone "-" where a file name stands is standard input as the source and
// standard output as the destination; in an option's place it is an option
// with an empty identifier, as "/" is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ini_reader.h"

namespace tavo {

enum class LONG_WORD { NONE, HELP, VERSION, LIST, DETECT, CHECK };

// What the leading long options ask for, and how many arguments they took
// (a "--" that ends them included, the report's own word too).
struct LONG_OPTIONS {
    LONG_WORD report = LONG_WORD::NONE;
    bool each = false;
    bool automatic = false;
    bool quiet = false;
    bool strict = false;
    bool force = false;
    bool ended = false;  // a "--" ended them, and with them every option
    int used = 0;
};

// The leading long options, read from the command line alone; a report
// that takes no files with anything behind it is "invalid parameters".
LONG_OPTIONS READ_LONG_OPTIONS(int argc, const char* const* argv);
// The plain command line in argv[1..argc); argv[0] is not read. The
// identifiers `asked` for, each replaced where an option is given. With
// `ended`, a "--" before it has ended the options: every word is a file.
SELECTION CMD_PARAMS(int argc, const char* const* argv, SELECTION asked, bool ended = false);
// The command line behind --each in argv[1..argc): up to two options, then
// the files, at least one, and none of them "-".
struct EACH_COMMAND {
    SELECTION asked;
    int first_file;  // its index in argv
};
EACH_COMMAND EACH_PARAMS(int argc, const char* const* argv, SELECTION asked, bool ended = false);
// The command line behind --auto in argv[1..argc): an optional destination
// option, then the source and an optional destination file, stored as the
// plain command line stores them; with `each`, the files behind --each.
struct AUTO_COMMAND {
    SELECTION asked;
    int first_file;
    bool named_dst;  // the destination option was there
};
AUTO_COMMAND AUTO_PARAMS(int argc, const char* const* argv, SELECTION asked, bool ended, bool each);
// The words of the long options, in the order the help screen shows them.
std::vector<std::string_view> LONG_WORDS();
[[noreturn]] void TIP_SCREEN();
[[noreturn]] void HELP_SCREEN();
// The help screen of --help: the usage, the long options, the codepages
// `list`ed from the data file `ini`, examples, where the complete data file
// is. It names the [default] direction, `defaults`, so it is shown before
// any option has replaced it.
[[noreturn]] void LONG_HELP_SCREEN(const std::string& ini, std::string_view list, const SELECTION& defaults);

}  // namespace tavo
