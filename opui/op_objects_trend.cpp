// The trend object TRDOBJ: rings of 500 samples per curve, filled every sample period whether
// the object is shown or not, and a GRAPH widget on the user page that gets the rings when a
// sample was added, with the value scale, the time scale or the legend drawn by its paint
// hook. The graph keeps its picture: a sample moves the plot one column to the left, and
// only the grid, which stays in place, is drawn anew with the new column.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "base/state_reset.h"
#include "blocks/block_family.h"
#include "gui/draw/GUI_Draw.h"
#include "gui/draw/GUI_Font.h"
#include "opui/op_display.h"
#include "opui/op_links.h"
#include "opui/op_objects_drawn.h"
#include "opui/op_userpage.h"
#include "opui/op_state.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_types.h"
#include "runtime/fw_numeric.h"

namespace {

struct TrendObject {
  FbLayout L;
  TrendObjectState* s = nullptr;
  bool get(uint32_t block) {
    if (!FB_GetLayout(block, &L) || L.type != BLK_TYPE_TRDOBJ || L.floatParams < TRDOBJ_FLOAT_PERIOD ||
        L.analogInputs < OP_TREND_CURVES || L.workWords < BLK_WorkWordsOf<TrendObjectState>()) {
      return false;
    }
    s = &BLK_WorkState<TrendObjectState>(L);
    return true;
  }
  uint16_t word(uint16_t i) const { return i >= 1 && i <= L.wordValues ? L.wv[i - 1] : 0; }
  float param(uint16_t i) const { return L.fp[i - 1].get(); }
  float minimum(int k) const { return param(static_cast<uint16_t>(TRDOBJ_FLOAT_MIN1 + 2 * k)); }
  float maximum(int k) const { return param(static_cast<uint16_t>(TRDOBJ_FLOAT_MIN1 + 2 * k + 1)); }
};

using TrendGraph = OpTrendGraph;

// The graph entry of a shown object, null when its graph is not the slot's (any more).
TrendGraph* graphOf(uint16_t block) {
  const OpViewSlot* slot = OP_UserViewSlotOf(block);
  if (!slot || !OP_WinExists(slot->inner)) return nullptr;
  TrendGraph& g = g_opUi.trendGraphs[slot - g_opUi.userView.slots];
  return g.graph == slot->inner ? &g : nullptr;
}

const GUI_FONT& labelFont() { return GUI_FontProp13; }

// Cycles of the block's time group from one sample to the next: the period rounded to whole
// cycles, at least one.
uint16_t sampleCycles(const TrendObject& t) {
  const float every = std::round(t.param(TRDOBJ_FLOAT_PERIOD) / FB_BlockCycleTime(t.L.block));
  return static_cast<uint16_t>(std::clamp(FW_FloatToI32(every), 1, 65535));
}
// Seconds of one sample.
float samplePeriod(const TrendObject& t) { return sampleCycles(t) * FB_BlockCycleTime(t.L.block); }

void setupTrend(TrendObject& t) {
  TrendObjectState& s = *t.s;
  for (int k = 0; k < OP_TREND_CURVES; ++k) {
    TrendCurve& c = s.curves[k];
    const float lo = t.minimum(k), hi = t.maximum(k);
    const float factor = OP_TREND_SPAN / (hi - lo);
    // A range of no span gives samples of 0.
    if (std::isfinite(factor) && std::isfinite(-lo * factor)) {
      c.factor = factor;
      c.offset = -lo * factor;
    } else {
      c.factor = 0.0f;
      c.offset = 0.0f;
    }
    c.colour = OP_DecimalColour(t.param(static_cast<uint16_t>(TRDOBJ_FLOAT_COLOUR1 + k)));
  }
  s.background = OP_DecimalColour(t.param(TRDOBJ_FLOAT_BK));
  OP_TrendObjectTimeText(static_cast<float>(s.columns) * samplePeriod(t), s.fullText, sizeof s.fullText);
  s.prepared = 1;
}

// The value labels of the scale curve: its maximum, middle and minimum; false without one.
bool scaleTexts(const TrendObject& t, char (&out)[3][24]) {
  const TrendObjectState& s = *t.s;
  if (s.scaleCurve >= OP_TREND_CURVES) return false;
  const float lo = t.minimum(s.scaleCurve), hi = t.maximum(s.scaleCurve);
  const int decimals = OP_TrendObjectDecimals(lo, hi);
  const float values[3] = {hi, (lo + hi) / 2.0f, lo};
  for (int i = 0; i < 3; ++i) std::snprintf(out[i], sizeof out[i], "%.*f", decimals, static_cast<double>(values[i]));
  return true;
}

// The legend's rows: the names of the curves in their colours, as many a row as fit the width
// from x0 to x1. With `draw` they are drawn from the row at y on; the number of rows either way.
int legendRows(const TrendObjectState& s, int x0, int x1, int y, bool draw) {
  const int fh = GUI_GetFontDistY();
  int x = x0 + 2, rows = 1;
  for (int k = 0; k < OP_TREND_CURVES; ++k) {
    if (!s.curves[k].present || !s.names[k][0]) continue;
    const int w = GUI_GetStringDistX(s.names[k]);
    if (x > x0 + 2 && x + w > x1 - 2) {
      x = x0 + 2;
      ++rows;
    }
    if (draw) {
      GUI_SetColor(s.curves[k].colour);
      GUI_DispStringAt(s.names[k], x, y + (rows - 1) * fh);
    }
    x += w + 6;
  }
  return rows;
}

// The room around the plot for the labels, in the label font: the legend's rows above it (or
// the row of the time labels below it) and the column of the value labels on its right. x0 and
// x1 are the graph's inside from left to right.
struct TrendBorders {
  int top, right, bottom;
};
TrendBorders bordersOf(const TrendObject& t, int x0, int x1) {
  const GUI_FONT* previous = GUI_SetFont(&labelFont());
  const int fh = GUI_GetFontDistY();
  TrendBorders b{};
  if (t.word(TRDOBJ_WORD_LEGEND) == 1) {
    b.top = legendRows(*t.s, x0, x1, 0, false) * fh + 1;
  } else {
    b.bottom = fh + 2;
  }
  char texts[3][24];
  if (scaleTexts(t, texts)) {
    for (const char* text : texts) b.right = std::max(b.right, GUI_GetStringDistX(text) + 4);
  }
  GUI_SetFont(previous);
  return b;
}

}  // namespace

