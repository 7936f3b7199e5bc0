// A preloaded library for the tests that makes one kind of system call fail
// on a chosen call, so that every failure path of the real program can be
// driven. Set through the environment:
//
//   FAULT_CALL    kinds, separated by ",": open mkstemp read write fsync
//                 close rename link setxattr (open counts open and openat,
//                 rename counts rename, renameat and renameat2, link link
//                 and linkat, setxattr fsetxattr)
//   FAULT_PATH    only calls on paths holding this text count: for path
//                 calls one of their paths, for descriptor calls the path
//                 the descriptor was opened by; "=" before it asks for the
//                 whole path; several texts separated by "|" each count.
//                 An open with O_TMPFILE, which names no file, is an open
//                 of the path "O_TMPFILE"; a linkat from a descriptor
//                 (AT_EMPTY_PATH or /proc/self/fd/N) counts where that
//                 descriptor does. Unset: every path, every descriptor
//                 above 2.
//   FAULT_AT      the counted call that fails first, from 1; unset or 0: none
//   FAULT_TIMES   how many counted calls fail from there on; 0: all (default 1)
//   FAULT_ERRNO   ENOSPC (default), EIO, EDQUOT, EROFS, EACCES, ENOENT,
//                 ENOTSUP or EPERM; or a signal from the kernel at a read,
//                 write or fsync: SIGSYS, the call refused as a sandbox
//                 refuses it, by a seccomp filter that answers that call on
//                 that descriptor; SIGTRAP, a breakpoint just before it (x86).
//                 A program that goes on finds the call failed (ENOSYS)
//   FAULT_STOP    when set to 1, the chosen calls do not fail: each stops
//                 the process (SIGSTOP) and, once it is continued, is made
//                 as usual, so a test can change files at that moment
//   FAULT_NO_TMPFILE  when set to 1, every open with O_TMPFILE fails with
//                 EOPNOTSUPP, uncounted, as on a file system without such
//                 files
//   FAULT_REPORT  a file that receives "calls N injected M signalled S" at
//                 exit, S the calls the kernel raised its signal at
//
// A failed call does nothing, except close, which releases the descriptor
// as the kernel does, and then reports the error. A descriptor's copy (dup)
// counts where the descriptor does.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The processor the filter's system call numbers are those of; 0 where
// this library knows none, and no call is refused.
#if defined(__x86_64__)
constexpr unsigned FILTER_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned FILTER_ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned FILTER_ARCH = 0;
#endif

enum KIND { OPEN, MKSTEMP, READ, WRITE, FSYNC, CLOSE, RENAME, LINK, SETXATTR, KINDS };
constexpr const char* KIND_NAMES[KINDS] = {"open",  "mkstemp", "read", "write",   "fsync",
                                           "close", "rename",  "link", "setxattr"};

struct ERRNO_NAME {
    const char* name;
    int value;
};
constexpr ERRNO_NAME ERRNOS[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EDQUOT", EDQUOT},   {"EROFS", EROFS},
                                 {"EACCES", EACCES}, {"ENOENT", ENOENT}, {"ENOTSUP", ENOTSUP}, {"EPERM", EPERM}};

constexpr int MAX_FD = 1024;

struct CONFIG {
    bool loaded = false;
    bool kinds[KINDS] = {};
    const char* path = nullptr;  // null: every path; else texts separated by "|"
    bool exact = false;
    bool stop = false;
    bool no_tmpfile = false;
    long at = 0;
    long times = 1;
    int error = ENOSPC;
    int signal = 0;  // FAULT_ERRNO=SIGSYS or SIGTRAP
    const char* report = nullptr;
    long calls = 0;
    long injected = 0;
    long signalled = 0;  // calls the kernel raised its signal at
    bool watched[MAX_FD] = {};  // descriptors opened by a path that counts
};

CONFIG config;

