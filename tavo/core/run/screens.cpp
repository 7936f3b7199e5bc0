#include "screens.h"

#include <string>
#include <vector>

#include "check.h"
#include "console.h"
#include "error.h"
#include "ini_reader.h"
#include "host.h"
#include "run_state.h"
#include "select.h"
#include "shown.h"

namespace tavo {

// Nothing is shown of a broken file.
void LIST_SCREEN(const std::string& ini) {
    CONSOLE_WRITE("Data file: " + shown(ini) + "\n\n" + CODEPAGE_LIST());
    SCREEN_EXIT();
}

void CHECK_SCREEN(int count, const char* const* files, const std::string& ini) {
    if (count > 1) ERROR_EXIT(REASON::INVALID_PARAMS, files[1], "--check reads one data file");
    CONSOLE_ROUTE(false);
    // A file named is read as a source is, and what it needs besides (the
    // findings, their text) is what the report needs: no fault of a data
    // file.
    std::string path = ini;
    if (count == 1) {
        path = files[0];
        STAGE = REASON::OPEN_SOURCE;
        if (!open_dos_file(INI_FIL, path)) ERROR_EXIT(REASON::OPEN_SOURCE, path, host::failure_text());
    }
    const std::vector<FINDING> found = CHECK_DATA_FILE();
    STAGE = REASON::OPEN_SOURCE;
    std::string report;
    std::size_t faults = 0;
    for (const FINDING& f : found) {
        report += shown(path) + ":" + std::to_string(f.line) + ": " + (f.fault ? "" : "note: ") +
                  shown(f.text) + "\n";
        faults += f.fault;
    }
    report += shown(path) + ": " +
              (faults == 0 ? std::string("no faults") : std::to_string(faults) + " faults") + ", " +
              std::to_string(found.size() - faults) + " notes\n";
    CONSOLE_WRITE(report);
    SCREEN_EXIT(faults == 0 ? 0 : 1);
}

}  // namespace tavo
