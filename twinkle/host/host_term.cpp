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

// The signals that end the run as a key does; SIGWINCH redraws.
constexpr int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t ended = 0;
volatile std::sig_atomic_t resized = 0;

struct TERMINAL {
    int in = -1;          // where keys and mouse reports come from
    bool own_in = false;  // opened here (/dev/tty), so closed here
    bool open = false;
    bool truecolor = false;
    termios saved{};
    struct sigaction saved_actions[std::size(END_SIGNALS) + 1]{};
    int cols = DEFAULT_COLS;
    int rows = DEFAULT_ROWS;
    std::vector<std::uint32_t> halves;
    std::vector<std::uint32_t> shown;
    std::uint32_t shown_changes = 0;
    TERM_INPUT input;
    std::string out;
};

TERMINAL term;

void on_end(int) { ended = 1; }
void on_resize(int) { resized = 1; }

// Writes all of it; false when the terminal takes no more.
bool write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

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

}  // namespace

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
    termios raw = term.saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(term.in, TCSAFLUSH, &raw);
    term.open = true;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(END_SIGNALS); ++i) {
        sigaction(END_SIGNALS[i], nullptr, &term.saved_actions[i]);
        // A signal ignored at the start (a background job's SIGINT) stays so.
        if (term.saved_actions[i].sa_handler != SIG_IGN) {
            action.sa_handler = on_end;
            sigaction(END_SIGNALS[i], &action, nullptr);
        }
    }
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, &term.saved_actions[std::size(END_SIGNALS)]);
    term.truecolor = colorterm_says_24bit();
    take_size();
    term.shown_changes = host.vga.changes - 1;
    if (!write_all(TERMINAL_ENTER)) lost_terminal();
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
    if (!term.out.empty() && !write_all(term.out)) lost_terminal();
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

// Mode 3: the normal screen, cursor, mouse and line settings as they were,
// and the signals as they were; input still on its way (the rest of a mouse
// report) is dropped rather than left to the shell.
void terminal_close() {
    if (!term.open) return;
    term.open = false;
    write_all(TERMINAL_LEAVE);
    tcsetattr(term.in, TCSAFLUSH, &term.saved);
    for (std::size_t i = 0; i < std::size(END_SIGNALS); ++i)
        sigaction(END_SIGNALS[i], &term.saved_actions[i], nullptr);
    sigaction(SIGWINCH, &term.saved_actions[std::size(END_SIGNALS)], nullptr);
    if (term.own_in) close(term.in);
}

}  // namespace twinkle
