// Codepage selection: reads codepage sections, in file order, until one
// lists the source identifier asked for and one the destination's, then orders the three selected pairs
// of tables (lower, upper, symbol) for longest-match recoding. The list of
// the codepages reads them the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ini_reader.h"

namespace tavo {

// The lists of the sections the loop over them reads, in file order: what
// detection reads of the data file. Static where it is kept: only the
// records read are touched; the count stands before them, on their page,
// not on one of its own past the room of those a file lacks.
struct SECTIONS_LISTS {
    std::size_t count = 0;
    SECTION_LISTS lists[MAX_SECTIONS];
    std::span<const SECTION_LISTS> read() const { return {lists, count}; }
};

// A record that sections none of which is kept whole pass through, one
// after another (those of the list): static, for it is too large for the
// stack, which may not grow under a tight limit.
extern CODEPAGE PASSING_RECORD;

// The selection asked for, with the records that list its identifiers.
// With `every`, the lists of each section read are kept there, in file
// order, as selection read them.
SELECTION GET_CODEPAGES(SELECTION asked, CODEPAGE* first, CODEPAGE* second, SECTIONS_LISTS* every = nullptr);

// Reads on from where selection stopped, through every section the loop
// over them may still read, each into `record`, and keeps their lists
// behind those in `every`: a run in place has them for its guard from the
// one reading of the data file. A fault there ends the reading where it
// stands, the section it is in left out: it is none of the run's, which
// never reads so far.
void READ_ON_SECTIONS(SECTIONS_LISTS& every, CODEPAGE& record);

// Every section the loop reads, each into `record` and seen whole by
// `keep(record)`, its lists kept in `every`. A fault ends the run, as
// everywhere; `every` then holds the whole sections before it.
template <class KEEP>
void READ_SECTIONS_LISTS(SECTIONS_LISTS& every, CODEPAGE& record, KEEP keep) {
    every.count = 0;
    for_each_section([&]() -> CODEPAGE& { return record; },
                     [&](const CODEPAGE& read) {
                         every.lists[every.count++] = read;
                         keep(read);
                         return true;
                     });
}

// Whether a section lists the identifier: one of its slots, empty ones
// too, holds it exactly.
bool LISTS_ID(const SECTION_NAMES& cp, std::string_view id);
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
