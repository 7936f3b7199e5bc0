#include "dos_text.h"

#include <algorithm>
#include <cstring>

#include "error.h"

namespace tavo {

namespace {

void start(DOS_TEXT& text, DOS_FILL fill, void* source) {
    text.fill = fill;
    text.source = source;
    text.start = text.pos = text.len = 0;
    text.cut = text.ended = false;
    text.at_start = true;
    text.failed = false;
    text.lines_before = 0;
    text.after_line_feed = false;
}

// A read failure is no end of the text: it ends the run with its reason,
// which is the file's, not a fault of what the file says.
std::size_t fill_from_file(void* source, char* buf, std::size_t n) {
    auto& text = *static_cast<DOS_TEXT*>(source);
    const long long k = host::read_source(text.file, buf, n);
    if (k >= 0) return static_cast<std::size_t>(k);
    text.failed = true;
    ERROR_EXIT(REASON::WRONG_INI, text.name, host::failure_text());
}

// Line by line: a data file's lines are long enough that memchr, not a
// look at each byte, finds their ends.
std::size_t count_feeds(const char* from, const char* end) {
    std::size_t n = 0;
    while (const void* feed = std::memchr(from, '\n', static_cast<std::size_t>(end - from))) {
        ++n;
        from = static_cast<const char*>(feed) + 1;
    }
    return n;
}

// Drops the CRs of [from, end) (one a line in a DOS text), moving what
// lies between them; the new end.
char* drop_crs(char* from, char* end) {
    char* cr = static_cast<char*>(std::memchr(from, DOS_TEXT::CR, static_cast<std::size_t>(end - from)));
    if (cr == nullptr) return end;
    char* to = cr;
    for (const char* rest = cr + 1; rest < end;) {
        const void* next = std::memchr(rest, DOS_TEXT::CR, static_cast<std::size_t>(end - rest));
        const char* stop = next ? static_cast<const char*>(next) : end;
        std::memmove(to, rest, static_cast<std::size_t>(stop - rest));
        to += stop - rest;
        if (next == nullptr) break;
        rest = stop + 1;
    }
    return to;
}

std::size_t fill_from_memory(void* source, char* buf, std::size_t n) {
    auto& memory = *static_cast<MEMORY_SOURCE*>(source);
    const std::size_t k = std::min(n, memory.rest.size());
    std::memcpy(buf, memory.rest.data(), k);
    memory.rest.remove_prefix(k);
    return k;
}

}  // namespace

// A piece is taken once every character of the one before is read, so the
// line feeds of that one are all behind the reader. A piece that is all
// CRs holds no character: the next is taken.
int DOS_TEXT::get_rest() {
    while (pos == len) {
        if (ended) return -1;
        if (cut) {
            ended = true;
            return -1;
        }
        const std::size_t feeds = count_feeds(buf + start, buf + len);
        const bool last_feed = start < len ? buf[len - 1] == '\n' : after_line_feed;
        const std::size_t k = fill(source, buf, sizeof buf);
        if (k == 0) {  // the piece read last stays, for the line
            ended = true;
            return -1;
        }
        lines_before += feeds;
        after_line_feed = last_feed;
        start = at_start && std::string_view(buf, k).starts_with(BOM) ? BOM.size() : 0;
        at_start = false;
        std::size_t end = k;
        if (const void* eof = std::memchr(buf + start, DOS_EOF, end - start)) {
            end = static_cast<std::size_t>(static_cast<const char*>(eof) - buf);
            cut = true;
        }
        end = static_cast<std::size_t>(drop_crs(buf + start, buf + end) - buf);
        pos = start;
        len = end;
    }
    return static_cast<unsigned char>(buf[pos++]);
}

std::size_t DOS_TEXT::next_line() const {
    return 1 + lines_before + count_feeds(buf + start, buf + pos);
}

std::size_t DOS_TEXT::line() const {
    const bool feed = pos > start ? buf[pos - 1] == '\n' : after_line_feed;
    return next_line() - (feed ? 1 : 0);
}

void DOS_TEXT::skip_line(std::size_t limit) {
    while (limit > 0) {
        if (pos == len) {
            const int c = get_rest();
            if (c == '\n' || c < 0) return;
            --limit;
            continue;
        }
        const std::size_t n = std::min(limit, len - pos);
        if (const void* feed = std::memchr(buf + pos, '\n', n)) {
            pos = static_cast<std::size_t>(static_cast<const char*>(feed) - buf) + 1;
            return;
        }
        pos += n;
        limit -= n;
    }
}

void open_dos_text(DOS_TEXT& text, DOS_FILL fill, void* source) {
    close_dos_text(text);
    start(text, fill, source);
}

void open_dos_text(DOS_TEXT& text, MEMORY_SOURCE& memory) { open_dos_text(text, fill_from_memory, &memory); }

bool open_dos_file(DOS_TEXT& text, const std::string& path) {
    close_dos_text(text);
    if (!host::open_data_file(path, text.file)) return false;
    start(text, fill_from_file, &text);
    text.name = path;
    return true;
}

void close_dos_text(DOS_TEXT& text) {
    host::close_source(text.file);
    start(text, nullptr, nullptr);
    text.name.clear();
}

}  // namespace tavo
