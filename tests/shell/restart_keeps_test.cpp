// What the user changed, as the program keeps it across the firmware's reloads and the
// program's restart after a download: a parameter a PC tool wrote and the device's data stay
// through Options > Language, Device and Modul and a script's EEPROM write; the restarted
// program names the project that was open before, saves into that file only, tells a save
// that failed at the restart, and runs an image whose identification is zeros. The device's
// own firmware in the program's windows, the PC tool's requests and download through the
// firmware's request fields.
#include <gtest/gtest.h>

#include "support/program_instance.h"

#include <fcntl.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "firmware/fw_adapter.h"
#include "host/ini_file.h"
#include "host/named_event.h"
#include "host/shared_block.h"
#include "links/sim_links.h"
#include "runtime/fw_eeprom.h"
#include "shell/com_channel.h"
#include "shell/com_text.h"
#include "shell/demo_project.h"
#include "shell/restart_project.h"
#include "shell/shell_dialogs.h"
#include "shell/shell_texts.h"
#include "support/child_process.h"
#include "support/file_size_limit.h"
#include "support/program_runs.h"
#include "runtime/fw_image.h"
#include "shell/device_dialog.h"
#include "shell/settings.h"
#include "shell/trend_binding.h"
#include "shell/trend_dialogs.h"
#include "tools/engbuild/eng_tool.h"
#include "tools/pctool/pc_adapter_transport.h"
#include "tools/pctool/pc_modbus.h"
#include "trendview/kurvex/kurvex.h"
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
  // An engineering built from a description, as a PC tool downloads it.
  static std::vector<uint8_t> engineering(const std::string& description) {
    ClearFirmwareForProject();  // the block types registered
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(EngBuildChecked(description, image, &error, nullptr)) << error;
    return image;
  }
  std::string errorLog() const { return ReadAll(fs::path(root()) / "SimError.log"); }
  // The ways of a reload that is no project load: the three dialogs, and a script's EEPROM
  // write (in the script the instance plays).
  enum Way { kLanguage, kDevice, kModules, kScript };
  struct WayCase {
    const char* what;
    Way way;
  };
  static constexpr WayCase kWays[] = {{"Options > Language", kLanguage},
                                      {"Options > Device", kDevice},
                                      {"Options > Modul", kModules},
                                      {"a script's EEPROM write", kScript}};
  // An instance whose dialogs change the device (their hooks installed), playing `script` for
  // the script's way.
  void startReloading(Way way, const std::string& script) {
    startInstance(way == kScript ? "/english /inpfile=" + script : "/english");
    SimMainWindowHooks hooks;
    SimSetDeviceDialogHooks(&hooks);
    w_->setHooks(hooks);
  }
  // Asks for the reload in a dialog, as the user does: the language French, the
  // communication option 1, or one module changed, each accepted. The script asks by itself.
  void askForReload(Way way) {
    switch (way) {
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
        break;
    }
  }
