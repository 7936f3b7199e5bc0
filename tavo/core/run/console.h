// The console of a run: banner, screens, file lines, bar and "OK." go to
// standard output, unless standard output carries the recoded text (the
// destination is the file open as standard output); then they go to
// standard error, or nowhere when standard error is the destination too.
// Which is known only once the command line has named the destination, so
// text written before is held until then. The error line always goes to
// standard error.
//
// A console that is no terminal (a log, a pipe) gets whole lines only: text
// that does not end a line waits for the rest of its line, so the bar's
// marks leave with their line in one write. A terminal gets each text as it
// comes, so the bar moves as the work goes.
#pragma once

#include <string_view>

#include "error.h"

namespace tavo {

// Starts holding console text, for standard output.
void CONSOLE_START();
// Writes console text; each call leaves in one write of its own, or, on a
// console that is no terminal, with the rest of its line.
void CONSOLE_WRITE(std::string_view text);
// Sends the held text, and all that follows, to standard error when
// `to_errors` is set, else to standard output.
void CONSOLE_ROUTE(bool to_errors);
// Drops the held text and all console text that follows (--quiet, or a
// destination that is standard error too, where console text would land in
// the recoded text); error lines are still written.
void CONSOLE_SILENCE();
// Writes out a line begun and not ended, at the end of a run.
void CONSOLE_END();
// Writes "Error: <reason>." on standard error, after any held text, and
// below it "tavo: <cause>" when there is a cause; both in one write.
void ERROR_LINE(REASON reason, std::string_view cause = {});

}  // namespace tavo
