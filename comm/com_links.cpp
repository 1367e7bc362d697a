#include "comm/com_links.h"

#include <algorithm>
#include <cstring>

#include "base/link_hooks.h"
#include "base/state_reset.h"
#include "runtime/fw_main_state.h"

namespace {
LinkHooks<ComLinkHooks> g_links;
uint16_t g_standInDeviceMode = FW_DEVICE_ENGINEERING;

// The main cycle's state, or null (and the stand-in noted) when it is not installed.
FwMainState* Main() { return g_links.get(&ComLinkHooks::main); }
}  // namespace

void COM_InstallLinks(const ComLinkHooks& hooks) { g_links.install(hooks); }

bool COM_LinksStandInUsed() { return g_links.standInUsed(); }

uint16_t& COM_LinkDeviceMode() {
  FwMainState* main = Main();
  return main ? main->deviceMode : g_standInDeviceMode;
}

uint16_t COM_LinkStatusBits() {
  const FwMainState* main = Main();
  return main ? main->statusBits : 0;
}

void COM_LinkServiceLine(int row, const char* text) {
  FwMainState* main = Main();
  if (!main || row < 6 || row > 8) return;
  char* line = main->serviceLines[row - 6];
  const size_t n = std::min<size_t>(std::strlen(text), FW_SERVICE_LINE_LEN);
  std::memset(line, ' ', FW_SERVICE_LINE_LEN);
  std::memcpy(line, text, n);
  line[FW_SERVICE_LINE_LEN] = 0;
  main->serviceDrawn = 0;
}

void COM_LinkSetHaltFlag() {
  if (uint16_t* flag = g_links.get(&ComLinkHooks::haltFlag)) *flag = 1;
}

void COM_LinkSetPictureSave() {
  if (uint16_t* flag = g_links.get(&ComLinkHooks::pictureSave)) *flag = 1;
}

void COM_LinkModulePanelOpen(int32_t instance) {
  if (auto open = g_links.get(&ComLinkHooks::modulePanelOpen)) open(instance);
}

int32_t COM_LinkModulePanelQuery(int coupler, int slot, int channel) {
  auto query = g_links.get(&ComLinkHooks::modulePanelQuery);
  return query ? query(coupler, slot, channel) : 0;
}

void COM_LinkModulePanelSend(int coupler, int slot, int channel, int32_t value) {
  if (auto send = g_links.get(&ComLinkHooks::modulePanelSend)) send(coupler, slot, channel, value);
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the stand-in's
// device mode, no stand-in used (the installed hooks stay).
const StateReset g_stateReset([] {
  g_standInDeviceMode = FW_DEVICE_ENGINEERING;
  g_links.forgetStandIns();
});
}  // namespace