void load() {
    if (config.loaded) return;
    config.loaded = true;
    if (const char* list = getenv("FAULT_CALL"))
        for (int k = 0; k < KINDS; ++k) {
            const std::size_t n = strlen(KIND_NAMES[k]);
            for (const char* p = list; (p = strstr(p, KIND_NAMES[k])) != nullptr; p += n)
                if ((p == list || p[-1] == ',') && (p[n] == ',' || p[n] == '\0')) config.kinds[k] = true;
        }
    if (const char* path = getenv("FAULT_PATH"); path && *path) {
        config.exact = path[0] == '=';
        config.path = config.exact ? path + 1 : path;
    }
    if (const char* stop = getenv("FAULT_STOP")) config.stop = strcmp(stop, "1") == 0;
    if (const char* none = getenv("FAULT_NO_TMPFILE")) config.no_tmpfile = strcmp(none, "1") == 0;
    if (const char* at = getenv("FAULT_AT")) config.at = strtol(at, nullptr, 10);
    if (const char* times = getenv("FAULT_TIMES")) config.times = strtol(times, nullptr, 10);
    if (const char* name = getenv("FAULT_ERRNO")) {
        for (const auto& e : ERRNOS)
            if (strcmp(name, e.name) == 0) config.error = e.value;
        if (strcmp(name, "SIGSYS") == 0) config.signal = SIGSYS;
        if (strcmp(name, "SIGTRAP") == 0) config.signal = SIGTRAP;
    }
    config.report = getenv("FAULT_REPORT");
}

template <class FN>
FN real(const char* name) {
    return reinterpret_cast<FN>(dlsym(RTLD_NEXT, name));
}

// Each asks after load(): the first call of the process may come before any
// other has loaded the settings.
bool path_counts(const char* path) {
    load();
    if (!config.path) return true;
    if (!path) return false;
    for (const char* text = config.path;;) {
        const char* end = strchr(text, '|');
        const std::size_t n = end ? static_cast<std::size_t>(end - text) : strlen(text);
        const bool found = config.exact ? strlen(path) == n && strncmp(path, text, n) == 0
                                        : memmem(path, strlen(path), text, n) != nullptr;
        if (found) return true;
        if (!end) return false;
        text = end + 1;
    }
}

bool fd_counts(int fd) {
    load();
    if (!config.path) return fd > 2;
    return fd >= 0 && fd < MAX_FD && config.watched[fd];
}

// Counts a call of `kind` that concerns what the test watches; true when it
// is to fail, with errno set. A stop instead lets the call go on once the
// process is continued.
bool fails(KIND kind, bool concerned) {
    load();
    if (!config.kinds[kind] || !concerned) return false;
    const long n = ++config.calls;
    if (config.at <= 0 || n < config.at || (config.times > 0 && n >= config.at + config.times)) return false;
    ++config.injected;
    if (config.stop) {
        const int saved = errno;
        raise(SIGSTOP);
        errno = saved;
        return false;
    }
    errno = config.error;
    return true;
}

int watch(int fd, const char* path) {
    load();
    if (fd >= 0 && fd < MAX_FD) config.watched[fd] = config.path && path_counts(path);
    return fd;
}

__attribute__((destructor)) void write_report() {
    if (!config.loaded || !config.report) return;
    char text[96];
    const int n = snprintf(text, sizeof text, "calls %ld injected %ld signalled %ld\n", config.calls,
                           config.injected, config.signalled);
    const int fd = real<int (*)(const char*, int, ...)>("open")(config.report, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    (void)!real<ssize_t (*)(int, const void*, size_t)>("write")(fd, text, static_cast<size_t>(n));
    real<int (*)(int)>("close")(fd);
}

// From now on the kernel answers the system call `nr` on the descriptor
// `fd` with SIGSYS (si_code SYS_SECCOMP), as a sandbox's filter does; every
// other call goes through. False when no filter can be installed.
bool refuse_from_now(long nr, int fd) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FILTER_ARCH, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fd), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{sizeof filter / sizeof filter[0], filter};
    return FILTER_ARCH != 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A descriptor call chosen to fail, `nr` on `fd`, with the kernel's signal
// at it first: made under the filter (SIGSYS), or after a breakpoint
// (SIGTRAP, which goes on after the instruction). A program whose handler
// returns finds the call failed, as a refused one has (the value the
// kernel leaves there means nothing).
template <class CALL>
int failed_call(long nr, int fd, CALL call) {
    if (config.signal == 0) return -1;
#if defined(__x86_64__)
    const bool breakpoint = config.signal == SIGTRAP;
#else
    const bool breakpoint = false;
#endif
    const bool refused = config.signal == SIGSYS && refuse_from_now(nr, fd);
    if (breakpoint || refused) {
        ++config.signalled;
        write_report();  // now: the signal may end the process before its exit
        config.report = nullptr;
    }
#if defined(__x86_64__)
    if (breakpoint) asm volatile("int3");
#endif
    if (refused) call();
    errno = ENOSYS;
    return -1;
}

