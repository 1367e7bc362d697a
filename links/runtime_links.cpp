/*
 * Fills the block runtime's hook record with functions of the firmware, device communication and
 * operating interface, installs it and reports whether every member is set.
 */
#include "base/link_hooks.h"
#include "comm/com_services.h"
#include "firmware/fw_main.h"
#include "links/sim_links.h"
#include "opui/op_services.h"
#include "runtime/fw_links.h"

bool SIM_InstallRuntimeLinks() {
  const FwLinkHooks hooks{.serialInit = COM_InitChannel,
                          .paletteRefresh = FW_RefreshPalette,
                          .busNodeKnown = COM_BusOtherNodeKnown,
                          .engineeringCleared = FW_EngineeringCleared,
                          .eepromFault = FW_EepromFault,
                          .setIndicator = OP_SetIndicator};
  // Installed even when incomplete; the result only reports it.
  FW_InstallLinks(hooks);
  return LinkHooksComplete(hooks);
}
