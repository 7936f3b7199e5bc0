// The default data file, written when the program finds none beside itself:
// four codepages (a Latin transliteration, DOS 866, Windows 1251, KOI8-R)
// and the default direction Windows 1251 to DOS 866.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

constexpr std::size_t DEFAULT_INI_LINES = 37;
constexpr std::size_t DEFAULT_INI_SIZE = 1526;  // on disk, CR LF line ends

// The default data file as it goes to disk: every line ended by CR LF.
std::string DEFAULT_INI_TEXT();

// Writes the default data file at path and leaves INI_FIL open on it,
// positioned at its start; "can't create .ini file" when that fails.
void CREATE_INIFILE(const std::string& path);

}  // namespace tavo
