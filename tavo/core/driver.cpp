#include "driver.h"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "cmd_params.h"
#include "console.h"
#include "default_ini.h"
#include "detect_run.h"
#include "error.h"
#include "host.h"
#include "ini_reader.h"
#include "recode.h"
#include "run_state.h"
#include "select.h"

namespace tavo {

namespace {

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

// The screen a long option asks for; the list is selection's, read from
// the data file `ini`.
void show_long_option(LONG_WORD word, const std::string& ini) {
    if (word == LONG_WORD::HELP) HELP_SCREEN();
    if (word == LONG_WORD::LIST) LIST_SCREEN(ini);
    if (word == LONG_WORD::VERSION) throw RUN_SCREEN_SHOWN{};  // the banner is the version
}

// The stages after the data-file path is known, each once, in order. A
// user's own data file is only read: tavo never creates one there.
void run_stages(int argc, const char* const* argv, const std::string& ini, bool user_file) {
    STAGE = REASON::CREATE_INI;
    if (!open_dos_file(INI_FIL, ini)) {
        if (user_file) ERROR_EXIT(REASON::CREATE_INI);
        CREATE_INIFILE(ini);
    }
    const std::string_view lead = argc > 1 ? argv[1] : "";
    STAGE = REASON::WRONG_INI;
    // The check reads the file from its start, so a broken [default] is one of its findings.
    if (lead == "--check") CHECK_SCREEN(argc - 2, argv + 2, ini);
    DEFAULT_PARAMS();
    if (lead == "--detect") DETECT_SCREEN(argc - 2, argv + 2);
    show_long_option(LONG_OPTION(argc, argv), ini);
    const bool automatic = lead == "--auto";
    const std::vector<const char*> auto_args = automatic ? AUTO_ARGUMENTS(argc, argv)
                                                         : std::vector<const char*>{};
    STAGE = REASON::INVALID_PARAMS;
    if (automatic)
        CMD_PARAMS(static_cast<int>(auto_args.size()), auto_args.data());
    else
        CMD_PARAMS(argc, argv);
    // Standard output as the destination carries the recoded text alone.
    CONSOLE_ROUTE(host::is_standard_output(NAME_DST));
    STAGE = REASON::WRONG_INI;
    SELECTED_RECORDS records;
    if (automatic)
        AUTO_CODEPAGES(&records.first, &records.second);
    else
        GET_CODEPAGES(&records.first, &records.second);
    close_dos_text(INI_FIL);
    STAGE = REASON::OPEN_SOURCE;
    CYR_RECODE();
    CONSOLE_WRITE("\nOK.\n");
}

// Runs `stages`, turning a screen into status 0 and a failure into its
// error line and status 1.
template <class STAGES>
int run_guarded(STAGES stages) {
    RESET_RUN_STATE();
    host::start_run();
    STAGE = REASON::FIND_EXE;
    CONSOLE_START();
    int status = 0;
    try {
        try {
            CONSOLE_WRITE(BANNER);
            stages();
        } catch (const std::exception&) {  // no memory: unwound like any failure, never an abort
            ERROR_EXIT(STAGE);
        }
    } catch (const RUN_SCREEN_SHOWN& shown) {
        CONSOLE_ROUTE(false);
        status = shown.status;
    } catch (const RUN_FAILED& failed) {
        ERROR_LINE(failed.reason, failed.cause);
        status = 1;
    }
    close_dos_text(INI_FIL);
    return status;
}

}  // namespace

void ERROR_EXIT(REASON reason) { throw RUN_FAILED{reason, {}}; }

void ERROR_EXIT(REASON reason, std::string cause) { throw RUN_FAILED{reason, std::move(cause)}; }

int RUN(int argc, const char* const* argv) {
    return run_guarded([&] {
        std::string program, ini, user;
        if (!host::program_path(program) || !host::ini_path(program, ini))
            ERROR_EXIT(REASON::FIND_EXE);
        if (host::user_ini_path(ini, user)) return run_stages(argc, argv, user, true);
        run_stages(argc, argv, ini, false);
    });
}

int RUN_WITH_INI(int argc, const char* const* argv, const std::string& ini) {
    return run_guarded([&] { run_stages(argc, argv, ini, false); });
}

}  // namespace tavo
