// Focus and key delivery, the pointer-state queue and the pointer dispatch with enter/leave,
// press/release bookkeeping and capture, and the window hit test.
#include "base/state_reset.h"
#include "gui/core/GUI_Input.h"
#include "gui/wm/WM_Intern.h"

namespace {

// Capacity of the ring. Because rd == wr means empty and a full write advances rd, at most five
// states are held at once.
constexpr int kQueueSize = 6;

// Ring of queued pointer states: rd is the next slot to read and wr the next slot to write. newest
// survives draining, so reads from an empty ring still return the last stored state.
struct PIDQueue {
  GUI_PID_STATE a[kQueueSize];
  int rd, wr;
  GUI_PID_STATE newest;            // last stored state
  bool installed;
};
PIDQueue g_q;

// Per-layer dispatch state. Each new state is compared against it to detect moves, press changes
// and window changes.
struct LayerInput {
  WM_HWIN hPressed;                // the window that got the last press
  WM_HWIN hUnder;                  // the window under the pointer
  // When set, only this window and its descendants may receive pointer messages on the layer.
  WM_HWIN hModal;
  int32_t x, y;                    // last dispatched state
  uint8_t pressed;
};
LayerInput g_layer[GUI_NUM_LAYERS];
// -1 means no restriction. A valid layer limits pointer targets to descendants of that layer's
// desktop.
int g_restrictLayer = -1;
int32_t g_offX, g_offY;
bool g_handlesRegistered;

GUI_PID_PRESTORE_HOOK* g_pPreStore;
void (*g_pfPostStore)(const GUI_PID_STATE*);
WM_tfDispatchHook* g_pfPreDispatch;
WM_tfDispatchHook* g_pfPostDispatch;

void ExitInput();
GUI_REGISTER_EXIT g_exitInput = {nullptr, ExitInput};
// Clears the queue and the store hooks, but leaves the dispatch hooks and the per-layer state as
// they are.
void ExitInput() {
  g_q = PIDQueue{};
  g_pPreStore = nullptr;
  g_pfPostStore = nullptr;
}

// Falls back to layer 0 when TouchedLayer is out of range, which keeps every per-layer array index
// in bounds.
int CurLayer() {
  const int l = WM__G.TouchedLayer;
  return (l >= 0 && l < GUI_NUM_LAYERS) ? l : 0;
}

// The flag makes this idempotent, so each layer's three handles are registered with
// WM__AddCriticalHandle only once.
void RegisterHandles() {
  if (g_handlesRegistered) return;
  g_handlesRegistered = true;
  for (LayerInput& l : g_layer) {
    WM__AddCriticalHandle(&l.hPressed);
    WM__AddCriticalHandle(&l.hUnder);
    WM__AddCriticalHandle(&l.hModal);
  }
}

// Visibility and the disabled bit are checked first. After that the window itself decides through
// WM_MSG_GET_ACCEPT_FOCUS, where a nonzero Data.v means it accepts.
bool IsFocusableRaw(WM_HWIN h) {
  WM_Obj* p = WM_H2P(h);
  if (!p || !(p->Status & WM_STATUS_VISIBLE) || (p->Status & WM_STATUS_DISABLED)) return false;
  WM_MESSAGE msg{};
  msg.MsgId = WM_MSG_GET_ACCEPT_FOCUS;
  WM__SendMessage(h, &msg);
  return msg.Data.v != 0;
}

void SendFocusUp(WM_HWIN hFrom, const WM_CHILD_HAS_FOCUS_INFO& info) {
  for (WM_HWIN a = WM_GetParent(hFrom); a; a = WM_GetParent(a)) {
    WM_MESSAGE msg{};
    msg.MsgId = WM_MSG_CHILD_HAS_FOCUS;
    msg.Data.p = &info;
    WM__SendMessage(a, &msg);
    // Stops if the ancestor was deleted while handling the message, since its parent can no longer
    // be followed.
    if (!WM__IsWindow(a)) break;
  }
}

// Depth-first hit test with inclusive edges: a rect with x0=0 and x1=9 contains x=9. Later
// children that also hit override earlier ones, so the last hit in sibling order wins. The scan
// stops at hExcluded, which skips it and all siblings after it.
WM_HWIN WindowAt(WM_HWIN h, int x, int y, WM_HWIN hExcluded) {
  WM_Obj* p = WM_H2P(h);
  if (!p || !(p->Status & WM_STATUS_VISIBLE)) return 0;
  if (x < p->Rect.x0 || x > p->Rect.x1 || y < p->Rect.y0 || y > p->Rect.y1) return 0;
  WM_HWIN found = h;
  for (WM_HWIN c = p->hFirstChild; c && c != hExcluded; c = WM__NextOf(c))
    if (WM_HWIN r = WindowAt(c, x, y, hExcluded)) found = r;
  return found;
}

// Sends a copy, because WM__SendPIDMessage converts the state to window coordinates in place.
void SendPIDState(WM_HWIN hWin, int msgId, const GUI_PID_STATE* pState) {
  GUI_PID_STATE copy;
  WM_MESSAGE msg{};
  msg.MsgId = msgId;
  if (pState) {
    copy = *pState;
    msg.Data.p = &copy;
  }
  WM__SendPIDMessage(hWin, &msg);
}

// Returns 1 while pressed or on the state that releases, and 0 for hover moves, no-ops or an empty
// queue.
int HandlePID() {
  if (GUI_PID_IsEmpty()) return 0;
  GUI_PID_STATE s;
  GUI_PID_GetNextState(&s);
  if (s.Layer >= GUI_NUM_LAYERS) {
    GUI_ErrorOut("WM_Touch:\nIllegal value in StateNew.Layer in function WM_HandlePID()!");
    s.Layer = static_cast<uint8_t>(CurLayer());
  }
  // Both coordinates at -1 mark a state that carries only a press change. Such a state is dropped
  // before locking when its press equals the stored one.
  const bool noPos = s.x == -1 && s.y == -1;
  if (noPos && s.Pressed == g_layer[CurLayer()].pressed) return 0;
  GUI_LockGuard lock;
  int result = 0;
  if (noPos) {
    s.x = g_layer[s.Layer].x;
    s.y = g_layer[s.Layer].y;
  } else {
    // Screen offset is added, then the layer's position is subtracted. For example, raw (100,50)
    // with offset (0,0) on a layer at (20,10) gives (80,40).
    s.x += g_offX;
    s.y += g_offY;
    int lx = 0, ly = 0;
    if (GUI_DEVICE_GetDriver(s.Layer) && LCD_GetPosEx(s.Layer, &lx, &ly) == 0) {
      s.x -= lx;
      s.y -= ly;
    }
  }
  WM__G.TouchedLayer = s.Layer;
  if (!GUI_DEVICE_GetDriver(s.Layer)) return 0;
  LayerInput& L = g_layer[s.Layer];
  // Identical to the last dispatched state, so nothing is sent and the hooks are not called.
  if (s.x == L.x && s.y == L.y && s.Pressed == L.pressed) return 0;
  if (g_pfPreDispatch) g_pfPreDispatch(&s, 0);
  // A capture on the layer overrides the hit test.
  WM_HWIN hTarget = WM__G.ahCapture[s.Layer];
  if (!hTarget) hTarget = WM__GetWindowAt(s.x, s.y);
  if (g_pfPostDispatch) g_pfPostDispatch(&s, hTarget);
  // Leave.
  if (L.hUnder && L.hUnder != hTarget && WM__IsPIDTargetAllowed(L.hUnder) && WM_IsEnabled(L.hUnder))
    SendPIDState(L.hUnder, WM_MSG_PID_LEAVE, &s);
  L.hUnder = 0;
  // A target outside the modal window or the restricted layer is treated as none, so it gets no
  // change, move or touch.
  if (WM__IsPIDTargetAllowed(hTarget)) {
    L.hUnder = hTarget;
  } else {
    hTarget = 0;
  }
  const uint8_t prev = L.pressed;
  // Coordinates are relative to the target's top-left. For example, point (80,40) on a window at
  // (60,30) gives (20,10).
  if (s.Pressed != prev && hTarget) {
    WM_Obj* t = WM_H2P(hTarget);
    WM_PID_STATE_CHANGED_INFO info{s.x - t->Rect.x0, s.y - t->Rect.y0, s.Pressed, prev};
    L.pressed = s.Pressed;
    if (s.Pressed) L.hPressed = hTarget;
    WM_MESSAGE msg{};
    msg.MsgId = WM_MSG_PID_CHANGED;
    msg.Data.p = &info;
    WM__SendMessageIfEnabled(hTarget, &msg);
  }
  // Unpressed both before and now means a hover move. Otherwise this is a press, a drag or a
  // release.
  if (!s.Pressed && !prev) {
    if (hTarget && WM_IsEnabled(hTarget)) SendPIDState(hTarget, WM_MSG_PID_MOVE, &s);
  } else {
    result = 1;
    // The pointer has left the window holding the press. While still pressed, that window gets a
    // touch with no data; on release it gets an unpressed state at the last dispatched position.
    if (L.hPressed && L.hPressed != hTarget) {
      WM_HWIN hOld = L.hPressed;
      L.hPressed = 0;
      if (s.Pressed) {
        SendPIDState(hOld, WM_MSG_PID_TOUCH, nullptr);
      } else {
        GUI_PID_STATE up{L.x, L.y, 0, s.Layer, {0, 0}};
        SendPIDState(hOld, WM_MSG_PID_TOUCH, &up);
      }
    }
    L.pressed = s.Pressed;
    // Rechecked because earlier messages may have deleted the target.
    if (hTarget && WM__IsWindow(hTarget)) {
      SendPIDState(hTarget, WM_MSG_PID_TOUCH, &s);
      if (s.Pressed) {
        if (WM__IsWindow(hTarget)) L.hPressed = hTarget;
      } else {
        if (WM__G.CaptureAutoRelease) WM_ReleaseCapture();
        L.hPressed = 0;
      }
    }
  }
  // Saved so the next call can detect no-ops and fill in the position of -1/-1 states.
  L.x = s.x;
  L.y = s.y;
  L.pressed = s.Pressed;
  GUI_PID__SetLastState(&s, s.Layer);
  return result;
}

}  // namespace

