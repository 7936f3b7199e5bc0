// tavo on a POSIX host: files through file descriptors, new files renamed
// over the files they replace, and signals that remove a new file not yet
// complete. Files are named relative to their folder's descriptor, so any
// path the system takes works however deep its folder lies. What each
// system does its own way (the program's path among it) is in its own file
// behind posix_system.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ending_signals.h"
#include "host.h"
#include "paths.h"
#include "posix_system.h"

namespace tavo::host {

// A destination: written directly as `fd`, or, when it `replaces`, a new
// file in `folder` that takes the place of `target` there once complete
// (synced first when `target` `existed`). The new file is `unnamed` until
// then where the file system can; else, and for the rename over a file,
// it is `temp`. What it takes over from the file it replaces is set once
// its last byte is written (the kernel clears set-id bits and capabilities
// on a write), and that file's status as the run found it, `was`, is
// compared again before the rename, so that a change made meanwhile is
// never lost.
struct OUT_FILE {
    bool taken = false;  // opened, and neither finished nor abandoned yet
    int fd = -1;
    bool replaces = false;
    bool existed = false;
    bool unnamed = false;
    int folder = -1;
    std::string target;
    std::string temp;
    struct stat was {};
    sys::ATTRIBUTES attributes;
};

namespace {

constexpr std::size_t PATH_CAP = PATH_MAX;
// Links followed from a name to the file it leads to, as the system's own
// limit for a path.
constexpr int LINK_HOPS = 40;
// A new file's name: this prefix and six characters, short enough for any
// folder.
constexpr char TEMP_PREFIX[] = ".tavo-";
constexpr std::size_t TEMP_RANDOM = 6;
constexpr std::size_t TEMP_LEN = sizeof TEMP_PREFIX - 1 + TEMP_RANDOM;
constexpr unsigned TEMP_TRIES = 100;
// An error number of this host's own, above the system's: a file that is
// no regular file where only one will do.
constexpr int NOT_REGULAR = 0x4000;
// Whether SIGPIPE was ignored when the run started, as the caller wants it.
bool PIPE_IGNORED = false;
static_assert(READER_GONE_STATUS == 128 + SIGPIPE);

// The new file not yet complete, for the signal handler to remove: its
// folder and its name there.
int PENDING_DIR = -1;
char PENDING_NAME[TEMP_LEN + 1];
volatile std::sig_atomic_t PENDING_ARMED = 0;
// Set once a destination has replaced the file it replaces (or taken its
// name): a signal then no longer ends the run, whose work is done, but is
// held (the first one) for the caller to act on between files.
volatile std::sig_atomic_t REPLACED = 0;
volatile std::sig_atomic_t HELD_SIGNAL = 0;
// The actions the signals had before the handler took them over, once
// for the rest of the process (SIGNALS_TAKEN).
struct sigaction SAVED_ACTIONS[NSIG];
bool SIGNALS_TAKEN = false;

using common::for_ending_signals;

// Gives the signal back its default action and lets it end the process:
// the caller sees the death by that signal (a shell loop stops at Ctrl-C).
[[noreturn]] void die_by(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig);  // not reached: the default action ends the process
}

// Removes the new file and ends the process by the signal. A fault the
// kernel raised strikes again on return, at its own action; every other
// signal, a refused system call's SIGSYS among them, is raised again here,
// so the run never goes on after it. Once the destination has replaced its
// file, a signal is held instead, unless it is such a fault.
extern "C" void on_ending_signal(int sig, siginfo_t* info, void*) {
    const bool fault = common::is_fault(sig) && info && info->si_code > 0;
    if (REPLACED && !fault) {
        if (HELD_SIGNAL == 0) HELD_SIGNAL = sig;
        return;
    }
    if (PENDING_ARMED) unlinkat(PENDING_DIR, PENDING_NAME, 0);
    PENDING_ARMED = 0;
    if (!fault) die_by(sig);
    sigaction(sig, &SAVED_ACTIONS[sig], nullptr);
}

// While the signals are blocked, a new file is never created, renamed or
// removed without the handler knowing. The mask goes back to what it was,
// so a signal the caller blocked stays blocked.
struct SIGNALS_BLOCKED {
    sigset_t before;
    SIGNALS_BLOCKED() {
        sigset_t set;
        sigemptyset(&set);
        for_ending_signals([&](int sig) { sigaddset(&set, sig); });
        sigprocmask(SIG_BLOCK, &set, &before);
    }
    SIGNALS_BLOCKED(const SIGNALS_BLOCKED&) = delete;
    SIGNALS_BLOCKED& operator=(const SIGNALS_BLOCKED&) = delete;
    ~SIGNALS_BLOCKED() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

// Only signals at their default action are taken: one that the caller
// ignores (as under nohup) stays ignored, and one that a harness in the same
// process handles stays its own. They are taken when the first new file is
// made, one call each (the old action comes back from the call that sets
// the new one, and is put back where it was not the default), and kept:
// with no new file pending the handler only gives the signal its old
// action back and raises it again, which ends the process as that action
// would have. A run that makes no file spends no call on them, and --each
// none per file (there were three per signal and file, 154 in all).
void catch_signals() {
    if (SIGNALS_TAKEN) return;
    SIGNALS_TAKEN = true;
    struct sigaction action {};
    action.sa_sigaction = on_ending_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for_ending_signals([&](int sig) { sigaddset(&action.sa_mask, sig); });
    for_ending_signals([&](int sig) {
        struct sigaction& was = SAVED_ACTIONS[sig];
        if (sigaction(sig, &action, &was) != 0) return;
        if ((was.sa_flags & SA_SIGINFO) || was.sa_handler != SIG_DFL) sigaction(sig, &was, nullptr);
    });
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

// A file open for reading as `fd`, of status `st`. A file of size 0 may
// still yield data (the files of /proc): it counts as one of unknown size.
void keep_source(int fd, const struct stat& st, IN_FILE& in) {
    in.handle = fd;
    in.measured = S_ISREG(st.st_mode) && st.st_size > 0;
    in.size = in.measured ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Opens a file to read that is not a folder (a folder opens, but reads
// fail); its status goes to `st`. -1 when it cannot.
int open_for_reading(const std::string& path, struct stat& st, int flags = 0) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Where a name leads: an open folder and a name in it, the links of the
// last part followed (a link to a file that is not there yet leads to where
// that file would be created).
struct PLACE {
    int dir = -1;
    std::string leaf;
    PLACE() = default;
    PLACE(const PLACE&) = delete;
    PLACE& operator=(const PLACE&) = delete;
    ~PLACE() {
        if (dir >= 0) close(dir);
    }
    // Hands the folder over to its next keeper.
    int release() {
        const int d = dir;
        dir = -1;
        return d;
    }
};

// Moves `place` to the folder part of `path`, taken relative to where it
// is, and keeps the last part as its leaf.
bool step_to(PLACE& place, std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const bool here = slash == std::string_view::npos;
    const std::string folder = here ? std::string(".") : std::string(path.substr(0, slash == 0 ? 1 : slash));
    place.leaf = path.substr(here ? 0 : slash + 1);
    const int dir = sys::open_folder(place.dir < 0 ? AT_FDCWD : place.dir, folder.c_str());
    if (place.dir >= 0) close(place.dir);
    place.dir = dir;
    if (dir < 0) return false;
    if (place.leaf.empty() || place.leaf == "." || place.leaf == "..") {
        errno = EISDIR;
        return false;
    }
    return true;
}

// A link is followed only where the kernel would follow it: with
// fs.protected_symlinks, not one that another user planted in a sticky
// folder open to all, whatever it leads to (EACCES where it refuses).
bool find_place(const std::string& name, PLACE& place) {
    if (!step_to(place, name)) return false;
    for (int hop = 0; hop < LINK_HOPS; ++hop) {
        char target[PATH_CAP];
        const ssize_t n = readlinkat(place.dir, place.leaf.c_str(), target, sizeof target - 1);
        if (n < 0) return errno == EINVAL || errno == ENOENT;  // no link: this is the place
        struct stat st;
        if (fstatat(place.dir, place.leaf.c_str(), &st, 0) != 0 && errno == EACCES) return false;
        if (n == 0 || !step_to(place, std::string_view(target, static_cast<std::size_t>(n)))) return false;
    }
    errno = ELOOP;
    return false;
}

// Makes a rename or link in `dir` survive a crash. It comes after the
// rename, which has then been done, so a folder that cannot be opened or
// synced (some file systems say EINVAL) turns nothing into a failure.
void sync_folder(int dir) {
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

// Folders whose renames wait for sync_folders, each once by its identity
// on its file system; when there are more, the older ones are synced.
constexpr std::size_t KEPT_FOLDERS = 8;
struct KEPT_FOLDER {
    int fd;
    dev_t dev;
    ino_t ino;
};
KEPT_FOLDER KEPT[KEPT_FOLDERS];
std::size_t KEPT_COUNT = 0;
bool KEEP_SYNCS = false;

// Leaves the sync of the folder `dir`, which it takes over, to sync_folders.
void keep_folder_sync(int dir) {
    struct stat st;
    if (fstat(dir, &st) != 0) {
        sync_folder(dir);
        close(dir);
        return;
    }
    for (std::size_t i = 0; i < KEPT_COUNT; ++i) {
        if (KEPT[i].dev != st.st_dev || KEPT[i].ino != st.st_ino) continue;
        close(dir);
        return;
    }
    if (KEPT_COUNT == KEPT_FOLDERS) sync_folders();
    KEPT[KEPT_COUNT++] = KEPT_FOLDER{dir, st.st_dev, st.st_ino};
}

// Characters of a new file's name that no file system folds together.
void fill_random(char* p, std::size_t n) {
    static std::uint64_t state = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    state ^= static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(now.tv_sec) ^
             (static_cast<std::uint64_t>(getpid()) << 32);
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        p[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[(state >> 33) % 36];
    }
}

// Whether `name` is one that make_temp_name makes: the prefix and six of
// the characters fill_random draws.
bool is_temp_name(const char* name) {
    constexpr std::size_t PREFIX = sizeof TEMP_PREFIX - 1;
    if (std::strncmp(name, TEMP_PREFIX, PREFIX) != 0 || std::strlen(name) != TEMP_LEN) return false;
    for (std::size_t i = PREFIX; i < TEMP_LEN; ++i)
        if ((name[i] < 'a' || name[i] > 'z') && (name[i] < '0' || name[i] > '9')) return false;
    return true;
}

// Every run holds a lock on its new file from its creation until it is
// renamed or removed, so the lock of a file that is left behind is held by
// no live process. A file system that has no such locks does without.
void lock_new_file(int fd) { (void)flock(fd, LOCK_EX | LOCK_NB); }

// Removes the file `name` in the folder `dir` only when it is surely a new
// file that a run killed between naming and renaming it left behind: a
// regular file of this user with no other name, whose lock no live process
// holds, and still under that name once locked here. A run that made it
// and is alive holds its lock; one whose lock comes after this one's gives
// the name up (open_temp).
void remove_if_left(int dir, const char* name) {
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        sys::same_inode(st, now))
        (void)unlinkat(dir, name, 0);
    close(fd);
}

// The folder swept last, which is not swept again by this process.
struct stat SWEPT {};

// Removes what killed runs left in the folder `dir` before a new file is
// made there; a folder that cannot be listed keeps what it has.
void sweep_leftovers(int dir) {
    struct stat folder;
    if (fstat(dir, &folder) != 0 || sys::same_inode(folder, SWEPT)) return;
    SWEPT = folder;
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(listing))
        if (is_temp_name(entry->d_name)) remove_if_left(dir, entry->d_name);
    closedir(listing);
}

// Makes a new name ".tavo-XXXXXX" in the folder `dir` by `make`, which is
// given the name and says whether it made it (errno EEXIST when the name
// is taken); a signal removes it from then on, until release_temp. The name
// goes to `temp`, which has room for it, so nothing is allocated.
template <class MAKE>
bool make_temp_name(int dir, std::string& temp, MAKE make) {
    std::memcpy(PENDING_NAME, TEMP_PREFIX, sizeof TEMP_PREFIX - 1);
    PENDING_NAME[TEMP_LEN] = '\0';
    bool made = false;
    for (unsigned i = 0; i < TEMP_TRIES && !made; ++i) {
        fill_random(PENDING_NAME + sizeof TEMP_PREFIX - 1, TEMP_RANDOM);
        made = make(static_cast<const char*>(PENDING_NAME));
        if (!made && errno != EEXIST) break;
    }
    PENDING_DIR = dir;
    PENDING_ARMED = made;
    if (made) temp.replace(0, temp.size(), PENDING_NAME, TEMP_LEN);
    return made;
}

// Opens a new file in the folder `dir` with `mode` (which the umask and the
// folder's default ACL narrow). Where the file system can, it has no name
// (`unnamed`) until it is complete, so that even a kill leaves nothing of
// it; elsewhere it is named at once, as make_temp_name does. A folder whose
// names cannot be removed (append-only) gets no such name: EPERM then.
//
// A named file is locked once made; a sweep of another run that locked it
// first will remove it, and another name is taken. A signal held since the
// last destination replaced its file ends the run here, before anything is
// made.
int open_temp(int dir, mode_t mode, std::string& temp, bool& unnamed) {
    sweep_leftovers(dir);
    const SIGNALS_BLOCKED blocked;
    if (HELD_SIGNAL != 0) die_by(HELD_SIGNAL);
    REPLACED = 0;
    catch_signals();
    PENDING_DIR = dir;
    int fd = sys::open_unnamed(dir, mode);
    unnamed = fd >= 0;
    if (unnamed) lock_new_file(fd);
    if (fd < 0 && errno == EOPNOTSUPP) {
        if (sys::append_only(dir))
            errno = EPERM;
        else
            make_temp_name(dir, temp, [&](const char* name) {
                fd = openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
                if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return fd >= 0;
                close(fd);
                fd = -1;
                errno = EEXIST;
                return false;
            });
    }
    return fd;
}

// Lets go of the new file, removing it unless it has been renamed. Once a
// destination has replaced its file, the signals stay taken, so that one
// that comes later is held to the end of the run.
void release_temp(int dir, const std::string& temp) {
    const SIGNALS_BLOCKED blocked;
    if (PENDING_ARMED) unlinkat(dir, temp.c_str(), 0);
    PENDING_ARMED = 0;
}

// Whether `st` is the file open as standard output, which must be written
// where it is: a new file renamed over it would leave standard output on
// the old one.
bool same_as_standard_output(const struct stat& st) {
    struct stat out;
    return fstat(STDOUT_FILENO, &out) == 0 && sys::same_inode(out, st);
}

// Opens a new file in the place of `target` (whose status is `st` when it
// `existed`) that replaces it once complete, reading what it takes over
// from `original` (open on the target, or -1 for none). A folder that
// keeps every name (append-only) takes no replacement: EPERM.
bool open_new_file(PLACE& place, bool existed, const struct stat& st, int original, OUT_FILE& out) {
    if (original >= 0 && !sys::save_attributes(original, out.attributes)) return false;
    if (existed && sys::append_only(place.dir)) {
        errno = EPERM;
        return false;
    }
    out.was = st;
    out.temp.assign(TEMP_LEN, '_');  // room for the name before the file exists
    out.target = place.leaf;
    // A file new to its folder is created as any new file is; a replacement
    // is private until it has the original's permissions.
    const int fd = open_temp(place.dir, existed ? 0600 : 0666, out.temp, out.unnamed);
    // The folder is open, so a new name it refuses as not there (as /proc
    // and /sys do) is a folder that takes no new file, not a file missing.
    if (fd < 0 && errno == ENOENT) errno = EACCES;
    if (fd < 0) return false;
    out.fd = fd;
    out.folder = place.release();
    out.replaces = true;
    out.existed = existed;
    return true;
}

// Gives the complete new file what it takes over from the original: the
// owner where allowed, the attributes (ACL and capabilities among them),
// then the mode, last, so nothing set before can narrow it. The set-user-ID
// bit goes only with the owner, the set-group-ID bit only with the group;
// where the group is another, its bits are those for others, in the mode
// or, with an ACL, in the ACL's entry for the file's group.
void settle(int fd, const struct stat& st, sys::ATTRIBUTES& attributes) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) (void)fchown(fd, st.st_uid, static_cast<gid_t>(-1));
    struct stat now;
    if (fstat(fd, &now) != 0) return;
    const bool owner_kept = now.st_uid == st.st_uid, group_kept = now.st_gid == st.st_gid;
    sys::give_attributes(attributes, fd, group_kept);
    mode_t mode = st.st_mode & (S_ISVTX | 0777);
    if (owner_kept) mode |= st.st_mode & S_ISUID;
    if (group_kept) mode |= st.st_mode & S_ISGID;
    if (!group_kept && !attributes.has_acl) mode = (mode & ~S_IRWXG) | ((mode & S_IRWXO) << 3);
    (void)fchmod(fd, mode);
}

// Whether the file the new one replaces is not as the run found it: another
// file, or the same with another size, modification or change time. A new
// destination is changed when a file has its name now.
bool changed_meanwhile(int dir, const std::string& target, bool existed, const struct stat& was) {
    struct stat st;
    if (fstatat(dir, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return existed || errno != ENOENT;
    return !existed || st.st_dev != was.st_dev || st.st_ino != was.st_ino || st.st_size != was.st_size ||
           st.st_mtim.tv_sec != was.st_mtim.tv_sec || st.st_mtim.tv_nsec != was.st_mtim.tv_nsec ||
           st.st_ctim.tv_sec != was.st_ctim.tv_sec || st.st_ctim.tv_nsec != was.st_ctim.tv_nsec;
}

// Puts the complete new file open as `fd` in the place of its target, as
// one step the handler cannot cut: an unnamed new destination takes its
// name (which fails if a file took it meanwhile); a replacement is renamed
// over the target, an unnamed one right after it is named. Nothing stands
// between those two calls, a kill between which leaves the name, for the
// next run in the folder to remove. From then on a signal is held.
bool put_in_place(int fd, OUT_FILE& out) {
    const SIGNALS_BLOCKED blocked;
    const int dir = out.folder;
    const auto link = [&](const char* name) { return sys::link_unnamed(fd, dir, name); };
    bool ok = false;
    if (out.unnamed && !out.existed)
        ok = link(out.target.c_str());
    else
        ok = (!out.unnamed || make_temp_name(dir, out.temp, link)) &&
             renameat(dir, out.temp.c_str(), dir, out.target.c_str()) == 0;
    if (ok) {
        PENDING_ARMED = 0;
        REPLACED = 1;
    }
    return ok;
}

// Puts the complete new file open as `fd` in its place and closes it, once
// it has what it takes over, is synced (when it replaces a file) and the
// file it replaces is seen unchanged. A copy of the descriptor is closed
// first, which reports all that a close reports (a network file system
// writes the file back then): the descriptor itself, and the lock on the
// file, stay until it is in place, and its own close has nothing left to
// report.
FINISHED close_new_file(int fd, OUT_FILE& out) {
    if (out.existed) settle(fd, out.was, out.attributes);
    FINISHED result = out.existed && fsync(fd) != 0 ? FINISHED::FAILED : FINISHED::DONE;
    const int copy = result == FINISHED::DONE ? dup(fd) : -1;
    if (result == FINISHED::DONE && (copy < 0 || close(copy) != 0)) result = FINISHED::FAILED;
    if (result == FINISHED::DONE && changed_meanwhile(out.folder, out.target, out.existed, out.was))
        result = FINISHED::CHANGED;
    if (result == FINISHED::DONE && !put_in_place(fd, out))
        result = out.unnamed && !out.existed && errno == EEXIST ? FINISHED::CHANGED : FINISHED::FAILED;
    const int error = errno;
    close(fd);
    errno = error;
    return result;
}

// Whether this user may write the file at `place`, of status `st`, as
// opening it for writing with O_CREAT (the shell's ">") would let them: in
// a sticky folder the kernel's fs.protected_regular refuses another user's
// file, even to root, whose new file would be handed to that user.
bool may_write(const PLACE& place, const struct stat& st) {
    if (faccessat(place.dir, place.leaf.c_str(), W_OK, 0) != 0) return false;
    if (!sys::refused_in_sticky(place.dir, st)) return true;
    errno = EACCES;  // as the kernel refuses the open, not what a call before it left
    return false;
}

bool open_directly(const std::string& name, OUT_FILE& out) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    out.fd = fd;
    out.replaces = false;
    return true;
}

// The one destination of a run.
OUT_FILE DESTINATION;

// Takes the destination's record for `open`, which fills it; null when it
// is taken already or `open` fails.
template <class OPEN>
OUT_FILE* take_destination(OPEN open) {
    if (DESTINATION.taken) return nullptr;
    DESTINATION.fd = DESTINATION.folder = -1;
    DESTINATION.replaces = DESTINATION.existed = DESTINATION.unnamed = false;
    DESTINATION.attributes.bytes.clear();
    DESTINATION.attributes.has_acl = false;
    if (!open(DESTINATION)) return nullptr;
    DESTINATION.taken = true;
    return &DESTINATION;
}

}  // namespace

// Standard descriptors that are closed are opened on /dev/null first, so
// that no file opened later takes one of their numbers and gets console
// text. A broken pipe or a file-size limit must not end a run half way: the
// failed write is reported instead.
//
// A run in the same process after one whose destination replaced its file
// starts with no signal held.
void start_run() {
    REPLACED = 0;
    HELD_SIGNAL = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) (void)open("/dev/null", O_RDWR);
    PIPE_IGNORED = std::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
    std::signal(SIGXFSZ, SIG_IGN);
}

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

// Opening without blocking keeps a FIFO with no writer from holding the
// run; it is refused then, as any file that is not a regular one.
bool open_data_file(const std::string& path, IN_FILE& in) {
    struct stat st;
    const int fd = open_for_reading(path, st, O_NONBLOCK);
    if (fd < 0) return false;
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = NOT_REGULAR;
        return false;
    }
    keep_source(fd, st, in);
    return true;
}

