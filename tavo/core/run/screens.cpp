#include "screens.h"

#include <string>
#include <vector>

#include "check.h"
#include "console.h"
#include "error.h"
#include "ini_reader.h"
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
    std::string path = ini, text;
    if (count == 0) {
        text = DRAINED_TEXT(INI_FIL);
    } else {
        path = files[0];
        DOS_TEXT own;
        if (!open_dos_file(own, path)) ERROR_EXIT(REASON::OPEN_SOURCE, path + ": can't read it as a data file");
        text = DRAINED_TEXT(own);
        close_dos_text(own);
    }
    const std::vector<FINDING> found = CHECK_DATA_FILE(text);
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
