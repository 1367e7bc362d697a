// SCROLLBAR widget: a horizontal or vertical bar with two arrows, a page area on either side
// of a thumb and a value v in 0 .. NumItems - PageSize; free-standing or attached to a window
// along the inside of its border, where it answers the scroll-state messages.
#include <array>

#include "base/state_reset.h"
#include "gui/GUI_Private.h"
#include "gui/draw/GUI_Draw.h"
#include "gui/widgets/Widget_Intern.h"

namespace {

// Function table for a look: pfPaint draws the bar and pfGetPositions computes its layout.
// PaintFlat, OnPressed and SCROLLBAR_GetPositions all reach the layout through pSkin.
struct SCROLLBAR_SKIN {
  void (*pfPaint)(WM_HWIN hObj);
  void (*pfGetPositions)(WM_HWIN hObj, SCROLLBAR_POSITIONS* pPos);
};

struct SCROLLBAR_Obj {
  // SCROLLBAR_CreateUser writes kTag into Widget.DebugId.
  static constexpr uint32_t kTag = WIDGET_TAG('S', 'C', 'R', 'O');
  static constexpr const char* kLockError = "SCROLLBAR:\nWrong handle type or Object not init'ed in SCROLLBAR_LockH()";
  WIDGET Widget;
  GUI_COLOR aColor[3];  // thumb, shaft, arrows
  void (*pfDrawCallback)(WM_HWIN hObj);
  const SCROLLBAR_SKIN* pSkin;
  // SCROLLBAR_SetValue keeps v in 0 .. NumItems - PageSize, or at 0 when that is negative.
  // SCROLLBAR_SetNumItems, SCROLLBAR_SetPageSize and the scroll-state message write these fields
  // without re-clamping v.
  int32_t NumItems, v, PageSize;
  int32_t PressedPart;  // 0 none, 1 right/down arrow, 2 left/up arrow, 3 thumb
  int32_t RepeatStep;   // 0 = no auto-repeat
  // The value auto-repeat runs towards. OnTimer ends the repeat once v reaches or passes it.
  int32_t TargetValue;
  // Nonzero only while an auto-repeat timer exists.
  WM_HTIMER hTimer;
};

// Shortest thumb, in pixels, that GetPositionsFlat will lay out.
constexpr int kMinThumb = 4;
// First timer period after a press in an arrow or page area; each later repeat uses kRepeatDelay.
constexpr int kFirstDelay = 400;
constexpr int kRepeatDelay = 50;
// Message id PartnerUpdate sends to the parent, with the bar as hWinSrc.
constexpr int32_t kMsgInsideChanged = 37;

// Thickness of bars created with zero width and height.
int16_t DefaultWidth = 11;
constexpr std::array<GUI_COLOR, 3> kDefaultColors = {0x808080, 0xC0C0C0, 0x000000};
// Copied into each bar at creation, so SCROLLBAR_SetDefaultColor changes only bars created
// afterwards.
std::array<GUI_COLOR, 3> aDefaultColor = kDefaultColors;

// Locks the handle as a SCROLLBAR_Obj; callers that receive null return early.
SCROLLBAR_Obj* Obj(WM_HWIN h) { return WIDGET__Lock<SCROLLBAR_Obj>(h); }

// Layout of the flat skin: square arrows at both ends (shorter when the bar is short), a
// thumb whose length follows the page size, at least four pixels.
void GetPositionsFlat(WM_HWIN hObj, SCROLLBAR_POSITIONS* pPos) {
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p) {
    *pPos = {};
    return;
  }
  int len = WIDGET__GetXSize(&p->Widget), thick = WIDGET__GetYSize(&p->Widget);
  int arrow = thick;
  // Arrows are as long as the bar is thick unless that would not fit; len 20, thick 11 gives arrow
  // 10 and a shaft of 0.
  if (2 * arrow > len) arrow = len / 2;
  int shaft = len - 2 * arrow;
  // When everything fits (range <= 0), the thumb fills the shaft and cannot move.
  int thumb = shaft;
  int range = p->NumItems - p->PageSize;
  if (range > 0 && p->NumItems > 0) {
    // 64-bit product so that shaft * PageSize cannot overflow; shaft 100, PageSize 10, NumItems
    // 100 gives thumb 10.
    thumb = int(int64_t(shaft) * p->PageSize / p->NumItems);
    if (thumb < kMinThumb) thumb = kMinThumb;
    if (thumb > shaft) thumb = shaft;
  }
  int move = shaft - thumb;
  // Rounded to the nearest pixel: move 90, range 90, v 45 gives (4050 + 45) / 90 = 45.
  int off = (range > 0 && move > 0) ? int((int64_t(move) * p->v + range / 2) / range) : 0;
  // v may lie outside 0..range after an unclamped state change, so the offset is held inside the
  // shaft.
  if (off > move) off = move;
  if (off < 0) off = 0;
  // All positions are inclusive pixels; with arrow 0, x1_LeftArrow is -1, which PaintFlat takes as
  // no arrows.
  pPos->x1_LeftArrow = arrow - 1;
  pPos->x0_Thumb = arrow + off;
  pPos->x1_Thumb = arrow + off + thumb - 1;
  pPos->x0_RightArrow = len - arrow;
  pPos->x1 = len - 1;
  pPos->xSizeMoveable = move;
  pPos->ThumbSize = thumb;
}

