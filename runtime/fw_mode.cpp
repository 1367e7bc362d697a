#include "runtime/fw_mode.h"

#include "base/state_reset.h"

// The device starts stopped; loading an engineering decides whether it runs.
uint16_t g_fwRunMode = FW_RUN_MODE_STOP;

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): stopped.
const StateReset g_stateReset([] { g_fwRunMode = FW_RUN_MODE_STOP; });
}  // namespace
