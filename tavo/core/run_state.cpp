/*
 * Gives the shared globals their storage and start values, which the reset must match.
 */
#include "run_state.h"

namespace tavo {

CODEPAGE* CP_SRC = nullptr;
CODEPAGE* CP_DST = nullptr;
char PARAM_SRC[ID_LEN + 1] = {};
char PARAM_DST[ID_LEN + 1] = {};
std::string NAME_SRC;
std::string NAME_DST;
DOS_TEXT INI_FIL;
bool STRICT = false;

void RESET_RUN_STATE() {
    // Drops only the pointers; the records themselves are not freed.
    CP_SRC = CP_DST = nullptr;
    PARAM_SRC[0] = PARAM_DST[0] = '\0';
    NAME_SRC.clear();
    NAME_DST.clear();
    close_dos_text(INI_FIL);
    STRICT = false;
}

}  // namespace tavo
