// The runs that detect a codepage: tavo --detect FILE... reports the
// codepage that reads each file best, and tavo --auto [/dst_cp] src [dst]
// recodes from it. Both read the codepage sections behind [default] in
// INI_FIL.
#pragma once

#include <string>
#include <vector>

#include "run_state.h"

namespace tavo {

// One line per file: "FILE: NAME (ID), N% sure", or "FILE: undecided: WHY";
// a file that cannot be read gets a line on standard error. The status is
// 1 when any file was left undecided or unread.
[[noreturn]] void DETECT_SCREEN(int count, const char* const* files);

// What --auto makes of one file.
enum class AUTO_FOUND { RECODE, LEFT, UNDECIDED };

// Reads the codepage sections for --auto and settles its destination: the
// one `asked` for where `named_dst`, else the codepage of the user's locale
// (LC_ALL, LC_CTYPE, LANG: its codeset, without case, "utf8" as "utf-8")
// where a section lists it, else [default]'s, which `asked` holds. A
// destination no section lists ends the run with "invalid parameters".
SELECTION AUTO_START(SELECTION asked, bool named_dst);

// Selection for NAME_SRC: the section that reads it best as the source,
// the destination of AUTO_START, ordered as GET_CODEPAGES orders them
// (RECODE, `selected` set). A file already in the destination, of plain
// ASCII or of text that is not Cyrillic is LEFT, and `line` says so
// ("a.txt: already UTF-8, left as it is."); an UNDECIDED one has its cause
// in `line`. A source that cannot be read, or not twice (a pipe), ends the
// run with the cause.
AUTO_FOUND AUTO_CODEPAGES(const SELECTION& asked, CODEPAGE* first, CODEPAGE* second, SELECTION& selected,
                          std::string& line);

}  // namespace tavo
