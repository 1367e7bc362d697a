/*
 * Keeps the GUI's keyboard and pointer input and drives its execution step. A single pending key
 * serves GUI_GetKey and GUI_WaitKey, while a ring of key messages holds keys the focus sender did
 * not take, and GUI_PollKeyMsg hands them to it later. Pointer states that differ from the last
 * stored one pass through an optional hook and then to the pointer queue. GUI_Exec repeats a step
 * that runs the timer, window-manager and work hooks until none reports work. Hooks and senders
 * are installed through setters, and each is skipped while null.
 */
#include "gui/core/GUI_Input.h"

#include <cstring>

#include "base/state_reset.h"
#include "gui/draw/GUI_DrawIf.h"

namespace {

constexpr int kMaxLayers = 16;

// Zero means no key is pending, which is why GUI_GetKey and GUI_WaitKey treat a returned 0 as
// "nothing".
int gPendingKey;
// Ring of key messages: gRd == gWr means empty, and one slot always stays unused, so it holds at
// most GUI_KEY_MSG_RING - 1 messages.
GUI_KEY_MSG gRing[GUI_KEY_MSG_RING];
int gRd, gWr;
GUI_KEY_MSG_HOOK gKeyHook;

GUI_PID_STATE gLastStored;
GUI_PID_STATE gLastQueued;
GUI_PID_HOOK gPIDHook;
GUI_PID_STATE gLayerLast[kMaxLayers];

GUI_EXEC_HOOK gTimerHook;
GUI_EXEC_HOOK gWMExecHook;
GUI_EXEC_HOOK gWorkHook;
void (*gAfterHook)();
int (*gSendKeyToFocus)(int, int);
void (*gPIDQueue)(const GUI_PID_STATE*);

// Gives 0 with no sender installed, so GUI_SendKeyMsg then queues the key in the ring.
int sendKeyToFocus(int key, int pressedCnt) { return gSendKeyToFocus ? gSendKeyToFocus(key, pressedCnt) : 0; }

}  // namespace

void GUI_StoreKey(int key) {
  // Only the first key is kept until it is read, and later ones are dropped; GUI_StoreKeyMsg
  // instead replaces the pending key.
  if (!gPendingKey) gPendingKey = key;
  GUI_SignalEvent();
}

int GUI_GetKey() {
  const int r = gPendingKey;
  gPendingKey = 0;
  return r;
}

int GUI_WaitKey() {
  for (;;) {
    const int key = GUI_GetKey();
    if (key) return key;
    // With no work left, it sleeps until an event is signalled, for example by GUI_StoreKey.
    if (!GUI_Exec()) GUI_WaitEvent();
  }
}

int GUI_StoreKeyMsg(int key, int pressedCnt) {
  // Example with a ring of 8, gWr 7 and gRd 0: next is 0, equal to gRd, so the ring is full and
  // slot 6, the newest entry, is overwritten.
  const int next = (gWr + 1) % GUI_KEY_MSG_RING;
  int slot;
  if (next == gRd) {
    // Full: the newest entry is overwritten, the write position stays.
    slot = (gWr + GUI_KEY_MSG_RING - 1) % GUI_KEY_MSG_RING;
  } else {
    slot = gWr;
    gWr = next;
  }
  gRing[slot].Key = key;
  gRing[slot].PressedCnt = pressedCnt;
  if (gKeyHook) gKeyHook(&gRing[slot]);
  gPendingKey = key;
  return GUI_SignalEvent();
}

int GUI_SendKeyMsg(int key, int pressedCnt) {
  // A non-zero return from the sender means the focus took the key, so nothing is queued.
  if (!sendKeyToFocus(key, pressedCnt)) return GUI_StoreKeyMsg(key, pressedCnt);
  return 0;
}

int GUI_PollKeyMsg() {
  GUI_Lock();
  int r = 0;
  if (gRd != gWr) {
    const GUI_KEY_MSG msg = gRing[gRd];
    // Advanced before the send, so a sender that stores a new message sees this slot as free.
    gRd = (gRd + 1) % GUI_KEY_MSG_RING;
    sendKeyToFocus(msg.Key, msg.PressedCnt);
    r = 1;
  }
  GUI_Unlock();
  return r;
}

void GUI_ClearKeyMsgBuffer() {
  GUI_Lock();
  gRd = gWr;
  GUI_Unlock();
}

int GUI_PeekKeyMsg(GUI_KEY_MSG* pMsg) {
  // Looks at the oldest message without removing it or taking the lock.
  if (gRd == gWr) return 0;
  *pMsg = gRing[gRd];
  return 1;
}

