// Shared mappings of a file that another program may cut short while they are mapped (a
// `truncate`, a shell's `>`): a touch of a page past the file's new end would end this process
// with SIGBUS, without a word. A guarded mapping is replaced at such a touch by zeroed memory of
// this process's own, so that the touch and what follows go on, and its owner finds it cut
// short at its next look and says so. A SIGBUS anywhere else ends the process as before.
#pragma once

#include <cstddef>

namespace host {

// Guards the mapping of `bytes` (whole pages) at `at`; false when no more mappings can be
// guarded (that one is then left as it is).
bool GuardMapping(void* at, size_t bytes);
// Whether a touch of the guarded mapping at `at` has found its file cut short: the mapping is
// this process's own memory since, and what others write to the file no longer reaches it.
bool MappingCutShort(const void* at);
// Ends the guard of the mapping at `at` (before it is unmapped).
void UnguardMapping(const void* at);

}  // namespace host
