#include "ini_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "ascii.h"
#include "error.h"
#include "utf8.h"

namespace tavo {

DOS_TEXT INI_FIL;

namespace {

// The text the reader reads: INI_FIL, but where a READING_FROM scope has
// pointed it elsewhere.
DOS_TEXT* TEXT = &INI_FIL;

constexpr int END = -1;

// A fault at the line the reader is at: "<file>:<line>: <what>", in as
// many parts as the text takes. Text in memory has no file name.
template <class... PARTS>
[[noreturn]] void wrong_ini(const PARTS&... what) {
    CAUSE cause;
    const std::string_view name = TEXT->name;
    cause.add(name.empty() ? std::string_view("the data file") : name);
    cause.add(":").add(std::uint64_t{TEXT->line()}).add(": ");
    (cause.add(what), ...);
    ERROR_EXIT(REASON::WRONG_INI, cause);
}

// What a run of characters read into a field of `cap` bytes is.
[[noreturn]] void too_long(std::string_view what, std::size_t cap) {
    wrong_ini(what, " longer than ", std::uint64_t{cap - 1}, " characters");
}

// Reads a raw character, -1 at the end of the text.
int next_char() { return TEXT->get(); }

// The next character that is no space, line feed or comment; END at the end.
int significant_char() {
    for (;;) {
        const int c = next_char();
        if (c == END) return END;
        if (c == ' ' || c == '\n') continue;
        if (c == ';') {
            TEXT->skip_line(COMMENT_LEN);
            continue;
        }
        return c;
    }
}

// A text lower-cased up to its terminator.
void lower_text(char* text) { lower_ascii({text, std::strlen(text)}); }

// Appends c to a buffer of `cap` bytes that already holds `len` characters;
// a character that leaves no room for the terminator is a fault of `what`.
void append(char* buf, std::size_t cap, std::size_t& len, int c, std::string_view what) {
    if (len + 1 >= cap) too_long(what, cap);
    buf[len++] = static_cast<char>(c);
}

// Reads one list item, spaces removed; returns its length. Byte 0 is kept in
// the count so that an item holding one can be told from a shorter one.
// The item is taken from the piece of text in hand as far as it reaches
// there, a character at a time only where a piece ends.
std::size_t read_item(char* buf, std::size_t cap) {
    std::size_t len = 0;
    DOS_TEXT& text = *TEXT;
    for (;;) {
        const char* const piece = text.buf;
        std::size_t at = text.pos;
        for (; at < text.len; ++at) {
            const char c = piece[at];
            // Digits, dots and letters stand above ',', and so pass with one test.
            if (static_cast<unsigned char>(c) <= ',' && (c == ',' || c == '\n' || c == ' ')) {
                if (c == ' ') continue;
                text.pos = at + (c == ',');  // a line feed ends the list: later items read empty
                buf[len] = '\0';
                return len;
            }
            if (len + 1 >= cap) {
                text.pos = at + 1;
                too_long("a list item", cap);
            }
            buf[len++] = c;
        }
        text.pos = at;
        const int c = next_char();
        if (c == END) wrong_ini("the file ends inside a list");
        text.push_back(c);
    }
}

// What a list form makes of one item of `len` characters: the entry in one
// slot of its list, or a fault.
using STORE_ITEM = void (*)(std::span<char> slot, const char* item, std::size_t len);

// An identifier is the item as it stands.
void store_id(std::span<char> slot, const char* item, std::size_t len) {
    if (len >= slot.size()) too_long("an identifier", slot.size());
    std::memcpy(slot.data(), item, len + 1);
}

// A Char-form entry is the item's bytes; one that does not fit its slot, or
// that holds a byte 0 (which would end it early), is refused.
void store_char_entry(std::span<char> slot, const char* item, std::size_t len) {
    if (len >= slot.size()) wrong_ini("an entry longer than ", std::uint64_t{slot.size() - 1}, " bytes");
    if (std::strlen(item) != len) wrong_ini("a byte 0 inside an entry");
    std::memcpy(slot.data(), item, len + 1);
}

// The number of an Int-form item at p, modulo 256: leading tabs, vertical
// tabs and form feeds, an optional sign, then digits up to the first other
// character (so "12x" is 12), where p is left; no digits read as 0.
// (The number wraps around modulo 2^32, a multiple of 256, as it grows.)
inline unsigned int_byte(const char*& p) {
    while (*p == '\t' || *p == '\v' || *p == '\f') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    unsigned value = 0;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p) value = value * 10 + d;
    return (negative ? 0x100u - value : value) & 0xFFu;
}

// An Int-form entry is the single byte that holds the decimal number modulo
// 256; a number that is 0 modulo 256, or no number at all, leaves it empty.
void store_int_entry(std::span<char> slot, const char* item, std::size_t) {
    slot[0] = static_cast<char>(int_byte(item));
    slot[1] = '\0';
}

// The bytes of an Int-form item of numbers joined by ".", at most `most` of
// them, into `bytes` (room for most + 1); returns how many. A single number
// is read exactly as in the letter lists; among several, a 0 (which would
// end the bytes early) is a fault.
std::size_t int_bytes(const char* item, char* bytes, std::size_t most) {
    std::size_t n = 0;
    bool zero = false;
    for (const char* p = item;; ++p) {
        if (n == most) wrong_ini("an entry of more than ", std::uint64_t{most}, " numbers");
        const unsigned value = int_byte(p);  // what follows its digits up to the next "." is passed over
        bytes[n++] = static_cast<char>(value);
        zero = zero || value == 0;
        while (*p != '\0' && *p != '.') ++p;
        if (*p == '\0') break;
    }
    bytes[n] = '\0';
    if (n > 1 && zero) wrong_ini("a 0 among the numbers of an entry");
    return n;
}

// A symbol list's Int-form entry: up to LETTER_LEN numbers joined by ".",
// one byte each (226.128.148 is the UTF-8 of an em dash).
void store_int_bytes_entry(std::span<char> slot, const char* item, std::size_t len) {
    LETTER bytes = {};
    if (len == 0) {  // most items of a symbol list: what int_bytes makes of them
        std::memcpy(slot.data(), bytes, sizeof bytes);
        return;
    }
    int_bytes(item, bytes, LETTER_LEN);
    std::memcpy(slot.data(), bytes, sizeof bytes);
}

// The length of the one valid UTF-8 character at the start of `text`, of
// `len` bytes; a text that begins with none is a fault.
std::size_t utf8_char_len(const char* text, std::size_t len) {
    const UTF8_PIECE piece = utf8_piece(reinterpret_cast<const std::uint8_t*>(text), len);
    if (!piece.valid) wrong_ini("a fallback that is no UTF-8 character");
    return piece.len;
}

// Whether the character of `len` bytes at `text` is a mark of the combining
// diacritical block (U+0300 to U+036F), which a letter before it may take.
bool is_combining_mark(const char* text, std::size_t len) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    return len == 2 && (lead == 0xCC || (lead == 0xCD && static_cast<std::uint8_t>(text[1]) < 0xB0));
}

