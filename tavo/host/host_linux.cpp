// The Linux parts of the POSIX host: the program's path through /proc, a
// rename that never replaces, and read-ahead advice.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <string>

#include "host.h"
#include "posix_system.h"

namespace tavo::host {

bool program_path(std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
    path.assign(buf, static_cast<std::size_t>(n));
    return true;
}

bool sys::rename_no_replace(const char* from, const char* to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
}

void sys::advise_sequential(int fd) { (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

}  // namespace tavo::host
