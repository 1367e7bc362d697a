// The simulator program: the cycle clock with Pause and Turbo, the cycle's messages, the hard
// keys, the LCD window and the 100th-cycle settings mark. Offscreen Qt, fake clock and a
// recording firmware adapter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/com_remoteio.h"
#include "firmware/fw_adapter.h"
#include "gui/LCD.h"
#include "host/ini_file.h"
#include "host/ipc.h"
#include "host/named_event.h"
#include "host/shared_block.h"
#include "runtime/fw_image.h"
#include "shell/com_channel.h"
#include "shell/firmware_link.h"
#include "shell/front_panel.h"
#include "shell/main_window.h"
#include "shell/project.h"
#include "shell/restart_project.h"
#include "shell/script.h"
#include "shell/settings.h"
#include "shell/shell_dialogs.h"
#include "shell/shell_texts.h"
#include "shell/shell_util.h"
#include "shell/sim_loop.h"
#include "simlayer/LCDSIM.h"
#include "simlayer/SIM.h"
#include "support/child_process.h"
#include "support/config_folder.h"
#include "support/lcd_harness.h"
#include "support/shell_app.h"
#include "support/test_env.h"

// Under LeakSanitizer: the font and desktop-bus libraries keep a few allocations until the
// process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

QApplication* App() { return ShellTestApp(); }

// Firmware stand-in: counts ticks, keeps the last key mask, runs a test's action per tick;
// counts the holds of the display and the ticks that ran while it was held.
struct FakeFirmware {
  int inits = 0, starts = 0, ticks = 0;
  SIM_CYCLE_INPUT input{};  // what the last tick was given
  std::function<void()> onTick;
  int holds = 0, heldTicks = 0;
  bool held = false;
};
FakeFirmware* g_fw;
const SimFirmwareAdapter kFake = {
    [] { ++g_fw->inits; },
    [] { ++g_fw->starts; },
    [](const SIM_CYCLE_INPUT& input) {
      ++g_fw->ticks;
      g_fw->input = input;
      if (g_fw->held) ++g_fw->heldTicks;
      if (g_fw->onTick) g_fw->onTick();
    },
    [](bool hold) {
      EXPECT_NE(hold, g_fw->held) << "the display is held once at a time";
      g_fw->held = hold;
      if (hold) ++g_fw->holds;
    },
};

// Records the calls the cycle makes on the main window, by the messages they stand for, with
// the tick count at each, and the pre-cycle's message parameter.
struct RecordingTarget : SimCycleTarget {
  std::vector<std::pair<int, int>> sent;  // {id, ticks so far}
  std::vector<intptr_t> preCycleParams;
  void hundredMsPassed() override { sent.push_back({SIM_MSG_100MS, g_fw->ticks}); }
  void preCycle(bool poll) override {
    sent.push_back({SIM_MSG_PRECYCLE, g_fw->ticks});
    preCycleParams.push_back(poll ? 0 : SIM_PRECYCLE_IN_TURN);
  }
  void resetTrends() override { sent.push_back({SIM_MSG_TREND_RESET, g_fw->ticks}); }
  void postCycle() override { sent.push_back({SIM_MSG_POSTCYCLE, g_fw->ticks}); }
  int count(int id) const {
    int n = 0;
    for (const auto& s : sent) n += s.first == id;
    return n;
  }
};

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    g_fw = &fw;
    SimSetFirmware(&kFake);
    std::memset(&SimState(), 0, sizeof(SimHostState));
    control.setClock([this] { return now; });
    control.setTarget(&target);
    control.begin();
  }
  void TearDown() override {
    SimSetFirmware(nullptr);
    g_fw = nullptr;
  }
  // Timer messages at the given times (ms).
  void TimerAt(std::initializer_list<uint32_t> times) {
    for (uint32_t t : times) {
      now = t;
      control.onTimer();
    }
  }
  FakeFirmware fw;
  RecordingTarget target;
  SimControl control;
  uint32_t now = 1000;
};

TEST_F(LoopTest, TimerMessagesFiftyMsApartRunACycleEverySecondOne) {
  for (int i = 1; i <= 10; ++i) {
    TimerAt({1000u + 50u * static_cast<uint32_t>(i)});
    EXPECT_EQ(fw.ticks, i / 2) << i;
  }
  EXPECT_EQ(target.count(SIM_MSG_100MS), 5);
  EXPECT_EQ(SimControl::kTimerMs, 50);
}

TEST_F(LoopTest, ADelayedTimerMessageRunsOneCycleAndKeepsTheRemainder) {
  TimerAt({1050, 1100});
  ASSERT_EQ(fw.ticks, 1);
  TimerAt({1350});  // 250 ms late: one cycle, 50 ms carried
  EXPECT_EQ(fw.ticks, 2);
  TimerAt({1400});  // the carried 50 ms and 50 more
  EXPECT_EQ(fw.ticks, 3);
  TimerAt({1450});
  EXPECT_EQ(fw.ticks, 3);
  // The counter wrapping around 2^32 is just more elapsed time.
  now = 0xFFFFFFF0u;
  control.begin();
  TimerAt({0x60u});
  EXPECT_EQ(fw.ticks, 4);
}

TEST_F(LoopTest, PauseCounterSkipsThatManyCycles) {
  SimState().pauseCount = 3;
  for (int i = 1; i <= 4; ++i) control.runCycle(true);
  EXPECT_EQ(fw.ticks, 1);
  EXPECT_EQ(SimState().pauseCount, 0);
  EXPECT_EQ(target.count(SIM_MSG_PRECYCLE), 1);
}

// The firmware's waits are skipped cycles of their own: the Pause counter never sees them, so
// the Pause command still switches Pause on while a wait runs, and off again.
TEST_F(LoopTest, FirmwareWaitsBecomeSkippedCyclesWithoutBlocking) {
  struct Case {
    int ms;
    int32_t waits;
  } cases[] = {{3000, 30}, {200, 2}, {1, 1}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    SimClearFirmwareWaits();
    SimState().pauseCount = 5;
    SimFirmwareDelay(c.ms);
    EXPECT_EQ(SimFirmwareWaitCycles(), c.waits) << c.ms;
    EXPECT_EQ(SimState().pauseCount, 5) << c.ms;
  }
  SimClearFirmwareWaits();
  SimState().pauseCount = 0;
  SimFirmwareDelay(300);
  for (int i = 1; i <= 4; ++i) control.runCycle(true);
  EXPECT_EQ(fw.ticks, 1) << "three cycles are skipped, then the firmware runs";

  SimMainWindow w;
  SimFirmwareDelay(3000);
  w.command(SIM_CMD_PAUSE);
  EXPECT_EQ(SimState().pauseCount, 0x7FFFFFFF);
  EXPECT_TRUE(w.windowTitle().endsWith("  [Pause]"));
  w.command(SIM_CMD_PAUSE);
  EXPECT_EQ(SimState().pauseCount, 0);
  EXPECT_FALSE(w.windowTitle().contains('['));
  for (int i = 1; i <= 30; ++i) control.runCycle(true);
  EXPECT_EQ(fw.ticks, 1) << "the wait goes on after the Pause";
  control.runCycle(true);
  EXPECT_EQ(fw.ticks, 2);
}

TEST_F(LoopTest, ACycleIsFramedByPreAndPostCycleMessages) {
  std::strcpy(SimState().requestText, "0000""24,0,0=1");
  control.runCycle(true);
  ASSERT_EQ(target.sent.size(), 3u);
  EXPECT_EQ(target.sent[0], std::make_pair(int{SIM_MSG_PRECYCLE}, 0));
  EXPECT_EQ(target.sent[1], std::make_pair(int{SIM_MSG_TREND_RESET}, 1));
  EXPECT_EQ(target.sent[2], std::make_pair(int{SIM_MSG_POSTCYCLE}, 1));
  EXPECT_STREQ(SimState().requestText, "0000");
  // The idle loop runs nothing while Turbo is off.
  control.runCycle(false);
  EXPECT_EQ(fw.ticks, 1);
}

