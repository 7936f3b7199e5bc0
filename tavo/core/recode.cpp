#include "recode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "error.h"
#include "host.h"
#include "run_state.h"

namespace tavo {

namespace {

// Buffers small enough to stay in the processor's caches.
constexpr std::size_t READ_SIZE = std::size_t{64} << 10;  // bytes asked of one read
constexpr std::size_t SLICE = std::size_t{16} << 10;      // input recoded into one write

// The source, closed on every way out.
struct SOURCE {
    host::IN_FILE file;
    ~SOURCE() { host::close_source(file); }
};

// The destination; unless finished, it is abandoned on the way out, which
// removes a replacement file and so leaves the original untouched.
struct DESTINATION {
    host::OUT_FILE file;
    bool finished = false;
    ~DESTINATION() {
        if (!finished) host::abandon_destination(file);
    }
};

// The input and output buffers in one block. Reads land on a page
// boundary, where the kernel copies fastest (measured: a read into a buffer
// 16 bytes off a page takes twice as long as the whole recoding), and the
// output lies 2 KiB off the input's place within a page: at equal offsets
// the processor takes stores to one for loads from the other and stalls
// (measured: the sequence method then runs at a third of its speed).
struct BUFFERS {
    static constexpr std::size_t PAGE = 4096;
    static constexpr std::size_t SKEW = 2048;
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(PAGE + READ_SIZE + SKEW + SLICE * LETTER_LEN);
    std::uint8_t* in() {
        const auto at = reinterpret_cast<std::uintptr_t>(block.data());
        return block.data() + (PAGE - at % PAGE) % PAGE;
    }
    std::uint8_t* out() { return in() + READ_SIZE + SKEW; }
};

void print_marks(std::uint64_t marks) {
    if (marks == 0) return;
    host::console_write(std::string(marks, '.'));
    host::console_flush();
}

void print_file_lines() {
    host::console_write("Source file:       " + NAME_SRC + " (" + CP_SRC->name + " codepage)\n");
    host::console_write("Destination file:  " + NAME_DST + " (" + CP_DST->name + " codepage)\n");
    host::console_write("\n                                                    ]\r");
    host::console_write("Recoding progress: [");
    host::console_flush();
}

// Reads into buf[0..cap); the count, 0 at the end of the source.
std::size_t read_more(SOURCE& src, std::uint8_t* buf, std::size_t cap) {
    const long long got = host::read_source(src.file, buf, cap);
    if (got < 0) ERROR_EXIT(REASON::READ_SOURCE);
    return static_cast<std::size_t>(got);
}

void write_out(DESTINATION& dst, const std::uint8_t* buf, std::size_t n) {
    if (n > 0 && !host::write_destination(dst.file, buf, n)) ERROR_EXIT(REASON::WRITE_DEST);
}

void recode_byte_for_byte(SOURCE& src, DESTINATION& dst, PROGRESS& progress, BUFFERS& buf) {
    BYTE_TABLE table;
    build_byte_table(*CP_SRC, *CP_DST, table);
    while (const std::size_t n = read_more(src, buf.in(), READ_SIZE)) {
        if (table.single) {
            recode_bytes_in_place(table, buf.in(), n);
            write_out(dst, buf.in(), n);
        } else {
            for (std::size_t at = 0; at < n; at += SLICE) {
                const std::size_t len = std::min(SLICE, n - at);
                write_out(dst, buf.out(), recode_bytes(table, buf.in() + at, len, buf.out()));
            }
        }
        print_marks(byte_marks(progress, n));
    }
}

// The input buffer holds [0, len); steps are taken slice by slice, and what
// a step might still need more bytes for moves to the front before the
// next read.
void recode_by_sequences(SOURCE& src, DESTINATION& dst, PROGRESS& progress, BUFFERS& buf) {
    SEQ_TABLE table;
    build_seq_table(*CP_SRC, *CP_DST, table);
    std::size_t len = 0;
    for (bool end = false; !end;) {
        const std::size_t got = read_more(src, buf.in() + len, READ_SIZE - len);
        end = got == 0;
        len += got;
        std::size_t at = 0;
        for (;;) {
            const std::size_t chunk = std::min(SLICE, len - at);
            const bool final = end && chunk == len - at;
            const SEQ_RESULT r =
                recode_sequences(table, buf.in() + at, chunk, final, buf.out(), progress);
            write_out(dst, buf.out(), r.written);
            print_marks(r.marks);
            at += r.consumed;
            if (final || r.consumed == 0) break;
        }
        std::memmove(buf.in(), buf.in() + at, len - at);
        len -= at;
    }
}

}  // namespace

void CYR_RECODE() {
    const bool in_place = host::same_file(NAME_SRC, NAME_DST);
    SOURCE src;
    if (!host::open_source(NAME_SRC, src.file)) ERROR_EXIT(REASON::OPEN_SOURCE);
    DESTINATION dst;
    const bool opened = in_place ? host::open_replacement(NAME_DST, dst.file)
                                 : host::open_destination(NAME_DST, dst.file);
    if (!opened) ERROR_EXIT(REASON::OPEN_DEST);

    PROGRESS progress = progress_start(src.file.measured, src.file.size);
    print_file_lines();
    BUFFERS buf;
    try {
        if (CP_SRC->lower_count != 0 || CP_SRC->upper_count != 0)
            recode_by_sequences(src, dst, progress, buf);
        else
            recode_byte_for_byte(src, dst, progress, buf);
        host::close_source(src.file);  // before the rename: some hosts refuse to replace an open file
        if (!host::finish_destination(dst.file)) ERROR_EXIT(REASON::WRITE_DEST);
    } catch (const RUN_FAILED&) {
        host::console_write("\n");  // the error line goes below the progress line
        throw;
    }
    dst.finished = true;
}

}  // namespace tavo
