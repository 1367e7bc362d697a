// Every touch dialog opened and closed over each kind of page leaves the display as the whole
// repaint draws it: the keypad, the choice list, the six-bit entry and the message box over
// a menu, the controller's parameter list, a block page, the programmer's page and its segment
// table and a user page, closed by the front keys, by a touch on their buttons and by the
// timeout; and the keypad open while the language changes. Each case runs twice (whole
// repaint, then the update that draws only what changed) and every frame of the second run is
// the first run's, byte for byte: what a dialog covered is drawn again when it closes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "opui/op_dialogs.h"
#include "opui/op_editor.h"
#include "opui/op_field_editor.h"
#include "opui/op_pages_prog.h"
#include "opui/op_userpage.h"
#include "opui/op_state.h"
#include "shell/project.h"
#include "support/frame_runs.h"
#include "tools/engbuild/eng_tool.h"

namespace {

// A value page whose first line is set by the operator (block page 110) and a user page (130)
// with a number and six binary digits that a touch edits, and a message box that opens over
// it after a while (an integrator's ramp passing 250, about 250 cycles after the start).
constexpr const char* kObjectPages = R"(run 2
language 1
block 100 ABSV group 1
  float 2 10
block 101 INTE group 1 after 100
  in 1 100.1
  float 1 1
  float 4 999999
block 102 CMP group 1 after 101
  in 1 101.1
  float 1 250
block 110 VWERT group 1 after 102
  text 1 "Values"
  value 1 0
block 120 PAROBJ group 1 after 110
  set target 100
  set parno 2
  set kind 2
  set decimals 1
  set inkind 1
  set prefix "a ="
  set colour 65535
block 121 PAROBJ group 1 after 120
  set target 110
  set parno 1
  set kind 5
  set inkind 1
  set colour 65535
block 124 VMSG group 1 after 121
  din 1 102.1
  set mode 1
  set title "Note"
block 130 VUSER group 1 after 124
  text 1 "Objects"
  in 1 120.1
  set x1 4
  set y1 4
  in 2 121.1
  set x2 4
  set y2 76
)";
// Where the user page's objects lie on the screen.
constexpr int kNumberX = 40, kNumberY = 66, kBitsX = 30, kBitsY = 142;

class DialogFrames : public frametest::FrameRuns {
 public:
  using FrameRuns::cycle;
  using FrameRuns::kDown;
  using FrameRuns::kEnter;
  using FrameRuns::kExit;
  using FrameRuns::press;
  using FrameRuns::run;
  using FrameRuns::start;
  using FrameRuns::touch;

  // --- The pages ---
  void parameterList() {
    ASSERT_TRUE(enterRow("Parameter"));
    ASSERT_TRUE(enterRow("Demo loop"));
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_PARAM_LIST);
  }
  void dateAndTime() {
    ASSERT_TRUE(enterRow("Device settings"));
    ASSERT_TRUE(enterRow("Date, time"));
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_DATE_TIME);
  }
  // The operating page of the row `row` of the operating pages' list.
  void operatingPage(const char* row) {
    ASSERT_TRUE(enterRow("Operating pages"));
    ASSERT_TRUE(downToRow(row));
    press(kEnter);
    run(20);
    ASSERT_EQ(g_opUi.page.current, OP_BlockPageProc);
  }
  void programmerPage() { operatingPage("Setpoint prog."); }
  void segmentTable() {
    programmerPage();
    press(kDown);  // the program's field, whose ▶ opens the table
    run(3);
    press(kEnter);
    run(20);
    ASSERT_TRUE(g_opUi.segmentTable.open);
    press(kDown);
    run(3);
  }
  void valuePage() { operatingPage("Values"); }
  void userPage() { operatingPage("Objects"); }

  // --- The dialogs ---
  // ▶ on the row of the page that holds `row` opens the value editor's dialog.
  void editRow(const char* row) {
    ASSERT_TRUE(downToRow(row));
    press(kEnter);
    run(10);
  }
  // A field of a block page touched twice: selected, then entered.
  void touchField(int x, int y) {
    touch(x, y);
    run(5);
    touch(x, y);
    run(10);
  }
  void expectOpen(int windowFlags) {
    ASSERT_EQ(g_opUi.overlay.nesting, 1) << "the dialog is open";
    if (windowFlags) {
      EXPECT_EQ(g_opUi.edit.windowFlags, windowFlags);
    }
  }
  void closedBy(void (DialogFrames::*how)()) {
    (this->*how)();
    run(10);
    EXPECT_EQ(g_opUi.overlay.nesting, 0) << "the dialog is closed";
  }
  void exitKey() { press(kExit); }
  void enterKey() { press(kEnter); }
  void downAndEnter() {
    press(kDown);
    run(3);
    press(kEnter);
  }
  void timeout() { run(310); }
  void touchEsc() { ASSERT_TRUE(touchDialogItem(OP_ID_KP_ESC)); }
  void touchListEsc() { ASSERT_TRUE(touchDialogItem(OP_ID_LIST_ESC)); }
  void touchKeypadOk() { ASSERT_TRUE(touchDialogItem(OP_ID_KP_OK)); }
  void touchBitsOk() { ASSERT_TRUE(touchDialogItem(OP_ID_BITS_OK)); }
  void touchMessageOk() { ASSERT_TRUE(touchDialogItem(OP_ID_MSG_OK)); }
};

struct DialogCase {
  const char* what;
  const char* engineering;                 // null: the demo
  void (*scenario)(DialogFrames& f);       // from the main menu: the page, the dialog opened and closed
};

