// The Russian letters of the default data file's single-byte codepages, for
// every test that writes or expects text in them. Slot k of a table is а + k
// (А + k for capitals) for k < 32 and ё (Ё) for 32, the order of the data
// file's letter lists.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tavo_test {

constexpr std::size_t RUSSIAN_LETTERS = 33;

struct LETTER_BYTES {
    unsigned char lower[RUSSIAN_LETTERS];
    unsigned char upper[RUSSIAN_LETTERS];
};

// DOS 866: а-п A0-AF, р-я E0-EF, ё F1; А-Я 80-9F, Ё F0.
inline constexpr LETTER_BYTES CP866 = {
    {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xE0,
     0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF1},
    {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90,
     0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xF0}};

// Windows 1251: а-я E0-FF, ё B8; А-Я C0-DF, Ё A8.
inline constexpr LETTER_BYTES CP1251 = [] {
    LETTER_BYTES t{};
    for (unsigned k = 0; k < 32; ++k) {
        t.lower[k] = static_cast<unsigned char>(0xE0 + k);
        t.upper[k] = static_cast<unsigned char>(0xC0 + k);
    }
    t.lower[32] = 0xB8;
    t.upper[32] = 0xA8;
    return t;
}();

// KOI8-R, whose letters follow the Latin ones they sound like.
inline constexpr LETTER_BYTES KOI8R = {
    {0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD2,
     0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1, 0xA3},
    {0xE1, 0xE2, 0xF7, 0xE7, 0xE4, 0xE5, 0xF6, 0xFA, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF2,
     0xF3, 0xF4, 0xF5, 0xE6, 0xE8, 0xE3, 0xFE, 0xFB, 0xFD, 0xFF, 0xF9, 0xF8, 0xFC, 0xE0, 0xF1, 0xB3}};

// UTF-8 text of ASCII and Russian letters with each letter written as
// `spell(slot, capital)` gives it; anything else throws.
template <class SPELL>
std::string spell_letters(std::string_view utf8, SPELL spell) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto a = static_cast<unsigned char>(utf8[i]);
        if (a < 0x80) {
            out += static_cast<char>(a);
            continue;
        }
        // The Cyrillic block needs two bytes.
        const auto b = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[++i]) : 0u;
        if ((a & 0xE0) != 0xC0 || (b & 0xC0) != 0x80) throw std::invalid_argument("utf-8");
        const char32_t c = ((a & 0x1Fu) << 6) | (b & 0x3Fu);
        if (c >= U'а' && c <= U'я')
            out += spell(static_cast<std::size_t>(c - U'а'), false);
        else if (c >= U'А' && c <= U'Я')
            out += spell(static_cast<std::size_t>(c - U'А'), true);
        else if (c == U'ё')
            out += spell(std::size_t{32}, false);
        else if (c == U'Ё')
            out += spell(std::size_t{32}, true);
        else
            throw std::invalid_argument("not a Russian letter");
    }
    return out;
}

// The bytes of UTF-8 text of ASCII and Russian letters in a codepage.
inline std::string in_codepage(const LETTER_BYTES& cp, std::string_view utf8) {
    return spell_letters(utf8, [&](std::size_t slot, bool capital) {
        return static_cast<char>(capital ? cp.upper[slot] : cp.lower[slot]);
    });
}

inline std::string to_cp866(std::string_view utf8) { return in_codepage(CP866, utf8); }
inline std::string to_cp1251(std::string_view utf8) { return in_codepage(CP1251, utf8); }
inline std::string to_koi8r(std::string_view utf8) { return in_codepage(KOI8R, utf8); }

}  // namespace tavo_test
