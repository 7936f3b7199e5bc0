// Which code ran: every set of kernels of the tests, run on text of the
// default codepages through each kind of its kernels, against the
// reference, and what the kernels' own record of their calls says of it:
// every kind the set has ran, in the build expected on this processor
// (natively where it runs the set, else on the portable intrinsics) and
// not in the other. The output names each set and how it ran.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_fixtures.h"
#include "engine_reference.h"
#include "kernel_sets.h"

namespace tavo {
namespace {

const char* const TEXT =
    "Съешь же ещё этих мягких французских булок, да выпей чаю. ЩУКА И ЁЖ ЖДУТ ЮНГУ В ХАТЕ.\n";

std::string text_of(const CODEPAGE& cp) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += fixtures::encode(cp, TEXT);
    return text;
}

// Recodes `in` byte for byte with `kernels`, in place where the table maps
// one byte to one, and expects the reference's output.
void expect_bytes_alike(CODEPAGE src, CODEPAGE dst, const KERNELS* kernels) {
    fixtures::order_tables(src, dst);
    static BYTE_TABLE table;
    build_byte_table(src, dst, table);
    table.kernels = kernels;
    const std::string in = text_of(src);
    PROGRESS p = progress_start(false, 0);
    std::uint64_t marks = 0;
    const std::string want = reference::recode_bytes(src, dst, in, p, marks);
    std::vector<std::uint8_t> out(in.begin(), in.end());
    out.resize(in.size() * LETTER_LEN);
    std::size_t written = in.size();
    if (table.all_one_byte)
        recode_bytes_in_place(table, out.data(), in.size());
    else
        written = recode_bytes(table, reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), out.data());
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), want)
        << src.name << " to " << dst.name;
}

void expect_sequences_alike(CODEPAGE src, CODEPAGE dst, const KERNELS* kernels) {
    fixtures::order_tables(src, dst);
    static SEQ_TABLE table;
    build_seq_table(src, dst, table);
    table.kernels = kernels;
    const std::string in = text_of(src);
    PROGRESS p = progress_start(false, 0);
    std::uint64_t marks = 0;
    const std::string want = reference::recode_sequences(src, dst, in, p, marks);
    std::vector<std::uint8_t> out(in.size() * LETTER_LEN);
    PROGRESS q = progress_start(false, 0);
    const SEQ_RESULT r = recode_sequences(table, reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                                          true, out.data(), q);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.written)), want)
        << src.name << " to " << dst.name;
}

// The map, the wide kernels of 2 and 4 bytes, UTF-8 and the letters.
void expect_every_path_alike(const KERNELS* kernels) {
    expect_bytes_alike(fixtures::win1251(), fixtures::dos866(), kernels);
    expect_bytes_alike(fixtures::win1251(), fixtures::utf8(), kernels);
    expect_bytes_alike(fixtures::dos866(), fixtures::translit(), kernels);
    expect_sequences_alike(fixtures::utf8(), fixtures::koi8(), kernels);
    expect_sequences_alike(fixtures::translit(), fixtures::dos866(), kernels);
}

TEST(KernelSets, EachRunsEveryKindOfItsKernelsInTheBuildThisProcessorTakes) {
    constexpr const char* KIND_NAME[KINDS] = {"map", "UTF-8", "wide", "letters"};
    for (const KERNELS* kernels : sets::kernel_sets()) {
        SCOPED_TRACE(kernels_name(*kernels));
        std::uint64_t before[2][KINDS];
        for (const BUILD build : {BUILD::NATIVE, BUILD::PORTABLE})
            for (unsigned k = 0; k < KINDS; ++k)
                before[static_cast<unsigned>(build)][k] = kernels->ran->of(build, static_cast<KIND>(k));
        expect_every_path_alike(kernels);

        // The build whose record grew is how the set ran.
        const bool has[KINDS] = {kernels->map != nullptr, kernels->utf8 != nullptr, kernels->wide != nullptr,
                                 kernels->letters != nullptr};
        std::string how;
        for (const BUILD build : {BUILD::NATIVE, BUILD::PORTABLE}) {
            const auto b = static_cast<unsigned>(build);
            bool grew = false;
            for (unsigned k = 0; k < KINDS; ++k) {
                const std::uint64_t calls = kernels->ran->of(build, static_cast<KIND>(k)) - before[b][k];
                grew = grew || calls > 0;
                if (build == sets::expected_build(*kernels))
                    EXPECT_EQ(calls > 0, has[k]) << KIND_NAME[k];
                else
                    EXPECT_EQ(calls, 0u) << KIND_NAME[k];
            }
            if (grew) how += std::string(how.empty() ? "" : " and ") + (b == 0 ? "native" : "portable");
        }
        std::printf("%-14s ran %s (%s)\n", kernels_name(*kernels), how.c_str(),
                    sets::ran_text(*kernels).c_str());
        RecordProperty(kernels->key, how);
    }
}

// The portable build of a set the processor runs natively is what a
// processor without the set runs in its place: it recodes as the reference
// too, so that the portable implementation is no fault of its own there.
TEST(KernelSets, ThePortableBuildOfEverySetRecodesAsTheReference) {
    for (const KERNELS* kernels : sets::portable_sets()) {
        SCOPED_TRACE(kernels_name(*kernels));
        expect_every_path_alike(kernels);
    }
}

}  // namespace
}  // namespace tavo
