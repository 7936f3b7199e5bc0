#include "driver.h"

#include <algorithm>
#include <cstdint>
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
#include "engine.h"
#include "error.h"
#include "guard.h"
#include "host.h"
#include "ini_reader.h"
#include "recode.h"
#include "run_state.h"
#include "screens.h"
#include "select.h"
#include "shown.h"

namespace tavo {

namespace {

// The two records that selection reads sections into, kept out of the
// stack, which may not grow under a tight address-space limit; every
// section read fills all of a record. A run's selection points into them.
CODEPAGE FIRST_RECORD, SECOND_RECORD;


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

// A failure to get memory, with no name to give: the system's words are
// not to be had without more of it.
[[noreturn]] void no_memory() { ERROR_EXIT(STAGE, "", "out of memory"); }

// The screen a report asks for, once [default] is read into `defaults`;
// the lists are selection's, read from the data file `ini`. A report that
// takes files finds them in argv[1..argc).
void show_report(LONG_WORD word, int argc, const char* const* argv, const std::string& ini,
                 const SELECTION& defaults) {
    if (word == LONG_WORD::HELP) LONG_HELP_SCREEN(ini, CODEPAGE_LIST(), defaults);
    if (word == LONG_WORD::LIST) LIST_SCREEN(ini);
    if (word == LONG_WORD::DETECT) DETECT_SCREEN(argc - 1, argv + 1);
    if (word == LONG_WORD::VERSION) SCREEN_EXIT();  // the banner is the version
}

// Selection, which closes the data file once it is done with it. A run in
// place under the guard keeps the lists of the sections selection reads,
// and the guard reads on behind them in the same reading: the data file is
// read once. One file reads on only where it needs judging (a file of ASCII
// alone reads no further than selection); --each reads on at once, and the
// guard builds its detector for all the files. The lists, and the record
// the sections behind pass through, stay in the recoding's buffers until
// the guard has built its detector from them, behind the start of the file
// that the guard reads ahead there: they are touched where a large file's
// recoding touches them anyway. A run into another file never pays for
// the guard; one in place that is not foreseen here (a name of the
// source's own descriptor) has the guard read the data file itself.
struct SELECTION_ROOM {
    std::uint8_t ahead[GUARD_AHEAD_SIZE];
    CODEPAGE behind;
    SECTIONS_LISTS every;
};
static_assert(sizeof(SELECTION_ROOM) <= RECODE_ROOM_SIZE);

enum class IN_PLACE { NO, ONE_FILE, EACH_FILE };

SELECTION select_codepages(const SELECTION& asked, IN_PLACE in_place) {
    if (in_place == IN_PLACE::NO || !GUARD_IS_ON()) {
        const SELECTION selected = GET_CODEPAGES(asked, &FIRST_RECORD, &SECOND_RECORD);
        close_dos_text(INI_FIL);
        return selected;
    }
    auto* room = new (RECODE_ROOM().data()) SELECTION_ROOM;
    const SELECTION selected = GET_CODEPAGES(asked, &FIRST_RECORD, &SECOND_RECORD, &room->every);
    if (in_place == IN_PLACE::ONE_FILE) {
        GUARD_SECTIONS_SO_FAR(room->every, room->behind);
        return selected;
    }
    READ_ON_SECTIONS(room->every, room->behind);
    close_dos_text(INI_FIL);
    if (!ROOM) ROOM = std::malloc(EXCEPTION_ROOM);  // a fault behind the selected sections gave it back
    STAGE = REASON::OPEN_SOURCE;  // the guard's memory, as the recoding's
    GUARD_SECTIONS(room->every.read());
    if (!ROOM) ROOM = std::malloc(EXCEPTION_ROOM);  // memory that ran out there gave it back
    return selected;
}

// The signal that stopped --each between files, which ends the run once
// its lines are written; 0 for none.
int STOPPED_BY = 0;

// Routes the console for the files argv[first..argc), each a destination.
void route_for(int first, int argc, const char* const* argv) {
    bool to_errors = false, silent = false;
    for (int i = first; i < argc; ++i) {
        to_errors = to_errors || host::is_standard_output(argv[i]);
        silent = silent || host::is_standard_error(argv[i]);
    }
    if (silent)
        CONSOLE_SILENCE();
    else
        CONSOLE_ROUTE(to_errors);
}

// Standard output as the destination carries the recoded text alone;
// standard error as the destination too carries no console text at all.
void route_for_destination() {
    if (host::is_standard_error(NAME_DST))
        CONSOLE_SILENCE();
    else
        CONSOLE_ROUTE(host::is_standard_output(NAME_DST));
}

// One file of --each: recoded, or left with its line by --auto (a file
// left undecided fails), or passed over as one this run has written
// already, by whatever name. False when it failed.
bool each_file(bool automatic, const SELECTION& selected, std::vector<host::FILE_ID>& written) {
    host::FILE_ID id;
    if (host::identify_file(NAME_SRC, id) && std::find(written.begin(), written.end(), id) != written.end()) {
        EACH_FILE_LINE(shown(NAME_SRC) + ": already recoded in this run.\n");
        return true;
    }
    SELECTION detected;
    if (automatic) {
        std::string line;
        AUTO_FOUND found;
        try {
            found = AUTO_CODEPAGES(selected, &FIRST_RECORD, &SECOND_RECORD, detected, line);
        } catch (...) {
            EACH_FILES_DONE();  // the lines before the error line
            throw;
        }
        if (found == AUTO_FOUND::UNDECIDED) EACH_FILE_LINE(line + ", left as it is.\n");
        if (found == AUTO_FOUND::LEFT) EACH_FILE_LINE(line);
        if (found != AUTO_FOUND::RECODE) return found == AUTO_FOUND::LEFT;
    }
    RECODE_EACH_FILE(automatic ? detected : selected);
    // Room for every file was taken before the first: nothing is taken here.
    if (host::identify_file(NAME_DST, id) && written.size() < written.capacity()) written.push_back(id);
    return true;
}

// The files behind --each, each in place, one after the other; one that
// fails has its error line and the others are still recoded. The status
// is 1 when any failed. With --auto, each file is detected on its own.
int run_each(int argc, const char* const* argv, const SELECTION& defaults, const LONG_OPTIONS& options) {
    const bool automatic = options.automatic;
    int first = 0;
    SELECTION selected;
    STAGE = REASON::INVALID_PARAMS;
    if (automatic) {
        const AUTO_COMMAND command = AUTO_PARAMS(argc, argv, defaults, options.ended, true);
        first = command.first_file;
        route_for(first, argc, argv);
        STAGE = REASON::WRONG_INI;
        selected = AUTO_START(command.asked, command.named_dst);
    } else {
        const EACH_COMMAND command = EACH_PARAMS(argc, argv, defaults, options.ended);
        first = command.first_file;
        route_for(first, argc, argv);
        STAGE = REASON::WRONG_INI;
        selected = select_codepages(command.asked, IN_PLACE::EACH_FILE);
    }
    close_dos_text(INI_FIL);
    std::vector<host::FILE_ID> written;
    written.reserve(static_cast<std::size_t>(argc - first));
    int status = 0;
    for (int i = first; i < argc; ++i) {
        if (STOPPED_BY == 0) STOPPED_BY = host::replaced_signal();
        STAGE = REASON::OPEN_SOURCE;
        try {
            try {
                NAME_SRC = NAME_DST = argv[i];
                if (STOPPED_BY != 0 && automatic) {
                    EACH_FILE_LINE(shown(NAME_SRC) + ": not done.\n");
                    EACH_FILES_DONE();
                } else if (STOPPED_BY != 0) {
                    EACH_FILE_NOT_DONE(selected);
                } else if (!each_file(automatic, selected, written)) {
                    status = 1;
                }
            } catch (const std::exception&) {
                no_memory();
            }
        } catch (const RUN_FAILED& failed) {
            ERROR_LINE(failed.reason, failed.cause.view());
            status = 1;
        }
        // The next file's failure needs room for its exception again.
        if (!ROOM) ROOM = std::malloc(EXCEPTION_ROOM);
    }
    EACH_FILES_DONE();
    return status;
}

// The one file of --auto: recoded, or left with its line (status 0), or
// undecided (the error line and its cause).
int run_auto(int argc, const char* const* argv, const SELECTION& defaults, const LONG_OPTIONS& options) {
    const AUTO_COMMAND command = AUTO_PARAMS(argc, argv, defaults, options.ended, false);
    route_for_destination();
    STAGE = REASON::WRONG_INI;
    const SELECTION asked = AUTO_START(command.asked, command.named_dst);
    SELECTION selected;
    std::string line;
    const AUTO_FOUND found = AUTO_CODEPAGES(asked, &FIRST_RECORD, &SECOND_RECORD, selected, line);
    close_dos_text(INI_FIL);
    if (found == AUTO_FOUND::UNDECIDED) ERROR_EXIT(REASON::INVALID_PARAMS, line);
    if (found == AUTO_FOUND::LEFT) {
        CONSOLE_WRITE(line);
        return 0;
    }
    STAGE = REASON::OPEN_SOURCE;
    CYR_RECODE(selected);
    CONSOLE_WRITE("\nOK.\n");
    return 0;
}

// TAVO_KERNELS, for tests and benchmarks, forces a set of kernels on every
// table; unset or empty, the engine takes the best set the processor runs.
void force_kernels() {
    const char* key = std::getenv("TAVO_KERNELS");
    if (!key || !*key) return;
    const char* set = nullptr;
    const KERNELS_CHOICE choice = choose_kernels(key, set);
    if (choice == KERNELS_CHOICE::TAKEN) return;
    CAUSE cause;
    cause.add("TAVO_KERNELS=").add(key).add(": ");
    if (choice == KERNELS_CHOICE::LACKING)
        cause.add("this processor lacks ").add(set);
    else
        cause.add("not a set of kernels (avx512, avx2, ssse3 or scalar)");
    ERROR_EXIT(REASON::INVALID_PARAMS, cause);
}

// The stages after the data-file path is known, each once, in order. A
// user's own data file is only read: tavo never creates one there. The
// long options are read first, from the command line alone; the rest of
// the command line only once [default] is read.
int run_stages(int argc, const char* const* argv, const std::string& ini, bool user_file) {
    STAGE = REASON::INVALID_PARAMS;
    force_kernels();
    STAGE = REASON::CREATE_INI;
    GUARD_OFF();
    if (!open_dos_file(INI_FIL, ini)) {
        if (user_file) ERROR_EXIT(REASON::CREATE_INI, ini, host::failure_text());
        CREATE_INIFILE(ini);
    }
    STAGE = REASON::INVALID_PARAMS;
    const LONG_OPTIONS options = READ_LONG_OPTIONS(argc, argv);
    if (options.quiet) CONSOLE_SILENCE();
    STRICT = options.strict;
    // What follows the long options is read as a command line of its own,
    // its first word standing where the program's path stood.
    argc -= options.used;
    argv += options.used;
    STAGE = REASON::WRONG_INI;
    // The check reads the file from its start, so a broken [default] is one of its findings.
    if (options.report == LONG_WORD::CHECK) CHECK_SCREEN(argc - 1, argv + 1, ini);
    const SELECTION defaults = DEFAULT_PARAMS();
    show_report(options.report, argc, argv, ini, defaults);
    STAGE = REASON::INVALID_PARAMS;
    // A run in place is guarded, unless forced; --auto reads the source as
    // detection does already.
    if (!options.force && !options.automatic) GUARD_ON(ini);
    if (options.each) return run_each(argc, argv, defaults, options);
    if (options.automatic) return run_auto(argc, argv, defaults, options);
    const SELECTION asked = CMD_PARAMS(argc, argv, defaults, options.ended);
    route_for_destination();
    STAGE = REASON::WRONG_INI;
    const bool in_place = GUARD_IS_ON() && host::same_file(NAME_SRC, NAME_DST);
    const SELECTION selected = select_codepages(asked, in_place ? IN_PLACE::ONE_FILE : IN_PLACE::NO);
    STAGE = REASON::OPEN_SOURCE;
    CYR_RECODE(selected);
    CONSOLE_WRITE("\nOK.\n");
    return 0;
}

// Runs `stages`, turning a screen into its status, a failure into its
// error line and status 1, and a pipe whose reader has gone into the
// status of an end by SIGPIPE.
template <class STAGES>
int run_guarded(STAGES stages) {
    RESET_RUN_STATE();
    EACH_FILES_FORGET();
    host::start_run();
    STOPPED_BY = 0;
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
            status = stages();
        } catch (const std::exception&) {  // no memory: unwound like any failure, never an abort
            no_memory();
        }
    } catch (const RUN_SCREEN_SHOWN& shown) {
        CONSOLE_ROUTE(false);
        status = shown.status;
    } catch (const RUN_FAILED& failed) {
        ERROR_LINE(failed.reason, failed.cause.view());
        status = 1;
    } catch (const RUN_READER_GONE&) {
        status = host::READER_GONE_STATUS;
    }
    CONSOLE_END();
    close_dos_text(INI_FIL);
    std::set_new_handler(before);
    give_room_back();
    return STOPPED_BY != 0 ? 128 + STOPPED_BY : status;
}

}  // namespace

