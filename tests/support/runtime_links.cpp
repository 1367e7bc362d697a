// The firmware's tests, which run it on the recording fakes of the display, operating
// interface, shell and communication, install the runtime's links once before their tests,
// as every program's start does: the runtime then reaches the firmware and the fakes.
#include <gtest/gtest.h>

#include "links/sim_links.h"

namespace {

class RuntimeLinks : public ::testing::Environment {
 public:
  void SetUp() override { SIM_InstallRuntimeLinks(); }
};

[[maybe_unused]] ::testing::Environment* const g_runtimeLinks =
    ::testing::AddGlobalTestEnvironment(new RuntimeLinks);

}  // namespace