#if defined(PCTOOL_PROGRAM)
  // A PC tool beside the instance, as a user starts one: pctool downloading the description
  // through the port's share, what it prints (output and errors) in a file of the case's.
  struct Tool {
    pid_t pid = -1;
    std::string out;
    int status = -1;
    std::string printed() const { return ReadAll(out); }
  };
  Tool downloadBeside(const std::string& description, const char* name) {
    Tool t;
    t.out = root() + "/" + name + ".txt";
    const int fd = ::open(t.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    t.pid = Spawn({PCTOOL_PROGRAM, "-p", host::SharedNamePrefix(), "-c", "share:Com10", "-w", kDownloadWait,
                   "download", description},
                  {}, fd, fd);
    ::close(fd);
    return t;
  }
  // The instance runs (its cycles back to back, its hidden windows served) until `done` holds;
  // a restart it asks for meanwhile starts it again, as the program does. False when that did
  // not come within the patience of the running programs.
  template <class Done>
  bool runUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      if (SimProcessRestartRequested() && !w_->isVisible()) restartInstance();
      control_->runCycle(true);
      SimComServe();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  static bool ended(Tool& t) {
    int status = 0;
    if (t.pid <= 0 || waitpid(t.pid, &status, WNOHANG) != t.pid) return t.pid <= 0;
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    t.pid = -1;
    return true;
  }
#endif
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
  for (const WayCase& c : kWays) {
    SCOPED_TRACE(c.what);
    freshSettings("reloadkeeps");
    const std::string script = root() + "/eeprom.txt";
    std::ofstream(script) << "wait 150\neeprom write [16] 1234\n";
    startReloading(c.way, script);
    ASSERT_EQ(readValue(kXp1), 10.0f);
    writeValue(kXp1, "40");
    ASSERT_EQ(readValue(kXp1), 40.0f);
    const uint8_t data = static_cast<uint8_t>(g_fwInternalEeprom[kSpareData] ^ 0x5A);
    g_fwInternalEeprom[kSpareData] = data;
    run(20);
    {
      BoxRecorder boxes{SIM_BOX_OK};
      askForReload(c.way);
      if (c.way == kScript) {
        run(60);
        EXPECT_EQ(SimState().engineering[22], 0x34) << "the script's write";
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
    EXPECT_FALSE(fs::exists(SimRestartProjectPath())) << "loaded and deleted";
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

// An instance restarts after a download while another instance of the user (another language)
// writes its own language into the settings they share: the restarted program goes on in its
// own language, its menus and its device's (system datum 3004) alike.
TEST_F(RestartKeepsTest, ARestartedProgramKeepsItsOwnLanguage) {
  const struct Case {
    const char* args;
    int language;
    int others;  // the language the other instance writes meanwhile
    const char* file;
  } cases[] = {{"/english", 1, 2, "&File"}, {"/french", 2, 0, "&Fichier"}, {"/german", 0, 1, "&Datei"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    freshSettings("restartlanguage");
    const std::vector<uint8_t> image = engineering("run 2\nlanguage 1\nblock 200 ABSV group 1\n  float 1 2.5\n");
    startInstance(c.args);
    download(image);
    ASSERT_TRUE(SimProcessRestartRequested());
    host::IniWriteInt(settingsFolder() + "/sim_mx74-2.ini", "Settings", "Language", c.others);
    ASSERT_NO_FATAL_FAILURE(restartInstance());
    run(50);
    EXPECT_EQ(SimState().language, c.language);
    EXPECT_EQ(w_->menu(SIM_MENU_FILE)->title().toStdString(), c.file);
    EXPECT_EQ(readValue({0x05, 0, 0x30}), static_cast<float>(c.language)) << "the device's language";
    EXPECT_EQ(readValue({0x01, 200, 0x10}), 2.5f) << "the downloaded engineering runs";
  }
}

// A start marks its settings as in use (Valid=0) and the run's 100th cycle marks them valid
// again; the cycles that the device's waits skip do not count: the 1 s of its start and the
// 3 s before its first run. So the mark comes at the 140th of the timer's 100 ms cycles, 14 s
// after the device's start, at a first start as after a download's restart. (The device's
// waits are the cycle loop's skipped cycles, as the program links them.)
TEST_F(RestartKeepsTest, TheSettingsAreMarkedValidAtTheHundredthCycleThatRuns) {
  ASSERT_TRUE(SIM_InstallAdapterLinks());
  struct Unlink {
    ~Unlink() { FW_InstallAdapterLinks({}); }
  } unlink;
  freshSettings("validmark");
  const std::string ini = settingsFolder() + "/sim_mx74-2.ini";
  const std::vector<uint8_t> image = engineering("run 2\nblock 200 ABSV group 1\n  float 1 2.5\n");
  for (const char* args : {"/english", " /restart"}) {
    SCOPED_TRACE(args);
    if (std::string(args) == " /restart") {
      download(image);
      ASSERT_TRUE(SimProcessRestartRequested());
      endInstance();
    }
    startInstance(args, 139);
    EXPECT_EQ(host::IniGetInt(ini, "Settings", "Valid", -1), 0);
    EXPECT_EQ(SimState().cycleCount, 99u);
    run(1);
    EXPECT_EQ(host::IniGetInt(ini, "Settings", "Valid", -1), 1);
  }
  EXPECT_EQ(readValue({0x01, 200, 0x10}), 2.5f) << "the restart ran the download";
}

// Two instances of one user restart after their downloads at the same moment: while this one
// is in its restart's pause, the other (another process, which ends before it starts again)
// writes its restart project. Each restart project is its instance's own: this one runs the
// engineering downloaded into it, and the other's, which no run loaded, is named at the start
// with its note beside it as left by a run that ended, and kept.
TEST_F(RestartKeepsTest, InstancesRestartingTogetherEachRunTheirOwnEngineering) {
  freshSettings("restarttogether");
  const std::vector<uint8_t> mine = engineering("run 2\nblock 200 ABSV group 1\n  float 1 2.5\n");
  const std::vector<uint8_t> theirs = engineering("run 2\nblock 200 ABSV group 1\n  float 1 7.5\n");
  ASSERT_EQ(mine.size(), SIM_ENGINEERING_SIZE);
  startInstance("/english");
  download(mine);
  ASSERT_TRUE(SimProcessRestartRequested());
  std::vector<std::string> before;
  for (const auto& e : fs::directory_iterator(settingsFolder())) before.push_back(e.path().string());

  // The other instance, restarting now: its own process with its own engineering.
  ChildProcess other([&](ChildProcess&) {
    std::memcpy(SimState().engineering, theirs.data(), theirs.size());
    if (!SimSaveRestartProject()) return 1;
    SimNoteRestartChanges(true);
    return 0;
  });
  ASSERT_TRUE(other.started());
  ASSERT_EQ(other.wait(), 0);
  std::string left;
  for (const auto& e : fs::directory_iterator(settingsFolder()))
    if (e.path().extension() == ".sdg" && std::find(before.begin(), before.end(), e.path().string()) == before.end())
      left = e.path().string();
  ASSERT_FALSE(left.empty()) << "the other instance wrote no restart project beside this one's";

  ASSERT_NO_FATAL_FAILURE(restartInstance());
  run(50);
  EXPECT_EQ(readValue({0x01, 200, 0x10}), 2.5f) << "this instance runs what was downloaded into it";
  EXPECT_TRUE(fs::exists(left)) << "the other's is kept";
  // Named with the files beside it, which go when the user deletes it.
  const std::string log = errorLog(), base = left.substr(0, left.size() - 4);
  EXPECT_NE(log.find(SimUtf8(SimTextsOf(1).restartsLeft) + "\n" + left + "\n  " + base + ".ini"), std::string::npos)
      << log;
  // File > Open takes it: what the other instance ran.
  ASSERT_EQ(w_->openProject(left), SIM_PROJECT_LOADED);
  run(50);
  EXPECT_EQ(readValue({0x01, 200, 0x10}), 7.5f);
}

// The program cannot run itself again for the restart after a download (its file deleted, or
// replaced by what is no program): the window stays, the device runs the downloaded
// engineering as after a reload, the user is told why, no restart project is left, and the
// project counts as changed.
TEST_F(RestartKeepsTest, AProgramThatCannotRunAgainGoesOnWithTheDownload) {
  const struct Case {
    const char* what;
    const char* content;  // of the program file; null: there is none
    const char* reason;
  } cases[] = {
      {"the program file deleted", nullptr, "No such file or directory"},
      {"replaced by a text", "no program\n", "is not a program that can be run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshSettings("programgone");
    const std::vector<uint8_t> image = engineering("run 2\nblock 200 ABSV group 1\n  float 1 2.5\n");
    const std::string program = root() + "/SIM74_2";
    if (c.content) {
      std::ofstream(program) << c.content;
      fs::permissions(program, fs::perms::owner_all);
    }
    SimSetProgramFile(QString::fromStdString(program));
    startInstance("/english");
    download(image);
    run(50);
    SimSetProgramFile(QString());
    EXPECT_FALSE(SimProcessRestartRequested());
    EXPECT_TRUE(w_->isVisible() || QGuiApplication::platformName() == "offscreen");
    EXPECT_EQ(readValue({0x01, 200, 0x10}), 2.5f) << "the downloaded engineering runs";
    const std::string log = errorLog();
    EXPECT_NE(log.find(SimUtf8(SimTextsOf(1).programGone) + "\n" + program + ": " + c.reason), std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(SimRestartProjectPath()));
    EXPECT_EQ(fileOpen().size(), 1u) << "the project counts as changed";
  }
}

// The restart project cannot be written for the restart after a download (a file-size limit
// on the running program, under which the write fails as on a full disk; a folder under its
// name): the program goes on with the downloaded engineering, as it does when it cannot run
// itself again, and leaves nothing of the restart that did not happen: no file of its
// restart project's set (which a later start would name as left by a run that ended in its
// restart), and no download counted as broken off.
TEST_F(RestartKeepsTest, ARestartWhoseProjectCannotBeWrittenLeavesNothingOfIt) {
  const struct Case {
    const char* what;
    bool sizeLimit;  // else a folder stands under the restart project's name
    const char* reason;
  } cases[] = {
      {"a file-size limit", true, "File too large"},
      {"a folder under its name", false, "is a folder, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshSettings("restartunwritten");
    const std::vector<uint8_t> image = engineering("run 2\nblock 200 ABSV group 1\n  float 1 2.5\n");
    startInstance("/english");
    const std::string project = SimRestartProjectPath();
    if (!c.sizeLimit) fs::create_directories(project);
    {
      const testenv::ScopedFileSizeLimit limit(c.sizeLimit ? 16384 : RLIM_INFINITY);
      ASSERT_TRUE(limit.set());
      download(image);
      run(50);
    }
    EXPECT_FALSE(SimProcessRestartRequested());
    EXPECT_EQ(readValue({0x01, 200, 0x10}), 2.5f) << "the downloaded engineering runs";
    const std::string log = errorLog();
    EXPECT_NE(log.find(SimUtf8(SimTextsOf(1).restartUnwritable) + "\n" + project + ": " + c.reason), std::string::npos)
        << log;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(settingsFolder()))
      if (e.path().filename().string().rfind("Restart.", 0) == 0 && e.path() != project) left.push_back(e.path());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(SimDeviceDownloadState(), SIM_COM_DOWNLOAD_NONE);
  }
}

// A start that runs the demo in place of the project it was to load says which file and why,
// in a notice and in "SimError.log", and keeps the file: a restarted start without its restart
// project, or with one that another run left under its name (an earlier process of the same
// id), and a start whose last project is missing.
TEST_F(RestartKeepsTest, AStartThatFallsBackToTheDemoSaysWhichFileAndWhy) {
  const struct Case {
    const char* what;
    const char* args;
    bool restartProject;   // one is there
    bool otherRun;         // written by another run of the same process id
    const char* text;      // the message's first line (English)
    const char* reason;
  } cases[] = {
      {"restarted without a restart project", "/english /restart", false, false,
       SimTextsOf(1).restartMissing, "No such file or directory"},
      {"another run's under this name", "/english /restart", true, true, SimTextsOf(1).restartUnreadable,
       "was left by another run of the simulator"},
      {"the last project missing", "/english", false, false, "The file %s could not be read!",
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshSettings("fallback");
    const std::string missing = root() + "/Missing.sdg";
    lastProject(c.restartProject || std::string(c.args).find("/restart") != std::string::npos ? "" : missing);
    std::string file = SimRestartProjectPath();
    if (c.restartProject) {
      ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
      SimState().engineering[0x1000] ^= 0xFF;  // not the demo's
      ASSERT_EQ(SimSaveRestartProject(), 1);
      const std::string note = file.substr(0, file.size() - 4) + ".ini";
      if (c.otherRun) host::IniWriteString(note, "Restart", "Started", "1");
    } else if (std::string(c.args).find("/restart") == std::string::npos) {
      file = missing;
    }
    std::string text = c.text;
    if (text.find("%s") != std::string::npos) text.replace(text.find("%s"), 2, file);
    const std::string before = c.restartProject ? ReadAll(file) : "";
    {
      BoxRecorder boxes{SIM_BOX_OK};
      startInstance(c.args);
    }
    EXPECT_EQ(SimState().engineering[0x1000], kSimDemoEngineering[0x1000]) << "the demo runs";
    const std::string log = errorLog();
    EXPECT_NE(log.find(SimUtf8(text.c_str()) + "\n" + file + ": " + c.reason), std::string::npos) << log;
    if (c.restartProject) {
      EXPECT_EQ(ReadAll(file), before) << "kept as it was";
    }
  }
}

// A PC tool's request that comes at the moment a reload is asked for (Options > Language,
// Device and Modul; a script's EEPROM write with a request in the same step) is taken only by
// the started device, and answered once: none is dropped.
TEST_F(RestartKeepsTest, ARequestThatComesDuringAReloadIsAnsweredAfterIt) {
  const std::vector<uint8_t> read = PcBuildRead(kXp1, 1);
  for (const WayCase& c : kWays) {
    SCOPED_TRACE(c.what);
    freshSettings("reloadrequest");
    const std::string script = root() + "/eeprom.txt";
    std::ofstream(script) << "wait 150\neeprom write [16] 1234\ninput comm \"25,100,10\"\nwait 100\n";
    startReloading(c.way, script);
    std::vector<std::string> answers;
    SimComSetViewWindows({}, [&](const std::string& text) {
      if (!text.empty()) answers.push_back(text);
    });
    {
      BoxRecorder boxes{SIM_BOX_OK};
      askForReload(c.way);
    }
    if (c.way != kScript) {
      ASSERT_TRUE(SimFirmwareRestartDue(SimState())) << "the reload is asked for";
      // A tool's request through the port's share, its event set last.
      char text[SIM_COM_SHARE_SIZE];
      size_t n = 0;
      ASSERT_TRUE(SimComEncodeText(read.data(), read.size(), false, text, sizeof text, &n));
      auto share = host::SharedBlock::OpenFull(host::SharedNamePrefix() + SimComChannelName("Share", false, "Com", 10), nullptr);
      auto event = host::NamedEvent::OpenFull(host::SharedNamePrefix() + SimComChannelName("Event", false, "Com", 10), nullptr);
      ASSERT_TRUE(share && event);
      std::memcpy(share->data(), text, n + 1);
      event->set();
    }
    run(c.way == kScript ? 200 : 100);
    ASSERT_EQ(answers.size(), 1u) << "the request is answered once";
    EXPECT_NE(answers[0].find("10"), std::string::npos) << answers[0];
  }
}

#if defined(KURVAN_STANDIN_PATH)
// What a trend holds, as its viewer reads it: the ring head, the valid count and channel 0's
// analog slots (oldest first, the valid ones).
struct TrendSeen {
  uint16_t valid = 0;
  std::vector<uint32_t> first;  // the bits of analog channel 0, oldest first
};
TrendSeen SeeTrend(int index) {
  TrendSeen seen;
  const KurvanHandle h = SimTrendHandle(index);
  const uint8_t* rec = h ? KurvanLock(h) : nullptr;
  TrendLayout layout;
  if (!rec || !TrendCheckLayout(rec, KurvanBlockBytes(h), &layout)) {
    if (rec) KurvanUnlock(h);
    return seen;
  }
  seen.valid = TrendGetU16(rec, TREND_REC_VALID);
  const unsigned head = TrendGetU16(rec, TREND_REC_HEAD);
  for (unsigned k = seen.valid; k-- > 0;)
    seen.first.push_back(TrendGetU32(rec, layout.AnalogRing(0) + 4 * TrendSlotBefore(head, k, layout.ring)));
  KurvanUnlock(h);
  return seen;
}

// A trend viewer open when a download restarts the program is open again afterwards, with the
// curve it showed before the restart, the restart marked as a gap, and what followed: the
// 6-minute trend of the demo's controller (View > Trend - Fast) and the trend of an L1READ
// block, which comes back once the device runs the block again.
TEST_F(RestartKeepsTest, ATrendViewerStaysOpenWithItsCurveAcrossTheRestart) {
  const KurvanOptions options = KurvanGetOptions();
  KurvanOptions standIn = options;
  standIn.viewerPath = KURVAN_STANDIN_PATH;
  KurvanSetOptions(standIn);
  const std::string reader =
      "run 2\nblock 200 ABSV group 1\n  float 1 2.5\nblock 1 L1READ group 1 after 200\n  in 1 200.1\n";
  const struct Case {
    const char* what;
    int command;
    int trend;
    const char* engineering;  // downloaded before the viewer opens (none: the demo runs)
    int cycles;               // before and after the restart
  } cases[] = {{"Trend - Fast", SIM_CMD_TREND_FAST, SIM_TREND_FAST, nullptr, 60},
               {"Trend - L1READ", SIM_CMD_TREND_L1READ, SIM_TREND_BLOCK, reader.c_str(), 300}};
  const auto bind = [this] {
    SimMainWindowHooks hooks;
    SimTrendBindWindow(w_, &hooks);
    w_->setHooks(std::move(hooks));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshSettings("trendrestart");
    const std::vector<uint8_t> image =
        engineering(c.engineering ? c.engineering : "run 2\nblock 200 ABSV group 1\n  float 1 2.5\n");
    startInstance("/english");
    if (c.engineering) {
      download(image);
      ASSERT_NO_FATAL_FAILURE(restartInstance());
    }
    bind();
    w_->command(c.command);
    ASSERT_TRUE(SimTrendIsVisible(c.trend));
    run(c.cycles);
    const TrendSeen before = SeeTrend(c.trend);
    ASSERT_GT(before.valid, 2);

    download(image);
    ASSERT_NO_FATAL_FAILURE(restartInstance());
    bind();
    run(c.cycles);
    EXPECT_TRUE(SimTrendIsVisible(c.trend)) << "the viewer is open again";
    EXPECT_FALSE(std::filesystem::exists(SimRestartTrendsPath()));
    const TrendSeen after = SeeTrend(c.trend);
    ASSERT_GT(after.valid, before.valid + 1) << "samples followed the restart";
    EXPECT_TRUE(std::equal(before.first.begin(), before.first.end(), after.first.begin())) << "the curve before";
    // The restart: a gap for each period it lasted (one at least), then what followed.
    size_t next = before.valid;
    while (next < after.first.size() && after.first[next] == TREND_GAP_ANALOG_BITS) ++next;
    EXPECT_GT(next, before.valid) << "the restart, marked as a gap";
    EXPECT_LT(next, after.first.size()) << "what followed";
    w_->command(c.command);  // closed by hand
    EXPECT_FALSE(SimTrendIsVisible(c.trend));
  }
  KurvanSetOptions(options);
}
#endif

#if defined(PCTOOL_PROGRAM)
// A PC tool's download is broken off by a reload that starts the device's firmware again in
// its middle (Options > Language, Device and Modul): the tool says so, with how far it came,
// and the device runs what it ran before.
TEST_F(RestartKeepsTest, ADownloadBrokenByAReloadSaysSo) {
  for (const WayCase& c : kWays) {
    if (c.way == kScript) continue;
    SCOPED_TRACE(c.what);
    freshSettings("reloadbreaks");
    const std::string description = root() + "/new.eng";
    std::ofstream(description) << "run 2\nblock 200 ABSV group 1\n  float 1 2.5\n";
    startReloading(c.way, "");
    Tool tool = downloadBeside(description, "tool");
    ASSERT_GT(tool.pid, 0);
    ASSERT_TRUE(runUntil([] { return SimDeviceDownloadState() == SIM_COM_DOWNLOAD_TAKING; }));
    int more = 100;
    ASSERT_TRUE(runUntil([&] { return --more <= 0; }));
    {
      BoxRecorder boxes{SIM_BOX_OK};
      askForReload(c.way);
    }
    ASSERT_TRUE(runUntil([&] { return ended(tool); }));
    const std::string said = tool.printed();
    EXPECT_EQ(tool.status, 1) << said;
    EXPECT_NE(said.find("download " + description + ": the download was broken off after "), std::string::npos) << said;
    EXPECT_NE(said.find(" of 550 frames: the simulator started its device again before the engineering was whole"),
              std::string::npos)
        << said;
    EXPECT_EQ(SimDeviceDownloadState(), SIM_COM_DOWNLOAD_BROKEN_BY_RESTART);
    EXPECT_FALSE(SimProcessRestartRequested());
    EXPECT_EQ(readValue(kXp1), 10.0f) << "the demo's controller runs as before";
  }
}

// A second download into an instance while one is in progress is refused with that reason,
// and the first goes on: it is done, and the restarted program runs what it sent.
TEST_F(RestartKeepsTest, ASecondDownloadIsRefusedWhileOneIsInProgress) {
  freshSettings("seconddownload");
  const std::string first = root() + "/first.eng", second = root() + "/second.eng";
  std::ofstream(first) << "run 2\nblock 200 ABSV group 1\n  float 1 2.5\n";
  std::ofstream(second) << "run 2\nblock 200 ABSV group 1\n  float 1 7.5\n";
  startInstance("/english");
  Tool a = downloadBeside(first, "first");
  ASSERT_GT(a.pid, 0);
  ASSERT_TRUE(runUntil([] { return SimDeviceDownloadState() == SIM_COM_DOWNLOAD_TAKING; }));
  Tool b = downloadBeside(second, "second");
  ASSERT_GT(b.pid, 0);
  ASSERT_TRUE(runUntil([&] { return ended(b); }));
  EXPECT_EQ(b.status, 1);
  const std::string refused = "\ndownload " + second +
                              ": another download into this device is in progress (another PC tool's): download "
                              "again once it has ended\n";
  EXPECT_NE(("\n" + b.printed()).find(refused), std::string::npos) << b.printed();
  ASSERT_TRUE(runUntil([&] { return ended(a); }));
  EXPECT_EQ(a.status, 0) << a.printed();
  EXPECT_NE(a.printed().find("download " + first + ": done\n"), std::string::npos) << a.printed();
  run(50);
  EXPECT_EQ(readValue({0x01, 200, 0x10}), 2.5f) << "the first download's engineering runs";
}
#endif

}  // namespace