void ERROR_EXIT(REASON reason) {
    give_room_back();
    throw RUN_FAILED{reason, {}};
}

// The cause is made whole in the record itself, which takes no memory.
void ERROR_EXIT(REASON reason, const CAUSE& cause) {
    give_room_back();
    throw RUN_FAILED{reason, cause};
}

void ERROR_EXIT(REASON reason, std::string_view name, std::string_view why) {
    CAUSE cause;
    if (!name.empty()) cause.add(name).add(": ");
    ERROR_EXIT(reason, cause.add(why));
}

void ERROR_EXIT(REASON reason, std::string_view cause) { ERROR_EXIT(reason, "", cause); }

void SCREEN_EXIT(int status) {
    give_room_back();
    throw RUN_SCREEN_SHOWN{status};
}

// A program that is no file in a folder has no data file beside it: only
// the user's own serves it, found by the name it runs under. The end by
// SIGPIPE comes once the run has put everything right, as the end by any
// signal does.
int RUN(int argc, const char* const* argv) {
    const int status = run_guarded([&] {
        std::string program, ini, user;
        const bool found = host::program_path(program);
        std::string_view name = program;
        if (name.empty() && argc > 0) name = argv[0];
        constexpr std::string_view LOST = "no folder holds the program's file";
        if (!host::ini_path(program, ini))
            ERROR_EXIT(REASON::FIND_EXE, name, found ? "no data file can be named after it" : LOST);
        if (host::user_ini_path(ini, user)) return run_stages(argc, argv, user, true);
        if (!found) ERROR_EXIT(REASON::FIND_EXE, name, LOST);
        return run_stages(argc, argv, ini, false);
    });
    if (status == host::READER_GONE_STATUS) host::end_as_reader_gone();
    if (STOPPED_BY != 0) host::end_by_signal(STOPPED_BY);
    return status;
}

int RUN_WITH_INI(int argc, const char* const* argv, const std::string& ini) {
    return run_guarded([&] { return run_stages(argc, argv, ini, false); });
}

}  // namespace tavo
