// What the POSIX host needs that each system does its own way; one file per
// system defines these (host_linux.cpp), chosen by the build beside
// host_posix.cpp, which also defines host::program_path there.
#pragma once

namespace tavo::host::sys {

// Gives the file at `from` the name `to` only when no file has that name;
// false, with errno set, otherwise (EEXIST when one has).
bool rename_no_replace(const char* from, const char* to);

// Tells the system that the file open as `fd` is read once from start to end.
void advise_sequential(int fd);

}  // namespace tavo::host::sys
