// Operating input and the page manager: the per-cycle read of the hard keys and the touch
// pointer, the touch zones of the top bar, the key-state dispatch, the watch for language
// and operating-state changes, the home key, the dialog timeout, and the call of the
// current page procedure. Pages switch screens through the pending page action, so that a
// page procedure never rebuilds the screen it is being called from.
#pragma once

#include <cstdint>

#include "gui/core/GUI_Input.h"
#include "opui/op_keys.h"
#include "opui/op_services.h"

// A page action (a page's opening, a list's build): called once, as the pending page action.
using OpPageProc = int (*)();
// A page procedure: called once per cycle with the key state of the cycle; non-zero falls back
// to the default page procedure.
using OpPageCycle = int (*)(const OpKeyState& keys);

// Page ids.
enum : uint16_t {
  OP_PAGE_BLOCK = 9,
  OP_PAGE_PUBLISH = 20,      // a page that publishes the current block
  OP_PAGE_MAIN_MENU = 2305,
};

// Touch zones of the top bar (all with y < 32).
enum : int { OP_ZONE_NONE = 0, OP_ZONE_LEFT = 1, OP_ZONE_MIDDLE = 2, OP_ZONE_RIGHT = 3 };
constexpr int16_t OP_ZONE_LEFT_END = 96;      // x < 96
constexpr int16_t OP_ZONE_MIDDLE_START = 224; // 224 < x < 288
constexpr int16_t OP_ZONE_MIDDLE_WIDTH = 64;
constexpr int16_t OP_ZONE_RIGHT_START = 288;  // x > 288
constexpr int16_t OP_ZONE_HEIGHT = 32;

constexpr uint16_t OP_HOME_HOLD = 30;         // cycles of the exit key that go home
constexpr uint16_t OP_DIALOG_TIMEOUT = 300;   // cycles without input that close a touch window

struct OpPageManager {
  OpPageCycle current;       // null until the operating interface was reset
  uint16_t pageId;
  uint16_t currentBlock;
  uint16_t counter1;         // cycle counters, saturating at 0xFFFF
  uint16_t counter2;
  uint8_t lastOnline;        // remembered operating state (= 2 or not)
  uint8_t lastEngBit;        // remembered bit 1 of the engineering-state byte
  uint8_t lastLanguage;      // remembered language byte
  uint16_t dialogTimeout;
  uint16_t publishedBlock;   // read by the display objects
  uint8_t jumpPending;       // a jump to a block page or an alarm page is pending
};

// The pointer state the key reading last queued to the pointer input: only changes go there.
struct OpQueuedPointer {
  GUI_PID_STATE last;
  bool once;               // a state was queued since the start
};

struct OpPendingAction {
  OpPageProc fn;
  uint8_t pending;
  uint16_t countdown;
};

// Overlays of the menus (touch dialogs, lists, editor windows): the overlay flag asks the
// page manager to close them; the nesting count says how many are open.
struct OpOverlayState {
  uint8_t flag;
  uint8_t nesting;
};
// A touch dialog, list or editor window is open over the menus.
bool OP_TouchWindowOpen();

// The zone of the top bar (OP_ZONE_*) that the cycle's pointer, as the key reading took it,
// presses; 0 when not pressed, below the bar, outside the zones, or while a touch window is
// open.
int OP_TouchZone();

// Pending page action: runs fn at once when an action is already running, else stores it
// for the next cycle. The result of fn, or 0 when stored.
int OP_RequestPageAction(OpPageProc fn);
void OP_PollPendingAction();
void OP_ClearPendingAction();

// The block number the page manager's last cycle (OP_RunPageManager, opui/op_services.h)
// published for the display objects (0 none).
uint16_t OP_GetPublishedBlock();

// The operating interface's reset at firmware start: pending action cleared, key state and
// pages reset, the default page current, counters cleared, the watched values taken over.
void OP_ResetUi();

// What the page manager needs of the pages (default page, block page, page leave).
int OP_MenuPageProc(const OpKeyState& keys);
int OP_BlockPageProc(const OpKeyState& keys);
