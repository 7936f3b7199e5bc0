// The one failure path of tavo. Every stage that meets bad input calls
// ERROR_EXIT; the run's entry turns it into the line "Error: <reason>." and
// exit status 1, and below it the cause, "tavo: <name>: <why>", when the
// stage gave one. Screens end a run the same way, with status 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shown.h"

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
    RECODE_SOURCE,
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
    "can't recode source file",
};

inline const char* reason_text(REASON reason) { return REASON_TEXT[static_cast<int>(reason)]; }

// Room for a cause: a full path of the host and a sentence after it.
constexpr std::size_t CAUSE_LEN = 4096 + 256;

// Why a run failed: the file, argument or identifier the failure is about
// and what is wrong with it, in a fixed field, so that no failure (memory
// running out among them) needs memory to say why. A longer text is cut.
// Control characters show as "?", so that a name cannot break the line.
struct CAUSE {
    char text[CAUSE_LEN];
    std::size_t len = 0;

    CAUSE& add(std::string_view part) {
        bool full = false;
        for_shown(part, [&](std::string_view piece) {
            full = full || len + piece.size() > CAUSE_LEN;
            if (full) return;
            for (const char c : piece) text[len++] = c;
        });
        return *this;
    }
    CAUSE& add(std::uint64_t number) {
        char digits[20];
        std::size_t n = 0;
        do digits[n++] = static_cast<char>('0' + number % 10);
        while ((number /= 10) != 0);
        while (n > 0) add(std::string_view(&digits[--n], 1));
        return *this;
    }
    std::string_view view() const { return {text, len}; }
};

// Thrown by ERROR_EXIT; unwinding lets destructors remove temporary files.
// The cause, where there is one, is what the line below the error line
// says behind "tavo: ".
struct RUN_FAILED {
    REASON reason;
    CAUSE cause;
};

// Thrown by the usage and help screens once they are printed, and by the
// reports, whose status is 1 when they found something wrong.
struct RUN_SCREEN_SHOWN {
    int status = 0;
};

// Thrown when the destination is a pipe whose reader has gone: the run
// ends as its reader ended it, with no error line.
struct RUN_READER_GONE {};

[[noreturn]] void ERROR_EXIT(REASON reason);
// With the cause "<name>: <why>", or "<why>" alone when there is no name.
[[noreturn]] void ERROR_EXIT(REASON reason, std::string_view name, std::string_view why);
[[noreturn]] void ERROR_EXIT(REASON reason, const CAUSE& cause);
// With the cause as one text, "<name>: <why>".
[[noreturn]] void ERROR_EXIT(REASON reason, std::string_view cause);
// Ends the run once a screen is printed, with status 0, or once a report is,
// with the report's status.
[[noreturn]] void SCREEN_EXIT(int status = 0);

}  // namespace tavo
