/*
 * Derives the data file's path by editing a copy of the program's own, and assigns `ini` only on
 * success, so a false return leaves it untouched.
 */
#include "paths.h"

#include <span>

#include "ascii.h"

namespace tavo {

bool DOS_INI_PATH(std::string_view program, std::size_t max_len, std::string& ini) {
    if (program.size() > max_len) return false;
    std::string path(program);
    lower_ascii(path);
    const std::size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return false;
    // The first match counts even inside the name: "C:\EXEC.EXE" gives "c:\ini".
    const std::size_t exe = path.find("exe", slash);
    if (exe == std::string::npos) return false;
    path.replace(exe, std::string::npos, "ini");
    ini = std::move(path);
    return true;
}

bool POSIX_INI_PATH(std::string_view program, std::size_t max_len, std::string& ini) {
    std::string path(program);
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (name == path.size()) return false;
    lower_ascii(std::span(path).subspan(name));
    constexpr std::string_view EXE = ".exe";
    // Strictly longer, so a file named just ".exe" becomes ".exe.ini".
    if (path.size() - name > EXE.size() && path.ends_with(EXE))
        path.replace(path.size() - EXE.size(), EXE.size(), ".ini");
    else
        path += ".ini";
    // Checked last, because appending can add four characters.
    if (path.size() > max_len) return false;
    ini = std::move(path);
    return true;
}

}  // namespace tavo
