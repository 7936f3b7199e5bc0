// Fuzz target: the fast recoding engine against the literal reference of
// the tests, on codepage records and a text drawn from the input:
//
//   6 tables (source lower, source upper, destination lower, destination
//   upper, source symbols, destination symbols), each: a slot count (modulo
//   65 for letters, modulo 257 for symbols), then per slot a length
//   (modulo 8) and that many bytes; then one byte r for the size of the
//   reads, LETTER_LEN + (r % 64)^2 / 8 (up to 503, so that whole vectors
//   of 64 bytes go by, and dense among the small sizes), and of the slices,
//   from LETTER_LEN (r below 64) up to the read size (r of 192 or more);
//   then one byte f of what the codepages lack: bit 0 the source's text
//   UTF-8, bit 1 the destination's, bit 2 an unknown character (a table of
//   one slot follows), bit 3 stand-ins (a table of symbol slots follows),
//   bit 4 fallbacks (a count modulo 17, then two bytes each: the character,
//   and what it falls back to); the rest is the text.
//
// The records are ordered as selection orders them, the method chosen as
// the recoding stage chooses it, and the text fed to the engine's own read
// loop through buffers of exactly the size it is allowed to touch, once
// with every set of kernels (natively where the processor runs it, else on
// the portable intrinsics; TAVO_KERNELS keeps one). The output, the marks
// and the final progress counter must equal the reference's, and the loop
// of --strict must stop at the first lost character where it does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine.h"
#include "engine_reference.h"
#include "feed_harness.h"
#include "kernel_sets.h"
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

// Characters of every UTF-8 length, the BOM and a combining mark among them.
const char* const CHARACTERS[] = {"\xC3\xA9",     "\xD0\x96",     "\xCC\x81",
                                  "\xE2\x80\x94", "\xEF\xBB\xBF", "\xF0\x9F\x98\x80"};
constexpr std::size_t CHARACTER_COUNT = sizeof CHARACTERS / sizeof CHARACTERS[0];

void fill_lacks(INPUT& in, CODEPAGE& src, CODEPAGE& dst) {
    const unsigned f = in.next();
    std::strcpy(src.encoding, f & 1 ? ENCODING_UTF8 : "");
    std::strcpy(dst.encoding, f & 2 ? ENCODING_UTF8 : "");
    dst.has_unknown = (f & 4) != 0;
    std::memset(dst.unknown, 0, sizeof dst.unknown);
    if (dst.has_unknown) fill_table(in, &dst.unknown, 1);
    std::memset(dst.standin, 0, sizeof dst.standin);
    if (f & 8) fill_table(in, dst.standin, SYMBOL_SLOTS);
    std::memset(src.fallback, 0, sizeof src.fallback);
    const std::size_t fallbacks = f & 16 ? in.next() % 17 : 0;
    for (std::size_t k = 0; k < fallbacks; ++k) {
        const unsigned from = in.next(), to = in.next();
        std::strcpy(src.fallback[k], CHARACTERS[from % CHARACTER_COUNT]);
        if (to % 3 == 1) src.fallback[k][UTF8_MAX] = static_cast<char>(0x21 + to % 94);
        if (to % 3 == 2) std::strcpy(src.fallback[k] + UTF8_MAX, CHARACTERS[to / 3 % CHARACTER_COUNT]);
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
    const std::size_t read_size = LETTER_LEN + (r % 64) * (r % 64) / 8;
    const std::size_t slice = LETTER_LEN + (r >> 6) * (read_size - LETTER_LEN) / 3;
    fill_lacks(in, src, dst);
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
    // The loop of --strict stops where the reference finds the first loss.
    const LOSS_AT first = reference::first_loss(src, dst, text, sequences);
    const auto expect_first_loss = [&](auto loop, const auto& table) {
        PROGRESS fast = start;
        LOSS_AT got;
        harness::feed_text(loop, table, harness::TEXT_SOURCE{text}, read_size, slice, fast, got);
        if (got.loss != first.loss || got.line != first.line || got.column != first.column) __builtin_trap();
    };
    static SEQ_TABLE seq_table;
    static BYTE_TABLE byte_table;
    if (sequences) {
        build_seq_table(src, dst, seq_table);
        for (const KERNELS* kernels : sets::kernel_sets()) {
            seq_table.kernels = kernels;
            expect_reference(feed_sequences, seq_table);
        }
        expect_first_loss(feed_sequences_strict, seq_table);
        return 0;
    }
    build_byte_table(src, dst, byte_table);
    for (const KERNELS* kernels : sets::kernel_sets()) {
        byte_table.kernels = kernels;
        expect_reference(feed_bytes, byte_table);
    }
    expect_first_loss(feed_bytes_strict, byte_table);
    return 0;
}
