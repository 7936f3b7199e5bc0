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
LONG_OPTIONS LONG_OPTION(int argc, const char* const* argv);
// The plain command line in argv[1..argc); argv[0] is not read. With
// `ended`, a "--" before it has ended the options: every word is a file.
void CMD_PARAMS(int argc, const char* const* argv, bool ended = false);
// The command line behind --each in argv[1..argc): up to two options, then
// the files. Returns the index of the first file; at least one follows,
// and none is "-".
int EACH_PARAMS(int argc, const char* const* argv, bool ended = false);
// The file names behind --auto in argv[1..argc): an optional destination
// option, then the source and an optional destination file. Returns the
// index of the first file; `named_dst` says whether the option was there.
// With `each`, every file is one to recode in place, as behind --each;
// else the files are stored as the plain command line stores them.
int AUTO_PARAMS(int argc, const char* const* argv, bool ended, bool& named_dst, bool each);
[[noreturn]] void TIP_SCREEN();
[[noreturn]] void HELP_SCREEN();
// The help screen of --help: the usage, the long options, the codepages
// `list`ed from the data file `ini`, examples, where the complete data file
// is. It names the [default] direction, so it is shown before any option
// has replaced it.
[[noreturn]] void LONG_HELP_SCREEN(const std::string& ini, std::string_view list);

}  // namespace tavo
