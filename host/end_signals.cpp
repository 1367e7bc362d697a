/*
 * Turns the end signals into a byte on a non-blocking pipe that an event loop polls, and after
 * clean-up re-raises the first signal with its default action. CatchEndSignals must run first.
 * Until it has made the pipe, draining does nothing and waiting is only a sleep.
 */
#include "host/end_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <initializer_list>

namespace host {

namespace {

int g_endPipe[2] = {-1, -1};
volatile sig_atomic_t g_firstSignal = 0;

void OnEndSignal(int sig) {
  if (g_firstSignal == 0) g_firstSignal = sig;
  const char c = 1;
  // On a full pipe the write fails without blocking (O_NONBLOCK). An unread byte is already there
  // to wake the loop, so losing this one does not matter.
  const ssize_t n = write(g_endPipe[1], &c, 1);
  (void)n;
}

}  // namespace

int CatchEndSignals() {
  if (g_endPipe[0] >= 0) return g_endPipe[0];
  if (pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  return g_endPipe[0];
}

void DrainEndSignals() {
  char buf[16];
  while (g_endPipe[0] >= 0 && read(g_endPipe[0], buf, sizeof buf) > 0) {
  }
}

bool WaitForEndSignal(int ms) {
  if (g_endPipe[0] < 0) {
    if (ms > 0) poll(nullptr, 0, ms);
    return false;
  }
  pollfd p{g_endPipe[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // The remaining time is recomputed on each turn so that a restart after EINTR does not
    // lengthen the wait. For example, with 500 ms asked and 200 already spent, the poll gets 300.
    const int n = poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (n > 0) {
      DrainEndSignals();
      return true;
    }
    if (n == 0 || errno != EINTR) return false;
  }
}

int EndSignalReceived() { return g_firstSignal; }

void EndBySignalReceived() {
  const int sig = g_firstSignal;
  if (sig == 0) return;
  std::fflush(nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

}  // namespace host
