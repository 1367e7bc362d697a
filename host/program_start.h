// The start the desktop programs beside the simulator (the trend viewer, the module panel)
// make before their toolkit is up, and the command line they take.
#pragma once

#include <string>

#include "host/ipc.h"

namespace host {

// The arguments after the program's name, joined by blanks: the command line as the programs
// read it.
std::string JoinedArguments(int argc, char** argv);

// Made first in main() and kept until main() returns:
//   - the runtime folder of the endpoints goes at the end when nothing is left in it;
//   - a write beyond the file-size limit fails with its reason instead of ending the program
//     (size_limit.h);
//   - SIGTERM, SIGINT and SIGHUP are caught from here on (end_signals.h), so that one that
//     comes while the program starts is not lost: the program's event loop watches
//     endSignals(), and a program still starting when one came (EndSignalReceived) does not
//     enter its loop.
class ProgramStart {
 public:
  ProgramStart(int argc, char** argv);
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;

  const std::string& arguments() const { return arguments_; }
  // Readable after an end signal; -1 when none can be caught (they keep their default action).
  int endSignals() const { return endSignals_; }

 private:
  IpcFolderTidy tidy_;
  int endSignals_;
  std::string arguments_;
};

}  // namespace host
