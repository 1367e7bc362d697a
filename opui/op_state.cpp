#include "opui/op_state.h"

#include "base/state_reset.h"

OpUiState g_opUi;

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no page, input, key
// state, pending action, overlay, menu page, jump or touch edit.
const StateReset g_stateReset([] { RenewState(g_opUi); });
}  // namespace