GUI_KEY_MSG_HOOK GUI_SetKeyMsgHook(GUI_KEY_MSG_HOOK pfHook) {
  const GUI_KEY_MSG_HOOK old = gKeyHook;
  gKeyHook = pfHook;
  return old;
}

void GUI_PID_StoreState(const GUI_PID_STATE* pState) {
  // Byte-wise comparison: a repeated identical state reaches neither the hook nor the queue.
  if (std::memcmp(pState, &gLastStored, sizeof(GUI_PID_STATE)) == 0) return;
  gLastStored = *pState;
  if (gPIDHook) {
    // The hook edits a copy, so gLastStored keeps the raw state while gLastQueued records what the
    // hook left; a non-zero return keeps the copy out of the queue.
    GUI_PID_STATE copy = *pState;
    const int swallowed = gPIDHook(&copy);
    gLastQueued = copy;
    if (!swallowed && gPIDQueue) gPIDQueue(&copy);
  } else {
    gLastQueued = *pState;
    if (gPIDQueue) gPIDQueue(pState);
  }
}

int GUI_PID_GetState(GUI_PID_STATE* pState) {
  *pState = gLastStored;
  return pState->Pressed != 0;
}

// Only x, y and Pressed are written, and the caller's other fields stay as they were.
int GUI_PID_GetCurrentState(GUI_PID_STATE* pState) {
  pState->x = gLastStored.x;
  pState->y = gLastStored.y;
  pState->Pressed = gLastStored.Pressed;
  return pState->Pressed != 0;
}

void GUI_PID__SetLastState(const GUI_PID_STATE* pState, int layer) {
  // Layers outside 0..15 are ignored, and the getter then leaves the caller's state untouched.
  if (layer < 0 || layer >= kMaxLayers) return;
  gLayerLast[layer].x = pState->x;
  gLayerLast[layer].y = pState->y;
  gLayerLast[layer].Pressed = pState->Pressed;
}

void GUI_PID__GetLastState(GUI_PID_STATE* pState, int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  pState->x = gLayerLast[layer].x;
  pState->y = gLayerLast[layer].y;
  pState->Pressed = gLayerLast[layer].Pressed;
}

GUI_PID_HOOK GUI_PID_SetHook(GUI_PID_HOOK pfHook) {
  const GUI_PID_HOOK old = gPIDHook;
  gPIDHook = pfHook;
  return old;
}

int GUI_Exec1() {
  int r = 0;
  if (gTimerHook) r |= gTimerHook();
  if (gWMExecHook) r |= gWMExecHook();
  if (gWorkHook) r |= gWorkHook();
  if (gAfterHook) gAfterHook();
  // The reports are ORed and reduced to 0 or 1; the after hook runs on every step, whether or not
  // work was done.
  return r ? 1 : 0;
}

int GUI_Exec() {
  int r = 0;
  while (GUI_Exec1()) r = 1;
  return r;
}

namespace {
// GUI_Delay runs the execution step while it waits.
const bool gExecLinked = (GUI__pfExec = GUI_Exec, true);
}  // namespace

void GUI__SetTimerHook(GUI_EXEC_HOOK pfHook) { gTimerHook = pfHook; }
void GUI__SetWMExecHook(GUI_EXEC_HOOK pfHook) { gWMExecHook = pfHook; }
void GUI__SetWorkHook(GUI_EXEC_HOOK pfHook) { gWorkHook = pfHook; }
void GUI__SetAfterExecHook(void (*pfHook)()) { gAfterHook = pfHook; }
void GUI__SetSendKeyToFocus(int (*pfSend)(int, int)) { gSendKeyToFocus = pfSend; }
void GUI__SetPIDQueue(void (*pfQueue)(const GUI_PID_STATE*)) { gPIDQueue = pfQueue; }

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no keys or
// pointer states queued, no hooks of the window manager (the library's own execution entry
// stays).
const StateReset g_stateReset([] {
  RenewState(gPendingKey);
  // Both positions are set to 0 so the ring reads as empty.
  gRd = gWr = 0;
  RenewState(gRing);
  RenewState(gKeyHook);
  RenewState(gSendKeyToFocus);
  RenewState(gLastStored);
  RenewState(gPIDHook);
  RenewState(gPIDQueue);
  RenewState(gLayerLast);
  RenewState(gTimerHook);
  RenewState(gWMExecHook);
  RenewState(gWorkHook);
  RenewState(gAfterHook);
});
}  // namespace
