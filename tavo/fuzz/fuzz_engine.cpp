// Fuzz target: the fast recoding engine against the literal reference of
// the tests, on codepage records and a text drawn from the input:
//
//   4 tables (source lower, source upper, destination lower, destination
//   upper), each: a slot count (modulo 65), then per slot a length
//   (modulo 8) and that many bytes; then one byte for the size of the
//   reads (LETTER_LEN to LETTER_LEN + 63); the rest is the text.
//
// The records are ordered as selection orders them, the method chosen as
// the recoding stage chooses it, and the text fed in reads of that size
// through buffers of exactly the size the engine is allowed to touch. The
// output, the marks and the final progress counter must equal the
// reference's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_reference.h"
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

void fill_table(INPUT& in, LETTER_TABLE& table) {
    std::memset(table, 0, sizeof table);
    const std::size_t used = in.next() % (LETTER_SLOTS + 1);
    for (std::size_t slot = 0; slot < used; ++slot) {
        const std::size_t len = in.next() % (LETTER_LEN + 1);
        for (std::size_t i = 0; i < len; ++i) table[slot][i] = static_cast<char>(in.next());
    }
}

// Fresh memory of exactly n bytes, so that a touch past it is reported.
std::vector<std::uint8_t> exact(const std::uint8_t* bytes, std::size_t n) {
    return std::vector<std::uint8_t>(bytes, bytes + n);
}

std::string by_sequences(const CODEPAGE& src, const CODEPAGE& dst, const std::string& text, std::size_t read_size,
                         PROGRESS& progress, std::uint64_t& marks) {
    static SEQ_TABLE table;
    build_seq_table(src, dst, table);
    std::string out, pending;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t take = std::min(read_size, text.size() - pos);
        pending.append(text, pos, take);
        pos += take;
        const bool end = pos == text.size();
        std::vector<std::uint8_t> in = exact(reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size());
        std::vector<std::uint8_t> room(in.size() * LETTER_LEN);
        const SEQ_RESULT r = recode_sequences(table, in.data(), in.size(), end, room.data(), progress);
        if (r.consumed > in.size() || r.written > room.size()) __builtin_trap();
        if (end && r.consumed != in.size()) __builtin_trap();
        if (!end && in.size() >= LETTER_LEN && r.consumed == 0) __builtin_trap();
        out.append(reinterpret_cast<const char*>(room.data()), r.written);
        marks += r.marks;
        pending.erase(0, r.consumed);
        if (end) break;
    }
    return out;
}

std::string by_bytes(const CODEPAGE& src, const CODEPAGE& dst, const std::string& text, std::size_t read_size,
                     PROGRESS& progress, std::uint64_t& marks) {
    static BYTE_TABLE table;
    build_byte_table(src, dst, table);
    std::string out;
    for (std::size_t pos = 0; pos < text.size(); pos += read_size) {
        const std::size_t n = std::min(read_size, text.size() - pos);
        std::vector<std::uint8_t> in = exact(reinterpret_cast<const std::uint8_t*>(text.data() + pos), n);
        if (table.single) {
            recode_bytes_in_place(table, in.data(), n);
            out.append(reinterpret_cast<const char*>(in.data()), n);
        } else {
            std::vector<std::uint8_t> room(n * LETTER_LEN);
            const std::size_t w = recode_bytes(table, in.data(), n, room.data());
            if (w > room.size()) __builtin_trap();
            out.append(reinterpret_cast<const char*>(room.data()), w);
        }
        marks += byte_marks(progress, n);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    INPUT in{data, size};
    static CODEPAGE src, dst;
    fill_table(in, src.lower);
    fill_table(in, src.upper);
    fill_table(in, dst.lower);
    fill_table(in, dst.upper);
    const std::size_t read_size = LETTER_LEN + in.next() % 64;
    const std::string text(reinterpret_cast<const char*>(in.p), in.n);
    src.lower_count = CODEPAGE_SORT(src.lower, dst.lower);
    src.upper_count = CODEPAGE_SORT(src.upper, dst.upper);

    const bool sequences = src.lower_count != 0 || src.upper_count != 0;
    PROGRESS fast = progress_start(true, text.size()), slow = fast;
    std::uint64_t fast_marks = 0, slow_marks = 0;
    const std::string got = sequences ? by_sequences(src, dst, text, read_size, fast, fast_marks)
                                      : by_bytes(src, dst, text, read_size, fast, fast_marks);
    const std::string want = sequences ? reference::recode_sequences(src, dst, text, slow, slow_marks)
                                       : reference::recode_bytes(src, dst, text, slow, slow_marks);
    if (got != want || fast_marks != slow_marks || fast.counter != slow.counter) __builtin_trap();
    return 0;
}