TEST_F(LoopTest, OnlyTheCurrentRequestTextCountsForTheTrendReset) {
  // Left behind the terminator by an earlier, longer request.
  std::memcpy(SimState().requestText, "ab\0\0" "24,0,0=1", 12);
  control.runCycle(true);
  EXPECT_EQ(target.count(SIM_MSG_TREND_RESET), 0);
  std::strcpy(SimState().requestText, "00024,0,0=1");  // one place off
  control.runCycle(true);
  EXPECT_EQ(target.count(SIM_MSG_TREND_RESET), 0);
}

TEST_F(LoopTest, ATimerMessageInsideATickStartsNoSecondTick) {
  int nested = 0;
  fw.onTick = [&] {
    if (fw.ticks == 1) {
      now += 500;
      control.onTimer();  // as a box's own event loop would deliver it
      control.runCycle(true);
      nested = fw.ticks;
    }
  };
  control.runCycle(true);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(fw.ticks, 1);
  control.runCycle(true);
  EXPECT_EQ(fw.ticks, 2);
}

// Turbo runs its cycles in turns of the event loop, each as long as kTurboTurnMs of the
// clock: an event that comes during a turn is served right after it, the display's lock is
// taken once a turn, and only a turn's first cycle asks the PC-tool channel. A pause skips one
// cycle a turn, as each turn of the loop did one cycle.
TEST_F(LoopTest, TurboRunsCyclesInTurnsAndServesWaitingEventsBetweenThem) {
  QEventLoop loop;
  int servedAt = -1;
  fw.onTick = [&] {
    now += 1;  // each cycle takes a millisecond of the clock
    if (fw.ticks == 3)
      QMetaObject::invokeMethod(App(), [&] { servedAt = fw.ticks; }, Qt::QueuedConnection);
    if (fw.ticks == 22) {
      SimState().turbo = 0;
      loop.quit();
    }
  };
  SimState().turbo = 1;
  control.turboChanged();
  ASSERT_TRUE(control.turboActive());
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // bound only
  QElapsedTimer elapsed;
  elapsed.start();
  loop.exec();
  constexpr int kTurn = static_cast<int>(SimControl::kTurboTurnMs);
  EXPECT_EQ(fw.ticks, 22) << "Turbo going off ends the turn";
  EXPECT_EQ(servedAt, kTurn) << "served after the turn it came in";
  EXPECT_EQ(fw.holds, (22 + kTurn - 1) / kTurn) << "the display held once a turn";
  EXPECT_EQ(fw.heldTicks, 22);
  EXPECT_FALSE(fw.held);
  ASSERT_EQ(target.preCycleParams.size(), 22u);
  for (size_t i = 0; i < target.preCycleParams.size(); ++i) {
    EXPECT_EQ(target.preCycleParams[i], i % kTurn ? SIM_PRECYCLE_IN_TURN : 0) << "cycle " << i;
  }
  EXPECT_FALSE(control.timerActive());  // no 50 ms timer was involved
  EXPECT_LT(elapsed.elapsed(), 30000);  // ended by the cycles, not by the bound
  control.runCycle(false);  // Turbo is off again: the idle cycles stop
  EXPECT_FALSE(control.turboActive());
  EXPECT_EQ(fw.ticks, 22);

  SimState().turbo = 1;
  SimState().pauseCount = 5;
  control.runTurn();
  control.runTurn();
  EXPECT_EQ(SimState().pauseCount, 3);
  EXPECT_EQ(fw.ticks, 22);
  SimState().turbo = 0;
}

// Turbo reports its rate when it goes off and when the program ends: the cycles it ran (not
// those skipped for a pause) over the time it was on.
TEST_F(LoopTest, TurboReportsTheCyclesItRanOverItsTime) {
  SimState().turbo = 1;
  control.turboChanged();
  for (int i = 0; i < 250; ++i) {
    now += 2;
    control.runCycle(false);
  }
  SimState().pauseCount = 3;
  for (int i = 0; i < 3; ++i) control.runCycle(false);
  SimState().turbo = 0;
  control.runCycle(true);  // the timer's cycle sees Turbo off: it is timed up to here
  EXPECT_EQ(fw.ticks, 251);
  EXPECT_EQ(control.turboReport(), "Turbo: 250 cycles in 0.5 s, 500 cycles/s");
  SimState().turbo = 1;
  control.turboChanged();
  now += 1000;
  control.runCycle(false);
  control.setOnFinished([] {});
  SimState().endFlag = 1;
  control.tick();  // the end of the program ends the stretch
  EXPECT_EQ(control.turboReport(), "Turbo: 1 cycles in 1.0 s, 1 cycles/s");
}

TEST_F(LoopTest, TheEndFlagEndsTheLoopAfterItsTick) {
  int finished = 0;
  control.setOnFinished([&] { ++finished; });
  control.startFirmware();
  EXPECT_EQ(fw.inits, 1);
  EXPECT_EQ(fw.starts, 1);
  EXPECT_TRUE(control.timerActive());
  SimState().endFlag = 1;
  control.tick();
  EXPECT_EQ(fw.ticks, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(control.timerActive());
  control.runCycle(true);
  EXPECT_EQ(fw.ticks, 1);
}

// --- Main window ---------------------------------------------------------------------------
class MainWindowTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    root = config.emplace("simmain").root();
    ASSERT_EQ(SimInitIni(SimState()), 0);
    SimTheSettings() = SimReadSettings();  // as the program's start: nothing of an earlier test's
    SimState().language = 1;
  }
  void TearDown() override {
    config.reset();
    LoopTest::TearDown();
  }
  long Valid() { return host::IniGetInt(SimIniPath(), "Settings", "Valid", -1); }
  std::filesystem::path root;
  std::optional<ScopedConfigFolder> config;  // XDG_CONFIG_HOME while the test runs
  BoxRecorder boxes{SIM_BOX_NO};
};

TEST_F(MainWindowTest, TheHundredthCycleMarksTheSettingsValidOnce) {
  SimMainWindow w;
  control.setTarget(&w);
  for (int i = 1; i <= 99; ++i) control.runCycle(true);
  EXPECT_EQ(Valid(), 0);
  control.runCycle(true);
  EXPECT_EQ(Valid(), 1);
  EXPECT_EQ(SimState().cycleCount, 100u);
  host::IniWriteInt(SimIniPath(), "Settings", "Valid", 0);
  for (int i = 0; i < 50; ++i) control.runCycle(true);
  EXPECT_EQ(Valid(), 0);
  // The post-cycle copy leaves the shadow equal to the record.
  EXPECT_EQ(SimShadowState().cycleCount, 150u);
  control.setTarget(nullptr);
}

TEST_F(MainWindowTest, PauseAndTurboCommandsToggleAndShowInTheTitle) {
  SimMainWindow w;
  SimSetTheControl(&control);
  w.command(SIM_CMD_PAUSE);
  EXPECT_EQ(SimState().pauseCount, 0x7FFFFFFF);
  EXPECT_TRUE(w.action(SIM_CMD_PAUSE)->isChecked());
  EXPECT_TRUE(w.windowTitle().endsWith("  [Pause]"));
  w.command(SIM_CMD_TURBO);
  EXPECT_TRUE(control.turboActive());
  EXPECT_TRUE(w.windowTitle().endsWith("  [Pause]  [Turbo]"));
  w.command(SIM_CMD_PAUSE);
  w.command(SIM_CMD_TURBO);
  EXPECT_EQ(SimState().pauseCount, 0);
  EXPECT_FALSE(control.turboActive());
  EXPECT_FALSE(w.windowTitle().contains('['));
  EXPECT_EQ(w.send(SIM_MSG_STATE, 0, 0), reinterpret_cast<intptr_t>(&SimState()));
  SimSetTheControl(nullptr);
}

