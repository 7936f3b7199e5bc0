// The runs that detect a codepage: tavo --detect FILE... reports the
// codepage that reads each file best, and tavo --auto [/dst_cp] src [dst]
// recodes from it. Both read the codepage sections behind [default] in
// INI_FIL.
#pragma once

#include <vector>

#include "run_state.h"

namespace tavo {

// One line per file: "FILE: NAME (ID), N% sure", or "FILE: undecided: WHY";
// a file that cannot be read gets a line on standard error. The status is
// 1 when any file was left undecided or unread.
[[noreturn]] void DETECT_SCREEN(int count, const char* const* files);

// The arguments behind --auto, in argv[1..argc), as the command line would
// read them with an empty source identifier in front of a destination
// option: so that CMD_PARAMS takes [/dst_cp] src [dst] by its own rules.
std::vector<const char*> AUTO_ARGUMENTS(int argc, const char* const* argv);

// Selection for --auto: the section that reads NAME_SRC best as the source,
// the first that lists the destination identifier `asked` for, ordered as
// GET_CODEPAGES orders them. A source that is undecided, or that reads the
// same in the destination, or that cannot be read twice (a pipe), ends the
// run with "invalid parameters" and the cause.
SELECTION AUTO_CODEPAGES(SELECTION asked, CODEPAGE* first, CODEPAGE* second);

}  // namespace tavo
