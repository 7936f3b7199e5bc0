// The letter model of detection: for each of six languages, the cost of
// every letter given the letter before it, and for all of them the cost of
// letter case and of characters that are neither letters nor ASCII. Costs
// are -log2 of a chance, in eighths of a bit: the cheaper a reading of a
// text, the likelier it is real text. Written by scripts/make-letter-model.py.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo {

constexpr unsigned COST_PER_BIT = 8;

// The model's letters, lower case; capitals fold onto them, ѝ and ѐ onto и
// and е. The first 33 are the data file's letter slots 0 to 32 (а to я,
// then ё), so a data file without a UTF-8 section still names them.
constexpr std::size_t MODEL_LETTERS = 47;
inline constexpr char32_t MODEL_ALPHABET[] = U"абвгдежзийклмнопрстуфхцчшщъыьэюяёґєіїўђјљњћџѓѕќ";
static_assert(sizeof MODEL_ALPHABET / sizeof MODEL_ALPHABET[0] == MODEL_LETTERS + 1);
constexpr std::size_t DEFAULT_FILE_LETTERS = 33;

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

}  // namespace tavo
