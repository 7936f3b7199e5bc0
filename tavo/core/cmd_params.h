// The command line: tavo [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>],
// options also with "-". A single help option shows the help screen, no
// arguments the usage screen; any other form is "invalid parameters".
// A first argument --help, --version or --list, alone, shows the help
// screen, the banner alone, or the codepages of the data file.
#pragma once

#include <string>

namespace tavo {

// Shows the screen of a long option given as the only argument; returns
// when the first argument is none. `ini` is the data file INI_FIL reads.
void LONG_OPTION(int argc, const char* const* argv, const std::string& ini);
void CMD_PARAMS(int argc, const char* const* argv);
[[noreturn]] void TIP_SCREEN();
[[noreturn]] void HELP_SCREEN();
// Every codepage section that selection could read, in file order: its
// name and its identifiers, under the name of the data file.
[[noreturn]] void LIST_SCREEN(const std::string& ini);

}  // namespace tavo