// Only a link whose target is gone counts: a target that cannot be read
// for another reason (a loop, a folder it may not enter) is left for the
// open to name.
bool dangling_link(const std::string& path, std::string& target) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    if (stat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
    char text[PATH_CAP];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    if (n <= 0) return false;
    target.assign(text, static_cast<std::size_t>(n));
    return true;
}

// The file is complete on disk before it gets its name, and linkat() gives
// it that name only if no file has it yet, so neither a crash nor a second
// run at the same moment can leave a partial or emptied data file. A name
// that leads to a file already (another run's, or one that is no data file)
// is left as it is.
bool create_file_once(const std::string& name, std::string_view content) {
    PLACE place;
    struct stat st;
    if (!find_place(name, place)) return false;
    if (fstatat(place.dir, place.leaf.c_str(), &st, 0) == 0) return true;
    std::string temp(TEMP_LEN, '_');
    bool unnamed = false;
    const int fd = open_temp(place.dir, 0666, temp, unnamed);
    if (fd < 0) return false;
    bool ok = write_all(fd, content.data(), content.size()) && fsync(fd) == 0;
    // An unnamed file is linked while it is open, a named one once closed.
    if (unnamed) ok = ok && (sys::link_unnamed(fd, place.dir, place.leaf.c_str()) || errno == EEXIST);
    ok = close(fd) == 0 && ok;
    if (!unnamed && ok && linkat(place.dir, temp.c_str(), place.dir, place.leaf.c_str(), 0) != 0 &&
        errno != EEXIST) {
        // No hard links here: a rename that refuses to replace does the same.
        ok = sys::rename_no_replace(place.dir, temp.c_str(), place.leaf.c_str()) || errno == EEXIST;
    }
    release_temp(place.dir, temp);  // removes the temporary name, linked or not
    if (ok) sync_folder(place.dir);
    return ok;
}

