// The data-file reader. It reads INI_FIL strictly forward, as far as its
// callers ask and no further. Every fault in what it reads ends the run
// through ERROR_EXIT with "wrong .ini file", and the cause names the file,
// the line and what is wrong there; no routine returns an error.
//
// Format: a [default] section with SourceCodePage= and DestinationCodePage=,
// then codepage sections, each a [Name] header and the keys CodePageId,
// LowerCaseChar or LowerCaseInt, and UpperCaseChar or UpperCaseInt, in any
// order, one list per line, and optionally, before the last of those three,
// a symbol list of SYMBOL_SLOTS entries, SymbolChar or SymbolInt (whose
// items may join up to 7 byte numbers by "."), and what the codepage
// writes for what it lacks: StandInChar or StandInInt (one entry for each
// symbol), UnknownChar or UnknownInt (one entry), Encoding (UTF-8), and
// FallbackChar or FallbackInt (FALLBACK_SLOTS items, each a UTF-8 character
// and the one it falls back to, or none). Spaces are not significant in
// keys, values and items; ";" starts a comment where a header or key may
// begin.
#pragma once

#include <cstddef>
#include <vector>

#include "codepage.h"
#include "dos_text.h"

namespace tavo {

// The data file being read.
extern DOS_TEXT INI_FIL;

// Points the reader at another text for the life of the scope, then back
// at the one it read before, which stands where it stood: a second reading
// of the data file leaves the run's own undisturbed.
class READING_FROM {
public:
    explicit READING_FROM(DOS_TEXT& text);
    ~READING_FROM();
    READING_FROM(const READING_FROM&) = delete;
    READING_FROM& operator=(const READING_FROM&) = delete;

private:
    DOS_TEXT* before_;
};

// What a run selects, handed on from stage to stage, each returning it with
// its own part filled: the identifiers asked for (from the [default]
// section, then the command line) and, once selection has read the
// sections, the records that list them (one record when one section lists
// both).
struct SELECTION {
    char src_id[ID_LEN + 1] = {};
    char dst_id[ID_LEN + 1] = {};
    CODEPAGE* src = nullptr;
    CODEPAGE* dst = nullptr;
};

constexpr std::size_t KEY_LEN = 31;    // characters of a section name or key
constexpr std::size_t VALUE_LEN = 15;  // characters of a value or list item
constexpr std::size_t COMMENT_LEN = 255;

using KEY_BUF = char[KEY_LEN + 1];
using VALUE_BUF = char[VALUE_LEN + 1];

// The next significant character: spaces, line feeds and comments are
// skipped. 0 at the end of the text.
int GET_CHAR();
// Whether anything but spaces, line feeds and comments is left; what is
// left is read from its first significant character on.
bool MORE_SECTIONS();

// Reads the [default] section: both identifiers, never empty.
SELECTION DEFAULT_PARAMS();
// Reads the next codepage section into the record, every slot of it. The
// record is zeroed or one the reader has read into, whose `fallback_used`
// says which fallbacks it wrote.
void GET_SECTION(CODEPAGE& cp);

// How the loop over the sections ended.
enum class SECTIONS_END { STOPPED, TEXT_ENDS, AT_MOST };

// The one loop over the codepage sections behind [default], in file order,
// at most MAX_SECTIONS: each is read into `record()`, then `read(record)`
// says whether to go on. A section behind the one that stops it is never
// looked at.
template <class RECORD, class READ>
SECTIONS_END for_each_section(RECORD record, READ read) {
    for (std::size_t n = 0;; ++n) {
        if (n == MAX_SECTIONS) return SECTIONS_END::AT_MOST;
        if (!MORE_SECTIONS()) return SECTIONS_END::TEXT_ENDS;
        CODEPAGE& cp = record();
        GET_SECTION(cp);
        if (!read(cp)) return SECTIONS_END::STOPPED;
    }
}

// Every section that loop reads, into `sections`.
void READ_SECTIONS(std::vector<CODEPAGE>& sections);

}  // namespace tavo
