// The report screens of the data file: --list and --check. Each ends the
// run through SCREEN_EXIT once its text is written.
#pragma once

#include <string>

namespace tavo {

// The data file read and its codepage sections.
[[noreturn]] void LIST_SCREEN(const std::string& ini);
// The check of the data file read (count 0) or of the one file named.
[[noreturn]] void CHECK_SCREEN(int count, const char* const* files, const std::string& ini);

}  // namespace tavo