mode_t mode_arg(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// What an open names: a new file without a name has none of its own.
const char* named(const char* path, int flags) { return (flags & O_TMPFILE) == O_TMPFILE ? "O_TMPFILE" : path; }

// Whether an open is refused as by a file system without O_TMPFILE.
bool no_tmpfile(int flags) {
    load();
    if (!config.no_tmpfile || (flags & O_TMPFILE) != O_TMPFILE) return false;
    errno = EOPNOTSUPP;
    return true;
}

// An open that may be made to fail, else the real one, watched.
int open_watched(int (*next)(const char*, int, ...), const char* path, int flags, mode_t mode) {
    if (no_tmpfile(flags) || fails(OPEN, path_counts(named(path, flags)))) return -1;
    return watch(next(path, flags, mode), named(path, flags));
}

// Whether a linkat gives a name to a watched descriptor: the file open as
// `dir` itself, or one named through /proc/self/fd.
bool links_watched(int dir, const char* from, int flags) {
    if ((flags & AT_EMPTY_PATH) && from && from[0] == '\0') return fd_counts(dir);
    constexpr char FD_PATHS[] = "/proc/self/fd/";
    if (!from || strncmp(from, FD_PATHS, sizeof FD_PATHS - 1) != 0) return false;
    return fd_counts(static_cast<int>(strtol(from + sizeof FD_PATHS - 1, nullptr, 10)));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    static const auto next = real<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_arg(flags, args);
    va_end(args);
    return open_watched(next, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static const auto next = real<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_arg(flags, args);
    va_end(args);
    return open_watched(next, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    static const auto next = real<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_arg(flags, args);
    va_end(args);
    if (no_tmpfile(flags) || fails(OPEN, path_counts(named(path, flags)))) return -1;
    return watch(next(dir, path, flags, mode), named(path, flags));
}

int mkstemp(char* tmpl) {
    static const auto next = real<int (*)(char*)>("mkstemp");
    if (fails(MKSTEMP, path_counts(tmpl))) return -1;
    return watch(next(tmpl), tmpl);
}

int mkstemp64(char* tmpl) {
    static const auto next = real<int (*)(char*)>("mkstemp64");
    if (fails(MKSTEMP, path_counts(tmpl))) return -1;
    return watch(next(tmpl), tmpl);
}

ssize_t read(int fd, void* buf, size_t n) {
    static const auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    if (fails(READ, fd_counts(fd))) return failed_call(SYS_read, fd, [&] { (void)!next(fd, buf, n); });
    return next(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (fails(WRITE, fd_counts(fd))) return failed_call(SYS_write, fd, [&] { (void)!next(fd, buf, n); });
    return next(fd, buf, n);
}

int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    if (fails(FSYNC, fd_counts(fd))) return failed_call(SYS_fsync, fd, [&] { (void)!next(fd); });
    return next(fd);
}

int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    if (fails(FSYNC, fd_counts(fd))) return -1;
    return next(fd);
}

// A copy of a watched descriptor is watched too: its close is a close of
// the same file.
int dup(int fd) {
    static const auto next = real<int (*)(int)>("dup");
    const int copy = next(fd);
    if (copy >= 0 && copy < MAX_FD) config.watched[copy] = fd_counts(fd);
    return copy;
}

int close(int fd) {
    static const auto next = real<int (*)(int)>("close");
    const bool failing = fails(CLOSE, fd_counts(fd));
    const int saved = errno;
    if (fd >= 0 && fd < MAX_FD) config.watched[fd] = false;
    const int result = next(fd);
    if (!failing) return result;
    errno = saved;
    return -1;
}

int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    if (fails(RENAME, path_counts(from) || path_counts(to))) return -1;
    return next(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    if (fails(RENAME, path_counts(from) || path_counts(to))) return -1;
    return next(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (fails(RENAME, path_counts(from) || path_counts(to))) return -1;
    return next(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("link");
    if (fails(LINK, path_counts(from) || path_counts(to))) return -1;
    return next(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (fails(LINK, path_counts(from) || path_counts(to) || links_watched(from_dir, from, flags))) return -1;
    return next(from_dir, from, to_dir, to, flags);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    static const auto next = real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
    if (fails(SETXATTR, fd_counts(fd))) return -1;
    return next(fd, name, value, size, flags);
}

}  // extern "C"
