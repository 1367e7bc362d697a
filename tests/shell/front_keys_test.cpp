// The built-in demo operated from the front panel as a user does: PC keys and mouse clicks on
// the keys and the display, through the program's own cycle. One press acts once (the
// highlighted row is the one the enter key opens), a press shorter than a cycle is not lost and
// presses quicker than the cycles all count.
#include <gtest/gtest.h>

// The firmware's headers before Qt's (a record of the operating interface has a member named
// as one of Qt's keywords).
#include "support/program_cycle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "blocks/ctrl/ctrl.h"
#include "blocks/ctrl/ctrl_page.h"
#include "comm/com_value.h"
#include "gui/widgets/WIDGET.h"
#include "opui/op_blockpage.h"
#include "opui/op_dialogs.h"
#include "opui/op_editor.h"
#include "opui/op_field_editor.h"
#include "opui/op_input.h"
#include "opui/op_menu.h"
#include "opui/op_pages.h"
#include "opui/op_pages_ctrl.h"
#include "opui/op_state.h"
#include "runtime/fb_param.h"
#include "runtime/fw_clock.h"
#include "runtime/fw_text.h"
#include "runtime/fw_text_ids.h"
#include "shell/firmware_link.h"
#include "shell/front_panel.h"
#include "shell/script.h"
#include "shell/sim_loop.h"
#include "simlayer/SIM.h"
#include "support/lcd_harness.h"
#include "support/shell_app.h"
#include "support/test_env.h"

namespace {

class FrontKeys : public ProgramCycleTest {
 protected:
  void SetUp() override {
    ProgramCycleTest::SetUp();
    startProject();
    panel.emplace(nullptr);
  }
  // The demo from its start, with the program's cycle; `online`: run until the device runs.
  void startProject(bool online = true) {
    ASSERT_NO_FATAL_FAILURE(loadDemo());
    StartProjectFirmware(online ? 100 : 0);
    if (online) {
      ASSERT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
    }
  }

