// The bar pages of VBAR: two vertical bars (text screen 3) or two horizontal ones (screen 4),
// each with its value, its unit and two limit marks.
#include <cstdio>
#include <cstring>

#include "opui/op_editor.h"
#include "opui/op_field_editor.h"
#include "opui/op_format.h"
#include "opui/op_pages_visual_internal.h"
#include "opui/op_state.h"
#include "runtime/fb_param.h"
#include "runtime/fb_types.h"
#include "runtime/fw_defer.h"
#include "runtime/fw_numeric.h"

using opvis::clearPageArea;
using opvis::kUnitChars;
using opvis::pageRecord;
using opvis::pageRow;
using opvis::setRow;
using opvis::textPart;

namespace {

// Vertical marks span y 110 to 231; horizontal marks span x 6 to 313.
constexpr int kBarMarkTop = 110, kBarMarkHeight = 122;   // vertical marks (screen 3)
constexpr int kBarMarkLeft = 6, kBarMarkWidth = 308;     // horizontal marks (screen 4)
constexpr int kBarValueChars = 7;

// The fields edit the values of the pages' record.
constexpr OpBarPageState& barPage = g_opUi.barPage;
// The editor edits these copies: barEnter loads value[i] and limits[i] from the operator, and
// commitBar writes the result back to the record.
const FbValueEntry kBarEntries[2] = {
    {FB_KIND_FLOAT, 0, &barPage.value[0], nullptr, &barPage.limits[0], 0, 0},
    {FB_KIND_FLOAT, 0, &barPage.value[1], nullptr, &barPage.limits[1], 0, 0},
};
constexpr OpRect kBarValueRectsV[2] = {{0, 82, 160, 22}, {160, 82, 160, 22}};
constexpr OpRect kBarValueRectsH[2] = {{160, 60, 160, 22}, {160, 134, 160, 22}};
// Each field's text row is one of rows 1 and 3, where writeBarValue writes the bar's value.
const OpPageField kBarFieldsV[2] = {
    {&kBarEntries[0], nullptr, 0, OP_PF_FLOAT, &kBarValueRectsV[0], &g_opUi.pageRows.rows[1], 0, kBarValueChars, 0},
    {&kBarEntries[1], nullptr, 0, OP_PF_FLOAT, &kBarValueRectsV[1], &g_opUi.pageRows.rows[3], 0, kBarValueChars, 0},
};
const OpPageField kBarFieldsH[2] = {
    {&kBarEntries[0], nullptr, 0, OP_PF_FLOAT, &kBarValueRectsH[0], &g_opUi.pageRows.rows[1], 0, kBarValueChars, 0},
    {&kBarEntries[1], nullptr, 0, OP_PF_FLOAT, &kBarValueRectsH[1], &g_opUi.pageRows.rows[3], 0, kBarValueChars, 0},
};
const OpFieldTable kBarTableV{nullptr, kBarFieldsV};
const OpFieldTable kBarTableH{nullptr, kBarFieldsH};

VbarPage* barRecord() { return pageRecord<VbarPage>(BLK_TYPE_VBAR); }

// Only an unlocked record whose operator is set to adjust accepts editing of that bar.
bool barTakesInput(const VbarPage& r, int i) {
  return !r.header.lock && r.op[i].disp == VIS_DISP_ADJUST;
}

// A bar's length in per mille of its range, the ends snapped: a vertical bar below 10 % is
// empty and above 90 % full, a horizontal one at 5 % and 95 %.
int16_t barLength(const VbarBar& b, bool vertical) {
  // With a vertical bar, g = 80 gives 0, g = 950 gives 1000 and g = 500 stays 500. A horizontal
  // bar keeps 80.
  const int32_t g = FW_ScaleToPermille(b.value, b.start, b.end);
  const int low = vertical ? 100 : 50;
  if (g < low) return 0;
  if (g > 1000 - low) return 1000;
  return static_cast<int16_t>(g);
}

// The per-mille value that makes the text screen's marker element draw a mark at `place`
// (the element's layout puts it at origin + size x g / 1000, from the bottom for vertical
// bars); 0, no mark, for a hidden one.
int16_t markPermille(int place, bool vertical) {
  const int size = vertical ? kBarMarkHeight : kBarMarkWidth;
  // Vertical distance is counted up from the bottom pixel. Place 200 gives d = 31 and g = (31000 +
  // 121) / 122 = 255. The division rounds up, so a visible mark never becomes 0. Horizontal place
  // 160 gives d = 154 and g = 500. A result of 1000 or more is treated as hidden.
  const int d = vertical ? kBarMarkTop + kBarMarkHeight - 1 - place : place - kBarMarkLeft;
  if ((vertical && place >= OP_BAR_MARK_HIDDEN_Y) || (!vertical && place >= OP_BAR_MARK_HIDDEN_X) || d <= 0) {
    return 0;
  }
  const int g = (d * 1000 + size - 1) / size;
  return static_cast<int16_t>(g < 1000 ? g : 0);
}

// A bar whose display is empty leaves its row untouched. In adjust mode it shows the operator's
// value and decimals, otherwise the measured value. The row is rewritten and flagged only when its
// text changes.
void writeBarValue(const VbarPage& r, int i) {
  if (r.x[i].disp == VIS_DISP_EMPTY) return;
  const bool adjust = r.op[i].disp == VIS_DISP_ADJUST;
  const float v = adjust ? r.op[i].value : r.x[i].value;
  const int dp = adjust ? r.op[i].dp : r.x[i].dp;
  char number[kBarValueChars + 1], unit[FB_TEXT_LEN + 1];
  OP_NumberText(number, kBarValueChars, v, dp);
  // The unit is cut to the smaller of its field size and kUnitChars.
  textPart(unit, r.unit[i], sizeof r.unit[i] < kUnitChars ? sizeof r.unit[i] : kUnitChars, true);
  OpTextRow* row = pageRow(1 + 2 * i);
  // The colours stay: a selected value keeps its mark.
  char text[OP_ROW_CHARS + 1];
  std::snprintf(text, sizeof text, "%s %s", number, unit);
  if (std::strcmp(text, row->text) != 0) {
    std::snprintf(row->text, sizeof row->text, "%s", text);
    row->changed = 1;
  }
}

// Each bar has two marks. The pixel place goes to marker[2·bar + m] and the per-mille value to
// bars[2 + 2·bar + m]; bars[0] and bars[1] hold the lengths.
void placeMarks(const VbarPage& r, int bar, bool vertical) {
  const VbarBar& b = r.bar[bar];
  for (int m = 0; m < 2; ++m) {
    const int place = OP_BarMarkerPos(r.mark[2 * bar + m], b.start, b.end, vertical ? kBarMarkTop : kBarMarkLeft,
                                      vertical ? kBarMarkHeight : kBarMarkWidth, vertical);
    g_opUi.barPage.marker[2 * bar + m] = static_cast<int16_t>(place);
    g_opUi.pageRows.bars[2 + 2 * bar + m] = markPermille(place, vertical);
  }
}

int barOpen(bool vertical) {
  VbarPage* r = barRecord();
  if (!r) return 0;
  // Rows 0 and 2 get the names and rows 1 and 3 the values.
  clearPageArea();
  for (int i = 0; i < 2; ++i) {
    char name[FB_TEXT_LEN + 1];
    textPart(name, r->name[i], sizeof r->name[i], true);
    setRow(pageRow(2 * i), name);
    writeBarValue(*r, i);
    g_opUi.pageRows.bars[i] = barLength(r->bar[i], vertical);
    placeMarks(*r, i, vertical);
  }
  OP_ShowTextScreen(vertical ? 3 : 4, 0);   // every row of the screen (the dispatcher drew the title)
  return 0;
}

int barRefresh(bool vertical) {
  VbarPage* r = barRecord();
  if (!r) return 0;
  // Spreads the page over six steps: value rows at 0 and 3 (unless OP_RefreshSkips says skip),
  // lengths at 1 and 2, marks at 4 and 5. Any other step draws nothing.
  switch (OP_BlockRefreshStep(6, &r->header.updated)) {
    case 0:
      if (!OP_RefreshSkips(OP_BAR_FIELD_X1, &r->header.updated)) writeBarValue(*r, 0);
      break;
    case 3:
      if (!OP_RefreshSkips(OP_BAR_FIELD_X2, &r->header.updated)) writeBarValue(*r, 1);
      break;
    case 1: g_opUi.pageRows.bars[0] = barLength(r->bar[0], vertical); break;
    case 2: g_opUi.pageRows.bars[1] = barLength(r->bar[1], vertical); break;
    case 4: placeMarks(*r, 0, vertical); break;
    case 5: placeMarks(*r, 1, vertical); break;
    default: break;
  }
  return 0;
}

uint16_t barCursor(uint16_t index, int direction) {
  const VbarPage* r = barRecord();
  // Tries up to three fields, starting at index itself and wrapping 2 to 0. Field 0 is always
  // accepted; fields 1 and 2 only when their bar takes input. With no record, only 0 can be
  // returned.
  for (int n = 0, i = index; n < 3; ++n, i += direction < 0 ? -1 : 1) {
    if (i > 2) i = 0;
    if (i < 0) i = 2;
    if (i == 0 || (r && barTakesInput(*r, i - 1))) return static_cast<uint16_t>(i);
  }
  return 0;
}

// Picks the operator from the editor's current field and sets its changed flag. Fields outside X1
// to X2 are rejected.
int commitBar(const FbValueEntry*, uint16_t, float value) {
  VbarPage* r = barRecord();
  const uint16_t field = g_opUi.fieldEditor.currentField;
  if (!r || field < OP_BAR_FIELD_X1 || field > OP_BAR_FIELD_X2) return FW_POST_BAD;
  VbarOperator& s = r->op[field - OP_BAR_FIELD_X1];
  s.value = value;
  s.changed = 1;
  return FW_POST_OK;
}

// Returns -1 to refuse the field. Otherwise it loads the edit copy and its limits from the
// operator and leaves the edit to the common editor.
int barEnter(uint16_t field) {
  const VbarPage* r = barRecord();
  if (!r || field < OP_BAR_FIELD_X1 || field > OP_BAR_FIELD_X2) return -1;
  const int i = field - OP_BAR_FIELD_X1;
  if (!barTakesInput(*r, i)) return -1;
  const VbarOperator& s = r->op[i];
  barPage.value[i] = s.value;
  OP_SetFloatLimits(&barPage.limits[i], s.min, s.max, s.dp);
  return OP_ENTER_COMMON;
}

}  // namespace

