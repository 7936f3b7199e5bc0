/*
 * Hands the command line unchanged to tavo::RUN, whose result becomes the exit status.
 */
#include "driver.h"

int main(int argc, char** argv) { return tavo::RUN(argc, argv); }
