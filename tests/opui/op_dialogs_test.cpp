// The touch dialogs opened directly: what they show, how their buttons edit and end them, and
// the overlay nesting count they keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opui_fixture.h"
#include "text_overlap.h"
#include "gui/core/GUI_Input.h"
#include "runtime/fw_text.h"
#include "opui/op_state.h"

namespace {

using DialogTest = OpuiDialogTest;

// The text of an EDIT item as it reads on the display (a decimal field pads with blanks).
std::string editText(WM_HWIN dialog, int id) {
  // A 16-byte buffer holds at most 15 characters, which is enough for the longest keypad or
  // address texts read here. Skipping leading blanks lets a padded decimal field such as "  12.5"
  // compare equal to "12.5".
  char t[16] = {};
  EDIT_GetText(WM_GetDialogItem(dialog, id), t, sizeof t);
  const char* s = t;
  while (*s == ' ') ++s;
  return s;
}

TEST_F(DialogTest, KeypadShowsTheValueAndTheLimits) {
  float value = 12.5f;
  // This starts at 9 so that the check after opening proves the open call wrote OP_DIALOG_OPEN
  // itself.
  uint8_t done = 9;
  const WM_HWIN h = OP_OpenKeypad(OP_KEYPAD_INTEGER, &value, 0.0f, 100.0f, 1, &done);
  ASSERT_NE(h, 0);
  EXPECT_EQ(done, OP_DIALOG_OPEN);
  EXPECT_EQ(g_opUi.overlay.nesting, 1);
  EXPECT_EQ(WM_GetParent(h), g_opUi.display.body);
  // This lets the dialog draw before its entry text is read and the screen is compared with the
  // stored golden image.
  editCycle();
  EXPECT_EQ(editText(h, OP_ID_KP_EDIT), "12.5");
  EXPECT_TRUE(lcdtest::MatchesGolden("opui", "keypad"));
  // Esc ends the dialog as cancelled: the value keeps 12.5, the nesting count drops back to 0 and
  // the window is deleted.
  touchItem(h, OP_ID_KP_ESC);
  EXPECT_EQ(done, OP_DIALOG_CANCEL);
  EXPECT_FLOAT_EQ(value, 12.5f);
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
  EXPECT_FALSE(WM_IsWindow(h));
}

// Worked cases: with 0 decimals the point is refused, so 1 . 2 reads 12. Three sign presses toggle
// three times, giving -3. For minutes and seconds, 2:5 is 2*60+5 = 125, and a second colon is
// refused, so 2:55 gives 175. For h:m:s, 1:30 is 3600+1800 = 5400, and :1:1 is 61. The digits kind
// refuses the point, so 1 . 1 is 11.
TEST_F(DialogTest, KeypadTextEditing) {
  struct Case {
    int kind;
    float start;
    int decimals;
    std::vector<int> keys;
    bool taken;
    float value;
  };
  // The digit keys 1 to 9 are taken as consecutive ids from OP_ID_KP_1, so k5 is k1 + 4.
  const int k1 = OP_ID_KP_1, k2 = k1 + 1, k3 = k1 + 2, k5 = k1 + 4, k9 = k1 + 8;
  const int k0 = OP_ID_KP_0, pt = OP_ID_KP_POINT, sg = OP_ID_KP_SIGN, col = OP_ID_KP_COLON;
  const int del = OP_ID_KP_DEL, off = OP_ID_KP_OFF;
  const std::vector<Case> cases = {
      {OP_KEYPAD_NUMBER, 1.0f, 2, {k1, pt, k2, k5}, true, 1.25f},
      {OP_KEYPAD_NUMBER, 1.0f, 0, {k1, pt, k2}, true, 12.0f},         // no point without decimals
      {OP_KEYPAD_NUMBER, 1.0f, 1, {pt, k5}, true, 0.5f},
      {OP_KEYPAD_NUMBER, 1.0f, 1, {k3, sg, sg, sg}, true, -3.0f},
      {OP_KEYPAD_NUMBER, 1.0f, 1, {sg}, true, -1.0f},                  // on the shown value
      {OP_KEYPAD_NUMBER, 1.0f, 1, {k9, col, k9}, true, 99.0f},         // no colon in numbers
      {OP_KEYPAD_NUMBER, 1.0f, 1, {off}, true, -32000.0f},
      {OP_KEYPAD_NUMBER, 1.0f, 1, {off, del, k2}, true, 2.0f},
      {OP_KEYPAD_NUMBER, 7.0f, 1, {del, del, del}, false, 7.0f},       // empty: no number
      {OP_KEYPAD_NUMBER, 7.0f, 1, {k1, sg, del}, false, 7.0f},         // "-": no number
      {OP_KEYPAD_MINSEC, 125.0f, 0, {}, true, 125.0f},
      {OP_KEYPAD_MINSEC, 0.0f, 0, {k2, col, k5}, true, 125.0f},
      {OP_KEYPAD_MINSEC, 0.0f, 0, {k2, col, k5, col, k5}, true, 175.0f},   // one colon only
      {OP_KEYPAD_MINSEC, 0.0f, 0, {k2, pt, sg}, true, 120.0f},             // no point or sign
      {OP_KEYPAD_HMS, 0.0f, 0, {k1, col, k3, k0}, true, 5400.0f},
      {OP_KEYPAD_HMS, 0.0f, 0, {col, k1, col, k1}, true, 61.0f},
      {OP_KEYPAD_DIGITS, 101.0f, 2, {k1, pt, k1}, true, 11.0f},
      {OP_KEYPAD_NUMBER, 0.0f, 0, std::vector<int>(12, k9), true, 9999999999.0f},  // ten digits
  };
  for (const Case& c : cases) {
    float value = c.start;
    uint8_t done = 0;
    // Every case opens with the same limits and its own kind and decimals, and presses its keys
    // and then OK.
    const WM_HWIN h = OP_OpenKeypad(c.kind, &value, 0.0f, 1.0e10f, c.decimals, &done);
    ASSERT_NE(h, 0);
    for (int id : c.keys) touchItem(h, id);
    touchItem(h, OP_ID_KP_OK);
    EXPECT_EQ(done, c.taken ? OP_DIALOG_OK : OP_DIALOG_OPEN) << c.kind << "/" << c.keys.size();
    EXPECT_FLOAT_EQ(value, c.value) << c.kind << "/" << c.keys.size();
    if (!c.taken) touchItem(h, OP_ID_KP_ESC);
    // Checking the count per case pins a dialog left open to the case that left it.
    EXPECT_EQ(g_opUi.overlay.nesting, 0);
  }
}

// Characters typed on a keyboard go through the keypad's own rules: the first replaces the shown
// value, a second point is refused, and the text shown is the text OK takes.
TEST_F(DialogTest, KeypadTakesTypedCharactersAsItsKeys) {
  struct Case {
    int kind;
    int decimals;
    const char* typed;   // '\b' is Backspace
    int end;             // 13 (Enter) or 27 (Escape); 0 leaves the dialog open
    const char* shown;
    uint8_t done;
    float value;
  };
  // "1.2.5" with one decimal shows "1.2": the second point is refused, and so is the 5 as a second
  // decimal. In "3-" the sign flips the whole entry to "-3". In "9x" the letter changes nothing,
  // and Escape cancels with the value still 0.
  const Case cases[] = {
      {OP_KEYPAD_NUMBER, 1, "12.5", 13, "12.5", OP_DIALOG_OK, 12.5f},
      {OP_KEYPAD_NUMBER, 1, "1.2.5", 0, "1.2", OP_DIALOG_OPEN, 0.0f},   // one point, one decimal
      {OP_KEYPAD_NUMBER, 2, "3-", 13, "-3", OP_DIALOG_OK, -3.0f},
      {OP_KEYPAD_NUMBER, 1, "47\b", 13, "4", OP_DIALOG_OK, 4.0f},
      {OP_KEYPAD_NUMBER, 1, "9x", 27, "9", OP_DIALOG_CANCEL, 0.0f},      // a letter is no key
      {OP_KEYPAD_MINSEC, 0, "2:05", 13, "2:05", OP_DIALOG_OK, 125.0f},
  };
  for (const Case& c : cases) {
    float value = 0.0f;
    uint8_t done = 0;
    const WM_HWIN h = OP_OpenKeypad(c.kind, &value, -100.0f, 1000.0f, c.decimals, &done);
    ASSERT_NE(h, 0);
    editCycle();
    // Key messages go to the focused window, so the entry item is focused before typing and again
    // before the end key.
    WM_SetFocus(WM_GetDialogItem(h, OP_ID_KP_EDIT));
    for (const char* p = c.typed; *p; ++p) {
      // Each character is sent as a press and then a release; Backspace goes as key code 8.
      GUI_SendKeyMsg(*p == '\b' ? 8 : *p, 1);
      GUI_SendKeyMsg(*p == '\b' ? 8 : *p, 0);
    }
    editCycle();
    EXPECT_EQ(editText(h, OP_ID_KP_EDIT), c.shown) << c.typed;
    if (c.end) {
      WM_SetFocus(WM_GetDialogItem(h, OP_ID_KP_EDIT));
      GUI_SendKeyMsg(c.end, 1);
      GUI_SendKeyMsg(c.end, 0);
      editCycle();
    }
    EXPECT_EQ(done, c.done) << c.typed;
    EXPECT_FLOAT_EQ(value, c.value) << c.typed;
    // A dialog still open, because no end key was sent or OK was refused, is closed by Esc so that
    // the nesting check holds.
    if (WM_IsWindow(h)) touchItem(h, OP_ID_KP_ESC);
    EXPECT_EQ(g_opUi.overlay.nesting, 0);
  }
}

TEST_F(DialogTest, KeypadShowsOffAndTimes) {
  struct Case {
    int kind;
    float value;
    const char* text;
  };
  // -32000 shows as "OFF". The digits kind pads 101 to six places. 3725 s is 62 min 5 s, or 1 h 2
  // min 5 s for the h:m:s kind.
  const std::vector<Case> cases = {
      {OP_KEYPAD_NUMBER, -32000.0f, "OFF"},
      {OP_KEYPAD_DIGITS, 101.0f, "000101"},
      {OP_KEYPAD_MINSEC, 3725.0f, "62:05"},
      {OP_KEYPAD_HMS, 3725.0f, "1:02:05"},
  };
  for (const Case& c : cases) {
    float value = c.value;
    uint8_t done = 0;
    const WM_HWIN h = OP_OpenKeypad(c.kind, &value, 0.0f, 1.0e6f, 1, &done);
    ASSERT_NE(h, 0);
    EXPECT_EQ(editText(h, OP_ID_KP_EDIT), c.text);
    // Closing all touch dialogs reports the open keypad as cancelled.
    OP_CloseTouchDialogs();
    EXPECT_EQ(done, OP_DIALOG_CANCEL);
  }
  float value = 0.0f;
  uint8_t done = 0;
  // An unknown kind and a missing value pointer are both refused with handle 0. The first also
  // writes OP_DIALOG_CANCEL, and neither leaves an overlay counted.
  EXPECT_EQ(OP_OpenKeypad(7, &value, 0.0f, 1.0f, 0, &done), 0) << "a kind outside the table";
  EXPECT_EQ(done, OP_DIALOG_CANCEL);
  EXPECT_EQ(OP_OpenKeypad(OP_KEYPAD_NUMBER, nullptr, 0.0f, 1.0f, 0, &done), 0);
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
}

// The keypad of every kind with its widest texts (the limits and the value at the widest the
// kind shows, digits of the widest kind): the current value, the limits and the entry stand
// apart, each inside the dialog.
TEST_F(DialogTest, KeypadTextsStandApartAtTheirWidest) {
  struct Case {
    int kind;
    float value, minimum, maximum;
    int decimals;
  };
  // 959999 s is 15999 min 59 s, and 57599940 s is 15999 h 59 min 0 s, which gives the widest times
  // of the two time kinds.
  const Case cases[] = {
      {OP_KEYPAD_NUMBER, -88888.0f, -88888.0f, 888888.0f, 3},
      {OP_KEYPAD_NUMBER, 8.888f, -1.0e7f, 1.0e7f, 3},   // limits beyond what a number shows
      {OP_KEYPAD_INTEGER, -32768.0f, -32768.0f, 32767.0f, 0},
      {OP_KEYPAD_DIGITS, 111111.0f, 0.0f, 111111.0f, 0},
      {OP_KEYPAD_MINSEC, 959999.0f, 959999.0f, 959999.0f, 0},
      {OP_KEYPAD_HMS, 57599940.0f, 57599940.0f, 57599940.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    float value = c.value;
    uint8_t done = 0;
    const WM_HWIN h = OP_OpenKeypad(c.kind, &value, c.minimum, c.maximum, c.decimals, &done);
    ASSERT_NE(h, 0);
    editCycle();
    // The current value, the two limit texts and the entry item are checked against each other for
    // overlap and for lying inside the dialog.
    EXPECT_TRUE(overlap::TextsApart(
        overlap::DialogTexts(h, {OP_ID_KP_CU, OP_ID_KP_MIN, OP_ID_KP_MAX}, {OP_ID_KP_EDIT})));
    OP_CloseTouchDialogs();
  }
}

TEST_F(DialogTest, ListShowsItsTextsAndWritesTheChosenCode) {
  const uint16_t codes[] = {1, 3, 5};
  // Each entry's text id is the base plus its code: row 2 has code 5, so it reads text 5445. The
  // value 3 is the code of row 1, which is why row 1 starts selected.
  const OpTextList list{5440, 3, codes};
  int32_t value = 3;
  uint8_t done = 0;
  const WM_HWIN h = OP_OpenListDialog(&list, &value, &done);
  ASSERT_NE(h, 0);
  const WM_HWIN box = WM_GetDialogItem(h, OP_ID_LIST);
  ASSERT_EQ(LISTBOX_GetNumItems(box), 3);
  char text[40];
  LISTBOX_GetItemText(box, 2, text, sizeof text);
  EXPECT_STREQ(text, FW_GetText(5445));
  EXPECT_EQ(LISTBOX_GetSel(box), 1);
  // An entry added while the list is open takes its own text and code: row 3 with code 9, which OK
  // then writes.
  EXPECT_EQ(OP_ListDialogAdd("more", 9), 1);
  EXPECT_EQ(OP_ListDialogCount(), 4);
  LISTBOX_SetSel(box, 3);
  touchItem(h, OP_ID_LIST_OK);
  EXPECT_EQ(done, OP_DIALOG_OK);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
  EXPECT_EQ(OP_ListDialogAdd("late", 1), 0) << "no list open";

  // A value matching no code opens with no row selected, and a cancel keeps the value as it was.
  value = 4;   // among none of the entries
  const WM_HWIN h2 = OP_OpenListDialog(&list, &value, &done);
  ASSERT_NE(h2, 0);
  EXPECT_EQ(LISTBOX_GetSel(WM_GetDialogItem(h2, OP_ID_LIST)), -1);
  OP_CloseTouchDialogs();
  EXPECT_EQ(done, OP_DIALOG_CANCEL);
  EXPECT_EQ(value, 4);
}

TEST_F(DialogTest, ListOkWithoutASelectionStaysOpen) {
  const uint16_t codes[] = {1, 2};
  const OpTextList list{5440, 2, codes};
  int32_t value = 7;
  uint8_t done = 0;
  const WM_HWIN h = OP_OpenListDialog(&list, &value, &done);
  ASSERT_NE(h, 0);
  EXPECT_EQ(LISTBOX_GetSel(WM_GetDialogItem(h, OP_ID_LIST)), -1);
  // OK with no row selected changes nothing and the dialog stays open; only Esc ends it here.
  touchItem(h, OP_ID_LIST_OK);
  EXPECT_EQ(done, OP_DIALOG_OPEN);
  touchItem(h, OP_ID_LIST_ESC);
  EXPECT_EQ(done, OP_DIALOG_CANCEL);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
}

TEST_F(DialogTest, SixBitEntryShowsAndWritesTheDigits) {
  // Each decimal digit of the value is one bit, so 101001 sets bits 6, 4 and 1. Clearing bit 1
  // with its box gives 101000 on OK.
  float value = 101001.0f;
  uint8_t done = 0;
  WM_HWIN h = OP_OpenBitsDialog(&value, &done);
  ASSERT_NE(h, 0);
  // From the left: bit 6 (id 2054) to bit 1 (id 2049).
  std::vector<int> boxes;
  for (int id = OP_ID_BITS_BOX1 + 5; id >= OP_ID_BITS_BOX1; --id)
    boxes.push_back(CHECKBOX_IsChecked(WM_GetDialogItem(h, id)));
  EXPECT_EQ(boxes, (std::vector<int>{1, 0, 1, 0, 0, 1}));
  touchItem(h, OP_ID_BITS_BOX1);
  touchItem(h, OP_ID_BITS_OK);
  EXPECT_EQ(done, OP_DIALOG_OK);
  EXPECT_FLOAT_EQ(value, 101000.0f);

  value = 101001.0f;
  h = OP_OpenBitsDialog(&value, &done);
  ASSERT_NE(h, 0);
  // Esc discards the toggled box, so the value stays 101001.
  touchItem(h, OP_ID_BITS_BOX1);
  touchItem(h, OP_ID_BITS_ESC);
  EXPECT_EQ(done, OP_DIALOG_CANCEL);
  EXPECT_FLOAT_EQ(value, 101001.0f);
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
}

TEST_F(DialogTest, PlusMinusReportsItsStepsUntilExit) {
  int8_t step = 5;
  uint8_t done = 0;
  const WM_HWIN h = OP_OpenPlusMinus(&step, &done);
  ASSERT_NE(h, 0);
  // Opening clears the step counter whatever it held before.
  EXPECT_EQ(step, 0);
  touchItem(h, OP_ID_PM_PLUS);
  touchItem(h, OP_ID_PM_PLUS);
  touchItem(h, OP_ID_PM_MINUS);
  // The presses add up: 0 + 1 + 1 - 1 = 1. The next-command message sent to the client window
  // resets it to 0.
  EXPECT_EQ(step, 1);
  WM_MESSAGE next{};
  next.MsgId = WM_MSG_CMD_NEXT;
  WM_SendMessage(WM_GetClientWindow(h), &next);
  EXPECT_EQ(step, 0);
  touchItem(h, OP_ID_PM_EXIT);
  EXPECT_EQ(done, OP_DIALOG_OK);
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
}

// The stepper takes no PC key, before a click on its buttons or after one: Return and space
// do not press the button clicked last again.
TEST_F(DialogTest, PlusMinusLeavesThePcKeysAloneAfterAClick) {
  int8_t step = 0;
  uint8_t done = 0;
  const WM_HWIN h = OP_OpenPlusMinus(&step, &done);
  ASSERT_NE(h, 0);
  for (int id : {int(OP_ID_PM_PLUS), int(OP_ID_PM_MINUS), int(OP_ID_PM_PLUS)}) {
    // This is the step expected after the click. The Return and space keys that follow must leave
    // it there.
    const int8_t clicked = static_cast<int8_t>(step + (id == OP_ID_PM_PLUS ? 1 : -1));
    touchItem(h, id);
    ASSERT_EQ(step, clicked);
    for (int key : {13, 32}) {
      GUI_SendKeyMsg(key, 1);
      GUI_SendKeyMsg(key, 0);
      editCycle();
      EXPECT_EQ(step, clicked) << "key " << key << " after " << id;
    }
  }
  EXPECT_EQ(done, OP_DIALOG_OPEN);
  touchItem(h, OP_ID_PM_EXIT);
  EXPECT_EQ(done, OP_DIALOG_OK);
}

TEST_F(DialogTest, MessageBoxWithTheBuiltInIcon) {
  uint8_t done = 0;
  const WM_HWIN h = OP_OpenMessageBox(nullptr, 0, "Alarm", "Tank 1", "level high", &done);
  ASSERT_NE(h, 0);
  editCycle();
  // The icon: the white "i" on the blue disc at client 5, 20 (frame 20, 41; border 3 and a
  // 5-pixel title bar with its gap).
  const int x = 20 + 3 + 5, y = 41 + 3 + 5 + 1 + 20;
  EXPECT_EQ(pixel(x + 24, y + 28), LCD_Color2Index(0xFFFFFF)) << "the stem of the i";
  EXPECT_EQ(pixel(x + 12, y + 25), LCD_Color2Index(0xC06020)) << "the disc";
  EXPECT_EQ(pixel(x + 1, y + 1), LCD_Color2Index(0xFFFFFF)) << "the background";
  touchItem(h, OP_ID_MSG_OK);
  EXPECT_EQ(done, OP_DIALOG_OK);
  // OK only reports the outcome, and the box stays until OP_CloseMessageBox. While it is shown, a
  // second box is refused with OP_DIALOG_CANCEL and the nesting count stays at 1.
  EXPECT_TRUE(WM_IsWindow(h)) << "the owner closes the box";
  uint8_t second = 0;
  EXPECT_EQ(OP_OpenMessageBox(nullptr, 0, "x", "", "", &second), 0) << "one at a time";
  EXPECT_EQ(second, OP_DIALOG_CANCEL);
  EXPECT_EQ(g_opUi.overlay.nesting, 1);
  OP_CloseMessageBox();
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
  EXPECT_EQ(done, OP_DIALOG_OK);
}

TEST_F(DialogTest, AddressBytesAreEditedThroughTheKeypad) {
  uint8_t address[4] = {192, 168, 0, 1};
  FwShortLimit byteRange{0, 255};
  // Each entry points at one address byte with the 0..255 range, and its index is the byte's
  // place.
  OpAddressEntry entries[4]{};
  for (int i = 0; i < 4; ++i) {
    entries[i].descriptor.kind = OP_FIELD_BYTE;
    entries[i].descriptor.value = &address[i];
    entries[i].descriptor.limits = &byteRange;
    entries[i].index = static_cast<uint16_t>(i);
  }
  const WM_HWIN h = OP_OpenAddressDialog(address, entries);
  ASSERT_NE(h, 0);
  EXPECT_EQ(OP_AddressDialog(), h);
  const char* shown[4] = {"192", "168", "0", "1"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(editText(h, OP_ID_ADDR_EDIT0 + i), shown[i]);
  // Touching the third byte's field starts the value editor. Its keypad is a second overlay, so
  // the count goes to 2.
  touchItem(h, OP_ID_ADDR_EDIT0 + 2);
  ASSERT_TRUE(OP_EditActive());
  editCycle();
  ASSERT_NE(g_opUi.edit.window, 0);
  EXPECT_EQ(g_opUi.overlay.nesting, 2);
  // OP_ID_KP_1 + 2 is the key 3, so the keys enter 300, beyond a byte's range.
  for (int id : {int(OP_ID_KP_1) + 2, int(OP_ID_KP_0), int(OP_ID_KP_0)}) touchItem(g_opUi.edit.window, id);
  touchItem(g_opUi.edit.window, OP_ID_KP_OK);
  editCycle();
  EXPECT_FALSE(OP_EditActive());
  EXPECT_EQ(address[2], 255) << "a byte is 0..255";
  // After the keypad closes, the address dialog's field shows the stored byte and the count is
  // back to 1.
  EXPECT_EQ(editText(h, OP_ID_ADDR_EDIT0 + 2), "255");
  EXPECT_EQ(g_opUi.overlay.nesting, 1);
  touchItem(h, OP_ID_ADDR_CLOSE);
  EXPECT_EQ(OP_AddressDialog(), 0);
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
}

TEST_F(DialogTest, OneDialogOfAKindAndButtonsThatExist) {
  float value = 1.0f;
  uint8_t first = 0, second = 0;
  const WM_HWIN h = OP_OpenKeypad(OP_KEYPAD_NUMBER, &value, 0.0f, 10.0f, 1, &first);
  ASSERT_NE(h, 0);
  float other = 5.0f;
  // A second keypad is refused while one is open. Only the new caller gets OP_DIALOG_CANCEL, and
  // the first keeps OP_DIALOG_OPEN.
  EXPECT_EQ(OP_OpenKeypad(OP_KEYPAD_NUMBER, &other, 0.0f, 10.0f, 1, &second), 0);
  EXPECT_EQ(second, OP_DIALOG_CANCEL);
  EXPECT_EQ(first, OP_DIALOG_OPEN);
  EXPECT_EQ(g_opUi.overlay.nesting, 1);
  // The press reports true only for an item that exists in an existing dialog; its effect is seen
  // after the next edit cycle.
  EXPECT_TRUE(OP_PressDialogButton(h, OP_ID_KP_OK));
  EXPECT_FALSE(OP_PressDialogButton(h, 1999));
  EXPECT_FALSE(OP_PressDialogButton(0, OP_ID_KP_OK));
  editCycle();
  EXPECT_EQ(first, OP_DIALOG_OK) << "the press hit the button's real rectangle";
  EXPECT_EQ(g_opUi.overlay.nesting, 0);
}

}  // namespace
