// A data file seen as DOS text: a UTF-8 byte order mark at its start (as
// editors save one) is skipped, every CR is dropped, a byte 0x1A ends the
// text, and one character can be pushed back.
// It knows its name and the line it is at, for the cause of a fault.
// It reads through a fill function, so the same reader serves a file on disk
// and bytes in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host.h"

namespace tavo {

// Copies up to n bytes into buf; returns how many, 0 at the end. A file's
// read failure ends the run through ERROR_EXIT with the system's reason.
using DOS_FILL = std::size_t (*)(void* source, char* buf, std::size_t n);

struct DOS_TEXT {
    DOS_TEXT() = default;
    DOS_TEXT(const DOS_TEXT&) = delete;  // a file's text reads through its own `file`
    DOS_TEXT& operator=(const DOS_TEXT&) = delete;

    DOS_FILL fill = nullptr;
    void* source = nullptr;
    char buf[4096];
    std::size_t pos = 0;
    std::size_t len = 0;
    bool ended = false;
    bool at_start = true;         // nothing is read yet: a byte order mark may come
    bool failed = false;          // a read of the file failed, which ended the run
    int pushed = -1;              // the character pushed back, -1 for none
    std::size_t line = 1;         // of the character read last, from 1 (a line feed ends its line)
    bool line_ended = false;      // that character is a line feed
    std::size_t line_before = 1;  // the two before it, for a push-back to restore
    bool ended_before = false;
    std::string name;    // the file's path; empty for bytes in memory
    host::IN_FILE file;  // the file under the text, when it reads one

    static constexpr int CR = 0x0D;       // dropped
    static constexpr int DOS_EOF = 0x1A;  // ends the text
    static constexpr std::string_view BOM = "\xEF\xBB\xBF";

    bool is_open() const { return fill != nullptr; }
    // The next character as 0-255, or -1 at the end of the text. A plain
    // character already in the buffer is taken here; anything else (a
    // pushed-back one, a CR, 0x1A, the buffer's end) by get_rest.
    int get() {
        if (pushed >= 0 || pos == len) return get_rest();
        const int c = static_cast<unsigned char>(buf[pos]);
        if (c == CR || c == DOS_EOF) return get_rest();
        ++pos;
        return counted(c);
    }
    int get_rest();
    // Counts the character c, read from the text: it stands on the line
    // after a line feed read before it.
    int counted(int c) {
        line_before = line;
        ended_before = line_ended;
        if (line_ended) ++line;
        line_ended = c == '\n';
        return c;
    }
    // Makes the character just read the next character again.
    void push_back(int c) {
        pushed = c;
        line = line_before;
        line_ended = ended_before;
    }
    // Reads the rest of the line: at most `limit` characters, stopping after its LF.
    void skip_line(std::size_t limit);
};

// Bytes in memory as a fill source; the text must outlive the stream.
struct MEMORY_SOURCE {
    std::string_view rest;
};

void open_dos_text(DOS_TEXT& text, DOS_FILL fill, void* source);
void open_dos_text(DOS_TEXT& text, MEMORY_SOURCE& memory);
// The data file at `path`, opened by the host; false when it cannot be
// opened or is no regular file.
bool open_dos_file(DOS_TEXT& text, const std::string& path);
// Ends the text and closes a file under it.
void close_dos_text(DOS_TEXT& text);

}  // namespace tavo