// The flat skin: shaft in colour 1, the thumb in colour 0 with a frame, arrows as framed
// squares with a triangle in colour 2.
void PaintFlat(WM_HWIN hObj) {
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p) return;
  SCROLLBAR_POSITIONS pos;
  p->pSkin->pfGetPositions(hObj, &pos);
  // Locked again after the skin call, rather than keeping the earlier pointer.
  p = Obj(hObj);
  const WIDGET* w = &p->Widget;
  int thick = WIDGET__GetYSize(w);
  // The whole bar is filled with the shaft colour first; arrows and thumb are drawn over it.
  GUI_RECT r = {0, 0, int16_t(pos.x1), int16_t(thick - 1)};
  GUI_SetColor(p->aColor[1]);
  WIDGET__FillRectEx(w, &r);
  GUI_SetColor(WIDGET_COLOR_FRAME);
  if (pos.x1_LeftArrow >= 0) {
    GUI_RECT ra = {0, 0, int16_t(pos.x1_LeftArrow), int16_t(thick - 1)};
    WIDGET__DrawRectEx(w, &ra);
    GUI_RECT rb = {int16_t(pos.x0_RightArrow), 0, int16_t(pos.x1), int16_t(thick - 1)};
    WIDGET__DrawRectEx(w, &rb);
    int arrowLen = pos.x1_LeftArrow + 1;
    // Half the smaller of thickness and arrow length, less 2; thick 11 and arrowLen 11 give 3. No
    // triangle when an arrow is under 6 pixels.
    int size = (thick < arrowLen ? thick : arrowLen) / 2 - 2;
    if (size > 0) {
      GUI_SetColor(p->aColor[2]);
      int yc = (thick - 1) / 2;
      int xc = pos.x1_LeftArrow / 2;
      WIDGET__DrawTriangle(w, xc + size / 2, yc, size, -1);
      WIDGET__DrawTriangle(w, pos.x0_RightArrow + xc - size / 2, yc, size, +1);
    }
  }
  // A thumb that cannot move is not drawn, so a bar whose content fits shows only shaft and
  // arrows.
  if (pos.ThumbSize > 0 && pos.xSizeMoveable > 0) {
    GUI_RECT rt = {int16_t(pos.x0_Thumb), 0, int16_t(pos.x1_Thumb), int16_t(thick - 1)};
    GUI_SetColor(p->aColor[0]);
    WIDGET__FillRectEx(w, &rt);
    GUI_SetColor(WIDGET_COLOR_FRAME);
    WIDGET__DrawRectEx(w, &rt);
  }
  if (p->Widget.State & WIDGET_STATE_FOCUS) {
    GUI_RECT rf;
    WM_GetClientRect(&rf);
    GUI_SetColor(WIDGET_COLOR_FOCUS);
    GUI_DrawFocusRect(&rf, 0);
  }
}

