#include "script.h"

#include <algorithm>
#include <iterator>

#include "utf8.h"

namespace tavo {

namespace {

// The ranges of code points above ASCII that are letters (or syllables and
// ideographs), by script; what lies between is punctuation, symbols, marks
// and the like, which count for no script. Not every letter of Unicode:
// enough that text of any living script is known as not Cyrillic.
struct RANGE {
    char32_t first, last;
};
constexpr RANGE LETTER_RANGES[] = {
    {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA}, {0x00C0, 0x00D6},   {0x00D8, 0x00F6},
    {0x00F8, 0x02AF}, {0x0370, 0x0373}, {0x0376, 0x037D}, {0x0386, 0x0386},   {0x0388, 0x03FF},
    {0x0400, 0x0481}, {0x048A, 0x052F}, {0x0531, 0x0587}, {0x05D0, 0x05F2},   {0x0620, 0x064A},
    {0x066E, 0x06D3}, {0x0900, 0x0DFF}, {0x0E01, 0x0E30}, {0x0E40, 0x0E46},   {0x10A0, 0x10FF},
    {0x1100, 0x11FF}, {0x1E00, 0x1FFF}, {0x3041, 0x3096}, {0x30A1, 0x30FA},   {0x3105, 0x312F},
    {0x3131, 0x318E}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}, {0xFF66, 0xFF9F}, {0x20000, 0x2FFFF},
};
constexpr RANGE CYRILLIC[] = {{0x0400, 0x0481}, {0x048A, 0x052F}};

bool in(const RANGE* first, const RANGE* last, char32_t c) {
    const RANGE* at = std::upper_bound(first, last, c, [](char32_t v, const RANGE& r) { return v < r.first; });
    return at != first && c <= (at - 1)->last;
}

char32_t decoded(const std::uint8_t* p, std::size_t len) {
    char32_t c = p[0] & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) c = c << 6 | (p[i] & 0x3F);
    return c;
}

}  // namespace

UTF8_SCRIPT utf8_script(const std::uint8_t* text, std::size_t n, bool cut) {
    UTF8_SCRIPT s;
    bool markup = false;  // inside <...>: the tags of HTML or XML are no words
    for (std::size_t i = 0; i < n;) {
        const unsigned b = text[i];
        if (b < 0x80) {
            if (b == '<')
                markup = i + 1 < n && (text[i + 1] == '/' || text[i + 1] == '!' ||
                                       ((text[i + 1] | 0x20) >= 'a' && (text[i + 1] | 0x20) <= 'z'));
            else if (b == '>')
                markup = false;
            else if (!markup && (b | 0x20) >= 'a' && (b | 0x20) <= 'z')
                ++s.others;
            ++i;
            continue;
        }
        if ((b & 0xFC) == 0xD0 && i + 1 < n && (text[i + 1] & 0xC0) == 0x80) {
            // U+0400 to U+04FF, most of a Cyrillic text, a word at a time:
            // letters but the signs U+0482 to U+0489
            do {
                const unsigned second = text[i + 1];
                ++s.wide;
                s.cyrillic += text[i] != 0xD2 || second < 0x82 || second > 0x89;
                i += 2;
            } while (i + 1 < n && (text[i] & 0xFC) == 0xD0 && (text[i + 1] & 0xC0) == 0x80);
            continue;
        }
        const UTF8_PIECE piece = utf8_piece(text + i, n - i);
        if (!piece.valid) {
            if (cut && i + piece.len == n && b >= 0xC2 && b <= 0xF4)
                break;  // cut short where the reading stopped
            return s;
        }
        const char32_t c = decoded(text + i, piece.len);
        ++s.wide;
        if (in(std::begin(CYRILLIC), std::end(CYRILLIC), c))
            ++s.cyrillic;
        else if (in(std::begin(LETTER_RANGES), std::end(LETTER_RANGES), c))
            ++s.others;
        i += piece.len;
    }
    s.valid = true;
    return s;
}

}  // namespace tavo
