// The literal recoding methods.
#include "engine_reference.h"

#include <cstring>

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

// Whether a letter entry is exactly the candidate: the same length and bytes.
bool entry_is(const LETTER& entry, const std::string& candidate) {
    return std::strlen(entry) == candidate.size() &&
           std::memcmp(entry, candidate.data(), candidate.size()) == 0;
}

// Compares one candidate with lower entries 0..63, then upper 0..63, then
// symbol entries 0..191; on a match stores the destination entry and
// returns true.
bool scan_tables(const CODEPAGE& src, const CODEPAGE& dst, const std::string& candidate, std::string& rep) {
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i)
        if (entry_is(src.lower[i], candidate)) {
            rep = dst.lower[i];
            return true;
        }
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i)
        if (entry_is(src.upper[i], candidate)) {
            rep = dst.upper[i];
            return true;
        }
    for (std::size_t i = 0; i < SYMBOL_SLOTS; ++i)
        if (entry_is(src.symbol[i], candidate)) {
            rep = dst.symbol[i];
            return true;
        }
    return false;
}

// One sequence step on a window: the replacement and the consumed length.
std::size_t longest_match(const CODEPAGE& src, const CODEPAGE& dst, const std::string& window,
                          std::string& rep) {
    for (std::size_t m = LETTER_LEN; m >= 1; --m) {
        const std::string candidate = window.substr(0, m);
        if (scan_tables(src, dst, candidate, rep)) return candidate.size();
    }
    rep = window.substr(0, 1);
    return 1;
}

// Counts one sequence step that consumed `consumed` bytes.
bool sequence_step_marks(PROGRESS& p, std::uint64_t consumed) {
    if (!p.measured) return false;
    p.counter += consumed;
    if (p.counter < p.interval) return false;
    p.counter = 0;
    return true;
}

}  // namespace

std::string byte_replacement(const CODEPAGE& src, const CODEPAGE& dst, std::uint8_t b) {
    if (b < 0x80) return std::string(1, static_cast<char>(b));
    for (std::size_t i = 0; i < LETTER_SLOTS; ++i) {
        if (static_cast<std::uint8_t>(src.lower[i][0]) == b) return dst.lower[i];
        if (static_cast<std::uint8_t>(src.upper[i][0]) == b) return dst.upper[i];
    }
    for (std::size_t i = 0; i < SYMBOL_SLOTS; ++i)
        if (static_cast<std::uint8_t>(src.symbol[i][0]) == b) return dst.symbol[i];
    return std::string(1, static_cast<char>(b));
}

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
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = pos;
        const std::string window = read_window(in, start);
        if (window.empty()) break;
        std::string rep;
        const std::size_t consumed = longest_match(src, dst, window, rep);
        pos = start + consumed;
        out += rep;
        marks += sequence_step_marks(progress, consumed) ? 1 : 0;
    }
    return out;
}

}  // namespace tavo::reference
