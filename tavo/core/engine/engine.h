// The recoding engine's pure core: replacement tables built once from two
// ordered codepage records, and converters between caller buffers. Nothing
// here touches a file or the console. Split by method: the byte table and
// its loop (byte_map.cpp) with the kernels of its map (kernels.h), the
// sequence table (sequences.cpp) and its matcher (seq_steps.h,
// seq_recode.cpp, seq_kernel_tables.cpp), the read loops and the progress
// marks (feed.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "codepage.h"
#include "search_order.h"

namespace tavo {

// A replacement: 0 bytes (the letter is dropped), 1, or up to LETTER_LEN.
// The length comes last so that the whole 8-byte record can be stored at
// the output in one move; the byte behind the replacement is overwritten by
// the next one or lies past the length the converter returns.
struct REPLACEMENT {
    std::uint8_t bytes[LETTER_LEN];
    std::uint8_t len;
};
static_assert(sizeof(REPLACEMENT) == 8);

// The kernels of one instruction set, one of each kind (kernels.h). A table
// is built with the best set the processor runs; a test sets each set the
// processor runs in turn.
struct KERNELS;

// The instruction set of a set ("scalar", "SSSE3", "AVX2"...), for reports.
const char* kernels_name(const KERNELS& kernels);

// Makes the set that `key` names ("avx512", "avx2", "ssse3" or "scalar",
// the values of TAVO_KERNELS) the one that every table built from now on
// takes, in place of the best, where this processor runs it (TAKEN, else
// LACKING); `name` is given the set's name. A key of no set is UNKNOWN.
enum class KERNELS_CHOICE { TAKEN, LACKING, UNKNOWN };
KERNELS_CHOICE choose_kernels(std::string_view key, const char*& name);

// What a step loses of the source's text, for --strict: nothing; a
// character the destination lacks (its stand-in, its unknown character or
// a fallback is written, or the character is left out); a byte of 0x80 or
// above that no entry of the source names; a piece of invalid UTF-8.
enum class LOSS : std::uint8_t { NONE, LACKING, NO_ENTRY, INVALID };

// The destination of a source entry: the destination entry of its slot.
// Where that is an empty symbol entry, the destination's stand-in of the
// slot, else its unknown character, either a loss; an empty symbol entry
// without either writes nothing, as an empty letter entry does.
//
// Byte for byte: the replacement of every byte value. Bytes below 0x80 map
// to themselves; a byte of 0x80 or above takes the destination of the first
// slot whose source entry begins with it, the lower table before the upper
// within a slot, the letter slots before the symbol slots; a byte no slot
// holds is the destination's unknown character where it has one, else
// itself (NO_ENTRY either way).
//
// The wide kernels (a one-byte codepage into UTF-8 or the transliteration)
// take every byte whose replacement is of 0 to `width` bytes and leave the
// others to the plain loop: byte[j][i] is byte j of the replacement of
// 0x80 + i, zero past its length (no entry holds a zero byte). A byte of
// another length has byte[0] zero and byte[1] not, which no served one has.
// The width is WIDE_LEN when a letter's replacement is of 3 to WIDE_LEN
// bytes (the transliteration), else 2 (UTF-8, whose symbols of 3 bytes are
// rare in text): the kernel of 2 bytes does half the work of that of 4.
constexpr std::size_t WIDE_LEN = 4;

// The kernels' tables of 128 entries also stand in a delta form, for
// processors whose shuffles look up 16 entries at a time: eight rows of
// 16, row k the XOR of the table's rows k and k - 1 (row -1 read as zero),
// so that the XOR of the rows a shuffle reaches gives the entry
// (x86/vectors.h). They are built once with the table, not on each call
// of a kernel, which a step the kernel leaves to the loop ends.
using DELTA_ROWS = std::uint8_t[8][16];

// A table of width WIDE_LEN also lists its bytes whose replacements are of
// 3 or more bytes, when they are at most LONG_BYTES (the transliteration's
// щ and Щ): a block without them needs only the first two bytes of each
// replacement. long_count is LONG_BYTES + 1 where there are more.
constexpr unsigned LONG_BYTES = 4;
constexpr unsigned KEPT_ROWS = 4;

// A table of width 2 also marks its runs: the rows of 16 bytes (by the
// high nibble) whose replacements are all of 2 bytes, the same first byte
// and second bytes that count up along the row, as a codepage's letters
// in the order of Unicode give in UTF-8. A block whose bytes of 0x80 or
// above all stand in runs needs no table lookup: run_first[h] is the first
// byte of row h's replacements (0 where the row is no run, and for the
// rows below 8), run_second[h] the second byte of its first entry.
// Some rows of 0x80 or above are also kept apart, each at a slot of its
// own, so that a block whose bytes of 0x80 or above stand in them looks
// them up in KEPT_ROWS rows, not eight: in a table of width 2 the rows
// that are no runs, where at most KEPT_ROWS are (`kept_fit`), in one of
// width WIDE_LEN the KEPT_ROWS rows with the most letters. Their
// replacements are of 0 to WIDE_LEN bytes, a longer one as byte[j] holds
// it. kept_slot[h] is 16 times row h's slot, 0x80 for the other rows;
// kept_delta[j] holds byte j of the kept rows in the delta form, rows 0 to
// KEPT_ROWS - 1 of it used; kept_pair0 their byte 0 where the replacement
// is of 1 or 2 bytes, 0 where longer, so that a block of letters and a few
// such bytes (ё, «, ») is written from two lookups.
struct WIDE_STEPS {
    std::uint8_t byte[WIDE_LEN][128];
    std::uint8_t width;
    bool drops;  // some byte served has an empty replacement
    DELTA_ROWS delta[WIDE_LEN];  // byte[j] in the delta form
    std::uint8_t long_count;
    std::uint8_t long_byte[LONG_BYTES];  // the first repeated where fewer
    std::uint8_t run_first[16];
    std::uint8_t run_second[16];
    bool kept_fit;
    std::uint8_t kept_slot[16];
    DELTA_ROWS kept_delta[WIDE_LEN];
    DELTA_ROWS kept_pair0;
};

struct BYTE_TABLE {
    REPLACEMENT rep[256];
    LOSS loss[256];          // what each byte's replacement loses
    bool all_one_byte;       // every replacement is exactly one byte
    std::uint8_t map[256];   // the replacement bytes when `all_one_byte`
    WIDE_STEPS wide;         // for the wide kernels when not `all_one_byte`
    const KERNELS* kernels;  // the best set the processor runs, found when built
};

// Builds the byte table of a source record whose entries are all of 0 or 1
// byte (both counts 0) towards a destination record.
void build_byte_table(const CODEPAGE& src, const CODEPAGE& dst, BYTE_TABLE& table);

// Recodes n bytes in place; only for an `all_one_byte` table.
void recode_bytes_in_place(const BYTE_TABLE& table, std::uint8_t* buf, std::size_t n);

// Recodes n bytes of `in` into `out`, which has room for n * LETTER_LEN
// bytes and does not overlap `in`; returns the bytes written. Any table
// works; an `all_one_byte` one is faster in place.
std::size_t recode_bytes(const BYTE_TABLE& table, const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// Maps n bytes of `in` through the `map` of an `all_one_byte` table into `out`
// (out == in allowed) with the table's kernels.
void map_bytes(const BYTE_TABLE& table, const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// Progress marks across a measured source. Counters are 64-bit.
constexpr std::uint64_t MARKS = 32;

struct PROGRESS {
    bool measured;           // false for a source of unknown size: no marks
    std::uint64_t interval;  // size / MARKS
    std::uint64_t counter;   // starts at interval / 2
};

PROGRESS progress_start(bool measured, std::uint64_t size);

// Byte for byte: every byte first compares the counter with the interval
// (a mark and a reset when equal), else adds 1. Returns the marks that n
// more bytes give and advances the counter.
std::uint64_t byte_marks(PROGRESS& p, std::uint64_t n);

// Sequences: the longest source entry that the text at the current position
// begins with, among equal texts the earlier one in the search order: the
// whole lower table, then the upper table, then the symbol table, and, from
// a source whose text is UTF-8 into a destination whose text is not, then
// the BOM (U+FEFF, written as nothing: a loss, as --strict keeps every
// character) and then the source's
// fallbacks (each written as the step at the character it falls back to
// would write it, or as nothing; a loss). A window never reaches past a
// line feed or the end of the data.
//
// A step where no entry matches takes, at a byte of 0x80 or above in a
// source whose text is UTF-8, the whole piece that utf8_piece finds there:
// a valid character is written as it is into a destination whose text is
// UTF-8 (no loss), else as the destination's unknown character (LACKING);
// an invalid piece as the unknown character (INVALID); where the
// destination has no unknown character, the piece as it is. At any other
// byte it takes that byte alone: the first one-byte entry equal to it,
// else the byte itself below 0x80, else as a byte that no slot holds is
// taken byte for byte.
constexpr std::size_t SEARCH_ORDER = LIST_SLOTS + 1 + FALLBACK_SLOTS;

// Whether a source record, once ordered, is read by sequences: its text is
// UTF-8, or some table holds an entry of several characters.
inline bool by_sequences(const CODEPAGE& src) {
    return text_is_utf8(src) || src.lower_count != 0 || src.upper_count != 0 || src.symbol_count != 0;
}

// The match structure. A candidate is a source entry of 2 to LETTER_LEN
// bytes with no line feed before its last byte (no window reaches past
// one), each text once (a later equal text can never win). Candidates are
// grouped by their first two bytes, and within a group stand longest first,
// then in search order, so the first one that the window begins with is the
// longest match. One lookup of the window's first two bytes gives the
// group; a window that begins no candidate, or matches none of its group,
// takes the one-byte step of its first byte: the first one-byte entry equal
// to it, else the byte itself. This gives the same match as the full scan.
// A group whose first candidate has 2 bytes holds only that one, which the
// pair itself matches: the step needs no comparison (every Cyrillic letter
// of UTF-8 takes it). The one-byte step of a byte that begins the UTF-8
// step above is marked by a record of length SEQ_UTF8_STEP, and a pair that
// begins no candidate and whose first byte takes the UTF-8 step leads to
// it at once, so that the one-byte steps of other bytes cost nothing more.
//
// The pairs' entries stand in rows, one for each first byte that begins a
// candidate, and two that the other first bytes share: a table of few
// candidates (every table but one of UTF-8 with its fallbacks) fills a few
// rows, not all 65,536 entries, which a short file's run would spend most
// of its building on (and on the pages they take). Finding the row is one
// more lookup of the matcher's, which the tables' own kernels do not make.
//
// Format: the entry of the pair b0, b1 is pair_first[pair_row[b0] + b1]:
// pair_row[b0] is 256 times its row, row 0 all zero and row 1 all
// SEQ_PAIR_UTF8, for the first bytes that begin no candidate, then the rows
// of those that do; `rows` rows are written. An entry is 0 for a pair that
// begins no candidate (SEQ_PAIR_UTF8 where b0 takes the UTF-8 step),
// SEQ_PAIR_SURE + the index of the candidate for a group of one 2-byte
// candidate, else 1 + the index of the group's first candidate. One
// candidate:
//   key   the entry's bytes as a word in memory order, zero behind them
//   mask  0xFF over the entry's bytes, zero behind them
//   rep   the destination entry of its slot
//   len   the entry's length;  more  whether the next candidate is of the same group
//   loss  what writing `rep` loses
constexpr unsigned SEQ_PAIR_SURE = 0x8000;
constexpr unsigned SEQ_PAIR_UTF8 = 0x7FFF;
static_assert(SEARCH_ORDER < SEQ_PAIR_UTF8);
constexpr std::uint8_t SEQ_UTF8_STEP = 0xFF;

struct SEQ_CANDIDATE {
    std::uint64_t key;
    std::uint64_t mask;
    REPLACEMENT rep;
    std::uint8_t len;
    bool more;
    LOSS loss;
};

// The UTF-8 kernels take the two steps of UTF-8 into a one-byte codepage
// that need no comparison, exactly as the matcher takes them: an ASCII byte
// that begins no candidate and is its own one-byte step, and a pair that is
// a whole candidate alone in its group with a replacement of one or two
// bytes (a Cyrillic letter). They stop at any other step and leave it to the
// matcher, so whatever the matcher does where nothing matches stays its own.
// They serve a table only when every ASCII byte is such a step.
//
// A pair whose longer candidates all go on past it with a mark of U+0300
// to U+036F (a letter and the combining mark they spell one character
// with: и and U+0306 are й) is served too, as the pair alone: the lead of
// such a mark has no slot, so a kernel stops at it, and where its last
// step was such a pair, the loop takes that pair again (retaken_before[b]
// for the lead b of each such mark). So the common letters keep the
// kernels, and the result is the matcher's.
//
// Format: the pairs of three lead bytes (0xC0 to 0xDF, those with the most
// such pairs that lose nothing: characters the destination has) are
// served. lead_slot[l] is 64 * s for lead 0xC0 + l of slot s (0 to 2), else
// 192; pair[64 * s + (c & 0x3F)] is the replacement byte of the pair of
// that lead and c (0x80 to 0xBF), zero where that pair is no such step, and
// all of pair[192..255] zero.
constexpr unsigned UTF8_LEAD_SLOTS = 3;

//
// A pair may also write two bytes or none (letters into the
// transliteration: ж "zh", ь nothing): second[64 * s + (c & 0x3F)] is then
// its second byte, or `empty` (a byte no pair has second) where it writes
// nothing, else zero; `seconds` says whether any pair is such.
//
// A pair that is a whole candidate alone in its group and writes 3 or 4
// bytes (щ "tsh") is no such step; long_pair[64 * s + (c & 0x3F)] holds its
// bytes from the lowest (none holds a zero byte), else zero: a kernel may
// take it where it stops, one pair at a time, unless the byte behind the
// pair is one of `retaken_before`.
struct UTF8_STEPS {
    bool usable;
    std::uint8_t lead_slot[32];
    std::uint8_t pair[256];
    DELTA_ROWS delta[2];  // pair[0..127] and pair[128..255] in the delta form
    bool retaken_before[256];  // the bytes after which a served pair is taken again
    bool seconds;
    std::uint8_t empty;
    std::uint8_t second[256];
    DELTA_ROWS second_delta[2];
    std::uint32_t long_pair[64 * UTF8_LEAD_SLOTS];
    // Row r of pair[] (its entries 16r to 16r + 15) is `linear` (0xFF, else
    // 0) where entry 16r + i is row_base[r] + i, as the letters of most
    // codepages stand: its pairs need no lookup but of their row.
    std::uint8_t row_linear[16];
    std::uint8_t row_base[16];
    bool linear_rows;  // half the rows of slots 0 and 1 are, or more
};

// The letter kernels take every step of a one-byte text whose candidates
// are few and short, each step into one byte (the transliteration into a
// Cyrillic codepage): per byte of a block, the longest candidate that the
// text there begins with, by whole-vector comparisons or lookups; then the
// steps from the block's first byte, where a match is a step unless the
// step before it covers its first byte. At one byte at most one candidate
// of each length matches (each text is held once), and the matcher takes
// the longest. They serve a table only when its source's text is not
// UTF-8, it has at most LETTER_CANDIDATES candidates, none longer than
// LETTER_STEP_MAX, and every one-byte step and candidate writes exactly
// one byte.
//
// Format: one_byte_out[b] the byte the one-byte step of b writes; text[k] the
// bytes of candidate k, shortest first, zero past its length, and rep[k]
// the byte it writes; count[l] the candidates of l bytes. Where the
// candidates of 2 bytes begin with at most 15 bytes and end with at most
// 15 (`classed`), their pairs are also one lookup of 256 entries:
// first_class[b] is 16 times the class (1 to 15) of b as a first byte,
// second_class[b] its class as a second byte, either 0 where no candidate
// of 2 bytes has b there, and pair[first | second] the byte the candidate
// of those classes writes, 0 for none (no replacement holds a zero byte).
constexpr unsigned LETTER_CANDIDATES = 32;
constexpr unsigned LETTER_STEP_MAX = 4;

struct LETTER_STEPS {
    bool usable;
    std::uint8_t one_byte_out[256];
    DELTA_ROWS delta[2];  // one_byte_out[0..127] and [128..255] in the delta form
    std::uint8_t count[LETTER_STEP_MAX + 1];
    std::uint8_t text[LETTER_CANDIDATES][LETTER_STEP_MAX];
    std::uint8_t rep[LETTER_CANDIDATES];
    bool classed;
    std::uint8_t first_class[256];
    std::uint8_t second_class[256];
    std::uint8_t pair[256];
};

constexpr std::size_t SEQ_SHARED_ROWS = 2;
constexpr std::size_t SEQ_ROWS = SEQ_SHARED_ROWS + 256;

struct SEQ_TABLE {
    std::uint32_t pair_row[256];
    std::uint16_t pair_first[SEQ_ROWS * 256];
    std::size_t rows;
    REPLACEMENT one_byte_step[256];  // the one-byte step of each byte
    LOSS one_byte_loss[256];         // what it loses
    SEQ_CANDIDATE candidate[SEARCH_ORDER];
    UTF8_STEPS utf8;         // for the UTF-8 kernels
    LETTER_STEPS letters;    // for the letter kernels
    const KERNELS* kernels;  // the best set the processor runs, found when built
    bool source_utf8;        // the source's text is UTF-8
    bool destination_utf8;   // the destination's text is UTF-8
    bool has_unknown;        // the destination has an unknown character
    REPLACEMENT unknown;
};

// Builds the match structure once from the ordered tables.
void build_seq_table(const CODEPAGE& src, const CODEPAGE& dst, SEQ_TABLE& table);

struct SEQ_RESULT {
    std::size_t consumed;  // input bytes used up by whole steps
    std::size_t written;   // output bytes
    std::uint64_t marks;   // progress marks these steps gave
};

// Recodes whole steps from in[0..n) into `out` (room for n * LETTER_LEN
// bytes). Unless `final`, it stops before a step whose window could reach
// past n, so the caller moves the rest to the front and reads more; a buffer
// of LETTER_LEN bytes or more always allows a step. It reads nothing past n.
SEQ_RESULT recode_sequences(const SEQ_TABLE& table, const std::uint8_t* in, std::size_t n, bool final,
                            std::uint8_t* out, PROGRESS& progress);

// The offset of the first of the steps that recode_sequences takes from 0
// up to `stop` over in[0..n) that loses a character, and in `loss` what it
// loses; `stop` when none does.
std::size_t first_loss(const SEQ_TABLE& table, const std::uint8_t* in, std::size_t n, std::size_t stop,
                       LOSS& loss);

// The read loop of both methods, over caller buffers and a fill/sink pair,
// so that a file and a test drive the same loop.
//
// A fill reads up to n bytes into buf and returns the count, 0 at the end;
// it reports its own failures (and does not return then). A sink takes n
// recoded bytes (n may be 0), then the marks that the steps behind them gave.
//
// What the loops write is gathered in `out` and handed on in whole pages,
// at least `gather` bytes at a time (a write into a file costs by the
// call, and a part of a page costs the kernel a second visit to it), the
// bytes past the last whole page moving to the front of `out`; the rest
// goes at the end, before a stop at a lost character, and whenever a read
// comes back short, so that a pipe's text is never held back waiting for
// more. An `all_one_byte` table's read is recoded in place and handed on whole.
using FEED_FILL = std::size_t (*)(void* source, std::uint8_t* buf, std::size_t n);
using FEED_SINK = void (*)(void* target, const std::uint8_t* buf, std::size_t n, std::uint64_t marks);

struct FEED {
    FEED_FILL fill;
    void* source;
    FEED_SINK sink;
    void* target;
    std::uint8_t* in;       // room for read_size bytes
    std::size_t read_size;  // asked of one fill; at least LETTER_LEN
    std::uint8_t* out;      // room for gather + slice * LETTER_LEN bytes
    std::size_t slice;      // input recoded at a time; LETTER_LEN to read_size
    std::size_t page;       // the unit of a gathered write
    std::size_t gather;     // the least gathered write; a multiple of page, at least one
};

// Where the first loss stands: its line and its column, both from 1, the
// column counting characters (in a source whose text is UTF-8, the bytes
// that begin one; else bytes).
struct LOSS_AT {
    LOSS loss = LOSS::NONE;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

// Byte for byte: each read is recoded in place through an `all_one_byte` table,
// else slice by slice into `out`.
void feed_bytes(const BYTE_TABLE& table, const FEED& feed, PROGRESS& progress);

// Sequences: each read is recoded slice by slice; the bytes that a step might
// still need more of move to the front of `in` before the next read.
void feed_sequences(const SEQ_TABLE& table, const FEED& feed, PROGRESS& progress);

// The same for --strict: each loop stops before the sink call that would
// write the first step that loses a character, writing nothing of it, and
// says in `lost` what it loses and where; where none does, lost.loss stays
// NONE and the whole text is written as above.
void feed_bytes_strict(const BYTE_TABLE& table, const FEED& feed, PROGRESS& progress, LOSS_AT& lost);
void feed_sequences_strict(const SEQ_TABLE& table, const FEED& feed, PROGRESS& progress, LOSS_AT& lost);

}  // namespace tavo
