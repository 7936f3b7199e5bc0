// Where the data file lies, derived from the program's own path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

constexpr std::size_t DOS_PATH_LEN = 79;  // characters of a DOS path

// The DOS rule: the whole path lower-cased, the first "exe" after the last
// backslash replaced by "ini", the rest dropped. False when there is no such
// "exe" or the path has more than `max_len` characters.
bool DOS_INI_PATH(std::string_view program, std::size_t max_len, std::string& ini);

// The rule for case-sensitive file systems: the directory kept as it is,
// the file name lower-cased, a trailing ".exe" made ".ini", or ".ini"
// appended. False when the result has more than `max_len` characters.
bool POSIX_INI_PATH(std::string_view program, std::size_t max_len, std::string& ini);

}  // namespace tavo
