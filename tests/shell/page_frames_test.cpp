// Every kind of block page and list draws, frame for frame, what the whole repaint draws, over
// long runs of cycles back to back (as in Turbo): the controller's page and its tuning page,
// the programmer's pages (analog with its segment table, digital), the value, bar (both
// forms), trend and alarm pages, the parameter, signal and configuration lists and the I/O
// status lists; with the cursor moved, values changed by a tool through the block's parameter
// protocol, dialogs opened and closed over them, and the language changed while one is shown. Each case runs twice (whole repaint, then
// the update that draws a row only when what it shows changed) and every frame of the second
// run is the first run's, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "opui/op_blockpage.h"
#include "opui/op_editor.h"
#include "opui/op_field_editor.h"
#include "opui/op_menu_build.h"
#include "opui/op_menu.h"
#include "opui/op_pages.h"
#include "opui/op_pages_prog.h"
#include "opui/op_state.h"
#include "runtime/fb_param.h"
#include "runtime/fb_store.h"
#include "shell/project.h"
#include "support/frame_engineering.h"
#include "support/frame_runs.h"
#include "tools/engbuild/eng_tool.h"

namespace {

// Two slow waves feed a value page, a horizontal and a vertical bar page, a trend and a
// digital programmer; an alarm on the first wave's upper range fills the alarm page.
const std::string kVisualPages = frametest::Waves() + R"(block 104 CMP group 1 after 103
  in 1 103.1
  float 1 80
block 110 VWERT group 1 after 104
  text 1 "Values"
  value 1 0
  in 2 103.1
  in 3 101.1
block 111 VBAR group 1 after 110
  text 1 "Bars"
  in 1 103.1
  in 2 101.1
block 112 VBAR group 1 after 111
  text 1 "Columns"
  in 1 103.1
  in 2 101.1
  value 5 1
block 113 VTREND group 1 after 112
  in 1 103.1
  long 1 1
  long 2 0
  long 3 100
  text 1 "Wave"
  text 2 "%"
block 114 DPROGD group 1 after 113
  text 1 "Steps"
block 115 DPROG group 1 after 114
  in 2 114.1
  text 1 "Step prog."
block 41 VALARM group 1
  text 1 "Alarms"
)";

class PageFrames : public frametest::FrameRuns {
 public:
  using FrameRuns::blockPage;
  using FrameRuns::cycle;
  using FrameRuns::enterRow;
  using FrameRuns::holdHome;
  using FrameRuns::settle;
  using FrameRuns::kDown;
  using FrameRuns::kEnter;
  using FrameRuns::kExit;
  using FrameRuns::kUp;
  using FrameRuns::languageChanged;
  using FrameRuns::press;
  using FrameRuns::run;
  using FrameRuns::start;
  using FrameRuns::toolWrite;

  // --- The pages ---
  // From the main menu, the list of `menu` for the block whose row holds `row`.
  void list(const char* menu, const char* row) {
    ASSERT_TRUE(enterRow(menu));
    ASSERT_TRUE(enterRow(row));
  }

  // --- What happens on them ---
  void down(int n) {
    for (int i = 0; i < n; ++i) {
      press(kDown);
      run(8);
    }
  }
  void up(int n) {
    for (int i = 0; i < n; ++i) {
      press(kUp);
      run(8);
    }
  }
  // On a block page: the cursor moved with ▼ and ▲ to field `n`.
  void selectField(uint16_t n) {
    for (int i = 0; i < 12 && g_opUi.fieldEditor.currentField != n; ++i) {
      if (g_opUi.fieldEditor.currentField < n) {
        down(1);
      } else {
        up(1);
      }
    }
    ASSERT_EQ(g_opUi.fieldEditor.currentField, n);
  }
  // ▶ opens the value editor's dialog on the selected field or row; ◀ closes it.
  void dialogOpenedAndClosed() {
    press(kEnter);
    run(20);
    EXPECT_EQ(g_opUi.overlay.nesting, 1) << "the dialog is open";
    run(30);
    press(kExit);
    run(20);
    EXPECT_EQ(g_opUi.overlay.nesting, 0) << "the dialog is closed";
  }
};

struct PageCase {
  const char* name;                     // the test's name
  const char* what;
  const char* engineering;              // null: the demo
  void (*scenario)(PageFrames& f);      // from the main menu
};

constexpr uint16_t kCtrl = 100, kProg = 103;
constexpr int16_t kCtrlWi = 309, kCtrlManual = 502;   // the controller's setpoint and manual command
// Fields of the controller's page (mode, the process value's link to the tuning page, the
// output); the demo's setpoint comes from its programmer.
constexpr uint16_t kCtrlModeField = 1, kCtrlLinkField = 4, kCtrlOutputField = 5;

