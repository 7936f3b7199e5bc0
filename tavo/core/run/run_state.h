// The run state of tavo: the globals of the run beside those of the data
// file (ini_reader.h), in the order the driver runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "error.h"
#include "ini_reader.h"
#include "select.h"

namespace tavo {

// File names are full host paths, kept exactly as the command line gave them.
extern std::string NAME_SRC;
extern std::string NAME_DST;
// Set by --strict: a recoding that would lose a character fails instead.
extern bool STRICT;

// The reason a run ends with when memory runs out: that of the stage under
// way. The recoding takes its buffers before it creates any file; the
// reports set it to "can't open source file" once the data file is read,
// for what they need to read their files.
extern REASON STAGE;

// The lists of the data file's sections, read once in a run for
// detection: by selection, for the guard of a run in place; by --detect and
// --auto, for theirs.
extern SECTIONS_LISTS SECTIONS;

// Puts the run state back to its program-start values.
void RESET_RUN_STATE();

}  // namespace tavo