  void run(int cycles) {
    for (int i = 0; i < cycles; ++i) control.runCycle(true);
  }
  // A PC key going down or up; `text` is what it types, as the keyboard reports it ("\r" for
  // Return, "\x1b" for Escape, the digit of a digit key).
  void key(int qtKey, bool down, const QString& text = {}) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(&*panel, &e);
  }
  // A PC key pressed for a cycle, then released for two.
  void tap(int qtKey) {
    key(qtKey, true);
    run(1);
    key(qtKey, false);
    run(2);
  }
  // A typing key: down for a cycle with its text, then up for two.
  void type(int qtKey, const QString& text) {
    key(qtKey, true, text);
    run(1);
    key(qtKey, false, text);
    run(2);
  }
  // The left mouse button going down or up on the display at `at`.
  void mouseOnDisplay(QPoint at, bool down) {
    QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, QPointF(at), QPointF(at),
                  Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel->lcd(), &e);
  }
  // A mouse click on the display: the left button down for a cycle, then up.
  void click(QPoint at) {
    mouseOnDisplay(at, true);
    run(1);
    mouseOnDisplay(at, false);
    run(2);
  }
  // The middle of a dialog's item on the display.
  static QPoint middleOf(WM_HWIN dialog, int id) {
    GUI_RECT r{};
    WM_GetWindowRectEx(WM_GetDialogItem(dialog, id), &r);
    return QPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  }
  // The main menu: the page the device opened by itself left by holding the exit key (◀) for
  // three seconds.
  void toMainMenu() {
    run(100);
    key(Qt::Key_Left, true);
    run(32);
    key(Qt::Key_Left, false);
    run(4);
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
  }
  // The parameter list of a block, from the main menu's "Parameter".
  void toParameterList(uint16_t block) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_TRUE(downTo([](const OpMenuItem& i) { return i.sub == OP_PAGE_PARAMETER; }));
    tap(Qt::Key_Right);
    run(4);
    ASSERT_TRUE(downTo([block](const OpMenuItem& i) { return (i.flags & OP_MENU_BLOCK) && i.sub == block; }));
    tap(Qt::Key_Right);
    run(25);
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_PARAM_LIST);
  }
  static constexpr uint16_t kCtrl = 100;  // the demo's controller

  // The controller's page with `W Block` "None", as `pctool write 100 01 12 3` sets it: the
  // operator may enter the internal setpoint W, while the page's field "W" shows Weff, the
  // programmer's setpoint that the controller follows. The device opens the page by itself.
  void toControllerPage() {
    ComValueAccess a;
    COM_ValueBegin(&a, kCtrl, FB_ID_WORD);
    a.request.setU16(FB_REQUEST_VALUE, CTRL_WBLOCK_NONE);
    ASSERT_EQ(COM_AsciiWriteValue(&a, COM_SOURCE_ASCII), 0);
    for (int i = 0; i < 100 && g_opUi.page.current != OP_BlockPageProc; ++i) run(1);
    ASSERT_EQ(g_opUi.page.current, OP_BlockPageProc);
    ASSERT_EQ(g_opUi.page.currentBlock, kCtrl);
    run(10);
  }
  static const CtrlPageLink& controller() { return *CTRL_PageRecordsOf(kCtrl).link; }
  // Two clicks on a field of the page: the first selects it, the second opens the value
  // editor's dialog on it (`window`, OP_EDIT_WIN_*).
  void openEditor(uint16_t field, uint8_t window) {
    const OpRect& r = *OP_PageField(field)->touch;
    const QPoint middle(r.x + r.xSize / 2, r.y + r.ySize / 2);
    click(middle);
    click(middle);
    run(2);
    ASSERT_TRUE(OP_EditActive());
    ASSERT_NE(g_opUi.edit.windowFlags & window, 0);
  }

  // The cycles the program's loop has run.
  struct CycleCount : SimCycleTarget {
    int cycles = 0;
    void preCycle(bool) override { ++cycles; }
    void postCycle() override {}
  };
  // Turbo on, its turns timed by `clock` and their cycles counted in `count`.
  void turboCounted(CycleCount* count, std::function<uint32_t()> clock) {
    control.setTarget(count);
    control.setClock(std::move(clock));
    SimState().turbo = 1;
    control.turboChanged();
  }

  // The row the touch list highlights.
  static int highlighted() {
    const WM_HWIN list = OP_TouchListBox();
    return list ? LISTBOX_GetSel(list) : -1;
  }
  // Down twice on a list: the cursor and the highlight are on the same row, two below the
  // first (round past the end); the item under both is returned.
  OpMenuItem twoDown() {
    const int start = g_opUi.menu.index;
    tap(Qt::Key_Down);
    tap(Qt::Key_Down);
    EXPECT_EQ(g_opUi.menu.index, (start + 2) % OP_MenuItemCount());
    EXPECT_EQ(highlighted(), g_opUi.menu.index);
    return g_opUi.menu.cursor ? *g_opUi.menu.cursor : OpMenuItem{};
  }

  // Moves the cursor down with the PC key to the item that `is` accepts.
  template <typename F>
  bool downTo(F is) {
    for (int i = 0; i < 80; ++i) {
      if (g_opUi.menu.cursor && is(*g_opUi.menu.cursor)) return true;
      tap(Qt::Key_Down);
    }
    return false;
  }
};

// Down, Down, Right on the main menu opens the item highlighted; on the operating-pages list
// it opens the block page of the highlighted row.
TEST_F(FrontKeys, DownTwiceThenRightOpensTheHighlightedItem) {
  toMainMenu();
  const OpMenuItem item = twoDown();
  tap(Qt::Key_Right);
  run(6);
  EXPECT_EQ(g_opUi.menu.pageId, item.sub);

  toMainMenu();
  ASSERT_EQ(g_opUi.menu.index, 0);
  tap(Qt::Key_Right);  // "Operating pages"
  run(6);
  ASSERT_EQ(g_opUi.menu.pageId, OP_PAGE_OPERATING);
  const OpMenuItem page = twoDown();
  ASSERT_NE(page.flags & OP_MENU_BLOCK, 0);
  tap(Qt::Key_Right);
  run(8);
  EXPECT_EQ(g_opUi.page.current, OP_BlockPageProc);
  EXPECT_EQ(g_opUi.page.currentBlock, page.sub);
}

