// The save question with the device's own firmware running in the program's windows: a
// project that nobody changed asks none, whichever way it came to be (the start, New, Open, a
// language change, a download's restart); a changed one asks, also after a restart when its
// changes are in no file of the user's. Offscreen Qt, settings in a temporary folder, a
// recorder that answers the boxes.
#include <gtest/gtest.h>

#include "support/program_instance.h"

#include <QListWidget>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/fw_eeprom.h"
#include "trendview/lingsel/lingsel.h"

namespace {

namespace fs = std::filesystem;

// A byte of the device's data image that the demo leaves alone: the "change" of a case.
constexpr size_t kSpareData = SIM_DATA_SIZE - 16;
// Where that byte lies in a project file: after the size word, the engineering section and
// the data section's length word.
constexpr size_t kDataInFile = 4 + 4 + SIM_ENGINEERING_SIZE + 4;

using SaveQuestionTest = ProgramInstanceTest;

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
    freshSettings("savequestion");
    // A project of the user's: the demo as a file.
    SimAttachProjectBuffers(SimState());
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    const std::string plant = root() + "/Plant.sdg";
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
      ASSERT_NO_FATAL_FAILURE(restartInstance());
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
