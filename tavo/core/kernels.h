// The one-byte map's kernels: the plain one (kernels.cpp) and the vector
// ones of each architecture, in a file of their own (kernels_x86.cpp), the
// only one that includes the intrinsics headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine.h"

namespace tavo {

// A kernel maps n bytes of `in` through a 256-byte map into `out`
// (out == in allowed).
void map_scalar(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out);

#if defined(__x86_64__)
void map_ssse3(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out);
void map_avx2(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out);
#endif

// The best kernel this processor runs.
BYTE_KERNEL best_kernel();

}  // namespace tavo
