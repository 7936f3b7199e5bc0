// The matcher's steps, which building the table (the fallbacks' steps) and
// the recoding loops share: one lookup of the pair, whole 8-byte loads.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine.h"
#include "replacements.h"
#include "utf8.h"

namespace tavo {

// Up to 8 bytes as a word in memory order, zero behind them; the loop stays
// short (the tails that use it hold fewer than 8 bytes).
inline std::uint64_t word_of(const std::uint8_t* bytes, std::size_t len) {
    std::uint8_t buf[8] = {};
    for (std::size_t i = 0; i < len && i < 8; ++i) buf[i] = bytes[i];
    std::uint64_t word;
    std::memcpy(&word, buf, 8);
    return word;
}

// The entry of the pair b0, b1 (engine.h).
inline unsigned pair_entry(const SEQ_TABLE& t, unsigned b0, unsigned b1) { return t.pair_first[t.pair_row[b0] + b1]; }

// The first candidate from `first` on within its group that the next
// bytes `w` begin with (zero past the data; no entry holds a zero byte, so
// the padding never matches), or null.
inline const SEQ_CANDIDATE* match_group(const SEQ_TABLE& t, unsigned first, std::uint64_t w) {
    for (const SEQ_CANDIDATE* c = &t.candidate[first];; ++c) {
        if ((w & c->mask) == c->key) return c;
        if (!c->more) return nullptr;
    }
}

// The first candidate of the group a non-zero pair entry points at.
inline unsigned group_start(unsigned entry) {
    return entry & SEQ_PAIR_SURE ? entry & ~SEQ_PAIR_SURE : entry - 1;
}

// A step: the record to store, the bytes it uses up, and what it loses.
struct STEP {
    std::uint64_t record;
    unsigned consumed;
    LOSS loss;
};

// The UTF-8 step (engine.h) at a byte of 0x80 or above with `left` bytes
// of data from it.
inline STEP utf8_step(const SEQ_TABLE& t, const std::uint8_t* at, std::size_t left) {
    const UTF8_PIECE piece = utf8_piece(at, left);
    const unsigned len = static_cast<unsigned>(piece.len);
    const LOSS loss = !piece.valid ? LOSS::INVALID : t.destination_utf8 ? LOSS::NONE : LOSS::LACKING;
    if ((piece.valid && t.destination_utf8) || !t.has_unknown) {
        REPLACEMENT rep{};
        std::memcpy(rep.bytes, at, len);
        rep.len = static_cast<std::uint8_t>(len);
        return STEP{record_of(rep), len, loss};
    }
    return STEP{record_of(t.unknown), len, loss};
}

// The one-byte step of the byte at `at`, or the UTF-8 step where it begins one.
inline STEP single_step(const SEQ_TABLE& t, const std::uint8_t* at, std::size_t left) {
    const std::uint64_t record = record_of(t.one_byte_step[at[0]]);
    if (length_of(record) == SEQ_UTF8_STEP) return utf8_step(t, at, left);
    return STEP{record, 1, t.one_byte_loss[at[0]]};
}

// One step at p over the `left` bytes of data from it, whatever their
// number: the exact form of every step, which the whole-word steps below
// only make faster.
inline STEP exact_step(const SEQ_TABLE& t, const std::uint8_t* at, std::size_t left) {
    const unsigned b0 = at[0], b1 = left > 1 ? at[1] : 0;  // no candidate holds a zero byte
    const unsigned entry = pair_entry(t, b0, b1);
    if (entry != 0 && entry != SEQ_PAIR_UTF8) {  // else no candidate begins with this pair
        if (const SEQ_CANDIDATE* c = match_group(t, group_start(entry), word_of(at, left)))
            return STEP{record_of(c->rep), c->len, c->loss};
    }
    return single_step(t, at, left);
}

// One step at p, with whole 8-byte loads, for data that reaches at least 7
// bytes past p: the record to store and in `consumed` what it uses up. The
// two common steps (no candidate; a lone 2-byte one, every UTF-8 letter)
// advance by a constant behind a branch, which the processor predicts
// instead of waiting for the table (measured: a branchless select of the
// two ran UTF-8 and the transliteration at half the speed). The UTF-8 step
// comes from its own pairs (and from a group that matches nothing), so the
// one-byte steps of other bytes pay nothing for it.
inline std::uint64_t word_step(const SEQ_TABLE& t, const std::uint8_t* at, unsigned& consumed) {
    const unsigned entry = pair_entry(t, at[0], at[1]);
    if (entry == 0) {
        consumed = 1;
        return record_of(t.one_byte_step[at[0]]);
    }
    if (entry & SEQ_PAIR_SURE) {  // alone in its group, and the pair is the whole entry
        consumed = 2;
        return record_of(t.candidate[group_start(entry)].rep);
    }
    if (entry != SEQ_PAIR_UTF8) {
        std::uint64_t window;
        std::memcpy(&window, at, 8);
        if (const SEQ_CANDIDATE* c = match_group(t, group_start(entry), window)) {
            consumed = c->len;
            return record_of(c->rep);
        }
        consumed = 1;
        const std::uint64_t record = record_of(t.one_byte_step[at[0]]);
        if (length_of(record) != SEQ_UTF8_STEP) return record;
    }
    const STEP step = utf8_step(t, at, LETTER_LEN + 1);
    consumed = step.consumed;
    return step.record;
}

// The tables of the UTF-8 and letter kernels (seq_kernel_tables.cpp).
void build_utf8_steps(const SEQ_TABLE& t, UTF8_STEPS& steps);
void build_letter_steps(const SEQ_TABLE& t, LETTER_STEPS& steps);

}  // namespace tavo