// The flag is cleared before RegisterHandles so that it actually registers again.
// GUI_PID_QueueState is then installed as the queue function.
void WM__InputReset() {
  for (LayerInput& l : g_layer) l = LayerInput{};
  g_restrictLayer = -1;
  g_offX = g_offY = 0;
  g_q = PIDQueue{};
  g_pPreStore = nullptr;
  g_pfPostStore = nullptr;
  g_pfPreDispatch = g_pfPostDispatch = nullptr;
  g_handlesRegistered = false;
  RegisterHandles();
  GUI__SetPIDQueue(GUI_PID_QueueState);
}

// --- focus -------------------------------------------------------------------------------------------
int WM_SetFocus(WM_HWIN hWin) {
  GUI_LockGuard lock;
  const int layer = CurLayer();
  // Returns 1 without sending anything when hWin is null or already focused. Otherwise the old
  // window is told it loses focus before the new one is asked to take it. If the new window leaves
  // a nonzero value in Data.v, that value is returned and the focus handle stays as it was. On
  // success both the new window's ancestors and the old window's ancestors (if it still exists)
  // get the same old/new pair.
  WM_HWIN hOld = WM__G.ahFocus[layer];
  if (!hWin || hWin == hOld) return 1;
  if (hOld) {
    WM_MESSAGE msg{};
    msg.MsgId = WM_MSG_SET_FOCUS;
    msg.Data.v = 0;
    WM__SendMessage(hOld, &msg);
  }
  WM_MESSAGE msg{};
  msg.MsgId = WM_MSG_SET_FOCUS;
  msg.Data.v = 1;
  WM__SendMessage(hWin, &msg);
  if (msg.Data.v != 0) return static_cast<int>(msg.Data.v);
  WM__G.ahFocus[layer] = hWin;
  const WM_CHILD_HAS_FOCUS_INFO info{hOld, hWin};
  SendFocusUp(hWin, info);
  if (hOld && WM__IsWindow(hOld)) SendFocusUp(hOld, info);
  return 0;
}

