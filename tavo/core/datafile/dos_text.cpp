#include "dos_text.h"

#include <algorithm>
#include <cstring>

#include "error.h"

namespace tavo {

namespace {

void start(DOS_TEXT& text, DOS_FILL fill, void* source) {
    text.fill = fill;
    text.source = source;
    text.pos = text.len = 0;
    text.ended = false;
    text.at_start = true;
    text.failed = false;
    text.pushed = -1;
    text.line = text.line_before = 1;
    text.line_ended = text.ended_before = false;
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

std::size_t fill_from_memory(void* source, char* buf, std::size_t n) {
    auto& memory = *static_cast<MEMORY_SOURCE*>(source);
    const std::size_t k = std::min(n, memory.rest.size());
    std::memcpy(buf, memory.rest.data(), k);
    memory.rest.remove_prefix(k);
    return k;
}

}  // namespace

int DOS_TEXT::get_rest() {
    if (pushed >= 0) {
        const int c = pushed;
        pushed = -1;
        return counted(c);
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
            if (at_start && std::string_view(buf, len).starts_with(BOM)) pos = BOM.size();
            at_start = false;
            continue;
        }
        const int c = static_cast<unsigned char>(buf[pos++]);
        if (c == CR) continue;
        if (c == DOS_EOF) {
            ended = true;
            return -1;
        }
        return counted(c);
    }
}

void DOS_TEXT::skip_line(std::size_t limit) {
    for (std::size_t i = 0; i < limit; ++i) {
        const int c = get();
        if (c == '\n' || c < 0) return;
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
