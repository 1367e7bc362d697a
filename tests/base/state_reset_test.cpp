// The registry of the modules' resets: the one reset calls each registered reset once, in the
// order they registered, and a registration past the registry's room stops the program rather
// than leave a module's state out of the reset.
#include <gtest/gtest.h>

#include <vector>

#include "base/state_reset.h"

namespace {

std::vector<int>& Calls() {
  static std::vector<int> calls;
  return calls;
}
const StateReset g_first([] { Calls().push_back(1); });
const StateReset g_second([] { Calls().push_back(2); });

TEST(StateReset, EachRegisteredResetRunsOnceInTheOrderItRegistered) {
  Calls().clear();
  ResetAllState();
  EXPECT_EQ(Calls(), (std::vector<int>{1, 2}));
  EXPECT_EQ(RegisteredStateResets(), 2);
}

TEST(StateResetDeathTest, ARegistrationPastTheRoomStopsTheProgram) {
  EXPECT_DEATH(
      {
        for (int i = 0; i < 1000; ++i) StateReset extra([] {});
      },
      "more module resets than the registry has room for");
}

}  // namespace
