// The installer of every link, for the programs that link the whole device: each library's
// installer in turn, and whether every one of them left no hook of its record unset.
#include "links/sim_links.h"

bool SIM_InstallLinks() {
  bool complete = SIM_InstallRuntimeLinks();
  complete &= SIM_InstallCommLinks();
  complete &= SIM_InstallInfoLinks();
  complete &= SIM_InstallVisualLinks();
  complete &= SIM_InstallOpuiLinks();
  return complete;
}
