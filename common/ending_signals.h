// The signals whose default action ends the process, for both programs:
// each takes them over to put things right (remove an unfinished file, give
// the terminal back) and then ends by the same signal. POSIX hosts only.
#pragma once

#include <signal.h>

namespace common {

// Every such signal but SIGPIPE, which both programs ignore, so that a write
// to a closed pipe or terminal fails and is reported; the real-time ones
// are added at run time (for_ending_signals).
inline constexpr int ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The faults that strike again when their handler returns, since the
// kernel restarts the instruction that raised them. Not SIGTRAP or SIGSYS:
// a breakpoint and a system call that a filter refuses go on after the
// instruction, so their handler must raise them again itself.
inline constexpr int FAULT_SIGNALS[] = {SIGILL, SIGBUS, SIGFPE, SIGSEGV};

// Calls `fn` with every signal whose default action ends the process, but
// SIGPIPE.
template <class FN>
void for_ending_signals(FN fn) {
    for (const int sig : ENDING_SIGNALS) fn(sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) fn(sig);
#endif
}

inline bool is_fault(int sig) {
    for (const int f : FAULT_SIGNALS)
        if (f == sig) return true;
    return false;
}

}  // namespace common
