// SIGTERM, SIGINT and SIGHUP taken as a request to end the program the way its own exit
// does (so that the names it shares with other programs are removed): the handler only writes
// to a pipe, whose reading end the program's event loop watches.
#pragma once

namespace host {

// Installs the handlers (once) and returns the pipe's reading end, readable after any of the
// signals; -1 when no pipe could be made (the signals then keep their default action).
int CatchEndSignals();
// Empties the pipe after the event loop has seen it readable.
void DrainEndSignals();
// Waits at most `ms` for one of the signals (once the event loop no longer watches the
// pipe); true, and the pipe emptied, when one came (or had come).
bool WaitForEndSignal(int ms);
// The first of the signals that came (0: none).
int EndSignalReceived();
// After the program's own clean-up: when one of the signals came, the program ends by it
// with the signal's default action, so that whoever started it (a shell, a script, an IDE)
// sees it ended by that signal, as any program that does not catch it. Returns when none came.
void EndBySignalReceived();

}  // namespace host
