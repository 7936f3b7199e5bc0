// The sets of kernels that the tests, the fuzz targets and the benchmark
// run: every set this build holds, each natively where the processor runs
// it, else the same code built on the portable intrinsics, so that every
// machine runs every set. TAVO_KERNELS, where given, keeps one set.
#pragma once

#include <span>
#include <string>

#include "kernels.h"

namespace tavo::sets {

// The sets, the plain one first; only the one that TAVO_KERNELS names
// where it names one (a name of no set ends the process with a message).
std::span<const KERNELS* const> kernel_sets();

// Every set's portable build, whether the processor runs the set or not:
// what a processor without the set would run in its place.
std::span<const KERNELS* const> portable_sets();

// The build of a set of kernel_sets() that should run: NATIVE where the
// processor runs the set, else PORTABLE.
BUILD expected_build(const KERNELS& kernels);

// What the record says ran of a set, "native: map 4, UTF-8 31 calls;
// portable: none" (the kinds with calls only).
std::string ran_text(const KERNELS& kernels);

}  // namespace tavo::sets
