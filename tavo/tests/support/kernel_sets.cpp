/*
 * Pairs each set's native build with its portable one in a single table, from which the lists of
 * sets are filtered. Each list is built on its first call and kept in a static vector, so later
 * changes to the environment have no effect and the returned spans stay valid. A build is
 * recognised by its address in the table.
 */
#include "kernel_sets.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tavo::sets {
namespace {

struct SET {
    const KERNELS* native;
    const KERNELS* portable;  // null for the plain set, which runs anywhere
};

// Row order is the order of both lists, so the plain set must stay first.
constexpr SET EVERY[] = {
    {&SCALAR_KERNELS, nullptr},
#if defined(__x86_64__)
    {&x86::SSSE3_KERNELS, &portable::SSSE3_KERNELS},
    {&x86::AVX2_KERNELS, &portable::AVX2_KERNELS},
    {&x86::AVX512_KERNELS, &portable::AVX512_KERNELS},
#endif
};

std::vector<const KERNELS*> choose() {
    const char* key = std::getenv("TAVO_KERNELS");
    std::vector<const KERNELS*> chosen;
    for (const SET& s : EVERY)
        if (!key || !*key || std::string_view(key) == s.native->key)
            chosen.push_back(s.native->runs() || !s.portable ? s.native : s.portable);
    // Empty only when a key was given, since without one the plain row is taken; key is therefore
    // not null below.
    if (chosen.empty()) {
        std::fprintf(stderr, "TAVO_KERNELS=%s: not a set of kernels (avx512, avx2, ssse3 or scalar)\n", key);
        std::exit(2);
    }
    return chosen;
}

}  // namespace

std::span<const KERNELS* const> kernel_sets() {
    static const std::vector<const KERNELS*> chosen = choose();
    return chosen;
}

std::span<const KERNELS* const> portable_sets() {
    // Ignores TAVO_KERNELS; empty off x86-64.
    static const std::vector<const KERNELS*> every = [] {
        std::vector<const KERNELS*> p;
        for (const SET& s : EVERY)
            if (s.portable) p.push_back(s.portable);
        return p;
    }();
    return every;
}

BUILD expected_build(const KERNELS& kernels) {
    // The plain row's null never equals a reference's address, so that set falls through to
    // NATIVE.
    for (const SET& s : EVERY)
        if (&kernels == s.portable) return BUILD::PORTABLE;
    return BUILD::NATIVE;
}

std::string ran_text(const KERNELS& kernels) {
    // Indexed by KIND's value, so the names must keep its order.
    constexpr const char* KIND_NAME[KINDS] = {"map", "UTF-8", "wide", "letters"};
    std::string text;
    for (const BUILD build : {BUILD::NATIVE, BUILD::PORTABLE}) {
        text += build == BUILD::NATIVE ? "native:" : "; portable:";
        bool any = false;
        for (unsigned k = 0; k < KINDS; ++k)
            if (const std::uint64_t calls = kernels.ran->of(build, static_cast<KIND>(k))) {
                text += (any ? ", " : " ") + std::string(KIND_NAME[k]) + " " + std::to_string(calls);
                any = true;
            }
        text += any ? " calls" : " none";
    }
    return text;
}

}  // namespace tavo::sets
