// Seeded cases for the engine's randomised tests: each case draws from a
// generator of its own seed, and a failure names the seed, so that the case
// can be replayed alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace tavo::fixtures {

// Draws from a seeded generator; `below` stays the same on every standard
// library (the standard distributions need not).
struct DRAW {
    std::mt19937_64 gen;
    explicit DRAW(std::uint64_t seed) : gen(seed) {}
    std::uint64_t below(std::uint64_t n) { return gen() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
};

// Runs `body` on the draws of seeds 1 to `cases`, stopping at the first
// case that fails fatally, as a loop in the test itself would.
template <class BODY>
void for_each_seed(std::uint64_t cases, BODY body) {
    for (std::uint64_t seed = 1; seed <= cases; ++seed) {
        SCOPED_TRACE(seed);
        DRAW d(seed);
        body(d);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace tavo::fixtures
