// The value editor: which dialog a field gets, entries limited to the field, the rescaling
// of the stepper, the rewritten target text, the commit, and the hard keys on the dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "opui_fixture.h"
#include "runtime/fb_param.h"
#include "runtime/fw_text.h"
#include "opui/op_state.h"

namespace {

// Limit functions for minFn and maxFn; each ignores the block number it gets and returns a fixed
// value: 10 s as a time minimum, 0 as the real minimum when the stored minimum is FW_NO_VALUE, and
// 5999 as a time maximum.
float tenSeconds(uint16_t) { return 10.0f; }
float zero(uint16_t) { return 0.0f; }
float bigTime(uint16_t) { return 5999.0f; }

// A float field with its limit data, wired the way the value lists wire them.
struct FloatField {
  float value;
  FbFloatLimitData limits{};
  FbValueEntry entry{};
  // The decimals go into ownAttribute, and attribute points back at it. entry.value and
  // entry.limits also point into this object, so the entry only stays valid while this FloatField
  // lives at this address.
  FloatField(float v, float min, float max, uint16_t decimals, uint8_t kind = OP_FIELD_FLOAT) : value(v) {
    limits.min = min;
    limits.max = max;
    limits.ownAttribute = decimals;
    limits.attribute = &limits.ownAttribute;
    entry.kind = kind;
    entry.value = &value;
    entry.limits = &limits;
    entry.block = 300;
  }
  // A copy would keep pointers into the original object, so copying is refused.
  FloatField(const FloatField&) = delete;
};

// The handler that takes the deferred commits: the last request it saw.
uint16_t g_seenBlock;
int16_t g_seenId;
float g_seenValue;
uint16_t g_seenWord;
// Keeps the last deferred request. The value slot is read both as a float and as a 16-bit word, so
// float fields check g_seenValue and word fields check g_seenWord.
uint8_t recordRequest(FbParamRequest* r, uint16_t*) {
  g_seenBlock = r->block();
  g_seenId = r->id();
  g_seenValue = r->f32(FB_REQUEST_VALUE);
  g_seenWord = r->u16(FB_REQUEST_VALUE);
  return 0;
}

class EditorTest : public OpuiDialogTest {
 protected:
  // Filling row with 'X' makes any write outside row[10..17] visible. Clearing the deferred calls
  // keeps an earlier test's request from being run by FW_RunDeferredCall here.
  void SetUp() override {
    OpuiDialogTest::SetUp();
    std::memset(row, 'X', sizeof row);
    std::memset(colours, 0, sizeof colours);
    changed = 0;
    FW_ClearDeferredCalls();
  }
  // The edit of a field shown in row[10..17]; its first step opens the dialog.
  void begin(const FbValueEntry* entry, int mode = OP_EDIT_MODE_DIALOG, uint16_t textBase = 0) {
    // Every edit gets id 7, which the handler tests later expect to see as the request id. A
    // return of 0 from the first cycle means the edit is still running.
    ASSERT_EQ(OP_EditStart(entry, 7), 1);
    OP_EditSetTarget(row + 10, &changed, 8, colours + 10, textBase, nullptr, 0, mode);
    ASSERT_EQ(editCycle(), 0);
    ASSERT_NE(g_opUi.edit.window, 0);
  }
  std::string field() const { return std::string(row + 10, 8); }
  // Keypad buttons by their labels: digits, '.', '-' (+/-), ':', 'D' (DEL), 'O' (OFF).
  static void keys(const char* s) {
    for (; *s; ++s) {
      // The digits 1 to 9 are taken as consecutive ids from OP_ID_KP_1, so '3' is OP_ID_KP_1 + 2.
      int id = *s == '0' ? OP_ID_KP_0 : *s == '.' ? OP_ID_KP_POINT : *s == '-' ? OP_ID_KP_SIGN
             : *s == ':' ? OP_ID_KP_COLON : *s == 'D' ? OP_ID_KP_DEL : *s == 'O' ? OP_ID_KP_OFF
             : OP_ID_KP_1 + (*s - '1');
      touchItem(g_opUi.edit.window, id);
    }
  }
  static std::string entryText() {
    char t[16] = {};
    // Reads what the keypad's edit box currently holds, up to 15 characters.
    EDIT_GetText(WM_GetDialogItem(g_opUi.edit.window, OP_ID_KP_EDIT), t, sizeof t);
    return t;
  }
  // Confirms with a short press of the enter key; the cycle after it ends the edit.
  static int confirm() {
    shortPress(OP_KEY_ENTER);
    return editCycle();
  }
  char row[28];
  uint8_t colours[28];
  uint16_t changed;
};

// Each of these must be turned down without starting an edit: a null entry, no value pointer, no
// limits, and the kinds 0, 2 and 99.
TEST_F(EditorTest, RefusesWhatItCannotEdit) {
  FloatField f(1.0f, 0.0f, 10.0f, 1);
  FbValueEntry noValue = f.entry, noLimits = f.entry, link = f.entry, wide = f.entry, odd = f.entry;
  noValue.value = nullptr;
  noLimits.limits = nullptr;
  link.kind = 0;
  wide.kind = 2;
  odd.kind = 99;
  const FbValueEntry* refused[] = {nullptr, &noValue, &noLimits, &link, &wide, &odd};
  for (const FbValueEntry* e : refused) {
    EXPECT_EQ(OP_EditStart(e, 0), 0);
    EXPECT_FALSE(OP_EditActive());
  }
  // With no edit running, a step reports the edit as ended straight away.
  EXPECT_EQ(OP_EditStep(g_opUi.keys), 1) << "no edit: ended";
  FbValueEntry flagged = f.entry;
  flagged.kind = OP_FIELD_FLOAT | 0x80;   // bit 7 is a flag of the field tables
  // Bit 7 is masked off, so the edit runs as a plain float field.
  EXPECT_EQ(OP_EditStart(&flagged, 0), 1);
  EXPECT_EQ(g_opUi.edit.kind, OP_FIELD_FLOAT);
}

// Typed keys replace the shown 12.5. With "12D3", DEL removes the 2 and then 3 is appended, giving
// 13.0. With "5-", the sign key turns 5 into -5, which is below the minimum of 0.
TEST_F(EditorTest, KeypadEntriesAreLimitedToTheField) {
  struct Case {
    const char* keys;
    bool offAllowed;
    float value;
    const char* field;
  };
  const std::vector<Case> cases = {
      {"42.7", false, 42.7f, "    42.7"},
      {"1.23", false, 1.2f, "     1.2"},       // one decimal is taken, the second key not
      {"150", false, 100.0f, "   100.0"},      // above the maximum: the maximum
      {"5-", false, 0.0f, "     0.0"},        // below the minimum: the minimum
      {"5-", true, -32000.0f, "  ----  "},     // ... or off where the minimum admits it
      {"O", false, 0.0f, "     0.0"},
      {"O", true, -32000.0f, "  ----  "},
      {"12D3", false, 13.0f, "    13.0"},
  };
  for (const Case& c : cases) {
    FloatField f(12.5f, 0.0f, 100.0f, 1);
    if (c.offAllowed) {
      // The stored minimum admits off, and minFn = zero supplies the limit that values are clamped
      // to when off is not chosen.
      f.limits.min = FW_NO_VALUE;   // -32000 admitted; the minimum itself from the block
      f.limits.minFn = zero;
    }
    // Each case starts from a clean row, because the previous case left its result in the field.
    std::memset(row, 'X', sizeof row);
    begin(&f.entry);
    EXPECT_EQ(g_opUi.edit.windowFlags, OP_EDIT_WIN_KEYPAD);
    EXPECT_EQ(g_opUi.overlay.nesting, 1);
    EXPECT_EQ(field(), "    12.5");
    // While editing, only the field cells carry the edit colour. After the commit, cells 10 to 17
    // are highlighted and cell 18 stays untouched.
    EXPECT_EQ(colours[10], OP_ROW_EDIT);
    keys(c.keys);
    EXPECT_EQ(confirm(), 1) << c.keys;
    EXPECT_FLOAT_EQ(f.value, c.value) << c.keys;
    EXPECT_EQ(field(), c.field) << c.keys;
    EXPECT_EQ(row[18], 'X') << "the byte behind the field";
    EXPECT_EQ(row[9], 'X');
    EXPECT_EQ(colours[10], OP_ROW_HIGHLIGHT);
    EXPECT_EQ(colours[17], OP_ROW_HIGHLIGHT);
    EXPECT_EQ(colours[18], 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(g_opUi.edit.result, 1);
    EXPECT_EQ(g_opUi.overlay.nesting, 0);
    EXPECT_FALSE(OP_EditActive());
  }
}

// On the keypad, EXIT throws the typed 99 away: the edit ends (cycle returns 1) with result 0, and
// both the value and the field are left as they were.
TEST_F(EditorTest, ShortExitCancels) {
  FloatField f(12.5f, 0.0f, 100.0f, 1);
  begin(&f.entry);
  keys("99");
  shortPress(OP_KEY_EXIT);
  EXPECT_EQ(editCycle(), 1);
  EXPECT_EQ(g_opUi.edit.result, 0);
  EXPECT_FLOAT_EQ(f.value, 12.5f);
  EXPECT_EQ(field(), "    12.5");
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
}

// The minutes:seconds tag may stand in the stored minimum or in the stored maximum.
TEST_F(EditorTest, TheMinutesSecondsTagMakesATimeField) {
  {
    // Here the tag sits in the minimum, so the real minimum comes from minFn (10 s). 125 s shows
    // as 2:05. The entry 0:05 is 5 s, which is below 10, so it is raised to 10.
    FloatField f(125.0f, FW_MARK_MINUTES_SECONDS, 600.0f, 0);
    f.limits.minFn = tenSeconds;
    begin(&f.entry);
    EXPECT_EQ(g_opUi.edit.kind, OP_FIELD_MINSEC);
    EXPECT_EQ(field(), "    2:05");
    EXPECT_EQ(entryText(), "2:05");
    keys("0:05");
    EXPECT_EQ(confirm(), 1);
    EXPECT_FLOAT_EQ(f.value, 10.0f) << "below the minimum, off not admitted";
    EXPECT_EQ(field(), "    0:10");
  }
  {
    // Here the tag sits in the maximum, so maxFn gives 5999. Because the stored minimum is
    // FW_NO_VALUE, an entry of 5 s (below the 10 s from minFn) becomes off and shows as --:--.
    FloatField f(125.0f, FW_NO_VALUE, FW_MARK_MINUTES_SECONDS, 0);
    f.limits.minFn = tenSeconds;
    f.limits.maxFn = bigTime;
    begin(&f.entry);
    EXPECT_EQ(g_opUi.edit.kind, OP_FIELD_MINSEC);
    keys("0:05");
    EXPECT_EQ(confirm(), 1);
    EXPECT_FLOAT_EQ(f.value, FW_NO_VALUE);
    EXPECT_EQ(field(), "   --:--");
  }
}

TEST_F(EditorTest, HoursMinutesSecondsAreEnteredInSeconds) {
  // One decimal is stored, yet the editor allows two. The stored 90.5 shows as 01:30:30. A single
  // key 2 is committed as 120, which shows as 02:00:00.
  FloatField f(90.5f, 0.0f, 6000.0f, 1, OP_FIELD_HMS);
  begin(&f.entry);
  EXPECT_EQ(g_opUi.edit.maxDecimals, 2);
  EXPECT_EQ(field(), "01:30:30");
  EXPECT_EQ(entryText(), "1:30:30");
  keys("2");
  EXPECT_EQ(confirm(), 1);
  EXPECT_FLOAT_EQ(f.value, 120.0f);
  EXPECT_EQ(field(), "02:00:00");
}

TEST_F(EditorTest, SixBinaryDigitsGoThroughTheBitEntry) {
  // The tag in the minimum selects the bit dialog. The value holds its six digits as a decimal
  // number, and touching the first box changes its last digit.
  FloatField f(101001.0f, FW_MARK_SIX_DIGITS_A, 0.0f, 0);
  begin(&f.entry);
  EXPECT_EQ(g_opUi.edit.windowFlags, OP_EDIT_WIN_BITS);
  EXPECT_EQ(field(), "  101001");
  touchItem(g_opUi.edit.window, OP_ID_BITS_BOX1);
  EXPECT_EQ(confirm(), 1);
  EXPECT_FLOAT_EQ(f.value, 101000.0f);
  EXPECT_EQ(field(), "  101000");
}

// With a handler set, the commit only queues a request. Running it hands the handler block 0, id 7
// from begin() and the typed value.
TEST_F(EditorTest, ACommitWithAHandlerIsADeferredRequest) {
  FloatField f(12.5f, 0.0f, 100.0f, 1);
  f.entry.handler = recordRequest;
  f.entry.block = 0;   // the system data: a block that always exists
  begin(&f.entry);
  keys("33");
  EXPECT_EQ(confirm(), 1);
  EXPECT_FLOAT_EQ(f.value, 12.5f) << "the handler changes the value, not the editor";
  EXPECT_EQ(FW_RunDeferredCall(), 0);
  EXPECT_EQ(g_seenBlock, 0);
  EXPECT_EQ(g_seenId, 7);
  EXPECT_FLOAT_EQ(g_seenValue, 33.0f);
}

TEST_F(EditorTest, IntegerFieldsKeepTheirWidth) {
  // The bytes on either side of the value catch any write wider than one byte. The entry 250 is
  // clamped to the maximum of 200.
  uint8_t bytes[3] = {0xAA, 50, 0xBB};
  FwShortLimit byteLimits{0, 200};
  FbValueEntry byteEntry{};
  byteEntry.kind = OP_FIELD_BYTE;
  byteEntry.value = &bytes[1];
  byteEntry.limits = &byteLimits;
  begin(&byteEntry);
  EXPECT_EQ(field(), "      50");
  keys("250");
  EXPECT_EQ(confirm(), 1);
  EXPECT_EQ(bytes[1], 200);
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[2], 0xBB);

  uint16_t word = 7;
  // FW_NO_VALUE_S as the minimum admits OFF. The handler receives it as a 16-bit word, which only
  // matches after a cast back to int16_t.
  FwShortLimit wordLimits{FW_NO_VALUE_S, 1000};
  // Copying byteEntry keeps its zero block. Kind, value, limits and handler are then replaced.
  FbValueEntry wordEntry = byteEntry;
  wordEntry.kind = OP_FIELD_WORD;
  wordEntry.value = &word;
  wordEntry.limits = &wordLimits;
  wordEntry.handler = recordRequest;
  begin(&wordEntry);
  keys("O");
  EXPECT_EQ(confirm(), 1);
  EXPECT_EQ(FW_RunDeferredCall(), 0);
  EXPECT_EQ(static_cast<int16_t>(g_seenWord), FW_NO_VALUE_S);
}

// Choices of a discrete set: the limit record allows 1 and 3 of the texts from text id 5448.
int16_t allowedHigh(uint16_t, int16_t) { return 3; }
int16_t allowedLow(uint16_t, int16_t) { return 1; }
constexpr uint16_t kChoiceBase = 5448;

TEST_F(EditorTest, ATextSelectionIsChosenFromTheList) {
  // With FW_LIMIT_DISCRETE as both limits, the choices come from the two functions. The list holds
  // two rows: texts 5449 and 5451, in that order.
  FwShortLimit set{FW_LIMIT_DISCRETE, FW_LIMIT_DISCRETE, allowedLow, allowedHigh};
  uint16_t value = 2;   // not among the choices
  FbValueEntry entry{};
  entry.kind = OP_FIELD_WORD;
  entry.value = &value;
  entry.limits = &set;
  // The nesting level is compared against this value after each edit closes.
  const uint8_t before = g_opUi.overlay.nesting;
  begin(&entry, OP_EDIT_MODE_DIALOG, kChoiceBase);
  EXPECT_EQ(g_opUi.edit.windowFlags, OP_EDIT_WIN_LIST);
  const WM_HWIN list = WM_GetDialogItem(g_opUi.edit.window, OP_ID_LIST);
  ASSERT_EQ(LISTBOX_GetNumItems(list), 2);
  char text[32];
  LISTBOX_GetItemText(list, 1, text, sizeof text);
  EXPECT_STREQ(text, FW_GetText(kChoiceBase + 3));
  // The value 2 is not one of the choices, so nothing is selected until DOWN moves to row 0.
  EXPECT_EQ(LISTBOX_GetSel(list), -1);
  shortPress(OP_KEY_DOWN);
  EXPECT_EQ(LISTBOX_GetSel(list), 0);
  EXPECT_EQ(confirm(), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(g_opUi.overlay.nesting, before);
  const std::string shown = FW_GetText(kChoiceBase + 1);
  // The chosen text is written right-aligned, into the last cells of the 8-cell field.
  EXPECT_EQ(field().substr(8 - shown.size()), shown);

  begin(&entry, OP_EDIT_MODE_DIALOG, kChoiceBase);
  // Reopening with value 1 preselects its row. DOWN followed by EXIT leaves the value unchanged.
  EXPECT_EQ(LISTBOX_GetSel(WM_GetDialogItem(g_opUi.edit.window, OP_ID_LIST)), 0) << "the current value";
  shortPress(OP_KEY_DOWN);
  shortPress(OP_KEY_EXIT);
  EXPECT_EQ(editCycle(), 1);
  EXPECT_EQ(value, 1) << "closed without a result";
  EXPECT_EQ(g_opUi.overlay.nesting, before);
}

TEST_F(EditorTest, TheListFillStopsAfterThirteenCyclesOfTenRows) {
  FwShortLimit range{0, 255};
  uint8_t value = 0;
  FbValueEntry entry{};
  entry.kind = OP_FIELD_BYTE;
  entry.value = &value;
  entry.limits = &range;
  // This gives 256 possible choices.
  begin(&entry, OP_EDIT_MODE_DIALOG, 100);   // text 99 is no code: no count of choices
  std::vector<int> counts;
  // Each count is read before its cycle. counts[0] = 10 comes from the cycle in begin(), and every
  // later cycle adds ten rows until the thirteenth stops the fill at 130.
  for (int n = 0; n < 15; ++n) {
    counts.push_back(OP_ListDialogCount());
    editCycle();
  }
  EXPECT_EQ(counts[0], 10);
  EXPECT_EQ(counts[5], 60);
  EXPECT_EQ(counts[12], 130);
  EXPECT_EQ(counts[14], 130);
}

TEST_F(EditorTest, TheStepperRescalesAtTheBoundariesAndKeepsTheLimits) {
  struct Case {
    float start, min, max;
    uint16_t decimals;
    const char* steps;   // '+' up key, '-' down key
    float value;
    uint8_t valueDecimals;
  };
  // Steps are 0.1 at one decimal. Going from 9999.9 up reaches 10000.0, which is shown with no
  // decimals. Stepping down from there returns to 9999.9 with one decimal again. The same happens
  // around -999.9 and -1000. 99.9 stepped three times stops at the maximum, 100. With an
  // off-capable minimum, DOWN from 0 goes to off, a second DOWN stays off, and UP comes back to
  // minFn's 0.
  const std::vector<Case> cases = {
      {12.5f, 0, 100, 1, "++-", 12.6f, 1},
      {9999.9f, 0, 20000, 1, "+", 10000.0f, 0},
      {9999.9f, 0, 20000, 1, "+-", 9999.9f, 1},
      {-999.9f, -2000, 0, 1, "-", -1000.0f, 0},
      {-999.9f, -2000, 0, 1, "-+", -999.9f, 1},
      {99.9f, 0, 100, 1, "+++", 100.0f, 1},
      {0.0f, FW_NO_VALUE, 10, 0, "-", FW_NO_VALUE, 0},
      {0.0f, FW_NO_VALUE, 10, 0, "--+", 0.0f, 0},
  };
  for (const Case& c : cases) {
    FloatField f(c.start, c.min, c.max, c.decimals);
    // Only the off-capable cases need the real minimum from minFn.
    if (c.min == FW_NO_VALUE) f.limits.minFn = zero;
    begin(&f.entry, OP_EDIT_MODE_PLUSMINUS);
    EXPECT_EQ(g_opUi.edit.windowFlags, OP_EDIT_WIN_PLUSMINUS);
    for (const char* s = c.steps; *s; ++s) shortPress(*s == '+' ? OP_KEY_UP : OP_KEY_DOWN);
    editCycle();
    EXPECT_FLOAT_EQ(g_opUi.edit.fvalue, c.value) << c.start << " " << c.steps;
    // The decimals are not checked while the value is off.
    if (c.value != FW_NO_VALUE) {
      EXPECT_EQ(g_opUi.edit.valueDecimals, c.valueDecimals) << c.start << " " << c.steps;
    }
    // Unlike on the keypad, EXIT here ends the stepper and commits the stepped value to the field.
    shortPress(OP_KEY_EXIT);   // EXIT
    EXPECT_EQ(editCycle(), 1);
    EXPECT_FLOAT_EQ(f.value, c.value) << c.start << " " << c.steps;
  }
}

TEST_F(EditorTest, TheStepperButtonsStepTheShownValue) {
  FloatField f(12.5f, 0.0f, 100.0f, 1);
  begin(&f.entry, OP_EDIT_MODE_PLUSMINUS);
  touchItem(g_opUi.edit.window, OP_ID_PM_PLUS);
  touchItem(g_opUi.edit.window, OP_ID_PM_PLUS);
  touchItem(g_opUi.edit.window, OP_ID_PM_MINUS);
  editCycle();
  EXPECT_EQ(field(), "    12.6");
  EXPECT_EQ(colours[10], OP_ROW_EDIT);
  // Each button press steps the value shown in the field, which keeps the edit colour. The stored
  // value changes only at the commit.
  EXPECT_FLOAT_EQ(f.value, 12.5f) << "committed only when the stepper ends";
  touchItem(g_opUi.edit.window, OP_ID_PM_EXIT);
  EXPECT_EQ(editCycle(), 1);
  EXPECT_FLOAT_EQ(f.value, 12.6f);
}

TEST_F(EditorTest, ClosedOverlaysAndTheTimeOutEndTheEditWithoutAResult) {
  FloatField f(12.5f, 0.0f, 100.0f, 1);
  begin(&f.entry);
  keys("7");
  // Closing the overlays ends the edit at once. The next cycle then only reports the end, with no
  // commit.
  OP_CloseOverlays();
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
  EXPECT_FALSE(OP_EditActive());
  EXPECT_EQ(editCycle(), 1);
  EXPECT_FLOAT_EQ(f.value, 12.5f);
  EXPECT_EQ(field(), "    12.5");

  begin(&f.entry);
  int cycles = 0;
  while (!editCycle() && cycles < 400) ++cycles;
  EXPECT_EQ(cycles + 1, OP_DIALOG_TIMEOUT);
  EXPECT_EQ(g_opUi.edit.result, 0);
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
}

}  // namespace