const PageCase kCases[] = {
    {"ControllerPage",
     "the controller's page: its fields, the setpoint and manual mode by a tool, the output's "
     "stepper, the language",
     nullptr,
     [](PageFrames& f) {
       f.blockPage(kCtrl);
       f.run(600);
       f.down(3);
       f.run(200);
       f.toolWrite(FB_FloatRequest(kCtrl, kCtrlWi, 65.0f));
       f.run(300);
       f.toolWrite(FB_WordRequest(kCtrl, kCtrlManual, 1));
       f.run(200);
       f.selectField(kCtrlOutputField);  // selectable in manual mode
       f.dialogOpenedAndClosed();        // the plus/minus stepper of the output
       f.selectField(kCtrlModeField);
       f.press(PageFrames::kEnter);      // manual off again by its field
       f.run(300);
       f.toolWrite(FB_WordRequest(kCtrl, kCtrlManual, 1));
       f.run(200);
       f.toolWrite(FB_WordRequest(kCtrl, kCtrlManual, 0));
       f.run(200);
       f.languageChanged();  // the page that opens by itself, in German
       f.run(600);
     }},
    {"TuningPage", "the controller's tuning page", nullptr,
     [](PageFrames& f) {
       f.blockPage(kCtrl);
       f.selectField(kCtrlLinkField);  // the process value: the link to the second page
       f.press(PageFrames::kEnter);
       f.run(400);
       EXPECT_EQ(g_opUi.blockPage.second, 1);
       f.down(2);
       f.toolWrite(FB_FloatRequest(kCtrl, kCtrlWi, 40.0f));
       f.run(400);
       f.up(1);
       f.run(200);
     }},
    {"ProgrammerPageAndSegmentTable", "the programmer's page and its segment table", nullptr,
     [](PageFrames& f) {
       f.blockPage(kProg);
       f.run(600);
       f.down(3);
       f.run(300);
       f.up(2);  // the program's field, whose ▶ opens the table
       f.press(PageFrames::kEnter);
       f.run(300);
       EXPECT_TRUE(g_opUi.segmentTable.open);
       f.down(4);
       f.dialogOpenedAndClosed();
       f.run(300);
       f.languageChanged();
       f.run(300);
     }},
    {"ParameterList", "the controller's parameter list", nullptr,
     [](PageFrames& f) {
       f.list("Parameter", "Demo loop");
       EXPECT_EQ(g_opUi.page.pageId, OP_PAGE_PARAM_LIST);
       f.run(300);
       f.down(12);
       f.toolWrite(FB_FloatRequest(kCtrl, kCtrlWi, 55.0f));
       f.run(300);
       f.up(9);
       f.dialogOpenedAndClosed();
       f.run(300);
       f.languageChanged();
       f.run(200);
     }},
    {"SignalList", "the controller's signal list", nullptr,
     [](PageFrames& f) {
       f.list("Signals", "Demo loop");
       EXPECT_EQ(g_opUi.page.pageId, OP_PAGE_SIGNAL_LIST);
       f.run(600);
       f.down(10);
       f.toolWrite(FB_WordRequest(kCtrl, kCtrlManual, 1));
       f.run(600);
       f.up(4);
       f.run(300);
     }},
    {"IoStatusLists", "the I/O status lists", nullptr,
     [](PageFrames& f) {
       f.list("Device settings", "Status I/O");
       f.run(300);
       f.down(1);
       f.press(PageFrames::kEnter);
       f.run(600);
       f.down(3);
       f.press(PageFrames::kEnter);
       f.run(600);
       f.up(1);
       f.run(300);
     }},
    {"ConfigurationList", "the configuration list", nullptr,
     [](PageFrames& f) {
       f.list("Configuration", "Demo loop");
       EXPECT_EQ(g_opUi.page.pageId, OP_PAGE_CONFIG_LIST);
       f.run(300);
       f.down(8);
       f.run(300);
     }},
    {"ValuePage", "the value page", kVisualPages.c_str(),
     [](PageFrames& f) {
       f.blockPage(110);
       f.run(500);
       f.down(1);                   // the operator's own value
       f.dialogOpenedAndClosed();   // its keypad
       f.down(2);
       f.run(300);
       f.languageChanged();
       f.run(200);
     }},
    {"BarPages", "the horizontal and the vertical bar page", kVisualPages.c_str(),
     [](PageFrames& f) {
       f.blockPage(111);
       f.run(800);
       f.down(2);
       f.run(200);
       f.holdHome();
       f.settle();
       f.blockPage(112);
       f.run(800);
       f.down(2);
       f.run(200);
     }},
    {"TrendPage", "the trend page", kVisualPages.c_str(),
     [](PageFrames& f) {
       f.blockPage(113);
       f.run(1500);
       f.down(2);
       f.run(300);
     }},
    {"AlarmPage", "the alarm page", kVisualPages.c_str(),
     [](PageFrames& f) {
       f.blockPage(41);
       f.run(1500);
       f.down(2);
       f.run(300);
     }},
    {"DigitalProgrammerPage", "the digital programmer's page", kVisualPages.c_str(),
     [](PageFrames& f) {
       f.blockPage(115);
       f.run(600);
       f.down(3);
       f.run(300);
     }},
};

// One case a test, so that each runs (and is reported) by itself.
class EveryKindOfPage : public PageFrames, public ::testing::WithParamInterface<PageCase> {};

TEST_P(EveryKindOfPage, DrawsEachFrameAsTheWholeRepaint) {
  const PageCase& c = GetParam();
  SCOPED_TRACE(c.what);
  expectTheWholeRepaintsFrames([&] {
    start(c.engineering);
    if (HasFatalFailure()) return;
    c.scenario(*this);
  });
}

INSTANTIATE_TEST_SUITE_P(PageFrames, EveryKindOfPage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
