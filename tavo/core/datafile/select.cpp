#include "select.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "error.h"
#include "shown.h"
#include "ini_reader.h"

namespace tavo {

namespace {

// The identifier that selection has not found, the source's first.
const char* missing_id(const SELECTION& s) { return s.src ? s.dst_id : s.src_id; }

std::string_view data_file_name() {
    if (INI_FIL.name.empty()) return "the data file";
    return INI_FIL.name;
}

// Selection that reaches the end of the data file, where it asks for a
// further section, without a codepage for an identifier.
[[noreturn]] void no_such_codepage(const SELECTION& s) {
    CAUSE cause;
    cause.add(missing_id(s)).add(": no such codepage in ").add(data_file_name());
    ERROR_EXIT(REASON::WRONG_INI, cause);
}

// Selection that has read every section it may without one.
[[noreturn]] void beyond_the_sections(const SELECTION& s) {
    CAUSE cause;
    cause.add(missing_id(s)).add(": not among the first ").add(std::uint64_t{MAX_SECTIONS});
    cause.add(" codepages of ").add(data_file_name());
    ERROR_EXIT(REASON::INVALID_PARAMS, cause);
}

// A pointer, once set, is not moved: the first section that lists an
// identifier is the one selected, so a later section read into the same
// record can never leave a pointer on a section that does not list it.
void match_ids(SELECTION& s, CODEPAGE* current) {
    if (!s.src && LISTS_ID(*current, s.src_id)) s.src = current;
    if (!s.dst && LISTS_ID(*current, s.dst_id)) s.dst = current;
}

void exchange(LETTER* table, std::size_t a, std::size_t b) {
    LETTER scratch;
    std::memcpy(scratch, table[a], sizeof scratch);
    std::memcpy(table[a], table[b], sizeof scratch);
    std::memcpy(table[b], scratch, sizeof scratch);
}

// The ordering of one pair of tables of `slots` entries each, and of a
// pair of tables beside them that move with them (the stand-ins beside the
// symbols), when given.
std::uint16_t sort_pair(LETTER* src, LETTER* dst, std::size_t slots, LETTER* src_beside = nullptr,
                        LETTER* dst_beside = nullptr) {
    // The lengths of several characters that the table holds: a pass for
    // each of them alone (a table of single bytes takes none).
    unsigned lengths = 0;
    for (std::size_t i = 0; i < slots; ++i)
        if (src[i][0] != '\0' && src[i][1] != '\0') lengths |= 1u << std::strlen(src[i]);
    std::uint16_t front = 0;
    for (std::size_t len = LETTER_LEN; len >= 2; --len) {
        if ((lengths >> len & 1u) == 0) continue;
        for (std::size_t i = 0; i < slots; ++i) {
            // Most entries are of one character or none: no call for them.
            if (src[i][0] == '\0' || src[i][1] == '\0' || std::strlen(src[i]) != len) continue;
            exchange(src, i, front);
            exchange(dst, i, front);  // the same table: this undoes the first exchange
            if (src_beside) {
                exchange(src_beside, i, front);
                exchange(dst_beside, i, front);
            }
            ++front;
        }
    }
    return front;
}

// A line of the list as wide as the help screen's keyword lines: the name,
// a run of dots, the identifiers; at least three dots between.
constexpr std::size_t LIST_WIDTH = 65;
constexpr std::size_t LIST_MIN_DOTS = 3;

std::string list_line(const CODEPAGE& cp) {
    std::string ids;
    for (const auto& id : cp.ids) {
        if (id[0] == '\0') continue;
        if (!ids.empty()) ids += ',';
        ids += shown(id);
    }
    std::string line = shown(cp.name);
    const std::size_t used = line.size() + ids.size() + 2;
    line.append(1, ' ').append(used + LIST_MIN_DOTS < LIST_WIDTH ? LIST_WIDTH - used : LIST_MIN_DOTS, '.');
    return line.append(1, ' ').append(ids).append(1, '\n');
}

}  // namespace

CODEPAGE PASSING_RECORD;

// The current record is the first until either identifier matches, then
// the second.
SELECTION GET_CODEPAGES(SELECTION asked, CODEPAGE* first, CODEPAGE* second, SECTIONS_LISTS* every) {
    SELECTION s = asked;
    s.src = s.dst = nullptr;
    CODEPAGE* current = first;
    if (every) every->count = 0;
    const SECTIONS_END end = for_each_section([&]() -> CODEPAGE& { return *current; },
                                              [&](CODEPAGE& read) {
                                                  if (every) every->lists[every->count++] = read;
                                                  match_ids(s, &read);
                                                  if (!s.src && !s.dst) return true;
                                                  current = second;
                                                  return !(s.src && s.dst);
                                              });
    if (end == SECTIONS_END::TEXT_ENDS) no_such_codepage(s);
    if (end == SECTIONS_END::AT_MOST) beyond_the_sections(s);
    ORDER_SELECTED(*s.src, *s.dst);
    return s;
}

void READ_ON_SECTIONS(SECTIONS_LISTS& every, CODEPAGE& record) {
    if (every.count == MAX_SECTIONS) return;
    try {
        for_each_section([&]() -> CODEPAGE& { return record; },
                         [&](const CODEPAGE& read) {
                             every.lists[every.count++] = read;
                             return every.count < MAX_SECTIONS;
                         });
    } catch (const RUN_FAILED&) {  // the whole sections before the fault are kept
    }
}

bool LISTS_ID(const SECTION_NAMES& cp, std::string_view id) {
    for (const auto& slot : cp.ids)
        if (id == slot) return true;
    return false;
}

void ORDER_SELECTED(CODEPAGE& src, CODEPAGE& dst) {
    src.lower_count = CODEPAGE_SORT(src.lower, dst.lower);
    src.upper_count = CODEPAGE_SORT(src.upper, dst.upper);
    src.symbol_count = sort_pair(src.symbol, dst.symbol, SYMBOL_SLOTS, src.standin, dst.standin);
}

// A fault in any section is "wrong .ini file" here too.
std::string CODEPAGE_LIST() {
    std::string text;
    for_each_section([]() -> CODEPAGE& { return PASSING_RECORD; },
                     [&](const CODEPAGE& read) {
                         text += list_line(read);
                         return true;
                     });
    return text;
}


std::uint16_t CODEPAGE_SORT(LETTER_TABLE& src, LETTER_TABLE& dst) { return sort_pair(src, dst, LETTER_SLOTS); }

std::uint16_t CODEPAGE_SORT(SYMBOL_TABLE& src, SYMBOL_TABLE& dst) { return sort_pair(src, dst, SYMBOL_SLOTS); }

}  // namespace tavo
