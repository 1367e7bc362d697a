// GRAPH widget: a window in a background colour with up to four curves, each a data object
// of at most 500 16-bit points drawn as a line in its colour, one point per pixel column
// from the left of the data area (the newest points when there are more than columns). A
// point's value is its height in pixels above the bottom of the data area; GRAPH_NO_VALUE
// leaves a gap. The curves are clipped to the data area, which borders set by the owner keep
// clear of the window's edges; the owner's paint hook draws what the graph does not (legend,
// labels, in the borders), before and after the curves.
//
// A graph may keep its picture in a memory device of its own: a paint then draws the picture
// there only when something in it changed and copies the device; when new points only moved
// the curves to the left, the picture moves along and only what did not move with them is
// drawn anew. When the owner's last stage leaves the data area alone and nothing else lies over
// it, the move may be made on the display itself: the data area's pixels there move along, the
// parts that did not move with the curves are drawn there directly, and the window is not
// painted (its kept picture is drawn anew at its next paint).
#include <algorithm>
#include <iterator>

#include "gui/GUI_Private.h"
#include "gui/draw/GUI_Draw.h"
#include "gui/memdev/GUI_Memdev.h"
#include "gui/widgets/Widget_Intern.h"
#include "gui/wm/WM_Intern.h"

namespace {

struct GRAPH_Obj {
  static constexpr uint32_t kTag = WIDGET_TAG('G', 'R', 'A', 'P');
  static constexpr const char* kLockError = "GRAPH:\nWrong handle type or Object not init'ed in GRAPH_LockH()";
  WIDGET Widget;
  GUI_COLOR BkColor;
  GRAPH_USER_DRAW* pfUserDraw;
  GRAPH_DATA_Handle ahData[GRAPH_MAX_CURVES];   // 0: free place
  int16_t aBorder[4];   // left, top, right, bottom: room outside the data area
  // The kept picture: a device over the window (0: none, or the graph draws directly).
  GUI_MEMDEV_Handle hPicture;
  uint8_t KeepPicture;
  uint8_t PictureValid;    // the device holds the picture as the graph drew it last
  uint8_t ValuesChanged;   // points changed since (the picture is drawn anew)
  // Of the points changed since: only new ones moved in (no curve was set or recoloured).
  uint8_t OnlyMoved;
  // The display showed the window as its last paint drew it when the points began to change
  // (the window was valid), and nothing but the graph's own invalidation for the new points
  // made it invalid since.
  uint8_t ShownClean;
  uint8_t OwnInvalidation;  // the graph is invalidating its data area for new points
  uint8_t MoveOnDisplay;    // the owner's last stage draws nothing in the data area
};

// A curve: a ring of at most 500 points, the oldest at `First`.
constexpr uint32_t kDataTag = WIDGET_TAG('G', 'D', 'Y', 'T');
struct GRAPH_DATA_Obj {
  uint32_t Tag;
  GUI_COLOR Color;
  WM_HWIN hGraph;          // the graph it is attached to, 0 = none
  int16_t MaxNumItems;
  int16_t NumItems;
  int16_t First;
  int16_t aValue[GRAPH_MAX_POINTS];
};

GRAPH_Obj* Obj(WM_HWIN h) { return WIDGET__Lock<GRAPH_Obj>(h); }

// The inside of the frame less the borders.
void DataRect(GRAPH_Obj* p, GUI_RECT* r) {
  WIDGET__GetInsideRect(&p->Widget, r);
  r->x0 = int16_t(r->x0 + p->aBorder[0]);
  r->y0 = int16_t(r->y0 + p->aBorder[1]);
  r->x1 = int16_t(r->x1 - p->aBorder[2]);
  r->y1 = int16_t(r->y1 - p->aBorder[3]);
}

GRAPH_DATA_Obj* Data(GRAPH_DATA_Handle h) {
  if (!h) return nullptr;
  auto* p = static_cast<GRAPH_DATA_Obj*>(GUI_ALLOC_h2p(h));
  if (!p || p->Tag != kDataTag) {
    GUI_ErrorOut("GRAPH_DATA:\nWrong handle type in GRAPH_DATA_YT_LockH()");
    return nullptr;
  }
  return p;
}

int16_t Point(const GRAPH_DATA_Obj* d, int i) { return d->aValue[(d->First + i) % d->MaxNumItems]; }

// Points of a curve changed (`moved`: a new point moved in): the graph's data area draws anew
// (the curves stay inside it; what the paint hook draws in the borders does not depend on them).
void InvalidateOwner(const GRAPH_DATA_Obj* d, bool moved) {
  if (!d->hGraph || !WM_IsWindow(d->hGraph)) return;
  GRAPH_Obj* p = Obj(d->hGraph);
  if (!p) return;
  if (!p->ValuesChanged) {
    const WM_Obj* w = WM_H2P(d->hGraph);
    p->ShownClean = w && (w->Status & WM_STATUS_VISIBLE) && !(w->Status & WM__INVALID_BITS) ? 1 : 0;
    p->OnlyMoved = moved ? 1 : 0;
  } else if (!moved) {
    p->OnlyMoved = 0;
  }
  p->ValuesChanged = 1;
  GUI_RECT area;
  DataRect(p, &area);
  p->OwnInvalidation = 1;
  WM_InvalidateRect(d->hGraph, &area);
  if ((p = Obj(d->hGraph))) p->OwnInvalidation = 0;
}

// Something else than the points changed: a kept picture is drawn anew whole.
void PictureChanged(GRAPH_Obj* p) { p->PictureValid = 0; }

// The curve as lines between neighbouring points; a single point between gaps is a dot. Only
// the points whose lines can reach the clip rectangle are drawn (a line between neighbours
// covers their two columns and the rows between their heights), all of them within one pass
// over the window's visible rectangles.
void DrawCurve(GRAPH_DATA_Handle h, const GUI_RECT& area) {
  const GRAPH_DATA_Obj* d = Data(h);
  if (!d || d->NumItems == 0) return;
  GUI_SetColor(d->Color);
  const int columns = area.x1 - area.x0 + 1;
  const int skip = std::max(0, d->NumItems - columns);
  GUI_RECT clip;
  GUI_GetClipRectWin(&clip);
  const int first = std::max(skip, skip + clip.x0 - area.x0 - 1);
  const int last = std::min<int>(d->NumItems - 1, skip + clip.x1 - area.x0 + 1);
  if (first > last) return;
  const int xOff = GUI_pContext->xOff, yOff = GUI_pContext->yOff;
  const GUI_RECT reach{static_cast<int16_t>(xOff + area.x0 + (first - skip)), static_cast<int16_t>(yOff + area.y0),
                       static_cast<int16_t>(xOff + area.x0 + (last - skip)), static_cast<int16_t>(yOff + area.y1)};
  GUI_LockGuard lock;
  for (int ok = WM__IterateStart(&reach); ok; ok = WM__IterateNext()) {
    GUI_GetClipRectWin(&clip);
    bool havePrev = false;
    int px = 0, py = 0;
    for (int i = first; i <= last; ++i) {
      const int16_t v = Point(d, i);
      if (v == GRAPH_NO_VALUE) {
        havePrev = false;
        continue;
      }
      const int x = area.x0 + (i - skip), y = area.y1 - v;
      const bool nextValid = i + 1 < d->NumItems && Point(d, i + 1) != GRAPH_NO_VALUE;
      if (havePrev) {
        if (std::max(py, y) >= clip.y0 && std::min(py, y) <= clip.y1) GUI__DrawLine(px + xOff, py + yOff, x + xOff, y + yOff, nullptr);
      } else if (!nextValid) {
        GUI_pContext->pLCD_HL->pfDrawPixel(x + xOff, y + yOff);
      }
      havePrev = true;
      px = x;
      py = y;
    }
  }
}

// The graph as it paints: the background, the owner's first stage, the curves, the frame and,
// unless `last` is false, the owner's last stage. The frame is left out when the caller held
// the drawing to a rectangle inside it.
void Paint(WM_HWIN hObj, bool last = true) {
  GRAPH_Obj* p = Obj(hObj);
  if (!p) return;
  GUI_SetBkColor(p->BkColor);
  GUI_Clear();
  GUI_RECT area;
  DataRect(p, &area);
  if (GRAPH_USER_DRAW* pf = p->pfUserDraw) pf(hObj, GRAPH_DRAW_FIRST);
  // The curves stay in the data area, within what the caller limited the drawing to.
  GUI_RECT curves = area;
  const GUI_RECT* pOldClip = GUI_pContext->WM_pUserClipRect;
  if (!pOldClip || GUI__IntersectRects(&curves, &area, pOldClip)) {
    WM_SetUserClipRect(&curves);
    for (int i = 0; i < GRAPH_MAX_CURVES; ++i) {
      p = Obj(hObj);
      if (p && p->ahData[i]) DrawCurve(p->ahData[i], area);
    }
    WM_SetUserClipRect(pOldClip);
  }
  p = Obj(hObj);
  GUI_RECT inside;
  if (p) WIDGET__GetInsideRect(&p->Widget, &inside);
  if (p && (!pOldClip || pOldClip->x0 < inside.x0 || pOldClip->y0 < inside.y0 || pOldClip->x1 > inside.x1 ||
            pOldClip->y1 > inside.y1)) {
    WIDGET__EFFECT_DrawDown(&p->Widget);
  }
  p = Obj(hObj);
  if (last && p && p->pfUserDraw) p->pfUserDraw(hObj, GRAPH_DRAW_LAST);
}

// Draws the picture, or the parts of it in pParts (n rectangles, window coordinates), into the
// kept device, as a paint of the whole window would draw it there, whatever covers the window:
// all but the owner's last stage, which a paint draws over the copy of the device. The device
// is selected once for all parts.
void DrawPicture(WM_HWIN hObj, const GUI_RECT* pParts, int n = 1) {
  GRAPH_Obj* p = Obj(hObj);
  if (!p || !p->hPicture) return;
  GUI_CONTEXT saved = *GUI_pContext;
  const GUI_MEMDEV_Handle hPrev = GUI_MEMDEV_Select(p->hPicture);
  GUI_pContext->WM_IsActive = 0;
  WM__SelectWindowRaw(hObj);
  for (int i = 0; i < n; ++i) {
    GUI_SetDefault();
    GUI_pContext->WM_pUserClipRect = nullptr;
    WM_SetUserClipRect(pParts ? &pParts[i] : nullptr);
    Paint(hObj, false);
    WM_SetUserClipRect(nullptr);
  }
  GUI_MEMDEV_Select(hPrev);
  // The caller's selection, window and drawing attributes come back as they were.
  saved.hDevData = GUI_pContext->hDevData;
  *GUI_pContext = saved;
}

// The kept device over the window, made when missing or of another size; false without one.
bool PictureDevice(WM_HWIN hObj) {
  GRAPH_Obj* p = Obj(hObj);
  if (!p) return false;
  const int x = WM_GetWindowOrgX(hObj), y = WM_GetWindowOrgY(hObj);
  const int xSize = WM_GetWindowSizeX(hObj), ySize = WM_GetWindowSizeY(hObj);
  if (p->hPicture && (GUI_MEMDEV_GetXSize(p->hPicture) != xSize || GUI_MEMDEV_GetYSize(p->hPicture) != ySize)) {
    const GUI_MEMDEV_Handle h = p->hPicture;
    p->hPicture = 0;
    GUI_MEMDEV_Delete(h);
  }
  p = Obj(hObj);
  if (!p->hPicture) {
    const GUI_MEMDEV_Handle h = GUI_MEMDEV_CreateEx(x, y, xSize, ySize, GUI_MEMDEV_NOTRANS);
    p = Obj(hObj);
    if (!h) return false;
    p->hPicture = h;
    p->PictureValid = 0;
  } else if (GUI_MEMDEV_GetXPos(p->hPicture) != x || GUI_MEMDEV_GetYPos(p->hPicture) != y) {
    GUI_MEMDEV_SetOrg(p->hPicture, x, y);
  }
  return true;
}

// A paint of a graph that keeps its picture: the picture drawn anew when it changed, then
// copied within the paint's clip, and the owner's last stage over it. False when the graph has
// no device (it draws directly).
bool PaintKept(WM_HWIN hObj) {
  if (!PictureDevice(hObj)) return false;
  GRAPH_Obj* p = Obj(hObj);
  if (!p->PictureValid || p->ValuesChanged) {
    DrawPicture(hObj, nullptr, 1);
    p = Obj(hObj);
    p->PictureValid = 1;
    p->ValuesChanged = 0;
  }
  GUI_MEMDEV_Write(p->hPicture);
  p = Obj(hObj);
  if (p && p->pfUserDraw) p->pfUserDraw(hObj, GRAPH_DRAW_LAST);
  return true;
}

void DropPicture(WM_HWIN hObj) {
  GRAPH_Obj* p = Obj(hObj);
  if (!p || !p->hPicture) return;
  const GUI_MEMDEV_Handle h = p->hPicture;
  p->hPicture = 0;
  p->PictureValid = 0;
  GUI_MEMDEV_Delete(h);
}

void Callback(WM_MESSAGE* pMsg) {
  WM_HWIN hObj = pMsg->hWin;
  GRAPH_Obj* p = WIDGET__LockMsg<GRAPH_Obj>(pMsg);
  if (!p) return;
  if (!WIDGET_HandleActive(hObj, pMsg)) return;
  switch (pMsg->MsgId) {
    case WM_MSG_PAINT:
      if (!p->KeepPicture || !PaintKept(hObj)) Paint(hObj);
      return;
    case WM_MSG_PID_TOUCH:
      WIDGET__NotifyTouch(hObj, WIDGET__PIDState(pMsg));
      return;
    case WM_MSG_VIS_CHANGED:
      // Invalidated or shown otherwise than for new points: the display may not show the
      // window as it was painted.
      if (!p->OwnInvalidation) p->ShownClean = 0;
      break;
    case WM_MSG_DELETE: {
      DropPicture(hObj);
      p = Obj(hObj);
      // Attached curves belong to the graph and go with it.
      GRAPH_DATA_Handle ah[GRAPH_MAX_CURVES];
      std::copy(std::begin(p->ahData), std::end(p->ahData), ah);
      std::fill(std::begin(p->ahData), std::end(p->ahData), 0);
      for (GRAPH_DATA_Handle h : ah) {
        if (h) GUI_ALLOC_Free(h);
      }
      break;
    }
    default:
      break;
  }
  WM_DefaultProc(pMsg);
}

}  // namespace

