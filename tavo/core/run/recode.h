// The recoding stage: opens NAME_SRC and NAME_DST, prints the file lines and
// the progress bar, and recodes from the selected source codepage to the
// destination's, byte for byte or by letter sequences, into a new file or
// in place.
#pragma once

#include "ini_reader.h"

namespace tavo {

void CYR_RECODE(const SELECTION& selected);
// The same for one file of --each, NAME_SRC in place (NAME_DST names it
// too), shown as one line: "<name> (<codepage> codepage to <codepage>
// codepage): " and "OK.", or "failed." before the error line.
void RECODE_EACH_FILE(const SELECTION& selected);

}  // namespace tavo
