// The recoding stage: opens NAME_SRC and NAME_DST, prints the file lines and
// the progress bar, and recodes from the selected source codepage to the
// destination's, byte for byte or by letter sequences, into a new file or
// in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "ini_reader.h"

namespace tavo {

// The recoding's buffers, free for other work of the run until a recoding
// begins: what passes through them before (the data file's sections behind
// the selected ones, the start of a file that detection reads) touches no
// memory of its own, where a large file's recoding touches all of them.
constexpr std::size_t RECODE_ROOM_SIZE = std::size_t{306} << 10;
std::span<std::uint8_t, RECODE_ROOM_SIZE> RECODE_ROOM();

void CYR_RECODE(const SELECTION& selected);
// The same for one file of --each, NAME_SRC in place (NAME_DST names it
// too), shown as one line: "<name> (<codepage> codepage to <codepage>
// codepage): " and "OK.", or "failed." before the error line. The lines
// "OK." of files in one folder wait until the next file is in another, a
// file fails or EACH_FILES_DONE, and come once that folder is synced.
void RECODE_EACH_FILE(const SELECTION& selected);
// The line of a file of --each that is not recoded, in its place behind
// the lines waiting.
void EACH_FILE_LINE(const std::string& line);
// The line of a file of --each that a signal kept from being begun:
// "not done." where the result stands.
void EACH_FILE_NOT_DONE(const SELECTION& selected);
// Syncs the folders of the files done and writes their lines.
void EACH_FILES_DONE();
// Puts --each's state back to its program-start values: folders synced at
// once, no line waiting.
void EACH_FILES_FORGET();

}  // namespace tavo
