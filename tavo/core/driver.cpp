#include "driver.h"

#include <exception>
#include <string>

#include "cmd_params.h"
#include "default_ini.h"
#include "error.h"
#include "host.h"
#include "ini_reader.h"
#include "recode.h"
#include "run_state.h"
#include "select.h"

namespace tavo {

namespace {

constexpr std::string_view BANNER =
    "TaVO v1.11 - recoder of Cyrillic text files between codepages\n"
    "Free software, given as it is, with no warranty of any kind.\n"
    "\n";

// The two records that selection reads sections into; CP_SRC and CP_DST
// point into them, and are cleared when they go.
struct SELECTED_RECORDS {
    CODEPAGE first{}, second{};
    SELECTED_RECORDS() = default;
    SELECTED_RECORDS(const SELECTED_RECORDS&) = delete;
    SELECTED_RECORDS& operator=(const SELECTED_RECORDS&) = delete;
    ~SELECTED_RECORDS() { CP_SRC = CP_DST = nullptr; }
};

// The reason a run ends with when memory runs out: that of the stage under
// way. The recoding takes its buffers before it creates any file.
REASON STAGE = REASON::FIND_EXE;

// The stages after the data-file path is known, each once, in order.
void run_stages(int argc, const char* const* argv, const std::string& ini) {
    STAGE = REASON::CREATE_INI;
    if (!host::open_ini(INI_FIL, ini)) CREATE_INIFILE(ini);
    STAGE = REASON::WRONG_INI;
    DEFAULT_PARAMS();
    STAGE = REASON::INVALID_PARAMS;
    CMD_PARAMS(argc, argv);
    STAGE = REASON::WRONG_INI;
    SELECTED_RECORDS records;
    GET_CODEPAGES(&records.first, &records.second);
    host::close_ini(INI_FIL);
    STAGE = REASON::OPEN_SOURCE;
    CYR_RECODE();
    host::console_write("\nOK.\n");
}

// Runs `stages`, turning a screen into status 0 and a failure into its
// error line and status 1.
template <class STAGES>
int run_guarded(STAGES stages) {
    RESET_RUN_STATE();
    host::start_run();
    STAGE = REASON::FIND_EXE;
    int status = 0;
    try {
        host::console_write(BANNER);
        try {
            stages();
        } catch (const std::exception&) {  // no memory: unwound like any failure, never an abort
            ERROR_EXIT(STAGE);
        }
    } catch (const RUN_SCREEN_SHOWN&) {
        status = 0;
    } catch (const RUN_FAILED& failed) {
        host::console_write("Error: ");
        host::console_write(reason_text(failed.reason));
        host::console_write(".\n");
        status = 1;
    }
    host::close_ini(INI_FIL);
    return status;
}

}  // namespace

void ERROR_EXIT(REASON reason) { throw RUN_FAILED{reason}; }

int RUN(int argc, const char* const* argv) {
    return run_guarded([&] {
        std::string program, ini;
        if (!host::program_path(program) || !host::ini_path(program, ini))
            ERROR_EXIT(REASON::FIND_EXE);
        run_stages(argc, argv, ini);
    });
}

int RUN_WITH_INI(int argc, const char* const* argv, const std::string& ini) {
    return run_guarded([&] { run_stages(argc, argv, ini); });
}

}  // namespace tavo
