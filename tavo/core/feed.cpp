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

void feed_bytes(const BYTE_TABLE& table, const FEED& feed, PROGRESS& progress) {
    while (const std::size_t n = feed.fill(feed.source, feed.in, feed.read_size)) {
        const std::uint64_t marks = byte_marks(progress, n);
        if (table.single) {
            recode_bytes_in_place(table, feed.in, n);
            feed.sink(feed.target, feed.in, n, marks);
            continue;
        }
        for (std::size_t at = 0; at < n; at += feed.slice) {
            const std::size_t len = std::min(feed.slice, n - at);
            const std::size_t w = recode_bytes(table, feed.in + at, len, feed.out);
            feed.sink(feed.target, feed.out, w, at + len == n ? marks : 0);
        }
    }
}

// The input buffer holds [0, len). After the slices of a read only bytes
// that a window could still reach past lie unconsumed: fewer than
// LETTER_LEN, so the next fill always has room.
void feed_sequences(const SEQ_TABLE& table, const FEED& feed, PROGRESS& progress) {
    std::size_t len = 0;
    for (bool end = false; !end;) {
        const std::size_t got = feed.fill(feed.source, feed.in + len, feed.read_size - len);
        end = got == 0;
        len += got;
        std::size_t at = 0;
        for (;;) {
            const std::size_t chunk = std::min(feed.slice, len - at);
            const bool final = end && chunk == len - at;
            const SEQ_RESULT r = recode_sequences(table, feed.in + at, chunk, final, feed.out, progress);
            feed.sink(feed.target, feed.out, r.written, r.marks);
            at += r.consumed;
            if (final || r.consumed == 0) break;
        }
        std::memmove(feed.in, feed.in + at, len - at);
        len -= at;
    }
}

}  // namespace tavo
