// The one failure path of tavo. Every stage that meets bad input calls
// ERROR_EXIT; the run's entry turns it into the line "Error: <reason>." and
// exit status 1. Screens end a run the same way, with status 0.
#pragma once

#include <string>

namespace tavo {

// Failure reasons, in the order of REASON_TEXT.
enum class REASON {
    FIND_EXE,
    CREATE_INI,
    WRONG_INI,
    INVALID_PARAMS,
    OPEN_SOURCE,
    OPEN_DEST,
    READ_SOURCE,
    WRITE_DEST,
};

inline constexpr const char* REASON_TEXT[] = {
    "can't find .exe file",
    "can't create .ini file",
    "wrong .ini file",
    "invalid parameters",
    "can't open source file",
    "can't open destination file",
    "can't read source file",
    "can't write destination file",
};

inline const char* reason_text(REASON reason) { return REASON_TEXT[static_cast<int>(reason)]; }

// Thrown by ERROR_EXIT; unwinding lets destructors remove temporary files.
// A cause, where there is one, is the line below the error line that says
// why, "tavo: NAME: what is wrong" and its line feed; ERROR_EXIT with a
// cause is given the part behind "tavo: ".
struct RUN_FAILED {
    REASON reason;
    std::string cause;
};

// Thrown by the usage and help screens once they are printed, and by the
// reports, whose status is 1 when they found something wrong.
struct RUN_SCREEN_SHOWN {
    int status = 0;
};

[[noreturn]] void ERROR_EXIT(REASON reason);
[[noreturn]] void ERROR_EXIT(REASON reason, std::string cause);
// Ends the run once a screen is printed, with status 0, or once a report is,
// with the report's status.
[[noreturn]] void SCREEN_EXIT(int status = 0);

}  // namespace tavo
