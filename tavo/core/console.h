// The console of a run: banner, screens, file lines, bar and "OK." go to
// standard output, unless standard output carries the recoded text (the
// destination is the file open as standard output); then they go to
// standard error, or nowhere when standard error is the destination too.
// Which is known only once the command line has named the destination, so
// text written before is held until then. The error line always goes to
// standard error.
#pragma once

#include <string_view>

#include "error.h"

namespace tavo {

// Starts holding console text, for standard output.
void CONSOLE_START();
// Writes console text; each call leaves in one write of its own.
void CONSOLE_WRITE(std::string_view text);
// Sends the held text, and all that follows, to standard error when
// `to_errors` is set, else to standard output.
void CONSOLE_ROUTE(bool to_errors);
// Drops the held text and all that follows, for a destination that is
// standard error too: console text there would land in the recoded text.
void CONSOLE_SILENCE();
// Writes "Error: <reason>." on standard error, after any held text, and
// below it the line of the cause, when there is one.
void ERROR_LINE(REASON reason, std::string_view cause = {});

}  // namespace tavo
