// The recoding stage: opens NAME_SRC and NAME_DST, prints the file lines and
// the progress bar, and recodes from CP_SRC to CP_DST, byte for byte or by
// letter sequences, into a new file or in place.
#pragma once

namespace tavo {

void CYR_RECODE();
// The same for one file of --each, NAME_SRC in place (NAME_DST names it
// too), shown as one line: "<name> (<codepage> codepage to <codepage>
// codepage): " and "OK.", or "failed." before the error line.
void RECODE_EACH_FILE();

}  // namespace tavo
