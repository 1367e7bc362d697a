// Device communication's links: the main cycle's state record (device mode, status bits, the
// service screen's lines), the shell's halt and picture-save flags and its module panels,
// which lie above the protocols, handed to them as pointers.
#include "base/link_hooks.h"
#include "comm/com_links.h"
#include "firmware/fw_main.h"
#include "firmware/sim_host.h"
#include "links/sim_links.h"

bool SIM_InstallCommLinks() {
  SimHostState& shell = SimState();
  const ComLinkHooks hooks{.main = &g_fwMain,
                           .haltFlag = &shell.haltFlag,
                           .pictureSave = &shell.pictureSave,
                           .modulePanelOpen = SimModulePanelOpen,
                           .modulePanelQuery = SimModulePanelQuery,
                           .modulePanelSend = SimModulePanelSend};
  COM_InstallLinks(hooks);
  return LinkHooksComplete(hooks);
}
