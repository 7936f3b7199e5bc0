// The codepage record: one section of the data file as the reader leaves
// it and the engine reads it, with the sizes of its fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo {

constexpr std::size_t ID_LEN = 15;       // characters of an identifier
constexpr std::size_t CP_NAME_LEN = 31;  // characters of a codepage name
constexpr std::size_t LETTER_LEN = 7;    // bytes of a letter entry
constexpr std::size_t ID_SLOTS = 16;     // identifiers per codepage
constexpr std::size_t LETTER_SLOTS = 64; // entries per letter table
// Entries of the symbol table: room for the union of the characters other
// than the Russian letters in the upper halves of the Cyrillic one-byte
// codepages (192 with the C1 controls) and as many more.
constexpr std::size_t SYMBOL_SLOTS = 256;
// Fallbacks of a section: room for the characters of the Basic Multilingual
// Plane that fall back to a letter or a plain character (about 1,400).
constexpr std::size_t FALLBACK_SLOTS = 2048;
constexpr std::size_t UTF8_MAX = 4;      // bytes of a UTF-8 character
constexpr std::size_t MAX_SECTIONS = 64; // codepage sections selection reads

// One letter entry: a NUL-terminated byte string of at most LETTER_LEN
// bytes; the empty string stands for no letter.
using LETTER = char[LETTER_LEN + 1];
using LETTER_TABLE = LETTER[LETTER_SLOTS];
using SYMBOL_TABLE = LETTER[SYMBOL_SLOTS];
// One fallback: a UTF-8 character, then the one it falls back to (or none),
// each in UTF8_MAX bytes with zeros behind; an empty first character is no
// fallback.
using FALLBACK = char[2 * UTF8_MAX];
// The one value of Encoding, as the record keeps it.
constexpr const char* ENCODING_UTF8 = "utf-8";

// One codepage section of the data file. Slot i of `lower` (and of `upper`,
// and of `symbol`) names the same character in every codepage. A section
// without a symbol list leaves `symbol` empty; one without the keys of what
// it lacks (stand-ins, unknown character, encoding, fallbacks) leaves them
// empty and `has_unknown` false.
//
// Its name and identifiers come first, then its lists, each part a record
// of its own: the names are what selection and the messages read of a
// section; the lists, what detection reads, a sixth of the whole, which
// the fallbacks fill for the most part.
struct SECTION_NAMES {
    char name[CP_NAME_LEN + 1];
    char ids[ID_SLOTS][ID_LEN + 1];
};

struct SECTION_LISTS : SECTION_NAMES {
    std::uint16_t lower_count;  // multi-character source entries, set by ordering
    LETTER_TABLE lower;
    std::uint16_t upper_count;
    LETTER_TABLE upper;
    std::uint16_t symbol_count;
    SYMBOL_TABLE symbol;  // characters other than letters, searched after both letter tables
};

struct CODEPAGE : SECTION_LISTS {
    SYMBOL_TABLE standin;  // written for symbol i where that is empty; never read
    LETTER unknown;        // written for a character that no source entry names
    bool has_unknown;
    char encoding[ID_LEN + 1];          // ENCODING_UTF8 when the text is UTF-8, else empty
    // The slots of `fallback` a list has written: those past it are zero, so
    // that the reader clears only what it wrote (a record given to it is
    // zeroed or one it read into), not 16 KiB for every section.
    std::uint16_t fallback_used;
    FALLBACK fallback[FALLBACK_SLOTS];  // in UTF-8: what a character of no list falls back to
};
static_assert(sizeof(CODEPAGE::name) == 32);
static_assert(sizeof(CODEPAGE::ids) == 16 * 16);
static_assert(sizeof(CODEPAGE::lower) == 64 * 8);
static_assert(sizeof(CODEPAGE::symbol) == 256 * 8);
static_assert(sizeof(CODEPAGE::fallback) == 2048 * 8);

// Whether a section's text is UTF-8.
inline bool text_is_utf8(const CODEPAGE& cp) { return cp.encoding[0] != '\0'; }

}  // namespace tavo
