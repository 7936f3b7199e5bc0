// Throughput of the engine's converters on Russian-like text made from the
// default codepages: words of letters drawn by their frequency in Russian,
// spaces, commas, sentence ends and a line end every 60 to 80 characters.
// Reports bytes of input per second. The paths of the kernels run once more
// for every set of kernels: natively where the processor runs the set, else
// on the portable intrinsics (named so: a check of the code, not a speed of
// it); only the set TAVO_KERNELS names where it names one, which the rows
// without a set's name then take too.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_fixtures.h"
#include "kernel_sets.h"

namespace {

using namespace tavo;

// Relative frequency of each letter slot (а to я, then ё) in Russian text, per mille.
constexpr unsigned LETTER_WEIGHT[33] = {80, 16, 45, 17, 30, 85, 9,  16, 74, 12, 35, 44, 32, 67, 110, 28, 47,
                                        55, 63, 26, 3,  10, 5,  14, 7,  4,  1,  19, 17, 3,  6,  20,  2};

// Text of about `size` bytes in a single-byte codepage.
std::string russian_text(const CODEPAGE& cp, std::size_t size) {
    std::mt19937_64 gen(1251);
    std::discrete_distribution<unsigned> letter(std::begin(LETTER_WEIGHT), std::end(LETTER_WEIGHT));
    std::string text;
    std::size_t line = 0;
    bool capital = true;
    while (text.size() < size) {
        const std::size_t word = 1 + gen() % 4 + gen() % 6;
        for (std::size_t i = 0; i < word; ++i)
            text += (i == 0 && capital) ? cp.upper[letter(gen)][0] : cp.lower[letter(gen)][0];
        const unsigned end = static_cast<unsigned>(gen() % 100);
        capital = end < 8;
        text += capital ? "." : end < 16 ? "," : "";
        line += word + 1;
        if (line > 60 + gen() % 20) {
            text += '\n';
            line = 0;
        } else {
            text += ' ';
        }
    }
    text.resize(size);
    return text;
}

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Output room whose start lies 2 KiB off the input's offset within a 4 KiB
// page: loads and stores that sit a multiple of 4 KiB apart stall each other.
struct OUTPUT {
    std::vector<std::uint8_t> room;
    std::uint8_t* data;
    OUTPUT(const void* in, std::size_t size) : room(size + 8192) {
        const auto skew =
            (reinterpret_cast<std::uintptr_t>(in) + 2048 - reinterpret_cast<std::uintptr_t>(room.data())) %
            4096;
        data = room.data() + skew;
    }
};

// 1251 to 866 in place, then back, so the buffer keeps its text.
void BM_BytesInPlace1251To866(benchmark::State& state) {
    BYTE_TABLE forth, back;
    build_byte_table(fixtures::win1251(), fixtures::dos866(), forth);
    build_byte_table(fixtures::dos866(), fixtures::win1251(), back);
    std::string text = russian_text(fixtures::win1251(), static_cast<std::size_t>(state.range(0)));
    auto* buf = reinterpret_cast<std::uint8_t*>(text.data());
    for (auto _ : state) {
        recode_bytes_in_place(forth, buf, text.size());
        recode_bytes_in_place(back, buf, text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(2 * state.iterations() * text.size()));
}

// 1251 to 866 between buffers with one set of kernels.
void BM_MapKernel1251To866(benchmark::State& state, const KERNELS* kernels) {
    BYTE_TABLE table;
    build_byte_table(fixtures::win1251(), fixtures::dos866(), table);
    table.kernels = kernels;
    const std::string text = russian_text(fixtures::win1251(), static_cast<std::size_t>(state.range(0)));
    OUTPUT out(text.data(), text.size());
    for (auto _ : state) {
        map_bytes(table, bytes_of(text), text.size(), out.data);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// 866 to the transliteration: replacements of 0 to 3 bytes.
void BM_Bytes866ToTranslit(benchmark::State& state, const KERNELS* kernels = nullptr) {
    CODEPAGE src = fixtures::dos866(), dst = fixtures::translit();
    fixtures::order_tables(src, dst);
    BYTE_TABLE table;
    build_byte_table(src, dst, table);
    if (kernels) table.kernels = kernels;
    const std::string text = russian_text(src, static_cast<std::size_t>(state.range(0)));
    OUTPUT out(text.data(), text.size() * LETTER_LEN);
    for (auto _ : state) {
        benchmark::DoNotOptimize(recode_bytes(table, bytes_of(text), text.size(), out.data));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The transliteration (made from 866 text) back to 866 by sequences, with
// marks counted, with the best set of kernels or the one given.
void BM_SequencesTranslitTo866(benchmark::State& state, const KERNELS* kernels = nullptr) {
    CODEPAGE d866 = fixtures::dos866(), tr = fixtures::translit();
    fixtures::order_tables(d866, tr);
    BYTE_TABLE to_translit;
    build_byte_table(d866, tr, to_translit);
    const std::string text866 = russian_text(d866, static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> translit(text866.size() * LETTER_LEN);
    translit.resize(recode_bytes(to_translit, bytes_of(text866), text866.size(), translit.data()));
    CODEPAGE src = fixtures::translit(), dst = fixtures::dos866();
    fixtures::order_tables(src, dst);
    static SEQ_TABLE table;
    build_seq_table(src, dst, table);
    if (kernels) table.kernels = kernels;
    OUTPUT out(translit.data(), translit.size() * LETTER_LEN);
    for (auto _ : state) {
        PROGRESS p = progress_start(true, translit.size());
        benchmark::DoNotOptimize(recode_sequences(table, translit.data(), translit.size(), true, out.data, p));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * translit.size()));
}

// 1251 to UTF-8: every letter becomes two bytes.
void BM_Bytes1251ToUtf8(benchmark::State& state, const KERNELS* kernels = nullptr) {
    BYTE_TABLE table;
    build_byte_table(fixtures::win1251(), fixtures::utf8(), table);
    if (kernels) table.kernels = kernels;
    const std::string text = russian_text(fixtures::win1251(), static_cast<std::size_t>(state.range(0)));
    OUTPUT out(text.data(), text.size() * LETTER_LEN);
    for (auto _ : state) {
        benchmark::DoNotOptimize(recode_bytes(table, bytes_of(text), text.size(), out.data));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// UTF-8 (made from 1251 text) back to 1251 by sequences, with marks counted.
void BM_SequencesUtf8To1251(benchmark::State& state, const KERNELS* kernels = nullptr) {
    BYTE_TABLE to_utf8;
    build_byte_table(fixtures::win1251(), fixtures::utf8(), to_utf8);
    const std::string text1251 = russian_text(fixtures::win1251(), static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> utf8(text1251.size() * LETTER_LEN);
    utf8.resize(recode_bytes(to_utf8, bytes_of(text1251), text1251.size(), utf8.data()));
    CODEPAGE src = fixtures::utf8(), dst = fixtures::win1251();
    fixtures::order_tables(src, dst);
    SEQ_TABLE table;
    build_seq_table(src, dst, table);
    if (kernels) table.kernels = kernels;
    OUTPUT out(utf8.data(), utf8.size() * LETTER_LEN);
    for (auto _ : state) {
        PROGRESS p = progress_start(true, utf8.size());
        benchmark::DoNotOptimize(recode_sequences(table, utf8.data(), utf8.size(), true, out.data, p));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}

constexpr std::int64_t IN_CACHE = 256 << 10;
constexpr std::int64_t IN_MEMORY = 64 << 20;

BENCHMARK(BM_BytesInPlace1251To866)->Arg(IN_CACHE)->Arg(IN_MEMORY);
BENCHMARK_CAPTURE(BM_Bytes866ToTranslit, best, nullptr)->Arg(IN_CACHE)->Arg(IN_MEMORY);
BENCHMARK_CAPTURE(BM_SequencesTranslitTo866, best, nullptr)->Arg(IN_CACHE)->Arg(IN_MEMORY);
BENCHMARK_CAPTURE(BM_Bytes1251ToUtf8, best, nullptr)->Arg(IN_CACHE)->Arg(IN_MEMORY);
BENCHMARK_CAPTURE(BM_SequencesUtf8To1251, best, nullptr)->Arg(IN_CACHE)->Arg(IN_MEMORY);

}  // namespace

// The kernel benchmarks once for every set of kernels, named by its
// instruction set (and "portable" where it runs on the portable intrinsics).
int main(int argc, char** argv) {
    if (const char* key = std::getenv("TAVO_KERNELS"); key && *key) {
        const char* name = nullptr;
        if (choose_kernels(key, name) != KERNELS_CHOICE::TAKEN)
            std::fprintf(stderr, "TAVO_KERNELS=%s: the rows without a set's name take the processor's best\n",
                         key);
    }
    using BENCH = void (*)(benchmark::State&, const KERNELS*);
    const std::pair<const char*, BENCH> paths[] = {
        {"BM_MapKernel1251To866/", BM_MapKernel1251To866},
        {"BM_Bytes866ToTranslit/", BM_Bytes866ToTranslit},
        {"BM_Bytes1251ToUtf8/", BM_Bytes1251ToUtf8},
        {"BM_SequencesUtf8To1251/", BM_SequencesUtf8To1251},
        {"BM_SequencesTranslitTo866/", BM_SequencesTranslitTo866},
    };
    for (const KERNELS* kernels : sets::kernel_sets())
        for (const auto& [path, bench] : paths) {
            std::string name = std::string(path) + kernels_name(*kernels);
            if (sets::expected_build(*kernels) == BUILD::PORTABLE) name += " portable";
            benchmark::RegisterBenchmark(name.c_str(), bench, kernels)->Arg(IN_CACHE);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
