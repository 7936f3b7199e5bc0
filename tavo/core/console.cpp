/*
 * Console text is held in HELD, written at once to CONSOLE_STREAM, or dropped, as SILENT and then
 * HOLDING decide. CONSOLE_START begins the hold, and CONSOLE_ROUTE or CONSOLE_SILENCE ends it.
 * ERROR_LINE ends a hold still open, then writes past this state, so silence does not mute it.
 */
#include "console.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host.h"

namespace tavo {

namespace {

// Room for the banner and the longest screen, taken before any file is.
constexpr std::size_t HELD_RESERVE = 1024;
constexpr std::size_t ERROR_LINE_CAP = 64;  // the longest reason is 28 characters

std::string HELD;
bool HOLDING = false;
bool SILENT = false;
host::STREAM CONSOLE_STREAM = host::STREAM::OUTPUT;

}  // namespace

void CONSOLE_START() {
    HELD.clear();
    HELD.reserve(HELD_RESERVE);
    HOLDING = true;
    SILENT = false;
    CONSOLE_STREAM = host::STREAM::OUTPUT;
}

void CONSOLE_WRITE(std::string_view text) {
    if (SILENT) return;
    if (HOLDING)
        HELD += text;
    else
        host::stream_write(CONSOLE_STREAM, text);
}

void CONSOLE_ROUTE(bool to_errors) {
    CONSOLE_STREAM = to_errors ? host::STREAM::ERRORS : host::STREAM::OUTPUT;
    SILENT = false;
    if (!HOLDING) return;
    // Cleared before the write, so an ERROR_LINE reached from inside it would not send the held
    // text twice.
    HOLDING = false;
    if (!HELD.empty()) host::stream_write(CONSOLE_STREAM, HELD);
    HELD.clear();
}

void CONSOLE_SILENCE() {
    SILENT = true;
    HOLDING = false;
    HELD.clear();
}

// Built in place: the error path allocates nothing, whatever failed.
void ERROR_LINE(REASON reason, std::string_view cause) {
    // A route or silence already chosen stays as it is.
    if (HOLDING) CONSOLE_ROUTE(false);
    constexpr std::string_view HEAD = "Error: ", TAIL = ".\n";
    const std::string_view text = reason_text(reason);
    char line[ERROR_LINE_CAP];
    // Head and tail take 7 and 2 of the 64 bytes, so a reason is cut after 55.
    const std::size_t n = std::min(text.size(), sizeof line - HEAD.size() - TAIL.size());
    std::memcpy(line, HEAD.data(), HEAD.size());
    std::memcpy(line + HEAD.size(), text.data(), n);
    std::memcpy(line + HEAD.size() + n, TAIL.data(), TAIL.size());
    host::stream_write(host::STREAM::ERRORS, std::string_view(line, HEAD.size() + n + TAIL.size()));
    if (!cause.empty()) host::stream_write(host::STREAM::ERRORS, cause);
}

}  // namespace tavo
