// The complete data file read through the reader and the engine's tables:
// every pair of its one-byte codepages keeps the one-byte map, and every
// byte of each goes into UTF-8 with no loss.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine.h"
#include "ini_fixture.h"
#include "ini_reader.h"
#include "select.h"
#include "support.h"

using namespace tavo;
using tavo_test::failure_of;
using tavo_test::IniText;

namespace {

// Reads the default parameters first, then one section per turn. A read failure is recorded by
// EXPECT_FALSE without ending the test, so a short list can still be returned; the first test
// therefore asserts the size before using it.
std::vector<CODEPAGE> complete_sections() {
    std::vector<CODEPAGE> sections;
    IniText ini(tavo_test::read_file(TAVO_COMPLETE_INI));
    EXPECT_FALSE(failure_of([&] {
        DEFAULT_PARAMS();
        while (MORE_SECTIONS()) GET_SECTION(sections.emplace_back());
    }));
    return sections;
}

// Pairs the codepage with itself on a copy, since ordering takes its arguments to change and the
// caller's is const. by_sequences is asked only after that ordering.
bool one_byte(const CODEPAGE& cp) {
    CODEPAGE copy = cp;
    ORDER_SELECTED(copy, copy);
    return !by_sequences(copy);
}

}  // namespace

TEST(CompleteFile, EveryPairOfOneByteCodepagesKeepsTheOneByteMap) {
    const std::vector<CODEPAGE> sections = complete_sections();
    ASSERT_EQ(sections.size(), 12u);
    auto table = std::make_unique<BYTE_TABLE>();
    std::size_t pairs = 0;
    for (const CODEPAGE& a : sections)
        for (const CODEPAGE& b : sections) {
            // Compared by address, so only a section paired with itself is skipped, not two that
            // happen to be equal.
            if (&a == &b || !one_byte(a) || !one_byte(b)) continue;
            // Fresh copies for each pair keep one pair's ordering out of the next.
            CODEPAGE src = a, dst = b;
            ORDER_SELECTED(src, dst);
            ASSERT_FALSE(by_sequences(src)) << a.name;
            build_byte_table(src, dst, *table);
            EXPECT_TRUE(table->all_one_byte) << a.name << " into " << b.name;
            ++pairs;
        }
    // Ten of the twelve sections count as one-byte, each going into the nine others: 90 ordered
    // pairs, both directions included. Without this count, a loop that skipped everything would
    // pass.
    EXPECT_EQ(pairs, 10u * 9u);
}

TEST(CompleteFile, EveryByteOfEachOneByteCodepageGoesIntoUtf8WithoutLoss) {
    const std::vector<CODEPAGE> sections = complete_sections();
    const CODEPAGE* utf8 = nullptr;
    for (const CODEPAGE& cp : sections)
        if (text_is_utf8(cp)) utf8 = &cp;
    ASSERT_NE(utf8, nullptr);
    auto table = std::make_unique<BYTE_TABLE>();
    for (const CODEPAGE& cp : sections) {
        if (!one_byte(cp)) continue;
        CODEPAGE src = cp, dst = *utf8;
        ORDER_SELECTED(src, dst);
        build_byte_table(src, dst, *table);
        for (unsigned b = 0; b < 256; ++b) {
            EXPECT_EQ(table->loss[b], LOSS::NONE) << cp.name << " byte " << b;
            // A byte that came out as nothing must fail too, even if its loss is marked NONE.
            EXPECT_GE(table->rep[b].len, 1u) << cp.name << " byte " << b;
        }
    }
}
