#include "host.h"
namespace twinkle {
const char* terminal_open() { return "standard output is not a terminal"; }
void terminal_show() {}
void terminal_pump() {}
void terminal_close() {}
}
