#include "console.h"

#include <cstring>
#include <string>

#include "host.h"

namespace tavo {

namespace {

// Room for the banner and the longest screen, taken before any file is.
constexpr std::size_t HELD_RESERVE = 1024;
// Room for a line that waits for its end: the bar's line, frame and marks,
// with room to spare for the marks of a source that grew. A longer one is
// written as it fills the room, as nothing may be allocated once a file is
// created.
constexpr std::size_t LINE_RESERVE = 512;

std::string HELD;
bool HOLDING = false;
bool SILENT = false;
std::string LINE;          // the start of a line not yet ended
bool WHOLE_LINES = false;  // the console is no terminal
host::STREAM CONSOLE_STREAM = host::STREAM::OUTPUT;

void flush_line() {
    if (!LINE.empty()) host::stream_write(CONSOLE_STREAM, LINE);
    LINE.clear();
}

// Adds text to the waiting line; what has no room there is written.
void gather(std::string_view text) {
    if (LINE.size() + text.size() > LINE.capacity()) flush_line();
    if (text.size() > LINE.capacity()) return host::stream_write(CONSOLE_STREAM, text);
    LINE += text;
}

// Writes what ends a line, together with the start of that line that
// waited, and keeps the rest waiting.
void emit(std::string_view text) {
    if (!WHOLE_LINES) return host::stream_write(CONSOLE_STREAM, text);
    const std::size_t ended = text.rfind('\n') + 1;  // 0 when no line ends here
    if (ended > 0 && LINE.empty()) {
        host::stream_write(CONSOLE_STREAM, text.substr(0, ended));
    } else if (ended > 0) {
        gather(text.substr(0, ended));
        flush_line();
    }
    gather(text.substr(ended));
}

// The error line and its cause, built in place: the error path allocates
// nothing, whatever failed.
constexpr std::string_view ERROR_HEAD = "Error: ", ERROR_TAIL = ".\n", CAUSE_HEAD = "tavo: ";
constexpr std::size_t LONGEST_REASON = 28;
char ERROR_TEXT[ERROR_HEAD.size() + LONGEST_REASON + ERROR_TAIL.size() + CAUSE_HEAD.size() + CAUSE_LEN + 1];

constexpr bool reasons_fit() {
    for (const char* reason : REASON_TEXT)
        if (std::string_view(reason).size() > LONGEST_REASON) return false;
    return true;
}
static_assert(reasons_fit(), "the error line has room for every reason");

std::size_t put(std::size_t at, std::string_view text) {
    std::memcpy(ERROR_TEXT + at, text.data(), text.size());
    return at + text.size();
}

}  // namespace

void CONSOLE_START() {
    HELD.clear();
    HELD.reserve(HELD_RESERVE);
    LINE.clear();
    LINE.reserve(LINE_RESERVE);
    HOLDING = true;
    SILENT = false;
    WHOLE_LINES = false;
    CONSOLE_STREAM = host::STREAM::OUTPUT;
}

void CONSOLE_WRITE(std::string_view text) {
    if (SILENT) return;
    if (HOLDING)
        HELD += text;
    else
        emit(text);
}

void CONSOLE_ROUTE(bool to_errors) {
    CONSOLE_STREAM = to_errors ? host::STREAM::ERRORS : host::STREAM::OUTPUT;
    WHOLE_LINES = !host::is_terminal(CONSOLE_STREAM);
    if (!HOLDING) return;
    HOLDING = false;
    if (!HELD.empty()) emit(HELD);
    HELD.clear();
}

void CONSOLE_SILENCE() {
    SILENT = true;
    HOLDING = false;
    HELD.clear();
    LINE.clear();
}

void CONSOLE_END() { flush_line(); }

void ERROR_LINE(REASON reason, std::string_view cause) {
    if (HOLDING) CONSOLE_ROUTE(false);
    flush_line();  // the line under way ends above the error line
    std::size_t n = put(put(put(0, ERROR_HEAD), reason_text(reason)), ERROR_TAIL);
    if (!cause.empty()) n = put(put(put(n, CAUSE_HEAD), cause.substr(0, CAUSE_LEN)), "\n");
    host::stream_write(host::STREAM::ERRORS, std::string_view(ERROR_TEXT, n));
}

}  // namespace tavo