// A fallback is a UTF-8 character other than ASCII (which is copied as it
// is), or such a character and a combining mark that fit UTF8_MAX bytes
// together (the letter and mark that spell one character), then the one it
// falls back to, or nothing behind it; anything else is a fault. An empty
// item is no fallback.
void store_fallback(std::span<char> slot, const char* text, std::size_t len) {
    std::memset(slot.data(), 0, slot.size());
    if (len == 0) return;
    std::size_t from = utf8_char_len(text, len);
    if (from < 2) wrong_ini("a fallback for an ASCII character, which is always copied");
    if (from < len) {
        const std::size_t mark = utf8_char_len(text + from, len - from);
        if (is_combining_mark(text + from, mark) && from + mark <= UTF8_MAX && from + mark < len) from += mark;
    }
    const std::size_t to = from < len ? utf8_char_len(text + from, len - from) : 0;
    if (from + to != len) wrong_ini("a fallback of more than two characters");
    std::memcpy(slot.data(), text, from);
    std::memcpy(slot.data() + UTF8_MAX, text + from, to);
}

// A Char-form fallback is the item's bytes.
void store_fallback_char(std::span<char> slot, const char* item, std::size_t len) {
    if (std::strlen(item) != len) wrong_ini("a byte 0 inside an entry");
    store_fallback(slot, item, len);
}

