// The byte table: built once from the two records in the search order, then
// a map through the chosen kernel when every replacement is one byte, else
// a loop of whole 8-byte stores.
#include <algorithm>
#include <cstring>

#include "engine.h"
#include "kernels.h"
#include "replacements.h"

namespace tavo {

namespace {

// Whether row h (of 0x80 or above) of a table of width 2 is a run.
bool is_run(const BYTE_TABLE& table, unsigned h) {
    const REPLACEMENT& at = table.rep[16 * h];
    for (unsigned l = 0; l < 16; ++l) {
        const REPLACEMENT& rep = table.rep[16 * h + l];
        if (rep.len != 2 || rep.bytes[0] != at.bytes[0] || rep.bytes[1] != ((at.bytes[1] + l) & 0xFF)) return false;
    }
    return true;
}

// The runs and the rows kept apart (engine.h); `letters` counts the
// source's letters in each row.
void build_rows(BYTE_TABLE& table, const unsigned* letters) {
    WIDE_STEPS& wide = table.wide;
    bool kept[16] = {};
    unsigned count = 0;
    for (unsigned h = 8; h < 16; ++h) {
        const bool run = wide.width == 2 && is_run(table, h);
        wide.run_first[h] = run ? table.rep[16 * h].bytes[0] : 0;
        wide.run_second[h] = run ? table.rep[16 * h].bytes[1] : 0;
        kept[h] = wide.width == 2 && !run;
        count += kept[h];
    }
    wide.kept_fit = wide.width == 2 ? count <= KEPT_ROWS : true;
    for (unsigned n = 0; wide.width != 2 && n < KEPT_ROWS; ++n) {
        unsigned best = 0;
        for (unsigned h = 8; h < 16; ++h)
            if (!kept[h] && (best == 0 || letters[h] > letters[best])) best = h;
        kept[best] = true;
    }
    std::uint8_t bytes[WIDE_LEN][128] = {}, pair0[128] = {};
    unsigned slot = 0;
    for (unsigned h = 0; h < 16; ++h) {
        wide.kept_slot[h] = 0x80;
        if (!kept[h] || slot == KEPT_ROWS) continue;
        wide.kept_slot[h] = static_cast<std::uint8_t>(16 * slot);
        for (unsigned l = 0; l < 16; ++l) {
            const REPLACEMENT& rep = table.rep[16 * h + l];
            for (std::size_t j = 0; j < WIDE_LEN; ++j) bytes[j][16 * slot + l] = j < rep.len ? rep.bytes[j] : 0;
            if (rep.len > WIDE_LEN) bytes[0][16 * slot + l] = 0;
            pair0[16 * slot + l] = rep.len <= 2 ? bytes[0][16 * slot + l] : 0;
        }
        ++slot;
    }
    for (std::size_t j = 0; j < WIDE_LEN; ++j) build_delta(bytes[j], wide.kept_delta[j]);
    build_delta(pair0, wide.kept_pair0);
}

}  // namespace

void build_byte_table(const CODEPAGE& src, const CODEPAGE& dst, BYTE_TABLE& table) {
    for (unsigned b = 0; b < 256; ++b) {
        const bool plain = b < 0x80 || !dst.has_unknown;
        table.rep[b] = plain ? identity_of(b) : replacement_of(dst.unknown);
        table.loss[b] = b < 0x80 ? LOSS::NONE : LOSS::NO_ENTRY;
    }
    claim_bytes(src, [&](std::uint8_t b, std::size_t order) {
        table.rep[b] = list_destination(dst, order, table.loss[b]);
    });
    table.all_one_byte = true;
    for (unsigned b = 0; b < 256; ++b) {
        table.all_one_byte = table.all_one_byte && table.rep[b].len == 1;
        table.map[b] = table.rep[b].bytes[0];
    }
    table.wide.width = 2;
    table.wide.drops = false;
    unsigned letters[16] = {};
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i)
        for (const LETTER* e : {&src.lower[i], &src.upper[i]}) {
            const auto b = static_cast<std::uint8_t>((*e)[0]);
            const REPLACEMENT& rep = table.rep[b];
            if (rep.len > 2 && rep.len <= WIDE_LEN) table.wide.width = WIDE_LEN;
            letters[b >> 4] += b >= 0x80;
        }
    for (unsigned i = 0; i < 128; ++i) {
        const REPLACEMENT& rep = table.rep[0x80 + i];
        for (std::size_t j = 0; j < WIDE_LEN; ++j) table.wide.byte[j][i] = j < rep.len ? rep.bytes[j] : 0;
        table.wide.drops = table.wide.drops || rep.len == 0;
        if (rep.len > table.wide.width) table.wide.byte[0][i] = 0;  // byte[1] stays that of the entry, not zero
    }
    for (std::size_t j = 0; j < WIDE_LEN; ++j) build_delta(table.wide.byte[j], table.wide.delta[j]);
    table.wide.long_count = 0;
    for (unsigned b = 0x80; b < 0x100; ++b) {
        if (table.rep[b].len < 3) continue;
        if (table.wide.long_count < LONG_BYTES) table.wide.long_byte[table.wide.long_count] = static_cast<std::uint8_t>(b);
        table.wide.long_count = static_cast<std::uint8_t>(std::min<unsigned>(table.wide.long_count + 1u, LONG_BYTES + 1));
    }
    for (unsigned i = std::min<unsigned>(table.wide.long_count, LONG_BYTES); i < LONG_BYTES; ++i)
        table.wide.long_byte[i] = table.wide.long_count ? table.wide.long_byte[0] : 0;
    build_rows(table, letters);
    table.kernels = &best_kernels();
}

void recode_bytes_in_place(const BYTE_TABLE& table, std::uint8_t* buf, std::size_t n) {
    map_bytes(table, buf, n, buf);
}

void map_bytes(const BYTE_TABLE& table, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    table.kernels->map(table.map, in, n, out);
}

// Every byte stores its whole 8-byte record and advances by the record's
// length. The record for byte i ends by 7 * i + 8, inside the room of 7 * n
// while i + 2 <= n; the last byte is copied exactly. A wide kernel takes
// the runs of bytes of 0 to WIDE_LEN bytes out between the others: its
// stores reach no further than WIDE_LEN times the n - i bytes it is given
// past the output so far, at most 7 * i, so they fit the room too.
std::size_t recode_bytes(const BYTE_TABLE& table, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t w = 0, i = 0;
    const WIDE_KERNEL wide = table.all_one_byte ? nullptr : table.kernels->wide;
    for (; i + 2 <= n; ++i) {
        if (wide) {
            i += wide(table.wide, in + i, n - i, out + w, w);
            if (i + 2 > n) break;
        }
        const std::uint64_t record = record_of(table.rep[in[i]]);
        std::memcpy(out + w, &record, sizeof record);
        w += length_of(record);
    }
    for (; i < n; ++i) {
        const REPLACEMENT& rep = table.rep[in[i]];
        for (std::size_t k = 0; k < rep.len; ++k) out[w + k] = rep.bytes[k];
        w += rep.len;
    }
    return w;
}

}  // namespace tavo
