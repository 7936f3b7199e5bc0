// The recoding methods written out step by step, literally as the recoder's
// design states them, for the fast converters to be checked against. Slow on
// purpose: a per-byte search of 64 letter slots and then 256 symbol slots,
// a 7 x 2,433 scan per sequence step.
#pragma once

#include <cstdint>
#include <string>

#include "engine.h"

namespace tavo::reference {

// The replacement of one byte by the byte-for-byte search, and what it loses.
std::string byte_replacement(const CODEPAGE& src, const CODEPAGE& dst, std::uint8_t b);
LOSS byte_loss(const CODEPAGE& src, const CODEPAGE& dst, std::uint8_t b);

// Byte for byte over the whole input; adds the marks to `marks`.
std::string recode_bytes(const CODEPAGE& src, const CODEPAGE& dst, const std::string& in, PROGRESS& progress,
                         std::uint64_t& marks);

// Sequence recoding of the whole input, up to its end; adds the marks to `marks`.
std::string recode_sequences(const CODEPAGE& src, const CODEPAGE& dst, const std::string& in,
                             PROGRESS& progress, std::uint64_t& marks);

// The first step of the input that loses a character, by either method, and
// its place: the line and the column (characters from 1: in a source whose
// text is UTF-8 the bytes that begin one, else bytes).
LOSS_AT first_loss(const CODEPAGE& src, const CODEPAGE& dst, const std::string& in, bool sequences);

// Counts one byte-for-byte step: a mark when the counter equals the interval.
bool byte_step_marks(PROGRESS& progress);

}  // namespace tavo::reference