TEST_F(MainWindowTest, ExitEndsTheLoopThroughItsTickAndMarksAFinishedRun) {
  SimAttachProjectBuffers(SimState());
  SimMainWindow w;
  SimSetTheControl(&control);
  int finished = 0;
  control.setOnFinished([&] { ++finished; });
  int closePanels = -1;
  fw.onTick = [&] { closePanels = SimState().closePanelsRequest; };
  w.show();
  w.command(SIM_CMD_EXIT);
  // The save prompt has the firmware hand its images back, then the end runs its tick.
  EXPECT_EQ(fw.ticks, 2);
  EXPECT_EQ(closePanels, 1) << "the last tick closes the module panels";
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(Valid(), 1);
  SimSetTheControl(nullptr);
}

// The project operations of the menu commands: a save has the firmware hand back its images
// first (save request and one tick), Save As names the project, New brings the unnamed demo,
// Open and the next start take the file, and a restart request leaves the restart project
// that the next start loads.
TEST_F(MainWindowTest, ProjectOperationsTakeTheImagesBackAndNameTheProject) {
  SimAttachProjectBuffers(SimState());
  SimRecentLoad(SimIniPath());
  SimMainWindow w;
  SimSetTheControl(&control);
  w.loadStartProject(false);
  EXPECT_TRUE(SimProjectIsDemo());
  EXPECT_TRUE(w.windowTitle().endsWith("(NEW)"));

  int handedBack = 0;
  fw.onTick = [&] {
    SimHostState& st = SimState();
    if (!st.saveRequest) return;
    st.saveRequest = 0;
    st.engineering[0x1000] = 0x51;  // the firmware's image differs from the buffer's
    ++handedBack;
  };
  const std::string path = (root / "My Plant.sdg").string();
  ASSERT_EQ(w.saveProject(path, true), 1);
  EXPECT_EQ(handedBack, 1);
  EXPECT_TRUE(w.windowTitle().endsWith("MY PLANT.SDG")) << w.windowTitle().toStdString();
  EXPECT_EQ(SimRecentGet(SIM_RECENT_FIRST_ID), path);
  EXPECT_FALSE(w.projectChanged()) << "the handed-back image is what was saved";
  EXPECT_EQ(handedBack, 2);
  ASSERT_EQ(w.exportEeprom((root / "device.ebin").string()), 1);
  EXPECT_EQ(std::filesystem::file_size(root / "device.ebin"), 8u + 130815u);

  SimState().reloadRequest = 0;
  w.newProject();
  EXPECT_EQ(SimState().reloadRequest, 1);
  EXPECT_FALSE(SimProjectHasName());
  EXPECT_TRUE(w.windowTitle().endsWith("(NEW)"));
  EXPECT_EQ(host::IniGetInt(SimIniPath(), "Device", "ModulA4", -1), 1) << "the demo's device settings";
  EXPECT_EQ(host::IniGetInt(SimIniPath(), "Device", "ModulP4", -1), 0);

  ASSERT_EQ(w.openProject(path), SIM_PROJECT_LOADED);
  EXPECT_EQ(SimState().engineering[0x1000], 0x51);
  EXPECT_STREQ(SimState().projectName, path.c_str());
  EXPECT_EQ(w.openProject((root / "missing.sdg").string()), SIM_PROJECT_FAILED);
  EXPECT_TRUE(SimProjectIsDemo());

  // The next start opens the last file.
  SimTheSettings().lastFileName = path;
  w.loadStartProject(false);
  EXPECT_STREQ(SimState().projectName, path.c_str());

  // A restart request leaves the restart project; a restart start loads and deletes it.
  w.show();
  SimState().engineering[0x1000] = 0x77;
  w.send(SIM_MSG_RESTART, 1, 0);
  ASSERT_TRUE(std::filesystem::exists(SimRestartProjectPath()));
  SimMainWindow next;
  SimComEndRestart();  // as the restarted program, its ways open
  SimLoadDemoProject();
  next.loadStartProject(true);
  EXPECT_EQ(SimState().engineering[0x1000], 0x77);
  EXPECT_FALSE(std::filesystem::exists(SimRestartProjectPath()));
  SimSetTheControl(nullptr);
}

// The start names what runs that have ended left of their restart projects, in one notice: a
// restart project with the files beside it, and, after it, a set whose project the user
// deleted alone (its note, trend settings and trends' samples, 190 KB of them), so that those
// are not left behind unnamed.
TEST_F(MainWindowTest, TheStartNamesARestartSetWhoseProjectIsGone) {
  SimAttachProjectBuffers(SimState());
  std::vector<std::string> bases;
  for (int i = 0; i < 2; ++i) {
    ChildProcess ended([](ChildProcess&) { return 0; });
    ASSERT_EQ(ended.wait(), 0);
    bases.push_back(SimSettingsFolder() + "/Restart." + std::to_string(ended.pid()));
  }
  std::sort(bases.begin(), bases.end());
  const std::string& whole = bases[0];
  const std::string& rest = bases[1];
  std::filesystem::create_directories(SimSettingsFolder());
  for (const std::string& base : bases) {
    host::IniWriteString(base + ".ini", "Restart", "Process", base.substr(base.rfind('.') + 1));
    host::IniWriteString(base + ".ini", "Restart", "Started", "1");
  }
  std::ofstream(whole + ".sdg") << "project";
  std::ofstream(rest + ".dat") << "channels";
  std::ofstream(rest + ".trends") << std::string(190000, 's');
  SimMainWindow w;
  w.loadStartProject(false);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, std::string(SimTextsOf(1).restartsLeft) + "\n" + whole + ".sdg\n  " + whole +
                                     ".ini\n\n" + SimTextsOf(1).restartRestsLeft + "\n" + rest + ".ini\n  " + rest +
                                     ".dat\n  " + rest + ".trends");
  EXPECT_TRUE(std::filesystem::exists(rest + ".trends")) << "kept until the user deletes it";
}

// The channel for PC tools around the tick: the pre-cycle hands a tool's request to the
// firmware, the post-cycle publishes its answer, and a new device address reopens the channel
// after that cycle. Between cycles (here: while paused) the event loop answers the tools.
TEST_F(MainWindowTest, TheChannelFeedsTheTickAndReopensForANewAddress) {
  lcdtest::UsePrivateSharedNames();
  const std::string p = host::SharedNamePrefix();
  SimHostState& s = SimState();
  s.deviceAddress = 1;
  SimShadowState().deviceAddress = 1;
  std::vector<uint8_t> seen;
  uint16_t seenLength = 0;
  fw.onTick = [&] {
    SimHostState& st = SimState();
    if (!st.requestPending) return;
    seen.assign(st.requestText, st.requestText + (st.requestLength & 0x7FFF));
    seenLength = st.requestLength;
    st.requestPending = 0;
    std::memcpy(st.responseText, "\x06", 2);
    st.responseLength = 1 | 0x8000;  // the firmware marks every answer binary
    st.responseReady = 1;
  };
  {
    SimMainWindow w;
    control.setTarget(&w);
    w.openChannel();
    s.pauseCount = 0x7FFFFFFF;
    ChildProcess tool([&](ChildProcess&) {
      host::IpcFrame f;
      f.message = SIM_COM_SETTEXT;
      f.payload = "043030393805";
      return host::IpcSendFull(p + SIM_COM_MAIN_NAME, f, nullptr, 60000) == 1 ? 0 : 1;
    });
    EXPECT_EQ(tool.wait([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }), 0)
        << "answered by the event loop while paused";
    s.pauseCount = 0;
    control.runCycle(true);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x04, '0', '0', '9', '8', 0x05}));
    EXPECT_EQ(seenLength, 6);
    EXPECT_EQ(s.requestPending, 0u);
    EXPECT_EQ(s.responseReady, 0u);
    EXPECT_EQ(SimComState(), SIM_COM_NONE) << "published after the cycle";

    fw.onTick = [] { SimState().deviceAddress = 5; };
    EXPECT_TRUE(host::SharedBlock::InUse("Share::SimComRequest.Adr01"));
    control.runCycle(true);
    EXPECT_FALSE(host::SharedBlock::InUse("Share::SimComRequest.Adr01"));
    EXPECT_FALSE(host::IpcEndpoint::InUse("Class::SimComRequest.Adr01"));
    EXPECT_TRUE(host::SharedBlock::InUse("Share::SimComRequest.Adr05"));
    EXPECT_TRUE(host::NamedEvent::InUse("Event::SimComResponse.Adr05"));
    EXPECT_TRUE(host::IpcEndpoint::InUse("Class::SimComResponse.Adr05"));
    control.setTarget(nullptr);
  }
  EXPECT_FALSE(SimComIsOpen()) << "closed with the main window";
  EXPECT_FALSE(host::SharedBlock::InUse("Share::SimComRequest.Com10"));
  EXPECT_FALSE(host::IpcEndpoint::InUse(SIM_COM_MAIN_NAME));
}

