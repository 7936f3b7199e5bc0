// Fuzz target: the fast recoding engine against the literal reference of
// the tests, on codepage records and a text drawn from the input:
//
//   6 tables (source lower, source upper, destination lower, destination
//   upper, source symbols, destination symbols), each: a slot count (modulo
//   65 for letters, modulo 257 for symbols), then per slot a length
//   (modulo 8) and that many bytes; then one byte r for the size of the
//   reads, LETTER_LEN + r % 64, and of the slices, from LETTER_LEN (r below
//   64) up to the read size (r of 192 or more); the rest is the text.
//
// The records are ordered as selection orders them, the method chosen as
// the recoding stage chooses it, and the text fed to the engine's own read
// loop through buffers of exactly the size it is allowed to touch, once
// with every set of kernels the processor runs. The output, the marks
// and the final progress counter must equal the reference's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine.h"
#include "engine_reference.h"
#include "feed_harness.h"
#include "run_state.h"
#include "select.h"

using namespace tavo;

namespace {

struct INPUT {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

void fill_table(INPUT& in, LETTER* table, std::size_t slots) {
    std::memset(table, 0, slots * sizeof(LETTER));
    const std::size_t used = in.next() % (slots + 1);
    for (std::size_t slot = 0; slot < used; ++slot) {
        const std::size_t len = in.next() % (LETTER_LEN + 1);
        for (std::size_t i = 0; i < len; ++i) table[slot][i] = static_cast<char>(in.next());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    INPUT in{data, size};
    static CODEPAGE src, dst;
    fill_table(in, src.lower, LETTER_SLOTS);
    fill_table(in, src.upper, LETTER_SLOTS);
    fill_table(in, dst.lower, LETTER_SLOTS);
    fill_table(in, dst.upper, LETTER_SLOTS);
    fill_table(in, src.symbol, SYMBOL_SLOTS);
    fill_table(in, dst.symbol, SYMBOL_SLOTS);
    const unsigned r = in.next();
    const std::size_t read_size = LETTER_LEN + r % 64;
    const std::size_t slice = LETTER_LEN + (r >> 6) * (read_size - LETTER_LEN) / 3;
    const std::string text(reinterpret_cast<const char*>(in.p), in.n);
    ORDER_SELECTED(src, dst);

    const bool sequences = by_sequences(src);
    const PROGRESS start = progress_start(true, text.size());
    PROGRESS slow = start;
    std::uint64_t slow_marks = 0;
    const std::string want = sequences ? reference::recode_sequences(src, dst, text, slow, slow_marks)
                                       : reference::recode_bytes(src, dst, text, slow, slow_marks);
    // The engine's read loop over the text gives the reference's output, marks and final counter.
    const auto expect_reference = [&](auto loop, const auto& table) {
        PROGRESS fast = start;
        const harness::FED got =
            harness::feed_text(loop, table, harness::TEXT_SOURCE{text}, read_size, slice, fast);
        if (got.out != want || got.marks != slow_marks || fast.counter != slow.counter) __builtin_trap();
    };
    static SEQ_TABLE seq_table;
    static BYTE_TABLE byte_table;
    if (sequences) {
        build_seq_table(src, dst, seq_table);
        for (const KERNELS* kernels : runnable_kernels()) {
            seq_table.kernels = kernels;
            expect_reference(feed_sequences, seq_table);
        }
        return 0;
    }
    build_byte_table(src, dst, byte_table);
    for (const KERNELS* kernels : runnable_kernels()) {
        byte_table.kernels = kernels;
        expect_reference(feed_bytes, byte_table);
    }
    return 0;
}
