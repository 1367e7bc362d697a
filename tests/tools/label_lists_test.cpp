// The label lists of the block types (tools/texttables/labels.txt) as every type's items reach
// them: the device's value lists, the operating pages and the block reference all walk a
// type's list by its counts, so a list that holds fewer labels than the type has items hands
// the last items the labels of the list behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/fb_store.h"
#include "runtime/fb_types.h"
#include "runtime/fw_text.h"
#include "tools/engbuild/eng_tool.h"

namespace {

// The first id past the list of `type`: where the next type's list starts.
uint32_t ListEnd(uint16_t type) {
  const uint32_t start = g_fbLabelListStart[type];
  uint32_t end = FW_TEXT_COUNT;
  for (uint16_t other = 0; other < FB_TYPE_COUNT; ++other) {
    const uint32_t s = g_fbLabelListStart[other];
    if (s > start) end = std::min(end, s);
  }
  return end;
}

TEST(LabelLists, NoItemOfAnyTypeTakesALabelFromAnotherTypesList) {
  ASSERT_TRUE(EngRegisterToolTypes());
  FW_SelectTextLanguageByte(1);
  int types = 0;
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    const FbTypeRecord* rec = FB_GetType(t.number);
    if (t.number == 0 || !rec || !rec->tmpl) continue;
    ++types;
    const uint32_t start = g_fbLabelListStart[t.number];
    ASSERT_NE(start, 0u) << t.name;
    const uint32_t end = ListEnd(t.number);
    // Every item by the entry the walk counts it as: the groups before the 4-byte values
    // below 0, then the word values and the texts.
    struct Group {
      const char* what;
      uint16_t count;
    } groups[] = {{"analog input", rec->analogInputs},   {"digital input", rec->digitalInputs},
                  {"analog output", rec->analogOutputs}, {"digital output", rec->digitalOutputs},
                  {"float", rec->floatParams},           {"word", rec->wordParams},
                  {"long", rec->longValues},             {"value", rec->wordValues},
                  {"text", rec->texts}};
    int32_t entry = -(rec->analogInputs + rec->digitalInputs + rec->analogOutputs + rec->digitalOutputs +
                      rec->floatParams + rec->wordParams + rec->longValues);
    for (const Group& g : groups) {
      for (uint16_t k = 1; k <= g.count; ++k, ++entry) {
        const int32_t id = FB_GetTextOffset(t.number, entry, -2);
        EXPECT_TRUE(id > static_cast<int32_t>(start) && id < static_cast<int32_t>(end))
            << t.name << " " << g.what << " " << k << " takes the label at id " << id << " (\""
            << FW_GetText(static_cast<uint32_t>(id)) << "\"), outside its list " << start << ".." << end - 1
            << ": add its labels to tools/texttables/labels.txt";
        EXPECT_GT(g_fwTextTables[1].entries[id], FW_TEXT_CODE_MAX) << t.name << " " << g.what << " " << k;
      }
    }
  }
  EXPECT_GT(types, 100);
  FW_SelectTextLanguageByte(0);
}

}  // namespace
