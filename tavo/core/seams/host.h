// What tavo needs of its host: its own path, the files it reads and writes,
// and the console. One implementation per host (host_posix.cpp,
// host_win32.cpp), chosen by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavo::host {

// Prepares the process for a run.
void start_run();
// The running program's own full path; false when it cannot be had, or the
// program is no file in a folder (started from memory): `path` then holds
// at most the name it runs under, which names the user's data file.
bool program_path(std::string& path);
// The data-file path beside the program, by the host's rule; false when the
// rule finds none or the result does not fit.
bool ini_path(const std::string& program, std::string& ini);
// Whether file names differ only by letter case name the same file.
bool names_fold_case();
// Whether an argument that begins with the option character "/" is rather
// a file name: on hosts whose full paths begin with "/", one that names an
// existing file that is not a folder, so "/", "//" and "/tmp" stay options.
bool is_path_not_option(const char* arg);
// The user's own data file of the same file name as `ini`, in the user's
// configuration folder; false when there is none there that is a regular
// file. It is only ever read, never created.
bool user_ini_path(const std::string& ini, std::string& user);

// A file opened for reading. The size is known only for a regular file.
struct IN_FILE {
    std::intptr_t handle = -1;
    bool measured = false;
    std::uint64_t size = 0;
};

// A source that is to be replaced or read twice is `regular_only`: anything
// else (a FIFO, with or without a writer, a device) is refused before it is
// read, without waiting.
bool open_source(const std::string& name, IN_FILE& in, bool regular_only = false);
void close_source(IN_FILE& in);
// Reads up to n bytes; the count, 0 at the end, -1 on a read failure.
long long read_source(IN_FILE& in, void* buf, std::size_t n);
// Moves a measured source back to its first byte, to be read again; false
// when the host cannot.
bool rewind_source(IN_FILE& in);

// Opens the data file as a source is opened, but only a regular file, and
// without waiting on a FIFO that has no writer; false otherwise.
bool open_data_file(const std::string& path, IN_FILE& in);
// Whether `path` is a symbolic link whose target is missing; the link's
// text goes to `target`. The data file is then someone's (a package's,
// beside its program), and creating one at its target is not ours to do.
bool dangling_link(const std::string& path, std::string& target);
// Creates a file with exactly `content`, never a partial one and never over
// an existing file; true also when another run created it meanwhile.
bool create_file_once(const std::string& path, std::string_view content);

// What tells one file from another: its device and inode (volume and file
// index on Windows).
struct FILE_ID {
    std::uint64_t device = 0, inode = 0;
    friend bool operator==(const FILE_ID&, const FILE_ID&) = default;
};
// The identity of the file `name` leads to, links followed; false when
// there is none.
bool identify_file(const std::string& name, FILE_ID& id);
// Whether two names lead to one existing file (equal names included).
bool same_file(const std::string& a, const std::string& b);
// Whether `name` leads to the file open as the source `in`, by whatever
// name, link or descriptor (/dev/fd/3 among them, there only once the
// source is open).
bool is_source(const IN_FILE& in, const std::string& name);

// Gives the pages of the static buffer p[0..n) (p on a page boundary) back
// to the system, which makes them anew, zero-filled, where they are touched
// again: a buffer done with for now costs no memory while other work
// touches its own. Nothing where the host cannot.
void give_back_pages(void* p, std::size_t n);

// A destination being written; what it holds is the host's own. A regular
// file with no other names, or none yet, is written to a new file beside it
// that takes its name only once complete; devices, pipes, standard output
// and files with other hard links are written directly. A run writes one
// destination at a time: null while another is open.
struct OUT_FILE;
// Opens the named destination: a new file that replaces it, or the file
// itself, created or emptied. Null when it cannot.
OUT_FILE* open_destination(const std::string& name);
// Opens a new file beside the real file behind `name`, which is the source
// `in`, for its replacement.
OUT_FILE* open_replacement(const std::string& name, const IN_FILE& in);
bool write_destination(OUT_FILE& out, const void* buf, std::size_t n);
// How a destination was finished: the file a new one replaces may have
// been changed by another program meanwhile, and is then left as it is.
enum class FINISHED { DONE, FAILED, CHANGED };
// Closes the destination and lets go of it; a new file is synced (when it
// replaces one) and renamed over the file it replaces, unless that file has
// changed since the destination was opened. Unless DONE, that file is
// untouched, and the destination is still to be abandoned.
FINISHED finish_destination(OUT_FILE& out);
// Closes the destination after a failure and lets go of it; a replacement
// file is removed.
void abandon_destination(OUT_FILE& out);
// While `keep` is set, a folder where a finished destination took the
// place of a file is not synced at once but left to sync_folders, so that
// many files of one folder cost it one sync (each file's own data are
// synced before its rename either way). Until then a crash may leave
// either file under the name, each whole.
void keep_folder_syncs(bool keep);
// Syncs every folder left unsynced so far; one that cannot be synced turns
// nothing into a failure, as after any rename.
void sync_folders();

// The system's words for why the host call that failed last did so ("No
// such file or directory"), for the line that gives the cause.
const char* failure_text();

// The signal that would have ended the run (Ctrl-C, SIGTERM...) but came
// once a destination had replaced its file, or taken its name: the run
// then finishes its work, for the end by a signal means that the original
// is unchanged; 0 when none came. A new file made after it ends the run by
// that signal before anything is made.
int replaced_signal();
// Ends the process by the signal `sig`, as its default action does.
[[noreturn]] void end_by_signal(int sig);

// Whether the open that failed last found no regular file where only one
// will do.
bool not_regular();

// Whether the destination write that failed last found a pipe whose reader
// has gone.
bool reader_gone();
// The status of a run that ends so, as a shell shows an end by SIGPIPE.
constexpr int READER_GONE_STATUS = 128 + 13;
// Ends the process as the system ends one that writes into a pipe whose
// reader has gone: by SIGPIPE, where the caller left that signal at its
// default action. Returns where nothing ends it so.
void end_as_reader_gone();

// The text streams of a process.
enum class STREAM { OUTPUT, ERRORS, INPUT };
// The name that opens the stream again as a file: what a lone "-" on the
// command line stands for.
std::string standard_stream_name(STREAM stream);
// Whether the stream is a terminal, which shows text as it comes.
bool is_terminal(STREAM stream);
// Writes text to standard output or standard error in one write: nothing is
// buffered, so the bar moves as marks are written, and the lines of runs
// that share the stream never cut into each other.
void stream_write(STREAM stream, std::string_view text);
// Whether `name` leads to the file, pipe or device open as standard output.
bool is_standard_output(const std::string& name);
// Whether `name` leads to the file, pipe or device open as standard error.
bool is_standard_error(const std::string& name);

}  // namespace tavo::host
