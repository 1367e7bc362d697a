// The save question with the device's own firmware running in the program's windows: a
// project that nobody changed asks none, whichever way it came to be (the start, New, Open, a
// language change, a download's restart); a changed one asks, also after a restart when its
// changes are in no file of the user's. Offscreen Qt, settings in a temporary folder, a
// recorder that answers the boxes.
#include <gtest/gtest.h>

// Before the desktop headers: a record of the firmware has a member named as a Qt keyword.
#include "support/firmware_reset.h"

#include <QDialog>
#include <QListWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/fw_eeprom.h"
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
#include "trendview/lingsel/lingsel.h"

namespace {

namespace fs = std::filesystem;

// A byte of the device's data image that the demo leaves alone: the "change" of a case.
constexpr size_t kSpareData = SIM_DATA_SIZE - 16;
// Where that byte lies in a project file: after the size word, the engineering section and
// the data section's length word.
constexpr size_t kDataInFile = 4 + 4 + SIM_ENGINEERING_SIZE + 4;

class SaveQuestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellTestApp();
    lcdtest::UsePrivateSharedNames();
    start_ = fs::current_path();
    SimSetFirmware(nullptr);  // the device's own firmware
    ASSERT_EQ(SIM_InitHost(), 0);
  }
  void TearDown() override {
    endInstance();
    SIM_ExitHost();
    ResetAllState();
    fs::current_path(start_);
    config_.reset();
  }

  // A program started with the command line, as a new process would be: the firmware cleared,
  // the instance made, the firmware started and run until the device runs.
  void startInstance(const std::string& args) {
    ClearFirmwareForProject();
    SimClearProcessRestart();
    w_ = SimInitInstance(args);
    ASSERT_NE(w_, nullptr);
    control_.emplace();
    control_->setClock([] { return 1000u; });
    control_->setTarget(w_);
    control_->begin();
    control_->startFirmware();
    run(100);
  }
  void endInstance() {
    if (!w_) return;
    control_->setTarget(nullptr);
    control_.reset();
    SimExitInstance(w_);
    SimTrendEnd();
    w_ = nullptr;
  }
  void run(int cycles) {
    for (int i = 0; i < cycles; ++i) control_->runCycle(true);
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
  fs::path start_;
};

TEST_F(SaveQuestionTest, OnlyAChangedProjectAsksWhicheverWayItCameToBe) {
  enum Way { kStart, kNew, kOpen, kLanguage };
  const struct Case {
    const char* what;
    Way way;
    bool change;   // the device's data changes afterwards
    bool restart;  // then a download ends in the program's restart
    bool asks;     // File > Open asks
  } cases[] = {
      {"the start", kStart, false, false, false},
      {"New", kNew, false, false, false},
      {"Open", kOpen, false, false, false},
      {"a language change", kLanguage, false, false, false},
      {"a change", kOpen, true, false, true},
      {"a download's restart", kOpen, false, true, false},
      {"a download's restart after a change, saved into the project's file", kOpen, true, true, false},
      {"a download's restart after a change of an unnamed project", kNew, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    endInstance();
    config_.reset();
    config_.emplace("savequestion");
    fs::current_path(config_->root());  // the error log goes there
    // A project of the user's: the demo as a file.
    SimAttachProjectBuffers(SimState());
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    const std::string plant = config_->root() + "/Plant.sdg";
    ASSERT_EQ(SimSaveProject(plant.c_str()), 1);

    startInstance("");
    {
      BoxRecorder boxes{SIM_BOX_CANCEL};
      switch (c.way) {
        case kStart:
          break;
        case kNew:
          w_->command(SIM_CMD_NEW);
          break;
        case kOpen:
          ASSERT_EQ(w_->openProject(plant), SIM_PROJECT_LOADED);
          break;
        case kLanguage:
          OnNextModal([](QWidget* d) {
            d->findChild<QListWidget*>(LINGSEL_LIST_NAME)->setCurrentRow(2);
            static_cast<QDialog*>(d)->accept();
          });
          w_->command(SIM_CMD_LANGUAGE);
          ASSERT_EQ(SimState().language, 2);
          break;
      }
      ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    }
    run(100);
    const uint8_t changed = static_cast<uint8_t>(g_fwInternalEeprom[kSpareData] ^ 0x5A);
    if (c.change) g_fwInternalEeprom[kSpareData] = changed;
    if (c.restart) {
      // The images back from the firmware, the restart project, the close; then the new run.
      SimRequestRestart();
      w_->send(SIM_MSG_RESTART, 1, 0);
      ASSERT_FALSE(w_->isVisible());
      endInstance();
      startInstance(" /restart");
      if (c.change) {
        EXPECT_EQ(g_fwInternalEeprom[kSpareData], changed) << "the restart carried the change";
      }
      if (c.change && c.way == kOpen) {
        std::ifstream in(plant, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), kDataInFile + kSpareData);
        EXPECT_EQ(static_cast<uint8_t>(bytes[kDataInFile + kSpareData]), changed) << "saved at the restart";
      }
    }
    run(100);
    const std::vector<BoxRecorder::Box> boxes = fileOpen();
    EXPECT_EQ(boxes.size(), c.asks ? 1u : 0u) << (boxes.empty() ? "" : boxes[0].text);
    if (c.asks && !boxes.empty()) {
      EXPECT_EQ(boxes[0].style, SIM_BOX_WARNING_YES_NO_CANCEL);
    }
  }
}

}  // namespace
