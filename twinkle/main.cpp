#include "effect.h"

int main() { twinkle::TWINKLE(); }
