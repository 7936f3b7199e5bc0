// The plain kernels, and the choice among the sets by what the processor runs.
#include "kernels.h"

#include <iterator>
#include <span>

namespace tavo {
namespace {

// Every set this build holds, the plain one first, each later one better
// than those before it wherever it runs.
const KERNELS* const BUILT[] = {
    &SCALAR_KERNELS,
#if defined(__x86_64__)
    &x86::SSSE3_KERNELS,
    &x86::AVX2_KERNELS,
    &x86::AVX512_KERNELS,
#endif
};

struct RUNNABLE {
    const KERNELS* set[std::size(BUILT)];
    std::size_t count;
};

RUNNABLE find_runnable() {
    RUNNABLE r{};
    for (const KERNELS* k : BUILT)
        if (k->runs()) r.set[r.count++] = k;
    return r;
}

bool runs_anywhere() { return true; }

// The table's map, counted; the vector maps take map_scalar for their tails.
void map_plain(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    SCALAR_RAN.count(BUILD::NATIVE, KIND::MAP);
    map_scalar(map, in, n, out);
}

// The set every table takes from now on, where TAVO_KERNELS chose one.
const KERNELS* CHOSEN = nullptr;

}  // namespace

KERNELS_RAN SCALAR_RAN, SSSE3_RAN, AVX2_RAN, AVX512_RAN;

void build_delta(const std::uint8_t* rows, DELTA_ROWS& delta) {
    for (unsigned k = 0; k < 8; ++k)
        for (unsigned l = 0; l < 16; ++l) {
            const unsigned row = 16 * k + l;
            const std::uint8_t below = k == 0 ? 0 : rows[row - 16];
            delta[k][l] = static_cast<std::uint8_t>(rows[row] ^ below);
        }
}

// Maps bytes one at a time, four to a round.
void map_scalar(const std::uint8_t* map, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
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

const KERNELS SCALAR_KERNELS{"scalar", "scalar", runs_anywhere, map_plain, nullptr, nullptr, nullptr, &SCALAR_RAN};

namespace {

// The sets this processor runs, the plain one first, the best last.
std::span<const KERNELS* const> runnable_kernels() {
    static const RUNNABLE runnable = find_runnable();
    return {runnable.set, runnable.count};
}

}  // namespace

const KERNELS& best_kernels() { return CHOSEN ? *CHOSEN : *runnable_kernels().back(); }

KERNELS_CHOICE choose_kernels(std::string_view key, const char*& name) {
    for (const KERNELS* k : BUILT) {
        if (key != k->key) continue;
        name = k->name;
        if (!k->runs()) return KERNELS_CHOICE::LACKING;
        CHOSEN = k;
        return KERNELS_CHOICE::TAKEN;
    }
    return KERNELS_CHOICE::UNKNOWN;
}

const char* kernels_name(const KERNELS& kernels) { return kernels.name; }

}  // namespace tavo