// In Turbo the requests a script hands in reach the firmware as at the normal pace, whatever
// cycle of a turn they come in: twenty one cycle apart, then two in one cycle (the second the
// cycle after), each once, in order and answered; so are two requests the communication view
// sends between two turns.
TEST_F(MainWindowTest, InTurboEveryRequestOfAScriptAndOfTheViewIsAnsweredOnceInOrder) {
  std::vector<std::string> requests, answers;
  fw.onTick = [&] {
    now += 1;  // a cycle takes a millisecond of the clock: a turn runs four
    SimHostState& st = SimState();
    if (!st.requestPending) return;
    st.requestPending = 0;
    // The answer carries its request's text (EOT, two address digits, the text, ENQ) between
    // STX and ETX.
    const size_t n = st.requestLength & 0x7FFF;
    const std::string answer = "\x02" + std::string(st.requestText + 3, n > 4 ? n - 4 : 0) + "\x03";
    std::memcpy(st.responseText, answer.c_str(), answer.size() + 1);
    st.responseLength = static_cast<uint16_t>(answer.size() | 0x8000);
    st.responseReady = 1;
  };
  std::vector<std::string> sent;
  std::string script;
  for (int i = 0; i < 20; ++i) {
    sent.push_back(std::to_string(10 + i));
    script += "input comm \"" + sent.back() + "\"\nwait 1\n";
  }
  sent.insert(sent.end(), {"40", "41"});
  script += "input comm \"40\"\ninput comm \"41\"\nwait 1\n";
  const std::string path = (root / "turbo.txt").string();
  std::ofstream(path) << script;
  {
    SimMainWindow w;
    control.setTarget(&w);
    w.createCommView();
    // What the view's request and answer windows are shown, in order.
    SimComSetViewWindows([&](const std::string& t) { requests.push_back(t); },
                         [&](const std::string& t) {
                           if (!t.empty()) answers.push_back(t);
                         });
    SimState().turbo = 1;
    control.turboChanged();
    ASSERT_TRUE(SimScriptPlay(path));
    for (int turn = 0; turn < 100 && SimState().playing; ++turn) control.runTurn();
    control.runTurn();
    EXPECT_EQ(requests, sent);
    EXPECT_EQ(answers, sent);

    SimCommView* v = w.commView();
    for (const char* text : {"50", "51"}) {
      v->requestEdit()->setText(text);
      v->sendButton()->click();
      sent.push_back(text);
    }
    control.runTurn();
    EXPECT_EQ(requests, sent);
    EXPECT_EQ(answers, sent);
    SimState().turbo = 0;
    control.runCycle(true);
    SimScriptClose();
    control.setTarget(nullptr);
  }
  SimComSetViewWindows({}, {});
}

TEST_F(LoopTest, ARestartRequestEndsTheRunAndAsksForANewProcess) {
  static int asked;
  asked = 0;
  static const SimRestartHooks hooks = {nullptr, nullptr, [] { ++asked; }};
  SimSetRestartHooks(&hooks);
  SimClearProcessRestart();
  // What a PC tool downloaded is in the firmware's image only: the restart takes it along.
  SimAttachProjectBuffers(SimState());
  SimState().engineering[0x1234] = SimState().engineeringRef[0x1234] = 0;
  g_fwImage[0x1234] = 0x5C;
  SimRequestRestart();
  EXPECT_EQ(SimState().engineering[0x1234], 0x5C);
  EXPECT_TRUE(SimProjectChanged());
  g_fwImage[0x1234] = 0;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(SimState().endFlag, 1);
  EXPECT_EQ(SimState().restartFlag, 1);
  // The shell's own flag survives the firmware's restart, which clears the state record's.
  SimState().restartFlag = 0;
  EXPECT_TRUE(SimProcessRestartRequested());
  SimClearProcessRestart();
  SimSetRestartHooks(nullptr);
}

// --- Front panel and keys ------------------------------------------------------------------
QMouseEvent Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  return QMouseEvent(type, QPointF(pos), QPointF(pos), button, buttons, Qt::NoModifier);
}

void Press(QWidget* w, QPoint pos) {
  QMouseEvent e = Mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
  QApplication::sendEvent(w, &e);
}
void Release(QWidget* w, QPoint pos) {
  QMouseEvent e = Mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
  QApplication::sendEvent(w, &e);
}
void Move(QWidget* w, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent e = Mouse(QEvent::MouseMove, pos, Qt::NoButton, buttons);
  QApplication::sendEvent(w, &e);
}

// The front and keys as the program's artwork, or a test's own bitmaps.
class FrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    g_fw = &fw;
    SimSetFirmware(&kFake);
    SIM_InitKeys();
  }
  void TearDown() override {
    for (int i = 0; i < 5; ++i) {
      SIM_HARDKEY_SetState(i, 0);
      SIM_HardkeyCallback(i, 0);
    }
    SIM_InitKeys();
    SimSetFirmware(nullptr);
    g_fw = nullptr;
  }
  // A cycle as the program runs it: the simulation layer's part around the firmware's tick,
  // which is given the cycle's keys and touch.
  static void cycle(int n = 1) {
    for (int i = 0; i < n; ++i) {
      SimFirmware().cycle(SIM_InputBeforeCycle());
      SIM_InputAfterCycle();
    }
  }
  // The key a tick between two cycles would be given: the one shown now.
  static uint32_t shown() { return SIM_InputShownNow().keyMask; }
  // The key code the last tick's firmware took.
  uint8_t code() const { return FW_KeyCodeOfMask(fw.input.keyMask); }
  FakeFirmware fw;
};

TEST_F(FrontTest, TheArtworkGivesFiveKeysInARowAndAShapedFront) {
  ASSERT_EQ(SimFrontBitmap().size(), QSize(438, 429));
  ASSERT_EQ(SimKeysBitmap().size(), QSize(438, 429));
  SimFrontPanel panel(nullptr);
  ASSERT_EQ(panel.numKeys(), 5);
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(panel.key(i)->y(), panel.key(0)->y());
    EXPECT_GT(panel.key(i)->x(), panel.key(i - 1)->x());
  }
  // The corner is transparent (outside the shape), the centre is not.
  EXPECT_FALSE(panel.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(panel.mask().contains(QPoint(219, 200)));
  EXPECT_EQ(panel.lcd()->geometry(), QRect(59, 44, 320, 240));
  EXPECT_EQ(panel.lcd()->pollTimer()->interval(), 20);
}

