// TEXT widget: a static text drawn into the widget's inside rectangle with alignment and
// wrap mode, on the parent's background unless it has a background colour of its own.
#include "gui/GUI_Private.h"
#include "gui/draw/GUI_Draw.h"
#include "gui/widgets/Widget_Intern.h"

namespace {

// Any BkColor above 0xFFFFFF (GUI_INVALID_COLOR at creation) means no own background; hText holds
// a copy of the text, or 0 for none.
struct TEXT_Obj {
  static constexpr uint32_t kTag = WIDGET_TAG('T', 'E', 'X', 'T');
  static constexpr const char* kLockError = "TEXT:\nWrong handle type or Object not init'ed in TEXT_LockH()";
  WIDGET Widget;
  const GUI_FONT* pFont;
  GUI_COLOR TextColor;
  GUI_COLOR BkColor;
  int32_t WrapMode;
  GUI_HMEM hText;
  int16_t Align;
};

// Clears with its own background only when it has one, then draws the text transparently into the
// inside rectangle.
void Paint(WM_HWIN hObj) {
  TEXT_Obj* p = WIDGET__Lock<TEXT_Obj>(hObj);
  if (!p) return;
  GUI_SetColor(p->TextColor);
  GUI_SetFont(p->pFont);
  if (p->BkColor <= 0xFFFFFF) {
    GUI_SetBkColor(p->BkColor);
    GUI_Clear();
  }
  if (p->hText) {
    GUI_RECT r;
    WIDGET__GetInsideRect(&p->Widget, &r);
    int align = p->Align, wrap = p->WrapMode;
    const char* s = static_cast<const char*>(GUI_ALLOC__h2p(p->hText));
    GUI_SetTextMode(GUI_TEXTMODE_TRANS);
    GUI_DispStringInRectWrap(s, &r, align, wrap);
  }
}

void Callback(WM_MESSAGE* pMsg) {
  WM_HWIN hObj = pMsg->hWin;
  TEXT_Obj* p = WIDGET__LockMsg<TEXT_Obj>(pMsg);
  if (!p) return;
  // Each message first passes WIDGET_HandleActive; a zero result ends handling.
  if (!WIDGET_HandleActive(hObj, pMsg)) return;
  switch (pMsg->MsgId) {
    case WM_MSG_PAINT:
      Paint(hObj);
      return;
    case WM_MSG_PID_TOUCH: {
      WIDGET__NotifyTouch(hObj, WIDGET__PIDState(pMsg));
      return;
    }
    case WM_MSG_DELETE: {
      p = WIDGET__Lock<TEXT_Obj>(hObj);
      // The handle is cleared before the memory is freed, then the default handling follows.
      GUI_HMEM hText = p->hText;
      p->hText = 0;
      GUI_ALLOC_Free(hText);
      break;
    }
    default:
      break;
  }
  WM_DefaultProc(pMsg);
}

}  // namespace

WM_HWIN TEXT_CreateUser(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, uint32_t winFlags, int exFlags, int id,
                        const char* pText, int numExtraBytes) {
  GUI_LockGuard lock;
  if (numExtraBytes < 0) numExtraBytes = 0;
  // Always created transparent, since a new widget has no background of its own.
  WM_HWIN h = WM_CreateWindowAsChild(x0, y0, xSize, ySize, hParent, winFlags | WM_STATUS_TRANSPARENT, Callback,
                                     int(sizeof(TEXT_Obj) - sizeof(WM_Obj)) + numExtraBytes);
  if (!h) {
    GUI_ErrorOut("TEXT:\nTEXT_CreateUser() failed");
    return 0;
  }
  GUI_HMEM hText = 0;
  if (pText) GUI__SetText(&hText, pText);  // without memory the widget is made without text
  auto* p = static_cast<TEXT_Obj*>(GUI_ALLOC_h2p(h));
  WIDGET__Init(&p->Widget, id, 0);
  p->Widget.DebugId = TEXT_Obj::kTag;
  p->pFont = &GUI_FontProp13;
  p->TextColor = 0x000000;
  p->BkColor = GUI_INVALID_COLOR;
  p->WrapMode = GUI_WRAPMODE_NONE;
  p->hText = hText;
  // The creation flags serve as the alignment.
  p->Align = int16_t(exFlags);
  WM_InvalidateWindow(h);
  return h;
}
WM_HWIN TEXT_CreateEx(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, uint32_t winFlags, int exFlags, int id,
                      const char* pText) {
  return TEXT_CreateUser(x0, y0, xSize, ySize, hParent, winFlags, exFlags, id, pText, 0);
}
WM_HWIN TEXT_Create(int x0, int y0, int xSize, int ySize, int id, uint32_t flags, const char* s, int align) {
  // Created with no parent (0).
  return TEXT_CreateUser(x0, y0, xSize, ySize, 0, flags, align, id, s, 0);
}
WM_HWIN TEXT_CreateAsChild(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, int id, uint32_t flags,
                           const char* s, int align) {
  return TEXT_CreateUser(x0, y0, xSize, ySize, hParent, flags, align, id, s, 0);
}
WM_HWIN TEXT_CreateIndirect(const GUI_DIALOG_ITEM* pItem, WM_HWIN hParent, int x0, int y0, WM_CALLBACK*) {
  // The item's name is the text, and the widget is always shown.
  return TEXT_CreateUser(pItem->x0 + x0, pItem->y0 + y0, pItem->xSize, pItem->ySize, hParent, WM_CF_SHOW,
                         pItem->Flags, pItem->Id, pItem->pName, int(pItem->NumExtraBytes));
}