WM_HWIN WM_GetFocus() { return WM__G.ahFocus[CurLayer()]; }
// A null handle never counts as focused, even when no window has focus.
int WM_HasFocus(WM_HWIN hWin) { return (hWin && WM_GetFocus() == hWin) ? 1 : 0; }

WM_HWIN WM_GetFocusedChild(WM_HWIN hParent) {
  GUI_LockGuard lock;
  WM_HWIN f = WM_GetFocus();
  // Only a direct child counts, so focus deeper in the subtree yields 0.
  return (f && WM_GetParent(f) == hParent) ? f : 0;
}

int WM_IsFocusable(WM_HWIN hWin) {
  GUI_LockGuard lock;
  return IsFocusableRaw(hWin) ? 1 : 0;
}

WM_HWIN WM_SetFocusOnNextChild(WM_HWIN hParent) {
  GUI_LockGuard lock;
  WM_Obj* p = WM_H2P(hParent);
  if (!p || !p->hFirstChild) return 0;
  WM_HWIN start = WM_GetFocusedChild(hParent);
  // Scans forward from the sibling after the focused child and wraps to the first child. It gives
  // up on reaching the start again; with no focused child it makes one pass from first to last.
  // The guard caps the scan at 65536 steps.
  WM_HWIN c = start ? WM_GetNextSibling(start) : p->hFirstChild;
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (!c) c = WM_GetFirstChild(hParent);
    if (c == start) return 0;
    if (IsFocusableRaw(c)) {
      WM_SetFocus(c);
      return c;
    }
    c = WM_GetNextSibling(c);
    if (!start && !c) return 0;
  }
  return 0;
}

