// Reading data-file text in memory through the real reader.
#pragma once

#include <optional>
#include <string>

#include "dos_text.h"
#include "error.h"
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

}  // namespace tavo_test
