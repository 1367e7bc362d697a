/*
 * Hands the adapter the simulator's delay hook; true when no hook is unset.
 */
#include "base/link_hooks.h"
#include "firmware/fw_adapter.h"
#include "links/sim_links.h"
#include "shell/firmware_link.h"

bool SIM_InstallAdapterLinks() {
  const FwAdapterLinkHooks hooks{.delay = SimFirmwareDelay};
  FW_InstallAdapterLinks(hooks);
  return LinkHooksComplete(hooks);
}