WM_HWIN WM_SetFocusOnPrevChild(WM_HWIN hParent) {
  GUI_LockGuard lock;
  WM_Obj* p = WM_H2P(hParent);
  if (!p || !p->hFirstChild) return 0;
  WM_HWIN start = WM_GetFocusedChild(hParent);
  // Mirror of the forward scan. The child is returned only if WM_SetFocus reports 0.
  WM_HWIN c = start ? WM_GetPrevSibling(start) : 0;
  if (!start) c = WM_GetLastSibling(p->hFirstChild);
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (!c) c = WM_GetLastSibling(WM_GetFirstChild(hParent));
    if (c == start) return 0;
    if (IsFocusableRaw(c)) return WM_SetFocus(c) == 0 ? c : 0;
    WM_HWIN prev = WM_GetPrevSibling(c);
    if (!start && !prev) return 0;
    c = prev;
  }
  return 0;
}

int WM__SendKeyToFocus(int key, int pressedCnt) {
  WM_HWIN h = WM__G.ahFocus[CurLayer()];
  // The result is 1 whenever a focused window exists, whether or not it used the key.
  if (!h) return 0;
  WM_KEY_INFO info{key, pressedCnt};
  WM_MESSAGE msg{};
  msg.MsgId = WM_MSG_KEY;
  msg.Data.p = &info;
  WM__SendMessage(h, &msg);
  return 1;
}

int WM__PollKey() { return GUI_PollKeyMsg(); }

