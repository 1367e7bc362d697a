// The simulator program's instance in the test's process, as a new process starts it: the
// device's own firmware, the instance made from a command line (its main window with the
// menus, the views and the project), the firmware started and run by a cycle loop on a fixed
// clock until the device runs. A restart asked for by the firmware (the end of a download)
// goes to the main window as the program's own hook sends it; the next instance, started
// with " /restart", is the restarted program. Offscreen Qt, settings in a folder of the
// case's own.
#pragma once

#include <gtest/gtest.h>

// Before the desktop headers: a record of the firmware has a member named as a Qt keyword.
#include "support/firmware_reset.h"

#include <QDialog>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/com_channel.h"
#include "shell/firmware_link.h"
#include "shell/main_window.h"
#include "shell/project.h"
#include "shell/sim_loop.h"
#include "shell/sim_main.h"
#include "shell/trend_dialogs.h"
#include "simlayer/SIM.h"
#include "support/config_folder.h"
#include "support/lcd_harness.h"
#include "support/shell_app.h"

class ProgramInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellTestApp();
    lcdtest::UsePrivateSharedNames();
    start_ = std::filesystem::current_path();
    SimSetFirmware(nullptr);  // the device's own firmware
    ASSERT_EQ(SIM_InitHost(), 0);
    Current() = this;
    SimSetRestartHooks(&kHooks);
  }
  void TearDown() override {
    endInstance();
    SimSetRestartHooks(nullptr);
    Current() = nullptr;
    SIM_ExitHost();
    ResetAllState();
    std::filesystem::current_path(start_);
    config_.reset();
  }

  // A settings folder of the case's own, also the current folder (the error log goes there).
  void freshSettings(const std::string& name) {
    endInstance();
    config_.reset();
    config_.emplace(name);
    std::filesystem::current_path(config_->root());
  }
  const std::string& root() const { return config_->root(); }
  // The settings folder of the program ("Orvant Tools/SIM_MX74-2" below the case's folder).
  std::string settingsFolder() const { return root() + "/Orvant Tools/SIM_MX74-2"; }

  // A program started with the command line, as a new process would be: the firmware
  // cleared, the instance made, the firmware started and run until the device runs (for
  // that many of the timer's cycles).
  void startInstance(const std::string& args, int cycles = 100) {
    ClearFirmwareForProject();
    SimClearProcessRestart();
    w_ = SimInitInstance(args);
    ASSERT_NE(w_, nullptr);
    control_.emplace();
    control_->setClock([] { return 1000u; });
    control_->setTarget(w_);
    SimSetTheControl(&*control_);
    control_->begin();
    control_->startFirmware();
    SimComEndRestart();  // the ways are back, as the program says once its firmware has started
    run(cycles);
  }
  void endInstance() {
    if (!w_) return;
    control_->setTarget(nullptr);
    SimSetTheControl(nullptr);
    control_.reset();
    SimExitInstance(w_);
    SimTrendEnd();
    w_ = nullptr;
  }
  void run(int cycles) {
    for (int i = 0; i < cycles; ++i) control_->runCycle(true);
  }
  // The program ended by a restart request and started again, as the program does.
  void restartInstance() {
    ASSERT_TRUE(SimProcessRestartRequested()) << "no restart was asked for";
    ASSERT_FALSE(w_->isVisible()) << "the window did not close";
    endInstance();
    startInstance(" /restart");
  }
  // File > Open as the user gives it: the question (answered No), then the file dialog, which
  // is cancelled. The boxes it brought.
  std::vector<BoxRecorder::Box> fileOpen() {
    BoxRecorder boxes{SIM_BOX_NO};
    OnNextModal([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
    w_->command(SIM_CMD_OPEN);
    return boxes.boxes;
  }

  std::optional<ScopedConfigFolder> config_;
  std::optional<SimControl> control_;
  SimMainWindow* w_ = nullptr;
  std::filesystem::path start_;

 private:
  static ProgramInstanceTest*& Current() {
    static ProgramInstanceTest* current = nullptr;
    return current;
  }
  // The program's own restart hook: the main window saves the restart project and closes.
  static void RequestRestart() {
    if (Current() && Current()->w_) Current()->w_->restartProcess();
  }
  static constexpr SimRestartHooks kHooks = {nullptr, nullptr, RequestRestart};
};
