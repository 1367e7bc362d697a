// The runtime's links to the libraries above it, each read through the installed record or
// answered by its stand-in.
#include "runtime/fw_links.h"

#include "base/link_hooks.h"
#include "base/state_reset.h"

namespace {
LinkHooks<FwLinkHooks> g_links;
}  // namespace

void FW_InstallLinks(const FwLinkHooks& hooks) { g_links.install(hooks); }

bool FW_LinksStandInUsed() { return g_links.standInUsed(); }

void FW_LinkSerialInit() {
  if (const auto serialInit = g_links.get(&FwLinkHooks::serialInit)) serialInit();
}

void FW_LinkPaletteRefresh() {
  if (const auto refresh = g_links.get(&FwLinkHooks::paletteRefresh)) refresh();
}

bool FW_LinkBusNodeKnown() {
  const auto known = g_links.get(&FwLinkHooks::busNodeKnown);
  return known && known();
}

void FW_LinkEngineeringCleared() {
  if (const auto cleared = g_links.get(&FwLinkHooks::engineeringCleared)) cleared();
}

void FW_LinkEepromFault(const char* text) {
  if (const auto fault = g_links.get(&FwLinkHooks::eepromFault)) fault(text);
}

void FW_LinkSetIndicator(int n, int code, int on) {
  if (const auto set = g_links.get(&FwLinkHooks::setIndicator)) set(n, code, on);
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no stand-in
// used (the installed links stay).
const StateReset g_stateReset([] { g_links.forgetStandIns(); });
}  // namespace
