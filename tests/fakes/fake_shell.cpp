/*
 * Fakes the shell operations by logging each call into the one FakeShell and keeping its own state
 * record, reached through SimState. Module-panel calls go to a test's FakePanelLink where one is
 * set, and otherwise to the recorded panel values.
 */
#include "fakes/fake_shell.h"

#include <cstring>

namespace {
SimHostState g_state;
}

SimHostState& SimState() { return g_state; }

FakeShell& TheFakeShell() {
  static FakeShell shell;
  return shell;
}

void FakeShell::reset() {
  log.clear();
  plantLoaded = 0;
  plantAnswer = {};
  panelValues.clear();
  panelLink = nullptr;
  restartFirmware = nullptr;
  // The whole state record is zeroed bytewise, so no field keeps a value from an earlier test.
  std::memset(static_cast<void*>(&g_state), 0, sizeof g_state);
}

void SimModulePanelCloseAll() { TheFakeShell().log.add("SimModulePanelCloseAll"); }
void SimModulePanelOpen(int32_t instance) {
  FakeShell& f = TheFakeShell();
  f.log.add("SimModulePanelOpen", instance);
  if (f.panelLink && f.panelLink->open) f.panelLink->open();
}

int32_t SimModulePanelQuery(int coupler, int slot, int channel) {
  FakeShell& f = TheFakeShell();
  f.log.add("SimModulePanelQuery", coupler, slot, channel);
  // A link's query takes precedence over panelValues, and a key with no stored value gives 0.
  if (f.panelLink && f.panelLink->query) return f.panelLink->query(coupler, slot, channel);
  auto it = f.panelValues.find({coupler, slot, channel});
  return it == f.panelValues.end() ? 0 : it->second;
}

void SimModulePanelSend(int coupler, int slot, int channel, int32_t value) {
  FakeShell& f = TheFakeShell();
  f.log.add("SimModulePanelSend", coupler, slot, channel, value);
  if (f.panelLink && f.panelLink->send) f.panelLink->send(coupler, slot, channel, value);
}

void SimRequestRestart() {
  TheFakeShell().log.add("SimRequestRestart");
  // The request only raises the flag in the state record. The restart itself is
  // SimRestartFirmware, which runs the test's callback if one is set.
  g_state.restartFlag = 1;
}

void SimRestartFirmware() {
  TheFakeShell().log.add("SimRestartFirmware");
  if (TheFakeShell().restartFirmware) TheFakeShell().restartFirmware();
}
