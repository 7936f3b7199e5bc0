// Reading data-file text in memory through the real reader.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dos_text.h"
#include "error.h"
#include "ini_reader.h"
#include "run_state.h"

namespace tavo_test {

// The run state with INI_FIL open on `text`, for as long as the object lives.
class IniText {
public:
    explicit IniText(std::string text) : text_(std::move(text)), memory_{text_} {
        tavo::RESET_RUN_STATE();
        tavo::open_dos_text(tavo::INI_FIL, memory_);
    }
    ~IniText() { tavo::RESET_RUN_STATE(); }

private:
    std::string text_;
    tavo::MEMORY_SOURCE memory_;
};

// Runs `step`; the reason it failed with, or nothing when it returned.
template <class STEP>
std::optional<tavo::REASON> failure_of(STEP step) {
    try {
        step();
    } catch (const tavo::RUN_FAILED& failed) {
        return failed.reason;
    }
    return std::nullopt;
}

// Every codepage section of a data file's text, as selection reads them.
inline std::vector<tavo::CODEPAGE> sections_of(const std::string& ini) {
    IniText text(ini);
    tavo::DEFAULT_PARAMS();
    std::vector<tavo::CODEPAGE> sections;
    tavo::READ_SECTIONS(sections);
    return sections;
}

// The lists of records, all that detection reads of them.
inline std::vector<tavo::SECTION_LISTS> lists_of(const std::vector<tavo::CODEPAGE>& sections) {
    return {sections.begin(), sections.end()};
}

}  // namespace tavo_test
