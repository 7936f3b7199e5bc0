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
    // A piece of the text as read, made characters when it comes in: the
    // byte order mark skipped, every CR dropped, cut at a 0x1A. So taking a
    // character is taking the next byte, and a run of them is found with
    // memchr. The characters are buf[start..len), the next one buf[pos].
    std::size_t start = 0;
    std::size_t pos = 0;
    std::size_t len = 0;
    bool cut = false;             // a 0x1A ends the text at buf[len]
    bool ended = false;
    bool at_start = true;         // nothing is read yet: a byte order mark may come
    bool failed = false;          // a read of the file failed, which ended the run
    // The line is counted only when asked for (a fault's cause, the check):
    // the line feeds of the pieces before this one, and whether the last
    // character of those pieces is one.
    std::size_t lines_before = 0;
    bool after_line_feed = false;
    std::string name;    // the file's path; empty for bytes in memory
    host::IN_FILE file;  // the file under the text, when it reads one
    char buf[4096];

    static constexpr int CR = 0x0D;       // dropped
    static constexpr int DOS_EOF = 0x1A;  // ends the text
    static constexpr std::string_view BOM = "\xEF\xBB\xBF";

    bool is_open() const { return fill != nullptr; }
    // The next character as 0-255, or -1 at the end of the text.
    int get() {
        if (pos < len) return static_cast<unsigned char>(buf[pos++]);
        return get_rest();
    }
    // The next piece's first character, or -1 at the end of the text.
    int get_rest();
    // Makes the character just read the next character again: it is the
    // one before `pos`, as a piece is taken only when a character is read.
    void push_back(int) { --pos; }
    // The line of the character read last, from 1 (a line feed ends its
    // line); 1 before the first.
    std::size_t line() const;
    // The line of the character read next.
    std::size_t next_line() const;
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
