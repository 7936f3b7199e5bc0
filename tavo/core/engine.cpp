#include "engine.h"

#include <cstring>

namespace tavo {

void build_byte_table(const CODEPAGE& src, const CODEPAGE& dst, BYTE_TABLE& table) {
    table.single = true;
    for (unsigned b = 0; b < 256; ++b) {
        REPLACEMENT& r = table.rep[b];
        r.len = 1;
        r.bytes[0] = static_cast<std::uint8_t>(b);
        for (std::size_t i = 0; b >= 0x80 && i < LETTER_SLOTS; ++i) {
            const char* e = nullptr;
            if (static_cast<unsigned char>(src.lower[i][0]) == b) e = dst.lower[i];
            else if (static_cast<unsigned char>(src.upper[i][0]) == b) e = dst.upper[i];
            if (!e) continue;
            r.len = static_cast<std::uint8_t>(std::strlen(e));
            std::memcpy(r.bytes, e, r.len);
            break;
        }
        table.single = table.single && r.len == 1;
        table.map[b] = r.bytes[0];
    }
}

void recode_bytes_in_place(const BYTE_TABLE& table, std::uint8_t* buf, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) buf[i] = table.map[buf[i]];
}

std::size_t recode_bytes(const BYTE_TABLE& table, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::uint8_t* o = out;
    for (std::size_t i = 0; i < n; ++i) {
        const REPLACEMENT& r = table.rep[in[i]];
        std::memcpy(o, r.bytes, r.len);
        o += r.len;
    }
    return static_cast<std::size_t>(o - out);
}

PROGRESS progress_start(bool measured, std::uint64_t size) {
    return PROGRESS{measured, size / 32, size / 32 / 2};
}

std::uint64_t byte_marks(PROGRESS& p, std::uint64_t n) {
    if (!p.measured) return 0;
    std::uint64_t marks = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        if (p.counter == p.interval) { ++marks; p.counter = 0; }
        else ++p.counter;
    }
    return marks;
}

void build_seq_table(const CODEPAGE&, const CODEPAGE&, SEQ_TABLE&) {}

SEQ_RESULT recode_sequences(const SEQ_TABLE&, const std::uint8_t*, std::size_t, bool, std::uint8_t*, PROGRESS&) {
    return {0, 0, 0};
}

}  // namespace tavo