WM_HWIN GRAPH_CreateUser(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, uint32_t winFlags, int /*exFlags*/,
                         int id, int numExtraBytes) {
  GUI_LockGuard lock;
  if (numExtraBytes < 0) numExtraBytes = 0;
  WM_HWIN h = WM_CreateWindowAsChild(x0, y0, xSize, ySize, hParent, winFlags, Callback,
                                     int(sizeof(GRAPH_Obj) - sizeof(WM_Obj)) + numExtraBytes);
  if (!h) {
    GUI_ErrorOut("GRAPH:\nGRAPH_CreateUser() failed");
    return 0;
  }
  auto* p = static_cast<GRAPH_Obj*>(GUI_ALLOC_h2p(h));
  WIDGET__Init(&p->Widget, id, 0);
  p->Widget.DebugId = GRAPH_Obj::kTag;
  p->BkColor = 0x000000;
  p->pfUserDraw = nullptr;
  for (GRAPH_DATA_Handle& d : p->ahData) d = 0;
  for (int16_t& b : p->aBorder) b = 0;
  p->hPicture = 0;
  p->KeepPicture = p->PictureValid = p->ValuesChanged = 0;
  p->OnlyMoved = p->ShownClean = p->OwnInvalidation = p->MoveOnDisplay = 0;
  WM_InvalidateWindow(h);
  return h;
}
WM_HWIN GRAPH_CreateEx(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, uint32_t winFlags, int exFlags, int id) {
  return GRAPH_CreateUser(x0, y0, xSize, ySize, hParent, winFlags, exFlags, id, 0);
}
WM_HWIN GRAPH_CreateIndirect(const GUI_DIALOG_ITEM* pItem, WM_HWIN hParent, int x0, int y0, WM_CALLBACK*) {
  return GRAPH_CreateUser(pItem->x0 + x0, pItem->y0 + y0, pItem->xSize, pItem->ySize, hParent, 0, pItem->Flags,
                          pItem->Id, int(pItem->NumExtraBytes));
}

