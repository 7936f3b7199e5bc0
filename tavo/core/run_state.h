// The run state of tavo: the codepage record and the globals every stage
// reads and writes, in the order the driver runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dos_text.h"

namespace tavo {

constexpr std::size_t ID_LEN = 15;       // characters of an identifier
constexpr std::size_t CP_NAME_LEN = 31;  // characters of a codepage name
constexpr std::size_t LETTER_LEN = 7;    // bytes of a letter entry
constexpr std::size_t ID_SLOTS = 16;     // identifiers per codepage
constexpr std::size_t LETTER_SLOTS = 64; // entries per letter table
// Entries of the symbol table: room for the union of the characters other
// than the Russian letters in the upper halves of Windows 1251, DOS 866,
// KOI8-R and ISO 8859-5 (151 with the C1 controls) and a few more.
constexpr std::size_t SYMBOL_SLOTS = 192;
constexpr std::size_t MAX_SECTIONS = 64; // codepage sections selection reads

// One letter entry: a NUL-terminated byte string of at most LETTER_LEN
// bytes; the empty string stands for no letter.
using LETTER = char[LETTER_LEN + 1];
using LETTER_TABLE = LETTER[LETTER_SLOTS];
using SYMBOL_TABLE = LETTER[SYMBOL_SLOTS];

// One codepage section of the data file. Slot i of `lower` (and of `upper`,
// and of `symbol`) names the same character in every codepage. A section
// without a symbol list leaves `symbol` empty.
struct CODEPAGE {
    char name[CP_NAME_LEN + 1];
    char ids[ID_SLOTS][ID_LEN + 1];
    std::uint16_t lower_count;  // multi-character source entries, set by ordering
    LETTER_TABLE lower;
    std::uint16_t upper_count;
    LETTER_TABLE upper;
    std::uint16_t symbol_count;
    SYMBOL_TABLE symbol;  // characters other than letters, searched after both letter tables
};
static_assert(sizeof(CODEPAGE::name) == 32);
static_assert(sizeof(CODEPAGE::ids) == 16 * 16);
static_assert(sizeof(CODEPAGE::lower) == 64 * 8);
static_assert(sizeof(CODEPAGE::symbol) == 192 * 8);

extern CODEPAGE* CP_SRC;
extern CODEPAGE* CP_DST;
extern char PARAM_SRC[ID_LEN + 1];
extern char PARAM_DST[ID_LEN + 1];
// File names are full host paths, kept exactly as the command line gave them.
extern std::string NAME_SRC;
extern std::string NAME_DST;
extern DOS_TEXT INI_FIL;

// Puts the run state back to its program-start values.
void RESET_RUN_STATE();

}  // namespace tavo
