// The recoding stage: opens NAME_SRC and NAME_DST, prints the file lines and
// the progress bar, and recodes from CP_SRC to CP_DST, byte for byte or by
// letter sequences, into a new file or in place.
#pragma once

namespace tavo {

void CYR_RECODE();

}  // namespace tavo
