// SIM74_2: the simulator program.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "host/end_signals.h"
#include "host/program_guard.h"
#include "host/program_start.h"
#include "host/size_limit.h"
#include "shell/sim_main.h"

int main(int argc, char** argv) {
  // A file-size limit fails a write or a shared block with its reason (the start says which
  // and why) instead of ending the program without a word, also inside the libraries.
  host::FailWritesBeyondSizeLimit();
  // Before anything else (one thread only): nothing this program starts outlives it.
  if (!host::StartProgramGuard(argc, argv, "SIM74_2_STARTED_BY_", "SIM74_2 guard"))
    std::fprintf(stderr, "SIM74_2: the guard of the programs it starts could not be started\n");
  // Without any display the program still runs (served by its PC tools and scripts).
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!std::getenv("QT_QPA_PLATFORM") && (!x || !*x) && (!wayland || !*wayland)) {
    std::fprintf(stderr, "SIM74_2: no display; running without a window\n");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int rc = 0;
  {
    QApplication app(argc, argv);
    // Numbers are written and read with '.', whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    rc = SimMain(host::JoinedArguments(argc, argv));
  }
  // Ended by SIGINT, SIGTERM or SIGHUP: once everything is cleaned up, the program ends by
  // that signal, so that whoever started it sees how it ended.
  host::EndBySignalReceived();
  return rc;
}

// Under LeakSanitizer: the font and desktop-bus libraries keep a few allocations until the
// process ends; they are not leaks of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
