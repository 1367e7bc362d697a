// A session recorded in Turbo replays to what the session showed: the demo operated from the
// front panel's keys with Turbo switched on and off (its turns timed by a clock of the test),
// recorded, then played from a fresh start with " turbo " on the command line, cycle by cycle
// through the program's own loop. The replay switches Turbo where the session did and the time
// that waits for the operator (the menu's cursor parked after a minute without a key)
// advances where it advanced in the session, so the replay reaches the session's page, cursor
// and picture at the session's last cycle, and records what the session recorded.
#include <gtest/gtest.h>

// The firmware's headers before Qt's (a record of the operating interface has a member named
// as one of Qt's keywords).
#include "support/program_cycle.h"

#include <QApplication>
#include <QKeyEvent>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "opui/op_input.h"
#include "opui/op_menu.h"
#include "opui/op_state.h"
#include "support/test_env.h"

namespace {

class TurboReplay : public ProgramCycleTest {
 protected:
  void SetUp() override {
    ProgramCycleTest::SetUp();
    dir = std::filesystem::path(testenv::FreshFolder("turboreplay"));
    std::filesystem::create_directories(dir);
    startProject();
    panel.emplace(nullptr);
    SimScriptHooks hooks;
    hooks.front = [this](int id, intptr_t w, intptr_t l) { return panel->send(id, w, l); };
    SimScriptSetHooks(hooks);
    control.setTarget(&cycle);
    control.setClock([this] { return ++ms; });  // each reading a millisecond later
  }
  void TearDown() override {
    SimState().turbo = 0;
    control.runCycle(true);
    control.setClock(nullptr);
    SimScriptClose();
    std::filesystem::remove_all(dir);
    ProgramCycleTest::TearDown();
  }
  void startProject() {
    ASSERT_NO_FATAL_FAILURE(loadDemo());
    StartProjectFirmware(100);
    ASSERT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
  }
  void run(int cycles) {
    for (int i = 0; i < cycles; ++i) control.runCycle(true);
  }
  // Turbo's turns until `cycles` more have run (none without Turbo).
  void turbo(uint32_t cycles) {
    const uint32_t until = SimState().cycleCount + cycles;
    while (SimState().turbo && SimState().cycleCount < until) control.runTurn();
  }
  void setTurbo(bool on) {
    SimState().turbo = on ? 1 : 0;
    control.turboChanged();
  }
  // A PC key on the panel: down for a cycle, up, and the cycle that shows its release.
  void click(int qtKey) {
    QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier), up(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QApplication::sendEvent(&*panel, &down);
    run(1);
    QApplication::sendEvent(&*panel, &up);
    run(1);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  // A recording without what only a session writes (the header, the EEPROM dump at its end).
  std::string body(const char* name) const {
    std::ifstream in(path(name));
    std::string text;
    for (std::string line; std::getline(in, line);)
      if (line.rfind(";;;", 0) != 0 && line != "eeprom dump") text += line + "\n";
    return text;
  }

  struct Shown {
    uint16_t page;
    uint16_t cursor;
    uint8_t parked;
    std::vector<uint32_t> frame;
  };
  static Shown shown() {
    return {g_opUi.page.pageId, g_opUi.menu.index, g_opUi.menuPage.parked, lcdtest::ReadFrame()};
  }

  std::filesystem::path dir;
  ScriptCycle cycle;
  uint32_t ms = 0;
};

TEST_F(TurboReplay, ASessionRecordedInTurboReplaysWithTurboToTheSamePage) {
  SimScriptSetPaths("", path("SESSION.TXT"));
  SimScriptOpen();
  // The controller's page opens by itself; ◀ held for three seconds goes to the main menu.
  run(60);
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier), leftUp(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(&*panel, &left);
  run(32);
  QApplication::sendEvent(&*panel, &leftUp);
  run(4);
  ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
  // In Turbo, keys a few seconds of the PC's time apart, each after a minute or more of the
  // device: ▼ to "Parameter", ▶ opens its list, ▼ ▼; Turbo off for a while and on again, ▼.
  setTurbo(true);
  turbo(1000);
  click(Qt::Key_Down);
  turbo(1000);
  click(Qt::Key_Right);
  turbo(1000);
  click(Qt::Key_Down);
  turbo(1000);
  click(Qt::Key_Down);
  turbo(1000);
  setTurbo(false);
  run(20);
  setTurbo(true);
  turbo(1000);
  click(Qt::Key_Down);
  turbo(1000);
  const uint32_t cycles = SimState().cycleCount;
  const Shown session = shown();
  ASSERT_EQ(session.page, OP_PAGE_PARAMETER);
  ASSERT_FALSE(session.parked) << "what waits for the operator waited the operator's time";
  SimScriptClose();

  // A fresh start, the recording played with " turbo " on the command line.
  setTurbo(false);
  startProject();
  std::snprintf(SimState().commandLine, sizeof SimState().commandLine, " /inpfile=session.txt turbo ");
  SimScriptSetPaths(path("SESSION.TXT"), path("REPLAY.TXT"));
  SimScriptOpen();
  while (SimState().cycleCount < cycles) control.runCycle(true);
  const Shown replay = shown();
  EXPECT_EQ(replay.page, session.page);
  EXPECT_EQ(replay.cursor, session.cursor);
  EXPECT_EQ(replay.parked, session.parked);
  EXPECT_TRUE(replay.frame == session.frame) << "the picture differs";
  ASSERT_TRUE(SimState().turbo) << "Turbo as the session left it";
  run(5);
  EXPECT_FALSE(SimScriptPlaying());
  // After the replay the time that waits goes on at the operator's pace, as after the session.
  turbo(2000);
  EXPECT_FALSE(g_opUi.menuPage.parked);
  SimScriptClose();
  EXPECT_EQ(body("REPLAY.TXT"), body("SESSION.TXT"));
}

}  // namespace
