// Drives the engine's read loop (feed_bytes, feed_sequences) over a text in
// memory, through buffers of exactly the size the loop may touch, so that a
// touch past one shows under the address sanitizer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"

namespace tavo::harness {

// The text left to read, and how many of the bytes a fill asks for it hands
// out: all of them, or a number that `piece` chooses between 1 and the ask.
struct TEXT_SOURCE {
    std::string_view rest;
    std::size_t (*piece)(void* chooser, std::size_t asked) = nullptr;
    void* chooser = nullptr;
};

// What the sinks received.
struct FED {
    std::string out;
    std::uint64_t marks = 0;
};

inline std::size_t fill_from_text(void* source, std::uint8_t* buf, std::size_t n) {
    auto& s = *static_cast<TEXT_SOURCE*>(source);
    const std::size_t asked = s.piece ? s.piece(s.chooser, n) : n;
    const std::size_t k = std::min(asked, s.rest.size());
    std::memcpy(buf, s.rest.data(), k);
    s.rest.remove_prefix(k);
    return k;
}

inline void sink_to_text(void* target, const std::uint8_t* buf, std::size_t n, std::uint64_t marks) {
    auto& fed = *static_cast<FED*>(target);
    fed.out.append(reinterpret_cast<const char*>(buf), n);
    fed.marks += marks;
}

// The gathered writes' page and least size, small and varied with the
// buffers' sizes, so that texts of a few hundred bytes meet every case of
// the gathering: a whole page short of `gather`, past it, the rest moved.
inline std::size_t page_of(std::size_t slice) { return 1 + slice % 5; }
inline std::size_t gather_of(std::size_t read_size, std::size_t slice) {
    return page_of(slice) * (1 + read_size % 7);
}

// Runs `loop` (feed_bytes or feed_sequences) over the source with reads of
// at most `read_size` bytes recoded `slice` bytes at a time; with `lost`,
// the loop that looks for a lost character.
template <class TABLE>
FED feed_text(void (*loop)(const TABLE&, const FEED&, PROGRESS&), const TABLE& table, TEXT_SOURCE source,
              std::size_t read_size, std::size_t slice, PROGRESS& progress) {
    const std::size_t gather = gather_of(read_size, slice);
    std::vector<std::uint8_t> in(read_size), out(gather + slice * LETTER_LEN);
    FED fed;
    const FEED feed{fill_from_text, &source, sink_to_text, &fed,           in.data(),
                    read_size,      out.data(), slice,   page_of(slice), gather};
    loop(table, feed, progress);
    return fed;
}

template <class TABLE>
FED feed_text(void (*loop)(const TABLE&, const FEED&, PROGRESS&, LOSS_AT&), const TABLE& table,
              TEXT_SOURCE source, std::size_t read_size, std::size_t slice, PROGRESS& progress, LOSS_AT& lost) {
    const std::size_t gather = gather_of(read_size, slice);
    std::vector<std::uint8_t> in(read_size), out(gather + slice * LETTER_LEN);
    FED fed;
    const FEED feed{fill_from_text, &source, sink_to_text, &fed,           in.data(),
                    read_size,      out.data(), slice,   page_of(slice), gather};
    loop(table, feed, progress, lost);
    return fed;
}

}  // namespace tavo::harness
