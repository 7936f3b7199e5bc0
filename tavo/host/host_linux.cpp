// The Linux parts of the POSIX host: the program's path through /proc,
// folders opened only to name files in them, a rename that never replaces,
// read-ahead advice, and extended attributes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "host.h"
#include "posix_system.h"

namespace tavo::host {

namespace {

// What the link /proc/self/exe adds to the path of a program file that has
// been deleted while it runs.
constexpr std::string_view DELETED = " (deleted)";
// The access control list, as the kernel keeps it among the attributes.
constexpr const char* ACL_ATTRIBUTE = "system.posix_acl_access";
// Tries at reading attributes that change between their size and their read.
constexpr int ATTRIBUTE_TRIES = 4;

bool same_file_as_running(const std::string& path) {
    struct stat named, running;
    return stat(path.c_str(), &named) == 0 && stat("/proc/self/exe", &running) == 0 &&
           sys::same_inode(named, running);
}

// Reads the attribute `name` of `fd` onto the end of `out`, as its length
// and its value; false when it has gone or keeps changing size.
bool append_value(int fd, const char* name, std::vector<char>& out) {
    for (int i = 0; i < ATTRIBUTE_TRIES; ++i) {
        const ssize_t size = fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return false;
        const std::size_t at = out.size();
        out.resize(at + 4 + static_cast<std::size_t>(size));
        const ssize_t got = fgetxattr(fd, name, out.data() + at + 4, static_cast<std::size_t>(size));
        if (got >= 0) {
            const auto len = static_cast<std::uint32_t>(got);
            std::memcpy(out.data() + at, &len, 4);
            out.resize(at + 4 + len);
            return true;
        }
        out.resize(at);
    }
    return false;
}

}  // namespace

// A program file deleted while it runs is still the program: its path is
// the one it had, and its data file the one beside it.
bool program_path(std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n > 0 && static_cast<std::size_t>(n) >= sizeof buf) errno = ENAMETOOLONG;
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
    path.assign(buf, static_cast<std::size_t>(n));
    if (path.ends_with(DELETED) && !same_file_as_running(path)) path.resize(path.size() - DELETED.size());
    return true;
}

int sys::open_folder(int at, const char* path) { return openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC); }

bool sys::rename_no_replace(int dir, const char* from, const char* to) {
    return renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0;
}

void sys::advise_sequential(int fd) { (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool sys::save_attributes(int fd, ATTRIBUTES& saved) {
    try {
        std::vector<char> names;
        for (int i = 0; i < ATTRIBUTE_TRIES; ++i) {
            const ssize_t size = flistxattr(fd, nullptr, 0);
            if (size <= 0) return true;  // none, or none that this file system keeps
            names.resize(static_cast<std::size_t>(size));
            const ssize_t got = flistxattr(fd, names.data(), names.size());
            if (got >= 0) {
                names.resize(static_cast<std::size_t>(got));
                break;
            }
            names.clear();
        }
        for (std::size_t at = 0; at < names.size();) {
            const char* name = names.data() + at;
            const std::size_t len = strnlen(name, names.size() - at);
            at += len + 1;
            const std::size_t start = saved.bytes.size();
            saved.bytes.insert(saved.bytes.end(), name, name + len);
            saved.bytes.push_back('\0');
            if (!append_value(fd, name, saved.bytes)) {
                saved.bytes.resize(start);
                continue;
            }
            saved.has_acl = saved.has_acl || std::strcmp(name, ACL_ATTRIBUTE) == 0;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void sys::give_attributes(const ATTRIBUTES& saved, int fd) {
    if (!saved.has_acl) (void)fremovexattr(fd, ACL_ATTRIBUTE);
    const char* p = saved.bytes.data();
    const char* end = p + saved.bytes.size();
    while (p < end) {
        const char* name = p;
        p += std::strlen(name) + 1;
        std::uint32_t len;
        std::memcpy(&len, p, 4);
        p += 4;
        (void)fsetxattr(fd, name, p, len, 0);
        p += len;
    }
}

}  // namespace tavo::host