// An Int-form fallback is both characters' bytes as numbers joined by "."
// (195.169.101 is é falling back to e).
void store_fallback_int(std::span<char> slot, const char* item, std::size_t len) {
    char bytes[2 * UTF8_MAX + 1];
    store_fallback(slot, bytes, len == 0 ? 0 : int_bytes(item, bytes, 2 * UTF8_MAX));
}

// The encoding is UTF-8, in any case, with or without its hyphen, or none.
void store_encoding(std::span<char> slot, const char* item, std::size_t len) {
    char value[VALUE_LEN + 1];
    std::memcpy(value, item, len + 1);
    lower_text(value);
    if (len != 0 && std::strcmp(value, ENCODING_UTF8) != 0 && std::strcmp(value, "utf8") != 0)
        wrong_ini("no such encoding: ", item, " (UTF-8 is the one)");
    std::strcpy(slot.data(), len == 0 ? "" : ENCODING_UTF8);
}

// Appends characters up to `stop`, which is consumed, leaving out spaces,
// then lower-cases the text; the end of the text before `stop` is a fault.
// `what` the text is names it in a fault.
void read_lowered_up_to(int stop, char* buf, std::size_t cap, std::size_t len, std::string_view what) {
    for (;;) {
        const int c = next_char();
        if (c == END) wrong_ini("the file ends inside ", what);
        if (c == ' ') continue;
        if (c == stop) break;
        append(buf, cap, len, c, what);
    }
    buf[len] = '\0';
    lower_text(buf);
}

// The lists of a codepage section; all but the first three may be left out.
enum class SECTION_LIST : unsigned { IDS, LOWER, UPPER, SYMBOL, STANDIN, UNKNOWN, ENCODING, FALLBACK };
// Their keys, as a fault names a list that is missing.
constexpr const char* LIST_KEYS[] = {"CodePageId", "LowerCaseChar or LowerCaseInt",
                                     "UpperCaseChar or UpperCaseInt", "SymbolChar or SymbolInt"};
constexpr unsigned bit(SECTION_LIST list) { return 1u << static_cast<unsigned>(list); }
constexpr unsigned REQUIRED_LISTS = bit(SECTION_LIST::IDS) | bit(SECTION_LIST::LOWER) | bit(SECTION_LIST::UPPER);

// A symbol list's Int-form item holds up to LETTER_LEN numbers of 3 digits
// and the dots between them; it is the longest item of any form.
constexpr std::size_t INT_BYTES_ITEM_LEN = 31;
constexpr std::size_t LONGEST_ITEM = INT_BYTES_ITEM_LEN;
static_assert(VALUE_LEN == ID_LEN, "an identifier is read as any value is");

// Format of a row: the key as the reader sees it (spaces removed, lower
// case), the list it fills, and its form: the longest item the form reads
// and what it stores of each. A section ends once its identifier, lower
// and upper lists have been read, in any order, so a symbol list stands
// before the last of them; a later key for a list read already reads it
// again.
struct SECTION_KEY {
    const char* name;
    SECTION_LIST list;
    std::size_t item_len;
    STORE_ITEM store;
};

