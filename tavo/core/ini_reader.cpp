#include "ini_reader.h"

#include <cstring>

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

void lower_ascii(char* text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

// Appends c to a buffer of `cap` bytes that already holds `len` characters;
// a character that leaves no room for the terminator is a fault.
void append(char* buf, std::size_t cap, std::size_t& len, int c) {
    if (len + 1 >= cap) wrong_ini();
    buf[len++] = static_cast<char>(c);
}

// Reads one list item, spaces removed; returns its length. Byte 0 is kept in
// the count so that an item holding one can be told from a shorter one.
std::size_t read_item(VALUE_BUF& buf) {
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
        append(buf, sizeof buf, len, c);
    }
    buf[len] = '\0';
    return len;
}

// A Char-form entry is the item's bytes; one that does not fit its slot, or
// that holds a byte 0 (which would end it early), is refused.
void store_char_entry(LETTER& entry, const VALUE_BUF& item, std::size_t len) {
    if (len > LETTER_LEN || std::strlen(item) != len) wrong_ini();
    std::memcpy(entry, item, len + 1);
}

// An Int-form entry is the single byte that holds the decimal number modulo
// 256; a number that is 0 modulo 256, or no number at all, leaves it empty.
void store_int_entry(LETTER& entry, const VALUE_BUF& item) {
    const char* p = item;
    while (*p == '\t' || *p == '\v' || *p == '\f') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    unsigned value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = (value * 10 + unsigned(*p - '0')) & 0xFFu;
    if (negative) value = (0x100u - value) & 0xFFu;
    entry[0] = static_cast<char>(value);
    entry[1] = '\0';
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
    lower_ascii(buf);
}

enum class LIST_FORM { ID, CHAR, INT };

// The lists of a codepage section.
enum SECTION_LIST : unsigned { IDS, LOWER, UPPER, LIST_COUNT };

// Format of a row: the key as the reader sees it (spaces removed, lower
// case), the list it fills and the form of its items. A section ends once
// every list has been read, in any order; a later key for a list read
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
};

const SECTION_KEY& section_key(const KEY_BUF& key) {
    for (const SECTION_KEY& row : SECTION_KEYS)
        if (std::strcmp(key, row.name) == 0) return row;
    wrong_ini();
}

void read_letters(LETTER_TABLE& table, LIST_FORM form) {
    for (auto& entry : table) {
        VALUE_BUF item;
        const std::size_t len = read_item(item);
        if (form == LIST_FORM::CHAR)
            store_char_entry(entry, item, len);
        else
            store_int_entry(entry, item);
    }
}

void read_list(CODEPAGE& cp, const SECTION_KEY& key) {
    if (key.list == IDS) {
        for (auto& id : cp.ids) GET_PARAM(id);
        return;
    }
    read_letters(key.list == LOWER ? cp.lower : cp.upper, key.form);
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
    read_item(buf);
    return buf;
}

void DEFAULT_PARAMS() {
    KEY_BUF name;
    lower_ascii(GET_NAME(name));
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
    constexpr unsigned ALL_LISTS = (1u << LIST_COUNT) - 1;
    for (unsigned read = 0; read != ALL_LISTS;) {
        KEY_BUF key;
        GET_OPTION(key);
        const SECTION_KEY& row = section_key(key);
        read_list(cp, row);
        read |= 1u << row.list;
    }
}

}  // namespace tavo
