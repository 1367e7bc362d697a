// Widgets and dialogs on the window manager: dialog creation from item tables and the focus
// cycle, the notifications of buttons, check boxes and scrollbars under pointer and keys,
// the scrollbar's auto-repeat with a moved clock, the EDIT field's text and decimal modes,
// TEXT transparency and the widget base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gui/draw/GUI_Draw.h"
#include "widget_fixture.h"

namespace widgettest {

namespace {

// The ids are what WM_GetDialogItem looks items up by, and what GUI_GetKey hands back after a
// button or check box is released inside.
constexpr int kIdButton = 10, kIdEdit = 11, kIdButton2 = 12, kIdCheck = 13;

// Returns 0 for every call, so any table holding it fails at that item; here it sits third, after
// a frame and a button that were already made.
WM_HWIN FailingItem(const GUI_DIALOG_ITEM*, WM_HWIN, int, int, WM_CALLBACK*) { return 0; }

// Five entries, the frame first and the rest its children in table order. The TEXT comes first but
// takes no focus, so the focus cycle runs One, the EDIT, Two and back to One.
const GUI_DIALOG_ITEM kFocusDialog[] = {
    {FRAMEWIN_CreateIndirect, "Focus", 0, 10, 10, 200, 120, 0, 0, 0},
    {TEXT_CreateIndirect, "Label", 20, 5, 5, 60, 16, GUI_TA_LEFT, 0, 0},
    {BUTTON_CreateIndirect, "One", kIdButton, 5, 25, 60, 20, 0, 0, 0},
    {EDIT_CreateIndirect, nullptr, kIdEdit, 70, 25, 60, 20, 0, 8, 0},
    {BUTTON_CreateIndirect, "Two", kIdButton2, 5, 50, 60, 20, 0, 0, 0},
};

// ---- Dialogs ---------------------------------------------------------------------------------

TEST_F(WidgetTest, DialogWhoseThirdItemFailsLeavesNoWindowBehind) {
  const GUI_DIALOG_ITEM table[] = {
      {FRAMEWIN_CreateIndirect, "Broken", 0, 10, 10, 150, 100, 0, 0, 0},
      {BUTTON_CreateIndirect, "Ok", kIdButton, 5, 5, 50, 20, 0, 0, 0},
      {FailingItem, nullptr, 99, 5, 30, 50, 20, 0, 0, 0},
      {BUTTON_CreateIndirect, "Never", kIdButton2, 5, 55, 50, 20, 0, 0, 0},
  };
  // The window count and the allocator's used-block count are taken before, so any window or block
  // left by the items made before the failure shows up as a difference.
  int before = WM_GetNumWindows();
  int32_t blocks = GUI_ALLOC_GetNumUsedBlocks();
  // Four items are passed; the failing third means the fourth is never reached and the call
  // returns 0 instead of a handle.
  EXPECT_EQ(GUI_CreateDialogBox(table, 4, RecordingDialog, 0, 0, 0), 0);
  EXPECT_EQ(WM_GetNumWindows(), before);
  EXPECT_EQ(GUI_ALLOC_GetNumUsedBlocks(), blocks);
  // g_notes collects what RecordingDialog sees, so an INIT_DIALOG here would mean the owner was
  // told about a dialog that does not exist.
  for (const Note& n : g_notes) EXPECT_NE(n.msg, WM_MSG_INIT_DIALOG) << "no init message for a dialog not made";
}

// Key 9 moves forward through the focusable children and key 10 moves back. Focus state is checked
// both through WM_GetFocus and through each widget's WIDGET_STATE_FOCUS bit, so the two must
// agree.
TEST_F(WidgetTest, DialogFocusStartsOnTheFirstFocusableItemAndTabWraps) {
  WM_HWIN hDlg = GUI_CreateDialogBox(kFocusDialog, 5, RecordingDialog, 0, 0, 0);
  ASSERT_NE(hDlg, 0);
  // Exec lets the dialog's pending messages run, so the INIT_DIALOG note is in g_notes before it
  // is read.
  Exec();
  ASSERT_FALSE(g_notes.empty());
  EXPECT_EQ(g_notes[0].msg, WM_MSG_INIT_DIALOG);
  EXPECT_EQ(g_notes[0].hWin, hDlg) << "the owner sees the init message addressed to the frame";
  WM_HWIN b1 = WM_GetDialogItem(hDlg, kIdButton), e = WM_GetDialogItem(hDlg, kIdEdit),
          b2 = WM_GetDialogItem(hDlg, kIdButton2);
  // The TEXT is the frame's first child, yet the focus lands on button One, the first child that
  // accepts it.
  EXPECT_EQ(WM_GetFocus(), b1);
  EXPECT_TRUE(FRAMEWIN_IsActive(hDlg));
  Key(9);
  EXPECT_EQ(WM_GetFocus(), e);
  Key(9);
  EXPECT_EQ(WM_GetFocus(), b2);
  Key(9);
  EXPECT_EQ(WM_GetFocus(), b1) << "tab on the last focusable child wraps to the first";
  // From b1, key 10 steps back and wraps to the last focusable child, b2.
  Key(10);
  EXPECT_EQ(WM_GetFocus(), b2);
  EXPECT_TRUE(WIDGET_GetState(b2) & WIDGET_STATE_FOCUS);
  EXPECT_FALSE(WIDGET_GetState(b1) & WIDGET_STATE_FOCUS);
  // errors collects the library's error reports; streaming errors[0] only builds the message,
  // which gtest shows when the expectation fails.
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(WidgetTest, DialogKeepsAFocusAlreadyInsideAndNoParentMeansNoFocusChange) {
  // A button of the desktop holds the focus before the dialog exists, so the dialog has a focus to
  // keep.
  WM_HWIN other = BUTTON_CreateEx(250, 200, 40, 20, 0, WM_CF_SHOW, 0, 77);
  WM_SetFocus(other);
  // Made with parent argument -1 rather than 0, the dialog leaves the focus on other.
  WM_HWIN hDlg = GUI_CreateDialogBox(kFocusDialog, 5, RecordingDialog, -1, 0, 0);
  ASSERT_NE(hDlg, 0);
  EXPECT_EQ(WM_GetFocus(), other);
  WM_DeleteWindow(hDlg);
  // Reopened under the desktop, the dialog takes the focus.
  hDlg = GUI_CreateDialogBox(kFocusDialog, 5, RecordingDialog, 0, 0, 0);
  EXPECT_EQ(WM_GetFocus(), WM_GetDialogItem(hDlg, kIdButton));
  // After the focus left the dialog, focusing the frame returns it to the child it had.
  Key(9);
  WM_SetFocus(other);
  EXPECT_FALSE(FRAMEWIN_IsActive(hDlg));
  WM_SetFocus(hDlg);
  // The frame does not keep the focus itself; it passes it on to the EDIT, the child that held it
  // last.
  EXPECT_EQ(WM_GetFocus(), WM_GetDialogItem(hDlg, kIdEdit));
}

TEST_F(WidgetTest, EndDialogEndsTheModalWaitWithItsValue) {
  WM_HWIN hDlg = GUI_CreateDialogBox(kFocusDialog, 5, RecordingDialog, 0, 0, 0);
  // The frame keeps the status pointer that GUI_EndDialog fills.
  WM_DIALOG_STATUS status{};
  WM_MESSAGE msg{};
  // This message hands the frame the pointer that GUI_EndDialog later writes Done and ReturnValue
  // through.
  msg.MsgId = WM_MSG_HANDLE_DIALOG_STATUS;
  msg.Data.p = &status;
  WM_SendMessage(hDlg, &msg);
  GUI_EndDialog(hDlg, 42);
  EXPECT_EQ(status.Done, 1);
  EXPECT_EQ(status.ReturnValue, 42);
  // GUI_EndDialog only fills the status; the window itself is gone only after this exec pass.
  Exec();
  EXPECT_FALSE(WM_IsWindow(hDlg)) << "deleted by the next exec pass";
}

// Ends the dialog with 7 only for a release on Two. Releases of other items, and every other
// message, go on to WM_DefaultProc untouched.
void EndOnRelease(WM_MESSAGE* pMsg) {
  if (pMsg->MsgId == WM_MSG_NOTIFY_PARENT && pMsg->Data.v == WM_NOTE_RELEASED && WM_GetId(pMsg->hWinSrc) == kIdButton2)
    GUI_EndDialog(pMsg->hWin, 7);
  WM_DefaultProc(pMsg);
}

TEST_F(WidgetTest, ModalDialogRunsUntilAButtonEndsIt) {
  WM_HWIN hDlg = GUI_CreateDialogBox(kFocusDialog, 5, EndOnRelease, 0, 0, 0);
  WM_HWIN b = WM_GetDialogItem(hDlg, kIdButton2);
  // The click is queued before the modal wait starts, so the wait loop delivers it; EndOnRelease
  // then sees the release and ends the wait with 7.
  QueueClick(b);
  EXPECT_EQ(GUI_ExecCreatedDialog(hDlg), 7);
  Exec();
  EXPECT_FALSE(WM_IsWindow(hDlg));
}

// Marks the dialog for deletion on a release from any child, without calling GUI_EndDialog, so no
// return value is ever set.
void DeleteOnRelease(WM_MESSAGE* pMsg) {
  if (pMsg->MsgId == WM_MSG_NOTIFY_PARENT && pMsg->Data.v == WM_NOTE_RELEASED) WM_MarkForDeletion(pMsg->hWin);
  WM_DefaultProc(pMsg);
}

TEST_F(WidgetTest, ModalWaitEndsWhenTheDialogIsDeletedWithoutEnding) {
  WM_HWIN hDlg = GUI_CreateDialogBox(kFocusDialog, 5, DeleteOnRelease, 0, 0, 0);
  WM_HWIN b = WM_GetDialogItem(hDlg, kIdButton);
  QueueClick(b);
  // With no GUI_EndDialog call the wait still returns once the window is gone, and the result is
  // 0.
  EXPECT_EQ(GUI_ExecCreatedDialog(hDlg), 0);
  EXPECT_FALSE(WM_IsWindow(hDlg));
}

// A plain WINDOW, not a dialog, is checked for the same tab wrap and focus memory as the frame.
// other is a desktop button that pulls the focus away.
TEST_F(WidgetTest, WindowCyclesAndRemembersTheFocusOfItsChildren) {
  WM_HWIN w = WINDOW_CreateEx(10, 10, 200, 100, 0, WM_CF_SHOW, 0, 40, RecordingDialog);
  WM_HWIN a = BUTTON_CreateEx(5, 5, 50, 20, w, WM_CF_SHOW, 0, 41);
  WM_HWIN b = BUTTON_CreateEx(5, 30, 50, 20, w, WM_CF_SHOW, 0, 42);
  WM_HWIN other = BUTTON_CreateEx(250, 200, 40, 20, 0, WM_CF_SHOW, 0, 43);
  // The WINDOW passes the focus on to its first child, a.
  WM_SetFocus(w);
  EXPECT_EQ(WM_GetFocus(), a);
  Key(9);
  EXPECT_EQ(WM_GetFocus(), b);
  Key(9);
  EXPECT_EQ(WM_GetFocus(), a) << "tab on the last child wraps to the first";
  // This third tab moves the focus to b, the child the window must then remember.
  Key(9);
  WM_SetFocus(other);
  WM_SetFocus(w);
  EXPECT_EQ(WM_GetFocus(), b) << "the window gives the focus back to the child that had it";
  EXPECT_TRUE(WIDGET_GetState(b) & WIDGET_STATE_FOCUS);
}

// ---- BUTTON --------------------------------------------------------------------------------------

struct ButtonCase {
  // Label put in front of each failed expectation's message.
  const char* name;
  int releaseDx;  // where the pointer is released, relative to the centre
  // The notifications the button must send, in order, from press to release.
  std::vector<intptr_t> notes;
  // What GUI_GetKey must return after the release: the button id, or 0 when nothing was queued.
  int key;
};

TEST_F(WidgetTest, ButtonPressAndReleaseNotifyAndQueueTheId) {
  // With the button 60 wide, an offset of 200 puts the pointer well outside it. Sliding out gives
  // MOVED_OUT where releasing inside gives RELEASED, and queues no key.
  const ButtonCase cases[] = {
      {"release inside", 0, {WM_NOTE_CLICKED, WM_NOTE_RELEASED}, kIdButton},
      {"slide out", 200, {WM_NOTE_CLICKED, WM_NOTE_MOVED_OUT}, 0},
  };
  for (const ButtonCase& c : cases) {
    // g_notes keeps collecting across iterations, so it is cleared before each new dialog.
    g_notes.clear();
    WM_HWIN hDlg = GUI_CreateDialogBox(kFocusDialog, 5, RecordingDialog, 0, 0, 0);
    WM_HWIN b = WM_GetDialogItem(hDlg, kIdButton);
    Exec();
    int x = CenterX(b), y = CenterY(b);
    Pointer(x, y, 1);
    EXPECT_TRUE(BUTTON_IsPressed(b)) << c.name;
    // The move happens with the button still down, so leaving the button is seen while pressed,
    // before the release.
    Pointer(x + c.releaseDx, y, 1);
    Pointer(x + c.releaseDx, y, 0);
    EXPECT_EQ(NotesOf(b), c.notes) << c.name;
    EXPECT_FALSE(BUTTON_IsPressed(b)) << c.name;
    EXPECT_EQ(GUI_GetKey(), c.key) << c.name;
    WM_DeleteWindow(hDlg);
  }
}

TEST_F(WidgetTest, ButtonKeysHiddenAndDisabledButtons) {
  WM_HWIN hDlg = GUI_CreateDialogBox(kFocusDialog, 5, RecordingDialog, 0, 0, 0);
  WM_HWIN b = WM_GetDialogItem(hDlg, kIdButton);
  // Key 13 on the focused button One gives the same notes and the same queued id as a pointer
  // click inside it.
  Key(13);
  EXPECT_EQ(NotesOf(b), (std::vector<intptr_t>{WM_NOTE_CLICKED, WM_NOTE_RELEASED}));
  EXPECT_EQ(GUI_GetKey(), kIdButton);
  // A hidden button changes its state but tells nobody.
  g_notes.clear();
  // The button is hidden and unpressed first, so the key message below must both change the state
  // and stay quiet.
  WM_HideWindow(b);
  BUTTON_SetPressed(b, 0);
  WM_MESSAGE msg{};
  // Key 32 with a pressed flag of 1, sent straight to the button and bypassing the focus.
  WM_KEY_INFO info{32, 1};
  msg.MsgId = WM_MSG_KEY;
  msg.Data.p = &info;
  WM_SendMessage(b, &msg);
  EXPECT_TRUE(BUTTON_IsPressed(b));
  EXPECT_TRUE(NotesOf(b).empty());
  // Disabling a pressed button clears its pressed look without a notification.
  WM_ShowWindow(b);
  // Disabling happens while the button still reads pressed from the hidden-state step.
  WM_DisableWindow(b);
  EXPECT_FALSE(BUTTON_IsPressed(b));
  EXPECT_TRUE(NotesOf(b).empty());
}

// ---- CHECKBOX ------------------------------------------------------------------------------------

TEST_F(WidgetTest, CheckboxClickedTwiceReturnsToZeroValueChangedFirst) {
  // A frame with a single check box, so its notes and states are not mixed with anything else.
  const GUI_DIALOG_ITEM table[] = {
      {FRAMEWIN_CreateIndirect, "Check", 0, 10, 10, 150, 80, 0, 0, 0},
      {CHECKBOX_CreateIndirect, nullptr, kIdCheck, 5, 5, 100, 20, 0, 0, 0},
  };
  WM_HWIN hDlg = GUI_CreateDialogBox(table, 2, RecordingDialog, 0, 0, 0);
  WM_HWIN c = WM_GetDialogItem(hDlg, kIdCheck);
  Exec();
  std::vector<int> states;
  for (int i = 0; i < 2; ++i) {
    // The press lands 5 pixels right of the box's left edge and sits at its vertical centre; the
    // held move follows one pixel to the right.
    Pointer(WM_GetWindowOrgX(c) + 5, CenterY(c), 1);
    Pointer(WM_GetWindowOrgX(c) + 6, CenterY(c), 1);  // held: the capture keeps it at one step
    Pointer(WM_GetWindowOrgX(c) + 6, CenterY(c), 0);
    states.push_back(CHECKBOX_GetState(c));
  }
  // Two full clicks step the state 0, then 1, then back to 0, so two states are in use.
  EXPECT_EQ(states, (std::vector<int>{1, 0}));
  // Each click yields VALUE_CHANGED before CLICKED, then an entry of 0, then RELEASED; the two
  // clicks together give this sequence twice.
  const std::vector<intptr_t> once = {WM_NOTE_VALUE_CHANGED, WM_NOTE_CLICKED, 0, WM_NOTE_RELEASED};
  std::vector<intptr_t> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(NotesOf(c), twice);
  EXPECT_EQ(GUI_GetKey(), kIdCheck);
  // A state equal to the number of states changes nothing and tells nobody.
  g_notes.clear();
  // With two states the valid values are 0 and 1; 2 is out of range, so the state stays 0 and
  // nothing is sent.
  CHECKBOX_SetState(c, 2);
  EXPECT_EQ(CHECKBOX_GetState(c), 0);
  EXPECT_TRUE(NotesOf(c).empty());
  // Every default picture index the setter accepts has its slot.
  for (unsigned i = 0; i < 8; ++i) CHECKBOX_SetDefaultImage(nullptr, i);
  // Space steps it too.
  WM_SetFocus(c);
  Key(32);
  EXPECT_TRUE(CHECKBOX_IsChecked(c));
}

// ---- SCROLLBAR -----------------------------------------------------------------------------------

TEST_F(WidgetTest, ScrollbarValueStaysInsideTheRange) {
  // The scrollbar is made with its defaults. The checks below imply a page of 10 and a largest
  // value of 90, e.g. 100 items minus a page of 10.
  WM_HWIN s = SCROLLBAR_CreateEx(10, 10, 200, 16, 0, WM_CF_SHOW, 0, 30);
  SCROLLBAR_SetValue(s, 95);
  // 95 is above the largest value and is clamped down to 90.
  EXPECT_EQ(SCROLLBAR_GetValue(s), 90);
  SCROLLBAR_SetValue(s, -5);
  // -5 is clamped up to 0.
  EXPECT_EQ(SCROLLBAR_GetValue(s), 0);
  WM_SetFocus(s);
  // Key 33 adds a page (0 + 10 = 10), key 34 takes it away again, and key 18 adds a single step.
  Key(33);
  EXPECT_EQ(SCROLLBAR_GetValue(s), 10) << "page up adds a page";
  Key(34);
  EXPECT_EQ(SCROLLBAR_GetValue(s), 0);
  Key(18);
  EXPECT_EQ(SCROLLBAR_GetValue(s), 1);
  // Fewer items than a page: v stays 0.
  SCROLLBAR_SetPageSize(s, 200);
  SCROLLBAR_SetValue(s, 50);
  EXPECT_EQ(SCROLLBAR_GetValue(s), 0);
  // Setting the item count below v leaves v until the next change.
  SCROLLBAR_SetPageSize(s, 10);
  SCROLLBAR_SetValue(s, 80);
  // Lowering the count to 50 does not re-clamp v. The next change, even AddValue(s, 0), clamps v
  // to 50 - 10 = 40.
  SCROLLBAR_SetNumItems(s, 50);
  EXPECT_EQ(SCROLLBAR_GetValue(s), 80);
  SCROLLBAR_AddValue(s, 0);
  EXPECT_EQ(SCROLLBAR_GetValue(s), 40);
}

TEST_F(WidgetTest, ScrollbarArrowRepeatsAfter400MsThenEvery50Ms) {
  // Made as a child of Host() so the timer-driven repeat has a parent; the fixture's clock is
  // moved with At.
  WM_HWIN s = SCROLLBAR_CreateEx(10, 10, 200, 16, Host(), WM_CF_SHOW, 0, 30);
  Exec();
  SCROLLBAR_POSITIONS pos;
  SCROLLBAR_GetPositions(s, &pos);
  // Two pixels into the right arrow, going by the positions the scrollbar reports for itself.
  int x = WM_GetWindowOrgX(s) + pos.x0_RightArrow + 2, y = CenterY(s);
  Pointer(x, y, 1);
  struct Step {
    // Clock time passed to At.
    uint32_t ms;
    // The value expected at that time.
    int v;
  } steps[] = {{0, 1}, {399, 1}, {400, 2}, {449, 2}, {450, 3}, {500, 4}, {550, 5}};
  for (const Step& st : steps) {
    At(st.ms);
    EXPECT_EQ(SCROLLBAR_GetValue(s), st.v) << "at " << st.ms << " ms";
  }
  Pointer(x, y, 0);
  // With the button released, moving the clock to 1000 ms, which would be many more repeats,
  // leaves the value at 5.
  At(1000);
  EXPECT_EQ(SCROLLBAR_GetValue(s), 5) << "the release stops the repeat";
  std::vector<intptr_t> notes = NotesOf(s);
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0], WM_NOTE_VALUE_CHANGED) << "the first step, then the click";
  EXPECT_EQ(notes[1], WM_NOTE_CLICKED);
  EXPECT_EQ(notes.back(), WM_NOTE_RELEASED);
}

TEST_F(WidgetTest, ScrollbarPageRepeatStopsWhereThePointerIs) {
  // A 200-pixel bar whose thumb starts at value 0 near the left, so a press at 150 lands right of
  // the thumb, in the page area.
  WM_HWIN s = SCROLLBAR_CreateEx(10, 10, 200, 16, 0, WM_CF_SHOW, 0, 30);
  Exec();
  int x = WM_GetWindowOrgX(s) + 150, y = CenterY(s);
  Pointer(x, y, 1);
  // The clock goes from 400 to 2000 ms in 50 ms steps, far more page steps than the thumb needs to
  // reach the pointer.
  for (uint32_t ms = 400; ms <= 2000; ms += 50) At(ms);
  SCROLLBAR_POSITIONS pos;
  SCROLLBAR_GetPositions(s, &pos);
  int xRel = x - WM_GetWindowOrgX(s);
  // Within 3 pixels either way, the thumb's span covers the pointer's x, relative to the
  // scrollbar's origin.
  EXPECT_LE(pos.x0_Thumb, xRel + 3);
  EXPECT_GE(pos.x1_Thumb, xRel - 3) << "the thumb ends under the pointer";
  Pointer(x, y, 0);
}

TEST_F(WidgetTest, DraggingAThumbWithoutRoomDoesNotCrash) {
  struct Case {
    int length, numItems, pageSize;
  } cases[] = {{20, 100, 10}, {100, 5, 10}, {2, 100, 10}};
  for (const Case& c : cases) {
    WM_HWIN s = SCROLLBAR_CreateEx(10, 100, c.length, 16, 0, WM_CF_SHOW, 0, 30);
    SCROLLBAR_SetNumItems(s, c.numItems);
    SCROLLBAR_SetPageSize(s, c.pageSize);
    Exec();
    // The pointer is moved in 3-pixel steps along the whole length with the button held, starting
    // at pixel 0.
    for (int dx = 0; dx < c.length; dx += 3) Pointer(WM_GetWindowOrgX(s) + dx, CenterY(s), 1);
    Pointer(WM_GetWindowOrgX(s), CenterY(s), 0);
    // The clock moved to 5000 ms lets any repeat the press started run out before the value is
    // checked.
    At(5000);
    EXPECT_GE(SCROLLBAR_GetValue(s), 0);
    EXPECT_LE(SCROLLBAR_GetValue(s), std::max(0, c.numItems - c.pageSize));
    WM_DeleteWindow(s);
  }
}

TEST_F(WidgetTest, ScrollbarDraggedThumbFollowsThePointer) {
  WM_HWIN s = SCROLLBAR_CreateEx(10, 10, 200, 16, 0, WM_CF_SHOW, 0, 30);
  Exec();
  SCROLLBAR_POSITIONS pos;
  SCROLLBAR_GetPositions(s, &pos);
  // The press lands in the middle of the thumb, so what follows is a drag rather than a page step.
  int x0 = WM_GetWindowOrgX(s) + (pos.x0_Thumb + pos.x1_Thumb) / 2;
  Pointer(x0, CenterY(s), 1);
  // Dragged to the last pixel of the bar, 30 pixels below it, the value still reaches its largest,
  // 90.
  Pointer(WM_GetWindowOrgX(s) + 199, CenterY(s) + 30, 1);  // the capture keeps the drag
  EXPECT_EQ(SCROLLBAR_GetValue(s), 90);
  // 50 pixels left of the bar clamps the value to 0.
  Pointer(WM_GetWindowOrgX(s) - 50, CenterY(s), 1);
  EXPECT_EQ(SCROLLBAR_GetValue(s), 0);
  Pointer(WM_GetWindowOrgX(s) - 50, CenterY(s), 0);
}

TEST_F(WidgetTest, AttachedScrollbarsAnswerTheScrollState) {
  WM_HWIN w = WINDOW_CreateEx(20, 20, 150, 100, 0, WM_CF_SHOW, 0, 40, nullptr);
  // The attached vertical scrollbar gets the default width and the window's full height of 100.
  WM_HWIN v = SCROLLBAR_CreateAttached(w, SCROLLBAR_CF_VERTICAL);
  ASSERT_NE(v, 0);
  EXPECT_EQ(WM_GetScrollbarV(w), v);
  EXPECT_EQ(WM_GetWindowSizeX(v), SCROLLBAR_GetDefaultWidth());
  EXPECT_EQ(WM_GetWindowSizeY(v), 100);
  // The fields are in order NumItems 50, v 7, PageSize 5, read back one by one below. Only the
  // vertical state is passed; the horizontal pointer is null.
  WM_SCROLL_STATE st{50, 7, 5};
  WIDGET_SetScrollStates(w, &st, nullptr);
  WM_SCROLL_STATE got{};
  WM_GetScrollState(v, &got);
  EXPECT_EQ(got.NumItems, 50);
  EXPECT_EQ(got.v, 7);
  EXPECT_EQ(got.PageSize, 5);
}

TEST_F(WidgetTest, WindowScrollbarsComeAndGo) {
  WM_HWIN w = WINDOW_CreateEx(20, 20, 150, 100, 0, WM_CF_SHOW, 0, 40, nullptr);
  // WM_SetScrollbarH returns whether a horizontal scrollbar was there before: 0 the first time, 1
  // when asked again.
  EXPECT_EQ(WM_SetScrollbarH(w, 1), 0);
  WM_HWIN h = WM_GetScrollbarH(w);
  ASSERT_NE(h, 0);
  // The window spans y from 20 to 120, and the scrollbar's bottom edge lies exactly at 120.
  EXPECT_EQ(WM_GetWindowOrgY(h) + WM_GetWindowSizeY(h), 20 + 100) << "along the bottom of the inside";
  EXPECT_EQ(WM_SetScrollbarH(w, 1), 1);
  EXPECT_EQ(WM_GetScrollbarH(w), h);
  // Switched off and on again before the next exec pass, the same scrollbar stays.
  EXPECT_EQ(WM_SetScrollbarH(w, 0), 1);
  // Switching it off hides the scrollbar at once, but the handle is still valid.
  EXPECT_FALSE(WM_IsVisible(h));
  WM_SetScrollbarH(w, 1);
  Exec();
  EXPECT_TRUE(WM_IsWindow(h));
  EXPECT_TRUE(WM_IsVisible(h));
  WM_SetScrollbarH(w, 0);
  Exec();
  // Switched off and left that way over an exec pass, the scrollbar is deleted.
  EXPECT_FALSE(WM_IsWindow(h));
  EXPECT_EQ(WM_SetScrollbarV(w, 1), 0);
  EXPECT_NE(WM_GetScrollbarV(w), 0);
}

// ---- EDIT ----------------------------------------------------------------------------------------

TEST_F(WidgetTest, EditDecimalModeShowsShiftedValueAndStepsDigits) {
  struct Case {
    uint8_t flags;
    const char* shown;
  } cases[] = {{0, "012.3"}, {GUI_EDIT_SUPPRESS_LEADING_ZEROES, " 12.3"}};
  for (const Case& c : cases) {
    WM_HWIN e = EDIT_CreateEx(10, 10, 80, 20, 0, WM_CF_SHOW, 0, 50, 5);
    EDIT_SetDecMode(e, 123, 0, 5000, 1, c.flags);
    EXPECT_EQ(EditText(e), c.shown);
    // Character 4 is the last digit, the 3; key 17 raises it, 12.3 becomes 12.4, and the value is
    // 124.
    EDIT_SetCursorAtChar(e, 4);
    EDIT_AddKey(e, 17);
    EXPECT_EQ(EDIT_GetValue(e), 124) << "up on the last digit gives 12.4";
    // The cursor skips the separator both ways.
    EDIT_AddKey(e, 16);
    EXPECT_EQ(EDIT_GetCursorCharPos(e), 2);
    EDIT_AddKey(e, 18);
    EXPECT_EQ(EDIT_GetCursorCharPos(e), 4);
    EDIT_SetCursorAtChar(e, 2);
    // Character 2 is the units digit of 12.4; raising it gives 13.4, a value of 134.
    EDIT_AddKey(e, 17);
    EXPECT_EQ(EDIT_GetValue(e), 134) << "up left of the separator adds one";
    EDIT_SetCursorAtChar(e, 0);
    // Typing 9 over the leading digit would give 913.4, above the largest value of 5000 (500.0
    // shown), so the value is clamped to 5000.
    EDIT_AddKey(e, '9');
    EXPECT_EQ(EDIT_GetValue(e), 5000) << "a typed digit beyond the maximum is clamped";
    WM_DeleteWindow(e);
  }
}

TEST_F(WidgetTest, EditSelectionStopsAtTheEndOfTheText) {
  WM_HWIN e = EDIT_CreateEx(10, 10, 120, 20, 0, WM_CF_SHOW, 0, 50, 16);
  EDIT_SetText(e, "abcd");
  WM_SetFocus(e);
  // Selecting 1 to 3 on "abcd" covers up to the last character, index 3. That drawing is the
  // reference the later selections must match.
  EDIT_SetSel(e, 1, 3);
  Exec();
  const std::vector<uint32_t> upToLast = lcdtest::ReadFrame();
  EDIT_SetSel(e, 1, 14);  // past the text: the selection ends at its last character
  Exec();
  EXPECT_EQ(lcdtest::ReadFrame(), upToLast);
  // An end of -1 gives the same drawing as the one that ends at the last character.
  EDIT_SetSel(e, 1, -1);
  Exec();
  EXPECT_EQ(lcdtest::ReadFrame(), upToLast);
}

TEST_F(WidgetTest, EditDecimalModeNegativeValuesAndSign) {
  WM_HWIN e = EDIT_CreateEx(10, 10, 80, 20, 0, WM_CF_SHOW, 0, 50, 6);
  // -45 in the range -999 to 999, with one decimal, in a signed field of 6.
  EDIT_SetDecMode(e, -45, -999, 999, 1, GUI_EDIT_SIGNED);
  EXPECT_EQ(EditText(e).back(), '5');
  EXPECT_NE(EditText(e).find('-'), std::string::npos);
  EDIT_SetCursorAtChar(e, 0);
  EDIT_AddKey(e, 17);  // on the sign: toggles it
  EXPECT_EQ(EDIT_GetValue(e), 45);
  // The sign is drawn as '+' once the value is positive.
  EXPECT_EQ(EditText(e)[0], '+');
}

TEST_F(WidgetTest, EditTextKeysAtTheEdges) {
  // The field holds 4 characters at most, so "abcd" fills it and leaves the cursor at 4.
  WM_HWIN e = EDIT_CreateEx(10, 10, 80, 20, 0, WM_CF_SHOW, 0, 50, 4);
  g_notes.clear();
  EDIT_SetText(e, "abcd");
  EXPECT_EQ(EDIT_GetCursorCharPos(e), 4);
  EDIT_AddKey(e, 'x');
  EXPECT_EQ(EditText(e), "abcd") << "a full field in insert mode takes nothing";
  EDIT_AddKey(e, 30);
  EXPECT_EQ(EditText(e), "abcd") << "delete at the end does nothing";
  EDIT_SetCursorAtChar(e, 0);
  // Key 8 deletes left of the cursor; at position 0 there is nothing there.
  EDIT_AddKey(e, 8);
  EXPECT_EQ(EditText(e), "abcd") << "backspace at 0 does nothing";
  // Key 30 deletes under the cursor, so at 0 it takes the 'a'.
  EDIT_AddKey(e, 30);
  EXPECT_EQ(EditText(e), "bcd");
  // Key 17 raises the character under the cursor by one: 'b' becomes 'c'.
  EDIT_AddKey(e, 17);
  EXPECT_EQ(EditText(e), "ccd");
  EDIT_AddKey(e, 29);  // overwrite
  // Six keys on a 4-character field: four overwrite, and the cursor stays on the last place for
  // the rest.
  for (int i = 0; i < 6; ++i) EDIT_AddKey(e, 'z');
  EXPECT_EQ(EditText(e), "zzzz");
  EXPECT_EQ(EDIT_GetCursorCharPos(e), 3) << "in overwrite mode the cursor stops at the last place";
  // Up and down never step a character out of the code page (nor onto the terminator).
  EDIT_SetText(e, "\xFF\x01");
  EDIT_SetCursorAtChar(e, 0);
  EDIT_AddKey(e, 17);
  EDIT_SetCursorAtChar(e, 1);
  EDIT_AddKey(e, 19);
  EXPECT_EQ(EditText(e), "\xFF\x01");
  // A text longer than the field keeps only its first 4 characters.
  EDIT_SetText(e, "a much too long text");
  EXPECT_EQ(EditText(e), "a mu");
  // A selection is set past the text just before the text is cleared, so clearing must not trip
  // over it.
  EDIT_SetSel(e, 1, 30);
  EDIT_SetText(e, nullptr);
  EXPECT_EQ(EDIT_GetNumChars(e), 0);
  EXPECT_EQ(EditText(e), "");
  EDIT_AddKey(e, 'q');
  EXPECT_EQ(EditText(e), "q");
}

// ---- TEXT and the widget base -----------------------------------------------------------------

TEST_F(WidgetTest, TextBackgroundColourSetsTransparency) {
  WM_HWIN t = TEXT_CreateEx(10, 10, 80, 20, 0, WM_CF_SHOW, 0, 60, "Hello");
  // With no background colour set, the TEXT counts as transparent.
  EXPECT_TRUE(WM_GetHasTrans(t));
  TEXT_SetBkColor(t, 0x00FFFFFF);
  EXPECT_FALSE(WM_GetHasTrans(t));
  TEXT_SetBkColor(t, GUI_INVALID_COLOR);
  EXPECT_TRUE(WM_GetHasTrans(t));
  // Setting a new text on an existing TEXT returns 0.
  EXPECT_EQ(TEXT_SetText(t, "World"), 0);
}

// A TEXT without a background of its own draws anew only where its old and its new text
// differ: from the first glyph that changed to the last while the line keeps its place, both
// lines where it does not; nothing for the same text. It then shows what a TEXT made with the
// new text shows.
TEST_F(WidgetTest, ATextDrawsAnewOnlyWhereItsTextChanged) {
  struct Case {
    // Alignment flag, ORed with vertical centring when both windows are made.
    int align;
    const char* from;
    const char* to;
    int widest;   // the widest the part drawn anew may be (0: nothing)
  } cases[] = {
      {GUI_TA_LEFT, "12.3", "12.4", 9},        // the last digit
      {GUI_TA_LEFT, "12.4", "12.3", 9},        // and back
      {GUI_TA_RIGHT, "12.3", "12.4", 9},
      {GUI_TA_HCENTER, "X12.3%", "X12.4%", 9},
      {GUI_TA_LEFT, "X12.3%", "X72.4%", 25},   // the two digits and what lies between
      {GUI_TA_LEFT, "9.9", "10.0", 100},       // another length: both lines
      {GUI_TA_RIGHT, "10.0", "9.9", 100},
      {GUI_TA_HCENTER, "9.9", "10.0", 100},
      {GUI_TA_LEFT, "", "1", 100},
      {GUI_TA_LEFT, "1", "", 100},
      {GUI_TA_LEFT, "abc", "abc", 0},
  };
  WM_HWIN desktop = WM_GetDesktopWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    // t shows from and is then changed to to. fresh, 40 pixels lower, is made straight with to and
    // is the picture t must end up matching.
    WM_HWIN t = TEXT_CreateEx(10, 10, 100, 20, 0, WM_CF_SHOW, c.align | GUI_TA_VCENTER, 60, c.from);
    WM_HWIN fresh = TEXT_CreateEx(10, 50, 100, 20, 0, WM_CF_SHOW, c.align | GUI_TA_VCENTER, 61, c.to);
    TEXT_SetTextColor(t, 0xFFFFFF);
    TEXT_SetTextColor(fresh, 0xFFFFFF);
    Exec();
    // The only change since the last Exec, so whatever is invalid on the desktop afterwards comes
    // from this call.
    TEXT_SetText(t, c.to);
    // What is drawn anew: the window below the transparent text, where the text lay.
    GUI_RECT r{};
    // Returns 0 when nothing is invalid, otherwise 1 and the rectangle in r. The text is
    // transparent, so the desktop below it is what gets drawn anew.
    const int invalid = WM_GetInvalidRect(desktop, &r);
    if (c.widest == 0) {
      EXPECT_EQ(invalid, 0);
    } else {
      ASSERT_EQ(invalid, 1);
      // The rectangle stays inside the TEXT's 100 pixels, x from 10 to 109. Its width, x1 - x0 +
      // 1, is held to the case's limit, e.g. 9 for a single changed digit.
      EXPECT_GE(r.x0, 10);
      EXPECT_LE(r.x1, 109);
      EXPECT_LE(r.x1 - r.x0 + 1, c.widest);
    }
    Exec();
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 110; ++x) ASSERT_EQ(pixel(x, y), pixel(x, y + 40)) << x << "," << y;
    WM_DeleteWindow(t);
    WM_DeleteWindow(fresh);
    Exec();
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(WidgetTest, WidgetBaseFocusRefusalEffectsAndUserData) {
  WM_HWIN w = WINDOW_CreateEx(20, 20, 150, 100, 0, WM_CF_SHOW, 0, 40, RecordingDialog);
  WM_HWIN t = TEXT_CreateEx(10, 10, 40, 20, w, WM_CF_SHOW, 0, 61, "x");
  g_notes.clear();
  // Focus on a TEXT returns 1 and sends its parent's dialog proc nothing.
  EXPECT_EQ(WM_SetFocus(t), 1) << "a TEXT is not focusable";
  EXPECT_TRUE(NotesOf(t).empty());
  // From a frame of 2 to a frame of 1: a child without anchors moves one pixel left and up;
  // one anchored on all sides grows by two pixels each way.
  WM_HWIN b = BUTTON_CreateEx(20, 20, 60, 30, 0, WM_CF_SHOW, 0, 62);
  WIDGET_SetEffect(b, &WIDGET_Effect_3D);
  // Made at 10,10 inside the button at 20,20, so it starts at 30,30; going from the 3D frame to
  // the simple one moves it to 29,29.
  WM_HWIN free = WM_CreateWindowAsChild(10, 10, 10, 10, b, WM_CF_SHOW, nullptr, 0);
  // At 25,25 with size 20x10 and anchored on all four sides, it ends at 24 with size 22x12: one
  // pixel out and two larger each way.
  WM_HWIN all = WM_CreateWindowAsChild(
      5, 5, 20, 10, b, WM_CF_SHOW | WM_CF_ANCHOR_LEFT | WM_CF_ANCHOR_RIGHT | WM_CF_ANCHOR_TOP | WM_CF_ANCHOR_BOTTOM,
      nullptr, 0);
  WIDGET_SetEffect(b, &WIDGET_Effect_Simple);
  EXPECT_EQ(WM_GetWindowOrgX(free), 20 + 9);
  EXPECT_EQ(WM_GetWindowOrgY(free), 20 + 9);
  EXPECT_EQ(WM_GetWindowOrgX(all), 20 + 4);
  EXPECT_EQ(WM_GetWindowSizeX(all), 22);
  EXPECT_EQ(WM_GetWindowSizeY(all), 12);
  // User data: only what the block holds after the record is copied.
  WM_HWIN u = WM_CreateWindowAsChild(0, 0, 10, 10, w, 0, nullptr, 8);
  uint8_t src[64];
  for (int i = 0; i < 64; ++i) src[i] = uint8_t(i);
  // The count stored is at least the 8 requested and below the 64 offered. Reading back 64 gives
  // the same count, and the bytes match the source up to it.
  int n = WM_SetUserData(u, src, 64);
  EXPECT_GE(n, 8);
  EXPECT_LT(n, 64);
  uint8_t dst[64] = {};
  EXPECT_EQ(WM_GetUserData(u, dst, 64), n);
  EXPECT_EQ(std::memcmp(src, dst, size_t(n)), 0);
  // A button with 4 bytes of user data; a 4-byte value goes in and comes out unchanged.
  WM_HWIN ub = BUTTON_CreateUser(0, 0, 10, 10, w, 0, 0, 63, 4);
  int32_t value = 0x12345678, back = 0;
  EXPECT_EQ(BUTTON_SetUserData(ub, &value, 4), 4);
  EXPECT_EQ(BUTTON_GetUserData(ub, &back, 4), 4);
  EXPECT_EQ(back, value);
  // A handle of another widget type is reported and changes nothing.
  errors.clear();
  // A button handle passed to a CHECKBOX function yields 0 and exactly one report in errors, with
  // the text given below.
  EXPECT_EQ(CHECKBOX_GetState(ub), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "CHECKBOX:\nWrong handle type or Object not init'ed in CHECKBOX_LockH()");
}

}  // namespace
}  // namespace widgettest
