// The demo's display drawn along the per-cycle update that paints only what changed gives,
// frame for frame, the LCD of the update that paints the top bar and the body whole every
// cycle: the same scenario (page changes through the keys, the logo's blink, an alarm's
// blinking status icon, the programmer's segment changes and the clock's minutes) runs once
// along each path, and every frame of the second run is compared with the first bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "opui/op_display.h"
#include "opui/op_input.h"
#include "opui/op_pages.h"
#include "runtime/fw_clock.h"
#include "shell/project.h"
#include "support/demo_firmware.h"

namespace {

enum : uint32_t { kExit = 2, kUp = 8, kDown = 4, kEnter = 16 };

// The scenario's clock: 08:05 at its start, one minute later every 600 cycles (a minute of the
// device at 100 ms a cycle).
int g_cycle;
bool ScenarioClock(std::tm* out) {
  *out = std::tm{};
  out->tm_year = 126;
  out->tm_mon = 11;
  out->tm_mday = 10;
  out->tm_hour = 8;
  out->tm_min = 5 + g_cycle / 600;
  return true;
}

// From `cycle` on the keys pressed are `mask` (0: none).
struct KeyStep {
  int cycle;
  uint32_t mask;
};
// A press is one cycle with the key and one without; home is the exit key held for three
// seconds. The programmer's first segment ends at cycle 900 (on its page), its second at 1800.
constexpr KeyStep kKeys[] = {
    {100, kExit},  {132, 0},                                  // home: the main menu
    {150, kEnter}, {151, 0},                                  // the operating pages
    {170, kEnter}, {171, 0},                                  // the first, the controller's
    {260, kDown},  {261, 0},   {270, kDown},  {271, 0},       // its fields
    {450, kExit},  {451, 0},   {460, kExit},  {461, 0},       // back in the list
    {470, kDown},  {471, 0},   {480, kEnter}, {481, 0},       // the programmer's page
    {1000, kExit}, {1001, 0},                                 // back in the list
    {1010, kDown}, {1011, 0},  {1020, kEnter}, {1021, 0},     // the user page
    {1040, kDown}, {1041, 0},  {1050, kUp},   {1051, 0},
    {1300, kExit}, {1332, 0},                                 // home again
    {1350, kEnter}, {1351, 0}, {1360, kDown}, {1361, 0},
    {1370, kDown}, {1371, 0},  {1380, kEnter}, {1381, 0},     // the programmer around its 3rd segment
    {1950, kExit}, {1982, 0},  {1990, kDown}, {1991, 0},      // the main menu's rows
    {2000, kEnter}, {2001, 0}, {2050, kDown}, {2051, 0},
    {2100, kExit}, {2101, 0},
};
constexpr int kCycles = 2400;
constexpr int kLogoBlinkAt = 300, kLogoBlinkCount = 23;
constexpr int kAlarmFrom = 320, kAlarmTo = 420;  // the status icon blinks as for an alarm

// The rows of a frame that differ from the frame before, with the number of the frame.
struct FrameRow {
  int frame, y;
  std::vector<uint32_t> pixels;
};

class DemoFrames : public DemoFirmware {
 protected:
  void TearDown() override {
    FW_SetTimeSource(nullptr);
    OP_SetRepaintAll(false);
    DemoFirmware::TearDown();
  }

  // Starts the demo anew, runs the scenario and hands each frame to `frame` with its number:
  // the frames of the start-up (until the device runs) first, then one per scenario cycle.
  template <typename F>
  void runScenario(bool repaintAll, F frame) {
    OP_SetRepaintAll(repaintAll);
    g_cycle = 0;
    FW_SetTimeSource(ScenarioClock);
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    int n = 0;
    SimState().imagesValid = 1;
    FW_SimInit();
    FW_SimStart();
    for (int i = 0; i < 100 && g_fwMain.runState != FW_STATE_RUNNING; ++i) {
      FW_SimCycle();
      frame(n++, lcdtest::ReadFrame());
    }
    ASSERT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
    size_t key = 0;
    for (g_cycle = 0; g_cycle < kCycles; ++g_cycle) {
      while (key < std::size(kKeys) && kKeys[key].cycle == g_cycle) FW_SetKeyMask(kKeys[key++].mask);
      if (g_cycle == kLogoBlinkAt) g_opDisplay.blinkCounter = kLogoBlinkCount;
      if (g_cycle >= kAlarmFrom && g_cycle < kAlarmTo) g_opStatusIcon.lit = (g_cycle / 4) % 2;
      FW_SimCycle();
      shown.insert({g_opPage.pageId, g_opPage.currentBlock});
      frame(n++, lcdtest::ReadFrame());
    }
    FW_SetKeyMask(0);
  }

  // The run along the whole repaint, kept as the rows that changed from frame to frame.
  std::vector<FrameRow> recordWholeRepaint() {
    std::vector<FrameRow> rows;
    std::vector<uint32_t> last(LCD_XSIZE * LCD_YSIZE, 0xFFFFFFFFu);
    runScenario(true, [&](int n, const std::vector<uint32_t>& f) {
      for (int y = 0; y < LCD_YSIZE; ++y) {
        const uint32_t* row = f.data() + y * LCD_XSIZE;
        if (std::memcmp(row, last.data() + y * LCD_XSIZE, LCD_XSIZE * 4) == 0) continue;
        rows.push_back(FrameRow{n, y, std::vector<uint32_t>(row, row + LCD_XSIZE)});
      }
      last = f;
    });
    return rows;
  }

  std::set<std::pair<int, int>> shown;  // the pages shown: id and block

  // Starts the device anew for the second run.
  void restart() {
    TearDown();
    SetUp();
  }
};

TEST_F(DemoFrames, EveryFrameOfTheUpdateThatPaintsWhatChangedIsTheWholeRepaintsFrame) {
  const std::vector<FrameRow> expected = recordWholeRepaint();
  ASSERT_FALSE(HasFatalFailure());
  // The scenario shows what it is meant to: many frames differ from the one before.
  std::vector<int> changedFrames;
  for (const FrameRow& r : expected) {
    if (changedFrames.empty() || changedFrames.back() != r.frame) changedFrames.push_back(r.frame);
  }
  EXPECT_GT(changedFrames.size(), 300u);
  for (int block : {100, 103, 116}) {
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& p) { return p.second == block; }))
        << "the page of block " << block;
  }
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& p) { return p.first == OP_PAGE_MAIN_MENU; }));
  restart();
  std::vector<uint32_t> want(LCD_XSIZE * LCD_YSIZE, 0xFFFFFFFFu);
  size_t next = 0;
  int mismatches = 0;
  runScenario(false, [&](int n, const std::vector<uint32_t>& f) {
    for (; next < expected.size() && expected[next].frame == n; ++next) {
      std::memcpy(want.data() + expected[next].y * LCD_XSIZE, expected[next].pixels.data(), LCD_XSIZE * 4);
    }
    if (f == want || ++mismatches > 5) return;
    int x = 0, y = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      if (f[i] != want[i]) {
        x = static_cast<int>(i % LCD_XSIZE), y = static_cast<int>(i / LCD_XSIZE);
        break;
      }
    }
    ADD_FAILURE() << "frame " << n << " (scenario cycle " << g_cycle << ") differs first at " << x << "," << y << ": 0x" << std::hex
                  << f[y * LCD_XSIZE + x] << " instead of 0x" << want[y * LCD_XSIZE + x] << std::dec
                  << " (page " << g_opPage.pageId << ", block " << g_opPage.currentBlock << ")";
  });
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(next, expected.size());
}

}  // namespace