bool OP_TrendObjectExtent(uint16_t block, int x, int y, int viewXSize, int viewYSize, int* xSize, int* ySize) {
  TrendObject t;
  if (!t.get(block)) return false;
  // The graph reaches from the object's place to the view's right and bottom edges, and is
  // never smaller than 8 × 8.
  *xSize = std::max(8, viewXSize - x);
  *ySize = std::max(8, viewYSize - y);
  return true;
}

namespace {

// The graph from the object's place to the right and bottom edges of the view, with a curve
// for every connected input.
void layoutTrend(TrendObject& t) {
  OpViewSlot* slot = OP_UserViewSlotOf(t.L.block);
  if (!slot || !OP_WinExists(slot->window) || !OP_WinExists(g_opUi.userView.window)) return;
  TrendObjectState& s = *t.s;
  const OpUserView& v = g_opUi.userView;
  const int x = WM_GetWindowOrgX(slot->window) - WM_GetWindowOrgX(v.window);
  const int y = WM_GetWindowOrgY(slot->window) - WM_GetWindowOrgY(v.window);
  int w = 0, h = 0;
  OP_TrendObjectExtent(t.L.block, x, y, v.xSize, v.ySize, &w, &h);
  WM_SetSize(slot->window, w, h);
  OP_UserViewPlaced();
  if (OP_WinExists(slot->inner)) WM_DeleteWindow(slot->inner);
  TrendGraph& g = g_opUi.trendGraphs[slot - v.slots];
  g = TrendGraph{};
  slot->inner = GRAPH_CreateEx(0, 0, w, h, slot->window, WM_CF_SHOW, 0, 0);
  if (!slot->inner) return;
  g.graph = slot->inner;
  // The plot keeps clear of the labels: the legend above it, the value scale on its right and
  // the time labels below it.
  GUI_RECT area{};
  GRAPH_GetDataRect(g.graph, &area);
  const TrendBorders b = bordersOf(t, area.x0, area.x1);
  GRAPH_SetBorder(g.graph, 0, b.top, b.right, b.bottom);
  GRAPH_GetDataRect(g.graph, &area);
  s.columns = static_cast<uint16_t>(std::max(0, area.x1 - area.x0 + 1));
  s.rows = static_cast<uint16_t>(std::max(0, area.y1 - area.y0 + 1));
  g.plot = area;
  setupTrend(t);
  // The whole repaint (of the tests that compare) draws the graph directly every time.
  if (!OP_RepaintAll()) GRAPH_SetKeepPicture(g.graph, 1);
  // The labels lie in the borders: a sample may move the plot on the display itself.
  GRAPH_SetMoveOnDisplay(g.graph, 1);
  GRAPH_SetBkColor(g.graph, s.background);
  for (int k = 0; k < OP_TREND_CURVES; ++k) {
    if (!s.curves[k].present) continue;
    g.data[k] = GRAPH_DATA_YT_Create(s.curves[k].colour, OP_TREND_SAMPLES, nullptr, 0);
    if (g.data[k] && GRAPH_AttachData(g.graph, g.data[k]) != 0) {
      GRAPH_DATA_YT_Delete(g.data[k]);
      g.data[k] = 0;
    }
  }
  GRAPH_SetUserDraw(g.graph, OP_TrendObjectPaint);
  s.obj.made = 1;
  s.pending = OP_TREND_ALL;
}

// The columns of the graph's kept picture that a sample's move by one column leaves wrong:
// each grid line's column and the one its moved copy went to; -1 when there are more than
// `max` of them.
int movedParts(const TrendObject& t, const TrendGraph& g, GUI_RECT* out, int max) {
  const GUI_RECT& r = g.plot;
  const int step = std::max<int>(1, t.word(TRDOBJ_WORD_LBLSTEP));
  int n = 0;
  for (int x = r.x1 - step; x > r.x0; x -= step) {
    if (n == max) return -1;
    out[n++] = GUI_RECT{static_cast<int16_t>(x - 1), r.y0, static_cast<int16_t>(x), r.y1};
  }
  return n;
}

// Half-way between two colours (the grid lines).
GUI_COLOR blend(GUI_COLOR a, GUI_COLOR b) {
  GUI_COLOR c = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    c |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
  }
  return c;
}