// In the list dialog of the controller's `W Block` parameter, Down twice moves the selection two
// rows and Right takes the row highlighted.
TEST_F(FrontKeys, DownTwiceInAListDialogSelectsTheHighlightedChoice) {
  ASSERT_NO_FATAL_FAILURE(toParameterList(kCtrl));
  ASSERT_TRUE(downTo([](const OpMenuItem& i) { return std::string(FW_GetText(i.textId)) == "W Block" && i.entry; }));
  const int row = g_opUi.menu.index;
  tap(Qt::Key_Right);
  run(5);
  ASSERT_TRUE(OP_EditActive());
  ASSERT_NE(g_opUi.edit.windowFlags & OP_EDIT_WIN_LIST, 0);
  const WM_HWIN list = WM_GetDialogItem(g_opUi.edit.window, OP_ID_LIST);
  const int count = LISTBOX_GetNumItems(list);
  ASSERT_GE(count, 3);
  const int start = LISTBOX_GetSel(list);
  tap(Qt::Key_Down);
  tap(Qt::Key_Down);
  const int chosen = LISTBOX_GetSel(list);
  EXPECT_EQ(chosen, (start + 2) % count);
  char text[40] = {};
  LISTBOX_GetItemText(list, static_cast<unsigned>(chosen), text, sizeof text);
  tap(Qt::Key_Right);
  run(30);
  EXPECT_FALSE(OP_EditActive());
  char listed[40] = {};
  LISTBOX_GetItemText(OP_TouchListBox(), static_cast<unsigned>(row), listed, sizeof listed);
  EXPECT_NE(std::string(listed).find(text), std::string::npos) << listed << " / " << text;
}

// A click on a key shorter than a cycle (press and release between two cycles) reaches the
// firmware: the cursor moves once. Of twenty presses between two cycles the eight that the
// queue keeps move it, one row each.
TEST_F(FrontKeys, AClickShorterThanACycleMovesTheCursorOnce) {
  toMainMenu();
  QWidget* down = panel->key(2);
  const QPoint mid = down->rect().center();
  const int start = g_opUi.menu.index;
  for (int i = 0; i < 3; ++i) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(mid), QPointF(mid), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(down, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(mid), QPointF(mid), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(down, &release);
    run(3);
  }
  EXPECT_EQ(g_opUi.menu.index, start + 3);
  EXPECT_EQ(highlighted(), g_opUi.menu.index);
  for (int i = 0; i < 20; ++i) {
    key(Qt::Key_Down, true);
    key(Qt::Key_Down, false);
  }
  run(20);
  EXPECT_EQ(g_opUi.menu.index, (start + 3 + SIM_KEY_QUEUE_PRESSES) % OP_MenuItemCount());
  EXPECT_EQ(highlighted(), g_opUi.menu.index);
}

// Eight presses of ▼ inside three cycles (three, three and two between them) move the
// highlight of the controller's parameter list eight rows, and ▲ pressed as quickly moves it
// back; a burst of fifty presses between two cycles moves it by the eight the queue keeps.
TEST_F(FrontKeys, EightQuickPressesMoveTheHighlightEightRows) {
  ASSERT_NO_FATAL_FAILURE(toParameterList(kCtrl));
  const int count = OP_MenuItemCount();
  ASSERT_GT(count, 16);
  const int start = g_opUi.menu.index;
  auto quickly = [&](int qtKey) {
    for (int n : {3, 3, 2}) {
      for (int i = 0; i < n; ++i) key(qtKey, true), key(qtKey, false);
      run(1);
    }
    run(20);
  };
  quickly(Qt::Key_Down);
  EXPECT_EQ(g_opUi.menu.index, (start + 8) % count);
  EXPECT_EQ(highlighted(), g_opUi.menu.index);
  quickly(Qt::Key_Up);
  EXPECT_EQ(g_opUi.menu.index, start);
  EXPECT_EQ(highlighted(), g_opUi.menu.index);
  for (int i = 0; i < 50; ++i) key(Qt::Key_Down, true), key(Qt::Key_Down, false);
  run(40);
  EXPECT_EQ(g_opUi.menu.index, (start + SIM_KEY_QUEUE_PRESSES) % count);
  EXPECT_EQ(highlighted(), g_opUi.menu.index);
}

