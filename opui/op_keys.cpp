/*
 * Keeps the front-panel key record up to date, one handler call per cycle. OP_DispatchKey clears
 * the step flags, stores the code's low five bits and calls that code's handler from the table. A
 * held key's handler counts its hold up to 255. The first cycle of a new press clears the other
 * keys' holds, carrying some of their counts into the release fields that pages read in that
 * cycle. The remaining functions let the touch editor, the pages and a reset change the same
 * record, g_opUi.keys.
 */
#include "opui/op_keys.h"
#include "opui/op_state.h"

namespace {

constexpr uint8_t kTouchEditState = 9;

// Saturating increment: 254 becomes 255 and 255 stays 255, so a long hold never wraps to 0, which
// would read as key up.
uint8_t countUp(uint8_t v) { return v < OP_HOLD_MAX ? static_cast<uint8_t>(v + 1) : v; }

}  // namespace

int OP_KeyFunction(OpKeyState& k) {
  // After the first cycle, holding only counts up: the third held cycle returns 3.
  if (k.holdFunction) {
    k.holdFunction = countUp(k.holdFunction);
    return k.holdFunction;
  }
  // Read before the clear below, so the caller learns the exit key's hold count when function
  // directly follows exit.
  const uint8_t previousExit = k.holdExit;
  k.holdDown = 0;
  k.idleTicks = 0;
  k.enterReleased = k.holdEnter;
  k.exitReleased = k.holdExit;
  k.holdEnter = k.holdUp = k.holdExit = 0;
  k.holdFunction = 1;
  return previousExit;
}

namespace {

// Down and up are mirror images: `own` is the key's counter, `other` the opposite one.
int stepKey(OpKeyState& k, uint8_t& own, uint8_t& other, uint8_t& step) {
  // A fresh press (count 0), or any press after an idle cycle, starts a new step and ends the
  // function, enter and exit holds.
  if (own == 0 || k.idleTicks != 0) {
    step = 1;
    k.idleTicks = 0;
    k.functionReleased = k.holdFunction;
    k.enterReleased = k.holdEnter;
    k.exitReleased = k.holdExit;
    k.holdFunction = k.holdEnter = k.holdExit = 0;
    // Switching straight from the opposite arrow keeps its repeat count: up held for 40 cycles,
    // then down, gives down 41.
    if (other) {
      own = other;
      other = 0;
    }
  }
  own = countUp(own);
  return own;
}

}  // namespace

int OP_KeyDown(OpKeyState& k) { return stepKey(k, k.holdDown, k.holdUp, k.downStep); }
int OP_KeyUp(OpKeyState& k) { return stepKey(k, k.holdUp, k.holdDown, k.upStep); }

int OP_KeyEnter(OpKeyState& k) {
  const uint8_t previousExit = k.holdExit;
  if (k.holdEnter) {
    k.holdEnter = countUp(k.holdEnter);
    return k.holdEnter;
  }
  // A fresh enter press drops its own old release value.
  k.enterReleased = 0;
  k.idleTicks = 0;
  k.functionReleased = k.holdFunction;
  k.exitReleased = k.holdExit;
  k.holdFunction = k.holdDown = k.holdUp = k.holdExit = 0;
  k.holdEnter = 1;
  return previousExit;
}

int OP_KeyExit(OpKeyState& k) {
  if (k.holdExit) {
    k.holdExit = countUp(k.holdExit);
    return k.holdExit;
  }
  // The exit key returns the function key's hold count, read before it is cleared.
  const uint8_t previousFunction = k.holdFunction;
  k.enterReleased = 0;
  k.idleTicks = 0;
  k.functionReleased = k.holdFunction;
  k.holdFunction = k.holdDown = k.holdUp = 0;
  k.exitReleased = 0;
  k.holdExit = 1;
  return previousFunction;
}

int OP_KeyNone(OpKeyState& k) {
  k.functionReleased = k.holdFunction;
  k.enterReleased = k.holdEnter;
  k.exitReleased = k.holdExit;
  k.holdFunction = k.holdEnter = k.holdExit = 0;
  // Arrow counts decay by 3 per idle cycle instead of clearing (10, 7, 4, 1, 0), so a quick
  // re-press resumes near the old repeat.
  k.holdDown = k.holdDown > 3 ? static_cast<uint8_t>(k.holdDown - 3) : 0;
  k.holdUp = k.holdUp > 3 ? static_cast<uint8_t>(k.holdUp - 3) : 0;
  // The first cycle without a key always counts: it is the release the pages wait for.
  if (k.idleTicks < OP_IDLE_MAX && (k.idleTicks == 0 || !k.operatorStill)) ++k.idleTicks;
  return k.idleTicks;
}

// Stored inverted: 1 means this cycle's operator time stands still, so OP_KeyNone counts only the
// first idle cycle.
void OP_SetOperatorClock(bool advances) { g_opUi.keys.operatorStill = advances ? 0 : 1; }

#define N OP_KeyNone
// Codes with more than one bit set, such as 6 for down plus up, run OP_KeyNone, so combined keys
// act as no key.
const OpKeyHandler g_opKeyTable[32] = {
    N, OP_KeyFunction, OP_KeyDown, N, OP_KeyUp, N, N, N,   // 0..7
    OP_KeyEnter, N, N, N, N, N, N, N,                      // 8..15
    OP_KeyExit, N, N, N, N, N, N, N,                       // 16..23
    N, N, N, N, N, N, N, N,                                // 24..31
};
#undef N

void OP_DispatchKey(OpKeyState& keys, uint32_t code) {
  keys.upStep = 0;
  keys.downStep = 0;
  // The five-bit mask keeps the index inside the 32-entry table for any code.
  keys.lastKeyCode = static_cast<uint8_t>(code & 0x1F);
  g_opKeyTable[keys.lastKeyCode](keys);
}

int OP_EditTouchKey(int buttonCode) {
  if (g_opUi.touchEditState != kTouchEditState) return 0;
  g_opUi.touchEditLine = static_cast<uint8_t>(buttonCode & 0xFF);
  // Read first, because the enter handler clears the exit hold.
  const uint8_t previousExit = g_opUi.keys.holdExit;
  OP_KeyEnter(g_opUi.keys);
  return previousExit;
}

void OP_ResetPageCounters() {
  OpKeyState& k = g_opUi.keys;
  const uint8_t up = k.upStep, down = k.downStep, last = k.lastKeyCode;
  // Value-initialises every field, then restores the three kept ones.
  k = OpKeyState{};
  k.upStep = up;
  k.downStep = down;
  k.lastKeyCode = last;
}

void OP_TakeKeyPresses() {
  OpKeyState& k = g_opUi.keys;
  // Cleared so that later rules in the same cycle do not act on these presses again.
  k.exitReleased = k.enterReleased = 0;
  k.downStep = k.upStep = 0;
}

void OP_RestartKeyRepeat(uint8_t key) {
  OpKeyState& k = g_opUi.keys;
  // A count of 1 makes the next arrow cycle count up from the start of its repeat.
  if (key == OP_KEY_DOWN) k.holdDown = 1;
  if (key == OP_KEY_UP) k.holdUp = 1;
}