TEST_F(FrontTest, KeyWindowsCoverTheirWholeArea) {
  QImage front(60, 40, QImage::Format_RGB32), keys(60, 40, QImage::Format_RGB32);
  front.fill(0x303030);
  keys.fill(0xFF0000);
  QPainter(&keys).fillRect(QRect(30, 10, 12, 8), QColor(0x808080));  // equal tops: 1 after 0
  QPainter(&keys).fillRect(QRect(5, 10, 10, 6), QColor(0x808080));
  SimSetPanelBitmaps(front, keys);
  SimFrontPanel panel(nullptr);
  ASSERT_EQ(panel.numKeys(), 2);
  EXPECT_EQ(panel.key(0)->geometry(), QRect(5, 10, 10, 6));
  EXPECT_EQ(panel.key(1)->geometry(), QRect(30, 10, 12, 8));
  EXPECT_TRUE(panel.key(1)->mask().contains(QPoint(11, 7)));
  // A key paints the key bitmap while pressed.
  SIM_HARDKEY_SetState(0, 1);
  EXPECT_EQ(panel.key(0)->grab().toImage().pixel(3, 3) & 0xFFFFFF, 0x808080u);
  SIM_HARDKEY_SetState(0, 0);
  EXPECT_EQ(panel.key(0)->grab().toImage().pixel(3, 3) & 0xFFFFFF, 0x303030u);
  SimSetPanelBitmaps(QImage(":/assets/front.png"), QImage(":/assets/keys.png"));
}

TEST_F(FrontTest, TooManyKeyAreasCreateNoKeyWindows) {
  QImage front(300, 8, QImage::Format_RGB32), keys(300, 8, QImage::Format_RGB32);
  front.fill(0x303030);
  keys.fill(0xFF0000);
  for (int i = 0; i < 129; ++i) keys.setPixel(i * 2, 3, 0x808080);
  SimSetPanelBitmaps(front, keys);
  SimFrontPanel panel(nullptr);
  EXPECT_EQ(panel.numKeys(), 0);
  SimSetPanelBitmaps(QImage(":/assets/front.png"), QImage(":/assets/keys.png"));
}

TEST_F(FrontTest, ClicksOnKeysMakeTheKeyMask) {
  SimFrontPanel panel(nullptr);
  ASSERT_EQ(panel.numKeys(), 5);
  QWidget* k0 = panel.key(0);
  QWidget* k3 = panel.key(3);
  QPoint mid0 = k0->rect().center(), mid3 = k3->rect().center();
  Press(k0, mid0);
  EXPECT_EQ(shown(), 1u);
  EXPECT_EQ(SIM_HARDKEY_GetState(0), 1);
  cycle();
  EXPECT_EQ(code(), 1);
  // A second key held with the first waits until the first is let go: the firmware never
  // gets two keys at once.
  Press(k3, mid3);
  EXPECT_EQ(SIM_GetKeyMask(), 9u);
  EXPECT_EQ(shown(), 1u);
  Release(k0, mid0);
  EXPECT_EQ(shown(), 0u);
  EXPECT_EQ(SIM_HARDKEY_GetState(0), 0);
  cycle();
  EXPECT_EQ(code(), 0) << "a cycle without a key between two presses";
  cycle();
  EXPECT_EQ(code(), 4);  // key 3 alone
  Release(k3, mid3);
  cycle(2);
  EXPECT_EQ(shown(), 0u);
  EXPECT_EQ(code(), 0);
}

TEST_F(FrontTest, LeavingAPressedKeyKeepsItPressedUntilRelease) {
  SimFrontPanel panel(nullptr);
  QWidget* k2 = panel.key(2);
  Press(k2, k2->rect().center());
  Move(k2, QPoint(-30, -30), Qt::LeftButton);
  EXPECT_EQ(shown(), 4u);
  EXPECT_EQ(SIM_HARDKEY_GetState(2), 1);
  Release(k2, QPoint(-30, -30));
  EXPECT_EQ(SIM_HARDKEY_GetState(2), 0);
  EXPECT_EQ(shown(), 4u) << "held for the firmware until a cycle has seen it";
  cycle();
  EXPECT_EQ(fw.input.keyMask, 4u);
  EXPECT_EQ(shown(), 0u);
}

TEST_F(FrontTest, AKeyInToggleModeChangesOnEachPressOnly) {
  SimFrontPanel panel(nullptr);
  QWidget* k1 = panel.key(1);
  QPoint mid = k1->rect().center();
  SIM_HARDKEY_SetMode(1, 1);
  Press(k1, mid);
  Release(k1, mid);
  EXPECT_EQ(SIM_HARDKEY_GetState(1), 1);
  Press(k1, mid);
  Release(k1, mid);
  EXPECT_EQ(SIM_HARDKEY_GetState(1), 0);
  SIM_HARDKEY_SetMode(1, 0);
}

TEST_F(FrontTest, PcKeysWorkTheHardKeysAndTheLibraryKeys) {
  SimFrontPanel panel(nullptr);
  const struct {
    int qtKey;
    uint32_t mask;
  } cases[] = {{Qt::Key_PageDown, 1}, {Qt::Key_Left, 2}, {Qt::Key_Down, 4}, {Qt::Key_Up, 8}, {Qt::Key_Right, 16}};
  for (const auto& c : cases) {
    QKeyEvent down(QEvent::KeyPress, c.qtKey, Qt::NoModifier);
    QApplication::sendEvent(&panel, &down);
    EXPECT_EQ(shown(), c.mask) << c.qtKey;
    // An auto-repeat of another key changes nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&panel, &repeat);
    EXPECT_EQ(shown(), c.mask) << c.qtKey;
    QKeyEvent up(QEvent::KeyRelease, c.qtKey, Qt::NoModifier);
    QApplication::sendEvent(&panel, &up);
    cycle();
    EXPECT_EQ(fw.input.keyMask, c.mask) << c.qtKey;
    EXPECT_EQ(shown(), 0u) << c.qtKey;
    cycle();  // the cycle without a key before the next press
  }
  const struct {
    int qtKey;
    int key;
  } table[] = {{Qt::Key_Up, 17},  {Qt::Key_Down, 19},  {Qt::Key_Right, 18},   {Qt::Key_Left, 16},
               {Qt::Key_Home, 23}, {Qt::Key_End, 24},  {Qt::Key_Shift, 25},   {Qt::Key_Control, 26},
               {Qt::Key_Backspace, 8}, {Qt::Key_Insert, 29}, {Qt::Key_Delete, 30}, {Qt::Key_A, 0}};
  for (const auto& t : table) EXPECT_EQ(SimLibraryKeyOf(t.qtKey), t.key) << t.qtKey;
}

// The front panel and the program's cycle: what presses, PC keys and touches made between two
// cycles give the firmware's ticks.
class FrontCycleTest : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    panel = std::make_unique<SimFrontPanel>(nullptr);
    std::memset(&SimState(), 0, sizeof(SimHostState));
    control.begin();
    lcd = panel->findChild<SimLcdWindow*>();
    ASSERT_NE(lcd, nullptr);
  }
  void TearDown() override {
    fw.onTick = nullptr;
    panel.reset();
    FrontTest::TearDown();
  }
  void pcKey(int qtKey, bool down) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &e);
  }
  std::unique_ptr<SimFrontPanel> panel;
  SimControl control;
  SimLcdWindow* lcd = nullptr;
  const QPoint row{100, 60 + 22 * 3 + 11};  // a row of the menu on the display
};

