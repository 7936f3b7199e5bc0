// The Linux parts of the POSIX host: the program's path through /proc,
// folders opened only to name files in them, a rename that never replaces,
// read-ahead advice, files that have no name until they are complete,
// append-only folders, the kernel's protection of sticky folders, and
// extended attributes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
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
// been deleted while it runs, or of one that is no file in a folder: a
// memfd's path is this prefix and its name, in the root folder.
constexpr std::string_view DELETED = " (deleted)";
constexpr std::string_view MEMFD = "memfd:";
// Where the kernel's protection of other users' files in sticky folders is
// set: 0 off, 1 in folders writable by all, 2 also by their group.
constexpr const char* PROTECTED_REGULAR = "/proc/sys/fs/protected_regular";
// The access control list, as the kernel keeps it among the attributes.
constexpr const char* ACL_ATTRIBUTE = "system.posix_acl_access";
// Tries at reading attributes that change between their size and their read.
constexpr int ATTRIBUTE_TRIES = 4;

bool same_file_as_running(const std::string& path) {
    struct stat named, running;
    return stat(path.c_str(), &named) == 0 && stat("/proc/self/exe", &running) == 0 &&
           sys::same_inode(named, running);
}

// Whether the folder of the full path `path` is on the running program's
// file system, as that of a program file deleted while it runs is; the
// root folder never holds a memfd.
bool folder_holds_running(const std::string& path) {
    struct stat folder, running;
    return path.starts_with('/') && stat(path.substr(0, path.rfind('/') + 1).c_str(), &folder) == 0 &&
           S_ISDIR(folder.st_mode) && stat("/proc/self/exe", &running) == 0 && folder.st_dev == running.st_dev;
}

// The level of protected_regular; where it cannot be read, 1: refusing
// there is the safe side.
int protected_regular_level() {
    char level = '1';
    const int fd = open(PROTECTED_REGULAR, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    if (read(fd, &level, 1) != 1) level = '1';
    close(fd);
    return level - '0';
}

// The access control list's value, as the kernel keeps it: a 4-byte
// version, then entries of 8 bytes, each a 2-byte tag, 2 bytes of
// permissions and a 4-byte id, little-endian.
constexpr std::size_t ACL_HEAD = 4, ACL_ENTRY = 8;
constexpr unsigned ACL_GROUP_OBJ = 0x04, ACL_OTHER = 0x20;

unsigned acl_tag(const char* entry) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry);
    return bytes[0] | static_cast<unsigned>(bytes[1]) << 8;
}

// Gives the entry for the file's group the permissions of that for others.
void narrow_group_entry(char* value, std::size_t len) {
    char* group = nullptr;
    const char* other = nullptr;
    for (std::size_t at = ACL_HEAD; at + ACL_ENTRY <= len; at += ACL_ENTRY) {
        if (acl_tag(value + at) == ACL_GROUP_OBJ) group = value + at;
        if (acl_tag(value + at) == ACL_OTHER) other = value + at;
    }
    if (group && other) std::memcpy(group + 2, other + 2, 2);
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
// the one it had, and its data file the one beside it. A program that is
// no file in a folder (a memfd) has no path; `path` is then the name it
// runs under, for the user's own data file.
bool program_path(std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
    path.assign(buf, static_cast<std::size_t>(n));
    if (!path.ends_with(DELETED) || same_file_as_running(path)) return true;
    path.resize(path.size() - DELETED.size());
    if (folder_holds_running(path)) return true;
    path.erase(0, path.rfind('/') + 1);
    if (path.starts_with(MEMFD)) path.erase(0, MEMFD.size());
    return false;
}

int sys::open_folder(int at, const char* path) { return openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC); }

bool sys::rename_no_replace(int dir, const char* from, const char* to) {
    return renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0;
}

void sys::advise_sequential(int fd) { (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

// Kernels before 3.11 take O_TMPFILE for a folder opened for writing
// (EISDIR); a file system without such files says EOPNOTSUPP.
int sys::open_unnamed(int dir, mode_t mode) {
    const int fd = openat(dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
    return fd;
}

// Through /proc, as any user may; where /proc is not there, by the
// descriptor itself, which needs CAP_DAC_READ_SEARCH.
bool sys::link_unnamed(int fd, int dir, const char* name) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW) == 0) return true;
    return errno == ENOENT && linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0;
}

bool sys::append_only(int dir) {
    struct statx st;
    return statx(dir, "", AT_EMPTY_PATH, 0, &st) == 0 && (st.stx_attributes_mask & STATX_ATTR_APPEND) &&
           (st.stx_attributes & STATX_ATTR_APPEND);
}

// As the kernel checks an open with O_CREAT, root included: in a sticky
// folder writable by all (or, at level 2, by its group), a file owned by
// neither this user nor the folder's owner.
bool sys::refused_in_sticky(int dir, const struct stat& st) {
    struct stat folder;
    if (!S_ISREG(st.st_mode) || fstat(dir, &folder) != 0 || !(folder.st_mode & S_ISVTX)) return false;
    if (st.st_uid == folder.st_uid || st.st_uid == geteuid()) return false;
    const int level = protected_regular_level();
    return (level >= 1 && (folder.st_mode & S_IWOTH)) || (level >= 2 && (folder.st_mode & S_IWGRP));
}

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

void sys::give_attributes(ATTRIBUTES& saved, int fd, bool group_kept) {
    if (!saved.has_acl) (void)fremovexattr(fd, ACL_ATTRIBUTE);
    char* p = saved.bytes.data();
    const char* end = p + saved.bytes.size();
    while (p < end) {
        const char* name = p;
        p += std::strlen(name) + 1;
        std::uint32_t len;
        std::memcpy(&len, p, 4);
        p += 4;
        if (!group_kept && std::strcmp(name, ACL_ATTRIBUTE) == 0) narrow_group_entry(p, len);
        (void)fsetxattr(fd, name, p, len, 0);
        p += len;
    }
}

}  // namespace tavo::host
