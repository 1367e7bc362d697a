// The alarm page of VALARM (text screen 9): the list of the alarm collector's inputs in the
// order of their numbers, with their states, and the acknowledgement of an alarm.
#include <cstdio>

#include "opui/op_format.h"
#include "opui/op_input.h"
#include "opui/op_keys.h"
#include "opui/op_pages_visual_internal.h"
#include "opui/op_state.h"
#include "runtime/fb_param.h"
#include "runtime/fb_types.h"

using opvis::markRow;
using opvis::pageRow;
using opvis::repeatStep;
using opvis::setRow;

namespace {

// Glyphs of the device font that the page uses as symbols.
constexpr char kSymCursor = static_cast<char>(GUI_SYM_CURSOR);   // the alarm row under the cursor
// These two glyphs fill the right column of the window's first or last row when list rows lie
// above or below the window.
constexpr char kSymMoreAbove = static_cast<char>(GUI_SYM_MORE_ABOVE);
constexpr char kSymMoreBelow = static_cast<char>(GUI_SYM_MORE_BELOW);

// A row of the alarm list whose input is in state 1 is drawn in this colour byte.
constexpr uint8_t kAlarmRowColour = OP_ROW_ALARM;

// Touch geometry of the window: row i covers y from 60 + 22·i to 60 + 22·i + 21, so a touch at y =
// 104 falls on row 2.
constexpr int kAlarmRowY0 = 60, kAlarmRowHeight = 22;
// Drawn for a window row beyond the list's count and for a listed row whose text is empty.
constexpr const char* kEmptyAlarmRow = "----------------";

// row.input counts from 1. An idle input gets a placeholder with its source and input digits, e.g.
// source 2 and input 3 give "----23----". Otherwise each text block serves four inputs: input 6
// gives k = 5, block textBlock[1], record 2. The label is right-aligned in 16 columns. A missing
// block, or one of another type, gives the "source input : Alarm" text.
void alarmText(OpAlarmRow& row, const ValarmState& s) {
  const int k = row.input - 1;
  if (row.state == OP_ALARM_NONE) {
    std::snprintf(row.text, sizeof row.text, "----%d%d----", row.source, row.input);
    return;
  }
  const uint16_t list = s.textBlock[k / 4];
  FbLayout L;
  if (list && FB_GetLayout(list, &L) && L.type == BLK_TYPE_TEXT) {
    char text[OP_RECORD_LABEL_CHARS + 1];
    OP_FormatRecordLabel(text, k % 4 + 1, 1, &list);
    std::snprintf(row.text, sizeof row.text, "%16s", text);
  } else {
    std::snprintf(row.text, sizeof row.text, "%d%d : Alarm", row.source, row.input);
  }
}

// The list length is the page block's numbered count, capped at OP_ALARM_MAX_NUMBER, and 0 when
// the block has no alarm state. Refresh compares this value with the built count to notice new
// alarms.
uint16_t alarmRowsOfBlock() {
  const ValarmState* s = OP_AlarmStateOf(g_opUi.blockPage.block);
  const uint16_t n = s ? s->numbered : 0;
  return n < OP_ALARM_MAX_NUMBER ? n : OP_ALARM_MAX_NUMBER;
}

// Clears every row and gives the first count rows a dashed placeholder. It then walks each slot's
// block and each of its inputs, and an input numbered n (1..count) claims row n-1. Numbers outside
// that range are skipped. When two inputs share a number, the later slot or input wins. A row no
// input claims keeps source 0, so rowHasState rejects it.
void buildAlarmList() {
  OpAlarmPageState& g = g_opUi.alarmList;
  g.count = static_cast<uint8_t>(alarmRowsOfBlock());
  for (int r = 0; r < OP_ALARM_MAX_NUMBER; ++r) {
    g.rows[r] = OpAlarmRow{};
    if (r < g.count) std::snprintf(g.rows[r].text, sizeof g.rows[r].text, "----------");
  }
  for (int src = 1; src <= OP_ALARM_SLOTS; ++src) {
    const ValarmState* s = OP_AlarmStateOf(static_cast<uint16_t>(OP_ALARM_FIRST_BLOCK + src - 1));
    if (!s) continue;
    for (int in = 1; in <= OP_ALARM_INPUTS; ++in) {
      const int n = s->number[in - 1];
      if (n < 1 || n > g.count) continue;
      OpAlarmRow& row = g.rows[n - 1];
      row.source = static_cast<uint8_t>(src);
      row.input = static_cast<uint8_t>(in);
      // A state above OP_ALARM_GONE is read as OP_ALARM_NONE, so a row only ever holds states up
      // to OP_ALARM_GONE.
      row.state = s->state[in - 1] <= OP_ALARM_GONE ? s->state[in - 1] : uint8_t{OP_ALARM_NONE};
      alarmText(row, *s);
    }
  }
}

// Null for a row whose source or input lies outside the slots or inputs, which includes the
// unclaimed rows with source 0. Otherwise it returns that slot's block state.
const ValarmState* sourceOf(const OpAlarmRow& row) {
  if (row.source < 1 || row.source > OP_ALARM_SLOTS || row.input < 1 || row.input > OP_ALARM_INPUTS) return nullptr;
  return OP_AlarmStateOf(static_cast<uint16_t>(OP_ALARM_FIRST_BLOCK + row.source - 1));
}

// Screen row i (0..7) of the window.
void showAlarmRow(int i) {
  const OpAlarmPageState& g = g_opUi.alarmList;
  const int r = g.top + i;
  const bool listed = r < g.count;
  // The cursor glyph appears only on a listed row. With a window of eight rows, top 0 and count
  // 10, the check 0 + 8 < 10 puts the more-below mark on row 7.
  const char cursor = listed && r == g.cursor ? kSymCursor : ' ';
  char more = ' ';
  if (i == 0 && g.top > 0) more = kSymMoreAbove;
  if (i == OP_ALARM_PAGE_ROWS - 1 && g.top + OP_ALARM_PAGE_ROWS < g.count) more = kSymMoreBelow;
  char text[OP_ROW_CHARS + 1];
  std::snprintf(text, sizeof text, "%c%-16s %c", cursor, listed && g.rows[r].text[0] ? g.rows[r].text : kEmptyAlarmRow,
                more);
  // Only an active row gets the alarm colour. Other rows pass their state byte as the colour with
  // allColours false.
  const uint8_t state = listed ? g.rows[r].state : uint8_t{OP_ALARM_NONE};
  if (state == OP_ALARM_ACTIVE) {
    setRow(pageRow(i), text, kAlarmRowColour);
  } else {
    setRow(pageRow(i), text, state, false);
  }
}

void showAlarmWindow() {
  for (int i = 0; i < OP_ALARM_PAGE_ROWS; ++i) showAlarmRow(i);
}

// Scrolls by the least amount that shows the cursor, e.g. with eight rows a cursor at 10 and top 0
// gives top 3.
void keepCursorVisible() {
  OpAlarmPageState& g = g_opUi.alarmList;
  if (g.cursor < g.top) g.top = g.cursor;
  if (g.cursor >= g.top + OP_ALARM_PAGE_ROWS) g.top = static_cast<uint8_t>(g.cursor - (OP_ALARM_PAGE_ROWS - 1));
}

// The cursor, acknowledgement and touch stop only at rows that a source claimed and whose state is
// not idle.
bool rowHasState(int r) {
  const OpAlarmPageState& g = g_opUi.alarmList;
  return r >= 0 && r < g.count && g.rows[r].source && g.rows[r].state != OP_ALARM_NONE;
}

// Steps past rows without a state. Running off the bottom leaves the cursor where it is but still
// redraws. Running off the top wraps to the last row with a state, with the window at the list's
// end. If no row has a state, it returns without drawing. Example: count 12 and last state row 2
// give top 4, then keepCursorVisible lowers top to 2.
void moveAlarmCursor(int direction) {
  OpAlarmPageState& g = g_opUi.alarmList;
  int r = g.cursor + direction;
  while (r >= 0 && r < g.count && !rowHasState(r)) r += direction;
  if (r >= 0 && r < g.count) {
    g.cursor = static_cast<uint8_t>(r);
  } else if (direction < 0) {
    // Up from the first row: the last eight rows, the cursor on the last with a state.
    int last = g.count - 1;
    while (last >= 0 && !rowHasState(last)) --last;
    if (last < 0) return;
    g.top = static_cast<uint8_t>(g.count > OP_ALARM_PAGE_ROWS ? g.count - OP_ALARM_PAGE_ROWS : 0);
    g.cursor = static_cast<uint8_t>(last);
  }
  keepCursorVisible();
  showAlarmWindow();
}

// Writes straight into the source block's state. A gone alarm becomes idle and raises that input's
// ackRequest; an active alarm becomes acknowledged; any other state is left alone. The row copies
// the new state, and if the row is in the window its marks are reset and it is redrawn.
void acknowledgeRow(int r) {
  OpAlarmPageState& g = g_opUi.alarmList;
  if (r < 0 || r >= g.count) return;
  OpAlarmRow& row = g.rows[r];
  ValarmState* s = const_cast<ValarmState*>(sourceOf(row));
  // While the acknowledge input is held the block acknowledges by itself.
  if (!s || s->ackHeld) return;
  uint8_t& st = s->state[row.input - 1];
  if (st == OP_ALARM_GONE) {
    st = OP_ALARM_NONE;
    s->ackRequest[row.input - 1] = 1;
  } else if (st == OP_ALARM_ACTIVE) {
    st = OP_ALARM_ACKED;
  } else {
    return;
  }
  row.state = st;
  if (r >= g.top && r < g.top + OP_ALARM_PAGE_ROWS) {
    markRow(pageRow(r - g.top), OP_ROW_NORMAL);
    showAlarmRow(r - g.top);
  }
}

// The explicit y < kAlarmRowY0 test is needed because integer division truncates toward zero: y =
// 50 would otherwise give row 0. Touching the first or last window row scrolls by up to six rows.
// Example: count 20, top 4 and eight rows leave room 8, so top becomes 10 and the touched row 11
// is then shown as row 1.
void touchAlarmRow(int y) {
  OpAlarmPageState& g = g_opUi.alarmList;
  const int i = (y - kAlarmRowY0) / kAlarmRowHeight;
  if (y < kAlarmRowY0 || i >= OP_ALARM_PAGE_ROWS) return;
  const int r = g.top + i;
  if (!rowHasState(r)) return;
  g.cursor = static_cast<uint8_t>(r);
  // At the window's edges the list scrolls by six rows.
  if (i == 0 && g.top > 0) g.top = static_cast<uint8_t>(g.top > 6 ? g.top - 6 : 0);
  if (i == OP_ALARM_PAGE_ROWS - 1 && g.top + OP_ALARM_PAGE_ROWS < g.count) {
    const int room = g.count - OP_ALARM_PAGE_ROWS - g.top;
    g.top = static_cast<uint8_t>(g.top + (room < 6 ? room : 6));
  }
  showAlarmWindow();
}

}  // namespace

