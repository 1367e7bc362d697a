// An engineering downloaded into the running device the way the PC tool downloads it (built
// by the tools' shared build, sent over the PC-tool channel): the operating pages of its
// visualisation blocks, its programmer and its alarm collector are listed under "Operating
// pages" and open from there through the front keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "opui/op_menu.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"
#include "runtime/fb_store.h"
#include "runtime/fw_clock.h"
#include "runtime/fw_text.h"
#include "shell/project.h"
#include "blocks/visual/visual_pages.h"
#include "support/demo_firmware.h"
#include "tools/engbuild/eng_tool.h"
#include "tools/pctool/pc_adapter_transport.h"
#include "tools/pctool/pc_modbus.h"

namespace {

// An input value for the pages, a value page, a bar, a trend, a programmer with its data
// block, and the alarm collector at its fixed place, all running in time group 1.
constexpr const char* kDescription = R"(run 2
language 1
block 100 ABSV group 1
  float 2 42.5
block 101 VWERT group 1 after 100
  in 1 100.1
  text 1 "Tank level"
block 102 VBAR group 1 after 101
  in 1 100.1
  text 1 "Level bar"
block 103 VTREND group 1 after 102
  in 1 100.1
  text 1 "Level trend"
block 104 DPROGD group 1 after 103
  text 1 "Steps"
block 105 DPROG group 1 after 104
  in 2 104.1
  text 1 "Step prog."
block 41 VALARM group 1
  text 1 "Alarms"
)";

// A trend as a description writes it: "Sample" 1 s and the range 0..100 as the numbers they
// are, fed by a ramp of 1 per second that stops at 60.
constexpr const char* kTrendDescription = R"(run 2
language 1
block 100 ABSV group 1
  float 2 1               # a constant 1
block 101 INTE group 1 after 100
  in 1 100.1
  float 1 1               # T: the input per second
  float 4 60              # Max
block 102 VTREND group 1 after 101
  in 1 101.1
  long 1 1                # Sample: 1 s
  long 2 0                # X 0
  long 3 100              # X 100
  text 1 "Ramp"
  text 2 "%"
)";

class DownloadedPages : public DemoKeysFirmware {
 protected:
  // The demo started, the description's engineering downloaded into it through the channel,
  // and the device running it for `cycles` cycles of 0.1 s.
  void downloadAndRun(const char* description = kDescription, int cycles = 50) {
    // The image first: its check loads it here, before the device starts.
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(EngBuildChecked(description, image, &error)) << error;
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    startDemo();
    PcAdapterTransport transport(10);
    PcModbusClient client(transport);
    ASSERT_TRUE(client.download(image, &error)) << error;
    for (int i = 0; i < 100 && g_fwMain.runState != FW_STATE_RUNNING; ++i) FW_SimCycle();
    ASSERT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
    run(cycles);
  }
  // The home key (exit held for three seconds), then "Operating pages" of the main menu.
  static void openOperatingPages() {
    holdHome();
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
    ASSERT_TRUE(downTo([](const OpMenuItem& i) { return i.sub == OP_PAGE_OPERATING; }));
    press(kEnter);
    run(10);
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_OPERATING);
  }
  // The blocks the list shown holds, in its order.
  static std::vector<uint16_t> listedBlocks() {
    std::vector<uint16_t> blocks;
    for (int i = 0; i < OP_MenuItemCount(); ++i) {
      const OpMenuItem* item = OP_MenuItemAt(i);
      if (item->flags & OP_MENU_BLOCK) blocks.push_back(item->sub);
    }
    return blocks;
  }
};

TEST_F(DownloadedPages, EachPageIsListedAndOpens) {
  ASSERT_NO_FATAL_FAILURE(downloadAndRun());
  ASSERT_NE(FB_GetInstance(41), nullptr);

  openOperatingPages();
  const std::vector<uint16_t> listed = listedBlocks();
  const struct Page {
    uint16_t block;
    const char* golden;
  } pages[] = {
      {101, "download_vwert"}, {102, "download_vbar"},   {103, "download_vtrend"},
      {105, "download_dprog"}, {41, "download_valarm"},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.golden);
    EXPECT_NE(std::find(listed.begin(), listed.end(), p.block), listed.end());
    ASSERT_TRUE(downTo([&](const OpMenuItem& i) { return (i.flags & OP_MENU_BLOCK) && i.sub == p.block; }));
    press(kEnter);
    run(30);
    EXPECT_EQ(g_opUi.page.currentBlock, p.block);
    EXPECT_NE(g_opUi.page.pageId, OP_PAGE_OPERATING);
    EXPECT_TRUE(lcdtest::MatchesGolden("tools", p.golden));
    openOperatingPages();
  }
}

// The trend page of a VTREND whose sample time and range the description gives as numbers:
// the range 0..100 and the last 250 s on its axes, and the ramp as a rising curve that levels
// out at 60.
TEST_F(DownloadedPages, ATrendDescribedInSecondsShowsItsRangeAndCurve) {
  ASSERT_NO_FATAL_FAILURE(downloadAndRun(kTrendDescription, 600));
  const VtrendPage* p = VIS_Page<VtrendPage>(102, BLK_TYPE_VTREND);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x0.get(), 0.0f);
  EXPECT_EQ(p->x100.get(), 100.0f);
  EXPECT_EQ(p->period.get(), 1.0f);
  EXPECT_EQ(p->timeUnit, 1) << "seconds";
  // One sample a second for the minute it ran, rising by 1 each.
  EXPECT_GE(p->count, 58);
  EXPECT_LE(p->count, 61);
  const FbF32* values = VIS_TrendValues(*p);
  ASSERT_NE(values, nullptr);
  auto ago = [&](int seconds) { return values[(p->newest + VTREND_RING - seconds) % VTREND_RING].get(); };
  EXPECT_NEAR(ago(20) - ago(30), 10.0f, 0.01f);

  openOperatingPages();
  ASSERT_TRUE(downTo([](const OpMenuItem& i) { return (i.flags & OP_MENU_BLOCK) && i.sub == 102; }));
  press(kEnter);
  run(30);
  ASSERT_EQ(g_opUi.page.currentBlock, 102);
  EXPECT_TRUE(lcdtest::MatchesGolden("tools", "download_vtrend_seconds"));
}

// Leaving the alarm page with ◀ shows the list of operating pages again, drawn whole, and the
// main menu after it: neither is left a blank box.
TEST_F(DownloadedPages, TheListsAreDrawnAgainAfterTheAlarmPage) {
  ASSERT_NO_FATAL_FAILURE(downloadAndRun());
  openOperatingPages();
  ASSERT_TRUE(downTo([](const OpMenuItem& i) { return (i.flags & OP_MENU_BLOCK) && i.sub == 41; }));
  press(kEnter);
  run(30);
  ASSERT_EQ(g_opUi.page.currentBlock, 41);
  // Pixel rows of the body (below the title band) that hold more than one colour inside the
  // frame of the list.
  auto drawnRows = [] {
    int rows = 0;
    for (int y = 70; y < 235; ++y) {
      const uint32_t back = lcdtest::ReadRaw(6, y);
      bool other = false;
      for (int x = 6; x < 290 && !other; ++x) other = lcdtest::ReadRaw(x, y) != back;
      rows += other;
    }
    return rows;
  };
  press(kExit);
  run(30);
  ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_OPERATING);
  EXPECT_GT(drawnRows(), 40) << "the list of operating pages";
  run(32, kExit);
  run(10);
  ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
  EXPECT_GT(drawnRows(), 40) << "the main menu";
}

}  // namespace
