/*
 * Registers the operating interface's block-type families one after another and reports whether
 * every family was accepted.
 */
#include "opui/op_blocktypes.h"

#include "opui/op_objects_drawn.h"
#include "opui/op_objects_text.h"
#include "opui/op_userpage.h"
#include "opui/op_valarm.h"

bool OP_RegisterBlockTypes() {
  bool entered = OP_RegisterUserPageTypes();
  // &= does not short-circuit: each later family still registers after one fails, and the result
  // stays false.
  entered &= OP_RegisterTextObjectTypes();
  entered &= OP_RegisterAlarmTypes();
  entered &= OP_RegisterDrawnObjectTypes();
  return entered;
}
