// The recoding engine's pure core: replacement tables built once from two
// ordered codepage records, and converters between caller buffers. Nothing
// here touches a file or the console.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run_state.h"

namespace tavo {

// A replacement: 0 bytes (the letter is dropped), 1, or up to LETTER_LEN.
struct REPLACEMENT {
    std::uint8_t len;
    std::uint8_t bytes[LETTER_LEN];
};

// Byte for byte: the replacement of every byte value. Bytes below 0x80 map
// to themselves; a byte of 0x80 or above takes the destination entry of the
// first slot whose source entry begins with it, the lower table before the
// upper within a slot, or itself when no slot holds it.
struct BYTE_TABLE {
    REPLACEMENT rep[256];
    bool single;             // every replacement is exactly one byte
    std::uint8_t map[256];   // the replacement bytes when `single`
};

// Builds the byte table of a source record whose entries are all of 0 or 1
// byte (both counts 0) towards a destination record.
void build_byte_table(const CODEPAGE& src, const CODEPAGE& dst, BYTE_TABLE& table);

// Recodes n bytes in place; only for a `single` table.
void recode_bytes_in_place(const BYTE_TABLE& table, std::uint8_t* buf, std::size_t n);

// Recodes n bytes of `in` into `out`, which has room for n * LETTER_LEN
// bytes; returns the bytes written.
std::size_t recode_bytes(const BYTE_TABLE& table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out);

// Progress marks: 32 across a measured source. Counters are 64-bit.
struct PROGRESS {
    bool measured;           // false for a source of unknown size: no marks
    std::uint64_t interval;  // size / 32
    std::uint64_t counter;   // starts at interval / 2
};

PROGRESS progress_start(bool measured, std::uint64_t size);

// Byte for byte: every byte first compares the counter with the interval
// (a mark and a reset when equal), else adds 1. Returns the marks that n
// more bytes give and advances the counter.
std::uint64_t byte_marks(PROGRESS& p, std::uint64_t n);

// Sequences: each step adds what it consumed, and a counter that reaches the
// interval gives a mark and drops to 0. Returns 1 for a mark, else 0.
inline unsigned sequence_mark(PROGRESS& p, unsigned consumed) {
    if (!p.measured) return 0;
    p.counter += consumed;
    if (p.counter < p.interval) return 0;
    p.counter = 0;
    return 1;
}

// Sequences: the longest source entry that the text at the current position
// begins with, among equal texts the earlier slot, the whole lower table
// before the upper table. A window never reaches past a line feed or the end
// of the data. A byte where nothing matches is copied as a step of its own.
struct SEQ_TABLE {
    // Layout chosen by the engine: built once per run, read by every step.
    BYTE_TABLE single_bytes;  // placeholder until the match structure exists
};

// Builds the match structure once from the ordered tables.
void build_seq_table(const CODEPAGE& src, const CODEPAGE& dst, SEQ_TABLE& table);

struct SEQ_RESULT {
    std::size_t consumed;  // input bytes used up by whole steps
    std::size_t written;   // output bytes
    std::uint64_t marks;   // progress marks these steps gave
};

// Recodes whole steps from in[0..n) into `out` (room for n * LETTER_LEN
// bytes). Unless `final`, it stops before a step whose window could reach
// past n, so the caller moves the rest to the front and reads more.
SEQ_RESULT recode_sequences(const SEQ_TABLE& table, const std::uint8_t* in, std::size_t n,
                            bool final, std::uint8_t* out, PROGRESS& progress);

}  // namespace tavo
