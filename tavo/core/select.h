// Codepage selection: reads codepage sections, in file order, until one
// lists PARAM_SRC and one PARAM_DST, then orders the two selected pairs of
// letter tables for longest-match recoding.
#pragma once

#include <cstdint>

#include "run_state.h"

namespace tavo {

void GET_CODEPAGES(CODEPAGE* first, CODEPAGE* second);

// Moves every multi-character source entry to the front, longest first, and
// each destination entry along with its source entry; returns how many were
// moved. The two tables may be one and the same.
std::uint16_t CODEPAGE_SORT(LETTER_TABLE& src, LETTER_TABLE& dst);

}  // namespace tavo