void GRAPH_SetBkColor(WM_HWIN hObj, GUI_COLOR color) {
  GUI_LockGuard lock;
  GRAPH_Obj* p = Obj(hObj);
  if (!p || p->BkColor == color) return;
  p->BkColor = color;
  PictureChanged(p);
  WM_InvalidateWindow(hObj);
}

void GRAPH_SetUserDraw(WM_HWIN hObj, GRAPH_USER_DRAW* pfUserDraw) {
  GUI_LockGuard lock;
  GRAPH_Obj* p = Obj(hObj);
  if (!p || p->pfUserDraw == pfUserDraw) return;
  p->pfUserDraw = pfUserDraw;
  PictureChanged(p);
  WM_InvalidateWindow(hObj);
}

void GRAPH_SetKeepPicture(WM_HWIN hObj, int onOff) {
  GUI_LockGuard lock;
  GRAPH_Obj* p = Obj(hObj);
  if (!p || p->KeepPicture == (onOff ? 1 : 0)) return;
  p->KeepPicture = onOff ? 1 : 0;
  if (!onOff) DropPicture(hObj);
  if ((p = Obj(hObj))) PictureChanged(p);
  WM_InvalidateWindow(hObj);
}

namespace {

// The move of GRAPH_ScrollPicture made on the display: when the owner's last stage leaves the
// data area alone, the display showed the window as painted before the new points and the
// graph alone shows its data area there, the area's pixels on the display move dx columns to
// the left, the parts are drawn there directly (as a paint draws the picture, clipped to each)
// and the window is valid again. False, with nothing done, when it cannot be.
bool ScrollOnDisplay(WM_HWIN hObj, const GUI_RECT& area, int dx, const GUI_RECT* pParts, int n) {
  GRAPH_Obj* p = Obj(hObj);
  const WM_Obj* w = WM_H2P(hObj);
  if (!p || !w || !p->MoveOnDisplay || !p->ShownClean || !p->ValuesChanged || WM__G.PaintCnt) return false;
  const GUI_RECT screen{static_cast<int16_t>(w->Rect.x0 + area.x0), static_cast<int16_t>(w->Rect.y0 + area.y0),
                        static_cast<int16_t>(w->Rect.x0 + area.x1), static_cast<int16_t>(w->Rect.y0 + area.y1)};
  // What waits to be painted is the data area, invalidated for the new points alone.
  const GUI_RECT& invalid = w->InvalidRect;
  if (!(w->Status & WM__INVALID_BITS) || invalid.x0 != screen.x0 || invalid.y0 != screen.y0 ||
      invalid.x1 != screen.x1 || invalid.y1 != screen.y1) {
    return false;
  }
  const int layer = WM__GetLayer(hObj);
  if (layer < 0 || GUI_MULTIBUF_GetNumBuffersEx(layer) > 1 || !WM__IsAlone(hObj, screen)) return false;
  const GUI_RECT from{static_cast<int16_t>(screen.x0 + dx), screen.y0, screen.x1, screen.y1};
  if (LCD_MoveRectEx(layer, &from, -dx, 0) != 0) return false;
  // Drawn on the display, whatever device the caller had selected, without the window
  // manager's clipping: nothing else lies over the area.
  GUI_CONTEXT saved = *GUI_pContext;
  const GUI_MEMDEV_Handle hPrev = GUI_MEMDEV_Select(0);
  GUI_pContext->WM_IsActive = 0;
  WM__SelectWindowRaw(hObj);
  for (int i = 0; i < n; ++i) {
    GUI_SetDefault();
    GUI_pContext->WM_pUserClipRect = nullptr;
    WM_SetUserClipRect(&pParts[i]);
    Paint(hObj, false);
    WM_SetUserClipRect(nullptr);
  }
  GUI_MEMDEV_Select(hPrev);
  saved.hDevData = GUI_pContext->hDevData;
  *GUI_pContext = saved;
  if ((p = Obj(hObj))) {
    p->PictureValid = 0;   // the kept picture did not move: the next paint draws it whole
    p->ValuesChanged = 0;
  }
  WM__Validate(hObj);
  return true;
}

}  // namespace

