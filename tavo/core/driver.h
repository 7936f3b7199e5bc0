// The run of tavo: the banner, the data file (the user's own, else the one
// beside the program), the stages in their fixed order, and "OK." at the
// end. Returns the exit status: 0 after a recoding or a screen, 1 after an
// error line.
#pragma once

#include <string>

namespace tavo {

int RUN(int argc, const char* const* argv);
// The same run with the data file at a given path.
int RUN_WITH_INI(int argc, const char* const* argv, const std::string& ini);

}  // namespace tavo
