// tavo on a Windows host: the module's own path, files through Win32
// handles, a new file beside the original that replaces it (ReplaceFile,
// which keeps its ACL, attributes and streams) or takes the name of a
// destination not there yet, and console events that remove that new file.
// Names are in the ANSI codepage, as main's argv is, so the ...A functions
// are used throughout.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ascii.h"
#include "host.h"
#include "paths.h"

namespace tavo::host {

// A destination: written directly as `handle`, or, when it `replaces`, a
// new file `temp` that takes the place of `target` once complete: replaces
// it when it `existed`, else takes its name. The file it replaces, as the
// run found it (`was`), is compared again before, so that a change another
// program made meanwhile is kept.
struct OUT_FILE {
    bool taken = false;  // opened, and neither finished nor abandoned yet
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool replaces = false;
    bool existed = false;
    std::string target;
    std::string temp;
    BY_HANDLE_FILE_INFORMATION was{};
};

namespace {

// The longest path the ANSI functions take, its terminating 0 excluded.
constexpr std::size_t PATH_CAP = MAX_PATH - 1;
// The longest path Windows has at all, its terminating 0 included: the
// module's own path and a file's final path are asked for in buffers of it.
constexpr DWORD MODULE_PATH_CAP = 32768;
// The most bytes handed to one ReadFile or WriteFile call.
constexpr DWORD IO_CAP = DWORD{1} << 30;
// Names tried for a new file before giving up.
constexpr unsigned TEMP_TRIES = 100;
// Every console event ends the run with the status of an interrupt.
constexpr UINT INTERRUPTED = 128 + 2;

// The replacement file being written, for the console handler to remove;
// the lock keeps the handler and the final move from crossing.
SRWLOCK PENDING_LOCK = SRWLOCK_INIT;
std::string PENDING_TEMP;
// What ReplaceFile may fail to carry over without failing: the streams and
// attributes it merges, and the ACL.
constexpr DWORD REPLACE_FLAGS = REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t stored(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// Called on a thread of its own at Ctrl-C, Ctrl-Break or the console's
// closing. The new file is still open, so it is only marked for deletion
// here; ending the process closes it and so removes it.
BOOL WINAPI on_console_event(DWORD) {
    AcquireSRWLockExclusive(&PENDING_LOCK);
    if (PENDING_TEMP.empty()) {
        ReleaseSRWLockExclusive(&PENDING_LOCK);
        return FALSE;
    }
    DeleteFileA(PENDING_TEMP.c_str());
    TerminateProcess(GetCurrentProcess(), INTERRUPTED);
    return TRUE;
}

HANDLE open_for_reading(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Opens a name only to ask about the file behind it; links are followed.
HANDLE open_for_query(const std::string& name) {
    return CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool write_all(HANDLE h, const void* buf, std::size_t n) {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        const DWORD ask = n < IO_CAP ? static_cast<DWORD>(n) : IO_CAP;
        DWORD done = 0;
        if (!WriteFile(h, p, ask, &done, nullptr) || done == 0) return false;
        p += done;
        n -= done;
    }
    return true;
}

// A pipe whose writer has gone is at its end, not in error.
long long read_some(HANDLE h, void* buf, std::size_t n) {
    const DWORD ask = n < IO_CAP ? static_cast<DWORD>(n) : IO_CAP;
    DWORD done = 0;
    if (ReadFile(h, buf, ask, &done, nullptr)) return done;
    const DWORD error = GetLastError();
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

// The name in UTF-16, for comparing as the file system does; empty when
// it is no text of the ANSI codepage.
std::wstring widen(const std::string& name) {
    const int size = static_cast<int>(name.size());
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), n);
    return wide;
}

bool names_equal_but_case(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::wstring wa = widen(a), wb = widen(b);
    return !wa.empty() && !wb.empty() &&
           CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

// Whether the name leads to a device or a pipe ("\\.\pipe\x",
// "\\server\pipe\x"), where even an open only to ask would take the one
// connection the source has.
bool names_a_device(const std::string& name) {
    if (name.starts_with("\\\\.\\")) return true;
    if (!name.starts_with("\\\\")) return false;
    const std::size_t share = name.find_first_of("\\/", 2);
    if (share == std::string::npos) return false;
    std::string part = name.substr(share + 1, 5);
    lower_ascii(part);
    return part == "pipe\\" || part == "pipe/";
}

// One file is one file ID on one volume, whatever names and links lead to it.
bool same_file_id(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The same file with the same size and time of its last write.
bool same_state(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return same_file_id(a, b) && a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
           CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

bool identify(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
    if (names_a_device(name)) return false;
    const HANDLE h = open_for_query(name);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

bool is_standard_stream(DWORD stream, const std::string& name) {
    const HANDLE h = GetStdHandle(stream);
    BY_HANDLE_FILE_INFORMATION open_info, named;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(h, &open_info) && identify(name, named) && same_file_id(open_info, named);
}

// A path as the ...A functions take it best: "\\?\C:\x" as "C:\x" and
// "\\?\UNC\server\x" as "\\server\x".
std::string without_long_prefix(std::string path) {
    if (path.starts_with("\\\\?\\UNC\\"))
        path.erase(2, 6);
    else if (path.starts_with("\\\\?\\") && path.size() >= 6 && path[5] == ':')
        path.erase(0, 4);
    return path;
}

// The full path of the file open as `h`, links followed; where the file
// system cannot tell, the full form of the name it was opened by.
bool real_path(HANDLE h, const std::string& name, std::string& real) {
    char buf[MODULE_PATH_CAP];
    DWORD n = GetFinalPathNameByHandleA(h, buf, MODULE_PATH_CAP, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0 && n < MODULE_PATH_CAP) {
        real = without_long_prefix(std::string(buf, n));
        return real.size() <= PATH_CAP;
    }
    n = GetFullPathNameA(name.c_str(), MODULE_PATH_CAP, buf, nullptr);
    if (n == 0 || n > PATH_CAP) return false;
    real.assign(buf, n);
    return true;
}

// Creates a new, unique file named after `path` in the same folder, open
// for writing and with the given attributes; its name is left in `temp`.
// Deleting it stays allowed while it is open, for the console handler.
HANDLE make_temp_beside(const std::string& path, DWORD attributes, std::string& temp) {
    const std::size_t split = path.find_last_of("\\/:");
    const std::size_t name = split == std::string::npos ? 0 : split + 1;
    const std::string stem = path.substr(0, name) + "." + path.substr(name) + ".tavo-" +
                             std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned i = 0; i < TEMP_TRIES; ++i) {
        temp = stem + std::to_string(i);
        if (temp.size() > PATH_CAP) break;
        const HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     attributes, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    temp.clear();
    return INVALID_HANDLE_VALUE;
}

// The attributes a replacement takes over from the original.
DWORD carried_attributes(DWORD original) {
    constexpr DWORD CARRIED = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD kept = original & CARRIED;
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

bool program_path(std::string& path) {
    std::string buf(MODULE_PATH_CAP, '\0');
    const DWORD n = GetModuleFileNameA(nullptr, buf.data(), MODULE_PATH_CAP);
    if (n == 0 || n >= MODULE_PATH_CAP) return false;
    buf.resize(n);
    path = std::move(buf);
    return true;
}

bool ini_path(const std::string& program, std::string& ini) { return DOS_INI_PATH(program, PATH_CAP, ini); }

bool names_fold_case() { return true; }

// Nothing to prepare: a broken console pipe here gives failed writes, not a
// signal.
void start_run() {}

// Full paths here begin with a drive or a backslash, so "/" always starts an
// option, as on DOS.
bool is_path_not_option(const char*) { return false; }

// No package puts a link where the data file goes on Windows: the zip has
// the file itself.
bool dangling_link(const std::string&, std::string&) { return false; }

// The file is complete on disk before it gets its name, and a move that
// may not replace gives it that name only if no file has it yet, so neither
// a crash nor a second run at the same moment can leave a partial or
// emptied data file.
bool create_file_once(const std::string& path, std::string_view content) {
    std::string temp;
    const HANDLE h = make_temp_beside(path, FILE_ATTRIBUTE_NORMAL, temp);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = write_all(h, content.data(), content.size()) && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    if (ok && !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        ok = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    }
    DeleteFileA(temp.c_str());  // fails, as it should, once the move is done
    return ok;
}

// A pipe opens without waiting here: one that must be a file on disk is
// refused once open.
bool open_source(const std::string& name, IN_FILE& in, bool regular_only) {
    const HANDLE h = open_for_reading(name);
    if (h == INVALID_HANDLE_VALUE) return false;  // a folder does not open without backup semantics
    if (regular_only && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return false;
    }
    LARGE_INTEGER size;
    in.handle = stored(h);
    in.measured = GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size);
    in.size = in.measured ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    return true;
}

// Only a file on disk is a data file: a pipe or a device is refused before
// anything is read from it.
bool open_data_file(const std::string& path, IN_FILE& in) {
    if (!open_source(path, in)) return false;
    if (GetFileType(handle_of(in.handle)) == FILE_TYPE_DISK) return true;
    close_source(in);
    return false;
}

void close_source(IN_FILE& in) {
    if (in.handle != -1) CloseHandle(handle_of(in.handle));
    in.handle = -1;
}

long long read_source(IN_FILE& in, void* buf, std::size_t n) { return read_some(handle_of(in.handle), buf, n); }

bool rewind_source(IN_FILE& in) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(handle_of(in.handle), start, nullptr, FILE_BEGIN) != 0;
}

bool identify_file(const std::string& name, FILE_ID& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!identify(name, info)) return false;
    id = FILE_ID{info.dwVolumeSerialNumber,
                 std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
    return true;
}

// A static buffer lies in the program's image, whose pages stay.
void give_back_pages(void*, std::size_t) {}

bool same_file(const std::string& a, const std::string& b) {
    if (names_equal_but_case(a, b)) return true;
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return identify(a, ia) && identify(b, ib) && same_file_id(ia, ib);
}

bool is_source(const IN_FILE& in, const std::string& name) {
    BY_HANDLE_FILE_INFORMATION open_info, named;
    const HANDLE h = handle_of(in.handle);
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &open_info) &&
           identify(name, named) && same_file_id(open_info, named);
}

namespace {

// Opens a new file beside `path` that takes its place once complete: it
// replaces the file there when that `existed`, else takes its name. The
// console handler removes it until then.
bool open_new_file(const std::string& path, bool existed, DWORD attributes, OUT_FILE& out) {
    out.target = path;
    out.replaces = true;
    out.existed = existed;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    AcquireSRWLockExclusive(&PENDING_LOCK);
    const HANDLE h = make_temp_beside(out.target, attributes, out.temp);
    PENDING_TEMP = out.temp;
    ReleaseSRWLockExclusive(&PENDING_LOCK);
    if (h == INVALID_HANDLE_VALUE) {
        SetConsoleCtrlHandler(on_console_event, FALSE);
        out.replaces = false;
        return false;
    }
    out.handle = h;
    return true;
}

// A file on disk with one name, or none yet, gets a new file beside its
// real place (links followed). Anything else is written where it is: a
// device or pipe, standard output, a file with a second name, and one in a
// folder that takes no new file. A read-only file or a folder is refused,
// as opening it for writing would be.
bool open_named(const std::string& name, OUT_FILE& out) {
    if (!names_a_device(name) && !is_standard_output(name)) {
        const HANDLE h = open_for_query(name);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
            return open_new_file(name, false, FILE_ATTRIBUTE_NORMAL, out);
        std::string real;
        const bool single =
            h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
            GetFileInformationByHandle(h, &out.was) && out.was.nNumberOfLinks == 1 &&
            !(out.was.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) &&
            real_path(h, name, real);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (single && open_new_file(real, true, carried_attributes(out.was.dwFileAttributes), out)) return true;
    }
    const HANDLE h =
        CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    out.handle = h;
    out.replaces = false;
    return true;
}

// The new file goes beside the real file (links followed) so that the
// replacement stays on one volume. A read-only file is refused, as opening
// it for writing would be: Windows will not replace it.
bool open_beside(const std::string& name, OUT_FILE& out) {
    const HANDLE src = open_for_query(name);
    if (src == INVALID_HANDLE_VALUE) return false;
    constexpr DWORD REFUSED = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
    std::string real;
    const bool ok = GetFileType(src) == FILE_TYPE_DISK && GetFileInformationByHandle(src, &out.was) &&
                    !(out.was.dwFileAttributes & REFUSED) && real_path(src, name, real);
    CloseHandle(src);
    return ok && open_new_file(real, true, carried_attributes(out.was.dwFileAttributes), out);
}

// Whether the file the new one replaces is not as the run found it; a new
// destination is changed when a file has its name now.
bool changed_meanwhile(const OUT_FILE& out) {
    BY_HANDLE_FILE_INFORMATION now;
    if (!out.existed) return GetFileAttributesA(out.target.c_str()) != INVALID_FILE_ATTRIBUTES;
    return !identify(out.target, now) || !same_state(now, out.was);
}

// The one destination of a run.
OUT_FILE DESTINATION;

// Takes the destination's record for `open`, which fills it; null when it
// is taken already or `open` fails.
template <class OPEN>
OUT_FILE* take_destination(OPEN open) {
    if (DESTINATION.taken) return nullptr;
    DESTINATION.handle = INVALID_HANDLE_VALUE;
    DESTINATION.replaces = DESTINATION.existed = false;
    if (!open(DESTINATION)) return nullptr;
    DESTINATION.taken = true;
    return &DESTINATION;
}

}  // namespace

OUT_FILE* open_destination(const std::string& name) {
    return take_destination([&](OUT_FILE& out) { return open_named(name, out); });
}

OUT_FILE* open_replacement(const std::string& name, const IN_FILE&) {
    return take_destination([&](OUT_FILE& out) { return open_beside(name, out); });
}

bool write_destination(OUT_FILE& out, const void* buf, std::size_t n) { return write_all(out.handle, buf, n); }

// The new file replaces the original in one step, keeping what ReplaceFile
// keeps; a new destination's move returns only once it is on disk, and
// never replaces a file that took the name meanwhile.
// ReplaceFile and MOVEFILE_WRITE_THROUGH leave no folder to sync.
void keep_folder_syncs(bool) {}
void sync_folders() {}

FINISHED finish_destination(OUT_FILE& out) {
    const HANDLE h = out.handle;
    out.handle = INVALID_HANDLE_VALUE;
    if (!out.replaces) {
        out.taken = false;
        return CloseHandle(h) ? FINISHED::DONE : FINISHED::FAILED;
    }
    bool ok = FlushFileBuffers(h) != 0;
    ok = CloseHandle(h) && ok;
    if (!ok) return FINISHED::FAILED;
    if (changed_meanwhile(out)) return FINISHED::CHANGED;
    AcquireSRWLockExclusive(&PENDING_LOCK);
    ok = out.existed
             ? ReplaceFileA(out.target.c_str(), out.temp.c_str(), nullptr, REPLACE_FLAGS, nullptr, nullptr) != 0
             : MoveFileExA(out.temp.c_str(), out.target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    const DWORD error = GetLastError();
    if (ok) PENDING_TEMP.clear();
    ReleaseSRWLockExclusive(&PENDING_LOCK);
    if (!ok)
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? FINISHED::CHANGED
                                                                           : FINISHED::FAILED;
    out.temp.clear();
    out.taken = false;
    SetConsoleCtrlHandler(on_console_event, FALSE);
    return FINISHED::DONE;
}

void abandon_destination(OUT_FILE& out) {
    out.taken = false;
    if (out.handle != INVALID_HANDLE_VALUE) CloseHandle(out.handle);
    out.handle = INVALID_HANDLE_VALUE;
    if (!out.replaces) return;
    AcquireSRWLockExclusive(&PENDING_LOCK);
    if (!out.temp.empty()) DeleteFileA(out.temp.c_str());
    PENDING_TEMP.clear();
    ReleaseSRWLockExclusive(&PENDING_LOCK);
    out.temp.clear();
    SetConsoleCtrlHandler(on_console_event, FALSE);
}

// Windows' own words for the error, without the full stop and line end its
// messages close with.
const char* failure_text() {
    static char text[256];
    const DWORD error = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.'))
        --n;
    if (n == 0)
        std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
    else
        text[n] = '\0';
    return text;
}

bool reader_gone() {
    const DWORD error = GetLastError();
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

bool not_regular() { return GetLastError() == ERROR_BAD_FILE_TYPE; }

// There is no signal for it here: the run ends with the status alone.
void end_as_reader_gone() {}

// A console event ends the run at once, removing the unfinished file; none
// is held.
int replaced_signal() { return 0; }

void end_by_signal(int sig) { std::_Exit(128 + sig); }

bool is_terminal(STREAM stream) { return _isatty(_fileno(stream == STREAM::ERRORS ? stderr : stdout)) != 0; }

// Standard output and standard error stay in text mode, which writes each
// line feed as CR LF. They are written unbuffered, a whole text at a time,
// so nothing waits for a flush.
void stream_write(STREAM stream, std::string_view text) {
    const int out = _fileno(stream == STREAM::ERRORS ? stderr : stdout);
    while (!text.empty()) {
        const unsigned ask = text.size() < IO_CAP ? static_cast<unsigned>(text.size()) : IO_CAP;
        const int done = _write(out, text.data(), ask);
        if (done <= 0) return;
        text.remove_prefix(std::min(static_cast<std::size_t>(done), text.size()));
    }
}

// A console or a pipe on standard output or error has no file ID to
// compare, so only a file on disk is found.
// The console's own names: standard streams redirected to a pipe have none.
std::string standard_stream_name(STREAM stream) { return stream == STREAM::INPUT ? "CONIN$" : "CONOUT$"; }

bool is_standard_output(const std::string& name) { return is_standard_stream(STD_OUTPUT_HANDLE, name); }

bool is_standard_error(const std::string& name) { return is_standard_stream(STD_ERROR_HANDLE, name); }

// %APPDATA%\tavo\<file>, read when it is there and no folder.
bool user_ini_path(const std::string& ini, std::string& user) {
    char dir[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("APPDATA", dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    const std::string path = std::string(dir, n) + "\\tavo\\" + ini.substr(ini.find_last_of("\\/:") + 1);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (path.size() > PATH_CAP || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    user = path;
    return true;
}

}  // namespace tavo::host
