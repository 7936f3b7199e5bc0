/*
 * Reads text in the DOS manner, a byte at a time from a buffer that a fill callback tops up.
 * Opening resets all state; get() then drops every CR and ends at the first 0x1A or empty fill,
 * and skip_line() goes through it.
 */
#include "dos_text.h"

#include <algorithm>
#include <cstring>

namespace tavo {

namespace {
constexpr int DOS_EOF = 0x1A;
constexpr int CR = 0x0D;
}  // namespace

int DOS_TEXT::get() {
    if (pushed >= 0) {
        const int c = pushed;
        pushed = -1;
        return c;
    }
    for (;;) {
        if (ended) return -1;
        if (pos == len) {
            len = fill(source, buf, sizeof buf);
            pos = 0;
            if (len == 0) {
                ended = true;
                return -1;
            }
        }
        // Unsigned first, so that byte 0xFF comes out as 255 and not as the -1 that means the end.
        const int c = static_cast<unsigned char>(buf[pos++]);
        if (c == CR) continue;
        if (c == DOS_EOF) {
            // Sticky: bytes still buffered behind the 0x1A are never returned.
            ended = true;
            return -1;
        }
        return c;
    }
}

// CRs don't count toward `limit`; a longer line keeps its remainder for the next get().
void DOS_TEXT::skip_line(std::size_t limit) {
    for (std::size_t i = 0; i < limit; ++i) {
        const int c = get();
        if (c == '\n' || c < 0) return;
    }
}

std::size_t fill_from_memory(void* source, char* buf, std::size_t n) {
    auto& memory = *static_cast<MEMORY_SOURCE*>(source);
    const std::size_t k = std::min(n, memory.rest.size());
    std::memcpy(buf, memory.rest.data(), k);
    memory.rest.remove_prefix(k);
    return k;
}

void open_dos_text(DOS_TEXT& text, DOS_FILL fill, void* source) {
    text.fill = fill;
    text.source = source;
    text.pos = text.len = 0;
    text.ended = false;
    text.pushed = -1;
}

void open_dos_text(DOS_TEXT& text, MEMORY_SOURCE& memory) {
    open_dos_text(text, fill_from_memory, &memory);
}

void close_dos_text(DOS_TEXT& text) { open_dos_text(text, nullptr, nullptr); }

}  // namespace tavo
