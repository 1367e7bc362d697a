/*
 * Sets up a program's start: writes past the file-size limit fail, end signals are caught, and the
 * arguments are joined.
 */
#include "host/program_start.h"

#include "host/end_signals.h"
#include "host/size_limit.h"

namespace host {

std::string JoinedArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    // A blank only between arguments: no arguments give an empty line, one gives it unchanged.
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

ProgramStart::ProgramStart(int argc, char** argv) {
  FailWritesBeyondSizeLimit();
  endSignals_ = CatchEndSignals();
  arguments_ = JoinedArguments(argc, argv);
}

}  // namespace host
