#include "select.h"

#include <cstring>

#include "error.h"
#include "ini_reader.h"

namespace tavo {

namespace {

// A pointer, once set, is not moved: the first section that lists an
// identifier is the one selected, so a later section read into the same
// record can never leave a pointer on a section that does not list it.
void match_ids(CODEPAGE* current) {
    for (const auto& id : current->ids) {
        if (!CP_SRC && std::strcmp(id, PARAM_SRC) == 0) CP_SRC = current;
        if (!CP_DST && std::strcmp(id, PARAM_DST) == 0) CP_DST = current;
    }
}

void exchange(LETTER* table, std::size_t a, std::size_t b) {
    LETTER scratch;
    std::memcpy(scratch, table[a], sizeof scratch);
    std::memcpy(table[a], table[b], sizeof scratch);
    std::memcpy(table[b], scratch, sizeof scratch);
}

// The ordering of one pair of tables of `slots` entries each.
std::uint16_t sort_pair(LETTER* src, LETTER* dst, std::size_t slots) {
    std::uint16_t front = 0;
    for (std::size_t len = LETTER_LEN; len >= 2; --len) {
        for (std::size_t i = 0; i < slots; ++i) {
            if (std::strlen(src[i]) != len) continue;
            exchange(src, i, front);
            exchange(dst, i, front);  // the same table: this undoes the first exchange
            ++front;
        }
    }
    return front;
}

}  // namespace

void GET_CODEPAGES(CODEPAGE* first, CODEPAGE* second) {
    CODEPAGE* current = first;
    for (std::size_t n = 0; n < MAX_SECTIONS; ++n) {
        GET_SECTION(*current);
        match_ids(current);
        if (CP_SRC && CP_DST) break;
        if (CP_SRC || CP_DST) current = second;
    }
    if (!CP_SRC || !CP_DST) ERROR_EXIT(REASON::INVALID_PARAMS);
    CP_SRC->lower_count = CODEPAGE_SORT(CP_SRC->lower, CP_DST->lower);
    CP_SRC->upper_count = CODEPAGE_SORT(CP_SRC->upper, CP_DST->upper);
    CP_SRC->symbol_count = CODEPAGE_SORT(CP_SRC->symbol, CP_DST->symbol);
}

std::uint16_t CODEPAGE_SORT(LETTER_TABLE& src, LETTER_TABLE& dst) { return sort_pair(src, dst, LETTER_SLOTS); }

std::uint16_t CODEPAGE_SORT(SYMBOL_TABLE& src, SYMBOL_TABLE& dst) { return sort_pair(src, dst, SYMBOL_SLOTS); }

}  // namespace tavo
