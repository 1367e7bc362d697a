// The operating pages' state between cycles, one record: the cycle's input as the key reading
// took it, the key state, the page manager, the pending page action, the overlays of the menus,
// the menu page and the block pages' jumps. The modules that keep these parts (the key reading
// and the page manager, the key state, the menu page, the block page) work on the record's
// members; the one reset puts the whole record back.
#pragma once

#include <cstdint>

#include "opui/op_blockpage.h"
#include "opui/op_input.h"
#include "opui/op_keys.h"
#include "opui/op_pages.h"

struct OpUiState {
  OpInputState input;        // the cycle's input as the key reading took it
  OpKeyState keys;           // presses, holds and repeats of the front keys
  OpPageManager page;        // the current page procedure, its page and block, the watched values
  OpPendingAction pending;   // the page action that runs instead of the page at the next cycle
  OpOverlayState overlay;    // the touch dialogs, lists and editor windows over the menus
  OpMenuPageState menuPage;  // the menu page's rows, cursor and watched firmware state
  OpJumpRecord jump;         // the jumps between block pages and their ways back
  uint8_t touchEditState;    // 9: the value editor's touch-key edit state (op_keys.h)
  uint8_t touchEditLine;     // the edit list's line a touch button chose
};
extern OpUiState g_opUi;
