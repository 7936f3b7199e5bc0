// The check of a data file, for those who add codepages to it: tavo --check
// [DATA_FILE] reads the file as selection would and reports, one line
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

// Checks the data file open as INI_FIL from its start, reading it as a run
// does, as far as a run would and in the same room: nothing of its text is
// kept. It leaves INI_FIL closed. A file that cannot be read ends the run
// with its reason, as a run would.
std::vector<FINDING> CHECK_DATA_FILE();
// The same for a data file given as its text (CR bytes dropped or not).
std::vector<FINDING> CHECK_DATA_FILE(std::string_view text);

}  // namespace tavo
