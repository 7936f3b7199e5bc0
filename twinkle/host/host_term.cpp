// The VGA in the terminal on standard output, where no display can be opened
// or --terminal asks for it: half-block cells on the alternate screen, the
// keys and SGR mouse reports read raw from the terminal, and the terminal
// put back as it was on every way out.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ending_signals.h"
#include "host.h"
#include "terminal.h"

namespace twinkle {
namespace {

// The size taken where the terminal tells none.
constexpr int DEFAULT_COLS = 80;
constexpr int DEFAULT_ROWS = 24;

// Alternate screen, cursor hidden, the mouse reported on every motion and
// button in SGR form; and the same undone, colours reset.
constexpr char TERMINAL_ENTER[] = "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr char TERMINAL_LEAVE[] = "\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";

// The signals that end the run as a key does; SIGWINCH redraws. The other
// ending signals (common/ending_signals.h) still end the process, once the
// terminal is put back.
constexpr int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// Signals that stop the process: the terminal is the shell's while stopped.
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

volatile std::sig_atomic_t ended = 0;
volatile std::sig_atomic_t resized = 0;
// The terminal is in the modes of the run (or on its way there), so a way
// out must put it back.
volatile std::sig_atomic_t entered = 0;

struct TERMINAL {
    int in = -1;          // where keys and mouse reports come from
    bool own_in = false;  // opened here (/dev/tty), so closed here
    bool open = false;
    bool truecolor = false;
    termios saved{};
    termios raw{};
    struct sigaction saved_actions[NSIG]{};
    bool taken[NSIG]{};
    int cols = DEFAULT_COLS;
    int rows = DEFAULT_ROWS;
    std::vector<std::uint32_t> halves;
    std::vector<std::uint32_t> shown;
    std::uint32_t shown_changes = 0;
    TERM_INPUT input;
    std::string out;
};

TERMINAL term;

// Calls `fn` with every signal whose default action ends the process, but
// for those that end the run as a key does.
template <class FN>
void for_fatal_signals(FN fn) {
    common::for_ending_signals([&](int sig) {
        for (const int end : END_SIGNALS)
            if (end == sig) return;
        fn(sig);
    });
}

// Every signal taken over while the terminal is open.
template <class FN>
void for_taken_signals(FN fn) {
    for (const int sig : END_SIGNALS) fn(sig);
    for_fatal_signals(fn);
    for (const int sig : STOP_SIGNALS) fn(sig);
    fn(SIGCONT);
    fn(SIGWINCH);
    fn(SIGPIPE);
}

// Writes all of it; false when the terminal takes no more. Only write(2),
// so the signal handlers use it too. The rest of a frame is dropped once a
// stop has handed the terminal back: the whole picture is redrawn on return.
bool write_bytes(const char* bytes, std::size_t size, bool frame = false) {
    std::size_t done = 0;
    while (done < size) {
        if (frame && entered == 0) break;
        const ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_frame(const std::string& bytes) { return write_bytes(bytes.data(), bytes.size(), true); }

// Another job has the terminal (twinkle started or continued in the
// background): its screen and line settings are not ours to change.
bool in_background() {
    const pid_t front = tcgetpgrp(term.in);
    return front != -1 && front != getpgrp();
}

// The run's modes: raw input at once (a key typed before the start is kept
// and read at the first step), the alternate screen, the cursor hidden and
// the mouse reported. Marked first, so a signal in between still undoes it.
bool enter_terminal() {
    entered = 1;
    tcsetattr(term.in, TCSANOW, &term.raw);
    return write_bytes(TERMINAL_ENTER, sizeof TERMINAL_ENTER - 1);
}

// The terminal as it was: the normal screen, cursor and mouse, and the line
// settings, dropping input still on its way (the rest of a mouse report)
// rather than leaving it to the shell. Only async-signal-safe calls, for the
// handlers; a half-written escape sequence is cut short by the first ESC.
void leave_terminal() {
    if (entered == 0 || in_background()) return;
    entered = 0;
    write_bytes(TERMINAL_LEAVE, sizeof TERMINAL_LEAVE - 1);
    tcsetattr(term.in, TCSAFLUSH, &term.saved);
}

void set_default(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

extern "C" void on_end(int) { ended = 1; }
extern "C" void on_resize(int) { resized = 1; }

// Puts the terminal back, gives the signal its default action and lets it
// end the process, so the caller sees the death by that signal. A fault the
// kernel raised strikes again on return.
extern "C" void on_fatal(int sig, siginfo_t* info, void*) {
    leave_terminal();
    set_default(sig);
    if (common::is_fault(sig) && info != nullptr && info->si_code > 0) return;
    raise(sig);
    unblock(sig);
    _exit(128 + sig);  // not reached: the default action ends the process
}

// The run's modes again and the whole picture redrawn, after a stop (the
// shell puts its own line settings back meanwhile). A process continued in
// the background leaves the terminal alone; its next read stops it until it
// is brought back.
void take_back() {
    if (in_background()) return;
    enter_terminal();
    resized = 1;
}

// A stop from outside (in raw mode Ctrl-Z is a key): the terminal goes back
// to the shell and the process stops; once continued, or at once where the
// kernel stops no one (a group no shell controls), it takes the terminal back.
extern "C" void on_stop(int sig) {
    const int error = errno;
    leave_terminal();
    struct sigaction stop {};
    struct sigaction ours {};
    stop.sa_handler = SIG_DFL;
    sigaction(sig, &stop, &ours);
    raise(sig);
    unblock(sig);
    sigaction(sig, &ours, nullptr);
    take_back();
    errno = error;
}

// Continued after a stop of either kind: SIGSTOP cannot be caught, so the
// terminal is taken back here too.
extern "C" void on_continue(int) {
    const int error = errno;
    take_back();
    errno = error;
}

// Takes `sig` with `action` unless it was ignored at the start (a
// background job's SIGINT, nohup's SIGHUP), which it stays.
void take_signal(int sig, const struct sigaction& action) {
    term.taken[sig] = sigaction(sig, nullptr, &term.saved_actions[sig]) == 0 &&
                      term.saved_actions[sig].sa_handler != SIG_IGN && sigaction(sig, &action, nullptr) == 0;
}

void take_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_end;
    for (const int sig : END_SIGNALS) take_signal(sig, action);
    action.sa_handler = on_resize;
    take_signal(SIGWINCH, action);
    // A write to a closed terminal fails and is reported, rather than
    // killing the process with the terminal left in the run's modes.
    action.sa_handler = SIG_IGN;
    take_signal(SIGPIPE, action);
    // The stop and the continue do not interrupt the retrace wait or a read.
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_continue;
    take_signal(SIGCONT, action);
    sigaddset(&action.sa_mask, SIGCONT);
    action.sa_handler = on_stop;
    for (const int sig : STOP_SIGNALS) take_signal(sig, action);
    // Nothing takes the terminal again once a fatal signal has put it back.
    action.sa_sigaction = on_fatal;
    action.sa_flags = SA_SIGINFO;
    for (const int sig : STOP_SIGNALS) sigaddset(&action.sa_mask, sig);
    for_fatal_signals([&](int sig) { sigaddset(&action.sa_mask, sig); });
    for_fatal_signals([&](int sig) { take_signal(sig, action); });
}

void terminal_close();

// A terminal that takes no more writes ends the run: it is put back as far
// as it still can be, and the one line says why.
[[noreturn]] void lost_terminal() {
    const int error = errno;
    terminal_close();
    std::fprintf(stderr, "twinkle: cannot write to the terminal (%s)\n", std::strerror(error));
    std::exit(1);
}

// Takes the terminal's size and starts a full redraw at it.
void take_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        term.cols = size.ws_col;
        term.rows = size.ws_row;
    }
    const auto halves = static_cast<std::size_t>(term.cols) * term.rows * HALVES_PER_CELL;
    term.halves.assign(halves, 0);
    term.shown.assign(halves, UNSHOWN);
}

bool colorterm_says_24bit() {
    const char* colorterm = std::getenv("COLORTERM");
    return colorterm != nullptr &&
           (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

const char* terminal_open() {
    if (isatty(STDOUT_FILENO) == 0) return "standard output is not a terminal";
    term.in = STDIN_FILENO;
    if (isatty(STDIN_FILENO) == 0) {
        term.in = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
        term.own_in = term.in >= 0;
    }
    if (term.in < 0 || tcgetattr(term.in, &term.saved) != 0) {
        if (term.own_in) close(term.in);
        return "no terminal to read keys from";
    }
    // Raw: every byte as it comes, no echo, and Ctrl-C a key like any other;
    // reads never wait, since the retrace wait paces them.
    term.raw = term.saved;
    cfmakeraw(&term.raw);
    term.raw.c_cc[VMIN] = 0;
    term.raw.c_cc[VTIME] = 0;
    term.open = true;
    take_signals();
    term.truecolor = colorterm_says_24bit();
    take_size();
    term.shown_changes = host.vga.changes - 1;
    if (!enter_terminal()) lost_terminal();
    return nullptr;
}

// Draws the cells that changed since the last frame; after a change of size
// the screen is cleared and every cell drawn.
void terminal_show() {
    term.out.clear();
    if (resized != 0) {
        resized = 0;
        take_size();
        term.out += "\x1b[0m\x1b[2J";
    } else if (host.vga.changes == term.shown_changes) {
        return;
    }
    term.shown_changes = host.vga.changes;
    cells_render(host.vga, term.cols, term.rows, term.halves.data());
    cells_draw(term.halves.data(), term.shown.data(), term.cols, term.rows, term.truecolor, term.out);
    if (!term.out.empty() && !write_frame(term.out)) lost_terminal();
}

// Takes in what the terminal sent since the last retrace; an interrupt,
// a termination request or a hang-up is a key as Ctrl-C would be.
void terminal_pump() {
    char bytes[256];
    for (;;) {
        const ssize_t n = read(term.in, bytes, sizeof bytes);
        if (n <= 0) break;
        term_input_feed(term.input, bytes, static_cast<std::size_t>(n), cell_picture(term.cols, term.rows),
                        host.input, host.mouse);
    }
    if (ended != 0) {
        ended = 0;
        console_push_char(host.input, BREAK_CHAR);
    }
}

// Mode 3: the terminal and the signals as they were. The signals wait
// meanwhile, so none takes the terminal again after it is put back.
void terminal_close() {
    if (!term.open) return;
    term.open = false;
    sigset_t set;
    sigset_t old;
    sigemptyset(&set);
    for_taken_signals([&](int sig) { sigaddset(&set, sig); });
    sigprocmask(SIG_BLOCK, &set, &old);
    leave_terminal();
    for_taken_signals([](int sig) {
        if (term.taken[sig]) sigaction(sig, &term.saved_actions[sig], nullptr);
        term.taken[sig] = false;
    });
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (term.own_in) close(term.in);
}

}  // namespace

const SCREEN TERMINAL_SCREEN = {terminal_open, terminal_show, terminal_pump, terminal_close};

}  // namespace twinkle
