// TAVO_KERNELS through the real program: each set the processor runs
// writes the bytes the program's own choice writes, on every path of the
// default data file's kernels; a set it lacks, and a name of no set, end the
// run with "invalid parameters" and a cause that names them, touching no
// destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernels.h"
#include "letters.h"
#include "support.h"

using namespace tavo_test;

namespace {

const tavo::KERNELS* const SETS[] = {
    &tavo::SCALAR_KERNELS,
#if defined(__x86_64__)
    &tavo::x86::SSSE3_KERNELS,
    &tavo::x86::AVX2_KERNELS,
    &tavo::x86::AVX512_KERNELS,
#endif
};

// Long enough for every kernel's blocks, with the letters that become
// several bytes of the transliteration.
const std::string TEXT =
    repeated("Съешь же ещё этих мягких французских булок, да выпей чаю. ЩУКА И ЁЖ ЖДУТ ЮНГУ В ХАТЕ.\n", 20000);

TEST(KernelChoice, EachSetTheProcessorRunsWritesWhatTheProgramsOwnChoiceWrites) {
    const Workspace ws({{"in.txt", to_cp1251(TEXT)}});
    // 1251 into 866 (the map), into the transliteration (the wide kernel),
    // and that back into 1251 (the letters).
    const std::vector<std::vector<std::string>> runs = {{"-w", "-d", "in.txt", "866.txt"},
                                                        {"-w", "-t", "in.txt", "lat.txt"},
                                                        {"-t", "-w", "lat.txt", "back.txt"}};
    std::vector<std::string> chosen;
    for (const auto& args : runs) {
        ASSERT_EQ(ws(args).status, 0);
        chosen.push_back(read_file(ws / args[3]));
    }
    for (const tavo::KERNELS* set : SETS) {
        if (!set->runs()) continue;
        SCOPED_TRACE(set->key);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            std::vector<std::string> args = runs[i];
            args[3] = std::string(set->key) + "-" + args[3];
            if (i == 2) args[2] = std::string(set->key) + "-lat.txt";
            const RUN_RESULT r = run(ws.tavo, args, ws.dir.path(), {"TAVO_KERNELS=" + std::string(set->key)});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_file(ws / args[3]), chosen[i]) << args[0] << " " << args[1];
        }
    }
}

TEST(KernelChoice, ASetTheProcessorLacksAndANameOfNoSetAreRefused) {
    const Workspace ws({{"in.txt", to_cp1251(TEXT)}});
    std::vector<std::pair<std::string, std::string>> refused = {
        {"avx", "TAVO_KERNELS=avx: not a set of kernels (avx512, avx2, ssse3 or scalar)"},
        {"AVX2", "TAVO_KERNELS=AVX2: not a set of kernels (avx512, avx2, ssse3 or scalar)"},
        {"avx2 ", "TAVO_KERNELS=avx2 : not a set of kernels (avx512, avx2, ssse3 or scalar)"},
    };
    for (const tavo::KERNELS* set : SETS)
        if (!set->runs())
            refused.emplace_back(
                set->key, "TAVO_KERNELS=" + std::string(set->key) + ": this processor lacks " + set->name);
    for (const auto& [value, cause] : refused) {
        EXPECT_EQ(run(ws.tavo, {"-w", "-d", "in.txt", "out.txt"}, ws.dir.path(), {"TAVO_KERNELS=" + value}),
                  failed_run(BANNER, INVALID_PARAMETERS, cause));
        EXPECT_FALSE(exists(ws / "out.txt")) << value;
    }
    // Empty is unset: the program chooses.
    EXPECT_EQ(run(ws.tavo, {"-w", "-d", "in.txt", "out.txt"}, ws.dir.path(), {"TAVO_KERNELS="}).status, 0);
}

}  // namespace
