// The operating interface's rows of the block-type table.
#include <gtest/gtest.h>

#include "opui/op_blocktypes.h"
#include "runtime/fb_types.h"
#include "support/type_table_checks.h"

namespace {

bool isOpUi(FbFamily family) { return family == FbFamily::OpUi; }

// OP_RegisterBlockTypes enters exactly the types the type table gives the operating interface.
TEST(OpBlockTypes, TheTypesTheTableGivesTheOperatingInterfaceAreEntered) {
  type_table::ExpectEntersTheTypesOf(FbFamily::OpUi, "OP_RegisterBlockTypes", OP_RegisterBlockTypes);
}

// A number that holds another type's row is refused and reported; the row in place stays.
TEST(OpBlockTypes, ANumberTakenBeforeIsRefusedAndReported) {
  type_table::ExpectATakenNumberRefused(isOpUi, OP_RegisterBlockTypes);
}

}  // namespace
