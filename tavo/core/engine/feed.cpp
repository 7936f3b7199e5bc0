// The read loops of both methods, and the byte method's progress marks.
#include <algorithm>
#include <cstring>

#include "engine.h"

namespace tavo {

PROGRESS progress_start(bool measured, std::uint64_t size) {
    const std::uint64_t interval = size / MARKS;
    return PROGRESS{measured, interval, interval / 2};
}

// The counter reaches the interval on byte interval - counter + 1, and then
// every interval + 1 bytes.
std::uint64_t byte_marks(PROGRESS& p, std::uint64_t n) {
    if (!p.measured) return 0;
    if (p.counter > p.interval) {  // past the interval it never equals it again
        p.counter += n;
        return 0;
    }
    const std::uint64_t to_first = p.interval - p.counter + 1;
    if (n < to_first) {
        p.counter += n;
        return 0;
    }
    const std::uint64_t period = p.interval + 1;
    const std::uint64_t rest = n - to_first;
    p.counter = rest % period;
    return 1 + rest / period;
}

namespace {

// Moves a place over n bytes of text: a line feed begins the next line, and
// every other byte that begins a character takes a column (in UTF-8 text
// a continuation byte begins none).
void advance(LOSS_AT& at, const std::uint8_t* text, std::size_t n, bool utf8) {
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else if (!utf8 || (text[i] & 0xC0) != 0x80) {
            ++at.column;
        }
    }
}

// The output gathered in `out`: `filled` bytes, and the marks of the steps
// behind them. Before each slice less than `gather` is held, so the room
// for a slice's worst case is always there.
struct GATHERED {
    const FEED& feed;
    std::size_t filled = 0;
    std::uint64_t marks = 0;

    std::uint8_t* end() const { return feed.out + filled; }
    void add(std::size_t n, std::uint64_t more_marks) {
        filled += n;
        marks += more_marks;
        if (filled >= feed.gather) hand_on(filled / feed.page * feed.page);
    }
    // Hands on the first n bytes with the marks so far; the rest moves to the front.
    void hand_on(std::size_t n) {
        feed.sink(feed.target, feed.out, n, marks);
        marks = 0;
        std::memmove(feed.out, feed.out + n, filled - n);
        filled -= n;
    }
    void flush() {
        if (filled > 0 || marks > 0) hand_on(filled);
    }
};

// The byte loop; with `lost`, each read is first looked through for a byte
// whose replacement loses its character.
void bytes_loop(const BYTE_TABLE& table, const FEED& feed, PROGRESS& progress, LOSS_AT* lost) {
    GATHERED out{feed};
    while (const std::size_t n = feed.fill(feed.source, feed.in, feed.read_size)) {
        if (lost) {
            std::size_t i = 0;
            while (i < n && table.loss[feed.in[i]] == LOSS::NONE) ++i;
            advance(*lost, feed.in, i, false);
            if (i < n) {
                lost->loss = table.loss[feed.in[i]];
                return out.flush();
            }
        }
        const std::uint64_t marks = byte_marks(progress, n);
        if (table.all_one_byte) {
            recode_bytes_in_place(table, feed.in, n);
            feed.sink(feed.target, feed.in, n, marks);
            continue;
        }
        for (std::size_t at = 0; at < n; at += feed.slice) {
            const std::size_t len = std::min(feed.slice, n - at);
            out.add(recode_bytes(table, feed.in + at, len, out.end()), at + len == n ? marks : 0);
        }
        if (n < feed.read_size) out.flush();
    }
    out.flush();
}

// The input buffer holds [0, len). After the slices of a read only bytes
// that a window could still reach past lie unconsumed: fewer than
// LETTER_LEN, so the next fill always has room. With `lost`, the steps of
// each slice are looked through before it is gathered.
void sequences_loop(const SEQ_TABLE& table, const FEED& feed, PROGRESS& progress, LOSS_AT* lost) {
    GATHERED out{feed};
    std::size_t len = 0;
    for (bool end = false; !end;) {
        const std::size_t asked = feed.read_size - len;
        const std::size_t got = feed.fill(feed.source, feed.in + len, asked);
        end = got == 0;
        len += got;
        std::size_t at = 0;
        for (;;) {
            const std::size_t chunk = std::min(feed.slice, len - at);
            const bool final = end && chunk == len - at;
            const SEQ_RESULT r = recode_sequences(table, feed.in + at, chunk, final, out.end(), progress);
            if (lost) {
                const std::size_t clean = first_loss(table, feed.in + at, chunk, r.consumed, lost->loss);
                advance(*lost, feed.in + at, clean, table.source_utf8);
                if (clean < r.consumed) return out.flush();
            }
            out.add(r.written, r.marks);
            at += r.consumed;
            if (final || r.consumed == 0) break;
        }
        if (got < asked) out.flush();
        std::memmove(feed.in, feed.in + at, len - at);
        len -= at;
    }
}

}  // namespace

void feed_bytes(const BYTE_TABLE& table, const FEED& feed, PROGRESS& progress) {
    bytes_loop(table, feed, progress, nullptr);
}

void feed_bytes_strict(const BYTE_TABLE& table, const FEED& feed, PROGRESS& progress, LOSS_AT& lost) {
    lost = LOSS_AT{};
    bytes_loop(table, feed, progress, &lost);
}

void feed_sequences(const SEQ_TABLE& table, const FEED& feed, PROGRESS& progress) {
    sequences_loop(table, feed, progress, nullptr);
}

void feed_sequences_strict(const SEQ_TABLE& table, const FEED& feed, PROGRESS& progress, LOSS_AT& lost) {
    lost = LOSS_AT{};
    sequences_loop(table, feed, progress, &lost);
}

}  // namespace tavo
