// Fixture of the visualisation pages: the operating interface with its windows, the block
// types of the operating interface (VALARM), the text block, and stand-ins of VWERT, VBAR and
// VTREND whose work words hold their page records, which the tests fill as the blocks would.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "blocks/block_family.h"
#include "blocks/trig/trig.h"
#include "blocks/visual/visual_pages.h"
#include "opui/op_blocktypes.h"
#include "opui/op_pages_visual.h"
#include "opui/op_state.h"
#include "opui_fixture.h"
#include "support/opui_blocks_fixture.h"

namespace visualtest {

inline const char* const kVwertTexts[] = {"VWERT"};
inline const char* const kVbarTexts[] = {"VBAR"};
inline const char* const kVtrendTexts[] = {"VTREND"};
inline const uint16_t kVbarValues[5] = {1, 1, 0, 0, 0};   // Disp 1, Disp 2, Dp 1, Dp 2, Typ

// VTREND's work words: the page record, then the value ring (floats) and the per-mille ring.
struct TrendWork {
  VtrendPage page;
  FbF32 values[VTREND_RING];
  int16_t points[VTREND_RING];
};

inline constexpr FbTemplate kVwertTemplate = FB_SizedTemplate(FbTemplate{
    .type = BLK_TYPE_VWERT, .texts = kVwertTexts, .workWords = BLK_WorkWordsOf<VwertPage>()});
inline constexpr FbTemplate kVbarTemplate = FB_SizedTemplate(FbTemplate{
    .type = BLK_TYPE_VBAR, .wordValues = kVbarValues, .texts = kVbarTexts, .workWords = BLK_WorkWordsOf<VbarPage>()});
inline constexpr FbTemplate kVtrendTemplate = FB_SizedTemplate(FbTemplate{
    .type = BLK_TYPE_VTREND, .texts = kVtrendTexts, .workWords = BLK_WorkWordsOf<TrendWork>()});

inline bool registerTypes() {
  bool entered = OP_RegisterBlockTypes();
  entered &= BLK_RegisterTrigTypes();
  for (const FbTemplate* t : {&kVwertTemplate, &kVbarTemplate, &kVtrendTemplate}) {
    entered &= FB_RegisterType(t->type, FB_TypeFromTemplate(t, opuitest::noRun, nullptr, nullptr, nullptr,
                                                            FB_COMMON_BLOCK_RANGES, 0, 1, 17)) == FB_OK;
  }
  return entered;
}

// A text of VBAR's names and units: its first characters, 0-ended.
inline void putShort(char (&to)[8], const std::string& text) {
  std::memset(to, 0, sizeof to);
  std::memcpy(to, text.data(), text.size() < sizeof to - 1 ? text.size() : sizeof to - 1);
}

}  // namespace visualtest

class VisualPageTest : public OpuiBlocksTest<OpuiDialogTest> {
 protected:
  VisualPageTest() : OpuiBlocksTest(visualtest::registerTypes, 4) {}
  void SetUp() override {
    OpuiBlocksTest::SetUp();
    g_opUi.alarms = OpAlarmCollector{};
    g_opUi.statusIcon = OpStatusIcon{};
    g_opUi.trendPage = OpTrendPageState{};
  }

  // The record of a block of a stand-in type, entered as its page data.
  template <typename Record>
  Record& record(uint16_t type, uint16_t block) {
    fx->create(type, block);
    FbLayout L = fx->layout(block);
    auto& r = BLK_WorkState<Record>(L);
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    reinterpret_cast<OpBlockPageData&>(r).type = type;
    g_fbStore.list[block].pageData = &r;
    return r;
  }
  VwertPage& vwert(uint16_t block) { return record<VwertPage>(BLK_TYPE_VWERT, block); }
  VbarPage& vbar(uint16_t block, uint16_t typ) {
    VbarPage& r = record<VbarPage>(BLK_TYPE_VBAR, block);
    fx->wordValue(block, 5) = typ;
    r.typ = typ;
    return r;
  }
  // A trend whose rings are its own work words; the ring references are their handles.
  visualtest::TrendWork& vtrend(uint16_t block) {
    auto& w = record<visualtest::TrendWork>(BLK_TYPE_VTREND, block);
    w.page.values = BLK_HandleOf(w.values);
    w.page.points = BLK_HandleOf(w.points);
    w.page.length = VTREND_RING;
    return w;
  }
  // Alarm blocks, the ones the cycles run, started as the start-up pass starts them.
  void alarmBlocks(const std::vector<uint16_t>& numbers) {
    for (uint16_t b : numbers) make(BLK_TYPE_VALARM, b, 0);
    for (uint16_t b : numbers) {
      for (uint16_t k = 1; k <= OP_ALARM_INPUTS + 1; ++k) fx->setDigitalInput(b, k, 0);
    }
    initAll();
  }

  // A short press: one cycle down, then released.
  void press(uint8_t key) {
    deviceCycle(key);
    deviceCycle();
  }
  static std::string row(int i) { return g_opUi.pageRows.rows[i].text; }
};
