// Codepage selection: reads codepage sections, in file order, until one
// lists the source identifier asked for and one the destination's, then orders the three selected pairs
// of tables (lower, upper, symbol) for longest-match recoding. The list of
// the codepages reads them the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ini_reader.h"

namespace tavo {

// The selection asked for, with the records that list its identifiers.
SELECTION GET_CODEPAGES(SELECTION asked, CODEPAGE* first, CODEPAGE* second);

// Whether a section lists the identifier: one of its slots, empty ones
// too, holds it exactly.
bool LISTS_ID(const CODEPAGE& cp, std::string_view id);
// The section selection takes for the identifier: the index of the first
// of `sections` that lists it, else their count. `record` gives each
// one's codepage record.
template <class SECTIONS, class RECORD>
std::size_t FIRST_LISTING(const SECTIONS& sections, std::string_view id, RECORD record) {
    std::size_t s = 0;
    for (; s < sections.size() && !LISTS_ID(record(sections[s]), id); ++s) {}
    return s;
}

// Orders the three pairs of tables of a selected source and destination
// with CODEPAGE_SORT (the stand-ins of both moving with their symbols) and
// stores the source's counts. The two may be one and the same record.
void ORDER_SELECTED(CODEPAGE& src, CODEPAGE& dst);

// Every codepage section that selection could read, in file order, a line
// each: its name, a run of dots and its identifiers.
std::string CODEPAGE_LIST();
// That list under the name of the data file `ini`.

// Moves every multi-character source entry to the front, longest first, and
// each destination entry along with its source entry; returns how many were
// moved. The two tables may be one and the same. The symbol tables are
// ordered by the same rule over their own slot count.
std::uint16_t CODEPAGE_SORT(LETTER_TABLE& src, LETTER_TABLE& dst);
std::uint16_t CODEPAGE_SORT(SYMBOL_TABLE& src, SYMBOL_TABLE& dst);

}  // namespace tavo
