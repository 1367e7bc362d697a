// The operating interface's links: the main cycle's state record and the I/O slot records of
// the firmware above it, and the system bus's address and node table, which its pages set and
// show. The key of a cycle is no link: the firmware's cycle hands it down with its input.
#include "base/link_hooks.h"
#include "comm/com_services.h"
#include "firmware/fw_main.h"
#include "links/sim_links.h"
#include "opui/op_links.h"

bool SIM_InstallOpuiLinks() {
  const OpLinkHooks hooks{.main = &g_fwMain,
                          .busSetAddress = COM_BusSetAddress,
                          .canNodeTable = COM_CanNodeTable,
                          .slot = FW_SlotRecord};
  OP_InstallLinks(hooks);
  return LinkHooksComplete(hooks);
}
