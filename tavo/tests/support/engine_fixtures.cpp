// The default data file's codepages as records, built for the engine's tests.
#include "engine_fixtures.h"

#include <cstring>
#include <stdexcept>

#include "letters.h"
#include "select.h"

namespace tavo::fixtures {
namespace {

// Fills a table of `slots` entries from slot 0 on; the rest stays empty.
void fill(LETTER* table, std::size_t slots, std::initializer_list<std::string_view> entries) {
    std::size_t slot = 0;
    for (std::string_view e : entries) {
        // An empty entry still uses up a slot, which keeps later letters at their own numbers.
        // Only the entry's own bytes are copied, so the table must be zeroed beforehand or old
        // bytes would trail a shorter entry.
        if (slot == slots || e.size() > LETTER_LEN) throw std::invalid_argument("entry");
        std::memcpy(table[slot++], e.data(), e.size());
    }
}

// A single-byte codepage: 33 lower and 33 upper letter bytes.
CODEPAGE single_byte(const char* name, const tavo_test::LETTER_BYTES& letters) {
    CODEPAGE cp = make_codepage(name, {}, {});
    for (std::size_t i = 0; i < tavo_test::RUSSIAN_LETTERS; ++i) {
        // Only the first byte is set; the zero after it, left by make_codepage, ends the entry.
        cp.lower[i][0] = static_cast<char>(letters.lower[i]);
        cp.upper[i][0] = static_cast<char>(letters.upper[i]);
    }
    return cp;
}

}  // namespace

CODEPAGE make_codepage(const char* name, std::initializer_list<std::string_view> lower,
                       std::initializer_list<std::string_view> upper) {
    CODEPAGE cp{};
    // A name longer than CP_NAME_LEN is cut, and strncpy then adds no zero of its own.
    std::strncpy(cp.name, name, CP_NAME_LEN);
    fill(cp.lower, LETTER_SLOTS, lower);
    fill(cp.upper, LETTER_SLOTS, upper);
    return cp;
}

void set_symbols(CODEPAGE& cp, std::initializer_list<std::string_view> symbols) {
    // Without this, putting "x" over an earlier "abc" would leave "xbc".
    std::memset(cp.symbol, 0, sizeof cp.symbol);
    fill(cp.symbol, SYMBOL_SLOTS, symbols);
}

// Slots 26 and 28 (ъ and ь) are empty, and some spellings repeat: е, э and ё are all "e", й and ы
// both "y". Text written this way therefore can't be turned back letter for letter.
CODEPAGE translit() {
    return make_codepage(
        "Translit",
        {"a", "b", "v", "g", "d",  "e",  "zh", "z",  "i",   "y", "k", "l", "m", "n",  "o",  "p", "r",
         "s", "t", "u", "f", "kh", "ts", "ch", "sh", "tsh", "",  "y", "",  "e", "yu", "ya", "e"},
        {"A", "B", "V", "G", "D",  "E",  "ZH", "Z",  "I",   "Y", "K", "L", "M", "N",  "O",  "P", "R",
         "S", "T", "U", "F", "KH", "TS", "CH", "SH", "TSH", "",  "Y", "",  "E", "YU", "YA", "E"});
}

CODEPAGE dos866() { return single_byte("Dos,Os/2 866", tavo_test::CP866); }

CODEPAGE win1251() { return single_byte("Windows 1251", tavo_test::CP1251); }

CODEPAGE koi8() { return single_byte("Unix Koi-8", tavo_test::KOI8R); }

CODEPAGE utf8() {
    return make_codepage("UTF-8",
                         {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п", "р",
                          "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я", "ё"},
                         {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П", "Р",
                          "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я", "Ё"});
}

// Both records are changed in place and entries may move to other slots, so call encode on a
// record before ordering it.
void order_tables(CODEPAGE& src, CODEPAGE& dst) { ORDER_SELECTED(src, dst); }

std::string encode(const CODEPAGE& cp, std::string_view utf8) {
    return tavo_test::spell_letters(utf8, [&](std::size_t slot, bool capital) {
        // The view ends at the entry's first zero, so an empty entry drops its letter: "подъезд"
        // in Translit becomes "podezd".
        return std::string_view(capital ? cp.upper[slot] : cp.lower[slot]);
    });
}

}  // namespace tavo::fixtures