int GRAPH_ScrollPicture(WM_HWIN hObj, int dx, const GUI_RECT* pRects, int numRects) {
  GUI_LockGuard lock;
  GRAPH_Obj* p = Obj(hObj);
  if (!p || !p->KeepPicture || dx < 1) return 1;
  // Curves set or recoloured since the picture was drawn: it is drawn anew whole.
  if (p->ValuesChanged && !p->OnlyMoved) return 1;
  GUI_RECT area;
  DataRect(p, &area);
  if (dx > area.x1 - area.x0) return 1;
  // The leftmost column held a part of a line that came in from the left; the columns from
  // the newest point before on got new lines.
  GUI_RECT parts[2 + 64];
  int n = 0;
  parts[n++] = GUI_RECT{area.x0, area.y0, area.x0, area.y1};
  parts[n++] = GUI_RECT{static_cast<int16_t>(area.x1 - dx), area.y0, area.x1, area.y1};
  if (numRects <= static_cast<int>(std::size(parts)) - n) {
    for (int i = 0; i < numRects && pRects; ++i) parts[n++] = pRects[i];
    if (ScrollOnDisplay(hObj, area, dx, parts, n)) return 0;
  }
  p = Obj(hObj);
  if (!p->hPicture || !p->PictureValid || !PictureDevice(hObj)) return 1;
  p = Obj(hObj);
  if (!p->PictureValid) return 1;
  // The data area's pixels move with the curves.
  const int x = WM_GetWindowOrgX(hObj), y = WM_GetWindowOrgY(hObj);
  const GUI_RECT from{static_cast<int16_t>(x + area.x0 + dx), static_cast<int16_t>(y + area.y0),
                      static_cast<int16_t>(x + area.x1), static_cast<int16_t>(y + area.y1)};
  GUI_MEMDEV_MoveRect(p->hPicture, &from, -dx, 0);
  n = 2;
  for (int i = 0; i < numRects && pRects; ++i) {
    if (n == static_cast<int>(std::size(parts))) {
      DrawPicture(hObj, parts, n);
      n = 0;
    }
    parts[n++] = pRects[i];
  }
  DrawPicture(hObj, parts, n);
  p = Obj(hObj);
  p->ValuesChanged = 0;
  WM_InvalidateRect(hObj, &area);
  return 0;
}