// A source that must be a regular file is opened without waiting, so that
// a FIFO with no writer is refused at once; the file it is then reads as
// any file does.
bool open_source(const std::string& name, IN_FILE& in, bool regular_only) {
    struct stat st;
    const int fd = open_for_reading(name, st, regular_only ? O_NONBLOCK : 0);
    if (fd < 0) return false;
    if (regular_only && (!S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        const int error = S_ISREG(st.st_mode) ? errno : NOT_REGULAR;
        close(fd);
        errno = error;
        return false;
    }
    keep_source(fd, st, in);
    if (in.measured) sys::advise_sequential(fd);
    return true;
}

void close_source(IN_FILE& in) {
    if (in.handle >= 0) close(fd_of(in.handle));
    in.handle = -1;
}

long long read_source(IN_FILE& in, void* buf, std::size_t n) { return read_some(fd_of(in.handle), buf, n); }

bool rewind_source(IN_FILE& in) { return lseek(fd_of(in.handle), 0, SEEK_SET) == 0; }

bool identify_file(const std::string& name, FILE_ID& id) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return false;
    id = FILE_ID{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

void give_back_pages(void* p, std::size_t n) { (void)madvise(p, n, MADV_DONTNEED); }

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sys::same_inode(sa, sb);
}

bool is_source(const IN_FILE& in, const std::string& name) {
    struct stat open_st, named;
    return fstat(fd_of(in.handle), &open_st) == 0 && stat(name.c_str(), &named) == 0 &&
           sys::same_inode(open_st, named);
}

namespace {

// A regular file with no other names, or none yet, gets a new file beside
// its real place (links followed). Anything else is written where it is: a
// pipe or device (/dev/stdout among them), standard output, a file with a
// second name, an open file that has no name left (/dev/fd/N), and a file
// of another owner, whom a new file could not keep (and whose folder may
// not let us replace it). One the user may not write is refused, as opening
// it would be; one whose folder takes no new file (or that cannot be read
// for what the new file takes over) is written directly.
//
// Standard output is written through its own descriptor: opening it again
// by name would empty a log the shell opened for appending (>>).
bool open_named(const std::string& name, OUT_FILE& out) {
    struct stat named {};
    const bool named_ok = stat(name.c_str(), &named) == 0;
    if (named_ok && same_as_standard_output(named)) {
        out.fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        out.replaces = false;
        return out.fd >= 0;
    }
    if (named_ok &&
        (!S_ISREG(named.st_mode) || named.st_nlink != 1 ||
         (named.st_uid != geteuid() && geteuid() != 0)))
        return open_directly(name, out);
    PLACE place;
    if (!find_place(name, place)) return open_directly(name, out);
    struct stat st;
    if (fstatat(place.dir, place.leaf.c_str(), &st, 0) != 0)
        return errno == ENOENT ? open_new_file(place, false, st, -1, out) : open_directly(name, out);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || !sys::same_inode(st, named))
        return open_directly(name, out);  // changed meanwhile, or not the file the name leads to
    if (!may_write(place, st)) return false;
    const int original = openat(place.dir, place.leaf.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (original < 0) return open_directly(name, out);
    const bool ok = open_new_file(place, true, st, original, out);
    close(original);
    if (!ok && (errno == EACCES || errno == EPERM)) return open_directly(name, out);
    return ok;
}

// In place the new file's settings are read from the source, which is the
// original itself.
bool open_beside_source(const std::string& name, int source, OUT_FILE& out) {
    PLACE place;
    struct stat st, open_st;
    if (!find_place(name, place) || fstatat(place.dir, place.leaf.c_str(), &st, 0) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = NOT_REGULAR;
        return false;
    }
    if (fstat(source, &open_st) != 0 || !sys::same_inode(open_st, st)) return false;
    if (!may_write(place, st)) return false;
    return open_new_file(place, true, st, source, out);
}

}  // namespace

OUT_FILE* open_destination(const std::string& name) {
    return take_destination([&](OUT_FILE& out) { return open_named(name, out); });
}

OUT_FILE* open_replacement(const std::string& name, const IN_FILE& in) {
    return take_destination([&](OUT_FILE& out) { return open_beside_source(name, fd_of(in.handle), out); });
}

bool write_destination(OUT_FILE& out, const void* buf, std::size_t n) { return write_all(out.fd, buf, n); }

FINISHED finish_destination(OUT_FILE& out) {
    const int fd = out.fd;
    out.fd = -1;
    if (!out.replaces) {
        out.taken = false;
        return close(fd) == 0 ? FINISHED::DONE : FINISHED::FAILED;
    }
    const FINISHED closed = close_new_file(fd, out);
    if (closed != FINISHED::DONE) return closed;
    release_temp(out.folder, out.temp);
    if (out.existed && KEEP_SYNCS) {
        keep_folder_sync(out.folder);
    } else {
        if (out.existed) sync_folder(out.folder);
        close(out.folder);
    }
    out.folder = -1;
    out.replaces = false;
    out.taken = false;
    return FINISHED::DONE;
}

void keep_folder_syncs(bool keep) { KEEP_SYNCS = keep; }

void sync_folders() {
    for (std::size_t i = 0; i < KEPT_COUNT; ++i) {
        sync_folder(KEPT[i].fd);
        close(KEPT[i].fd);
    }
    KEPT_COUNT = 0;
}

void abandon_destination(OUT_FILE& out) {
    out.taken = false;
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    if (!out.replaces) return;
    release_temp(out.folder, out.temp);
    close(out.folder);
    out.folder = -1;
    out.replaces = false;
}

const char* failure_text() { return errno == NOT_REGULAR ? "Not a regular file" : std::strerror(errno); }

bool reader_gone() { return errno == EPIPE; }

bool not_regular() { return errno == NOT_REGULAR; }

int replaced_signal() { return HELD_SIGNAL; }

void end_by_signal(int sig) { die_by(sig); }

// A SIGPIPE that the caller blocks stays pending, and the run ends with the
// status alone.
void end_as_reader_gone() {
    if (PIPE_IGNORED) return;
    std::signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
}

bool is_terminal(STREAM stream) {
    return isatty(stream == STREAM::ERRORS ? STDERR_FILENO : STDOUT_FILENO) == 1;
}

void stream_write(STREAM stream, std::string_view text) {
    (void)write_all(stream == STREAM::ERRORS ? STDERR_FILENO : STDOUT_FILENO, text.data(), text.size());
}

std::string standard_stream_name(STREAM stream) {
    if (stream == STREAM::INPUT) return "/dev/stdin";
    return stream == STREAM::OUTPUT ? "/dev/stdout" : "/dev/stderr";
}

bool is_standard_output(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && same_as_standard_output(st);
}

bool is_standard_error(const std::string& name) {
    struct stat errors, st;
    return fstat(STDERR_FILENO, &errors) == 0 && stat(name.c_str(), &st) == 0 && sys::same_inode(errors, st);
}

}  // namespace tavo::host
