// The guard before work that cannot be undone. A run in place replaces its
// file: when detection is near certain that the run reads the file wrongly
// (the run's own reading below 1% and another one 99% or more, over
// GUARD_LETTERS letters; or text that is
// not Cyrillic, over as many characters above ASCII, read as a one-byte
// Cyrillic codepage), the run is refused with "invalid parameters" and the
// cause, and the old file stays. Text that reads the same both ways, short
// text and undecided text are never refused.
//
// The new text is a temporary until the end, so the guard judges the text
// as the recoding reads it, wherever its first byte above ASCII stands; the
// start of a file is read ahead, so that a small file (most are) is judged
// before any new file is made, and a file of ASCII alone costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "codepage.h"
#include "host.h"
#include "select.h"

namespace tavo {

// Letters the best reading needs before the guard refuses anything.
constexpr std::size_t GUARD_LETTERS = 16;
// The most of a file's start that the guard reads ahead.
constexpr std::size_t GUARD_AHEAD_SIZE = std::size_t{64} << 10;

// Turns the guard on for the runs in place that follow, by the codepage
// sections of the data file at `ini`; GUARD_OFF turns it off (--force).
void GUARD_ON(const std::string& ini);
void GUARD_OFF();
bool GUARD_IS_ON();
// The sections to judge by, as selection read them for a run in place, in
// file order: the detector is built from them here, once for the run (the
// files of --each), and they are not read again. Without them (or the
// memory to build it), the guard reads the data file at `ini` itself where
// a file needs judging.
void GUARD_SECTIONS(std::span<const SECTION_LISTS> sections);
// The sections selection has read for one run in place, the data file
// open behind them: the guard reads on from there, through `record`, only
// where the file needs judging, builds its detector from all of them, and
// closes the data file once its look at the file has begun. Both must stay
// until then, clear of the GUARD_AHEAD_SIZE bytes read ahead.
void GUARD_SECTIONS_SO_FAR(SECTIONS_LISTS& so_far, CODEPAGE& record);

// Forgets the file looked at before: what follows reads no bytes of it.
void GUARD_LEAVE();
// Begins the guard's look at the source `in`, named `name`, read as the
// first section that lists `src_id`, before its replacement is opened:
// reads its start ahead into ahead[0..room), the recoding's input buffer,
// and judges it when that is the whole file. Ends the run when the guard
// refuses. `spare` is memory of the recoding's that a large file's run
// writes anyway, and nothing before the first read: one run in place may
// build its detector there, and weigh a start that holds the whole sample
// at once; the verdict waits for GUARD_JUDGE.
void GUARD_BEGIN(host::IN_FILE& in, const std::string& name, const char* src_id, std::uint8_t* ahead,
                 std::size_t room, std::span<std::uint8_t> spare);
// Hands out the bytes read ahead, into buf[0..n); 0 once they are gone. A
// first read into `ahead` of at least as many takes them where they stand;
// until they are gone, nothing may write where they stand.
std::size_t GUARD_AHEAD(std::uint8_t* buf, std::size_t n);
// The bytes read after those, as the recoding reads them.
void GUARD_TAKE(const std::uint8_t* bytes, std::size_t n);
// Judges what was read, unless judged already, before the new file takes
// the old one's place; ends the run when the guard refuses.
void GUARD_JUDGE();

}  // namespace tavo