const DialogCase kCases[] = {
    {"the choice list over the controller's parameter list, cancelled by exit", nullptr,
     [](DialogFrames& f) {
       f.parameterList();
       f.editRow("W Bloc");
       f.expectOpen(OP_EDIT_WIN_LIST);
       f.closedBy(&DialogFrames::exitKey);
     }},
    {"the choice list there, another choice taken by down and enter", nullptr,
     [](DialogFrames& f) {
       f.parameterList();
       f.editRow("W Bloc");
       f.expectOpen(OP_EDIT_WIN_LIST);
       f.closedBy(&DialogFrames::downAndEnter);
     }},
    {"the keypad over the parameter list, cancelled by exit", nullptr,
     [](DialogFrames& f) {
       f.parameterList();
       f.editRow("W0 ");
       f.expectOpen(OP_EDIT_WIN_KEYPAD);
       f.closedBy(&DialogFrames::exitKey);
     }},
    {"the keypad over the parameter list, its OK touched", nullptr,
     [](DialogFrames& f) {
       f.parameterList();
       f.editRow("W100");
       f.expectOpen(OP_EDIT_WIN_KEYPAD);
       f.closedBy(&DialogFrames::touchKeypadOk);
     }},
    {"the keypad over the parameter list, closed by the timeout", nullptr,
     [](DialogFrames& f) {
       f.parameterList();
       f.editRow("W0 ");
       f.expectOpen(OP_EDIT_WIN_KEYPAD);
       f.closedBy(&DialogFrames::timeout);
     }},
    {"the keypad over the date and time menu, cancelled by exit", nullptr,
     [](DialogFrames& f) {
       f.dateAndTime();
       f.editRow("Year");
       f.expectOpen(OP_EDIT_WIN_KEYPAD);
       f.closedBy(&DialogFrames::exitKey);
     }},
    {"the keypad over the programmer's page (its segment), cancelled by exit", nullptr,
     [](DialogFrames& f) {
       f.programmerPage();
       f.touchField(240, 92);
       f.expectOpen(OP_EDIT_WIN_KEYPAD);
       f.closedBy(&DialogFrames::exitKey);
     }},
    {"the choice list over the programmer's page (its state), its ESC touched", nullptr,
     [](DialogFrames& f) {
       f.programmerPage();
       f.touchField(260, 224);
       f.expectOpen(OP_EDIT_WIN_LIST);
       f.closedBy(&DialogFrames::touchListEsc);
     }},
    {"the keypad over the segment table, cancelled by exit, then the table left", nullptr,
     [](DialogFrames& f) {
       f.segmentTable();
       f.press(DialogFrames::kEnter);
       f.run(10);
       f.expectOpen(OP_EDIT_WIN_KEYPAD);
       f.closedBy(&DialogFrames::exitKey);
       f.press(DialogFrames::kExit);
       f.run(20);
       EXPECT_FALSE(g_opUi.segmentTable.open);
     }},
    {"the keypad over a value page, cancelled by exit and then confirmed by enter", kObjectPages,
     [](DialogFrames& f) {
       f.valuePage();
       f.press(DialogFrames::kDown);
       f.run(3);
       f.press(DialogFrames::kEnter);
       f.run(10);
       f.expectOpen(OP_EDIT_WIN_KEYPAD);
       f.closedBy(&DialogFrames::exitKey);
       f.press(DialogFrames::kDown);
       f.run(3);
       f.press(DialogFrames::kEnter);
       f.run(10);
       f.expectOpen(OP_EDIT_WIN_KEYPAD);
       f.closedBy(&DialogFrames::enterKey);
     }},
    {"the keypad and the six binary digits over a user page, their buttons touched", kObjectPages,
     [](DialogFrames& f) {
       f.userPage();
       f.touch(kNumberX, kNumberY);
       f.run(10);
       f.expectOpen(0);
       f.closedBy(&DialogFrames::touchEsc);
       f.touch(kBitsX, kBitsY);
       f.run(10);
       f.expectOpen(0);
       f.closedBy(&DialogFrames::touchBitsOk);
     }},
    {"the message box over a user page, its OK touched", kObjectPages,
     [](DialogFrames& f) {
       f.userPage();
       for (int i = 0; i < 400 && !OP_OpenMessageBlock(); ++i) f.cycle();
       f.run(10);
       f.expectOpen(0);
       f.closedBy(&DialogFrames::touchMessageOk);
     }},
};

TEST_F(DialogFrames, EveryDialogClosedOverEachKindOfPageLeavesTheWholeRepaintsFrames) {
  for (const DialogCase& c : kCases) {
    SCOPED_TRACE(c.what);
    expectTheWholeRepaintsFrames([&] {
      start(c.engineering);
      if (HasFatalFailure()) return;
      c.scenario(*this);
      run(20);
    });
    restart();
  }
}

// The language changed (Options › Language...) while the keypad is open over the parameter
// list: the firmware starts again in the new language and its menu is drawn without the
// keypad.
TEST_F(DialogFrames, ALanguageChangeWithTheKeypadOpenLeavesTheWholeRepaintsFrames) {
  expectTheWholeRepaintsFrames([&] {
    start(nullptr);
    if (HasFatalFailure()) return;
    parameterList();
    editRow("W0 ");
    expectOpen(OP_EDIT_WIN_KEYPAD);
    // As the shell does it: the images taken back (a save request and one tick), then the
    // reload in the new language.
    SimState().saveRequest = 1;
    cycle();
    SimState().language = 0;
    SimState().reloadRequest = 1;
    run(100);
    EXPECT_EQ(g_opUi.overlay.nesting, 0);
    run(20);
  });
}

}  // namespace
