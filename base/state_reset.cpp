#include "base/state_reset.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Filled while the program's objects are constructed, before main: constant-initialized, so
// that a registration finds it ready whichever object file's objects come first.
constexpr int kMaxResets = 160;
constinit StateResetFn g_resets[kMaxResets] = {};
constinit int g_count = 0;

}  // namespace

StateReset::StateReset(StateResetFn reset) {
  if (g_count == kMaxResets) {
    std::fputs("more module resets than the registry has room for: raise kMaxResets\n", stderr);
    std::abort();
  }
  g_resets[g_count++] = reset;
}

void ResetAllState() {
  for (int i = 0; i < g_count; ++i) g_resets[i]();
}

int RegisteredStateResets() { return g_count; }
