// The kernels' tables of a sequence table: which of its steps the UTF-8
// and letter kernels may take, in the forms they look them up in.
#include <algorithm>
#include <cstring>

#include "kernels.h"
#include "seq_steps.h"

namespace tavo {
namespace {

// Whether every ASCII byte is a step of its own that copies it: it begins
// no candidate, and its one-byte step is the byte itself.
bool ascii_copies(const SEQ_TABLE& t) {
    for (unsigned b = 0; b < 0x80; ++b)
        if (record_of(t.one_byte_step[b]) != record_of(identity_of(b))) return false;
    for (const SEQ_CANDIDATE& c : t.candidate) {
        if (c.len == 0) break;  // the candidates stand at the front, closed by one of length 0
        std::uint8_t first[8];
        std::memcpy(first, &c.key, sizeof first);
        if (first[0] < 0x80) return false;
    }
    return true;
}

// The byte at `at` of a candidate's text (at < LETTER_LEN).
unsigned byte_of(const SEQ_CANDIDATE& c, unsigned at) {
    std::uint8_t text[8];
    std::memcpy(text, &c.key, sizeof text);
    return text[at];
}

// Whether a byte begins a mark of U+0300 to U+036F, the combining
// diacritical marks, which a letter before them may take.
bool begins_mark(unsigned b) { return b == 0xCC || b == 0xCD; }

// The candidate of the pair of `lead` and `c` that the UTF-8 kernels may
// take when it writes one byte, or null: the pair as a whole candidate
// alone in its group, or the last of a group whose longer candidates all
// go on past the pair with a combining mark (a letter and the mark they
// spell one character with), at which the kernels stop and the loop takes
// the pair again (seq_recode.cpp).
const SEQ_CANDIDATE* served_pair(const SEQ_TABLE& t, unsigned lead, unsigned c) {
    const unsigned entry = pair_entry(t, lead, c);
    if (entry == 0 || entry == SEQ_PAIR_UTF8) return nullptr;
    const SEQ_CANDIDATE* k = &t.candidate[group_start(entry)];
    for (; k->more; ++k)
        if (!begins_mark(byte_of(*k, 2))) return nullptr;
    return k->len == 2 && k->rep.len <= 2 ? k : nullptr;
}

// Marks in `after` the bytes that the longer candidates of a served pair go
// on with past it.
void mark_bytes_after(const SEQ_TABLE& t, unsigned lead, unsigned c, bool* after) {
    const unsigned entry = pair_entry(t, lead, c);
    if (entry & SEQ_PAIR_SURE) return;
    for (const SEQ_CANDIDATE* k = &t.candidate[group_start(entry)]; k->more; ++k) after[byte_of(*k, 2)] = true;
}

// The first replacement byte of a served pair; else 0.
std::uint8_t one_byte_pair(const SEQ_TABLE& t, unsigned lead, unsigned c) {
    const SEQ_CANDIDATE* k = served_pair(t, lead, c);
    return k ? k->rep.bytes[0] : 0;
}

// Its second byte, where it writes two, or `empty` where it writes none;
// else 0.
std::uint8_t second_byte_of_pair(const SEQ_TABLE& t, unsigned lead, unsigned c, std::uint8_t empty) {
    const SEQ_CANDIDATE* k = served_pair(t, lead, c);
    if (!k || k->rep.len == 1) return 0;
    return k->rep.len == 2 ? k->rep.bytes[1] : empty;
}

// The bytes of the pair of `lead` and `c`, from the lowest, where it is a
// whole candidate alone in its group that writes 3 or 4 bytes; else 0.
std::uint32_t long_pair_of(const SEQ_TABLE& t, unsigned lead, unsigned c) {
    const unsigned entry = pair_entry(t, lead, c);
    if (!(entry & SEQ_PAIR_SURE)) return 0;
    const REPLACEMENT& rep = t.candidate[group_start(entry)].rep;
    if (rep.len < 3 || rep.len > 4) return 0;
    std::uint32_t bytes = 0;
    for (unsigned i = rep.len; i-- > 0;) {
        if (rep.bytes[i] == 0) return 0;  // its length is where its bytes end
        bytes = bytes << 8 | rep.bytes[i];
    }
    return bytes;
}

// The classes of the bytes that stand at one place of the candidates of 2
// bytes, each byte's one time 16 or one (`step`), in the order first seen;
// false where there are more than 15.
bool class_bytes(const LETTER_STEPS& steps, unsigned place, unsigned step, std::uint8_t* classes) {
    unsigned used = 0;
    for (unsigned k = 0; k < steps.count[2]; ++k) {
        std::uint8_t& c = classes[steps.text[k][place]];
        if (c != 0) continue;
        if (++used > 15) return false;
        c = static_cast<std::uint8_t>(used * step);
    }
    return true;
}

}  // namespace

// The UTF-8 kernels' tables: the slots go to the leads with the most pairs
// served that are characters the destination has, the earlier lead first
// among equal counts, but never to the lead of a mark that a served pair's
// longer candidates go on with, so that the kernels stop there; every pair
// served of a lead that has a slot is in it. Of the leads chosen, those of
// the Cyrillic letters take the first slots.
void build_utf8_steps(const SEQ_TABLE& t, UTF8_STEPS& steps) {
    std::memset(&steps, 0, sizeof steps);
    std::memset(steps.lead_slot, 64 * UTF8_LEAD_SLOTS, sizeof steps.lead_slot);
    // One look at each pair of the leads 0xC0 to 0xDF (a table with the
    // fallbacks of UTF-8 serves a thousand of them): the bytes the served
    // pairs of two bytes have second, how many of each lead are characters
    // the destination has (what text is made of, where a lead full of
    // fallbacks, Latin letters with accents into a Cyrillic codepage, is
    // rare in it), and the bytes their longer candidates go on with.
    bool second_used[256] = {}, after[256] = {};
    unsigned served[32] = {};
    for (unsigned l = 0; l < 32; ++l)
        for (unsigned c = 0x80; c < 0xC0; ++c) {
            const SEQ_CANDIDATE* k = served_pair(t, 0xC0 + l, c);
            if (!k) continue;
            if (k->rep.len == 2) second_used[k->rep.bytes[1]] = true;
            served[l] += k->loss == LOSS::NONE;
            mark_bytes_after(t, 0xC0 + l, c, after);
        }
    // A byte that no served pair of two bytes has second, for the pairs
    // that write nothing; 0 where every byte is some pair's second.
    unsigned unused = 1;
    while (unused < 256 && second_used[unused]) ++unused;
    steps.empty = static_cast<std::uint8_t>(unused & 0xFF);
    steps.usable = ascii_copies(t) && steps.empty != 0;
    if (!steps.usable) return;
    std::memcpy(steps.retaken_before, after, sizeof after);
    for (unsigned l = 0; l < 32; ++l)
        if (steps.retaken_before[0xC0 + l]) served[l] = 0;
    unsigned chosen[UTF8_LEAD_SLOTS], slots = 0;
    for (; slots < UTF8_LEAD_SLOTS; ++slots) {
        unsigned best = 0;
        for (unsigned l = 1; l < 32; ++l)
            if (served[l] > served[best]) best = l;
        if (served[best] == 0) break;
        served[best] = 0;
        chosen[slots] = best;
    }
    // The leads of the Cyrillic letters (0xD0 to 0xD3) take the first
    // slots, which the AVX2 kernel looks up in every block; the last one
    // only in a block that has its lead.
    std::stable_partition(chosen, chosen + slots, [](unsigned l) { return l >= 0x10 && l < 0x14; });
    for (unsigned slot = 0; slot < slots; ++slot) {
        const unsigned best = chosen[slot];
        steps.lead_slot[best] = static_cast<std::uint8_t>(64 * slot);
        for (unsigned c = 0x80; c < 0xC0; ++c) {
            steps.pair[64 * slot + (c & 0x3F)] = one_byte_pair(t, 0xC0 + best, c);
            steps.second[64 * slot + (c & 0x3F)] = second_byte_of_pair(t, 0xC0 + best, c, steps.empty);
            steps.seconds = steps.seconds || steps.second[64 * slot + (c & 0x3F)] != 0;
            steps.long_pair[64 * slot + (c & 0x3F)] = long_pair_of(t, 0xC0 + best, c);
        }
    }
    // The look at the rows pays where half of the first two slots' rows count up.
    unsigned linear_rows = 0;
    for (unsigned r = 0; r < 4 * UTF8_LEAD_SLOTS; ++r) {
        const std::uint8_t* row = steps.pair + 16 * r;
        bool linear = true;
        for (unsigned i = 0; i < 16; ++i) linear = linear && row[i] == ((row[0] + i) & 0xFF);
        steps.row_linear[r] = linear ? 0xFF : 0;
        steps.row_base[r] = row[0];
        linear_rows += linear && r < 8;
    }
    steps.linear_rows = linear_rows >= 4;
    build_delta(steps.pair, steps.delta[0]);
    build_delta(steps.pair + 128, steps.delta[1]);
    build_delta(steps.second, steps.second_delta[0]);
    build_delta(steps.second + 128, steps.second_delta[1]);
}

// The letter kernels' tables, where every step of the table writes one
// byte and its candidates are few and short enough for them.
void build_letter_steps(const SEQ_TABLE& t, LETTER_STEPS& steps) {
    std::memset(&steps, 0, sizeof steps);
    for (unsigned b = 0; b < 256; ++b) {
        if (t.one_byte_step[b].len != 1) return;
        steps.one_byte_out[b] = t.one_byte_step[b].bytes[0];
    }
    build_delta(steps.one_byte_out, steps.delta[0]);
    build_delta(steps.one_byte_out + 128, steps.delta[1]);
    unsigned held = 0;
    for (unsigned len = 2; len <= LETTER_STEP_MAX; ++len)
        for (const SEQ_CANDIDATE& c : t.candidate) {
            if (c.len == 0) break;  // the candidates stand at the front, closed by one of length 0
            if (c.len > LETTER_STEP_MAX || c.rep.len != 1) return;
            if (c.len != len) continue;
            if (held == LETTER_CANDIDATES) return;
            std::memcpy(steps.text[held], &c.key, LETTER_STEP_MAX);
            steps.rep[held++] = c.rep.bytes[0];
            ++steps.count[len];
        }
    steps.usable = true;
    steps.classed = class_bytes(steps, 0, 16, steps.first_class) && class_bytes(steps, 1, 1, steps.second_class);
    if (!steps.classed) return;
    for (unsigned k = 0; k < steps.count[2]; ++k)
        steps.pair[steps.first_class[steps.text[k][0]] | steps.second_class[steps.text[k][1]]] = steps.rep[k];
}

}  // namespace tavo
