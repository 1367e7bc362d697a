// A session recorded in Turbo replays to what the session showed: the demo operated from the
// front panel's keys and its display with Turbo switched on and off (its turns timed by a
// clock of the test), recorded, then played from a fresh start with " turbo " on the command line, cycle by cycle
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
#include <QMouseEvent>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/WM.h"
#include "opui/op_blockpage.h"
#include "opui/op_input.h"
#include "opui/op_menu.h"
#include "opui/op_state.h"
#include "opui/op_userpage.h"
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

// A session that touches the display (the logo, the user page's bar, a field of the
// controller's page), recorded at the normal pace and in Turbo, replays to the same page,
// field and picture, and the replay records what the session recorded. One touch is shorter
// than a cycle, the others are held for a few cycles; in Turbo each slows the cycles until the
// device has seen it let go, the replay's touches do not.
TEST_F(TurboReplay, ASessionThatTouchesTheDisplayReplaysToTheSamePage) {
  constexpr uint16_t kCtrl = 100, kUserPage = 116, kBar = 113;
  const QPoint logo(20, 12);
  for (const bool inTurbo : {false, true}) {
    SCOPED_TRACE(inTurbo ? "in Turbo" : "at the normal pace");
    if (inTurbo) {
      ASSERT_NO_FATAL_FAILURE(startProject());
    }
    SimScriptSetPaths("", path("TOUCH.TXT"));
    SimScriptOpen();
    auto pass = [&](uint32_t cycles) { inTurbo ? turbo(cycles) : run(static_cast<int>(cycles)); };
    auto mouse = [&](QEvent::Type type, QPoint at) {
      QMouseEvent e(type, QPointF(at), QPointF(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(panel->lcd(), &e);
    };
    // Pressed for `cycles` cycles (0: pressed and let go between two cycles), then the cycles
    // up to the one that shows the release (the touch of a click is given to one cycle, its
    // release to the next).
    auto touch = [&](QPoint at, int cycles) {
      mouse(QEvent::MouseButtonPress, at);
      run(cycles);
      mouse(QEvent::MouseButtonRelease, at);
      for (int i = 0; i < 3 && SIM_UserInputPending(); ++i) run(1);
      ASSERT_FALSE(SIM_UserInputPending());
    };
    auto onPage = [](uint16_t block) {
      return g_opUi.page.current == OP_BlockPageProc && g_opUi.page.currentBlock == block;
    };
    // From an operating page to the user page: ◀ to the list of operating pages, ▼ ▼ ▶.
    auto toUserPage = [&] {
      click(Qt::Key_Left);
      pass(15);
      click(Qt::Key_Down);
      click(Qt::Key_Down);
      click(Qt::Key_Right);
      pass(20);
    };
    run(60);
    ASSERT_TRUE(onPage(kCtrl)) << "the controller's page opens by itself";
    if (inTurbo) setTurbo(true);
    toUserPage();
    ASSERT_TRUE(onPage(kUserPage));
    touch(logo, 0);
    pass(20);
    ASSERT_TRUE(onPage(kCtrl)) << "the logo opens the first operating page";
    toUserPage();
    ASSERT_TRUE(onPage(kUserPage));
    const OpViewSlot* slot = OP_UserViewSlotOf(kBar);
    ASSERT_TRUE(slot && slot->window);
    const QPoint bar(WM_GetWindowOrgX(slot->window) + WM_GetWindowSizeX(slot->window) / 2,
                     WM_GetWindowOrgY(slot->window) + WM_GetWindowSizeY(slot->window) / 2);
    touch(bar, 3);
    pass(20);
    ASSERT_TRUE(onPage(kCtrl)) << "the bar opens the controller's page";
    const OpPageField* field = OP_PageFieldCount() >= 2 ? OP_PageField(2) : nullptr;
    ASSERT_TRUE(field && field->touch);
    touch(QPoint(field->touch->x + field->touch->xSize / 2, field->touch->y + field->touch->ySize / 2), 2);
    pass(10);
    const uint32_t cycles = SimState().cycleCount;
    const Shown session = shown();
    const uint16_t selected = g_opUi.fieldEditor.currentField;
    ASSERT_TRUE(onPage(kCtrl));
    ASSERT_EQ(selected, 2) << "the field touched is selected";
    SimScriptClose();
    const std::string recorded = body("TOUCH.TXT");
    EXPECT_NE(recorded.find("touch up"), std::string::npos) << recorded;

    setTurbo(false);
    ASSERT_NO_FATAL_FAILURE(startProject());
    std::snprintf(SimState().commandLine, sizeof SimState().commandLine, " /inpfile=touch.txt turbo ");
    SimScriptSetPaths(path("TOUCH.TXT"), path("REPLAY.TXT"));
    SimScriptOpen();
    // Meanwhile the mouse passes over the display and leaves it, without a button.
    int slowed = 0;
    for (int i = 0; SimState().cycleCount < cycles; ++i) {
      mouse(QEvent::MouseMove, QPoint(i * 7 % 320, i * 3 % 240));
      if (i % 5 == 4) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(panel->lcd(), &leave);
      }
      control.runCycle(true);
      slowed += SIM_UserInputPending();
    }
    EXPECT_EQ(slowed, 0) << "a replay's touches leave Turbo going";
    EXPECT_TRUE(onPage(kCtrl)) << g_opUi.page.currentBlock;
    EXPECT_EQ(g_opUi.fieldEditor.currentField, selected);
    EXPECT_TRUE(shown().frame == session.frame) << "the picture differs";
    run(5);
    EXPECT_FALSE(SimScriptPlaying());
    SimScriptClose();
    EXPECT_EQ(body("REPLAY.TXT"), recorded);
    setTurbo(false);
  }
}

}  // namespace