// A PC key held on an X server repeats as a release and a press with one time stamp, which the
// toolkit does not always mark as a repeat. ◀ held so goes to the main menu at the 30th cycle,
// as a key held on the panel does, instead of stepping back at every repeat;
// stamped presses quicker than the repeat's wait but with a time of their own all count.
TEST_F(FrontKeys, AKeyHeldWithTheServersRepeatStaysHeldAndQuickStampedPressesAllCount) {
  ASSERT_NO_FATAL_FAILURE(toParameterList(kCtrl));
  unsigned long now = 100000;
  auto stamped = [&](int qtKey, bool down, unsigned long stamp) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier);
    e.setTimestamp(stamp);
    QApplication::sendEvent(&*panel, &e);
  };
  auto letGo = [] {  // the release's wait runs out
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < SIM_REPEAT_PAIR_MS + 40) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };

  const int count = OP_MenuItemCount();
  const int start = g_opUi.menu.index;
  for (int i = 0; i < 8; ++i) {
    stamped(Qt::Key_Down, true, now += 30);
    stamped(Qt::Key_Down, false, now += 30);
  }
  letGo();
  run(20);
  EXPECT_EQ(g_opUi.menu.index, (start + 8) % count);

  stamped(Qt::Key_Left, true, now += 100);
  // The server's repeat: after 660 ms, a pair every 40 ms (two or three a cycle).
  for (int cycle = 0; cycle < 34; ++cycle) {
    if (cycle >= 7) {
      for (int pair = 0; pair < (cycle % 2 ? 3 : 2); ++pair) {
        now += 40;
        stamped(Qt::Key_Left, false, now);
        stamped(Qt::Key_Left, true, now);
      }
    }
    run(1);
    if (cycle == 25) {
      EXPECT_EQ(g_opUi.page.pageId, OP_PAGE_PARAM_LIST) << "let go and pressed again before the 30th cycle";
    }
  }
  stamped(Qt::Key_Left, false, now += 20);
  letGo();
  run(4);
  EXPECT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
  EXPECT_EQ(SIM_GetCycleKeyMask() & 0x1F, 0u);
}

// A session recorded with each of the five keys (◀ held, ▲, ▼, the page key, ▶, ▼, ▶, ▼ ▼) plays back to the same
// screen: the ▶ key travels in the key lines as well.
TEST_F(FrontKeys, ARecordedSessionWithEveryKeyPlaysBackToTheSameScreen) {
  const std::filesystem::path dir = std::filesystem::path(testenv::FreshFolder("frontkeys"));
  std::filesystem::create_directories(dir);
  const std::string script = (dir / "SESSION.TXT").string();
  SimScriptHooks hooks;
  hooks.front = [this](int id, intptr_t w, intptr_t l) { return panel->send(id, w, l); };
  SimScriptSetHooks(hooks);
  ScriptCycle cycle;
  control.setTarget(&cycle);
  SimScriptSetPaths("", script);
  SimScriptOpen();
  toMainMenu();
  tap(Qt::Key_Up);
  tap(Qt::Key_Down);
  tap(Qt::Key_PageDown);
  run(4);
  tap(Qt::Key_Right);
  run(6);
  tap(Qt::Key_Down);
  tap(Qt::Key_Right);
  run(8);
  tap(Qt::Key_Down);
  tap(Qt::Key_Down);
  run(6);
  const uint32_t cycles = SimState().cycleCount;
  const uint16_t pageId = g_opUi.page.pageId, block = g_opUi.page.currentBlock;
  const uint16_t field = g_opUi.fieldEditor.currentField;
  ASSERT_EQ(g_opUi.page.current, OP_BlockPageProc);
  SimScriptClose();
  std::ifstream in(script);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("key 10000"), std::string::npos) << text;
  EXPECT_NE(text.find("key 00000"), std::string::npos) << text;

  // The same start, the recorded script played.
  startProject();
  SimScriptSetPaths(script, "");
  SimScriptOpen();
  ASSERT_TRUE(panel->pointerMode());
  while (SimState().cycleCount < cycles) run(1);
  EXPECT_EQ(g_opUi.page.pageId, pageId);
  EXPECT_EQ(g_opUi.page.currentBlock, block);
  EXPECT_EQ(g_opUi.fieldEditor.currentField, field);
  std::filesystem::remove_all(dir);
}

