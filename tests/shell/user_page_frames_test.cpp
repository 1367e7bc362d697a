// A user page draws only what changed, and what it draws is what the whole repaint draws.
// The pixels written in a cycle are told from the others by a mark put on the whole image
// before it: a cycle in which no shown value changed writes none, a value whose last digit
// changed writes that digit's place, a bar whose length stayed writes its text's digit and not
// the bar, a trend writes only in its plot and only when a sample is due. Then the frames of
// runs along both paths are compared byte for byte while values change and change back, a
// bar takes another colour at the same length, the keypad opens over the trend and is closed by its escape button,
// the page is left and shown again while the trend samples, and the language changes.
#include <gtest/gtest.h>

#include <string>

#include "gui/widgets/WIDGET.h"
#include "blocks/block_family.h"
#include "opui/op_dialogs.h"
#include "opui/op_objects_drawn.h"
#include "opui/op_userpage.h"
#include "runtime/fb_param.h"
#include "support/frame_engineering.h"
#include "support/frame_runs.h"
#include "support/lcd_harness.h"

namespace {

// A value the tool sets (the adder's constant, float 5) shown by a text and a bar with its
// text, a trend of it and of a slow wave that takes a sample a second (ten cycles), and a
// parameter field whose touch opens the keypad over the trend. The objects do not overlap.
const std::string kUserPage =
    frametest::Waves() + "block 104 ADSU group 1 after 103\n  float 5 12.4\n" +
    frametest::TextObject(120, 104, "104.1", "V") + frametest::BarObject(121, 120, "104.1", nullptr) +
    frametest::TrendObject(122, 121, {"104.1", "103.1", "1", false, "V", "A"}) + frametest::ParameterField(123, 122) +
    frametest::UserPage(130, 123, "Objects", {{120, 4, 4}, {121, 100, 4}, {123, 4, 30}, {122, 0, 56}});
constexpr uint16_t kValue = 104, kText = 120, kBar = 121, kTrend = 122, kField = 123, kPage = 130;
constexpr int16_t kValueId = 1004;   // the adder's constant
constexpr int16_t kBarColourId = 3053;

class UserPageFrames : public frametest::FrameRuns {
 protected:
  // The page shown, the trend's first samples taken.
  void showPage() {
    start(kUserPage.c_str());
    if (HasFatalFailure()) return;
    blockPage(kPage);
    run(60);
  }
  void setValue(float v) { toolWrite(FB_FloatRequest(kValue, kValueId, v)); }
  // The screen rectangle of a window.
  static GUI_RECT rectOf(WM_HWIN h) {
    GUI_RECT r{};
    WM_GetWindowRectEx(h, &r);
    return r;
  }
  static const OpViewSlot& slotOf(uint16_t block) {
    const OpViewSlot* slot = OP_UserViewSlotOf(block);
    EXPECT_NE(slot, nullptr) << block;
    static const OpViewSlot none{};
    return slot ? *slot : none;
  }
  // The trend's plot on the screen.
  static GUI_RECT plot() {
    const WM_HWIN graph = slotOf(kTrend).inner;
    GUI_RECT r{};
    GRAPH_GetDataRect(graph, &r);
    const int x = WM_GetWindowOrgX(graph), y = WM_GetWindowOrgY(graph);
    return GUI_RECT{static_cast<int16_t>(r.x0 + x), static_cast<int16_t>(r.y0 + y), static_cast<int16_t>(r.x1 + x),
                    static_cast<int16_t>(r.y1 + y)};
  }
  static lcdtest::WrittenPixels written(const GUI_RECT& r) { return lcdtest::WrittenSinceMark(r.x0, r.y0, r.x1, r.y1); }
  // The trend's samples so far.
  static uint16_t samples() {
    FbLayout L;
    return FB_GetLayout(kTrend, &L) ? BLK_WorkState<TrendObjectState>(L).write : 0;
  }
};

// What each cycle writes: nothing while no value changed and no sample is due; a sample the
// plot alone; a value's new last digit the place of that digit in the text and in the bar's
// text (the bar keeps its length), not the rest of either.
TEST_F(UserPageFrames, ACycleWritesOnlyWhatChanged) {
  showPage();
  ASSERT_FALSE(HasFatalFailure());
  const GUI_RECT text = rectOf(slotOf(kText).window), bar = rectOf(slotOf(kBar).window), area = plot();
  int taken = 0;
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    const uint16_t before = samples();
    lcdtest::MarkFrame();
    cycle();
    const lcdtest::WrittenPixels w = lcdtest::WrittenSinceMark();
    if (samples() == before) {
      EXPECT_EQ(w.count, 0) << "no value changed and no sample was due";
      continue;
    }
    ++taken;
    EXPECT_GT(w.count, 0);
    EXPECT_GE(w.x0, area.x0);
    EXPECT_GE(w.y0, area.y0);
    EXPECT_LE(w.x1, area.x1);
    EXPECT_LE(w.y1, area.y1);
  }
  EXPECT_GE(taken, 2);
  // 12.4 to 12.1 and back: the bar (199 pixels for 100, rounded) is 25 pixels long for both.
  for (const float v : {12.1f, 12.4f}) {
    SCOPED_TRACE(v);
    setValue(v);
    lcdtest::MarkFrame();
    cycle();
    const lcdtest::WrittenPixels all = lcdtest::WrittenSinceMark(), inText = written(text), inBar = written(bar);
    EXPECT_EQ(all.count, inText.count + inBar.count + written(area).count) << "written outside the text, the bar and the plot";
    EXPECT_GT(inText.count, 0);
    EXPECT_GT(inBar.count, 0);
    EXPECT_LE(inText.x1 - inText.x0, 10) << "more than a digit of the text";
    EXPECT_LE(inBar.x1 - inBar.x0, 10) << "more than a digit of the bar's text";
    EXPECT_GT(inBar.x0, bar.x0 + 25) << "the bar itself";
  }
}

// The frames of the update that draws what changed are the whole repaint's: values whose
// texts change and change back, longer and shorter, below and above the bar's range; the
// bar's colour changed at the same length; the keypad over the trend while it samples; the
// page left and shown again after samples were due; the language changed on the page.
TEST_F(UserPageFrames, DrawEachFrameAsTheWholeRepaint) {
  expectTheWholeRepaintsFrames([&] {
    showPage();
    if (HasFatalFailure()) return;
    for (const float v : {12.6f, 12.4f, 9.9f, 10.0f, 9.9f, -1.5f, 100.4f, 12.4f, 12.6f}) {
      setValue(v);
      run(7);
    }
    toolWrite(FB_FloatRequest(kBar, kBarColourId, 9900.0f));
    run(15);
    // The keypad over the trend, open for a few samples, closed by its escape button.
    const GUI_RECT field = rectOf(slotOf(kField).window);
    touch((field.x0 + field.x1) / 2, (field.y0 + field.y1) / 2);
    run(40);
    EXPECT_EQ(g_opUi.overlay.nesting, 1) << "the keypad is open";
    ASSERT_TRUE(touchDialogItem(OP_ID_KP_ESC));
    run(40);
    EXPECT_EQ(g_opUi.overlay.nesting, 0) << "the keypad is closed";
    // Another page while samples are due, then this one again.
    holdHome();
    settle();
    run(35);
    blockPage(kPage);
    run(40);
    languageChanged();
    run(60);
  });
}

}  // namespace