// --- pointer queue -----------------------------------------------------------------------------------
void GUI_PID_QueueState(const GUI_PID_STATE* pState) {
  if (!pState) return;
  // The first stored state adds the exit hook once. Every call also makes HandlePID the
  // dispatcher.
  if (!g_q.installed) {
    g_q.installed = true;
    GUI__AddExitHook(&g_exitInput);
  }
  WM__G.pfHandlePID = HandlePID;
  GUI_PID_STATE s = *pState;
  // Pre-store hooks may rewrite the copy before it is queued.
  for (GUI_PID_PRESTORE_HOOK* h = g_pPreStore; h; h = h->pNext)
    if (h->pfHook) h->pfHook(&s);
  const int count = (g_q.wr - g_q.rd + kQueueSize) % kQueueSize;
  const int newest = (g_q.wr + kQueueSize - 1) % kQueueSize;
  const int second = (g_q.wr + kQueueSize - 2) % kQueueSize;
  // When the two newest entries share the new press state, the newest is overwritten. For example,
  // [up, up] plus up stays two entries, while plus down grows to three, so press changes keep
  // their own slots.
  if (count >= 2 && g_q.a[newest].Pressed == s.Pressed && g_q.a[second].Pressed == s.Pressed) {
    g_q.a[newest] = s;             // moves coalesce
  } else {
    g_q.a[g_q.wr] = s;
    g_q.wr = (g_q.wr + 1) % kQueueSize;
    if (g_q.wr == g_q.rd) g_q.rd = (g_q.rd + 1) % kQueueSize;  // full: drop the oldest
  }
  g_q.newest = s;
  if (g_pfPostStore) g_pfPostStore(&s);
  GUI_SignalEvent();
}

int GUI_PID_GetNextState(GUI_PID_STATE* pState) {
  if (g_q.rd != g_q.wr) {
    *pState = g_q.a[g_q.rd];
    g_q.rd = (g_q.rd + 1) % kQueueSize;
  } else {
    *pState = g_q.newest;
  }
  return pState->Pressed;
}

int GUI_PID_IsEmpty() { return g_q.rd == g_q.wr ? 1 : 0; }
int GUI_PID_IsPressed() { return g_q.newest.Pressed; }

void GUI_PID_AddPreStoreHook(GUI_PID_PRESTORE_HOOK* pHook) {
  // Hooks are pushed at the front and run newest first. Adding one already in the list does
  // nothing.
  if (!pHook) return;
  for (GUI_PID_PRESTORE_HOOK* h = g_pPreStore; h; h = h->pNext)
    if (h == pHook) return;
  pHook->pNext = g_pPreStore;
  g_pPreStore = pHook;
}
void GUI_PID_SetPostStoreHook(void (*pfHook)(const GUI_PID_STATE*)) { g_pfPostStore = pfHook; }

WM_tfDispatchHook* WM_SetPreDispatchHook(WM_tfDispatchHook* pfHook) {
  // Returning the previous hook lets callers chain or restore it.
  WM_tfDispatchHook* old = g_pfPreDispatch;
  g_pfPreDispatch = pfHook;
  return old;
}
WM_tfDispatchHook* WM_SetPostDispatchHook(WM_tfDispatchHook* pfHook) {
  WM_tfDispatchHook* old = g_pfPostDispatch;
  g_pfPostDispatch = pfHook;
  return old;
}

int WM_HandlePID() { return HandlePID(); }

int WM__IsPIDTargetAllowed(WM_HWIN hWin) {
  if (!hWin) return 0;
  if (g_restrictLayer >= 0 && g_restrictLayer < GUI_NUM_LAYERS &&
      !WM_IsAncestorOrSelf(hWin, WM__G.ahDesktop[g_restrictLayer]))
    return 0;
  WM_HWIN hModal = g_layer[CurLayer()].hModal;
  if (hModal && !WM_IsAncestorOrSelf(hWin, hModal)) return 0;
  return 1;
}

