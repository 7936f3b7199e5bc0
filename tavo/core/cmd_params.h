// The command line: tavo [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>],
// options also with "-". A single help option shows the help screen, no
// arguments the usage screen; any other form is "invalid parameters".
#pragma once

namespace tavo {

void CMD_PARAMS(int argc, const char* const* argv);
[[noreturn]] void TIP_SCREEN();
[[noreturn]] void HELP_SCREEN();

}  // namespace tavo