const OpBlockPage g_opAlarmPage{.screen = 9, .open = OP_AlarmPageOpen, .cycle = OP_AlarmPageRefresh,
                                .keys = OP_AlarmPageKey};

// The building flag stops re-entry, since refresh calls this function; refresh also returns early
// while the flag is set. The list is built a second time only when the alarms' acknowledged count
// is non-zero. All page rows are cleared first so that the screen call draws every row.
int OP_AlarmPageOpen() {
  OpAlarmPageState& g = g_opUi.alarmList;
  if (g.building) return 0;
  g.building = 1;
  // A renumbering that the blocks have not finished yet: the list is built once more.
  for (int pass = 0; pass < 2; ++pass) {
    buildAlarmList();
    if (g_opUi.alarms.acknowledged == 0) break;
  }
  g.top = 0;
  g.cursor = 0;
  g.refresh = 0;
  while (g.cursor + 1 < g.count && !rowHasState(g.cursor)) ++g.cursor;
  for (OpTextRow& row : g_opUi.pageRows.rows) row = OpTextRow{};
  showAlarmWindow();
  OP_ShowTextScreen(9, 0);   // every row of the screen (the dispatcher drew the title)
  g.building = 0;
  return 0;
}

// Refreshes one window row per call, so a full window takes OP_ALARM_PAGE_ROWS calls. The whole
// list is rebuilt when the count changes or when a row's input no longer carries that row's
// number. The text is rebuilt only when the state changes.
int OP_AlarmPageRefresh(uint16_t) {
  OpAlarmPageState& g = g_opUi.alarmList;
  if (g.building) return 0;
  // New alarms or a renumbering give another list.
  if (alarmRowsOfBlock() != g.count) return OP_AlarmPageOpen();
  const int i = g.refresh;
  g.refresh = static_cast<uint8_t>((i + 1) % OP_ALARM_PAGE_ROWS);
  const int r = g.top + i;
  if (r < g.count) {
    OpAlarmRow& row = g.rows[r];
    if (const ValarmState* s = sourceOf(row)) {
      if (s->number[row.input - 1] != r + 1) return OP_AlarmPageOpen();
      const uint8_t st = s->state[row.input - 1] <= OP_ALARM_GONE ? s->state[row.input - 1] : uint8_t{OP_ALARM_NONE};
      if (st != row.state) {
        row.state = st;
        alarmText(row, *s);
      }
    }
  }
  showAlarmRow(i);
  return 0;
}

int OP_AlarmPageKey(const OpKeyState& k) {
  OpAlarmPageState& g = g_opUi.alarmList;
  // The pointer state is saved before any early return, so a press is still seen as new only on
  // the call where it first appears.
  const uint8_t pointerBefore = g.lastPointer;
  g.lastPointer = g_opUi.input.pointer.state;
  if (OP_TouchWindowOpen()) return 0;
  // Releasing the function key rebuilds the page.
  if (k.functionReleased) return OP_AlarmPageOpen();
  if (repeatStep(k, OP_KEY_UP)) {
    moveAlarmCursor(-1);
  } else if (repeatStep(k, OP_KEY_DOWN)) {
    moveAlarmCursor(1);
  }
  // Only a short press acknowledges the cursor row.
  if (OP_IsShortPress(k.enterReleased)) acknowledgeRow(g.cursor);
  const OpPointerCopy& p = g_opUi.input.pointer;
  // Touch acts only on a fresh press inside the page body.
  if (p.state == OP_POINTER_PRESSED && pointerBefore != OP_POINTER_PRESSED && p.y >= OP_BODY_Y) {
    touchAlarmRow(p.y);
  }
  return 0;
}