constexpr SECTION_KEY SECTION_KEYS[] = {
    {"codepageid", SECTION_LIST::IDS, VALUE_LEN, store_id},
    {"lowercasechar", SECTION_LIST::LOWER, VALUE_LEN, store_char_entry},
    {"uppercasechar", SECTION_LIST::UPPER, VALUE_LEN, store_char_entry},
    {"lowercaseint", SECTION_LIST::LOWER, VALUE_LEN, store_int_entry},
    {"uppercaseint", SECTION_LIST::UPPER, VALUE_LEN, store_int_entry},
    {"symbolchar", SECTION_LIST::SYMBOL, VALUE_LEN, store_char_entry},
    {"symbolint", SECTION_LIST::SYMBOL, INT_BYTES_ITEM_LEN, store_int_bytes_entry},
    {"standinchar", SECTION_LIST::STANDIN, VALUE_LEN, store_char_entry},
    {"standinint", SECTION_LIST::STANDIN, INT_BYTES_ITEM_LEN, store_int_bytes_entry},
    {"unknownchar", SECTION_LIST::UNKNOWN, VALUE_LEN, store_char_entry},
    {"unknownint", SECTION_LIST::UNKNOWN, INT_BYTES_ITEM_LEN, store_int_bytes_entry},
    {"encoding", SECTION_LIST::ENCODING, VALUE_LEN, store_encoding},
    {"fallbackchar", SECTION_LIST::FALLBACK, VALUE_LEN, store_fallback_char},
    {"fallbackint", SECTION_LIST::FALLBACK, INT_BYTES_ITEM_LEN, store_fallback_int},
};

constexpr bool items_fit() {
    for (const SECTION_KEY& row : SECTION_KEYS)
        if (row.item_len > LONGEST_ITEM) return false;
    return true;
}
static_assert(items_fit(), "the item buffer holds the longest item of every form");

const SECTION_KEY& section_key(const KEY_BUF& key) {
    for (const SECTION_KEY& row : SECTION_KEYS)
        if (std::strcmp(key, row.name) == 0) return row;
    wrong_ini("no such key in a codepage section: ", key);
}

// Whether the next key would stand where a section ends: at a header or at
// the end of the text. Nothing is consumed but what GET_KEY would skip.
bool at_section_end() {
    const int c = significant_char();
    if (c != END) TEXT->push_back(c);
    return c == END || c == '[';
}

// Reads one item into `slot` and stores it by the row's form.
template <std::size_t SLOT_SIZE>
void read_entry(char (&slot)[SLOT_SIZE], const SECTION_KEY& key) {
    char item[LONGEST_ITEM + 1];
    const std::size_t len = read_item(item, key.item_len + 1);
    key.store(std::span<char>(slot), item, len);
}

// Reads one item per slot of `table`.
template <std::size_t SLOTS, std::size_t SLOT_SIZE>
void read_entries(char (&table)[SLOTS][SLOT_SIZE], const SECTION_KEY& key) {
    for (auto& slot : table) read_entry(slot, key);
}

// Reads the fallback list: its items, then the slots past the line it
// stands on read empty, which leaves them zero; of those, only the ones a
// list before it wrote are cleared.
void read_fallbacks(CODEPAGE& cp, const SECTION_KEY& key) {
    const std::size_t before = std::min<std::size_t>(cp.fallback_used, FALLBACK_SLOTS);
    cp.fallback_used = FALLBACK_SLOTS;  // a fault in the list leaves the record to be cleared whole
    std::size_t k = 0;
    while (k < FALLBACK_SLOTS) {
        read_entry(cp.fallback[k++], key);
        if (TEXT->pos < TEXT->len && TEXT->buf[TEXT->pos] == '\n') break;
    }
    if (k < before) std::memset(cp.fallback + k, 0, (before - k) * sizeof cp.fallback[0]);
    cp.fallback_used = static_cast<std::uint16_t>(k);
}

void read_list(CODEPAGE& cp, const SECTION_KEY& key) {
    switch (key.list) {
    case SECTION_LIST::IDS: return read_entries(cp.ids, key);
    case SECTION_LIST::LOWER: return read_entries(cp.lower, key);
    case SECTION_LIST::UPPER: return read_entries(cp.upper, key);
    case SECTION_LIST::SYMBOL: return read_entries(cp.symbol, key);
    case SECTION_LIST::STANDIN: return read_entries(cp.standin, key);
    case SECTION_LIST::UNKNOWN: return read_entry(cp.unknown, key);
    case SECTION_LIST::ENCODING: return read_entry(cp.encoding, key);
    case SECTION_LIST::FALLBACK: return read_fallbacks(cp, key);
    }
}

