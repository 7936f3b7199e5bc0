// TAVO_KERNELS takes effect: a run of the program's own entry, in this
// process, with the variable naming a set, runs that set's kernels and no
// other vector set's, as the kernels' own record of their calls shows. The
// runs through the real program (kernels_cli_test.cpp) see only the bytes,
// which every set writes alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "default_ini.h"
#include "driver.h"
#include "kernels.h"
#include "letters.h"
#include "support.h"

using namespace tavo_test;

namespace {

struct SET_RECORD {
    const tavo::KERNELS* set;
    tavo::KERNELS_RAN* ran;
};

const SET_RECORD SETS[] = {
    {&tavo::SCALAR_KERNELS, &tavo::SCALAR_RAN},
#if defined(__x86_64__)
    {&tavo::x86::SSSE3_KERNELS, &tavo::SSSE3_RAN},
    {&tavo::x86::AVX2_KERNELS, &tavo::AVX2_RAN},
    {&tavo::x86::AVX512_KERNELS, &tavo::AVX512_RAN},
#endif
};

std::uint64_t native_maps(const tavo::KERNELS_RAN& ran) { return ran.of(tavo::BUILD::NATIVE, tavo::KIND::MAP); }

// Runs `tavo --quiet -w -d in out` in this process with TAVO_KERNELS=key.
int run_forced(const TempDir& dir, const std::string& key) {
    const std::string in = dir / "in.txt", out = dir / ("out-" + key + ".txt");
    const char* const argv[] = {"tavo", "--quiet", "-w", "-d", in.c_str(), out.c_str()};
    setenv("TAVO_KERNELS", key.c_str(), 1);
    const int status = tavo::RUN_WITH_INI(6, argv, dir / "tavo.ini");
    unsetenv("TAVO_KERNELS");
    return status;
}

TEST(KernelChoice, TheSetNamedIsTheOneThatRuns) {
    const TempDir dir;
    write_file(dir / "tavo.ini", tavo::DEFAULT_INI_TEXT());
    write_file(dir / "in.txt", to_cp1251(repeated("Съешь же ещё этих мягких французских булок.\n", 4000)));
    const tavo::KERNELS* best = nullptr;
    for (const SET_RECORD& forced : SETS) {
        if (!forced.set->runs()) continue;
        best = forced.set;
        SCOPED_TRACE(forced.set->key);
        std::uint64_t before[std::size(SETS)];
        for (std::size_t i = 0; i < std::size(SETS); ++i) before[i] = native_maps(*SETS[i].ran);
        ASSERT_EQ(run_forced(dir, forced.set->key), 0);
        for (std::size_t i = 0; i < std::size(SETS); ++i) {
            const bool rose = native_maps(*SETS[i].ran) > before[i];
            // The AVX-512 set's map is the AVX2 one, counted under both.
            const bool shared = forced.set->map == SETS[i].set->map;
            if (SETS[i].set == forced.set) {
                EXPECT_TRUE(rose) << SETS[i].set->name << " did not run";
            } else if (!shared && SETS[i].set != &tavo::SCALAR_KERNELS) {
                EXPECT_FALSE(rose) << SETS[i].set->name << " ran in its place";
            }
        }
    }
    // The rest of this process takes the best set again, as a run without
    // the variable would.
    const char* name = nullptr;
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(tavo::choose_kernels(best->key, name), tavo::KERNELS_CHOICE::TAKEN);
}

}  // namespace
