// tavo on a POSIX host: files through file descriptors, in-place recoding
// through a new file renamed over the original, and interrupts that remove
// that new file. What each system does its own way (the program's path
// among it) is in its own file behind posix_system.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "paths.h"
#include "posix_system.h"

namespace tavo::host {

namespace {

constexpr std::size_t PATH_CAP = PATH_MAX;

// The new file being written, for the signal handler to remove.
char PENDING_TEMP[PATH_CAP];
volatile std::sig_atomic_t PENDING_ARMED = 0;
constexpr int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction SAVED_ACTIONS[3];

extern "C" void on_interrupt(int sig) {
    if (PENDING_ARMED) unlink(PENDING_TEMP);
    _exit(128 + sig);
}

// While the interrupts are blocked, a new file is never created, renamed or
// removed without the handler knowing.
void block_interrupts(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : INTERRUPTS) sigaddset(&set, sig);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// An interrupt that the caller ignores (as under nohup) stays ignored.
void catch_interrupts() {
    for (std::size_t i = 0; i < std::size(INTERRUPTS); ++i) {
        sigaction(INTERRUPTS[i], nullptr, &SAVED_ACTIONS[i]);
        if (SAVED_ACTIONS[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        sigaction(INTERRUPTS[i], &action, nullptr);
    }
}

void restore_interrupts() {
    for (std::size_t i = 0; i < std::size(INTERRUPTS); ++i) sigaction(INTERRUPTS[i], &SAVED_ACTIONS[i], nullptr);
}

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

bool write_all(int fd, const void* buf, std::size_t n) {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

long long read_some(int fd, void* buf, std::size_t n) {
    for (;;) {
        const ssize_t k = read(fd, buf, n);
        if (k >= 0 || errno != EINTR) return k;
    }
}

std::size_t fill_from_fd(void* source, char* buf, std::size_t n) {
    const long long k = read_some(static_cast<int>(reinterpret_cast<std::intptr_t>(source)), buf, n);
    return k > 0 ? static_cast<std::size_t>(k) : 0;  // a read error ends the text
}

// Opens a file to read that is not a folder (a folder opens, but reads
// fail); its status goes to `st`. -1 when it cannot.
int open_for_reading(const std::string& path, struct stat& st) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename or link in `dir` survive a crash. It comes after the
// rename, which has then been done, so a folder that cannot be opened or
// synced (some file systems say EINVAL) turns nothing into a failure.
void sync_directory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

mode_t default_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Where a file named `path` is created: a link that leads to no file yet
// (the data file's link to a configuration file that was deleted) is
// followed, so that the file comes back where the link expects it.
std::string link_target(std::string path) {
    for (int hop = 0; hop < 8; ++hop) {
        char buf[PATH_CAP];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n <= 0) break;
        const std::string target(buf, static_cast<std::size_t>(n));
        path = target[0] == '/' ? target : directory_of(path) + "/" + target;
    }
    return path;
}

// Opens a new, unique file in the directory of `path`, which an interrupt
// removes until release_temp; its name is left in `temp`. The name is short,
// so that it fits wherever `path` fits.
int open_temp_beside(const std::string& path, std::string& temp) {
    temp = directory_of(path) + "/.tavo-XXXXXX";
    if (temp.size() >= PATH_CAP) return -1;
    block_interrupts(true);
    catch_interrupts();
    std::memcpy(PENDING_TEMP, temp.c_str(), temp.size() + 1);
    const int fd = mkstemp(PENDING_TEMP);
    PENDING_ARMED = fd >= 0;
    if (fd < 0) restore_interrupts();
    block_interrupts(false);
    temp = fd >= 0 ? PENDING_TEMP : "";
    return fd;
}

// Renames the new file over `target` as one step the handler cannot cut.
bool rename_temp(const std::string& temp, const std::string& target) {
    block_interrupts(true);
    const bool ok = rename(temp.c_str(), target.c_str()) == 0;
    if (ok) PENDING_ARMED = 0;
    block_interrupts(false);
    return ok;
}

// Lets go of the new file, removing it unless it has been renamed.
void release_temp(std::string& temp) {
    block_interrupts(true);
    if (PENDING_ARMED) unlink(temp.c_str());
    PENDING_ARMED = 0;
    restore_interrupts();
    block_interrupts(false);
    temp.clear();
}

}  // namespace

// A broken pipe on the console must not end a run half way; a failed write
// to the destination is reported instead.
void start_run() { std::signal(SIGPIPE, SIG_IGN); }

bool ini_path(const std::string& program, std::string& ini) {
    return POSIX_INI_PATH(program, PATH_CAP - 1, ini);
}

bool names_fold_case() { return false; }

bool is_path_not_option(const char* arg) {
    struct stat st;
    return arg[0] == '/' && stat(arg, &st) == 0 && !S_ISDIR(st.st_mode);
}

// The configuration folder of the XDG rules: $XDG_CONFIG_HOME when it is a
// full path, else ~/.config.
bool user_ini_path(const std::string& ini, std::string& user) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string dir;
    if (config && config[0] == '/')
        dir = config;
    else if (home && home[0] != '\0')
        dir = std::string(home) + "/.config";
    else
        return false;
    const std::string path = dir + "/tavo/" + ini.substr(ini.rfind('/') + 1);
    struct stat st;
    if (path.size() >= PATH_CAP || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    user = path;
    return true;
}

bool open_ini(DOS_TEXT& text, const std::string& path) {
    struct stat st;
    const int fd = open_for_reading(path, st);
    if (fd < 0) return false;
    open_dos_text(text, fill_from_fd, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    return true;
}

void close_ini(DOS_TEXT& text) {
    if (text.is_open()) close(static_cast<int>(reinterpret_cast<std::intptr_t>(text.source)));
    close_dos_text(text);
}

// The file is complete on disk before it gets its name, and link() gives
// it that name only if no file has it yet, so neither a crash nor a second
// run at the same moment can leave a partial or emptied data file.
bool create_file_once(const std::string& name, std::string_view content) {
    const std::string path = link_target(name);
    std::string temp;
    const int fd = open_temp_beside(path, temp);
    if (fd < 0) return false;
    bool ok = fchmod(fd, default_file_mode()) == 0 && write_all(fd, content.data(), content.size()) &&
              fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        // No hard links here: a rename that refuses to replace does the same.
        ok = sys::rename_no_replace(temp.c_str(), path.c_str()) || errno == EEXIST;
    }
    release_temp(temp);  // removes the temporary name, linked or not
    if (ok) sync_directory(directory_of(path));
    return ok;
}

bool open_source(const std::string& name, IN_FILE& in) {
    struct stat st;
    const int fd = open_for_reading(name, st);
    if (fd < 0) return false;
    in.handle = fd;
    in.measured = S_ISREG(st.st_mode);
    in.size = in.measured ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (in.measured) sys::advise_sequential(fd);
    return true;
}

void close_source(IN_FILE& in) {
    if (in.handle >= 0) close(fd_of(in.handle));
    in.handle = -1;
}

long long read_source(IN_FILE& in, void* buf, std::size_t n) { return read_some(fd_of(in.handle), buf, n); }

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Standard output is written through its own descriptor: opening it again
// by name would empty a log the shell opened for appending (>>).
bool open_destination(const std::string& name, OUT_FILE& out) {
    const int fd = is_standard_output(name) ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                            : open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    out.handle = fd;
    out.in_place = false;
    return true;
}

// The new file goes beside the real file (links followed) so that the
// rename stays on one file system, and takes over its permission bits and,
// where allowed, its owner. A file the user may not write is refused, as
// opening it for writing would be.
bool open_replacement(const std::string& name, OUT_FILE& out) {
    char real[PATH_CAP];
    struct stat st;
    if (!realpath(name.c_str(), real) || stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (access(real, W_OK) != 0) return false;
    out.target = real;
    out.in_place = true;
    const int fd = open_temp_beside(out.target, out.temp);
    if (fd < 0) return false;
    out.handle = fd;
    const bool owner_kept = fchown(fd, st.st_uid, st.st_gid) == 0;
    (void)fchmod(fd, st.st_mode & (owner_kept ? 07777 : 0777));  // set-id bits only for the same owner
    return true;
}

bool write_destination(OUT_FILE& out, const void* buf, std::size_t n) {
    return write_all(fd_of(out.handle), buf, n);
}

bool finish_destination(OUT_FILE& out) {
    const int fd = fd_of(out.handle);
    out.handle = -1;
    if (!out.in_place) return close(fd) == 0;
    bool ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || !rename_temp(out.temp, out.target)) return false;
    release_temp(out.temp);
    sync_directory(directory_of(out.target));
    return true;
}

void abandon_destination(OUT_FILE& out) {
    if (out.handle >= 0) close(fd_of(out.handle));
    out.handle = -1;
    if (!out.temp.empty()) release_temp(out.temp);
}

void stream_write(STREAM stream, std::string_view text) {
    (void)write_all(stream == STREAM::ERRORS ? STDERR_FILENO : STDOUT_FILENO, text.data(), text.size());
}

bool is_standard_output(const std::string& name) {
    struct stat out, st;
    return fstat(STDOUT_FILENO, &out) == 0 && stat(name.c_str(), &st) == 0 && out.st_dev == st.st_dev &&
           out.st_ino == st.st_ino;
}

}  // namespace tavo::host