// The operating pages open by themselves as the device's rule says, in the program's own
// timing: once the device has gone online with the main menu shown (at the start, or back from
// Offline), 40 cycles without a key with the cursor on "Operating pages" open the first
// operating page (the demo's controller), once. A ▼ pressed while the menu still says "wait!"
// keeps the menu, its cursor on "Parameter", however long nothing is pressed afterwards.
TEST_F(FrontKeys, TheOperatingPagesOpenByThemselvesOnlyWhenNoKeyWasPressedAfterGoingOnline) {
  // Counted from the cycle that ends with the device online: the next one clears the page
  // manager's counter, the 40th after that asks for the pages and the one after opens them.
  constexpr int kOpensAfter = OP_AUTO_PAGES_CYCLE + 2;
  constexpr int kWatched = 90;  // nine seconds
  auto online = [] { return OP_LinkOperatingState() == 2; };
  // ▶ on the item whose text is `text`, from the menu shown.
  auto open = [&](uint16_t text) {
    ASSERT_TRUE(downTo([text](const OpMenuItem& i) { return i.textId == text; })) << FW_GetText(text);
    tap(Qt::Key_Right);
    run(4);
  };
  // Device settings › Online / Offline › `choice`; the device then goes into that state.
  auto goTo = [&](uint16_t choice, bool on) {
    open(FW_TXT_DEVICE_SETTINGS);
    open(FW_TXT_ONLINE_OFFLINE);
    open(choice);
    for (int i = 0; i < 100 && online() != on; ++i) run(1);
    ASSERT_EQ(online(), on);
  };
  struct Case {
    const char* name;
    bool fromOffline, keyDuringWait;
  };
  const Case cases[] = {
      {"start, no key", false, false},
      {"start, down during the wait", false, true},
      {"back online, no key", true, false},
      {"back online, down during the wait", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fromOffline) {
      startProject();
      ASSERT_NO_FATAL_FAILURE(toMainMenu());
      ASSERT_NO_FATAL_FAILURE(goTo(FW_TXT_OFFLINE, false));
      run(20);
      ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
      open(FW_TXT_DEVICE_SETTINGS);
      open(FW_TXT_ONLINE_OFFLINE);
      ASSERT_TRUE(downTo([](const OpMenuItem& i) { return i.textId == FW_TXT_ONLINE_APPLY; }));
      key(Qt::Key_Right, true);
      run(1);
      key(Qt::Key_Right, false);
    } else {
      startProject(false);
    }
    // The main menu while the device is not yet online ("wait!"): a ▼ once its rows are there.
    bool pressed = false;
    int cycles = 0;
    for (; !online() && cycles < 200; ++cycles) {
      if (c.keyDuringWait && !pressed && g_opUi.page.pageId == OP_PAGE_MAIN_MENU && g_opUi.menu.buildStep > OP_STEP_SUFFIX) {
        ASSERT_NE(std::string(g_opUi.menuRows.title.text).find("wait!"), std::string::npos) << g_opUi.menuRows.title.text;
        key(Qt::Key_Down, true);
        run(1);
        key(Qt::Key_Down, false);
        pressed = true;
      }
      run(1);
    }
    ASSERT_TRUE(online());
    ASSERT_EQ(pressed, c.keyDuringWait);
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
    int opened = 0;
    for (int n = 1; n <= kWatched && !opened; ++n) {
      run(1);
      if (g_opUi.page.pageId != OP_PAGE_MAIN_MENU) opened = n;
    }
    if (c.keyDuringWait) {
      EXPECT_EQ(opened, 0) << "a page opened " << opened << " cycles after going online";
      EXPECT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
      EXPECT_EQ(g_opUi.menu.index, 1);
      EXPECT_EQ(highlighted(), 1);
    } else {
      EXPECT_EQ(opened, kOpensAfter);
      EXPECT_EQ(g_opUi.page.current, OP_BlockPageProc);
      EXPECT_EQ(g_opUi.page.currentBlock, kCtrl) << "the first operating page";
      // Once: back on the main menu, later idle time leaves it there.
      key(Qt::Key_Left, true);
      run(32);
      key(Qt::Key_Left, false);
      run(kWatched);
      EXPECT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
    }
  }
}