// The only skin; SCROLLBAR_CreateUser gives it to every bar.
const SCROLLBAR_SKIN SkinFlat = {PaintFlat, GetPositionsFlat};

// Run on creation, deletion and width change: repaints the scroll partner and tells the parent
// that its inside area changed.
void PartnerUpdate(WM_HWIN hObj) {
  WM_HWIN hPartner = WM_GetScrollPartner(hObj);
  if (hPartner) WM_InvalidateWindow(hPartner);
  WM_HWIN hParent = WM_GetParent(hObj);
  if (hParent) {
    WM_MESSAGE msg{};
    msg.MsgId = kMsgInsideChanged;
    msg.hWinSrc = hObj;
    WM_SendMessage(hParent, &msg);
  }
}

// Clears hTimer and RepeatStep before deleting the timer, so a later timer message is ignored by
// OnTimer. Harmless when no timer runs.
void StopRepeat(WM_HWIN hObj) {
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p) return;
  WM_HTIMER hTimer = p->hTimer;
  p->hTimer = 0;
  p->RepeatStep = 0;
  if (hTimer) WM_DeleteTimer(hTimer);
}

// One repeat tick: step +10 from v 0 towards target 35 gives 10, 20, 30, 40; at 40 >= 35, v is set
// to 35 and the repeat stops.
void OnTimer(WM_HWIN hObj) {
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p || !p->hTimer) return;
  int step = p->RepeatStep;
  SCROLLBAR_AddValue(hObj, step);
  p = Obj(hObj);
  if (!p) return;
  if ((step > 0 && p->v >= p->TargetValue) || (step < 0 && p->v <= p->TargetValue) || step == 0) {
    p->v = p->TargetValue;
    StopRepeat(hObj);
    WM_InvalidateWindow(hObj);
  } else {
    WM_RestartTimer(p->hTimer, kRepeatDelay);
  }
}