void GRAPH_SetMoveOnDisplay(WM_HWIN hObj, int onOff) {
  GUI_LockGuard lock;
  if (GRAPH_Obj* p = Obj(hObj)) p->MoveOnDisplay = onOff ? 1 : 0;
}

void GRAPH_SetBorder(WM_HWIN hObj, int borderL, int borderT, int borderR, int borderB) {
  GUI_LockGuard lock;
  GRAPH_Obj* p = Obj(hObj);
  if (!p) return;
  const int want[4] = {borderL, borderT, borderR, borderB};
  bool changed = false;
  for (int i = 0; i < 4; ++i) {
    const auto b = int16_t(std::clamp(want[i], 0, 0x7FFF));
    changed |= p->aBorder[i] != b;
    p->aBorder[i] = b;
  }
  if (!changed) return;
  PictureChanged(p);
  WM_InvalidateWindow(hObj);
}

void GRAPH_GetDataRect(WM_HWIN hObj, GUI_RECT* pRect) {
  GUI_LockGuard lock;
  GRAPH_Obj* p = Obj(hObj);
  if (!p || !pRect) return;
  DataRect(p, pRect);
}

int GRAPH_AttachData(WM_HWIN hObj, GRAPH_DATA_Handle hData) {
  GUI_LockGuard lock;
  GRAPH_Obj* p = Obj(hObj);
  GRAPH_DATA_Obj* d = Data(hData);
  if (!p || !d || d->hGraph) return 1;
  for (GRAPH_DATA_Handle& h : p->ahData) {
    if (h) continue;
    h = hData;
    d->hGraph = hObj;
    PictureChanged(p);
    WM_InvalidateWindow(hObj);
    return 0;
  }
  return 1;
}