// In Turbo a click on a key of the front is one press and a key held is held for as many
// cycles as at the normal pace: the turns wait while the key is down and until a cycle has
// shown the firmware its release, the timer's cycles (here run(), one each) run meanwhile, and
// Turbo goes on by itself after that. A touch of the display waits the same way; the keys a
// script plays do not.
TEST_F(FrontKeys, InTurboAClickIsOnePressAndAKeyHeldIsHeldForItsCycles) {
  ASSERT_NO_FATAL_FAILURE(toParameterList(kCtrl));
  CycleCount count;
  uint32_t t = 0;
  // Each reading of the clock a millisecond later: a turn runs a few cycles.
  turboCounted(&count, [&t] { return ++t; });
  // Turns of the event loop, and the cycles they ran.
  auto turns = [&](int n) {
    const int before = count.cycles;
    for (int i = 0; i < n; ++i) control.runTurn();
    return count.cycles - before;
  };
  EXPECT_GT(turns(20), 20) << "Turbo runs";
  QWidget* keys[] = {panel->key(1), panel->key(2), panel->key(3)};  // ◀ ▼ ▲
  auto mouse = [](QWidget* k, bool down) {
    const QPointF mid(k->rect().center());
    QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, mid, mid, Qt::LeftButton,
                  down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(k, &e);
  };
  // A click of 150 ms: the turns of that time run nothing, the timer's cycle shows the key,
  // the one after its release; then the turns run again.
  auto click = [&](QWidget* k) {
    mouse(k, true);
    EXPECT_EQ(turns(50), 0) << "the key is down";
    run(1);
    EXPECT_EQ(turns(50), 0) << "the key is down";
    mouse(k, false);
    EXPECT_EQ(turns(50), 0) << "its release is not seen yet";
    run(1);
    EXPECT_GT(turns(20), 20) << "Turbo goes on";
  };
  const int start = g_opUi.menu.index;
  click(keys[1]);
  EXPECT_EQ(g_opUi.menu.index, start + 1);
  EXPECT_EQ(highlighted(), g_opUi.menu.index);
  click(keys[2]);
  EXPECT_EQ(g_opUi.menu.index, start);
  EXPECT_EQ(highlighted(), g_opUi.menu.index);

  // A touch of the display waits as a key does.
  SIM_POINTER_STATE touched{};
  touched.x = 150;  // the top bar between its touch zones
  touched.y = 10;
  touched.state = 2;
  SIM_StorePointerState(&touched);
  EXPECT_EQ(turns(20), 0) << "the display is touched";
  run(1);
  touched.state = 0;
  SIM_StorePointerState(&touched);
  EXPECT_EQ(turns(20), 0) << "its release is not seen yet";
  run(1);
  EXPECT_GT(turns(20), 20);

  // A key a script plays is tied to the cycles as the script is: Turbo does not wait for it.
  SIM_PlayHardkey(2, 1);
  EXPECT_GT(turns(5), 5);
  SIM_PlayHardkey(2, 0);
  EXPECT_GT(turns(5), 5);

  // ◀ held for three and a half seconds of the timer's cycles, with the turns between them,
  // goes home.
  mouse(keys[0], true);
  for (int i = 0; i < 35; ++i) {
    run(1);
    EXPECT_EQ(turns(10), 0);
  }
  mouse(keys[0], false);
  run(2);
  EXPECT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
  EXPECT_GT(turns(20), 20);
  SimState().turbo = 0;
  control.runCycle(true);
  control.setClock(nullptr);
}

