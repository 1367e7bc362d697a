// Programs started under a file-size limit of 0 (`ulimit -f 0`, as a quota that is used up).
#pragma once

#include "support/sanitizer_build.h"

namespace testenv {

// Whether the programs of this build start at all under that limit. Those built with
// ThreadSanitizer do not: its runtime writes a file of its own before the program's main, and
// the limit's signal ends the program there, before the program can take such a write as the
// error it is. The tests of a program beyond the limit run in the other builds then.
inline constexpr bool kProgramsStartUnderAZeroFileSizeLimit = !kThreadSanitizerBuild;
inline constexpr const char* kNoStartUnderAZeroFileSizeLimit =
    "a ThreadSanitizer program is ended by the file-size limit before its main";

}  // namespace testenv
