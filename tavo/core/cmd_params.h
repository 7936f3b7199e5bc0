// The command line: tavo [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>],
// options also with "-". A single help option shows the help screen, no
// arguments the usage screen; any other form is "invalid parameters".
// A first argument --help, --version or --list, alone, asks for the help
// screen, the banner alone, or the codepages of the data file.
#pragma once

namespace tavo {

enum class LONG_WORD { NONE, HELP, VERSION, LIST };

// The long option given as the first argument, NONE when it is none; one
// with anything behind it is "invalid parameters".
LONG_WORD LONG_OPTION(int argc, const char* const* argv);
void CMD_PARAMS(int argc, const char* const* argv);
[[noreturn]] void TIP_SCREEN();
[[noreturn]] void HELP_SCREEN();

}  // namespace tavo