void rightAligned(const char* text, int x1, int y) { GUI_DispStringAt(text, x1 - GUI_GetStringDistX(text), y); }

}  // namespace

int16_t OP_TrendObjectSample(float factor, float offset, float value) {
  const float v = factor * value + offset;
  if (std::isnan(v)) return 0;
  // -30000 marks a curve without input: a connected curve's value never takes it.
  return static_cast<int16_t>(std::clamp(FW_FloatToI32(v), int32_t{OP_TREND_LOWEST}, int32_t{32767}));
}

int OP_TrendObjectDecimals(float minimum, float maximum, float divisor) {
  const float m = std::max(std::fabs(minimum), std::fabs(maximum)) / (divisor > 0.0f ? divisor : 1.0f);
  if (!(m < 100.0f)) return 0;  // NaN too
  if (m >= 10.0f) return 1;
  if (m >= 1.0f) return 2;
  return 3;
}

void OP_TrendObjectTimeText(float seconds, char* out, int outlen) {
  if (outlen <= 0) return;
  double t = seconds;
  if (!(t > 0.0)) t = 0.0;
  if (t > 1e9) t = 1e9;
  const long whole = std::lround(t);
  const long h = whole / 3600, m = whole / 60 % 60, sec = whole % 60;
  if (whole >= 3600) {
    std::snprintf(out, static_cast<size_t>(outlen), m ? "-%ldh%ldm" : "-%ldh", h, m);
  } else if (whole >= 60) {
    std::snprintf(out, static_cast<size_t>(outlen), sec ? "-%ldm%lds" : "-%ldm", whole / 60, sec);
  } else if (std::lround(t * 10.0) % 10 == 0) {
    std::snprintf(out, static_cast<size_t>(outlen), "-%lds", std::lround(t));
  } else {
    std::snprintf(out, static_cast<size_t>(outlen), "-%.*fs", 1, t);
  }
}