// Presses between two cycles reach the firmware through the program's cycle: each pattern of
// presses and releases made before a cycle gives the masks the following cycles see. A press
// released before a cycle saw it is held for that cycle and its release seen in the next; a
// held key stays held; many presses come one by one up to the queue's eight; a click while
// another key is held comes after that key.
TEST_F(FrontCycleTest, PressesBetweenTwoCyclesReachTheFirmwareOnce) {
  std::vector<uint32_t> maskAtTick;
  fw.onTick = [&] { maskAtTick.push_back(fw.input.keyMask); };
  auto click = [&](int key) {
    QWidget* k = panel->key(key);
    Press(k, k->rect().center());
    Release(k, k->rect().center());
  };
  const struct {
    const char* what;
    std::function<void()> before;
    std::vector<uint32_t> masks;  // in the cycles after it
  } cases[] = {
      {"a click on ▼", [&] { click(2); }, {4, 0, 0}},
      {"a PC key tapped", [&] { pcKey(Qt::Key_Up, true), pcKey(Qt::Key_Up, false); }, {8, 0, 0}},
      {"twenty presses, the keys in turn",
       [&] { for (int i = 0; i < 20; ++i) click(i % 5); },
       {1, 0, 2, 0, 4, 0, 8, 0, 16, 0, 1, 0, 2, 0, 4, 0, 0}},
      {"a held key", [&] { Press(panel->key(4), panel->key(4)->rect().center()); }, {16, 16, 16}},
      {"its release", [&] { Release(panel->key(4), panel->key(4)->rect().center()); }, {0, 0, 0}},
      {"a click while another key is held",
       [&] {
         pcKey(Qt::Key_Left, true);
         click(2);
       },
       {2, 2, 2}},
      {"the held key let go", [&] { pcKey(Qt::Key_Left, false); }, {0, 4, 0}},
  };
  for (const auto& c : cases) {
    maskAtTick.clear();
    c.before();
    for (size_t i = 0; i < c.masks.size(); ++i) control.runCycle(true);
    EXPECT_EQ(maskAtTick, c.masks) << c.what;
    EXPECT_EQ(shown(), SIM_GetKeyMask()) << c.what << ": after its cycles the firmware has the keys held";
  }
}

// A cycle that restarts the firmware (a reload, a project loaded) gives the restarted firmware
// no key its predecessor saw: a key held through the restart is seen again only once it is
// pressed anew, while a tap no cycle saw yet and the taps waiting behind it reach the restarted
// firmware.
TEST_F(FrontCycleTest, TheRestartedFirmwareSeesNoKeyItsPredecessorSaw) {
  std::vector<uint32_t> maskAtTick;
  // The tick restarts the firmware first when asked, as the hardware adapter does.
  fw.onTick = [&] {
    if (SimFirmwareRestartDue(SimState())) {
      SimState().reloadRequest = 0;
      SimRestartFirmware();
    }
    maskAtTick.push_back(fw.input.keyMask);
  };
  auto reload = [] { SimState().reloadRequest = 1; };
  auto down = [](int key) { SIM_HardkeyCallback(key, 1); };
  auto up = [](int key) { SIM_HardkeyCallback(key, 0); };
  const struct {
    const char* what;
    std::function<void()> before;
    int cycles;
    std::vector<uint32_t> masks;  // in the cycles after it
  } cases[] = {
      {"▼ held", [&] { down(2); }, 2, {4, 4}},
      {"a reload while it is held", reload, 2, {0, 0}},
      {"▼ let go and tapped anew", [&] { up(2), down(2), up(2); }, 3, {4, 0, 0}},
      {"a tap, then a reload before any cycle", [&] { down(2), up(2), reload(); }, 2, {4, 0}},
      {"two taps, the first seen before a reload", [&] { down(2), up(2), down(3), up(3); }, 1, {4}},
      {"the reload", reload, 4, {0, 8, 0, 0}},
  };
  for (const auto& c : cases) {
    maskAtTick.clear();
    c.before();
    for (int i = 0; i < c.cycles; ++i) control.runCycle(true);
    EXPECT_EQ(maskAtTick, c.masks) << c.what;
  }
}

// A tap on the display shorter than a cycle reaches the firmware as a touch of one cycle at its
// place, released in the next; a touch held stays pressed.
TEST_F(FrontCycleTest, ATapBetweenTwoCyclesReachesTheFirmware) {
  std::vector<SIM_POINTER_STATE> seen;
  fw.onTick = [&] { seen.push_back(fw.input.pointer); };
  Press(lcd, row);
  Release(lcd, row);
  for (int i = 0; i < 2; ++i) control.runCycle(true);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].state, 2);
  EXPECT_EQ(seen[0].x, row.x());
  EXPECT_EQ(seen[0].y, row.y());
  EXPECT_EQ(seen[1].state, 0);
  SIM_POINTER_STATE now{};
  SIM_GetPointerState(&now);
  EXPECT_EQ(now.state, 0);
  seen.clear();
  Press(lcd, row);
  for (int i = 0; i < 2; ++i) control.runCycle(true);
  Release(lcd, row);
  control.runCycle(true);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].state, 2);
  EXPECT_EQ(seen[1].state, 2);
  EXPECT_EQ(seen[2].state, 0);
}

// Touches and keys together: a touch while a key is held does not count; a tap on the display
// made after quick key presses reaches the firmware after them, once, in a cycle without a
// key; a touch held while presses are shown waits for them.
TEST_F(FrontCycleTest, TouchesComeAfterTheKeysPressedBeforeThem) {
  struct Seen {
    uint32_t mask;
    uint8_t touch;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  fw.onTick = [&] { seen.push_back({fw.input.keyMask, fw.input.pointer.state}); };
  const struct {
    const char* what;
    std::function<void()> before;
    std::vector<Seen> seen;
  } cases[] = {
      {"a tap while ▼ is held",
       [&] {
         pcKey(Qt::Key_Down, true);
         Press(lcd, row);
         Release(lcd, row);
       },
       {{4, 0}, {4, 0}}},
      {"▼ let go", [&] { pcKey(Qt::Key_Down, false); }, {{0, 0}, {0, 0}, {0, 0}}},
      {"two taps of ▼, then a tap on the display",
       [&] {
         for (int i = 0; i < 2; ++i) pcKey(Qt::Key_Down, true), pcKey(Qt::Key_Down, false);
         Press(lcd, row);
         Release(lcd, row);
       },
       {{4, 0}, {0, 0}, {4, 0}, {0, 0}, {0, 2}, {0, 0}, {0, 0}}},
      {"a tap of ▲, then a touch held",
       [&] {
         pcKey(Qt::Key_Up, true), pcKey(Qt::Key_Up, false);
         Press(lcd, row);
       },
       {{8, 0}, {0, 0}, {0, 2}, {0, 2}}},
  };
  for (const auto& c : cases) {
    seen.clear();
    c.before();
    for (size_t i = 0; i < c.seen.size(); ++i) control.runCycle(true);
    ASSERT_EQ(seen.size(), c.seen.size()) << c.what;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].mask, c.seen[i].mask) << c.what << ", cycle " << i;
      EXPECT_EQ(seen[i].touch, c.seen[i].touch) << c.what << ", cycle " << i;
    }
  }
  Release(lcd, row);
}

// --- LCD window ----------------------------------------------------------------------------
class LcdWindowTest : public lcdtest::LcdTest {
 protected:
  void SetUp() override {
    App();
    lcdtest::LcdTest::SetUp();
  }
};

TEST_F(LcdWindowTest, APixelShowsWithinTwoPolls) {
  SimLcdWindow lcd(0, nullptr);
  lcd.resize(320, 240);
  EXPECT_EQ(lcd.pollTimer()->interval(), SimLcdWindow::kPollMs);
  EXPECT_EQ(lcd.grab().toImage().pixel(10, 20) & 0xFFFFFF, 0u);
  GUI_SetColor(0x0000FF);  // red in the library's 0x00BBGGRR
  LCD_DrawPixel(10, 20);
  lcd.poll();
  lcd.poll();
  EXPECT_EQ(lcd.grab().toImage().pixel(10, 20) & 0xFFFFFF, 0xFF0000u);
}

