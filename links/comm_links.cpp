// Device communication's links: the main cycle's state record (device mode, status bits, the
// service screen's lines) and the shell's state record (halt and picture-save flags), which
// lie above the protocols, handed to them as record pointers.
#include "base/link_hooks.h"
#include "comm/com_links.h"
#include "firmware/fw_main.h"
#include "links/sim_links.h"
#include "shell/sim_services.h"

bool SIM_InstallCommLinks() {
  const ComLinkHooks hooks{.main = &g_fwMain, .shell = &SimState()};
  COM_InstallLinks(hooks);
  return LinkHooksComplete(hooks);
}