void OP_TrendObjectSetup(uint16_t block) {
  TrendObject t;
  if (t.get(block)) setupTrend(t);
}

namespace {
// What OP_TrendObjectCurves builds at each call.
int16_t g_curveValues[OP_TREND_SAMPLES];
}  // namespace

int OP_TrendObjectCurves(uint16_t block) {
  TrendObject t;
  TrendGraph* g = t.get(block) ? graphOf(block) : nullptr;
  if (!g) return -1;
  const TrendObjectState& s = *t.s;
  // The newest sample at the right edge: while the rings hold fewer samples than the graph
  // has columns, gaps come first.
  const int count = std::min<int>(s.count, OP_TREND_SAMPLES);
  const int points = std::max(count, std::min<int>(s.columns, OP_TREND_SAMPLES));
  const int gaps = points - count;
  const int rows = std::max(1, s.rows - 1);
  for (int k = 0; k < OP_TREND_CURVES; ++k) {
    if (!g->data[k]) continue;
    const TrendCurve& c = s.curves[k];
    std::fill(g_curveValues, g_curveValues + gaps, GRAPH_NO_VALUE);
    for (int i = 0; i < count; ++i) {
      const int16_t v = c.ring[(s.write + OP_TREND_SAMPLES - count + i) % OP_TREND_SAMPLES];
      g_curveValues[gaps + i] = v == OP_TREND_EMPTY ? GRAPH_NO_VALUE
                                             : static_cast<int16_t>(static_cast<int32_t>(v) * rows / 30000);
    }
    GRAPH_DATA_YT_SetValues(g->data[k], g_curveValues, points);
  }
  return points;
}

namespace {

// The newest sample of each curve to the graph, after the ones it has got: the graph then has
// the points OP_TrendObjectCurves would hand it (while gaps come first, as many as before: the
// oldest goes).
void handNewest(const TrendObject& t, const TrendGraph& g) {
  const TrendObjectState& s = *t.s;
  const int rows = std::max(1, s.rows - 1);
  const int newest = (s.write + OP_TREND_SAMPLES - 1) % OP_TREND_SAMPLES;
  const bool gaps = s.count <= std::min<int>(s.columns, OP_TREND_SAMPLES);
  for (int k = 0; k < OP_TREND_CURVES; ++k) {
    if (!g.data[k]) continue;
    const int16_t v = s.curves[k].ring[newest];
    const int16_t point = v == OP_TREND_EMPTY ? GRAPH_NO_VALUE : static_cast<int16_t>(static_cast<int32_t>(v) * rows / 30000);
    if (gaps) {
      GRAPH_DATA_YT_MoveIn(g.data[k], point);
    } else {
      GRAPH_DATA_YT_AddValue(g.data[k], point);
    }
  }
}

}  // namespace

GRAPH_DATA_Handle OP_TrendObjectData(uint16_t block, int k) {
  const TrendGraph* g = k >= 1 && k <= OP_TREND_CURVES ? graphOf(block) : nullptr;
  return g ? g->data[k - 1] : 0;
}