// Runs for each pressed touch report. It sorts the point along the bar into arrow, page area or
// thumb, computes a new value, starts or stops auto-repeat, captures the pointer, then applies the
// value.
void OnPressed(WM_HWIN hObj, const GUI_PID_STATE* pState) {
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p) return;
  SCROLLBAR_POSITIONS pos;
  p->pSkin->pfGetPositions(hObj, &pos);
  p = Obj(hObj);
  // Vertical bars measure along y.
  int x = (p->Widget.State & WIDGET_STATE_VERTICAL) ? pState->y : pState->x;
  int r = pos.xSizeMoveable, s = pos.ThumbSize, a = pos.x1_LeftArrow;
  int range = p->NumItems - p->PageSize;
  // The value for the thumb centred under the pointer; only a bar with room for the thumb
  // to move has one (no division by a zero range).
  auto posValue = [&]() { return GUI__DivideRound(range * (x - s / 2 - 1 - a), r); };
  int v = p->v;
  // Once the thumb is held, every later report drags it, wherever the pointer is, and any repeat
  // is stopped.
  if (p->PressedPart == 3) {
    StopRepeat(hObj);
    p = Obj(hObj);
    if (r >= 1) v = posValue();
  } else {
    int step = 0;
    if (x <= a) {
      step = -1;
      // The arrow steps by 1 only on the first report for that arrow; later reports leave stepping
      // to the timer.
      if (p->PressedPart != 2) {
        StopRepeat(hObj);
        p = Obj(hObj);
        v -= 1;
        p->PressedPart = 2;
      }
    } else if (x < pos.x0_Thumb) {
      // Page areas move v by PageSize on every report while pressed there.
      step = -p->PageSize;
      v -= p->PageSize;
    } else if (x <= pos.x1_Thumb) {
      p->PressedPart = 3;
      if (r >= 1) v = posValue();
    } else if (x < pos.x0_RightArrow) {
      step = p->PageSize;
      v += p->PageSize;
    } else {
      step = 1;
      if (p->PressedPart != 1) {
        StopRepeat(hObj);
        p = Obj(hObj);
        v += 1;
        p->PressedPart = 1;
      }
    }
    // Paging stops where the thumb reaches the pointer. With no room to move, the target is 0, or
    // NumItems - 1 after the right/down arrow.
    p->TargetValue = r >= 1 ? posValue() : (p->PressedPart == 1 ? p->NumItems - 1 : 0);
    // A running timer is kept, so holding a page area does not restart the first delay; a thumb
    // press (step 0) stops it.
    if (step && !p->hTimer) {
      p->RepeatStep = step;
      WM_HTIMER hTimer = WM_CreateTimer(hObj, 0, kFirstDelay);
      if ((p = Obj(hObj))) p->hTimer = hTimer;
    } else if (!step && p->hTimer) {
      StopRepeat(hObj);
    }
  }
  // Capture keeps the release coming to this bar even if the pointer leaves it.
  WM_SetCapture(hObj, 1);
  // SetValue clamps v and notifies only when it changes.
  SCROLLBAR_SetValue(hObj, v);
  p = Obj(hObj);
  // The press state and WM_NOTE_CLICKED come only with the first report of a press.
  if (p && !(p->Widget.State & WIDGET_STATE_PRESSED)) {
    WIDGET_OrState(hObj, WIDGET_STATE_PRESSED);
    if (WIDGET__IsVisible(hObj)) WM_NotifyParent(hObj, WM_NOTE_CLICKED);
  }
}

// Ends a press: clears the pressed state, stops repeat, forgets the pressed part and notifies
// WM_NOTE_RELEASED. Ignored when no press is active.
void OnReleased(WM_HWIN hObj) {
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p || !(p->Widget.State & WIDGET_STATE_PRESSED)) return;
  WIDGET_AndState(hObj, WIDGET_STATE_PRESSED);
  StopRepeat(hObj);
  if ((p = Obj(hObj))) p->PressedPart = 0;
  if (WIDGET__IsVisible(hObj)) WM_NotifyParent(hObj, WM_NOTE_RELEASED);
}

void Callback(WM_MESSAGE* pMsg) {
  WM_HWIN hObj = pMsg->hWin;
  SCROLLBAR_Obj* p = WIDGET__LockMsg<SCROLLBAR_Obj>(pMsg);
  if (!p) return;
  switch (pMsg->MsgId) {
    case WM_MSG_DELETE:
      StopRepeat(hObj);
      PartnerUpdate(hObj);
      break;
    case WM_MSG_KEY: {
      const WM_KEY_INFO* pKey = WIDGET__KeyInfo(pMsg);
      // Keys are acted on only while pressed; releases and other keys go on to the default
      // handling at the end.
      if (pKey && pKey->PressedCnt > 0) {
        switch (pKey->Key) {
          case 16:
          case 17:
            SCROLLBAR_Dec(hObj);
            return;
          case 18:
          case 19:
            SCROLLBAR_Inc(hObj);
            return;
          case 33:
            // Key 33 adds a page and key 34 subtracts one, both through SCROLLBAR_AddValue, which
            // clamps.
            SCROLLBAR_AddValue(hObj, p->PageSize);
            return;
          case 34:
            SCROLLBAR_AddValue(hObj, -p->PageSize);
            return;
          default:
            break;
        }
      }
      break;
    }
    case WM_MSG_PAINT:
      p->pSkin->pfPaint(hObj);
      return;
    case WM_MSG_GET_SCROLL_STATE: {
      auto* pState = static_cast<WM_SCROLL_STATE*>(const_cast<void*>(pMsg->Data.p));
      if (pState) *pState = {p->NumItems, p->v, p->PageSize};
      return;
    }
    case WM_MSG_SET_SCROLL_STATE: {
      const auto* pState = static_cast<const WM_SCROLL_STATE*>(pMsg->Data.p);
      // Fields are copied unclamped; a repaint and WM_NOTE_VALUE_CHANGED happen only when some
      // field differs.
      if (pState && (pState->NumItems != p->NumItems || pState->v != p->v || pState->PageSize != p->PageSize)) {
        p->NumItems = pState->NumItems;
        p->v = pState->v;
        p->PageSize = pState->PageSize;
        WM_InvalidateWindow(hObj);
        WM_NotifyParent(hObj, WM_NOTE_VALUE_CHANGED);
      }
      return;
    }
    case WM_MSG_TIMER:
      OnTimer(hObj);
      return;
    case WM_MSG_PID_TOUCH: {
      const GUI_PID_STATE* pState = WIDGET__PIDState(pMsg);
      if (pState) {
        if (pState->Pressed)
          OnPressed(hObj, pState);
        else
          OnReleased(hObj);
      }
      return;
    }
    default:
      break;
  }
  // Deletion, unhandled keys and other messages reach WM_DefaultProc only when WIDGET_HandleActive
  // returns nonzero.
  if (WIDGET_HandleActive(hObj, pMsg)) WM_DefaultProc(pMsg);
}

}  // namespace

