// Detection: which codepage section of the data file reads a text best.
// The sections' tables are aligned by slot, so a text read through any of
// them becomes characters of the same slots; the data file's UTF-8 section
// names every slot (without one, slots 0 to 32 are the letters а to я and
// ё, as in the default file). The letter model (letter_model.h) prices each
// reading, and the cheapest one is the guess: one model for every section,
// a user's own included. Nothing here touches a file or the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine.h"
#include "letter_model.h"

namespace tavo {

// Bytes of a file that detection reads at most.
constexpr std::size_t DETECT_READ = std::size_t{256} << 10;
// Letters the best reading needs for a verdict.
constexpr std::size_t MIN_LETTERS = 2;

// DECIDED: a Cyrillic codepage reads the text best. NOT_CYRILLIC: the text
// is of another script, in a codepage of its own or in UTF-8; the rest are
// undecided, for the reason VERDICT_TEXT gives (UNCLEAR: a Cyrillic reading
// is best, but text of another script is within reach).
enum class VERDICT { DECIDED, NOT_CYRILLIC, EMPTY, BINARY, ONLY_ASCII, NO_LETTERS, TOO_SHORT, UNCLEAR };

// The words each verdict is reported with.
inline constexpr const char* VERDICT_TEXT[] = {"",           "not Cyrillic text", "empty",     "binary",
                                               "only ASCII", "no letters",        "too short", "not clearly Cyrillic"};

constexpr bool undecided(VERDICT v) { return v != VERDICT::DECIDED && v != VERDICT::NOT_CYRILLIC; }

// The chain's symbols: the model letters, then the gap and the word.
constexpr std::uint8_t GAP = MODEL_LETTERS;
constexpr std::uint8_t WORD = MODEL_LETTERS + 1;
constexpr std::size_t CHAIN_SYMBOLS = MODEL_LETTERS + 2;

// What a byte, or the bytes of one entry, reads as: a symbol of the chain
// (a letter with its case), and what a gap costs of its own (ASCII nothing,
// a symbol what the model says). `code` is the character, or a value past
// Unicode for what the data file does not name, so that two readings of a
// text can be told apart.
struct READ_STEP {
    std::uint8_t symbol;
    bool capital;
    std::uint8_t cost;
    std::uint32_t code;
};

// Memory of the caller's that a detector's tables may be taken from, one
// after another, never given back (a run in place builds one where its
// output is yet to be written); what it cannot hold comes from the heap.
struct DETECT_ARENA {
    std::uint8_t* origin;
    std::uint8_t* at;
    std::uint8_t* end;
    void* take(std::size_t size, std::size_t align) {
        std::uint8_t* p = at + (align - reinterpret_cast<std::uintptr_t>(at) % align) % align;
        if (p > end || static_cast<std::size_t>(end - p) < size) return nullptr;
        at = p + size;
        return p;
    }
};

template <class T>
struct DETECT_ALLOCATOR {
    using value_type = T;
    // A vector made with the arena and moved into one made without takes it along.
    using propagate_on_container_move_assignment = std::true_type;
    DETECT_ARENA* arena = nullptr;
    DETECT_ALLOCATOR() = default;
    explicit DETECT_ALLOCATOR(DETECT_ARENA* a) : arena(a) {}
    template <class U>
    DETECT_ALLOCATOR(const DETECT_ALLOCATOR<U>& other) : arena(other.arena) {}
    T* allocate(std::size_t n) {
        if (arena)
            if (void* p = arena->take(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
        return std::allocator<T>{}.allocate(n);
    }
    void deallocate(T* p, std::size_t n) {
        if (!arena || !in_arena(p)) std::allocator<T>{}.deallocate(p, n);
    }
    bool in_arena(const T* p) const {
        const auto* b = reinterpret_cast<const std::uint8_t*>(p);
        return std::less_equal<>{}(arena->origin, b) && std::less<>{}(b, arena->end);
    }
    friend bool operator==(const DETECT_ALLOCATOR& a, const DETECT_ALLOCATOR& b) { return a.arena == b.arena; }
};

// A multi-byte entry of a section read by sequences: its bytes, its length
// and what it reads as.
struct READ_ENTRY {
    std::uint8_t bytes[LETTER_LEN];
    std::uint8_t len;
    READ_STEP step;
};

// How one section reads a text: byte by byte through `byte`, or, when any
// of its entries has several bytes, by longest match: over `entries`, the
// entries of several bytes, which stand grouped by first byte
// (entries[first[b]] to entries[first[b + 1]] begin with byte b), then by
// second byte, longest first, then in the engine's search order; and where
// none matches, `byte` for the first byte alone. A section none of whose
// letters has a byte above ASCII (a transliteration) is no candidate: such
// a text cannot be told from English.
//
// A section read byte by byte that reads all but a few bytes as an earlier
// one does (1251, PT 154 and KZ-1048; 866 and 1125; KOI8-R and KOI8-U) is
// read as that section's reading, its `base`, and a difference: the costs
// of the pairs around each byte that `differs`, as it reads them less as
// the base reads them.
struct SECTION_READER {
    bool candidate = false;
    bool by_sequences = false;
    READ_STEP byte[256];
    std::vector<READ_ENTRY, DETECT_ALLOCATOR<READ_ENTRY>> entries;
    std::uint32_t first[257];
    std::size_t base = SIZE_MAX;  // SIZE_MAX: read in full
    // The base, or the section itself: readings of one family differ in a
    // few places, whichever way each is read.
    std::size_t family = 0;
    bool differs[256] = {};
    // The bytes that differ lie from differ_low to differ_low + differ_span.
    std::uint8_t differ_low = 0, differ_span = 0;
};

// DETECTION::section when the best reading is UTF-8 and the data file has
// no UTF-8 section (the default file); SECTION_READER::base of a section
// read in full.
constexpr std::size_t NO_SECTION = SIZE_MAX;

// Lanes of a pair row: one per language, padded for whole-vector adds.
constexpr std::size_t COST_LANES = 8;
static_assert(LANGUAGE_COUNT <= COST_LANES);

// A codepage of other scripts as the background reads it: its model (the
// letter model's BACKGROUND_MODEL), and where each row's listed pairs
// begin, of the first and the next symbol and, in a codepage of two-byte
// characters, of the first byte and the second.
struct BACKGROUND_TABLE {
    const BACKGROUND_MODEL* model = nullptr;
    std::uint16_t first[BACKGROUND_SYMBOLS + 1];
    std::uint16_t second_first[129];
};

struct DETECTOR {
    DETECTOR() = default;
    explicit DETECTOR(DETECT_ARENA* arena) : readers(DETECT_ALLOCATOR<SECTION_READER>(arena)),
                                             background(DETECT_ALLOCATOR<BACKGROUND_TABLE>(arena)) {}
    std::vector<SECTION_READER, DETECT_ALLOCATOR<SECTION_READER>> readers;
    std::vector<BACKGROUND_TABLE, DETECT_ALLOCATOR<BACKGROUND_TABLE>> background;
    // pairs[a][b][l]: the cost of chain symbol b after a in language l.
    std::uint8_t pairs[CHAIN_SYMBOLS][CHAIN_SYMBOLS][COST_LANES];
    // The sections of UTF-8 (bit s for section s), and the first of them or NO_SECTION.
    std::uint64_t utf8_sections = 0;
    std::size_t utf8_section = NO_SECTION;
};

// Builds the readers of the sections, in data-file order, and the model's
// full pair tables. Only their lists are read: a whole CODEPAGE is six
// times as large, and a span of them is no span of their lists.
void build_detector(std::span<const SECTION_LISTS> sections, DETECTOR& detector);

// What detection found. For a text of another script (NOT_CYRILLIC),
// `section`, `same` and `chance` still tell how the data file's sections
// read it, `sure` is the chance that it is not Cyrillic, and `letters`
// counts the Cyrillic letters of the best Cyrillic reading.
struct DETECTION {
    VERDICT verdict = VERDICT::EMPTY;
    std::size_t section = 0;  // the first section of the best reading, or NO_SECTION
    std::uint64_t same = 0;   // bit s: section s reads the text exactly so
    double sure = 0;          // the chance that the guess is right, by the model
    std::size_t letters = 0;  // letters of the best reading
    // Valid UTF-8 with characters of several bytes: it reads as UTF-8, with
    // any data file, whatever its script.
    bool utf8 = false;
    // chance[s]: the chance that section s reads the text right (0 for a
    // section that is no candidate); the sections of `same` have `sure`.
    std::vector<double> chance;
};

// Reads text[0..n) (at most DETECT_READ bytes are looked at) through every
// candidate section and gives the verdict. `sure` is the model's chance of
// the best reading against the other readings: 1 / (1 + sum of 2^(-d / T))
// over each other reading, d its extra cost in bits and T the model's
// CONFIDENCE_TEMPERATURE, which makes the figure match how often guesses
// were right on text the model was not made from.
DETECTION detect_text(const DETECTOR& detector, const std::uint8_t* text, std::size_t n);

}  // namespace tavo
