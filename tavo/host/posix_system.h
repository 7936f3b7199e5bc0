// What the POSIX host needs that each system does its own way; one file per
// system defines these (host_linux.cpp), chosen by the build beside
// host_posix.cpp, which also defines host::program_path there.
#pragma once

#include <sys/stat.h>

#include <vector>

namespace tavo::host::sys {

// Whether two statuses are of one file: the same device and inode, by
// whatever names, links or descriptors they were taken.
inline bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the folder `path` (relative to the folder `at`) only to name files
// in it, which needs no right to read it; -1 when it cannot.
int open_folder(int at, const char* path);

// Gives the file `from` in the folder `dir` the name `to` there only when
// no file has it; false, with errno set, otherwise (EEXIST when one has).
bool rename_no_replace(int dir, const char* from, const char* to);

// Tells the system that the file open as `fd` is read once from start to end.
void advise_sequential(int fd);

// Opens a new file with no name in the folder `dir`, with `mode`; -1 when
// it cannot, errno EOPNOTSUPP where the system or the file system has no
// such files.
int open_unnamed(int dir, mode_t mode);
// Gives the unnamed file open as `fd` the name `name` in the folder `dir`,
// only when no file has it; false, with errno set (EEXIST when one has),
// otherwise.
bool link_unnamed(int fd, int dir, const char* name);
// Whether names in the folder `dir` can be made but never removed or
// replaced (append-only).
bool append_only(int dir);
// Whether the system keeps this user from opening the file of status `st`
// in the folder `dir` for writing with O_CREAT although its permissions
// allow it: another user's file in a sticky folder.
bool refused_in_sticky(int dir, const struct stat& st);

// A file's extended attributes, its access control list among them: each
// name with its terminating 0, the value's length in 4 bytes, the value.
struct ATTRIBUTES {
    std::vector<char> bytes;
    bool has_acl = false;
};
// Reads them from the file open as `fd`; false when memory for them is
// lacking. A file system without attributes gives none.
bool save_attributes(int fd, ATTRIBUTES& saved);
// Sets them on the file open as `fd`, and drops an access control list it
// took from its folder that the original did not have. One the file system
// refuses is left out. Unless `group_kept` (the file has the original's
// group), the list's entry for the file's group is narrowed to that for
// others, in `saved` itself. Allocates nothing.
void give_attributes(ATTRIBUTES& saved, int fd, bool group_kept);

}  // namespace tavo::host::sys
