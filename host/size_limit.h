// A write beyond the file-size limit of the process (`ulimit -f`, a quota of the session) is
// an error like a full disk: by default the system ends the program at once with SIGXFSZ,
// without a word and with its temporary files and shared blocks left behind. With the signal
// ignored the write or the sizing fails with EFBIG ("File too large") instead, and the
// program's own error paths say which file and why and clean up.
#pragma once

namespace host {

// First thing in a program's main(). What the program starts gets the signal's default
// action back (host::StartProcess), so a program that is not ours behaves as it always does.
void FailWritesBeyondSizeLimit();

}  // namespace host
