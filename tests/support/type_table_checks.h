// Checks of a register function against the table of block types (runtime/fb_types.h): that
// it enters exactly the types the table gives its family, and that it reports a number
// another type holds already. Each failure says what a new type or family is missing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/fb_store.h"
#include "runtime/fb_types.h"

namespace type_table {

// `enter`, called on an empty type table, enters the types the table gives `family` and no
// other, and answers true.
inline void ExpectEntersTheTypesOf(FbFamily family, const char* function, bool (*enter)()) {
  SCOPED_TRACE(function);
  FB_ClearTypeTable();
  EXPECT_TRUE(enter()) << function << " refused one of its rows";
  for (uint16_t number = 0; number < FB_TYPE_COUNT; ++number) {
    const FbBlockType* row = FB_FindBlockType(number);
    const bool ours = row && row->family == family;
    if (FB_GetType(number) && !ours) {
      ADD_FAILURE() << function << " enters type " << number
                    << ", which runtime/fb_types.h gives to another family or to none";
    } else if (!FB_GetType(number) && ours) {
      ADD_FAILURE() << "runtime/fb_types.h gives type " << number << " (" << row->name << ") to the family of "
                    << function << ", which does not enter it";
    }
  }
  FB_ClearTypeTable();
}

// For every type of the families `ofFamily` picks: with a stand-in holding its number first,
// `enterAll` answers false and the stand-in stays.
template <typename Pick>
void ExpectATakenNumberRefused(Pick ofFamily, bool (*enterAll)()) {
  static int standInRuns = 0;
  FbTypeRecord standIn;
  standIn.run = [] { ++standInRuns; };
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    if (!ofFamily(t.family)) continue;
    SCOPED_TRACE(std::string(t.name));
    FB_ClearTypeTable();
    ASSERT_EQ(FB_RegisterType(t.number, standIn), FB_OK);
    EXPECT_FALSE(enterAll()) << "a refused row is not reported";
    EXPECT_EQ(FB_GetType(t.number)->run, standIn.run) << "the row in place stays";
  }
  FB_ClearTypeTable();
  EXPECT_EQ(standInRuns, 0);
}

}  // namespace type_table
