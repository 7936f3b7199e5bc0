/*
 * Holds the state that a run's stages share, as plain globals.
 */
#include "run_state.h"

namespace tavo {

std::string NAME_SRC;
std::string NAME_DST;
bool STRICT = false;
REASON STAGE = REASON::FIND_EXE;
SECTIONS_LISTS SECTIONS;

void RESET_RUN_STATE() {
    NAME_SRC.clear();
    NAME_DST.clear();
    close_dos_text(INI_FIL);
    STRICT = false;
    // Only the count is zeroed here; the lists' contents are not touched.
    SECTIONS.count = 0;
}

}  // namespace tavo
