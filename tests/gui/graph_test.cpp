// GRAPH: curves of at most 500 points in their colours over the background, gaps, the ring
// of a full curve, the owner's paint hook, and curves that go with their graph.
#include <gtest/gtest.h>

#include <vector>

#include "widget_fixture.h"

namespace widgettest {
namespace {

constexpr GUI_COLOR kBk = 0x202020, kRed = 0x0000FF, kGreen = 0x00FF00;

class GraphTest : public WidgetTest {
 protected:
  // A 60 x 40 graph at 10, 10 with a one-pixel frame: the data area is 58 x 38 from 11, 11.
  WM_HWIN MakeGraph() {
    WM_HWIN h = GRAPH_CreateEx(10, 10, 60, 40, 0, WM_CF_SHOW, 0, 3);
    GRAPH_SetBkColor(h, kBk);
    return h;
  }
  static uint32_t Px(int x, int y) { return LCD_GetPixelIndex(x, y); }
  static uint32_t I(GUI_COLOR c) { return LCD_Color2Index(c); }
};

TEST_F(GraphTest, PointsAreHeightsAboveTheBottomOneColumnEach) {
  WM_HWIN h = MakeGraph();
  GUI_RECT area{};
  GRAPH_GetDataRect(h, &area);
  EXPECT_EQ(area.x0, 1);
  EXPECT_EQ(area.y1, 38);
  const int16_t flat[4] = {5, 5, GRAPH_NO_VALUE, 7};
  GRAPH_DATA_Handle d = GRAPH_DATA_YT_Create(kRed, 100, flat, 4);
  ASSERT_NE(d, 0);
  ASSERT_EQ(GRAPH_AttachData(h, d), 0);
  Exec();
  const int bottom = 10 + 38;
  EXPECT_EQ(Px(11, bottom - 5), I(kRed));
  EXPECT_EQ(Px(12, bottom - 5), I(kRed));
  EXPECT_EQ(Px(13, bottom - 5), I(kBk));   // the gap
  EXPECT_EQ(Px(14, bottom - 7), I(kRed));  // a single point between gaps is a dot
  EXPECT_EQ(Px(15, bottom - 7), I(kBk));
  // Points above the data area stay inside it; the frame is drawn over the background.
  const int16_t high[2] = {100, 100};
  GRAPH_DATA_YT_SetValues(d, high, 2);
  Exec();
  for (int x = 10; x < 70; ++x) EXPECT_NE(Px(x, 9), I(kRed)) << x;
  WM_DeleteWindow(h);
  Exec();
  EXPECT_TRUE(errors.empty());
}

// Borders shrink the data area: points far above and below it, and more of them than it has
// columns, draw nothing into the borders, which stay the owner's (a label there is not run
// over); a negative border counts as none.
TEST_F(GraphTest, BordersKeepTheCurvesInsideTheDataArea) {
  WM_HWIN h = MakeGraph();
  GRAPH_SetBorder(h, 4, 3, 12, 9);
  GUI_RECT area{};
  GRAPH_GetDataRect(h, &area);
  EXPECT_EQ(area.x0, 5);
  EXPECT_EQ(area.y0, 4);
  EXPECT_EQ(area.x1, 46);
  EXPECT_EQ(area.y1, 29);
  std::vector<int16_t> zigzag(60);
  for (size_t i = 0; i < zigzag.size(); ++i) zigzag[i] = int16_t(i % 2 ? 90 : -40);
  GRAPH_DATA_Handle d = GRAPH_DATA_YT_Create(kRed, 100, zigzag.data(), int(zigzag.size()));
  ASSERT_EQ(GRAPH_AttachData(h, d), 0);
  Exec();
  int top = 0, bottom = 0;
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 70; ++x) {
      const bool in = x >= 10 + area.x0 && x <= 10 + area.x1 && y >= 10 + area.y0 && y <= 10 + area.y1;
      if (Px(x, y) != I(kRed)) continue;
      EXPECT_TRUE(in) << x << "," << y;
      top += y == 10 + area.y0;
      bottom += y == 10 + area.y1;
    }
  // The lines run from edge to edge of the data area.
  EXPECT_GT(top, 10);
  EXPECT_GT(bottom, 10);
  GRAPH_SetBorder(h, -5, 0, 0, 0);
  GRAPH_GetDataRect(h, &area);
  EXPECT_EQ(area.x0, 1);
  WM_DeleteWindow(h);
  Exec();
  EXPECT_TRUE(errors.empty());
}

TEST_F(GraphTest, AFullCurveDropsItsOldestPointsAndShowsTheNewest) {
  WM_HWIN h = MakeGraph();
  GRAPH_DATA_Handle d = GRAPH_DATA_YT_Create(kGreen, 3, nullptr, 0);
  GRAPH_AttachData(h, d);
  for (int16_t v : {1, 2, 3, 10}) GRAPH_DATA_YT_AddValue(d, v);
  EXPECT_EQ(GRAPH_DATA_YT_GetNumItems(d), 3);
  Exec();
  const int bottom = 10 + 38;
  EXPECT_EQ(Px(11, bottom - 2), I(kGreen));   // 2, 3, 10: the first point dropped out
  EXPECT_EQ(Px(13, bottom - 10), I(kGreen));
  // More points than fit: the last ones are kept; 500 is the largest curve.
  std::vector<int16_t> many(600);
  for (size_t i = 0; i < many.size(); ++i) many[i] = int16_t(i % 30);
  GRAPH_DATA_Handle big = GRAPH_DATA_YT_Create(kRed, GRAPH_MAX_POINTS, many.data(), int(many.size()));
  EXPECT_EQ(GRAPH_DATA_YT_GetNumItems(big), GRAPH_MAX_POINTS);
  EXPECT_EQ(GRAPH_DATA_YT_Create(kRed, GRAPH_MAX_POINTS + 1, nullptr, 0), 0);
  EXPECT_EQ(GRAPH_DATA_YT_Create(kRed, 0, nullptr, 0), 0);
  GRAPH_DATA_YT_Delete(big);
  errors.clear();
  WM_DeleteWindow(h);
}

// A graph that keeps its picture shows, after new points moved its curves and the picture
// moved with them, what a graph drawn anew shows: the hook's grid in place, its labels over
// the curves, a window that covers a part of it untouched. Points come as the trend object
// hands them: a fixed number while gaps come first, then more up to the curve's size.
TEST_F(GraphTest, AKeptPictureMovedWithItsCurvesShowsWhatAPaintAnewShows) {
  struct Hook {
    static void Draw(WM_HWIN, int stage) {
      if (stage == GRAPH_DRAW_FIRST) {
        GUI_SetColor(0x808080);
        for (int x : {15, 30, 45}) GUI_DrawVLine(x, 1, 38);
        return;
      }
      GUI_SetColor(0xFFFFFF);
      GUI_SetTextMode(GUI_TEXTMODE_TRANS);
      GUI_SetFont(&GUI_Font8_1);
      GUI_DispStringAt("AB", 40, 20);
    }
  };
  const GUI_RECT fixed[3] = {{14, 1, 15, 38}, {29, 1, 30, 38}, {44, 1, 45, 38}};
  constexpr int kDy = 100;  // the reference graph lies this much below the kept one
  WM_HWIN kept = MakeGraph();
  WM_HWIN fresh = GRAPH_CreateEx(10, 10 + kDy, 60, 40, 0, WM_CF_SHOW, 0, 4);
  GRAPH_SetBkColor(fresh, kBk);
  GRAPH_SetKeepPicture(kept, 1);
  std::vector<int16_t> start(58, GRAPH_NO_VALUE);
  for (int i = 40; i < 58; ++i) start[static_cast<size_t>(i)] = static_cast<int16_t>(i % 17);
  GRAPH_DATA_Handle curves[2][2];
  for (int g = 0; g < 2; ++g) {
    const WM_HWIN h = g ? fresh : kept;
    GRAPH_SetUserDraw(h, Hook::Draw);
    for (int k = 0; k < 2; ++k) {
      curves[g][k] = GRAPH_DATA_YT_Create(k ? kGreen : kRed, 100, start.data(), 58);
      GRAPH_AttachData(h, curves[g][k]);
    }
  }
  // A window over a part of both.
  for (int g = 0; g < 2; ++g) WM_CreateWindowAsChild(50, 30 + g * kDy, 30, 15, 0, WM_CF_SHOW, nullptr, 0);
  Exec();
  auto same = [&]() {
    for (int y = 10; y < 50; ++y)
      for (int x = 10; x < 70; ++x)
        if (Px(x, y) != Px(x, y + kDy)) return ::testing::AssertionFailure() << "differs at " << x << "," << y;
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(same());
  for (int step = 0; step < 90; ++step) {
    SCOPED_TRACE(step);
    for (int g = 0; g < 2; ++g) {
      for (int k = 0; k < 2; ++k) {
        const int16_t v = step % 9 == 4 ? GRAPH_NO_VALUE : static_cast<int16_t>((step * (k + 2)) % 45 - 3);
        if (step < 30) {
          GRAPH_DATA_YT_MoveIn(curves[g][k], v);
        } else {
          GRAPH_DATA_YT_AddValue(curves[g][k], v);
        }
      }
    }
    EXPECT_EQ(GRAPH_DATA_YT_GetNumItems(curves[0][0]), step < 30 ? 58 : std::min(100, 58 + step - 29));
    ASSERT_EQ(GRAPH_ScrollPicture(kept, 1, fixed, 3), 0);
    Exec();
    ASSERT_TRUE(same());
  }
  // Without a picture up to date there is nothing to move: the next paint draws it whole.
  GRAPH_SetBkColor(kept, kGreen);
  EXPECT_EQ(GRAPH_ScrollPicture(kept, 1, fixed, 3), 1);
  EXPECT_EQ(GRAPH_ScrollPicture(fresh, 1, fixed, 3), 1) << "a graph that keeps no picture";
  WM_DeleteWindow(kept);
  WM_DeleteWindow(fresh);
  Exec();
  EXPECT_TRUE(errors.empty());
}

// The moves of a graph made on the display, counted through the LCD memory's hooks.
int g_displayMoves;
const GUI_LCD_MEMORY_HOOKS* g_lcdHooks;
int CountMove(int x0, int y0, int x1, int y1, int dx, int dy, int layer) {
  ++g_displayMoves;
  return g_lcdHooks->pfMoveRect(x0, y0, x1, y1, dx, dy, layer);
}

// A graph whose paint hook draws its labels in the borders alone moves its data area on the
// display itself while nothing else lies over it and its window was valid when the points
// came: it shows what a graph drawn anew shows, step after step, with or without a paint
// between two samples. A window over the plot, one that goes away, another invalidation of
// the plot, a curve set whole or recoloured: the graph is painted as before, and shows the
// same again.
TEST_F(GraphTest, AGraphAloneMovesItsPlotOnTheDisplayAndShowsWhatAPaintAnewShows) {
  struct Hook {
    static void Draw(WM_HWIN, int stage) {
      if (stage == GRAPH_DRAW_FIRST) {
        GUI_SetColor(0x808080);
        for (int x : {15, 30, 45}) GUI_DrawVLine(x, 1, 30);
        GUI_DrawHLine(15, 1, 52);
        return;
      }
      GUI_SetColor(0xFFFFFF);
      GUI_SetTextMode(GUI_TEXTMODE_TRANS);
      GUI_SetFont(&GUI_Font8_1);
      GUI_DispStringAt("AB", 2, 31);   // below the plot
    }
  };
  const GUI_RECT fixed[3] = {{14, 1, 15, 30}, {29, 1, 30, 30}, {44, 1, 45, 30}};
  constexpr int kDy = 100;
  WM_HWIN kept = MakeGraph();
  WM_HWIN fresh = GRAPH_CreateEx(10, 10 + kDy, 60, 40, 0, WM_CF_SHOW, 0, 4);
  GRAPH_SetBkColor(fresh, kBk);
  GRAPH_SetKeepPicture(kept, 1);
  GRAPH_SetMoveOnDisplay(kept, 1);
  GRAPH_DATA_Handle curves[2][2];
  for (int g = 0; g < 2; ++g) {
    const WM_HWIN h = g ? fresh : kept;
    GRAPH_SetBorder(h, 0, 0, 6, 8);
    GRAPH_SetUserDraw(h, Hook::Draw);
    for (int k = 0; k < 2; ++k) {
      curves[g][k] = GRAPH_DATA_YT_Create(k ? kGreen : kRed, 100, nullptr, 0);
      GRAPH_AttachData(h, curves[g][k]);
    }
  }
  Exec();
  g_lcdHooks = GUI_GetLCDMemoryHooks();
  GUI_LCD_MEMORY_HOOKS counting = *g_lcdHooks;
  counting.pfMoveRect = CountMove;
  GUI_SetLCDMemoryHooks(&counting);
  auto same = [&]() {
    for (int y = 10; y < 50; ++y)
      for (int x = 10; x < 70; ++x)
        if (Px(x, y) != Px(x, y + kDy)) return ::testing::AssertionFailure() << "differs at " << x << "," << y;
    return ::testing::AssertionSuccess();
  };
  int step = 0;
  // One sample on both graphs; `onDisplay`: the kept one moved its plot on the display.
  auto sample = [&](bool onDisplay, bool exec = true) {
    SCOPED_TRACE(step);
    for (int g = 0; g < 2; ++g) {
      for (int k = 0; k < 2; ++k) {
        const int16_t v = step % 9 == 4 ? GRAPH_NO_VALUE : static_cast<int16_t>((step * (k + 2)) % 33 - 2);
        GRAPH_DATA_YT_AddValue(curves[g][k], v);
      }
    }
    ++step;
    const int before = g_displayMoves;
    GRAPH_ScrollPicture(kept, 1, fixed, 3);
    EXPECT_EQ(g_displayMoves - before, onDisplay ? 1 : 0);
    EXPECT_EQ(WM_GetInvalidRect(kept, nullptr) == 0, onDisplay);
    if (exec) Exec();
  };
  auto samples = [&](int n, bool onDisplay) {
    for (int i = 0; i < n; ++i) sample(onDisplay);
  };
  // The first points fill the picture, which is drawn whole: the window was valid, but the
  // picture it showed did not hold those points.
  for (; step < 60;) {
    for (int g = 0; g < 2; ++g)
      for (int k = 0; k < 2; ++k) GRAPH_DATA_YT_AddValue(curves[g][k], static_cast<int16_t>(step % 20));
    ++step;
  }
  Exec();
  ASSERT_TRUE(same());
  samples(20, true);
  ASSERT_TRUE(same());
  // Samples without a paint between them.
  for (int i = 0; i < 5; ++i) sample(true, false);
  Exec();
  ASSERT_TRUE(same());
  // A window over a corner of the plot of each: painted as before.
  WM_HWIN overs[2];
  for (int g = 0; g < 2; ++g) overs[g] = WM_CreateWindowAsChild(50, 30 + g * kDy, 30, 15, 0, WM_CF_SHOW, nullptr, 0);
  Exec();
  samples(5, false);
  ASSERT_TRUE(same());
  // It goes: the first sample after it finds the window invalid and paints, then they move.
  for (WM_HWIN h : overs) WM_DeleteWindow(h);
  sample(false);
  ASSERT_TRUE(same());
  samples(5, true);
  ASSERT_TRUE(same());
  // Hidden under a window and uncovered without a paint between: the window was invalidated.
  for (int g = 0; g < 2; ++g) overs[g] = WM_CreateWindowAsChild(20, 20 + g * kDy, 20, 10, 0, WM_CF_SHOW, nullptr, 0);
  for (WM_HWIN h : overs) WM_DeleteWindow(h);
  sample(false);
  ASSERT_TRUE(same());
  // A window over the plot that goes after the points came and before the move: its pixels
  // are not moved along.
  for (int g = 0; g < 2; ++g) overs[g] = WM_CreateWindowAsChild(20, 20 + g * kDy, 20, 10, 0, WM_CF_SHOW, nullptr, 0);
  Exec();
  samples(2, false);
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 2; ++k) GRAPH_DATA_YT_AddValue(curves[g][k], static_cast<int16_t>(step % 20));
  ++step;
  for (WM_HWIN h : overs) WM_DeleteWindow(h);
  EXPECT_EQ(GRAPH_ScrollPicture(kept, 1, fixed, 3), 0);
  EXPECT_NE(WM_GetInvalidRect(kept, nullptr), 0);
  Exec();
  ASSERT_TRUE(same());
  // Another part of the plot invalidated before the points came: painted as before.
  const GUI_RECT part{20, 5, 25, 12};
  WM_InvalidateRect(kept, &part);
  sample(false);
  ASSERT_TRUE(same());
  // A curve recoloured with the new points: the picture is drawn whole.
  for (int g = 0; g < 2; ++g) GRAPH_DATA_YT_SetColor(curves[g][1], 0x00FFFF);
  sample(false);
  ASSERT_TRUE(same());
  samples(3, true);
  // Curves set whole, then new points without a paint between: nothing moves.
  std::vector<int16_t> values(70);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(i % 25);
  for (int g = 0; g < 2; ++g) GRAPH_DATA_YT_SetValues(curves[g][0], values.data(), static_cast<int>(values.size()));
  EXPECT_EQ(GRAPH_ScrollPicture(kept, 1, fixed, 3), 1);
  sample(false);
  ASSERT_TRUE(same());
  samples(3, true);
  ASSERT_TRUE(same());
  // Without the move on the display the kept picture moves and the plot is painted.
  GRAPH_SetMoveOnDisplay(kept, 0);
  samples(3, false);
  ASSERT_TRUE(same());
  GUI_SetLCDMemoryHooks(g_lcdHooks);
  WM_DeleteWindow(kept);
  WM_DeleteWindow(fresh);
  Exec();
  EXPECT_TRUE(errors.empty());
}

TEST_F(GraphTest, FourCurvesAtMostAndTheyGoWithTheGraph) {
  const uint32_t freeBefore = GUI_ALLOC_GetNumFreeBytes();
  WM_HWIN h = MakeGraph();
  GRAPH_DATA_Handle d[5];
  for (int i = 0; i < 5; ++i) d[i] = GRAPH_DATA_YT_Create(kRed, 10, nullptr, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GRAPH_AttachData(h, d[i]), 0) << i;
  EXPECT_EQ(GRAPH_AttachData(h, d[4]), 1);
  GRAPH_DetachData(h, d[1]);
  EXPECT_EQ(GRAPH_AttachData(h, d[4]), 0);
  EXPECT_EQ(GRAPH_AttachData(h, d[4]), 1);   // already attached
  GRAPH_DATA_YT_Delete(d[1]);
  WM_DeleteWindow(h);
  Exec();
  EXPECT_EQ(GUI_ALLOC_GetNumFreeBytes(), freeBefore);
  EXPECT_TRUE(errors.empty());
}

std::vector<int> g_stages;
void RecordStage(WM_HWIN, int stage) {
  g_stages.push_back(stage);
  if (stage == GRAPH_DRAW_LAST) {
    GUI_SetColor(0xFFFFFF);
    GUI_DrawHLine(2, 2, 20);   // a label over everything
  }
}

TEST_F(GraphTest, ThePaintHookDrawsBeforeAndAfterTheCurves) {
  WM_HWIN h = MakeGraph();
  g_stages.clear();
  GRAPH_SetUserDraw(h, RecordStage);
  Exec();
  EXPECT_EQ(g_stages, (std::vector<int>{GRAPH_DRAW_FIRST, GRAPH_DRAW_LAST}));
  EXPECT_EQ(Px(15, 12), I(0xFFFFFF));
  WM_DeleteWindow(h);
}

}  // namespace
}  // namespace widgettest