void FB_TRDOBJ_Init() {
  FbLayout L;
  if (!OP_ObjectInit(&L, BLK_WorkWordsOf<TrendObjectState>())) return;
  TrendObject t;
  if (!t.get(L.block)) return;
  TrendObjectState& s = *t.s;
  s.scaleCurve = OP_TREND_CURVES;
  for (int k = 0; k < OP_TREND_CURVES; ++k) {
    OP_ObjectText(L.block, static_cast<uint16_t>(TRDOBJ_TEXT_NAME1 + k), s.names[k]);
    OP_DeviceTextChars(s.names[k], FB_TEXT_LEN);
  }
  setupTrend(t);
}

uint8_t FB_TRDOBJ_Param(FbParamRequest* request, uint16_t* badIndex) {
  return OP_DrawnObjectParam<TrendObjectState, BLK_TYPE_TRDOBJ>(request, badIndex);
}

void FB_TRDOBJ_Run() {
  TrendObject t;
  if (!t.get(g_fbStore.currentBlock)) return;
  TrendObjectState& s = *t.s;
  if (OP_ObjectTakePending(t.L, s.obj)) {
    s.prepared = 0;
    s.obj.made = 0;
  }
  if (!s.prepared) setupTrend(t);
  if (!s.started) {
    // The curves are the connected inputs; the first of them gives the value scale.
    for (int k = 0; k < OP_TREND_CURVES; ++k) {
      s.curves[k].present = BLK_AnalogWired(t.L, static_cast<unsigned>(k)) ? 1 : 0;
      if (s.curves[k].present && s.scaleCurve == OP_TREND_CURVES) s.scaleCurve = static_cast<uint16_t>(k);
    }
    s.started = 1;
  }
  // A sample every period (counted in cycles of the block's time group).
  if (++s.cycles >= sampleCycles(t)) {
    s.cycles = 0;
    for (int k = 0; k < OP_TREND_CURVES; ++k) {
      TrendCurve& c = s.curves[k];
      c.ring[s.write] = c.present ? OP_TrendObjectSample(c.factor.get(), c.offset.get(),
                                                         BLK_AnalogIn(t.L, static_cast<unsigned>(k)))
                                  : OP_TREND_EMPTY;
    }
    s.write = static_cast<uint16_t>((s.write + 1) % OP_TREND_SAMPLES);
    if (s.count < OP_TREND_SAMPLES) ++s.count;
    if (s.pending < OP_TREND_ALL) ++s.pending;
  }
  // The trend has no touch action.
  s.obj.touch = OP_TOUCH_IDLE;
  if (!OP_ObjectSlot(s.obj.slot, t.L.block)) return;
  if (!s.obj.made) layoutTrend(t);
  if (s.obj.made && s.pending) {
    // One sample since the graph got the curves: it takes the newest point and its picture
    // moves a column to the left; else it gets the curves whole.
    TrendGraph* g = graphOf(t.L.block);
    GUI_RECT parts[64];
    const int n = g && s.pending == 1 ? movedParts(t, *g, parts, 64) : -1;
    if (n >= 0) {
      handNewest(t, *g);
      GRAPH_ScrollPicture(g->graph, 1, parts, n);
    } else {
      OP_TrendObjectCurves(t.L.block);
    }
    s.pending = 0;
  }
}

