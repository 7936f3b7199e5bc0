// The program: its command line, then the effect.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "effect.h"
#include "host.h"
#include "version.h"

namespace {

constexpr char HELP[] =
    "Usage: twinkle [--terminal]\n"
    "A VGA palette-cycling screen effect: grey dots glow and fade on a black\n"
    "picture until a key, a mouse button or the mouse moved right or down ends it.\n"
    "\n"
    "  --terminal  draw it in the terminal, even where a display could be opened\n"
    "  --help      show this help and end\n"
    "  --version   show the version and end\n"
    "\n"
    "Where no display can be opened it is drawn in the terminal on standard\n"
    "output. See twinkle(6).\n";

// Status 2: the command line asked for something twinkle does not do.
constexpr int USAGE_STATUS = 2;

// Prints `text` on standard output and ends; a text that cannot be written
// is a failure, said in one line on standard error.
[[noreturn]] void print_and_end(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "twinkle: cannot write to standard output (%s)\n", std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

// An argument as it can stand in one line: control bytes as \xHH.
std::string printable(const char* arg) {
    std::string out;
    for (const char* p = arg; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte != 0x7F) {
            out += *p;
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        out += hex;
    }
    return out;
}

// Reads the arguments in order: --help and --version print and end at once,
// --terminal sends the effect to the terminal, and anything else ends the
// run before the effect starts.
void read_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) print_and_end(HELP);
        if (std::strcmp(argv[i], "--version") == 0)
            print_and_end(std::string("twinkle ") + twinkle::VERSION + "\n");
        if (std::strcmp(argv[i], "--terminal") == 0) {
            twinkle::host.terminal_asked = true;
            continue;
        }
        std::fprintf(stderr, "twinkle: unknown argument '%s' (twinkle --help lists the options)\n",
                     printable(argv[i]).c_str());
        std::exit(USAGE_STATUS);
    }
}

}  // namespace

int main(int argc, char** argv) {
    read_command_line(argc, argv);
    twinkle::TWINKLE();
}