namespace {

// Where the widget's pixels differ between showing text a and text b (window coordinates);
// false when they do not.
bool TextChange(WM_HWIN hObj, const char* a, const char* b, GUI_RECT* pBox) {
  TEXT_Obj* p = WIDGET__Lock<TEXT_Obj>(hObj);
  if (!p) return false;
  GUI_RECT r;
  WIDGET__GetInsideRect(&p->Widget, &r);
  // The widget's font is selected only for the measurement, then the previous font is restored.
  const GUI_FONT* previous = GUI_SetFont(p->pFont);
  const bool any = GUI__GetStringInRectChange(a, b, &r, p->Align, p->WrapMode, pBox);
  GUI_SetFont(previous);
  return any;
}

}  // namespace

// Returns 0 when the text was set or is unchanged, and 1 for a bad handle or a failed copy, in
// which case the old text stays. A null s removes the text.
int TEXT_SetText(WM_HWIN hObj, const char* s) {
  GUI_LockGuard lock;
  TEXT_Obj* p = WIDGET__Lock<TEXT_Obj>(hObj);
  if (!p) return 1;
  GUI_HMEM hText = p->hText;
  const char* pOld = hText ? static_cast<const char*>(GUI_ALLOC_h2p(hText)) : "";
  // Equal text is skipped, except "" on a widget with no text, which still stores an empty copy.
  if (GUI__strcmp(pOld, s ? s : "") == 0 && (hText || !s)) return 0;
  // Without a background of its own the widget shows its parent where its text is not: only
  // where the old text and the new one differ is drawn anew (the rest shows the same).
  const bool own = p->BkColor <= 0xFFFFFF;
  GUI_RECT box{0, 0, -1, -1};
  // The changed area is measured against the old text before its memory is replaced or freed.
  const bool changed = !own && TextChange(hObj, pOld, s, &box);
  if (!s) {
    GUI_ALLOC_Free(hText);
    WIDGET__Lock<TEXT_Obj>(hObj)->hText = 0;
  } else if (!GUI__SetText(&hText, s)) {
    return 1;
  } else {
    WIDGET__Lock<TEXT_Obj>(hObj)->hText = hText;
  }
  if (own) {
    WM_InvalidateWindow(hObj);
  } else if (changed) {
    WM_InvalidateRect(hObj, &box);
  }
  return 0;
}

namespace {
template <class F>
void SetAndInvalidate(WM_HWIN hObj, F change) {
  GUI_LockGuard lock;
  TEXT_Obj* p = WIDGET__Lock<TEXT_Obj>(hObj);
  if (p && change(p)) WM_InvalidateWindow(hObj);
}
}  // namespace

void TEXT_SetFont(WM_HWIN hObj, const GUI_FONT* pFont) {
  SetAndInvalidate(hObj, [pFont](TEXT_Obj* p) { return p->pFont != pFont ? (p->pFont = pFont, true) : false; });
}
void TEXT_SetTextColor(WM_HWIN hObj, GUI_COLOR color) {
  SetAndInvalidate(hObj, [color](TEXT_Obj* p) { return p->TextColor != color ? (p->TextColor = color, true) : false; });
}
void TEXT_SetTextAlign(WM_HWIN hObj, int align) {
  SetAndInvalidate(hObj, [align](TEXT_Obj* p) { return p->Align != align ? (p->Align = int16_t(align), true) : false; });
}
void TEXT_SetBkColor(WM_HWIN hObj, GUI_COLOR color) {
  GUI_LockGuard lock;
  TEXT_Obj* p = WIDGET__Lock<TEXT_Obj>(hObj);
  if (!p || p->BkColor == color) return;
  p->BkColor = color;
  // Without its own background, the window is marked as having transparency, so the parent shows
  // through; with one, the mark is removed.
  if (color > 0xFFFFFF)
    WM_SetHasTrans(hObj);
  else
    WM_ClrHasTrans(hObj);
  WM_InvalidateWindow(hObj);
}
// Computes the text's rectangle under the current font and alignment, then shifts it by the origin
// WM_GetWindowRectEx reports. Returns 1 for a bad handle or null pRect.
int TEXT_GetTextRect(WM_HWIN hObj, GUI_RECT* pRect) {
  GUI_LockGuard lock;
  TEXT_Obj* p = WIDGET__Lock<TEXT_Obj>(hObj);
  if (!p || !pRect) return 1;
  GUI_RECT inside;
  WIDGET__GetInsideRect(&p->Widget, &inside);
  const GUI_FONT* font = p->pFont;
  const int align = p->Align;
  const GUI_HMEM hText = p->hText;
  const char* s = hText ? static_cast<const char*>(GUI_ALLOC_h2p(hText)) : "";
  const GUI_FONT* previous = GUI_SetFont(font);
  GUI__CalcTextRect(s, &inside, pRect, align);
  GUI_SetFont(previous);
  GUI_RECT window;
  WM_GetWindowRectEx(hObj, &window);
  pRect->x0 = int16_t(pRect->x0 + window.x0);
  pRect->x1 = int16_t(pRect->x1 + window.x0);
  pRect->y0 = int16_t(pRect->y0 + window.y0);
  pRect->y1 = int16_t(pRect->y1 + window.y0);
  return 0;
}
int TEXT_GetUserData(WM_HWIN hObj, void* pDest, int size) {
  return WIDGET__GetUserDataOf<TEXT_Obj>(hObj, pDest, size);
}
int TEXT_SetUserData(WM_HWIN hObj, const void* pSrc, int size) {
  return WIDGET__SetUserDataOf<TEXT_Obj>(hObj, pSrc, size);
}