void WM__SendPIDMessage(WM_HWIN hWin, WM_MESSAGE* pMsg) {
  WM_Obj* p = WM_H2P(hWin);
  // Data.p is converted in place to hWin's coordinates. Each ancestor from the parent up then gets
  // WM_MSG_TOUCH, carrying hWinSrc and the original message, and hWin gets the message last. The
  // walk stops once hWin, the current ancestor or the next ancestor is deleted.
  if (!p || !pMsg) return;
  if (pMsg->Data.p) {
    auto* s = static_cast<GUI_PID_STATE*>(const_cast<void*>(pMsg->Data.p));
    s->x -= p->Rect.x0;
    s->y -= p->Rect.y0;
  }
  for (WM_HWIN a = p->hParent; a && WM__IsWindow(hWin);) {
    WM_Obj* pa = WM_H2P(a);
    if (!pa) break;
    WM_HWIN next = pa->hParent;
    WM_MESSAGE touch{};
    touch.MsgId = WM_MSG_TOUCH;
    touch.hWinSrc = hWin;
    touch.Data.p = pMsg;
    WM__SendMessageIfEnabled(a, &touch);
    a = (WM__IsWindow(a) && WM__IsWindow(next)) ? next : 0;
  }
  if (WM__IsWindow(hWin)) WM__SendMessageIfEnabled(hWin, pMsg);
}

// --- capture and hit test -------------------------------------------------------------------------
void WM_SetCapture(WM_HWIN hWin, int autoRelease) {
  GUI_LockGuard lock;
  const int layer = CurLayer();
  // Switching to another window first sends CAPTURE_RELEASED to the old one. The same window only
  // updates autoRelease.
  if (WM__G.ahCapture[layer] != hWin) WM_ReleaseCapture();
  WM__G.ahCapture[layer] = hWin;
  WM__G.CaptureAutoRelease = autoRelease ? 1 : 0;
}

void WM_ReleaseCapture() {
  GUI_LockGuard lock;
  const int layer = CurLayer();
  WM_HWIN h = WM__G.ahCapture[layer];
  if (!h) return;
  // The message is sent while the window still holds the capture; only afterwards is the handle
  // cleared.
  WM__SendMessageId(h, WM_MSG_CAPTURE_RELEASED);
  WM__G.ahCapture[layer] = 0;
}

WM_HWIN WM__GetWindowAt(int x, int y) { return WM__GetWindowAtExcept(0, x, y); }

WM_HWIN WM__GetWindowAtExcept(WM_HWIN hExcluded, int x, int y) {
  GUI_LockGuard lock;
  return WindowAt(WM__G.ahDesktop[CurLayer()], x, y, hExcluded);
}

WM_HWIN WM_SetModalWindow(WM_HWIN hWin) {
  GUI_LockGuard lock;
  WM_HWIN old = g_layer[CurLayer()].hModal;
  // Passing 0 lifts modality; the previous modal window is returned.
  g_layer[CurLayer()].hModal = hWin;
  return old;
}
int WM_SetLayerRestriction(int layer) {
  int old = g_restrictLayer;
  // No range check here. An out-of-range value acts as no restriction in WM__IsPIDTargetAllowed.
  g_restrictLayer = layer;
  return old;
}
void WM_SetScreenOffset(int x, int y) {
  // Applied only to states carrying real coordinates, not to -1/-1 press-only states.
  g_offX = x;
  g_offY = y;
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no pointer
// input queued or dispatched, no hooks.
const StateReset g_stateReset([] {
  RenewState(g_q);
  RenewState(g_pPreStore);
  RenewState(g_pfPostStore);
  // Clearing the link, together with the reset of g_q.installed, lets the next queued state add
  // the exit hook afresh.
  g_exitInput.pNext = nullptr;
  RenewState(g_layer);
  RenewState(g_handlesRegistered);
  g_restrictLayer = -1;
  g_offX = g_offY = 0;
  RenewState(g_pfPostDispatch);
  RenewState(g_pfPreDispatch);
});
}  // namespace
