// The letter model of detection, as scripts/make-letter-model.py writes it
// beside letter_model.cpp: for each of 6 languages, the cost of every
// letter given the letter before it, and for all of them the cost of
// letter case and of characters that are neither letters nor ASCII; and
// the background, what text of other scripts looks like byte by byte in
// 7 codepages of its own. Costs are -log2 of a chance, in eighths of a
// bit: the cheaper a reading of a text, the likelier it is real text.
// Change the script rather than this file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo {

constexpr unsigned COST_PER_BIT = 8;

// The model's letters, lower case, and their capitals. The first 33 are the
// data file's letter slots 0 to 32 (а to я, then ё), so a data file without
// a UTF-8 section still names them.
constexpr std::size_t MODEL_LETTERS = 47;
inline constexpr char32_t MODEL_ALPHABET[] = U"абвгдежзийклмнопрстуфхцчшщъыьэюяёґєіїўђјљњћџѓѕќ";
inline constexpr char32_t MODEL_CAPITALS[] = U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЁҐЄІЇЎЂЈЉЊЋЏЃЅЌ";
constexpr std::size_t DEFAULT_FILE_LETTERS = 33;

// Each character of the Cyrillic block U+0400 to U+04FF as a model letter,
// bit 0x80 for a capital, or 0xFF for none; ѝ and ѐ fold onto и and е.
// clang-format off
inline constexpr std::uint8_t CYRILLIC_MODEL_LETTERS[256] = {133, 160, 166, 172, 162, 173, 163, 164, 167, 168,
                                                             169, 170, 174, 136, 165, 171, 128, 129, 130, 131,
                                                             132, 133, 134, 135, 136, 137, 138, 139, 140, 141,
                                                             142, 143, 144, 145, 146, 147, 148, 149, 150, 151,
                                                             152, 153, 154, 155, 156, 157, 158, 159, 0, 1, 2, 3,
                                                             4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                                             18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                                             31, 5, 32, 38, 44, 34, 45, 35, 36, 39, 40, 41, 42,
                                                             46, 8, 37, 43, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 161, 33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF};
// clang-format on

// One language: its letters as model letters, and the cost of the pair
// (a, b) at pairs[a * (letters + 2) + b], with a and b indexes into its
// letters, index `letters` the gap (a run of characters that are no
// letters) and `letters` + 1 the word (a run of ASCII letters and digits).
struct LANGUAGE_MODEL {
    const char* code;
    std::size_t letters;
    const std::uint8_t* alphabet;
    const std::uint8_t* pairs;
};

constexpr std::size_t LANGUAGE_COUNT = 6;
extern const LANGUAGE_MODEL LANGUAGE_MODELS[LANGUAGE_COUNT];

// [state before][capital]: the state is 0 after a gap, 1 after a small
// letter, 2 after a capital.
extern const std::uint8_t CASE_COSTS[3][2];

struct SYMBOL_COST {
    char32_t code;
    std::uint8_t cost;
};
// By code point; a character that is not listed costs UNSEEN_SYMBOL_COST.
extern const SYMBOL_COST SYMBOL_COSTS[];
extern const std::size_t SYMBOL_COST_COUNT;
extern const std::uint8_t UNSEEN_SYMBOL_COST;
// The DOS pseudographics: the same one again costs BOX_REPEAT_COST.
constexpr char32_t BOX_DRAWING_FIRST = 0x2500, BOX_DRAWING_LAST = 0x25A0;
constexpr std::uint8_t BOX_REPEAT_COST = 8;

// The background's chain: the gap, the word, then one symbol per byte
// 0x80 to 0xFF.
constexpr std::size_t BACKGROUND_SYMBOLS = 130;
struct BACKGROUND_PAIR {
    std::uint8_t before, after, cost;
};
// One codepage of other scripts. `kinds` tells each byte 0x80 to 0xFF: 'l'
// the first of a two-byte character, 's' a letter alone, 'p' a character
// that is no letter, read as a gap that costs own[symbol], '-' none. The
// cost of symbol b after a is backoff[a] + own[b], but for the pairs
// listed; in a codepage of two-byte characters the rows are only the gap,
// the word and any character (row 2), and the second byte of a character
// costs second_backoff[first - 0x80] + second[byte] (MAX for a byte that
// cannot be second), but for the pairs of first and second listed.
struct BACKGROUND_MODEL {
    const char* name;
    bool two_byte;
    const char* kinds;
    const std::uint8_t* backoff;
    const std::uint8_t* own;
    const BACKGROUND_PAIR* pairs;
    std::size_t pair_count;
    const std::uint8_t* second;
    const std::uint8_t* second_backoff;
    const BACKGROUND_PAIR* second_pairs;
    std::size_t second_pair_count;
};
constexpr std::size_t BACKGROUND_COUNT = 7;
extern const BACKGROUND_MODEL BACKGROUND_MODELS[BACKGROUND_COUNT];

}  // namespace tavo
