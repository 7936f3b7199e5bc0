#include "ini_reader.h"

#include <cstring>

#include "ascii.h"
#include "error.h"

namespace tavo {

namespace {

constexpr int END = -1;

[[noreturn]] void wrong_ini() { ERROR_EXIT(REASON::WRONG_INI); }

// Reads a raw character, -1 at the end of the text.
int next_char() { return INI_FIL.get(); }

// The next character that is no space, line feed or comment; END at the end.
int significant_char() {
    for (;;) {
        const int c = next_char();
        if (c == END) return END;
        if (c == ' ' || c == '\n') continue;
        if (c == ';') {
            INI_FIL.skip_line(COMMENT_LEN);
            continue;
        }
        return c;
    }
}

// A text lower-cased up to its terminator.
void lower_text(char* text) { lower_ascii({text, std::strlen(text)}); }

// Appends c to a buffer of `cap` bytes that already holds `len` characters;
// a character that leaves no room for the terminator is a fault.
void append(char* buf, std::size_t cap, std::size_t& len, int c) {
    if (len + 1 >= cap) wrong_ini();
    buf[len++] = static_cast<char>(c);
}

// Reads one list item, spaces removed; returns its length. Byte 0 is kept in
// the count so that an item holding one can be told from a shorter one.
std::size_t read_item(char* buf, std::size_t cap) {
    std::size_t len = 0;
    for (;;) {
        const int c = next_char();
        if (c == END) wrong_ini();
        if (c == ' ') continue;
        if (c == ',') break;
        if (c == '\n') {
            INI_FIL.push_back('\n');  // the list ends here; later items read empty
            break;
        }
        append(buf, cap, len, c);
    }
    buf[len] = '\0';
    return len;
}

// A Char-form entry is the item's bytes; one that does not fit its slot, or
// that holds a byte 0 (which would end it early), is refused.
void store_char_entry(LETTER& entry, const char* item, std::size_t len) {
    if (len > LETTER_LEN || std::strlen(item) != len) wrong_ini();
    std::memcpy(entry, item, len + 1);
}

// The number of an Int-form item at p, modulo 256: leading tabs, vertical
// tabs and form feeds, an optional sign, then digits up to the first other
// character (so "12x" is 12); no digits read as 0.
unsigned int_byte(const char* p) {
    while (*p == '\t' || *p == '\v' || *p == '\f') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    unsigned value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = (value * 10 + unsigned(*p - '0')) & 0xFFu;
    return negative ? (0x100u - value) & 0xFFu : value;
}

// An Int-form entry is the single byte that holds the decimal number modulo
// 256; a number that is 0 modulo 256, or no number at all, leaves it empty.
void store_int_entry(LETTER& entry, const char* item) {
    entry[0] = static_cast<char>(int_byte(item));
    entry[1] = '\0';
}

// A symbol list's Int-form entry: up to LETTER_LEN numbers joined by ".",
// one byte each (226.128.148 is the UTF-8 of an em dash). A single number
// is read exactly as in the letter lists; among several, a 0 (which would
// end the entry early) is a fault.
void store_int_bytes_entry(LETTER& entry, const char* item) {
    LETTER bytes = {};
    std::size_t n = 0;
    for (const char* part = item; part != nullptr; ++n) {
        if (n == LETTER_LEN) wrong_ini();
        bytes[n] = static_cast<char>(int_byte(part));
        part = std::strchr(part, '.');
        if (part != nullptr) ++part;
    }
    if (n > 1 && std::strlen(bytes) != n) wrong_ini();
    std::memcpy(entry, bytes, sizeof bytes);
}

// Appends characters up to `stop`, which is consumed, leaving out spaces,
// then lower-cases the text; the end of the text before `stop` is a fault.
void read_lowered_up_to(int stop, char* buf, std::size_t cap, std::size_t len) {
    for (;;) {
        const int c = next_char();
        if (c == END) wrong_ini();
        if (c == ' ') continue;
        if (c == stop) break;
        append(buf, cap, len, c);
    }
    buf[len] = '\0';
    lower_text(buf);
}

enum class LIST_FORM { ID, CHAR, INT, INT_BYTES };

// The lists of a codepage section; the symbol list may be left out.
enum SECTION_LIST : unsigned { IDS, LOWER, UPPER, SYMBOL };
constexpr unsigned REQUIRED_LISTS = 1u << IDS | 1u << LOWER | 1u << UPPER;

// A symbol list's Int-form item holds up to LETTER_LEN numbers of 3 digits
// and the dots between them.
constexpr std::size_t INT_BYTES_ITEM_LEN = 31;

// Format of a row: the key as the reader sees it (spaces removed, lower
// case), the list it fills and the form of its items. A section ends once
// its identifier, lower and upper lists have been read, in any order, so a
// symbol list stands before the last of them; a later key for a list read
// already reads it again.
struct SECTION_KEY {
    const char* name;
    SECTION_LIST list;
    LIST_FORM form;
};

constexpr SECTION_KEY SECTION_KEYS[] = {
    {"codepageid", IDS, LIST_FORM::ID},
    {"lowercasechar", LOWER, LIST_FORM::CHAR},
    {"uppercasechar", UPPER, LIST_FORM::CHAR},
    {"lowercaseint", LOWER, LIST_FORM::INT},
    {"uppercaseint", UPPER, LIST_FORM::INT},
    {"symbolchar", SYMBOL, LIST_FORM::CHAR},
    {"symbolint", SYMBOL, LIST_FORM::INT_BYTES},
};

const SECTION_KEY& section_key(const KEY_BUF& key) {
    for (const SECTION_KEY& row : SECTION_KEYS)
        if (std::strcmp(key, row.name) == 0) return row;
    wrong_ini();
}

// Reads one item per slot of a table of `slots` entries.
void read_entries(LETTER* table, std::size_t slots, LIST_FORM form) {
    for (std::size_t i = 0; i < slots; ++i) {
        char item[INT_BYTES_ITEM_LEN + 1];
        if (form == LIST_FORM::INT_BYTES) {
            read_item(item, sizeof item);
            store_int_bytes_entry(table[i], item);
            continue;
        }
        const std::size_t len = read_item(item, VALUE_LEN + 1);
        if (form == LIST_FORM::CHAR)
            store_char_entry(table[i], item, len);
        else
            store_int_entry(table[i], item);
    }
}

void read_list(CODEPAGE& cp, const SECTION_KEY& key) {
    if (key.list == IDS) {
        for (auto& id : cp.ids) GET_PARAM(id);
        return;
    }
    if (key.list == SYMBOL) return read_entries(cp.symbol, SYMBOL_SLOTS, key.form);
    read_entries(key.list == LOWER ? cp.lower : cp.upper, LETTER_SLOTS, key.form);
}

}  // namespace

int GET_CHAR() {
    const int c = significant_char();
    return c == END ? 0 : c;
}

// A byte 0 is a character like any other here, not the end.
bool MORE_SECTIONS() {
    const int c = significant_char();
    if (c != END) INI_FIL.push_back(c);
    return c != END;
}

char* GET_NAME(KEY_BUF& buf) {
    if (GET_CHAR() != '[') wrong_ini();
    for (std::size_t len = 0; len < sizeof buf; ++len) {
        const int c = next_char();
        if (c == END) wrong_ini();
        if (c == ']') {
            buf[len] = '\0';
            return buf;
        }
        buf[len] = static_cast<char>(c);
    }
    wrong_ini();
}

void GET_OPTION(KEY_BUF& buf) {
    std::size_t len = 0;
    append(buf, sizeof buf, len, GET_CHAR());
    read_lowered_up_to('=', buf, sizeof buf, len);
}

void GET_DEFAULT_PARAM(VALUE_BUF& buf) { read_lowered_up_to('\n', buf, sizeof buf, 0); }

char* GET_PARAM(VALUE_BUF& buf) {
    read_item(buf, sizeof buf);
    return buf;
}

void DEFAULT_PARAMS() {
    KEY_BUF name;
    lower_text(GET_NAME(name));
    if (std::strcmp(name, "default") != 0) wrong_ini();
    while (PARAM_SRC[0] == '\0' || PARAM_DST[0] == '\0') {
        KEY_BUF key;
        GET_OPTION(key);
        if (std::strcmp(key, "sourcecodepage") == 0)
            GET_DEFAULT_PARAM(PARAM_SRC);
        else if (std::strcmp(key, "destinationcodepage") == 0)
            GET_DEFAULT_PARAM(PARAM_DST);
        else
            wrong_ini();
    }
}

void GET_SECTION(CODEPAGE& cp) {
    GET_NAME(cp.name);
    std::memset(cp.symbol, 0, sizeof cp.symbol);  // nothing of an earlier section survives
    for (unsigned read = 0; (read & REQUIRED_LISTS) != REQUIRED_LISTS;) {
        KEY_BUF key;
        GET_OPTION(key);
        const SECTION_KEY& row = section_key(key);
        read_list(cp, row);
        read |= 1u << row.list;
    }
}

}  // namespace tavo
