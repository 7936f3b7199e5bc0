// The plain kernel, and the choice of kernel by what the processor runs.
#include "kernels.h"

namespace tavo {

// Maps bytes one at a time, four to a round.
void map_scalar(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
    // With n = 10 the rounds start at 0 and 4, and the loop below maps bytes 8 and 9. Writing `i
    // <= n - 4` instead would wrap for n below 4.
    for (; i + 4 <= n; i += 4) {
        const std::uint8_t a = map[in[i]], b = map[in[i + 1]];
        const std::uint8_t c = map[in[i + 2]], d = map[in[i + 3]];
        out[i] = a;
        out[i + 1] = b;
        out[i + 2] = c;
        out[i + 3] = d;
    }
    for (; i < n; ++i) out[i] = map[in[i]];
}

// Asks for the widest kernel first, since a processor with AVX2 also has SSSE3.
BYTE_KERNEL best_kernel() {
    if (byte_kernel_available(BYTE_KERNEL::AVX2)) return BYTE_KERNEL::AVX2;
    if (byte_kernel_available(BYTE_KERNEL::SSSE3)) return BYTE_KERNEL::SSSE3;
    return BYTE_KERNEL::SCALAR;
}

bool byte_kernel_available(BYTE_KERNEL kernel) {
#if defined(__x86_64__)
    // `__builtin_cpu_supports` reads what this call fills in, which matters if a static
    // constructor gets here first.
    __builtin_cpu_init();
    if (kernel == BYTE_KERNEL::AVX2) return __builtin_cpu_supports("avx2");
    if (kernel == BYTE_KERNEL::SSSE3) return __builtin_cpu_supports("ssse3");
#endif
    // Off x86-64 both vector kernels end here as false, which leaves `best_kernel` with SCALAR.
    return kernel == BYTE_KERNEL::SCALAR;
}

// Does not check the processor: `kernel` must be one that `byte_kernel_available` accepts, or an
// illegal instruction may end the run.
void map_bytes(BYTE_KERNEL kernel, const BYTE_TABLE& table, const std::uint8_t* in, std::size_t n,
               std::uint8_t* out) {
#if defined(__x86_64__)
    if (kernel == BYTE_KERNEL::AVX2) return map_avx2(table.map, in, n, out);
    if (kernel == BYTE_KERNEL::SSSE3) return map_ssse3(table.map, in, n, out);
#endif
    map_scalar(table.map, in, n, out);
}

}  // namespace tavo