void GRAPH_DetachData(WM_HWIN hObj, GRAPH_DATA_Handle hData) {
  GUI_LockGuard lock;
  GRAPH_Obj* p = Obj(hObj);
  GRAPH_DATA_Obj* d = Data(hData);
  if (!p || !d || d->hGraph != hObj) return;
  for (GRAPH_DATA_Handle& h : p->ahData) {
    if (h == hData) h = 0;
  }
  d->hGraph = 0;
  PictureChanged(p);
  WM_InvalidateWindow(hObj);
}

GRAPH_DATA_Handle GRAPH_DATA_YT_Create(GUI_COLOR color, int maxNumItems, const int16_t* pData, int numItems) {
  GUI_LockGuard lock;
  if (maxNumItems < 1 || maxNumItems > GRAPH_MAX_POINTS) {
    GUI_ErrorOut("GRAPH_DATA:\nIllegal number of points in GRAPH_DATA_YT_Create()");
    return 0;
  }
  GRAPH_DATA_Handle h = GUI_ALLOC_AllocZero(int32_t(sizeof(GRAPH_DATA_Obj)));
  if (!h) return 0;
  auto* d = static_cast<GRAPH_DATA_Obj*>(GUI_ALLOC_h2p(h));
  d->Tag = kDataTag;
  d->Color = color;
  d->MaxNumItems = int16_t(maxNumItems);
  GRAPH_DATA_YT_SetValues(h, pData, numItems);
  return h;
}