WM_HWIN SCROLLBAR_CreateUser(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, uint32_t winFlags, int exFlags,
                             int id, int numExtraBytes) {
  GUI_LockGuard lock;
  if (numExtraBytes < 0) numExtraBytes = 0;
  // Zero width and height place the bar inside the parent's inside rectangle: inside 0..199 by
  // 0..99 with width 11 gives a vertical bar at x0 189, 11 by 100.
  if (xSize == 0 && ySize == 0) {
    GUI_RECT r;
    WM_GetInsideRectEx(hParent, &r);
    int w = DefaultWidth;
    if (exFlags & SCROLLBAR_CF_VERTICAL) {
      x0 = r.x1 - w + 1;
      y0 = r.y0;
      xSize = w;
      ySize = r.y1 - r.y0 + 1;
    } else {
      x0 = r.x0;
      y0 = r.y1 - w + 1;
      xSize = r.x1 - r.x0 + 1;
      ySize = w;
    }
  }
  // Bars with the attach ids are focusable only if exFlags asks; any other id is always focusable.
  uint16_t state = (id == GUI_ID_HSCROLL || id == GUI_ID_VSCROLL)
                       ? uint16_t(exFlags & (SCROLLBAR_CF_VERTICAL | WIDGET_STATE_FOCUSABLE))
                       : uint16_t((exFlags & SCROLLBAR_CF_VERTICAL) | WIDGET_STATE_FOCUSABLE);
  WM_HWIN h = WM_CreateWindowAsChild(x0, y0, xSize, ySize, hParent, winFlags, Callback,
                                     int(sizeof(SCROLLBAR_Obj) - sizeof(WM_Obj)) + numExtraBytes);
  if (!h) {
    GUI_ErrorOut("SCROLLBAR:\nSCROLLBAR_Create failed");
    return 0;
  }
  auto* p = static_cast<SCROLLBAR_Obj*>(GUI_ALLOC_h2p(h));
  WIDGET__Init(&p->Widget, id, state);
  p->Widget.DebugId = SCROLLBAR_Obj::kTag;
  for (int i = 0; i < 3; ++i) p->aColor[i] = aDefaultColor[i];
  p->pSkin = &SkinFlat;
  // A new bar has 100 items, value 0 and page 10, so its thumb is a tenth of the shaft.
  p->NumItems = 100;
  p->v = 0;
  p->PageSize = 10;
  WM_InvalidateWindow(h);
  PartnerUpdate(h);
  return h;
}
WM_HWIN SCROLLBAR_CreateEx(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, uint32_t winFlags, int exFlags,
                           int id) {
  return SCROLLBAR_CreateUser(x0, y0, xSize, ySize, hParent, winFlags, exFlags, id, 0);
}
WM_HWIN SCROLLBAR_Create(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, int id, uint32_t winFlags, int barFlags) {
  return SCROLLBAR_CreateUser(x0, y0, xSize, ySize, hParent, winFlags, barFlags, id, 0);
}
// Item coordinates are offset by x0, y0; the callback argument is not used.
WM_HWIN SCROLLBAR_CreateIndirect(const GUI_DIALOG_ITEM* pItem, WM_HWIN hParent, int x0, int y0, WM_CALLBACK*) {
  return SCROLLBAR_CreateUser(pItem->x0 + x0, pItem->y0 + y0, pItem->xSize, pItem->ySize, hParent, 0, pItem->Flags,
                              pItem->Id, int(pItem->NumExtraBytes));
}
// Zero size triggers automatic placement. The direction picks the id, then the parent gets
// WM_NOTE_SCROLLBAR_ADDED.
WM_HWIN SCROLLBAR_CreateAttached(WM_HWIN hParent, int barFlags) {
  GUI_LockGuard lock;
  WM_HWIN h = (barFlags & SCROLLBAR_CF_VERTICAL)
                  ? SCROLLBAR_CreateUser(0, 0, 0, 0, hParent, 0x58A, barFlags, GUI_ID_VSCROLL, 0)
                  : SCROLLBAR_CreateUser(0, 0, 0, 0, hParent, 0x38A, barFlags, GUI_ID_HSCROLL, 0);
  if (h) WM_NotifyParent(h, WM_NOTE_SCROLLBAR_ADDED);
  return h;
}

