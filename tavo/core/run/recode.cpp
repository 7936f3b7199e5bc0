#include "recode.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console.h"
#include "engine.h"
#include "error.h"
#include "guard.h"
#include "host.h"
#include "run_state.h"
#include "shown.h"

namespace tavo {

namespace {

// Writes go in whole pages of at least WRITE_SIZE: a file written 27 KB at
// a time took twice as long as one written in such pages. A one-byte map
// recodes each read in place, so its reads are of that size too; the other
// methods read less and gather what they write, which keeps their buffers
// within the processor's caches. Each slice of a read is recoded at once.
constexpr std::size_t PAGE = 4096;
constexpr std::size_t WRITE_SIZE = std::size_t{128} << 10;
constexpr std::size_t MAP_READ_SIZE = WRITE_SIZE;
constexpr std::size_t READ_SIZE = std::size_t{64} << 10;
constexpr std::size_t SLICE = std::size_t{16} << 10;

// The source, closed on every way out.
struct SOURCE {
    host::IN_FILE file;
    ~SOURCE() { host::close_source(file); }
};

// The destination; unless finished, it is abandoned on the way out, which
// removes a replacement file and so leaves the original untouched.
struct DESTINATION {
    host::OUT_FILE* file = nullptr;
    bool bar = true;  // the marks are shown
    DESTINATION() = default;
    DESTINATION(const DESTINATION&) = delete;
    DESTINATION& operator=(const DESTINATION&) = delete;
    ~DESTINATION() {
        if (file) host::abandon_destination(*file);
    }
};

// The input and output buffers in one block, taken before any file is
// created, so that nothing is allocated while a new file exists. Reads land
// on a page boundary, where the kernel copies fastest (measured: a read
// into a buffer 16 bytes off a page takes twice as long as the whole
// recoding), and the output lies 2 KiB off the input's place within a
// page: at equal offsets the processor takes stores to one for loads from
// the other and stalls (measured: the sequence method then runs at a third
// of its speed).
// The one-byte map reads into the front of the same block, where the
// others' output begins.
struct BUFFERS {
    static constexpr std::size_t SKEW = 2048;
    static constexpr std::size_t OUT_ROOM = WRITE_SIZE + SLICE * LETTER_LEN;
    static_assert(MAP_READ_SIZE <= READ_SIZE + SKEW + OUT_ROOM);
    // Static, so nothing is allocated or filled for it: a short file
    // touches only the pages it needs (a 4 KiB file's run took a fifth
    // longer with the block zero-filled on the heap).
    alignas(PAGE) static inline std::uint8_t block[READ_SIZE + SKEW + OUT_ROOM];
    std::uint8_t* in() { return block; }
    std::uint8_t* out() { return block + READ_SIZE + SKEW; }
    // The loop of the method over these buffers.
    FEED feed(bool single, FEED_FILL fill, void* source, FEED_SINK sink, void* target) {
        return FEED{fill,  source,    sink, target, in(), single ? MAP_READ_SIZE : READ_SIZE,
                    out(), SLICE,     PAGE, WRITE_SIZE};
    }
};

static_assert(sizeof BUFFERS::block == RECODE_ROOM_SIZE);

// The replacement tables, kept out of the stack, which may not grow once
// a file is created.
BYTE_TABLE BYTES;
SEQ_TABLE SEQUENCES;

// The bar's frame: the label, then room for every mark, closed by "]"; the
// carriage return leaves the cursor at the start of the line, where the
// label is written again for the marks to follow.
constexpr std::string_view BAR_LABEL = "Recoding progress: [";

// The file lines and the bar's frame, made before any file is created and
// written in one write, so that the lines of runs sharing the console keep
// together.
std::string file_lines(const SELECTION& selected) {
    return "Source file:       " + shown(NAME_SRC) + " (" + shown(selected.src->name) + " codepage)\n" +
           "Destination file:  " + shown(NAME_DST) + " (" + shown(selected.dst->name) + " codepage)\n" + "\n" +
           std::string(BAR_LABEL.size() + MARKS, ' ') + "]\r" + std::string(BAR_LABEL);
}

// Marks are written from a fixed row of them, made when the program is
// built: a row made at start-up could fail to get its memory before any
// failure can be reported. A batch longer than the row (a measured source
// that grew) takes several writes.
constexpr std::size_t DOTS_LEN = 256;
constexpr std::array<char, DOTS_LEN> DOTS = [] {
    std::array<char, DOTS_LEN> dots{};
    dots.fill('.');
    return dots;
}();

void print_marks(std::uint64_t marks) {
    while (marks > 0) {
        const std::size_t n = marks < DOTS_LEN ? static_cast<std::size_t>(marks) : DOTS_LEN;
        CONSOLE_WRITE(std::string_view(DOTS.data(), n));
        marks -= n;
    }
}

// Reads into buf[0..n); the count, 0 at the end of the source. What the
// guard read ahead comes first; what follows, the guard sees as it is read.
std::size_t fill_from_source(void* source, std::uint8_t* buf, std::size_t n) {
    if (const std::size_t ahead = GUARD_AHEAD(buf, n)) return ahead;
    const long long got = host::read_source(static_cast<SOURCE*>(source)->file, buf, n);
    if (got < 0) ERROR_EXIT(REASON::READ_SOURCE, NAME_SRC, host::failure_text());
    GUARD_TAKE(buf, static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got);
}

// Writes nothing: --strict's look through a source before it is written.
void sink_nowhere(void*, const std::uint8_t*, std::size_t, std::uint64_t) {}

// --strict's end: where the first lost character stands, and why.
[[noreturn]] void lost_character(const LOSS_AT& lost, const SELECTION& selected) {
    CAUSE cause;
    cause.add(NAME_SRC).add(": line ").add(lost.line).add(", column ").add(lost.column).add(": ");
    if (lost.loss == LOSS::INVALID) cause.add("invalid UTF-8");
    if (lost.loss == LOSS::NO_ENTRY) cause.add("no entry in ").add(selected.src->name);
    if (lost.loss == LOSS::LACKING) cause.add("not in ").add(selected.dst->name);
    ERROR_EXIT(REASON::RECODE_SOURCE, cause);
}

// The read loop of the method, looking for a lost character when `strict`.
void feed_source(bool sequences, const FEED& feed, PROGRESS& progress, bool strict, const SELECTION& selected) {
    LOSS_AT lost;
    if (sequences && strict)
        feed_sequences_strict(SEQUENCES, feed, progress, lost);
    else if (sequences)
        feed_sequences(SEQUENCES, feed, progress);
    else if (strict)
        feed_bytes_strict(BYTES, feed, progress, lost);
    else
        feed_bytes(BYTES, feed, progress);
    if (lost.loss != LOSS::NONE) lost_character(lost, selected);
}

// Writes recoded bytes, then the marks that they completed, where the bar
// is shown. A pipe whose reader has gone ends the run as its reader chose.
void sink_to_destination(void* target, const std::uint8_t* buf, std::size_t n, std::uint64_t marks) {
    auto& dst = *static_cast<DESTINATION*>(target);
    if (n > 0 && !host::write_destination(*dst.file, buf, n)) {
        if (host::reader_gone()) throw RUN_READER_GONE{};
        ERROR_EXIT(REASON::WRITE_DEST, NAME_DST, host::failure_text());
    }
    if (dst.bar) print_marks(marks);
}

// Recodes NAME_SRC into NAME_DST. `lines` are written once both files are
// open, and the bar's marks follow them where `bar` is set. Everything the
// recoding needs is taken before the destination is opened, so that no
// allocation can fail while a new file exists.
void recode(const SELECTION& selected, const std::string& lines, bool bar) {
    const bool sequences = by_sequences(*selected.src);
    GUARD_LEAVE();
    SOURCE src;
    // Standard input into standard output ("-") are two streams, even where
    // one terminal is both; a regular file open as both is replaced as any
    // file in place.
    const bool streams = NAME_SRC == host::standard_stream_name(host::STREAM::INPUT) &&
                         NAME_DST == host::standard_stream_name(host::STREAM::OUTPUT);
    const bool named_same = host::same_file(NAME_SRC, NAME_DST);
    // A file to be replaced is a regular file, told before a FIFO could hold the run.
    if (!host::open_source(NAME_SRC, src.file, named_same && !streams))
        ERROR_EXIT(REASON::OPEN_SOURCE, NAME_SRC, host::failure_text());
    // Compared with the source as opened too: a name of its own descriptor
    // is there only now, and it is the source as much as any other name.
    const bool same = named_same || host::is_source(src.file, NAME_DST);
    const bool in_place = same && (!streams || src.file.measured);
    BUFFERS buf;
    if (sequences)
        build_seq_table(*selected.src, *selected.dst, SEQUENCES);
    else
        build_byte_table(*selected.src, *selected.dst, BYTES);
    const bool single = !sequences && BYTES.all_one_byte;
    // --strict checks the steps it writes, in the one pass that writes
    // them: a new file, or one that replaces the file in place, is a
    // temporary until the end, which a lost character removes. A file
    // already there may be written directly (a device, a file with other
    // names), and what is written there cannot be taken back: a source that
    // can be read twice is looked through once before it is touched, and
    // checked again as it is written, so that a change made in between
    // still ends the run.
    const bool look_first = STRICT && src.file.measured && !in_place && host::same_file(NAME_DST, NAME_DST);
    if (look_first) {
        PROGRESS unmarked = progress_start(false, 0);
        feed_source(sequences,
                    buf.feed(single, fill_from_source, &src, sink_nowhere, nullptr),
                    unmarked, true, selected);
        if (!host::rewind_source(src.file)) ERROR_EXIT(REASON::READ_SOURCE, NAME_SRC, host::failure_text());
    }
    // Only a run in place replaces what it read; the guard looks at its
    // start before the new file is made (a small file is judged here).
    if (in_place) GUARD_BEGIN(src.file, NAME_SRC, selected.src_id, buf.in(), READ_SIZE, {buf.out(), BUFFERS::OUT_ROOM});
    DESTINATION dst;
    dst.bar = bar;
    dst.file = in_place ? host::open_replacement(NAME_DST, src.file) : host::open_destination(NAME_DST);
    if (!dst.file) ERROR_EXIT(REASON::OPEN_DEST, NAME_DST, host::failure_text());

    PROGRESS progress = progress_start(src.file.measured, src.file.size);
    CONSOLE_WRITE(lines);
    const FEED feed = buf.feed(single, fill_from_source, &src, sink_to_destination, &dst);
    try {
        feed_source(sequences, feed, progress, STRICT, selected);
        if (in_place) GUARD_JUDGE();
        host::close_source(src.file);  // before the rename: some hosts refuse to replace an open file
        const host::FINISHED finished = host::finish_destination(*dst.file);
        // A file another program changed meanwhile stays as it is; in place
        // that is the source, whose change the recoding never read.
        if (finished == host::FINISHED::CHANGED && in_place)
            ERROR_EXIT(REASON::READ_SOURCE, NAME_SRC, "changed by another program while it was recoded");
        if (finished == host::FINISHED::CHANGED)
            ERROR_EXIT(REASON::WRITE_DEST, NAME_DST, "changed by another program while it was written");
        if (finished != host::FINISHED::DONE) ERROR_EXIT(REASON::WRITE_DEST, NAME_DST, host::failure_text());
    } catch (...) {
        if (bar) CONSOLE_WRITE("\n");  // the error line goes below the progress line
        throw;
    }
    dst.file = nullptr;
}

// The start of a file's line under --each, which its result ends.
std::string each_line(const SELECTION& selected) {
    return shown(NAME_SRC) + " (" + shown(selected.src->name) + " codepage to " + shown(selected.dst->name) +
           " codepage): ";
}

}  // namespace

std::span<std::uint8_t, RECODE_ROOM_SIZE> RECODE_ROOM() { return BUFFERS::block; }

void CYR_RECODE(const SELECTION& selected) { recode(selected, file_lines(selected), true); }

namespace {

// --each: the lines of the files done whose folder is not synced yet, and
// the folder of their names. A file's line is written once the folder
// where its new file took the original's place is synced: each file's
// data are synced before its rename, the folder once for a run of files
// in it, so "OK." still means the file is on disk as recoded.
std::string WAITING;
std::string WAITING_FOLDER;

std::string_view folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string_view() : std::string_view(name).substr(0, slash);
}

}  // namespace

void EACH_FILES_DONE() {
    host::sync_folders();
    const std::string lines = std::move(WAITING);
    WAITING.clear();
    CONSOLE_WRITE(lines);
}

void EACH_FILE_LINE(const std::string& line) { WAITING += line; }

void EACH_FILES_FORGET() {
    host::keep_folder_syncs(false);
    host::sync_folders();
    WAITING.clear();
    WAITING_FOLDER.clear();
}

// A failure's line comes at once, after the lines waiting for their folder.
void RECODE_EACH_FILE(const SELECTION& selected) {
    host::keep_folder_syncs(true);
    if (folder_of(NAME_SRC) != WAITING_FOLDER) EACH_FILES_DONE();
    WAITING_FOLDER = folder_of(NAME_SRC);
    const std::string line = each_line(selected);
    try {
        recode(selected, "", false);
    } catch (...) {
        EACH_FILES_DONE();
        CONSOLE_WRITE(line + "failed.\n");
        throw;
    }
    WAITING += line + "OK.\n";
}

// The lines waiting for their folder come first.
void EACH_FILE_NOT_DONE(const SELECTION& selected) {
    EACH_FILES_DONE();
    CONSOLE_WRITE(each_line(selected) + "not done.\n");
}

}  // namespace tavo
