// Fuzz target: the data-file reader on arbitrary bytes. DEFAULT_PARAMS, then
// codepage sections until the reader refuses one or selection would stop
// reading; every record it fills must stay inside its slots, and the only
// way out besides returning is "wrong .ini file".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dos_text.h"
#include "error.h"
#include "ini_reader.h"
#include "run_state.h"
#include "select.h"

using namespace tavo;

namespace {

// A field of `cap` bytes holds a terminated text.
bool terminated(const char* field, std::size_t cap) { return std::memchr(field, '\0', cap) != nullptr; }

void check_record(const CODEPAGE& cp) {
    if (!terminated(cp.name, sizeof cp.name)) __builtin_trap();
    for (const auto& id : cp.ids)
        if (!terminated(id, sizeof id)) __builtin_trap();
    for (const auto* table : {&cp.lower, &cp.upper})
        for (const auto& entry : *table)
            if (!terminated(entry, sizeof entry)) __builtin_trap();
    for (const auto* table : {&cp.symbol, &cp.standin})
        for (const auto& entry : *table)
            if (!terminated(entry, sizeof entry)) __builtin_trap();
    if (!terminated(cp.unknown, sizeof cp.unknown) || !terminated(cp.encoding, sizeof cp.encoding))
        __builtin_trap();
    // A fallback holds a character of two bytes or more, then one or none.
    for (const auto& fallback : cp.fallback)
        if (fallback[0] != '\0' && fallback[1] == '\0') __builtin_trap();
}

void read_all() {
    const SELECTION defaults = DEFAULT_PARAMS();
    if (defaults.src_id[0] == '\0' || defaults.dst_id[0] == '\0') __builtin_trap();
    if (!terminated(defaults.src_id, sizeof defaults.src_id) || !terminated(defaults.dst_id, sizeof defaults.dst_id))
        __builtin_trap();
    static CODEPAGE cp[2];
    for (std::size_t n = 0; n < MAX_SECTIONS; ++n) {
        CODEPAGE& current = cp[n % 2];
        GET_SECTION(current);
        check_record(current);
        // The ordering selection applies must keep every entry in its slot.
        const std::uint16_t moved = CODEPAGE_SORT(current.lower, cp[(n + 1) % 2].lower);
        if (moved > LETTER_SLOTS) __builtin_trap();
        ORDER_SELECTED(current, cp[(n + 1) % 2]);
        if (current.symbol_count > SYMBOL_SLOTS) __builtin_trap();
        check_record(current);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RESET_RUN_STATE();
    MEMORY_SOURCE memory{std::string_view(reinterpret_cast<const char*>(data), size)};
    open_dos_text(INI_FIL, memory);
    try {
        read_all();
    } catch (const RUN_FAILED& failed) {
        if (failed.reason != REASON::WRONG_INI) __builtin_trap();
    }
    RESET_RUN_STATE();
    return 0;
}
