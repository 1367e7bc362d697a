#include "opui/op_blocktypes.h"

#include "opui/op_objects.h"
#include "opui/op_objects_drawn.h"
#include "opui/op_userpage.h"
#include "opui/op_valarm.h"

bool OP_RegisterBlockTypes() {
  bool entered = OP_RegisterUserPageTypes();
  entered &= OP_RegisterObjectTypes();
  entered &= OP_RegisterAlarmTypes();
  entered &= OP_RegisterDrawnObjectTypes();
  return entered;
}
