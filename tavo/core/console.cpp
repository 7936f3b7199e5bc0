#include "console.h"

#include <string>

#include "host.h"

namespace tavo {

namespace {

// Room for the banner and the longest screen, taken before any file is.
constexpr std::size_t HELD_RESERVE = 1024;

std::string HELD;
bool HOLDING = false;
host::STREAM CONSOLE_STREAM = host::STREAM::OUTPUT;

}  // namespace

void CONSOLE_START() {
    HELD.clear();
    HELD.reserve(HELD_RESERVE);
    HOLDING = true;
    CONSOLE_STREAM = host::STREAM::OUTPUT;
}

void CONSOLE_WRITE(std::string_view text) {
    if (HOLDING)
        HELD += text;
    else
        host::stream_write(CONSOLE_STREAM, text);
}

void CONSOLE_ROUTE(bool to_errors) {
    CONSOLE_STREAM = to_errors ? host::STREAM::ERRORS : host::STREAM::OUTPUT;
    if (!HOLDING) return;
    HOLDING = false;
    if (!HELD.empty()) host::stream_write(CONSOLE_STREAM, HELD);
    HELD.clear();
}

void ERROR_LINE(REASON reason) {
    if (HOLDING) CONSOLE_ROUTE(false);
    host::stream_write(host::STREAM::ERRORS, std::string("Error: ") + reason_text(reason) + ".\n");
}

}  // namespace tavo