// The first firmware tick may hold the event loop for seconds; a grab taken right after it
// must show what the display holds then, not the picture painted before the tick.
TEST_F(LcdWindowTest, AScreenGrabShowsTheDisplayWhoseRepaintIsStillPending) {
  SimLcdWindow lcd(0, nullptr);
  lcd.resize(320, 240);
  lcd.show();
  QCoreApplication::processEvents();
  const QPoint at = lcd.mapToGlobal(QPoint(10, 20)) - lcd.screen()->geometry().topLeft();
  EXPECT_EQ(SimGrabScreen(&lcd).toImage().pixel(at) & 0xFFFFFF, 0u);
  GUI_SetColor(0x0000FF);  // red in the library's 0x00BBGGRR
  LCD_DrawPixel(10, 20);
  lcd.poll();  // schedules the repaint only
  EXPECT_EQ(SimGrabScreen(&lcd).toImage().pixel(at) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(LcdWindowTest, APressOffTheDisplayPassesTheLastPositionOnIt) {
  SimLcdWindow lcd(0, nullptr);
  lcd.resize(320, 240);
  Move(&lcd, QPoint(100, 50), Qt::NoButton);
  const struct {
    int x, y;
  } off[] = {{330, 50}, {320, 50}, {100, 240}, {-1, 50}};
  for (const auto& p : off) {
    Press(&lcd, QPoint(p.x, p.y));
    EXPECT_EQ(lcdtest::HeaderWord(LCDSIM_HDR_PTR_X), 100u) << p.x << "," << p.y;
    EXPECT_EQ(lcdtest::HeaderWord(LCDSIM_HDR_PTR_Y), 50u) << p.x << "," << p.y;
    EXPECT_EQ(lcdtest::HeaderWord(LCDSIM_HDR_PTR_STATE), 1u);
    Release(&lcd, QPoint(p.x, p.y));
  }
  Press(&lcd, QPoint(319, 239));
  EXPECT_EQ(lcdtest::HeaderWord(LCDSIM_HDR_PTR_X), 319u);
  // The firmware's pointer state follows the press.
  SIM_POINTER_STATE s{};
  SIM_GetPointerState(&s);
  EXPECT_EQ(s.state, 2);
  EXPECT_EQ(s.x, 319);
  Release(&lcd, QPoint(319, 239));
  SIM_GetPointerState(&s);
  EXPECT_EQ(s.state, 0);
}

}  // namespace

// --- Window placement, recent-file menu, dialogs -------------------------------------------
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>

#include "shell/shell_ui.h"
#include "shell/shell_util.h"

namespace {

using PlacementTest = MainWindowTest;

TEST_F(PlacementTest, AStoredPlacementIsAppliedOnlyWhenItHoldsTenNumbers) {
  QWidget w;
  w.setGeometry(10, 20, 200, 100);
  host::IniWriteString(SimIniPath(), "Settings", "WindowPos", "0,1,-1,-1,-1,-1,300,200,769,723");
  EXPECT_EQ(SimReadWindowPos(&w, SIM_SHOW_NORMAL, "Settings", "WindowPos", SimIniPath()), 1u);
  EXPECT_EQ(w.geometry(), QRect(300, 200, 469, 523));
  EXPECT_TRUE(w.isVisible());
  w.hide();
  w.setGeometry(10, 20, 200, 100);
  host::IniWriteString(SimIniPath(), "Settings", "WindowPos", "0,1,-1,-1,-1,-1,300,200,769");
  EXPECT_EQ(SimReadWindowPos(&w, SIM_SHOW_SHOW, "Settings", "WindowPos", SimIniPath()), SIM_SHOW_SHOW);
  EXPECT_EQ(w.geometry(), QRect(10, 20, 200, 100));
  EXPECT_TRUE(w.isVisible());
  // A start that asks for a minimised window wins over the stored command.
  host::IniWriteString(SimIniPath(), "Settings", "WindowPos", "0,1,-1,-1,-1,-1,300,200,769,723");
  EXPECT_EQ(SimReadWindowPos(&w, SIM_SHOW_MINIMIZED, "Settings", "WindowPos", SimIniPath()), SIM_SHOW_MINIMIZED);
  w.showNormal();
  w.setGeometry(40, 50, 300, 200);
  SimWriteWindowPos(&w, "Settings", "Pos2", SimIniPath());
  SimWindowPlacement p;
  ASSERT_TRUE(SimParseWindowPlacement(host::IniGetString(SimIniPath(), "Settings", "Pos2", ""), &p));
  EXPECT_EQ(QRect(p.left, p.top, p.right - p.left, p.bottom - p.top), QRect(40, 50, 300, 200));
}

TEST_F(PlacementTest, TheRecentMenuShowsTheGreyedPlaceholderWhileEmpty) {
  QMenu menu;
  menu.addAction("&Open...");
  menu.addSeparator();
  menu.addAction("E&xit");
  SimRecentLoad(SimIniPath());
  int opened = 0;
  SimRecentRebuildMenu(&menu, "Last Projects", [&](int id) { opened = id; });
  QList<QAction*> a = menu.actions();
  ASSERT_EQ(a.size(), 4);
  EXPECT_EQ(a[1]->text(), "Last Projects");
  EXPECT_FALSE(a[1]->isEnabled());
  SimRecentAdd("/p/one.sdg");
  SimRecentAdd("/p/two.sdg");
  SimRecentRebuildMenu(&menu, "Last Projects", [&](int id) { opened = id; });
  a = menu.actions();
  ASSERT_EQ(a.size(), 5);
  EXPECT_EQ(a[1]->text(), "&1 /P/TWO.SDG");
  EXPECT_EQ(a[2]->text(), "&2 /P/ONE.SDG");
  a[2]->trigger();
  EXPECT_EQ(opened, SIM_RECENT_FIRST_ID + 1);
  EXPECT_EQ(a[4]->text(), "E&xit");
}

TEST(ShellDialogs, SaveDialogsMayNameANewFileAndOpenDialogsMayNot) {
  App();
  const std::string filter = "Text|*.txt|Project|*.sdg|";
  QFileDialog save, open;
  SimSetUpFileDialog(&save, "Save As", "/tmp/new.sdg", filter, "/tmp", true);
  SimSetUpFileDialog(&open, "Open File", "", filter, "/tmp", false);
  EXPECT_EQ(save.fileMode(), QFileDialog::AnyFile);
  EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(save.selectedNameFilter(), "Project (*.sdg)");
  EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(open.selectedNameFilter(), "Text (*.txt)");
  EXPECT_EQ(open.windowTitle(), "Open File");
}

TEST(ShellDialogs, FiltersAndTheSaveDialogsPreselection) {
  const std::string filter = "SIM/MX74-2 (*.sdg)|*.sdg|All Files (*.*)|*.*|";
  EXPECT_EQ(SimDialogFilter(filter), "SIM/MX74-2 (*.sdg);;All Files (*.*)");
  EXPECT_EQ(SimFilterIndexFor(filter, "/p/a.sdg"), 0);
  EXPECT_EQ(SimFilterIndexFor(filter, "/p/a.SDG"), 0);
  EXPECT_EQ(SimFilterIndexFor("Text|*.txt|Project|*.sdg|", "/p/a.sdg"), 1);
  EXPECT_EQ(SimFilterIndexFor(filter, "/p.d/noext"), 0);
}

TEST_F(LcdWindowTest, TheDisplayGoesToTheClipboard) {
  GUI_SetColor(0x00FF00);
  LCD_DrawPixel(5, 6);
  SIM_CopyLCDToClipboard(0);
  QImage img = QGuiApplication::clipboard()->image();
  ASSERT_EQ(img.size(), QSize(320, 240));
  EXPECT_EQ(img.pixel(5, 6) & 0xFFFFFF, 0x00FF00u);
  EXPECT_TRUE(SimLcdImage(3).isNull());
}

}  // namespace

// --- Scripts in the running window -----------------------------------------------------------
#include <fstream>

#include "shell/script.h"

namespace {

// The messages scripts send to the front: keys pressed as a click presses them, the held keys
// in the script's code, pointer mode that keeps PC keys from the device, the pressed flag.
TEST_F(FrontTest, TheFrontAnswersTheScriptsMessages) {
  SimFrontPanel panel(nullptr);
  // The keys as the next cycle gives them to the firmware: one at a time.
  EXPECT_EQ(panel.send(SIM_FRONT_SET_KEYS, 1 | 4, 0), 0);
  EXPECT_EQ(shown(), 1u);
  EXPECT_EQ(SIM_HARDKEY_GetState(0), 1);
  EXPECT_EQ(SIM_HARDKEY_GetState(2), 1);
  EXPECT_EQ(panel.send(SIM_FRONT_GET_KEYS, 0, 0), 0x1000);
  cycle();
  panel.send(SIM_FRONT_SET_KEYS, 4 | 8, 1 | 4);  // key 0 up, key 3 down, key 2 untouched
  EXPECT_EQ(shown(), 0u);
  EXPECT_EQ(SIM_HARDKEY_GetState(0), 0);
  EXPECT_EQ(SIM_HARDKEY_GetState(3), 1);
  EXPECT_EQ(panel.send(SIM_FRONT_GET_KEYS, 0, 0), 0x0000);
  cycle();
  EXPECT_EQ(panel.send(SIM_FRONT_GET_KEYS, 0, 0), 0x0010) << "key 2, held since before key 3";
  panel.send(SIM_FRONT_SET_KEYS, 0, 4 | 8);
  cycle(8);
  EXPECT_EQ(shown(), 0u);

  // Pointer mode: PC keys no longer work the hard keys, but they still count as pressed.
  panel.send(SIM_FRONT_POINTER_MODE, 0x10001, 0);  // the low word counts
  EXPECT_TRUE(panel.pointerMode());
  QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(&panel, &down);
  EXPECT_EQ(shown(), 0u);
  EXPECT_EQ(panel.send(SIM_FRONT_PRESSED, 0, 0), 1);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(&panel, &up);
  EXPECT_EQ(panel.send(SIM_FRONT_PRESSED, 0, 0), 0);
  panel.send(SIM_FRONT_POINTER_MODE, 0x10000, 0);
  EXPECT_FALSE(panel.pointerMode());
  QApplication::sendEvent(&panel, &down);
  EXPECT_EQ(shown(), 1u);
  QApplication::sendEvent(&panel, &up);
  // A click on a key window counts as pressed as well.
  Press(panel.key(1), panel.key(1)->rect().center());
  EXPECT_EQ(panel.send(SIM_FRONT_PRESSED, 0, 0), 1);
  Release(panel.key(1), panel.key(1)->rect().center());
  EXPECT_EQ(panel.send(SIM_FRONT_PRESSED, 0, 0), 0);
}

// The player in the main window's cycle: a key line reaches the firmware tick of its own
// cycle; a pause stops the simulation for its cycles, and the title shows it meanwhile.
TEST_F(MainWindowTest, APlayedPauseStopsTheSimulationAndKeysReachTheTickOfTheirCycle) {
  SIM_InitKeys();
  for (int i = 0; i < 5; ++i) SIM_HardkeyCallback(i, 0);  // whatever earlier tests held
  SimFrontPanel panel(nullptr);
  SimScriptHooks hooks;
  hooks.front = [&panel](int id, intptr_t w, intptr_t l) { return panel.send(id, w, l); };
  SimScriptSetHooks(hooks);
  const std::string script = (root / "Play.TXT").string();
  std::ofstream(script) << "WAIT 0\nKEY 1000\nPAUSE 5\nKEY 0000\n";
  SimScriptSetPaths(script, "");
  SimScriptOpen();
  EXPECT_TRUE(panel.pointerMode());
  std::vector<uint32_t> maskAtTick;
  fw.onTick = [&] { maskAtTick.push_back(fw.input.keyMask); };
  {
    SimMainWindow w;
    control.setTarget(&w);
    control.runCycle(true);
    EXPECT_EQ(maskAtTick, std::vector<uint32_t>{1});
    EXPECT_TRUE(w.windowTitle().endsWith("  [Pause]"));
    for (int i = 0; i < 5; ++i) control.runCycle(true);
    EXPECT_EQ(fw.ticks, 1) << "five cycles paused";
    control.runCycle(true);
    EXPECT_EQ(maskAtTick, (std::vector<uint32_t>{1, 0}));
    EXPECT_FALSE(w.windowTitle().contains('['));
    EXPECT_FALSE(panel.pointerMode()) << "the script has ended";
    control.setTarget(nullptr);
  }
  SimScriptClose();
  SimScriptSetHooks({});
  SimScriptSetPaths("", "");
}

}  // namespace

// --- Module panels around the main window --------------------------------------------------
#include <QLineEdit>

#include "shell/module_panels.h"
#include "shell/sim_main.h"

namespace {

// Makes the window active and waits until it is (the deadline only bounds a hang).
bool WaitActive(QWidget* w) {
  QElapsedTimer t;
  t.start();
  while (QApplication::activeWindow() != w && t.elapsed() < 60000) {
    w->activateWindow();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return QApplication::activeWindow() == w;
}

#ifdef TQ500_PROGRAM
// A configuration pass that starts and shows a panel (during which another window became
// active) leaves the window that was active before it active, with its focus.
TEST(PanelWindows, TheWindowActiveBeforeAPassIsActiveAgainAfterIt) {
  App();
  ScopedConfigFolder config("panelwin");
  QWidget main, other;
  auto* field = new QLineEdit(&main);
  main.show();
  other.show();
  ASSERT_TRUE(WaitActive(&main));
  field->setFocus();
  static QWidget* s_other;
  s_other = &other;
  SimModulePanelOptions o;
  o.program = TQ500_PROGRAM;
  o.startTimeoutMs = 120000;  // these only bound a hang of the panel on a loaded machine
  o.messageTimeoutMs = 120000;
  o.closeTimeoutMs = 120000;
  o.trace = [](int, const host::IpcFrame& f) {
    if (f.message == 0x0018) WaitActive(s_other);  // showing the panel takes the activation
  };
  SimSetModulePanelOptions(o);
  SimSetModulePanelWindowHooks(&SimQtPanelWindowHooks());
  for (int c = 0; c < COM_COUPLERS; ++c) {
    *COM_CouplerRecord(c) = ComCouplerRecord{};
    COM_CouplerRecord(c)->moduleCount = -1;
  }
  ComCouplerRecord& r = *COM_CouplerRecord(0);
  std::snprintf(r.title, sizeof r.title, "TQ500 - #2");
  r.couplerBlock = 21;
  r.moduleCount = 0;
  SimModulePanelOpen(1);
  EXPECT_NE(r.panel, 0);
  QElapsedTimer t;
  t.start();
  while (QApplication::activeWindow() != &main && t.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(QApplication::activeWindow(), &main);
  EXPECT_EQ(QApplication::focusWidget(), field);
  SimModulePanelCloseAll();
  SimSetModulePanelWindowHooks(nullptr);
  SimSetModulePanelOptions({});
}
#endif

}  // namespace
