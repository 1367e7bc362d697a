// Recording fake of the shell operations the firmware calls, with a state record of its
// own. Tests set the plant answer and the panel values it returns.
#pragma once

#include <map>
#include <tuple>

#include "fakes/call_log.h"
#include "firmware/sim_host.h"

// Where the module-panel calls go instead of the recorded answers: panels of a test's own
// (in its process). Each member may be null.
struct FakePanelLink {
  void (*open)();
  int32_t (*query)(int coupler, int slot, int channel);
  void (*send)(int coupler, int slot, int channel, int32_t value);
};

struct FakeShell {
  CallLog log;
  int plantLoaded = 0;             // SimPlantCycle's result
  SimPlantResult plantAnswer{};    // written to the result record when a plug-in is "loaded"
  std::map<std::tuple<int, int, int>, int32_t> panelValues;  // {coupler, slot, channel}
  const FakePanelLink* panelLink = nullptr;  // the panel calls are recorded, then passed here
  void (*restartFirmware)() = nullptr;  // what SimRestartFirmware runs (the firmware restart)
  void reset();
};

FakeShell& TheFakeShell();
