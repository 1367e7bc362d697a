// The operating interface's rows of the block-type table.
#include <gtest/gtest.h>

#include <string>

#include "opui/op_blocktypes.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"

namespace {

// OP_RegisterBlockTypes enters exactly the types the type table gives the operating interface.
TEST(OpBlockTypes, TheTypesTheTableGivesTheOperatingInterfaceAreEntered) {
  FB_ClearTypeTable();
  EXPECT_TRUE(OP_RegisterBlockTypes());
  for (uint16_t number = 0; number < FB_TYPE_COUNT; ++number) {
    const FbBlockType* row = FB_FindBlockType(number);
    const bool ours = row && row->family == FbFamily::OpUi;
    if (FB_GetType(number) && !ours) {
      ADD_FAILURE() << "OP_RegisterBlockTypes enters type " << number
                    << ", which runtime/fb_types.h gives to another family or to none";
    } else if (!FB_GetType(number) && ours) {
      ADD_FAILURE() << "runtime/fb_types.h gives type " << number << " (" << row->name
                    << ") to the operating interface, but OP_RegisterBlockTypes does not enter it";
    }
  }
  FB_ClearTypeTable();
}

// A number that holds another type's row is refused and reported; the row in place stays.
int g_standInRuns = 0;
void standInRun() { ++g_standInRuns; }
TEST(OpBlockTypes, ANumberTakenBeforeIsRefusedAndReported) {
  FbTypeRecord standIn;
  standIn.run = standInRun;
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    if (t.family != FbFamily::OpUi) continue;
    SCOPED_TRACE(std::string(t.name));
    FB_ClearTypeTable();
    ASSERT_EQ(FB_RegisterType(t.number, standIn), FB_OK);
    EXPECT_FALSE(OP_RegisterBlockTypes());
    EXPECT_EQ(FB_GetType(t.number)->run, standInRun);
  }
  FB_ClearTypeTable();
  EXPECT_EQ(g_standInRuns, 0);
}

}  // namespace
