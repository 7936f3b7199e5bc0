#include "driver.h"

#include <exception>
#include <string>

#include "cmd_params.h"
#include "console.h"
#include "default_ini.h"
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

// Memory that ran out, with no name to give: the system's words are not
// to be had without more of it.
[[noreturn]] void out_of_memory() { ERROR_EXIT(STAGE, "", "out of memory"); }

// The screen a report asks for; the list is selection's, read from the
// data file `ini`, and so is the list on the help screen.
void show_report(LONG_WORD word, const std::string& ini) {
    if (word == LONG_WORD::HELP) LONG_HELP_SCREEN(ini, CODEPAGE_LIST());
    if (word == LONG_WORD::LIST) LIST_SCREEN(ini);
    if (word == LONG_WORD::VERSION) throw RUN_SCREEN_SHOWN{};  // the banner is the version
}

// The files behind --each, each in place, one after the other; one that
// fails has its error line and the others are still recoded. The status
// is 1 when any failed.
int run_each(int argc, const char* const* argv) {
    const int first = EACH_PARAMS(argc, argv);
    bool to_errors = false;
    for (int i = first; i < argc; ++i) to_errors = to_errors || host::is_standard_output(argv[i]);
    CONSOLE_ROUTE(to_errors);
    STAGE = REASON::WRONG_INI;
    SELECTED_RECORDS records;
    GET_CODEPAGES(&records.first, &records.second);
    close_dos_text(INI_FIL);
    int status = 0;
    for (int i = first; i < argc; ++i) {
        STAGE = REASON::OPEN_SOURCE;
        try {
            try {
                NAME_SRC = NAME_DST = argv[i];
                RECODE_EACH_FILE();
            } catch (const std::exception&) {
                out_of_memory();
            }
        } catch (const RUN_FAILED& failed) {
            ERROR_LINE(failed.reason, failed.cause.view());
            status = 1;
        }
    }
    return status;
}

// The stages after the data-file path is known, each once, in order. A
// user's own data file is only read: tavo never creates one there.
int run_stages(int argc, const char* const* argv, const std::string& ini, bool user_file) {
    STAGE = REASON::CREATE_INI;
    if (!open_dos_file(INI_FIL, ini)) {
        if (user_file) ERROR_EXIT(REASON::CREATE_INI, ini, host::failure_text());
        CREATE_INIFILE(ini);
    }
    STAGE = REASON::WRONG_INI;
    DEFAULT_PARAMS();
    const LONG_OPTIONS options = LONG_OPTION(argc, argv);
    if (options.quiet) CONSOLE_SILENCE();
    show_report(options.report, ini);
    // The command line proper follows the long options; its first word
    // stands where the program's own path stood.
    argc -= options.used;
    argv += options.used;
    STAGE = REASON::INVALID_PARAMS;
    if (options.each) return run_each(argc, argv);
    CMD_PARAMS(argc, argv);
    // Standard output as the destination carries the recoded text alone.
    CONSOLE_ROUTE(host::is_standard_output(NAME_DST));
    STAGE = REASON::WRONG_INI;
    SELECTED_RECORDS records;
    GET_CODEPAGES(&records.first, &records.second);
    close_dos_text(INI_FIL);
    STAGE = REASON::OPEN_SOURCE;
    CYR_RECODE();
    CONSOLE_WRITE("\nOK.\n");
    return 0;
}

// Runs `stages`, turning a screen into status 0, a failure into its error
// line and status 1, and a pipe whose reader has gone into the status of
// an end by SIGPIPE.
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
            status = stages();
        } catch (const std::exception&) {  // no memory: unwound like any failure, never an abort
            out_of_memory();
        }
    } catch (const RUN_SCREEN_SHOWN&) {
        CONSOLE_ROUTE(false);
        status = 0;
    } catch (const RUN_FAILED& failed) {
        ERROR_LINE(failed.reason, failed.cause.view());
        status = 1;
    } catch (const RUN_READER_GONE&) {
        status = host::READER_GONE_STATUS;
    }
    CONSOLE_END();
    close_dos_text(INI_FIL);
    return status;
}

}  // namespace

void ERROR_EXIT(REASON reason) { throw RUN_FAILED{reason, {}}; }

void ERROR_EXIT(REASON reason, const CAUSE& cause) { throw RUN_FAILED{reason, cause}; }

void ERROR_EXIT(REASON reason, std::string_view name, std::string_view why) {
    CAUSE cause;
    if (!name.empty()) cause.add(name).add(": ");
    ERROR_EXIT(reason, cause.add(why));
}

// The program's own end by SIGPIPE comes once the run has put everything
// right, as the run's end by any signal does.
int RUN(int argc, const char* const* argv) {
    const int status = run_guarded([&] {
        std::string program, ini, user;
        if (!host::program_path(program))
            ERROR_EXIT(REASON::FIND_EXE, argc > 0 ? argv[0] : "", host::failure_text());
        if (!host::ini_path(program, ini))
            ERROR_EXIT(REASON::FIND_EXE, program, "no data file can be named after it");
        if (host::user_ini_path(ini, user)) return run_stages(argc, argv, user, true);
        return run_stages(argc, argv, ini, false);
    });
    if (status == host::READER_GONE_STATUS) host::end_as_reader_gone();
    return status;
}

int RUN_WITH_INI(int argc, const char* const* argv, const std::string& ini) {
    return run_guarded([&] { return run_stages(argc, argv, ini, false); });
}

}  // namespace tavo
