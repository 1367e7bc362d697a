// A process stopped (SIGSTOP) at a moment the test chooses: for tests of what other processes
// do while one of theirs is held up (a debugger's stop, Ctrl+Z).
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

// Stops the process as soon as `when` holds, and still holds once it has stopped (stopped, it
// changes nothing any more); false when that was not seen within `seconds`.
template <typename When>
bool StopWhen(pid_t process, When when, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (when()) {
      kill(process, SIGSTOP);
      int status = 0;
      waitpid(process, &status, WUNTRACED);
      if (when()) return true;
      kill(process, SIGCONT);
    }
    std::this_thread::yield();
  }
  return false;
}
