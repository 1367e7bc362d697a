// The table of block types: what its check refuses, and its agreement with the label lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/fb_types.h"
#include "runtime/fw_text.h"

namespace {

constexpr FbBlockType kSound[] = {{1, "A", FbFamily::Arith, 1}, {7, "B", FbFamily::Logic, 3}};
constexpr FbBlockType kNumberTwice[] = {{1, "A", FbFamily::Arith, 1}, {1, "B", FbFamily::Logic, 3}};
constexpr FbBlockType kNameTwice[] = {{1, "A", FbFamily::Arith, 1}, {7, "A", FbFamily::Logic, 3}};
// The check runs where the table is compiled: a table like these does not build.
static_assert(FB_BlockTypesHold(kSound));
static_assert(!FB_BlockTypesHold(kNumberTwice));
static_assert(!FB_BlockTypesHold(kNameTwice));

TEST(BlockTypes, TheCheckRefusesANumberOrANameGivenTwice) {
  struct Case {
    const char* what;
    std::vector<FbBlockType> rows;
    bool holds;
  };
  const Case cases[] = {
      {"sound", {std::begin(kSound), std::end(kSound)}, true},
      {"no rows", {}, true},
      {"a number twice", {std::begin(kNumberTwice), std::end(kNumberTwice)}, false},
      {"a name twice", {std::begin(kNameTwice), std::end(kNameTwice)}, false},
      {"a number twice, apart", {{1, "A", FbFamily::Arith, 1}, {5, "B", FbFamily::Arith, 1}, {1, "C", FbFamily::Arith, 1}},
       false},
      {"numbers out of order", {{7, "A", FbFamily::Arith, 1}, {1, "B", FbFamily::Arith, 1}}, false},
      {"a number past the table", {{1, "A", FbFamily::Arith, 1}, {FB_TYPE_COUNT, "B", FbFamily::Arith, 1}}, false},
      {"the last number", {{FB_TYPE_COUNT - 1, "A", FbFamily::Arith, 1}}, true},
      {"a row without a name", {{1, "", FbFamily::Arith, 1}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FB_BlockTypesHold(c.rows), c.holds) << c.what;
}

TEST(BlockTypes, ANumberIsFoundOnlyInItsRow) {
  EXPECT_EQ(FB_FindBlockType(BLK_TYPE_CONTR_PLUS)->name, "CONTR+");
  EXPECT_EQ(FB_FindBlockType(BLK_TYPE_SYSTEM)->family, FbFamily::System);
  EXPECT_EQ(FB_FindBlockType(BLK_TYPE_PWM_OUT)->group, FB_GROUP_CARD_OUTPUTS);
  for (uint32_t number = 0; number < 300; ++number) {
    const FbBlockType* row = nullptr;
    for (const FbBlockType& t : FB_BLOCK_TYPES) row = t.number == number ? &t : row;
    EXPECT_EQ(FB_FindBlockType(number), row) << number;
  }
  EXPECT_EQ(FB_FindBlockType(70000), nullptr);
}

// Each type of the table has its label list under its number, headed by its name, and each
// label list belongs to a type of the table: a new type needs both.
TEST(BlockTypes, EveryTypeHasItsLabelListAndEveryListItsType) {
  FW_SelectTextLanguageByte(0);
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    const uint16_t start = g_fbLabelListStart[t.number];
    if (start == 0) {
      ADD_FAILURE() << "type " << t.number << " (" << t.name << ") has no label list: add \"@type " << t.number << " "
                    << t.name << "\" and its labels to tools/texttables/labels.txt and run "
                    << "tools/texttables/gen_text_tables.py";
      continue;
    }
    EXPECT_EQ(std::string(FW_GetText(start)), t.name)
        << "type " << t.number << ": its name in tools/texttables/labels.txt differs from runtime/fb_types.h";
  }
  for (uint16_t number = 0; number < FB_TYPE_COUNT; ++number) {
    if (g_fbLabelListStart[number] != 0 && !FB_FindBlockType(number)) {
      ADD_FAILURE() << "tools/texttables/labels.txt has a label list for type " << number
                    << ", which has no row in runtime/fb_types.h";
    }
  }
}

}  // namespace
