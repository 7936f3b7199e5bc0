#include <cstdlib>

#include "driver.h"

// A run catches every exception it throws, so the runtime's handler for
// one that escapes, which names its type through the runtime's demangler,
// never has anything to say: this one aborts alone, and the demangler
// (50 KiB that every run mapped) stays out of the program.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int main(int argc, char** argv) { return tavo::RUN(argc, argv); }
