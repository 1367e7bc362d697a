// What the user changed, as the program keeps it across the firmware's reloads and the
// program's restart after a download: a parameter a PC tool wrote and the device's data stay
// through Options > Language, Device and Modul and a script's EEPROM write; the restarted
// program names the project that was open before, saves into that file only, tells a save
// that failed at the restart, and runs an image whose identification is zeros. The device's
// own firmware in the program's windows, the PC tool's requests and download through the
// firmware's request fields.
#include <gtest/gtest.h>

#include "support/program_instance.h"

#include <QComboBox>
#include <QListWidget>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/ini_file.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_image.h"
#include "shell/device_dialog.h"
#include "shell/settings.h"
#include "tools/engbuild/eng_tool.h"
#include "tools/pctool/pc_adapter_transport.h"
#include "tools/pctool/pc_modbus.h"
#include "trendview/lingsel/lingsel.h"

namespace {

namespace fs = std::filesystem;

// A byte of the device's data image that the demo leaves alone.
constexpr size_t kSpareData = SIM_DATA_SIZE - 16;
// The controller's Xp1 (block 100, code 25, sub-index 10): 10 in the demo.
const PcRequest kXp1{0x25, 100, 0x10};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RestartKeepsTest : public ProgramInstanceTest {
 protected:
  // A value read as a PC tool reads it; NaN with the reason traced when refused.
  static float readValue(const PcRequest& r) {
    PcAdapterTransport transport(20);
    PcClient client(transport);
    std::string value, error;
    if (!client.read(r, &value, &error)) {
      ADD_FAILURE() << "read refused: " << error;
      return std::nanf("");
    }
    return std::strtof(value.c_str(), nullptr);
  }
  static void writeValue(const PcRequest& r, const char* value) {
    PcAdapterTransport transport(20);
    PcClient client(transport);
    std::string error;
    EXPECT_TRUE(client.write(r, value, &error)) << error;
  }
  // The engineering downloaded as the PC tool downloads it; the device's restart follows.
  static void download(const std::vector<uint8_t>& image) {
    PcAdapterTransport transport(20);
    PcModbusClient modbus(transport);
    std::string error;
    PcDownloadHooks hooks;
    hooks.restartMs = 0;   // the program has ended: nobody answers
    hooks.retryMs = 0;
    modbus.download(image, &error, hooks);
  }
  // The settings of a user whose last project is `last` (none: empty).
  void lastProject(const std::string& last) {
    fs::create_directories(settingsFolder());
    const std::string ini = settingsFolder() + "/sim_mx74-2.ini";
    host::IniWriteInt(ini, "Settings", "Valid", 1);
    host::IniWriteString(ini, "Settings", "LastFileName", last);
  }
};

// A reload that is no project load, as each way asks for it, after a PC tool wrote Xp1 and
// the device's data changed: both are still there afterwards, and the project counts as
// changed, so that File > Open offers to save it.
TEST_F(RestartKeepsTest, AReloadKeepsWhatTheDeviceTook) {
  enum Way { kLanguage, kDevice, kModules, kScript };
  const struct Case {
    const char* what;
    Way way;
  } cases[] = {{"Options > Language", kLanguage},
               {"Options > Device", kDevice},
               {"Options > Modul", kModules},
               {"a script's EEPROM write", kScript}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshSettings("reloadkeeps");
    const std::string script = root() + "/eeprom.txt";
    std::ofstream(script) << "wait 150\neeprom write [16] 1234\n";
    startInstance(c.way == kScript ? "/english /inpfile=" + script : "/english");
    SimMainWindowHooks hooks;
    SimSetDeviceDialogHooks(&hooks);
    w_->setHooks(hooks);
    ASSERT_EQ(readValue(kXp1), 10.0f);
    writeValue(kXp1, "40");
    ASSERT_EQ(readValue(kXp1), 40.0f);
    const uint8_t data = static_cast<uint8_t>(g_fwInternalEeprom[kSpareData] ^ 0x5A);
    g_fwInternalEeprom[kSpareData] = data;
    run(20);
    {
      BoxRecorder boxes{SIM_BOX_OK};
      switch (c.way) {
        case kLanguage:
          OnNextModal([](QWidget* d) {
            d->findChild<QListWidget*>(LINGSEL_LIST_NAME)->setCurrentRow(2);
            static_cast<QDialog*>(d)->accept();
          });
          w_->command(SIM_CMD_LANGUAGE);
          EXPECT_EQ(SimState().language, 2);
          break;
        case kDevice:
          OnNextModal([](QWidget* d) {
            static_cast<SimDeviceDialog*>(d)->commOpt()->setCurrentIndex(1);
            static_cast<QDialog*>(d)->accept();
          });
          w_->command(SIM_CMD_DEVICE);
          EXPECT_EQ(SimState().device.commOpt, 1);
          break;
        case kModules:
          OnNextModal([](QWidget* d) {
            auto* m = static_cast<SimModuleDialog*>(d);
            for (int i = 0; i < 16; ++i) {
              QComboBox* combo = m->combo(i);
              if (!combo->isEnabled() || combo->count() < 2) continue;
              combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
              break;
            }
            m->accept();
          });
          w_->command(SIM_CMD_MODULES);
          break;
        case kScript:
          run(60);
          EXPECT_EQ(SimState().engineering[22], 0x34) << "the script's write";
          break;
      }
      EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    }
    run(100);
    EXPECT_EQ(readValue(kXp1), 40.0f) << "the PC tool's Xp1";
    EXPECT_EQ(g_fwInternalEeprom[kSpareData], data) << "the device's data";
    if (c.way == kScript) {
      EXPECT_EQ(g_fwImage[22], 0x34) << "and the script's write";
    }
    EXPECT_EQ(fileOpen().size(), 1u) << "the project counts as changed";
  }
}

// A download from a PC tool ends in the program's restart. The restarted program names the
// project that was open before (not the settings' last file, which the ending run does not
// write), or "(NEW)" for an unnamed one; File > Save writes into that project's file only, or
// asks for a file. A silent save at the restart that could not write (the project's folder
// has gone) is told after it with the file and the reason, and the project counts as changed.
// An image whose identification is zeros, which the device takes, runs after the restart.
TEST_F(RestartKeepsTest, ARestartedProgramKeepsTheProjectThatWasOpen) {
  const struct Case {
    const char* what;
    bool openB;        // File > Open B, else File > New
    bool bFolderGone;  // B's folder removed before the download
    bool zeroIdent;    // the downloaded image's identification is zeros
  } cases[] = {
      {"B open", true, false, false},
      {"an unnamed project", false, false, false},
      {"B open, its folder gone", true, true, false},
      {"B open, a zero-ident image", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshSettings("restartkeeps");
    ClearFirmwareForProject();  // the block types registered
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(EngBuildChecked(std::string(c.zeroIdent ? "zero-ident\n" : "") +
                                    "run 2\nblock 200 ABSV group 1\n  float 1 2.5\n",
                                image, &error, nullptr))
        << error;
    ASSERT_EQ(image[14], c.zeroIdent ? 0 : '1');
    // Two projects of the user's: A, the settings' last file, and B in a folder of its own.
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    const std::string a = root() + "/A.sdg", folderB = root() + "/b", b = folderB + "/B.sdg";
    fs::create_directories(folderB);
    ASSERT_EQ(SimSaveProject(a.c_str()), 1);
    ASSERT_EQ(SimSaveProject(b.c_str()), 1);
    const std::string aBefore = ReadAll(a);
    lastProject(a);

    startInstance("/english");
    ASSERT_EQ(std::string(SimState().projectName), a);
    if (c.openB) {
      ASSERT_EQ(w_->openProject(b), SIM_PROJECT_LOADED);
    } else {
      BoxRecorder boxes{SIM_BOX_NO};
      w_->command(SIM_CMD_NEW);
    }
    run(50);
    if (c.bFolderGone) fs::remove_all(folderB);
    download(image);
    ASSERT_NO_FATAL_FAILURE(restartInstance());
    run(50);

    EXPECT_EQ(readValue({0x01, 200, 0x10}), 2.5f) << "the downloaded engineering runs";
    const std::string title = w_->titleText().toStdString();
    EXPECT_NE(title.find(c.openB ? " - B.SDG" : " - (NEW)"), std::string::npos) << title;
    EXPECT_EQ(std::string(SimState().projectName), c.openB ? b : "");
    const std::string ini = settingsFolder() + "/sim_mx74-2.ini";
    EXPECT_EQ(host::IniGetString(ini, "Settings", "LastFileName", "?"), a) << "the settings' last file as it was";
    EXPECT_FALSE(fs::exists(settingsFolder() + "/Restart.sdg")) << "loaded and deleted";
    const std::string log = ReadAll(fs::path(root()) / "SimError.log");
    // Changed: what is in no file of the user's (an unnamed project's, a save that failed).
    const bool changed = !c.openB || c.bFolderGone;
    EXPECT_EQ(fileOpen().size(), changed ? 1u : 0u) << "the project counts as changed";
    if (c.bFolderGone) {
      EXPECT_NE(log.find("The project could not be written before the restart"), std::string::npos) << log;
      EXPECT_NE(log.find(b + ": No such file or directory"), std::string::npos) << log;
      continue;
    }
    EXPECT_EQ(log.find("could not"), std::string::npos) << log;

    // File > Save: into B only; an unnamed project asks for a file (cancelled here).
    writeValue({0x01, 200, 0x10}, "7.5");
    run(20);
    const std::string bBefore = c.openB ? ReadAll(b) : "";
    std::string dialog;
    if (!c.openB) OnNextModal([](QWidget* d) { static_cast<QDialog*>(d)->reject(); }, &dialog);
    w_->command(SIM_CMD_SAVE);
    EXPECT_TRUE(ReadAll(a) == aBefore) << "A is left as it was";
    if (c.openB) {
      const std::string saved = ReadAll(b);
      EXPECT_TRUE(saved != bBefore) << "B took the change";
      EXPECT_EQ(saved.substr(8 + 14, 4), "1230") << "B opens again (File > Open takes only this firmware's)";
    } else {
      EXPECT_FALSE(dialog.empty()) << "no file dialog";
    }
  }
}

}  // namespace
