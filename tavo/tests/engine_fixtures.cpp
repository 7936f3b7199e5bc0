// The default data file's codepages as records, built for the engine's tests.
#include "engine_fixtures.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace tavo::fixtures {
namespace {

// Fills a table of `slots` entries from slot 0 on; the rest stays empty.
void fill(LETTER* table, std::size_t slots, std::initializer_list<std::string_view> entries) {
    // Only the bytes of an entry are copied, no terminator, so the table must be all zeros
    // beforehand; make_codepage and set_symbols both see to that.
    std::size_t slot = 0;
    for (std::string_view e : entries) {
        // Checked before the copy: one entry too many, or one longer than LETTER_LEN, throws
        // instead of writing past its slot.
        if (slot == slots || e.size() > LETTER_LEN) throw std::invalid_argument("entry");
        std::memcpy(table[slot++], e.data(), e.size());
    }
}

// A single-byte codepage: 33 lower and 33 upper letter bytes.
CODEPAGE single_byte(const char* name, const unsigned char (&lower)[33], const unsigned char (&upper)[33]) {
    // The empty lists leave zeroed tables, so setting byte 0 below makes each entry a one-byte
    // string.
    CODEPAGE cp = make_codepage(name, {}, {});
    for (std::size_t i = 0; i < 33; ++i) {
        cp.lower[i][0] = static_cast<char>(lower[i]);
        cp.upper[i][0] = static_cast<char>(upper[i]);
    }
    return cp;
}

// Exchanges entry i and entry j of one table through a scratch entry.
void exchange(LETTER* t, std::size_t i, std::size_t j) {
    LETTER scratch;
    std::memcpy(scratch, t[i], sizeof scratch);
    std::memcpy(t[i], t[j], sizeof scratch);
    std::memcpy(t[j], scratch, sizeof scratch);
}

// The ordering of one pair of tables of `slots` entries; returns the number
// moved to the front.
std::uint16_t order_pair(LETTER* src, LETTER* dst, std::size_t slots) {
    // Slots below `front` hold the entries already placed, longest first. Each pass starts again
    // at 0, but those are longer than `len` and are skipped, so `i` never falls behind `front`. In
    // the transliteration's lower table "tsh" goes from slot 25 to 0, then "zh" from 6 to 1, and
    // the result is 8. Entries of one byte or none are never picked, only displaced.
    std::uint16_t front = 0;
    for (std::size_t len = LETTER_LEN; len >= 2; --len)
        for (std::size_t i = 0; i < slots; ++i) {
            if (std::strlen(src[i]) != len) continue;
            exchange(src, i, front);
            // The destination makes the same move, whatever its own lengths, so that slot i still
            // pairs a letter with its replacement.
            exchange(dst, i, front);
            ++front;
        }
    return front;
}

// The letter slot of a Cyrillic code point, with true for a capital.
std::pair<std::size_t, bool> slot_of(char32_t c) {
    // The 32 letters from а to я have consecutive code points; ё lies outside that run and takes
    // the last slot, 32, as in the tables below.
    if (c >= U'а' && c <= U'я') return {c - U'а', false};
    if (c >= U'А' && c <= U'Я') return {c - U'А', true};
    if (c == U'ё') return {32, false};
    if (c == U'Ё') return {32, true};
    throw std::invalid_argument("not a Russian letter");
}

// Decodes the two-byte UTF-8 sequence at s[i] (the Cyrillic block needs no more).
char32_t decode_two(std::string_view s, std::size_t i) {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    // Takes only a two-byte lead followed by a continuation byte; longer sequences throw.
    if ((a & 0xE0) != 0xC0 || (b & 0xC0) != 0x80) throw std::invalid_argument("utf-8");
    // For ж, 0xD0 0xB6 gives 0x10 << 6 | 0x36 = 0x436, which slot_of turns into slot 6.
    return static_cast<char32_t>(((a & 0x1F) << 6) | (b & 0x3F));
}

}  // namespace