// In Turbo a minute of the device passes in milliseconds, but what waits for the operator
// waits the operator's time: after a click, the cursor stays on its row and a dialog stays open
// through thousands of Turbo cycles of a few seconds, so the next click acts on them as it
// would at the normal pace; after a minute of the PC's time without a key the cursor is parked,
// and a touch window left alone closes after its half minute, as at the normal pace.
TEST_F(FrontKeys, InTurboWhatWaitsForTheOperatorWaitsTheOperatorsTime) {
  ASSERT_NO_FATAL_FAILURE(toParameterList(kCtrl));
  CycleCount count;
  uint32_t t = 0;
  turboCounted(&count, [&t] { return ++t; });  // each reading a millisecond later
  // Turbo until `cycles` more have run.
  auto turbo = [&](int cycles) {
    const int until = count.cycles + cycles;
    while (count.cycles < until) control.runTurn();
  };
  auto click = [&](int qtKey) {
    key(qtKey, true);
    run(1);
    key(qtKey, false);
    run(1);
  };
  // Turned on by the user, Turbo runs five minutes of the device in a few seconds of the PC's
  // time: the cursor stays, and the first click moves it.
  turbo(3000);
  ASSERT_LT(t, 30000u) << "a few seconds of the PC's time";
  EXPECT_FALSE(g_opUi.menuPage.parked) << "the cursor was parked " << t << " ms after Turbo went on";
  const int start = g_opUi.menu.index;
  click(Qt::Key_Down);
  ASSERT_EQ(g_opUi.menu.index, start + 1);
  const uint32_t clicked = t;
  turbo(3000);
  ASSERT_LT(t - clicked, 30000u);
  EXPECT_FALSE(g_opUi.menuPage.parked) << "the cursor was parked " << t - clicked << " ms after a click";
  EXPECT_EQ(highlighted(), g_opUi.menu.index);
  click(Qt::Key_Up);
  EXPECT_EQ(g_opUi.menu.index, start) << "the next click moves the cursor";
  EXPECT_EQ(highlighted(), g_opUi.menu.index);
  // A minute of the PC's time without a key parks it, as at the normal pace.
  t += 61000;
  turbo(700);
  EXPECT_TRUE(g_opUi.menuPage.parked);

  // The choice list of "W Block": open through a few seconds of Turbo, closed half a minute
  // after the last key.
  click(Qt::Key_Up);  // brings the bar back
  ASSERT_FALSE(g_opUi.menuPage.parked);
  ASSERT_TRUE(downTo([](const OpMenuItem& i) { return std::string(FW_GetText(i.textId)) == "W Block" && i.entry; }));
  click(Qt::Key_Right);
  turbo(5);
  ASSERT_TRUE(OP_TouchWindowOpen());
  const uint32_t opened = t;
  turbo(3000);
  ASSERT_LT(t - opened, 30000u);
  EXPECT_TRUE(OP_TouchWindowOpen()) << "the list closed " << t - opened << " ms after it opened";
  t += 31000;
  turbo(400);
  EXPECT_FALSE(OP_TouchWindowOpen());

  SimState().turbo = 0;
  control.runCycle(true);
  control.setClock(nullptr);
}