void GRAPH_DATA_YT_Delete(GRAPH_DATA_Handle hData) {
  GUI_LockGuard lock;
  GRAPH_DATA_Obj* d = Data(hData);
  if (!d) return;
  if (d->hGraph) GRAPH_DetachData(d->hGraph, hData);
  GUI_ALLOC_Free(hData);
}

void GRAPH_DATA_YT_AddValue(GRAPH_DATA_Handle hData, int16_t v) {
  GUI_LockGuard lock;
  GRAPH_DATA_Obj* d = Data(hData);
  if (!d) return;
  if (d->NumItems < d->MaxNumItems) {
    d->aValue[(d->First + d->NumItems) % d->MaxNumItems] = v;
    ++d->NumItems;
  } else {
    d->aValue[d->First] = v;   // the oldest point makes room
    d->First = int16_t((d->First + 1) % d->MaxNumItems);
  }
  InvalidateOwner(d, true);
}

void GRAPH_DATA_YT_MoveIn(GRAPH_DATA_Handle hData, int16_t v) {
  GUI_LockGuard lock;
  GRAPH_DATA_Obj* d = Data(hData);
  if (!d) return;
  // The new point comes after the newest and the oldest goes: as many points as before.
  d->aValue[(d->First + d->NumItems) % d->MaxNumItems] = v;
  if (d->NumItems == 0) {
    d->NumItems = 1;
  } else {
    d->First = int16_t((d->First + 1) % d->MaxNumItems);
  }
  InvalidateOwner(d, true);
}

void GRAPH_DATA_YT_SetValues(GRAPH_DATA_Handle hData, const int16_t* pValues, int numItems) {
  GUI_LockGuard lock;
  GRAPH_DATA_Obj* d = Data(hData);
  if (!d) return;
  if (!pValues || numItems < 0) numItems = 0;
  // More points than the curve holds: the last ones are kept.
  const int skip = std::max(0, numItems - d->MaxNumItems);
  d->First = 0;
  d->NumItems = int16_t(numItems - skip);
  std::copy(pValues + skip, pValues + numItems, d->aValue);
  InvalidateOwner(d, false);
}

void GRAPH_DATA_YT_Clear(GRAPH_DATA_Handle hData) { GRAPH_DATA_YT_SetValues(hData, nullptr, 0); }

void GRAPH_DATA_YT_SetColor(GRAPH_DATA_Handle hData, GUI_COLOR color) {
  GUI_LockGuard lock;
  GRAPH_DATA_Obj* d = Data(hData);
  if (!d || d->Color == color) return;
  d->Color = color;
  InvalidateOwner(d, false);
}

int GRAPH_DATA_YT_GetNumItems(GRAPH_DATA_Handle hData) {
  GUI_LockGuard lock;
  const GRAPH_DATA_Obj* d = Data(hData);
  return d ? d->NumItems : 0;
}

int GRAPH_GetUserData(WM_HWIN hObj, void* pDest, int size) { return WIDGET__GetUserDataOf<GRAPH_Obj>(hObj, pDest, size); }
int GRAPH_SetUserData(WM_HWIN hObj, const void* pSrc, int size) {
  return WIDGET__SetUserDataOf<GRAPH_Obj>(hObj, pSrc, size);
}