CODEPAGE make_codepage(const char* name, std::initializer_list<std::string_view> lower,
                       std::initializer_list<std::string_view> upper) {
    CODEPAGE cp{};
    std::strncpy(cp.name, name, CP_NAME_LEN);
    fill(cp.lower, LETTER_SLOTS, lower);
    fill(cp.upper, LETTER_SLOTS, upper);
    return cp;
}

void set_symbols(CODEPAGE& cp, std::initializer_list<std::string_view> symbols) {
    // Without clearing, a shorter entry would keep the tail of a longer one set before.
    // symbol_count is left alone, so order_tables has to run afterwards to bring it up to date.
    std::memset(cp.symbol, 0, sizeof cp.symbol);
    fill(cp.symbol, SYMBOL_SLOTS, symbols);
}

// The empty strings at slots 26 and 28 hold their places so that later letters keep their slots.
// Some texts repeat, such as "e" at 5, 29 and 32, so encoding into this record can't always be
// undone.
CODEPAGE translit() {
    return make_codepage("Translit",
                         {"a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p", "r",
                          "s", "t", "u", "f", "kh", "ts", "ch", "sh", "tsh", "", "y", "", "e", "yu", "ya", "e"},
                         {"A", "B", "V", "G", "D", "E", "ZH", "Z", "I", "Y", "K", "L", "M", "N", "O", "P", "R",
                          "S", "T", "U", "F", "KH", "TS", "CH", "SH", "TSH", "", "Y", "", "E", "YU", "YA", "E"});
}

CODEPAGE dos866() {
    // The lower letters jump from 0xAF at slot 15 to 0xE0 at slot 16, so they are listed and not
    // computed.
    static constexpr unsigned char lower[33] = {
        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xE0,
        0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF1};
    static constexpr unsigned char upper[33] = {
        0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90,
        0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xF0};
    return single_byte("Dos,Os/2 866", lower, upper);
}

CODEPAGE win1251() {
    unsigned char lower[33], upper[33];
    for (unsigned i = 0; i < 32; ++i) {
        lower[i] = static_cast<unsigned char>(0xE0 + i);
        upper[i] = static_cast<unsigned char>(0xC0 + i);
    }
    // ё and Ё stand outside the two runs of 32.
    lower[32] = 0xB8;
    upper[32] = 0xA8;
    return single_byte("Windows 1251", lower, upper);
}

CODEPAGE koi8() {
    // Listed by slot, because the byte values don't follow the alphabet.
    static constexpr unsigned char lower[33] = {
        193, 194, 215, 199, 196, 197, 214, 218, 201, 202, 203, 204, 205, 206, 207, 208, 210,
        211, 212, 213, 198, 200, 195, 222, 219, 221, 223, 217, 216, 220, 192, 209, 163};
    static constexpr unsigned char upper[33] = {
        225, 226, 247, 231, 228, 229, 246, 250, 233, 234, 235, 236, 237, 238, 239, 240, 242,
        243, 244, 245, 230, 232, 227, 254, 251, 253, 255, 249, 248, 252, 224, 241, 179};
    return single_byte("Unix Koi-8", lower, upper);
}

CODEPAGE utf8() {
    return make_codepage("UTF-8",
                         {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п", "р",
                          "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я", "ё"},
                         {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П", "Р",
                          "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я", "Ё"});
}

// Only the source's lengths decide the order, and only the source gets the counts. Both records
// change, after which a slot may no longer stand for its letter: with an ordered transliteration,
// encode would write "tsh" for а. Encode with unordered records.
void order_tables(CODEPAGE& src, CODEPAGE& dst) {
    src.lower_count = order_pair(src.lower, dst.lower, LETTER_SLOTS);
    src.upper_count = order_pair(src.upper, dst.upper, LETTER_SLOTS);
    src.symbol_count = order_pair(src.symbol, dst.symbol, SYMBOL_SLOTS);
}

std::string encode(const CODEPAGE& cp, std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        const auto [slot, capital] = slot_of(decode_two(utf8, i));
        // The entry is appended as a zero-terminated string, so it may add several bytes or none:
        // "Жа" becomes "ZHa" in the transliteration, and ь adds nothing.
        out += capital ? cp.upper[slot] : cp.lower[slot];
        i += 2;
    }
    return out;
}

}  // namespace tavo::fixtures
