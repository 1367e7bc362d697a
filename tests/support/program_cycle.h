// The demo driven through the program's own cycle and its front panel, as the main window
// drives it: the one Qt application, the display under test, the top bar's clock standing at
// 08:05 so that frames can be compared, the demo loaded with the program's firmware link and
// the script player and recorder around each cycle. Every key, hook and script the test
// touched is let go at its end.
#pragma once

// The firmware's headers before Qt's (a record of the operating interface has a member named
// as one of Qt's keywords).
#include "opui/op_links.h"
#include "support/firmware_reset.h"
#include "support/screen_clock.h"

#include <gtest/gtest.h>

#include <optional>

#include "runtime/fw_clock.h"
#include "shell/firmware_link.h"
#include "shell/front_panel.h"
#include "shell/project.h"
#include "shell/script.h"
#include "shell/sim_loop.h"
#include "simlayer/SIM.h"
#include "support/lcd_harness.h"
#include "support/shell_app.h"

// The main window's part of a cycle for scripts: the player before the firmware's part, the
// recorder after it.
struct ScriptCycle : SimCycleTarget {
  void preCycle(bool) override {
    ++SimState().cycleCount;
    SimScriptStep();
  }
  void postCycle() override { SimRecordStep(); }
};

class ProgramCycleTest : public lcdtest::LcdTest {
 protected:
  void SetUp() override {
    ShellTestApp();
    lcdtest::LcdTest::SetUp();
    // The top bar's clock reads 08:05 throughout, so that frames can be compared.
    FW_SetTimeSource(ScreenClock0805);
  }
  // The demo loaded with the program's cycle and its firmware link, the firmware not started
  // yet; no key held from an earlier test, no pause, no Turbo.
  void loadDemo() {
    ClearFirmwareForProject();
    SimSetFirmware(nullptr);
    SIM_InitKeys();
    for (int i = 0; i < 5; ++i) SIM_HardkeyCallback(i, 0);  // whatever earlier tests held
    SimState().pauseCount = 0;
    SimState().turbo = 0;
    SimClearFirmwareWaits();
    control.begin();
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    SimState().cycleCount = 0;
  }
  void TearDown() override {
    panel.reset();
    for (int i = 0; i < 5; ++i) SIM_HardkeyCallback(i, 0);
    SIM_InputBeforeCycle();
    SIM_InputAfterCycle();
    control.setTarget(nullptr);
    SimScriptClose();
    SimScriptSetHooks({});
    SimScriptSetPaths("", "");
    FW_SetTimeSource(nullptr);
    ResetAllState();
    lcdtest::LcdTest::TearDown();
  }

  SimControl control;
  std::optional<SimFrontPanel> panel;
};
