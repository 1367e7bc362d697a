// Front-panel key state: the record that every page reads to learn whether a key was
// pressed briefly, is held, or should step a value, and the handlers that keep it.
//
// Once per firmware cycle the page manager hands the dispatcher the key state and the key code
// (1, 2, 4, 8 or 16 for the five hard keys; 0 or a combination for no key); the dispatcher
// calls one handler out of a table of 32, indexed by the code's low five bits, on that state.
#pragma once

#include <cstdint>

// Key codes and their roles on the pages.
enum : uint8_t {
  OP_KEY_FUNCTION = 1,
  OP_KEY_DOWN = 2,
  OP_KEY_UP = 4,
  OP_KEY_ENTER = 8,
  OP_KEY_EXIT = 16,
};

// A release value below this is a short press; larger values are long presses.
constexpr uint8_t OP_LONG_PRESS = 30;
constexpr uint8_t OP_HOLD_MAX = 255;
constexpr uint16_t OP_IDLE_MAX = 65000;

struct OpKeyState {
  uint8_t exitReleased;      // hold count of the exit key when it was released (0 = none)
  uint8_t enterReleased;
  uint8_t functionReleased;
  uint8_t holdExit;          // cycles the key has been down (0 = up), saturating at 255
  uint8_t holdEnter;
  uint8_t holdUp;            // decays by 3 per idle cycle after release
  uint8_t holdDown;
  uint8_t holdFunction;
  uint16_t idleTicks;        // cycles without any key, saturating at 65000
  uint8_t upStep;            // set for one cycle when the up key starts a new press
  uint8_t downStep;
  uint8_t lastKeyCode;       // the key code of this cycle, low five bits
  // Set by the host for a cycle in which the operator's time does not advance (Turbo runs
  // the cycles faster than the operator's 100 ms): the counts that wait for the operator (no
  // key for a minute, a touch window or a field left alone) stay where they are.
  uint8_t operatorStill;
};

// The host says before each cycle whether the operator's time advances in it (see
// OpKeyState::operatorStill); it does unless said otherwise.
void OP_SetOperatorClock(bool advances);

// A short press: released after 1..29 cycles.
inline bool OP_IsShortPress(uint8_t released) { return released > 0 && released < OP_LONG_PRESS; }

// The handlers, on the key state they are given; the ones for 1, 8 and 16 return the new or
// previous hold count.
int OP_KeyFunction(OpKeyState& keys);
int OP_KeyDown(OpKeyState& keys);
int OP_KeyUp(OpKeyState& keys);
int OP_KeyEnter(OpKeyState& keys);
int OP_KeyExit(OpKeyState& keys);
int OP_KeyNone(OpKeyState& keys);

// The handler table, indexed by the key code's low five bits.
using OpKeyHandler = int (*)(OpKeyState& keys);
extern const OpKeyHandler g_opKeyTable[32];

// Clears the step flags of the key state, stores the code in it and calls the code's handler.
void OP_DispatchKey(OpKeyState& keys, uint32_t code);

// The touch buttons of the value editor's key dialog: only in the touch-key edit state the
// button code becomes the edit list's current line and the press counts as the enter key.
// The state byte and the line (the pages' record's touchEditState, 9 = the touch-key edit
// state, and touchEditLine, opui/op_state.h) are set and read by the value editor.
int OP_EditTouchKey(int buttonCode);

// What a page does to the key state besides reading it (the pages take it as a const
// reference; it is the key module's): a page that takes this cycle's presses of the enter and
// exit keys and the steps for itself (the segment table), so that the common rules of its page
// do not see them again;
void OP_TakeKeyPresses();
// a cursor that wrapped at the end of a list starts the repeat of the key (down or up) anew.
void OP_RestartKeyRepeat(uint8_t key);

// Clears every field but the step flags and the last key code (start-up, page reset).
void OP_ResetPageCounters();