const OpBlockPage g_opBarPageV{.screen = 3, .open = OP_BarPageOpenV, .cycle = OP_BarPageRefreshV,
                               .cursor = OP_BarPageCursorV, .enter = barEnter, .fields = &kBarTableV};
const OpBlockPage g_opBarPageH{.screen = 4, .open = OP_BarPageOpenH, .cycle = OP_BarPageRefreshH,
                               .cursor = OP_BarPageCursorH, .enter = barEnter, .fields = &kBarTableH};

// A NaN value fails the negated comparisons and is hidden, as is a range with min equal to max.
// Swapped ends pass the range test, and f then measures from min. Vertical example: origin 110,
// size 122 and v = 25 in 0 to 100 give f = 30.5 and place 200.6 before conversion.
int OP_BarMarkerPos(float v, float min, float max, int origin, int size, bool vertical) {
  const int hidden = vertical ? OP_BAR_MARK_HIDDEN_Y : OP_BAR_MARK_HIDDEN_X;
  const float lo = min < max ? min : max, hi = min < max ? max : min;
  // A mark that is not shown, outside the range, or on a range without span is hidden.
  if (v == VIS_NO_MARK || !(v >= lo && v <= hi) || !(hi > lo)) return hidden;
  const float f = (v - min) / (max - min) * static_cast<float>(size);
  const float place = vertical ? static_cast<float>(origin + size) - f - 0.9f : static_cast<float>(origin) + f - 0.9f;
  return FW_FloatToI32(place);
}

int OP_BarPageOpenV() { return barOpen(true); }
int OP_BarPageOpenH() { return barOpen(false); }

int OP_BarPageRefreshV(uint16_t) {
  if (g_opUi.fieldEditor.editing && g_opUi.edit.commit == OP_ValueCommit) g_opUi.edit.commit = commitBar;
  return barRefresh(true);
}
int OP_BarPageRefreshH(uint16_t) {
  if (g_opUi.fieldEditor.editing && g_opUi.edit.commit == OP_ValueCommit) g_opUi.edit.commit = commitBar;
  return barRefresh(false);
}
uint16_t OP_BarPageCursorV(uint16_t index, int direction) { return barCursor(index, direction); }
uint16_t OP_BarPageCursorH(uint16_t index, int direction) { return barCursor(index, direction); }
