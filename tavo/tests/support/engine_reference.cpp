// The literal recoding methods.
#include "engine_reference.h"

#include <cstring>

#include "utf8.h"

namespace tavo::reference {
namespace {

// Reads the window at `start`: up to LETTER_LEN bytes, ending after a line
// feed or at the end of the input.
std::string read_window(const std::string& in, std::size_t start) {
    std::string window;
    for (std::size_t pos = start; pos < in.size() && window.size() < LETTER_LEN; ++pos) {
        window += in[pos];
        if (in[pos] == '\n') break;
    }
    return window;
}

// A text of at most `cap` bytes, up to its first zero.
std::string text_of(const char* field, std::size_t cap) { return std::string(field, strnlen(field, cap)); }

// Whether a field of at most `cap` bytes holds exactly the candidate: the
// same length and bytes.
bool holds(const char* field, std::size_t cap, const std::string& candidate) {
    return strnlen(field, cap) == candidate.size() &&
           std::memcmp(field, candidate.data(), candidate.size()) == 0;
}

bool entry_is(const LETTER& entry, const std::string& candidate) { return holds(entry, LETTER_LEN, candidate); }

// What a step writes, what it uses up and what it loses.
struct STEP {
    std::string rep;
    std::size_t consumed;
    LOSS loss;
};

// Symbol i of the destination: its entry, else its stand-in, else its
// unknown character (both lost), else nothing.
STEP symbol_of(const CODEPAGE& dst, std::size_t i, std::size_t consumed) {
    if (dst.symbol[i][0] != '\0') return STEP{dst.symbol[i], consumed, LOSS::NONE};
    if (dst.standin[i][0] != '\0') return STEP{dst.standin[i], consumed, LOSS::LACKING};
    return STEP{dst.has_unknown ? dst.unknown : "", consumed, LOSS::LACKING};
}

// A letter slot's destination entry; an empty one writes nothing, a loss.
STEP letter_of(const LETTER& entry, std::size_t consumed) {
    return STEP{entry, consumed, entry[0] == '\0' ? LOSS::LACKING : LOSS::NONE};
}

// What a destination writes for what no entry names: its unknown
// character, or `bytes` as they are.
std::string unknown_or(const CODEPAGE& dst, const std::string& bytes) {
    return dst.has_unknown ? dst.unknown : bytes;
}

// Compares one candidate with lower entries 0..63, then upper 0..63, then
// symbol entries 0..255; the step on a match.
bool scan_lists(const CODEPAGE& src, const CODEPAGE& dst, const std::string& candidate, STEP& step) {
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i)
        if (entry_is(src.lower[i], candidate)) {
            step = letter_of(dst.lower[i], candidate.size());
            return true;
        }
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i)
        if (entry_is(src.upper[i], candidate)) {
            step = letter_of(dst.upper[i], candidate.size());
            return true;
        }
    for (std::size_t i = 0; i < SYMBOL_SLOTS; ++i)
        if (entry_is(src.symbol[i], candidate)) {
            step = symbol_of(dst, i, candidate.size());
            return true;
        }
    return false;
}

bool utf8_into_other(const CODEPAGE& src, const CODEPAGE& dst) {
    return text_is_utf8(src) && !text_is_utf8(dst);
}

STEP one_step(const CODEPAGE& src, const CODEPAGE& dst, const std::string& window, bool fallbacks);

// After the lists, from UTF-8 into another codepage: the BOM, written as
// nothing (a loss), then each fallback, written as the step at the character it
// falls back to (over that character alone, without fallbacks) writes it,
// a loss; but a fallback of a letter and a combining mark, which spell the
// character it falls back to, loses what that step loses.
bool scan_past_lists(const CODEPAGE& src, const CODEPAGE& dst, const std::string& candidate, STEP& step) {
    if (candidate == "\xEF\xBB\xBF") {
        step = STEP{"", 3, LOSS::LACKING};
        return true;
    }
    // A fallback's text is one whole UTF-8 character of two bytes or more,
    // or such a character and a mark of U+0300 to U+036F.
    const UTF8_PIECE piece =
        utf8_piece(reinterpret_cast<const std::uint8_t*>(candidate.data()), candidate.size());
    if (!piece.valid || piece.len < 2) return false;
    const std::string mark = candidate.substr(piece.len);
    const bool spelled = mark.size() == 2 && "\xCC\x80" <= mark && mark <= "\xCD\xAF";
    if (!mark.empty() && !spelled) return false;
    for (const FALLBACK& f : src.fallback) {
        if (f[0] == '\0' || !holds(f, UTF8_MAX, candidate)) continue;
        const std::string to = text_of(f + UTF8_MAX, UTF8_MAX);
        std::string rep;
        LOSS loss = LOSS::LACKING;
        if (!to.empty()) {
            const STEP at = one_step(src, dst, to, false);
            rep = at.consumed == to.size() ? at.rep : unknown_or(dst, "");
            if (spelled && at.consumed == to.size()) loss = at.loss;
        }
        step = STEP{rep, candidate.size(), loss};
        return true;
    }
    return false;
}

