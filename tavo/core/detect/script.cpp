#include "script.h"

#include <algorithm>
#include <cstring>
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

// Sixteen bytes, compared as signed ones (one SSE2 compare each).
using SIGNED_BYTES = std::int8_t __attribute__((vector_size(16)));
using LANE_COUNTS = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t CHUNK = 16;

// Counts of chunks, a byte a lane for up to 255 of them.
struct CHUNK_COUNTS {
    LANE_COUNTS wide = {}, signs = {}, latin = {};
    unsigned chunks = 0;

    void add_to(UTF8_SCRIPT& s) {
        for (std::size_t l = 0; l < CHUNK; ++l) {
            s.wide += wide[l];
            s.cyrillic += wide[l] - signs[l];
            s.others += latin[l];
        }
        *this = CHUNK_COUNTS{};
    }
};

// Whether text[i..i + 16), i past the start and at a character's, holds
// only ASCII but '<' and '>', and whole characters of U+0400 to U+04FF (a
// lead byte D0 to D3 and one continuation), the last byte maybe the lead
// of the next chunk's first; if so, counts it and gives the bytes it took,
// else 0. Most of a Cyrillic text is such chunks, read so at a few steps
// each.
std::size_t plain_chunk(const std::uint8_t* text, std::size_t i, CHUNK_COUNTS& counts, UTF8_SCRIPT& s) {
    SIGNED_BYTES v, before;
    std::memcpy(&v, text + i, CHUNK);
    std::memcpy(&before, text + i - 1, CHUNK);
    constexpr SIGNED_BYTES LAST = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1};
    const SIGNED_BYTES lead = (v & -4) == -48;              // 0xD0 to 0xD3
    const SIGNED_BYTES lead_before = (before & -4) == -48;  // the byte before is one
    const SIGNED_BYTES continuation = (v & -64) == -128;    // 0x80 to 0xBF
    const SIGNED_BYTES ascii = v > -1;
    const SIGNED_BYTES bad =
        ~(ascii | lead | continuation) | (continuation ^ lead_before) | (v == '<') | (v == '>');
    std::uint64_t lanes[2];
    std::memcpy(lanes, &bad, CHUNK);
    if ((lanes[0] | lanes[1]) != 0) return 0;
    const SIGNED_BYTES folded = v | 0x20;
    // A mask is -1 a lane where it holds: each takes one away, as bytes without sign.
    counts.wide -= reinterpret_cast<LANE_COUNTS>(lead & ~LAST);
    counts.signs -= reinterpret_cast<LANE_COUNTS>((before == -46) & (v > -127) & (v < -118));  // D2 82 to D2 89
    counts.latin -= reinterpret_cast<LANE_COUNTS>((folded > 0x60) & (folded < 0x7B));
    if (++counts.chunks == 255) counts.add_to(s);
    return lead[CHUNK - 1] ? CHUNK - 1 : CHUNK;
}

}  // namespace

UTF8_SCRIPT utf8_script(const std::uint8_t* text, std::size_t n, bool cut) {
    UTF8_SCRIPT s;
    CHUNK_COUNTS counts;
    bool markup = false;  // inside <...>: the tags of HTML or XML are no words
    std::size_t chunks_from = 1;  // where a chunk is tried next
    for (std::size_t i = 0; i < n;) {
        if (i >= chunks_from && !markup && i + CHUNK <= n) {
            if (const std::size_t took = plain_chunk(text, i, counts, s); took > 0) {
                i += took;
                continue;
            }
            chunks_from = i + CHUNK / 2;  // a character at a time until then
        }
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
    counts.add_to(s);
    s.valid = true;
    return s;
}

}  // namespace tavo
