#include "driver.h"

#include <cstdlib>
#include <exception>
#include <new>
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

// Room for the exceptions that end a run, taken before anything can throw
// and given back just before the first throw: an exception's own storage
// comes from the heap, and a throw that cannot have it aborts the process.
// A run that cannot take the room (under a tight limit of address space)
// ends at once with its error line, throwing nothing.
constexpr std::size_t EXCEPTION_ROOM = std::size_t{16} << 10;
void* ROOM = nullptr;

void give_room_back() {
    std::free(ROOM);
    ROOM = nullptr;
}

// Memory ran out: the room is given back for the exception that says so.
void out_of_memory() {
    give_room_back();
    throw std::bad_alloc();
}

// The screen a long option asks for; the list is selection's, read from
// the data file `ini`.
void show_long_option(LONG_WORD word, const std::string& ini) {
    if (word == LONG_WORD::HELP) HELP_SCREEN();
    if (word == LONG_WORD::LIST) LIST_SCREEN(ini);
    if (word == LONG_WORD::VERSION) SCREEN_EXIT();  // the banner is the version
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
    // Standard output as the destination carries the recoded text alone;
    // standard error as the destination too carries no console text at all.
    if (host::is_standard_error(NAME_DST))
        CONSOLE_SILENCE();
    else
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
    ROOM = std::malloc(EXCEPTION_ROOM);
    if (!ROOM) {
        ERROR_LINE(STAGE);
        return 1;
    }
    const std::new_handler before = std::set_new_handler(out_of_memory);
    int status = 0;
    try {
        try {
            CONSOLE_START();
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
    std::set_new_handler(before);
    give_room_back();
    return status;
}

}  // namespace

void ERROR_EXIT(REASON reason) {
    give_room_back();
    throw RUN_FAILED{reason, {}};
}

// The second line is made whole here, while the room is still held, so
// that writing it takes no memory.
void ERROR_EXIT(REASON reason, std::string cause) {
    cause = "tavo: " + cause + "\n";
    give_room_back();
    throw RUN_FAILED{reason, std::move(cause)};
}

void SCREEN_EXIT(int status) {
    give_room_back();
    throw RUN_SCREEN_SHOWN{status};
}

int RUN(int argc, const char* const* argv) {
    return run_guarded([&] {
        // A program that is no file in a folder has no data file beside it:
        // only the user's own serves it, found by the name it runs under.
        std::string program, ini, user;
        const bool found = host::program_path(program);
        if (!host::ini_path(program, ini)) ERROR_EXIT(REASON::FIND_EXE);
        if (host::user_ini_path(ini, user)) return run_stages(argc, argv, user, true);
        if (!found) ERROR_EXIT(REASON::FIND_EXE);
        run_stages(argc, argv, ini, false);
    });
}

int RUN_WITH_INI(int argc, const char* const* argv, const std::string& ini) {
    return run_guarded([&] { run_stages(argc, argv, ini, false); });
}

}  // namespace tavo