// One sequence step on a window: the longest candidate that some entry
// is, else the unmatched step.
STEP one_step(const CODEPAGE& src, const CODEPAGE& dst, const std::string& window, bool fallbacks) {
    for (std::size_t m = LETTER_LEN; m >= 1; --m) {
        if (m > window.size()) continue;
        const std::string candidate = window.substr(0, m);
        STEP step;
        if (scan_lists(src, dst, candidate, step)) return step;
        if (fallbacks && utf8_into_other(src, dst) && scan_past_lists(src, dst, candidate, step)) return step;
    }
    const auto b0 = static_cast<std::uint8_t>(window[0]);
    if (b0 < 0x80) return STEP{window.substr(0, 1), 1, LOSS::NONE};
    if (!text_is_utf8(src)) return STEP{unknown_or(dst, window.substr(0, 1)), 1, LOSS::NO_ENTRY};
    const UTF8_PIECE piece = utf8_piece(reinterpret_cast<const std::uint8_t*>(window.data()), window.size());
    const std::string bytes = window.substr(0, piece.len);
    if (!piece.valid) return STEP{unknown_or(dst, bytes), piece.len, LOSS::INVALID};
    if (text_is_utf8(dst)) return STEP{bytes, piece.len, LOSS::NONE};
    return STEP{unknown_or(dst, bytes), piece.len, LOSS::LACKING};
}

// Counts one sequence step that consumed `consumed` bytes.
bool sequence_step_marks(PROGRESS& p, std::uint64_t consumed) {
    if (!p.measured) return false;
    p.counter += consumed;
    if (p.counter < p.interval) return false;
    p.counter = 0;
    return true;
}

// The byte-for-byte step of one byte.
STEP byte_step(const CODEPAGE& src, const CODEPAGE& dst, std::uint8_t b) {
    const std::string byte(1, static_cast<char>(b));
    if (b < 0x80) return STEP{byte, 1, LOSS::NONE};
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i) {
        if (static_cast<std::uint8_t>(src.lower[i][0]) == b) return letter_of(dst.lower[i], 1);
        if (static_cast<std::uint8_t>(src.upper[i][0]) == b) return letter_of(dst.upper[i], 1);
    }
    for (std::size_t i = 0; i < SYMBOL_SLOTS; ++i)
        if (static_cast<std::uint8_t>(src.symbol[i][0]) == b) return symbol_of(dst, i, 1);
    return STEP{unknown_or(dst, byte), 1, LOSS::NO_ENTRY};
}

}  // namespace

std::string byte_replacement(const CODEPAGE& src, const CODEPAGE& dst, std::uint8_t b) {
    return byte_step(src, dst, b).rep;
}

LOSS byte_loss(const CODEPAGE& src, const CODEPAGE& dst, std::uint8_t b) { return byte_step(src, dst, b).loss; }

bool byte_step_marks(PROGRESS& p) {
    if (!p.measured) return false;
    if (p.counter == p.interval) {
        p.counter = 0;
        return true;
    }
    p.counter += 1;
    return false;
}

std::string recode_bytes(const CODEPAGE& src, const CODEPAGE& dst, const std::string& in, PROGRESS& progress,
                         std::uint64_t& marks) {
    std::string out;
    for (char c : in) {
        out += byte_replacement(src, dst, static_cast<std::uint8_t>(c));
        marks += byte_step_marks(progress) ? 1 : 0;
    }
    return out;
}

std::string recode_sequences(const CODEPAGE& src, const CODEPAGE& dst, const std::string& in,
                             PROGRESS& progress, std::uint64_t& marks) {
    std::string out;
    for (std::size_t pos = 0; pos < in.size();) {
        const STEP step = one_step(src, dst, read_window(in, pos), true);
        pos += step.consumed;
        out += step.rep;
        marks += sequence_step_marks(progress, step.consumed) ? 1 : 0;
    }
    return out;
}

LOSS_AT first_loss(const CODEPAGE& src, const CODEPAGE& dst, const std::string& in, bool sequences) {
    LOSS_AT at;
    for (std::size_t pos = 0; pos < in.size();) {
        const STEP step = sequences ? one_step(src, dst, read_window(in, pos), true)
                                    : byte_step(src, dst, static_cast<std::uint8_t>(in[pos]));
        if (step.loss != LOSS::NONE) {
            at.loss = step.loss;
            return at;
        }
        for (std::size_t i = pos; i < pos + step.consumed; ++i) {
            const auto b = static_cast<std::uint8_t>(in[i]);
            if (b == '\n') {
                ++at.line;
                at.column = 1;
            } else if (!(sequences && text_is_utf8(src)) || (b & 0xC0) != 0x80) {
                ++at.column;
            }
        }
        pos += step.consumed;
    }
    return at;
}

}  // namespace tavo::reference
