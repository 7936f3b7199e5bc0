#include "effect.h"
#include "host.h"

int main(int argc, char** argv) {
    twinkle::host_options(argc, argv);
    twinkle::TWINKLE();
}