void SCROLLBAR_SetValue(WM_HWIN hObj, int v) {
  GUI_LockGuard lock;
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p) return;
  // NumItems 100 and PageSize 10 give max 90, so 120 becomes 90; a page larger than the item count
  // gives max 0.
  int max = p->NumItems - p->PageSize;
  if (max < 0) max = 0;
  if (v > max) v = max;
  if (v < 0) v = 0;
  if (v == p->v) return;
  p->v = v;
  WM_InvalidateWindow(hObj);
  WM_NotifyParent(hObj, WM_NOTE_VALUE_CHANGED);
}
void SCROLLBAR_AddValue(WM_HWIN hObj, int add) {
  GUI_LockGuard lock;
  SCROLLBAR_Obj* p = Obj(hObj);
  // The sum is widened to 64 bits and capped at INT32_MAX; SetValue then clamps it to the range.
  if (p) SCROLLBAR_SetValue(hObj, int(int64_t(p->v) + add > INT32_MAX ? INT32_MAX : p->v + int64_t(add)));
}
void SCROLLBAR_Inc(WM_HWIN hObj) { SCROLLBAR_AddValue(hObj, 1); }
void SCROLLBAR_Dec(WM_HWIN hObj) { SCROLLBAR_AddValue(hObj, -1); }
int SCROLLBAR_GetValue(WM_HWIN hObj) {
  GUI_LockGuard lock;
  SCROLLBAR_Obj* p = Obj(hObj);
  return p ? p->v : 0;
}
void SCROLLBAR_SetNumItems(WM_HWIN hObj, int numItems) {
  GUI_LockGuard lock;
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p || p->NumItems == numItems) return;
  p->NumItems = numItems;
  WM_InvalidateWindow(hObj);
}
void SCROLLBAR_SetPageSize(WM_HWIN hObj, int pageSize) {
  GUI_LockGuard lock;
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p || p->PageSize == pageSize) return;
  p->PageSize = pageSize;
  WM_InvalidateWindow(hObj);
}
// Page size and item count are set before the value, so the value is clamped against the new
// range.
void SCROLLBAR_SetState(WM_HWIN hObj, const WM_SCROLL_STATE* pState) {
  GUI_LockGuard lock;
  if (!pState) return;
  SCROLLBAR_SetPageSize(hObj, pState->PageSize);
  SCROLLBAR_SetNumItems(hObj, pState->NumItems);
  SCROLLBAR_SetValue(hObj, pState->v);
}
// Returns the previous colour, or 0 for a bad handle or an index outside 0..2.
GUI_COLOR SCROLLBAR_SetColor(WM_HWIN hObj, int index, GUI_COLOR color) {
  GUI_LockGuard lock;
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p || index < 0 || index > 2) return 0;
  GUI_COLOR old = p->aColor[index];
  if (old != color) {
    p->aColor[index] = color;
    WM_InvalidateWindow(hObj);
  }
  return old;
}
void SCROLLBAR_SetWidth(WM_HWIN hObj, int width) {
  GUI_LockGuard lock;
  if (!Obj(hObj)) return;
  WIDGET_SetWidth(hObj, width);
  PartnerUpdate(hObj);
}
int SCROLLBAR_GetDefaultWidth() { return DefaultWidth; }
// Only bars created later with zero size use it; the value is cut to 16 bits.
int SCROLLBAR_SetDefaultWidth(int width) {
  GUI_LockGuard lock;
  int old = DefaultWidth;
  DefaultWidth = int16_t(width);
  return old;
}
GUI_COLOR SCROLLBAR_SetDefaultColor(GUI_COLOR color, unsigned index) {
  GUI_LockGuard lock;
  if (index > 2) return 0;
  GUI_COLOR old = aDefaultColor[index];
  aDefaultColor[index] = color;
  return old;
}
// pPos is left untouched when the handle or pPos is invalid.
void SCROLLBAR_GetPositions(WM_HWIN hObj, SCROLLBAR_POSITIONS* pPos) {
  GUI_LockGuard lock;
  SCROLLBAR_Obj* p = Obj(hObj);
  if (!p || !pPos) return;
  p->pSkin->pfGetPositions(hObj, pPos);
}
namespace {
// Switching on shows an existing bar or creates one; switching off hides it and marks it for
// deletion. Returns 1 only if the bar existed before the call.
int SetScrollbar(WM_HWIN hWin, int onOff, int id, int barFlags) {
  GUI_LockGuard lock;
  if (!hWin) return 0;
  WM_HWIN h = WM_GetDialogItem(hWin, id);
  if (onOff) {
    if (h) {
      // Clearing the pending deletion revives a bar switched off but not yet deleted.
      if (WM_Obj* p = WM_H2P(h)) p->Status &= ~WM_STATUS_DELETE_PENDING;
      WM_ShowWindow(h);
    } else {
      SCROLLBAR_CreateAttached(hWin, barFlags);
    }
  } else if (h) {
    WM_HideWindow(h);
    WM_MarkForDeletion(h);
  }
  return h ? 1 : 0;
}
}  // namespace

int WM_SetScrollbarH(WM_HWIN hWin, int onOff) { return SetScrollbar(hWin, onOff, GUI_ID_HSCROLL, 0); }
int WM_SetScrollbarV(WM_HWIN hWin, int onOff) {
  return SetScrollbar(hWin, onOff, GUI_ID_VSCROLL, SCROLLBAR_CF_VERTICAL);
}
int SCROLLBAR_GetUserData(WM_HWIN hObj, void* pDest, int size) {
  return WIDGET__GetUserDataOf<SCROLLBAR_Obj>(hObj, pDest, size);
}
int SCROLLBAR_SetUserData(WM_HWIN hObj, const void* pSrc, int size) {
  return WIDGET__SetUserDataOf<SCROLLBAR_Obj>(hObj, pSrc, size);
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the default
// colours and width.
const StateReset g_stateReset([] {
  aDefaultColor = kDefaultColors;
  DefaultWidth = 11;
});
}  // namespace
