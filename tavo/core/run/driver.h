// The run of tavo: the banner, the data file (the user's own, else the one
// beside the program), the stages in their fixed order, and "OK." at the
// end. Returns the exit status: 0 after a recoding or a screen, 1 after an
// error line.
#pragma once

#include <string>
#include <string_view>

namespace tavo {

// The banner every run writes first: the name and version, a notice line
// and an empty line. Alone, it is the --version screen.
inline constexpr std::string_view BANNER =
    "TaVO v1.11 - recoder of Cyrillic text files between codepages\n"
    "Free software, given as it is, with no warranty of any kind.\n"
    "\n";

int RUN(int argc, const char* const* argv);
// The same run with the data file at a given path.
int RUN_WITH_INI(int argc, const char* const* argv, const std::string& ini);

}  // namespace tavo
