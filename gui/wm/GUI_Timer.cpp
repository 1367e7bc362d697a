// GUI timers: callbacks run by the exec step when their due time is reached, kept in a list
// sorted by due time; and window timers, which send WM_MSG_TIMER to a window. Timers never
// restart by themselves. Due times are compared by their signed 32-bit difference, so the
// wrap of the millisecond counter does not disturb the order.
#include "base/state_reset.h"
#include "gui/core/GUI_Input.h"
#include "gui/wm/WM_Intern.h"

namespace {

// A timer stays on the list of all timers from creation until GUI_TIMER_Delete; it is on the due
// list from creation, GUI_TIMER_SetTime or GUI_TIMER_Restart until GUI_TIMER_Exec takes it off to
// run it.
struct GUI_TIMER_OBJ {
  GUI_TIMER_CALLBACK* cb;
  GUI_TIMER_HANDLE hNext;          // due list
  GUI_TIMER_HANDLE hNextAll;       // list of all timers
  uint16_t Flags;                  // 1 = window timer
  intptr_t Context;
  // Absolute time on the GUI_GetTime clock, in the same units as that clock.
  int32_t t0;                      // due time
  // Read only by GUI_TIMER_Restart and GUI_TIMER_GetPeriod; running a timer never re-arms it.
  int32_t Period;
};

// The handle of this record is the Context of its GUI timer, and hTimer points back, so each side
// can find the other; WM_DeleteTimer checks both links.
struct WM_TIMER_OBJ {
  GUI_TIMER_HANDLE hTimer;
  WM_HWIN hWin;
  int32_t UserId;
};

constexpr uint16_t kWindowTimer = 1;

// Head of the due list, sorted by ascending t0; the list of all timers below is kept newest first.
GUI_TIMER_HANDLE g_hFirstDue;
GUI_TIMER_HANDLE g_hFirstAll;
bool g_exitRegistered;

// Handles of zero or below give null; the list walks assume every linked handle is a live timer
// block.
GUI_TIMER_OBJ* T(GUI_TIMER_HANDLE h) { return h > 0 ? static_cast<GUI_TIMER_OBJ*>(GUI_ALLOC_h2p(h)) : nullptr; }
WM_TIMER_OBJ* W(WM_HTIMER h) { return h > 0 ? static_cast<WM_TIMER_OBJ*>(GUI_ALLOC_h2p(h)) : nullptr; }

// a - b without overflow: negative when a lies before b.
int32_t Diff(int32_t a, int32_t b) {
  // Example: a = INT32_MIN + 5 and b = INT32_MAX - 4 give an unsigned difference of 10, so a lies
  // 10 after b although a is smaller as a signed value.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The walk over all timers rejects handles that are not on the list before T() is used on them;
// its cost grows with the number of timers.
bool IsTimer(GUI_TIMER_HANDLE hTimer) {
  if (hTimer <= 0) return false;
  for (GUI_TIMER_HANDLE h = g_hFirstAll; h; h = T(h)->hNextAll)
    if (h == hTimer) return true;
  return false;
}

void UnlinkDue(GUI_TIMER_HANDLE hTimer) {
  if (g_hFirstDue == hTimer) {
    g_hFirstDue = T(hTimer)->hNext;
  } else {
    for (GUI_TIMER_HANDLE h = g_hFirstDue; h; h = T(h)->hNext)
      if (T(h)->hNext == hTimer) {
        T(h)->hNext = T(hTimer)->hNext;
        break;
      }
  }
  T(hTimer)->hNext = 0;
}

void InsertDue(GUI_TIMER_HANDLE hTimer) {
  GUI_TIMER_OBJ* t = T(hTimer);
  // Equal due times put the new timer first: with due times 10, 20, 20, a new 20 stops the walk at
  // 10 and goes in before both 20s.
  if (!g_hFirstDue || Diff(t->t0, T(g_hFirstDue)->t0) <= 0) {
    t->hNext = g_hFirstDue;
    g_hFirstDue = hTimer;
    return;
  }
  GUI_TIMER_HANDLE prev = g_hFirstDue;
  while (T(prev)->hNext && Diff(T(T(prev)->hNext)->t0, t->t0) < 0) prev = T(prev)->hNext;
  t->hNext = T(prev)->hNext;
  T(prev)->hNext = hTimer;
}

void Resort(GUI_TIMER_HANDLE hTimer) {
  UnlinkDue(hTimer);
  InsertDue(hTimer);
}

// Installed as GUI__pfTimerNext: gives the delay to the earliest due time and 1 while any timer is
// due.
int TimerNext(int32_t* pDelay) {
  if (pDelay) *pDelay = GUI_TIMER_GetDelay();
  return g_hFirstDue ? 1 : 0;
}

void ExitTimers();
// Exit hook, registered by the first creation; ExitTimers forgets both list heads and clears the
// flag so a later creation registers it again.
GUI_REGISTER_EXIT g_exitTimers = {nullptr, ExitTimers};
void ExitTimers() {
  g_hFirstDue = g_hFirstAll = 0;
  g_exitRegistered = false;
}

// Context carries the window timer handle, and Data.v passes it on so a window can tell its timers
// apart; a record whose hWin is 0 sends nothing.
void SendTimerMessage(GUI_TIMER_MESSAGE* pMsg) {
  WM_HTIMER hWT = static_cast<WM_HTIMER>(pMsg->Context);
  WM_TIMER_OBJ* w = W(hWT);
  if (!w || !w->hWin) return;
  WM_MESSAGE msg{};
  msg.MsgId = WM_MSG_TIMER;
  msg.Data.v = hWT;
  WM__SendMessage(w->hWin, &msg);
}

}  // namespace

void WM__TimerReset() { ExitTimers(); }

GUI_TIMER_HANDLE GUI_TIMER_CreateEx(GUI_TIMER_CALLBACK* cb, int32_t time, intptr_t context, uint16_t flags) {
  GUI_LockGuard lock;
  // Zeroed allocation, so the links and Period start at 0.
  GUI_TIMER_HANDLE h = GUI_ALLOC_AllocZero(sizeof(GUI_TIMER_OBJ));
  if (!h) return 0;
  GUI__SetTimerHook(GUI_TIMER_Exec);
  GUI__pfTimerNext = TimerNext;
  GUI_TIMER_OBJ* t = T(h);
  // A time of 0 means now, so creation cannot set an absolute due time of 0.
  t->t0 = time ? time : GUI_GetTime();
  t->cb = cb;
  t->Context = context;
  t->Flags = flags;
  InsertDue(h);
  if (!g_exitRegistered) {
    g_exitRegistered = true;
    GUI__AddExitHook(&g_exitTimers);
  }
  T(h)->hNextAll = g_hFirstAll;
  g_hFirstAll = h;
  // Wakes a waiting loop so an earlier due time is noticed.
  GUI_SignalEvent();
  return h;
}

void GUI_TIMER_Delete(GUI_TIMER_HANDLE hTimer) {
  GUI_LockGuard lock;
  // A handle not on the list of all timers returns here without effect.
  if (!IsTimer(hTimer)) return;
  UnlinkDue(hTimer);
  if (g_hFirstAll == hTimer) {
    g_hFirstAll = T(hTimer)->hNextAll;
  } else {
    for (GUI_TIMER_HANDLE h = g_hFirstAll; h; h = T(h)->hNextAll)
      if (T(h)->hNextAll == hTimer) {
        T(h)->hNextAll = T(hTimer)->hNextAll;
        break;
      }
  }
  GUI_ALLOC_Free(hTimer);
}

void GUI_TIMER_SetPeriod(GUI_TIMER_HANDLE hTimer, int32_t period) {
  GUI_LockGuard lock;
  if (IsTimer(hTimer)) T(hTimer)->Period = period;
}
int32_t GUI_TIMER_GetPeriod(GUI_TIMER_HANDLE hTimer) {
  GUI_LockGuard lock;
  return IsTimer(hTimer) ? T(hTimer)->Period : 0;
}

void GUI_TIMER_SetTime(GUI_TIMER_HANDLE hTimer, int32_t time) {
  GUI_LockGuard lock;
  if (!IsTimer(hTimer)) return;
  T(hTimer)->t0 = time;
  Resort(hTimer);
}

void GUI_TIMER_Restart(GUI_TIMER_HANDLE hTimer) {
  GUI_LockGuard lock;
  if (!IsTimer(hTimer)) return;
  // Due at now plus Period, added with wrap like Diff; a Period of 0 makes the timer due at once.
  T(hTimer)->t0 = Add(GUI_GetTime(), T(hTimer)->Period);
  Resort(hTimer);
  GUI_SignalEvent();
}

int GUI_TIMER_GetFlag(GUI_TIMER_HANDLE hTimer, uint16_t mask) {
  GUI_LockGuard lock;
  // Handle 0 reports 1 for any mask.
  if (!hTimer) return 1;
  return (IsTimer(hTimer) && (T(hTimer)->Flags & mask)) ? 1 : 0;
}

int GUI_TIMER_IsAnyPending() { return g_hFirstDue ? 1 : 0; }

int32_t GUI_TIMER_GetDelay() {
  GUI_LockGuard lock;
  if (!g_hFirstDue) return 0;
  // An overdue timer gives 0, never a negative delay: due 100, now 130 gives Diff -30, returned as
  // 0.
  int32_t d = Diff(T(g_hFirstDue)->t0, GUI_GetTime());
  return d > 0 ? d : 0;
}

GUI_TIMER_HANDLE GUI_TIMER_GetFirst(intptr_t* pContext) {
  GUI_LockGuard lock;
  if (g_hFirstAll && pContext) *pContext = T(g_hFirstAll)->Context;
  return g_hFirstAll;
}
GUI_TIMER_HANDLE GUI_TIMER_GetNext(GUI_TIMER_HANDLE hTimer, intptr_t* pContext) {
  GUI_LockGuard lock;
  if (!IsTimer(hTimer)) return 0;
  GUI_TIMER_HANDLE h = T(hTimer)->hNextAll;
  if (h && pContext) *pContext = T(h)->Context;
  return h;
}
GUI_TIMER_HANDLE GUI_TIMER_GetFirstDue(GUI_TIMER_HANDLE hTimer, intptr_t* pContext) {
  GUI_LockGuard lock;
  GUI_TIMER_HANDLE h = g_hFirstDue;
  // With hTimer 0 the head of the due list is returned; otherwise its due-list successor, or 0
  // when hTimer is not a timer.
  if (hTimer) h = IsTimer(hTimer) ? T(hTimer)->hNext : 0;
  if (h && pContext) *pContext = T(h)->Context;
  return h;
}

int GUI_TIMER_Exec() {
  GUI_LockGuard lock;
  const GUI_TIMER_HANDLE hStart = g_hFirstDue;
  bool ran = false;
  while (g_hFirstDue) {
    const int32_t now = GUI_GetTime();
    const GUI_TIMER_HANDLE h = g_hFirstDue;
    GUI_TIMER_OBJ* t = T(h);
    // The list is sorted, so once the head is not yet due nothing behind it is.
    if (Diff(t->t0, now) > 0) break;
    g_hFirstDue = t->hNext;
    t->hNext = 0;
    // Everything needed after the call is taken now: the callback may delete its timer.
    const GUI_TIMER_HANDLE hSuccessor = g_hFirstDue;
    GUI_TIMER_CALLBACK* cb = t->cb;
    GUI_TIMER_MESSAGE msg{now, t->Context, h};
    if (cb) cb(&msg);
    ran = true;
    // Stopping when no timer followed at unlinking leaves timers made by the callback for the next
    // call; stopping when the first timer run is back at the head keeps a callback that re-arms
    // its own timer at an already due time from looping forever.
    if (!hSuccessor || g_hFirstDue == hStart) break;
  }
  // 1 only when at least one timer ran and due timers remain.
  return (ran && g_hFirstDue) ? 1 : 0;
}

// --- window timers ----------------------------------------------------------------------------
WM_HTIMER WM_CreateTimer(WM_HWIN hWin, int userId, int32_t period) {
  GUI_LockGuard lock;
  WM_HTIMER hWT = GUI_ALLOC_AllocZero(sizeof(WM_TIMER_OBJ));
  if (!hWT) return 0;
  // First due time is now plus period; the record handle is the context and kWindowTimer marks the
  // GUI timer.
  GUI_TIMER_HANDLE hT = GUI_TIMER_CreateEx(SendTimerMessage, Add(GUI_GetTime(), period), hWT, kWindowTimer);
  if (!hT) {
    GUI_ALLOC_Free(hWT);
    return 0;
  }
  // The period is stored so WM_RestartTimer with period 0 reuses it.
  GUI_TIMER_SetPeriod(hT, period);
  WM_TIMER_OBJ* w = W(hWT);
  w->hTimer = hT;
  w->hWin = hWin;
  w->UserId = userId;
  return hWT;
}

void WM_DeleteTimer(WM_HTIMER hTimer) {
  GUI_LockGuard lock;
  WM_TIMER_OBJ* w = W(hTimer);
  if (!w) return;
  GUI_TIMER_HANDLE hT = w->hTimer;
  // Only a record that its GUI timer points back to is a live window timer.
  if (!IsTimer(hT) || T(hT)->Context != hTimer || !(T(hT)->Flags & kWindowTimer)) return;
  GUI_TIMER_Delete(hT);
  GUI_ALLOC_Free(hTimer);
}

void WM_RestartTimer(WM_HTIMER hTimer, int32_t period) {
  GUI_LockGuard lock;
  WM_TIMER_OBJ* w = W(hTimer);
  if (!w || !IsTimer(w->hTimer) || T(w->hTimer)->Context != hTimer) return;
  // A period of 0 keeps the stored one.
  if (period) GUI_TIMER_SetPeriod(w->hTimer, period);
  GUI_TIMER_Restart(w->hTimer);
}

void WM_DeleteWindowTimers(WM_HWIN hWin) {
  GUI_LockGuard lock;
  for (GUI_TIMER_HANDLE h = g_hFirstAll; h;) {
    GUI_TIMER_OBJ* t = T(h);
    // Read before deletion, because WM_DeleteTimer frees this block.
    const GUI_TIMER_HANDLE next = t->hNextAll;
    if (t->Flags & kWindowTimer) {
      WM_TIMER_OBJ* w = W(static_cast<WM_HTIMER>(t->Context));
      if (w && w->hWin == hWin) WM_DeleteTimer(static_cast<WM_HTIMER>(t->Context));
    }
    h = next;
  }
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no
// timers.
const StateReset g_stateReset([] {
  RenewState(g_hFirstDue);
  RenewState(g_hFirstAll);
  RenewState(g_exitRegistered);
  g_exitTimers.pNext = nullptr;
});
}  // namespace