// The value editor's keypad takes the PC keyboard whatever was clicked on it before, as it does
// before any click: after clicks on its keys Return is OK, Escape is ESC, typed digits and
// Backspace are its digits and DEL.
TEST_F(FrontKeys, TheKeypadTakesThePcKeysAfterAClickOnItsKeys) {
  ASSERT_NO_FATAL_FAILURE(toControllerPage());
  struct Typed {
    int key;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<int> clicked;  // keypad keys clicked with the mouse, in order
    std::vector<Typed> typed;  // then the PC keys
    bool taken;                // the keypad ended with OK (else with ESC)
    float w;                   // the internal setpoint it took
  };
  const int del = OP_ID_KP_DEL, four = OP_ID_KP_1 + 3;
  const Typed enter{Qt::Key_Return, "\r"}, escape{Qt::Key_Escape, "\x1b"};
  const Case cases[] = {
      {"DEL four times, 4, Return", {del, del, del, del, four}, {enter}, true, 4.0f},
      {"4, Escape", {four}, {escape}, false, 0.0f},
      {"4, typed 2, Return", {four}, {{Qt::Key_2, "2"}, enter}, true, 42.0f},
      {"DEL four times, typed 7, Backspace, 5, Return", {del, del, del, del},
       {{Qt::Key_7, "7"}, {Qt::Key_Backspace, "\b"}, {Qt::Key_5, "5"}, enter}, true, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float before = controller().setpoint.value;
    ASSERT_NO_FATAL_FAILURE(openEditor(OP_CTRL_FIELD_SETPOINT, OP_EDIT_WIN_KEYPAD));
    const WM_HWIN keypad = g_opUi.edit.window;
    for (int id : c.clicked) click(middleOf(keypad, id));
    for (const Typed& t : c.typed) type(t.key, t.text);
    run(3);
    EXPECT_FALSE(WM_IsWindow(keypad)) << "the entry reads \"" << g_opUi.dialogs.keypad.text << "\"";
    if (OP_EditActive()) OP_EditAbort();
    run(OP_FIELD_HOLD_CYCLES);
    EXPECT_EQ(controller().setpoint.value, c.taken ? c.w : before);
  }
}

// Two fields of the controller's page show another value than their editor changes: "W" shows
// Weff, where the keypad enters the internal setpoint W, and the setpoint source shows the
// setpoint in effect, where the list chooses a setpoint command. Cancelled (◀, a click on the
// dialog's ESC, the PC's Escape) or ended with a new W, from the cycle the dialog is gone each
// field shows the page's value, never the one the dialog offered or took.
TEST_F(FrontKeys, AFieldShowsThePagesValueFromTheCycleItsDialogIsGone) {
  ASSERT_NO_FATAL_FAILURE(toControllerPage());
  auto clickOn = [this](int id) {
    return [this, id](bool down) { mouseOnDisplay(middleOf(g_opUi.edit.window, id), down); };
  };
  auto left = [this](bool down) { key(Qt::Key_Left, down); };
  struct Case {
    const char* name;
    uint16_t field;
    uint8_t window;
    std::function<void()> before;   // what the user does in the dialog first
    std::function<void(bool)> end;  // the input that ends it, going down (true) and up
    float w;                        // the internal setpoint the keypad took (0: none)
  };
  const Case cases[] = {
      {"W, ◀", OP_CTRL_FIELD_SETPOINT, OP_EDIT_WIN_KEYPAD, [] {}, left, 0.0f},
      {"W, ESC clicked", OP_CTRL_FIELD_SETPOINT, OP_EDIT_WIN_KEYPAD, [] {}, clickOn(OP_ID_KP_ESC), 0.0f},
      {"W, Escape", OP_CTRL_FIELD_SETPOINT, OP_EDIT_WIN_KEYPAD, [] {},
       [this](bool down) { key(Qt::Key_Escape, down, "\x1b"); }, 0.0f},
      {"W, 44 and Return", OP_CTRL_FIELD_SETPOINT, OP_EDIT_WIN_KEYPAD,
       [this] {
         type(Qt::Key_4, "4");
         type(Qt::Key_4, "4");
       },
       [this](bool down) { key(Qt::Key_Return, down, "\r"); }, 44.0f},
      {"source, ◀", OP_CTRL_FIELD_SOURCE, OP_EDIT_WIN_LIST, [] {}, left, 0.0f},
      {"source, ESC clicked", OP_CTRL_FIELD_SOURCE, OP_EDIT_WIN_LIST, [] {}, clickOn(OP_ID_LIST_ESC), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(openEditor(c.field, c.window));
    ASSERT_GT(std::fabs(controller().setpoint.value - controller().w.value), 10.0f) << "W and Weff apart";
    const OpTextRow& row = *OP_PageField(c.field)->row;
    const WM_HWIN dialog = g_opUi.edit.window;
    c.before();
    c.end(true);
    run(1);
    c.end(false);
    int gone = 0;
    for (int i = 0; i < OP_FIELD_HOLD_CYCLES + 10; ++i) {
      run(1);
      if (WM_IsWindow(dialog)) continue;
      ++gone;
      if (c.field == OP_CTRL_FIELD_SETPOINT) {
        // Weff as the field shows it: without decimals, and of this round or the one before.
        EXPECT_NEAR(std::strtof(row.text, nullptr), controller().w.value, 1.0f)
            << "\"" << row.text << "\", " << gone << " cycles after";
      } else {
        char mode[7], source[11], fault[11];
        OP_CtrlStatusTexts(controller().status, controller().flags, "", mode, source, fault);
        EXPECT_STREQ(row.text, source) << gone << " cycles after";
      }
    }
    EXPECT_GT(gone, OP_FIELD_HOLD_CYCLES) << "the dialog closed";
    EXPECT_FALSE(OP_EditActive());
    if (c.w != 0.0f) {
      EXPECT_EQ(controller().setpoint.value, c.w) << "the keypad took W";
    }
  }
}

}  // namespace