// A section header into buf, without its brackets.
char* GET_NAME(KEY_BUF& buf) {
    const int first = significant_char();
    if (first == END) wrong_ini("the file ends where a section should begin");
    if (first != '[') wrong_ini("a section header expected, which begins with \"[\"");
    for (std::size_t len = 0; len < sizeof buf; ++len) {
        const int c = next_char();
        if (c == END) wrong_ini("the file ends inside a section header");
        if (c == ']') {
            buf[len] = '\0';
            return buf;
        }
        buf[len] = static_cast<char>(c);
    }
    too_long("a section name", sizeof buf);
}

// A key up to its "=", spaces removed, lower-cased.
void GET_KEY(KEY_BUF& buf) {
    std::size_t len = 0;
    append(buf, sizeof buf, len, GET_CHAR(), "a key");
    read_lowered_up_to('=', buf, sizeof buf, len, "a key");
}

// A [default] value up to its line feed, spaces removed, lower-cased.
void GET_DEFAULT_PARAM(VALUE_BUF& buf) { read_lowered_up_to('\n', buf, sizeof buf, 0, "a value"); }

}  // namespace

int GET_CHAR() {
    const int c = significant_char();
    return c == END ? 0 : c;
}

// A byte 0 is a character like any other here, not the end.
bool MORE_SECTIONS() {
    const int c = significant_char();
    if (c != END) TEXT->push_back(c);
    return c != END;
}

SELECTION DEFAULT_PARAMS() {
    SELECTION asked;
    KEY_BUF name, lowered;
    std::memcpy(lowered, GET_NAME(name), sizeof lowered);
    lower_text(lowered);
    if (std::strcmp(lowered, "default") != 0) wrong_ini("the first section is [", name, "], not [default]");
    while (asked.src_id[0] == '\0' || asked.dst_id[0] == '\0') {
        if (at_section_end())
            wrong_ini("[default] ends without its ",
                      asked.src_id[0] == '\0' ? "SourceCodePage" : "DestinationCodePage");
        KEY_BUF key;
        GET_KEY(key);
        if (std::strcmp(key, "sourcecodepage") == 0)
            GET_DEFAULT_PARAM(asked.src_id);
        else if (std::strcmp(key, "destinationcodepage") == 0)
            GET_DEFAULT_PARAM(asked.dst_id);
        else
            wrong_ini("no such key in [default]: ", key);
    }
    return asked;
}

// Nothing of an earlier section survives in the lists that may be left out.
void GET_SECTION(CODEPAGE& cp) {
    GET_NAME(cp.name);
    std::memset(cp.symbol, 0, sizeof cp.symbol);
    std::memset(cp.standin, 0, sizeof cp.standin);
    std::memset(cp.unknown, 0, sizeof cp.unknown);
    std::memset(cp.encoding, 0, sizeof cp.encoding);
    std::memset(cp.fallback, 0, std::min<std::size_t>(cp.fallback_used, FALLBACK_SLOTS) * sizeof cp.fallback[0]);
    cp.fallback_used = 0;
    unsigned read = 0;
    while ((read & REQUIRED_LISTS) != REQUIRED_LISTS) {
        if (at_section_end()) {
            const unsigned missing = REQUIRED_LISTS & ~read;
            const int first = std::countr_zero(missing);
            wrong_ini("[", cp.name, "] ends without its ", LIST_KEYS[first], " list");
        }
        KEY_BUF key;
        GET_KEY(key);
        const SECTION_KEY& row = section_key(key);
        read_list(cp, row);
        read |= bit(row.list);
    }
    cp.has_unknown = (read & bit(SECTION_LIST::UNKNOWN)) != 0;
}

READING_FROM::READING_FROM(DOS_TEXT& text) : before_(TEXT) { TEXT = &text; }

READING_FROM::~READING_FROM() { TEXT = before_; }

void READ_SECTIONS(std::vector<CODEPAGE>& sections) {
    sections.clear();
    for_each_section([&]() -> CODEPAGE& { return sections.emplace_back(); }, [](const CODEPAGE&) { return true; });
}

}  // namespace tavo
