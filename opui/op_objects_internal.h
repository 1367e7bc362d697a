// Steps the display objects' sources share beyond op_objects.h: the one touch dialog an object
// may have open (kept by the frame, op_objects.cpp; opened and followed by the text objects)
// and the taking of a release (the text and the drawn objects).
#pragma once

#include <cstdint>

#include "opui/op_objects.h"

namespace opobj {

// Dialog kinds besides the keypad kinds (OP_KEYPAD_*): the list of texts and the six binary
// digits.
enum : uint8_t { kDialogList = 10, kDialogBits = 11 };

// Opens the object's touch dialog of `kind` on `value`: a keypad limited to minimum..maximum
// with `decimals`, the list of entries minimum..maximum (filled by dialogStep) or the binary
// digits. Another object's open dialog is forgotten; when the dialog cannot open, none is.
void openDialog(uint16_t block, uint8_t kind, float value, float minimum, float maximum, int decimals);

// The text of list entry `code`, false to leave it out.
using ListEntryText = bool (*)(uint16_t block, int32_t code, char* out);

// One cycle of the object's dialog: the list is filled ten entries a cycle; at the end an
// entered value, limited to the range, is handed back (true). False while it runs, after a
// cancel, or when the object has no dialog.
bool dialogStep(uint16_t block, ListEntryText entryText, float* result);

// A release that was pressed before, taken once.
inline bool takeRelease(OpObjectState& obj) {
  if (obj.touch != OP_TOUCH_RELEASED) return false;
  obj.touch = OP_TOUCH_IDLE;
  return true;
}

}  // namespace opobj
