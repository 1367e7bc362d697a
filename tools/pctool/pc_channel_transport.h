// The second transport of the PC tool: the channel for PC tools of a running simulator, in
// another process. A way is one of
//   share:Com10   the port's request and response shares and their events
//   share:Adr01   the same for the device address
//   window:Mx74Main, window:Com10, window:Adr01
//                 the text of a request window; the answer is read from its response window
//                 after the simulator's notification
// Names carry this process's shared-name prefix (host::SetSharedNamePrefix). Every wait ends
// after the time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/process.h"
#include "tools/pctool/pc_client.h"

// How long the answer of a request is awaited. A simulator that has just started (or restarted
// after a download) answers its channel only once its first run has begun, seconds after it
// may already have taken a request: when no answer came within timeoutMs and the simulator
// says that it is starting (com_text.h, SIM_COM_GETSTATE), the same answer is awaited while it
// starts, up to startMs more, and then timeoutMs once it runs; `starting` is told first. A
// simulator that restarts after a download (its mark, shell/com_restart.h, names a process
// that runs) closes its ways and opens them anew: a request that finds its way gone, or that
// the simulator did not carry out before it closed them, waits for the ways to come back and
// is sent again, and the device's start is awaited as above, the whole within the same startMs
// (`restarting` is told first). A paused simulator gets timeoutMs only. A transport that has
// waited so in vain once no longer does. `processStart` tells whether the process a mark
// names runs (host::ProcessStartTicks; a test gives a process table of its own).
struct PcChannelWaits {
  int timeoutMs = 2000;
  int startMs = 0;
  std::function<void()> starting = {};
  std::function<void()> restarting = {};
  unsigned long long (*processStart)(pid_t) = host::ProcessStartTicks;
};

// The transport of a way; null with *error for an unknown way.
std::unique_ptr<PcTransport> PcOpenChannel(const std::string& way, const PcChannelWaits& waits,
                                           std::string* error);
inline std::unique_ptr<PcTransport> PcOpenChannel(const std::string& way, int timeoutMs, std::string* error) {
  return PcOpenChannel(way, PcChannelWaits{timeoutMs, 0, {}}, error);
}

// What the running simulator says of its device's download (SimComDownloadState of
// shell/com_text.h), asked at its main window under this process's name prefix; 0 when no
// simulator answers within timeoutMs or it cannot tell.
int32_t PcSimulatorDownloadState(int timeoutMs);
