// The check of a data file, for those who add codepages to it: tavo --check
// [DATA_FILE] reads the whole file as selection would and reports, one line
// each with its line number, what can never work as written there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dos_text.h"

namespace tavo {

// One finding. A fault is something the file gets wrong: an identifier
// listed by two sections (the first wins), one that can never match, an
// identifier of [default] that no section lists, a list whose length is
// not the others', a slot that no section can ever read, an entry that can
// never win a longest match, a break of the format. A note is a fact to
// know: the bytes of a one-byte section that do not come back through
// another one-byte section (the other lacks their characters).
struct FINDING {
    std::size_t line;
    bool fault;
    std::string text;
};

// Checks a data file given as its text (CR bytes already dropped or not),
// reading it through INI_FIL as a run does; it leaves INI_FIL closed.
std::vector<FINDING> CHECK_DATA_FILE(std::string_view text);

// tavo --check [DATA_FILE]: with no file, the data file that INI_FIL reads,
// at `ini`. Prints "PATH:LINE: finding" per finding, in line order, then
// the count of faults and notes; the status is 1 when there is a fault.
// The whole text of a data file as DOS text.
std::string DRAINED_TEXT(DOS_TEXT& text);

}  // namespace tavo