void OP_TrendObjectPaint(WM_HWIN graph, int stage) {
  TrendObject t;
  if (!t.get(OP_ObjectOfWindow(graph))) return;
  const TrendObjectState& s = *t.s;
  // The plot is the graph's data area; the labels lie in the borders around it, inside the
  // graph's frame (as wide on every side as on the left, where the plot has no border).
  GUI_RECT r{};
  GRAPH_GetDataRect(graph, &r);
  const int frame = r.x0, x1 = WM_GetWindowSizeX(graph) - 1 - frame;
  const bool legend = t.word(TRDOBJ_WORD_LEGEND) == 1;
  const int step = std::max<int>(1, t.word(TRDOBJ_WORD_LBLSTEP));
  // What lies out of the drawing's reach (a part of the kept picture drawn anew) is left out.
  GUI_RECT reach;
  GUI_GetClipRectWin(&reach);
  if (stage == GRAPH_DRAW_FIRST) {
    // Grid lines: one a label step from the newest sample on the right, and the middle.
    GUI_SetColor(blend(s.background, OP_ColorReadableOn(s.background, OP_ColorFromCode(OP_CC_FOREGROUND))));
    for (int x = r.x1 - step; x > r.x0; x -= step) {
      if (x >= reach.x0 && x <= reach.x1) GUI_DrawVLine(x, r.y0, r.y1);
    }
    const int middle = (r.y0 + r.y1) / 2;
    if (middle >= reach.y0 && middle <= reach.y1) GUI_DrawHLine(middle, r.x0, r.x1);
    return;
  }
  // The labels lie in the borders: a drawing held to the plot has none to draw.
  if (reach.x0 >= r.x0 && reach.x1 <= r.x1 && reach.y0 >= r.y0 && reach.y1 <= r.y1) return;
  const GUI_FONT* previous = GUI_SetFont(&labelFont());
  const int fh = GUI_GetFontDistY();
  const int mode = GUI_SetTextMode(GUI_TEXTMODE_TRANS);
  char text[24];
  if (legend) {
    // The names of the curves in their colours, in rows above the plot.
    legendRows(s, frame, x1, frame + 1, true);
  } else {
    // The time labels below the plot: the full width on the left, then every XStep-th grid
    // line, centred under it, where it does not run into its neighbour.
    const int y = r.y1 + 2;
    GUI_SetColor(OP_ColorReadableOn(s.background, OP_ColorFromCode(OP_CC_FOREGROUND)));
    GUI_DispStringAt(s.fullText, r.x0 + 2, y);
    const int leftFree = r.x0 + 2 + GUI_GetStringDistX(s.fullText) + 4;
    const int every = std::max<int>(1, t.word(TRDOBJ_WORD_XSTEP));
    const float period = samplePeriod(t);
    int rightFree = x1;
    for (int n = 1; r.x1 - n * step > r.x0; ++n) {
      if (n % every) continue;
      const int x = r.x1 - n * step;
      OP_TrendObjectTimeText(static_cast<float>(n * step) * period, text, sizeof text);
      const int w = GUI_GetStringDistX(text);
      if (x - w / 2 < leftFree || x + (w + 1) / 2 > rightFree) continue;
      GUI_DispStringHCenterAt(text, x, y);
      rightFree = x - w / 2 - 4;
    }
  }
  // The value scale of the scale curve right of the plot: its maximum at the top, the middle
  // beside the middle line, the minimum at the bottom.
  char values[3][24];
  if (scaleTexts(t, values)) {
    GUI_SetColor(s.curves[s.scaleCurve].colour);
    const int ys[3] = {r.y0, (r.y0 + r.y1 + 1 - fh) / 2, r.y1 + 1 - fh};
    for (int i = 0; i < 3; ++i) rightAligned(values[i], x1 - 2, ys[i]);
  }
  GUI_SetTextMode(mode);
  GUI_SetFont(previous);
}

void OP_TrendObjectProc(WM_MESSAGE* msg) {
  const uint16_t block = OP_ObjectOfWindow(msg->hWin);
  switch (msg->MsgId) {
    case WM_MSG_PAINT:
      return;  // the graph covers the window
    case WM_MSG_GET_ID:
      msg->Data.v = block;
      return;
    case WM_MSG_NOTIFY_PARENT:
    case WM_MSG_PID_TOUCH:
      return;  // no touch action
    default:
      WM_DefaultProc(msg);
  }
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no curve values
// (the graphs are the pages' record's, op_state.cpp).
const StateReset g_stateReset([] {
  RenewState(g_curveValues);
});
}  // namespace
