// A display drawn along the per-cycle update that paints only what changed gives, frame for
// frame, the LCD of the update that paints the top bar, the body and a user page's objects
// whole every cycle: the same scenario runs once along each path, and every frame of the
// second run is compared with the first bit for bit. The demo's scenario goes through page
// changes by the keys, the logo's blink, an alarm's blinking status icon, the programmer's
// segment changes, the clock's minutes and its user page until the trend's ring holds more
// samples than the graph has columns; a second engineering shows a value page, a bar page
// and a user page whose objects overlap a trend that takes a sample every cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "opui/op_display.h"
#include "opui/op_input.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"
#include "runtime/fw_clock.h"
#include "shell/project.h"
#include "simlayer/SIM.h"
#include "support/frame_engineering.h"
#include "support/frame_runs.h"
#include "tools/engbuild/eng_tool.h"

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
// From `cycle` on the display is touched at x, y (or no longer).
struct TouchStep {
  int cycle;
  int16_t x, y;
  bool pressed;
};
// A press is one cycle with the key and one without; home is the exit key held for three
// seconds. The programmer's first segment ends at cycle 900 (on its page), its second at 1800;
// the user page's trend takes a sample every ten cycles and has 320 columns.
constexpr KeyStep kDemoKeys[] = {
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
    {2150, kExit}, {2182, 0},  {2200, kEnter}, {2201, 0},     // the user page again ...
    {2210, kDown}, {2211, 0},  {2230, kEnter}, {2231, 0},     // ... until its trend is full
};
constexpr int kDemoCycles = 3600;
constexpr int kLogoBlinkAt = 300, kLogoBlinkCount = 23;
constexpr int kAlarmFrom = 320, kAlarmTo = 420;  // the status icon blinks as for an alarm

// Two slow waves (A, and B three times as fast) shown by a value page (block 110), a bar
// page (111) and a user page (130): a bar with its value and a marker, a parameter field, a
// trend of both with its legend that takes a sample every cycle, and a text over the trend.
const std::string kObjectPages =
    frametest::Waves(true) + R"(block 110 VWERT group 1 after 106
  text 1 "Values"
  in 1 103.1
  in 2 106.1
  value 13 1
  value 14 2
block 111 VBAR group 1 after 110
  text 1 "Bars"
  in 1 103.1
  in 2 106.1
  in 3 103.1
  in 4 106.1
  value 5 1
)" + frametest::TextObject(120, 111, "103.1", "A") + frametest::BarObject(121, 120, "106.1", "103.1") +
    frametest::TrendObject(122, 121, {"103.1", "106.1", "0.1", true, "A", "B"}) + frametest::ParameterField(123, 122) +
    frametest::UserPage(130, 123, "Objects", {{121, 4, 4}, {123, 220, 4}, {122, 0, 30}, {120, 120, 100}});
// The value page opens by itself; then the bar page, the user page until its trend's ring has
// gone round (a touch on the parameter field opens the keypad over the trend for a while),
// and the value page with a line selected.
constexpr KeyStep kObjectKeys[] = {
    {150, kExit},  {151, 0},  {170, kDown},  {171, 0},  {180, kEnter},  {181, 0},    // the bar page
    {300, kExit},  {301, 0},  {310, kDown},  {311, 0},  {320, kEnter},  {321, 0},    // the user page
    {900, kExit},  {901, 0},                                                         // the keypad's ESC
    {1000, kExit}, {1001, 0}, {1020, kUp},   {1021, 0}, {1030, kUp},    {1031, 0},
    {1040, kEnter}, {1041, 0}, {1100, kDown}, {1101, 0},                             // the value page
};
constexpr TouchStep kObjectTouches[] = {{700, 240, 70, true}, {703, 240, 70, false}};
constexpr int kKeypadOpen = 710, kKeypadStill = 890;  // the keypad is open between these cycles
constexpr GUI_RECT kInsideKeypad{40, 80, 270, 225};
constexpr int kObjectCycles = 1200;

struct Scenario {
  const char* engineering;  // its description; null: the demo's
  const KeyStep* keys;
  size_t keyCount;
  const TouchStep* touches;
  size_t touchCount;
  int cycles;
  bool marks;               // the logo's blink and the alarm's status icon
};
const Scenario kDemo{nullptr, kDemoKeys, std::size(kDemoKeys), nullptr, 0, kDemoCycles, true};
const Scenario kObjects{kObjectPages.c_str(), kObjectKeys, std::size(kObjectKeys), kObjectTouches,
                        std::size(kObjectTouches), kObjectCycles, false};

class DemoFrames : public frametest::FrameRuns {
 protected:
  // Starts the scenario's engineering anew and runs the scenario, each frame handed to the run
  // being made: the frames of the start-up (until the device runs) first, then one per
  // scenario cycle.
  void runScenario(const Scenario& sc) {
    g_cycle = 0;
    FW_SetTimeSource(ScenarioClock);
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    if (sc.engineering) {
      std::vector<uint8_t> image;
      std::string error;
      ASSERT_TRUE(EngBuildChecked(sc.engineering, image, &error)) << error;
      ASSERT_LE(image.size(), size_t{SIM_ENGINEERING_SIZE});
      std::memcpy(SimState().engineering, image.data(), image.size());
    }
    int n = 0;
    SimState().imagesValid = 1;
    FW_SimInit();
    FW_SimStart();
    for (int i = 0; i < 100 && g_fwMain.runState != FW_STATE_RUNNING; ++i) {
      FW_SimCycle();
      frame();
      ++n;
    }
    ASSERT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
    firstFrame = n;
    size_t key = 0, touch = 0;
    uint32_t held = 0;
    for (g_cycle = 0; g_cycle < sc.cycles; ++g_cycle) {
      while (key < sc.keyCount && sc.keys[key].cycle == g_cycle) held = sc.keys[key++].mask;
      for (; touch < sc.touchCount && sc.touches[touch].cycle == g_cycle; ++touch) {
        SIM_POINTER_STATE p{};
        p.x = sc.touches[touch].x;
        p.y = sc.touches[touch].y;
        p.state = sc.touches[touch].pressed ? 2 : 0;
        SIM_StorePointerState(&p);
      }
      if (sc.marks && g_cycle == kLogoBlinkAt) g_opUi.display.blinkCounter = kLogoBlinkCount;
      if (sc.marks && g_cycle >= kAlarmFrom && g_cycle < kAlarmTo) g_opUi.statusIcon.lit = (g_cycle / 4) % 2;
      cycle(held);
      shown.insert({g_opUi.page.pageId, g_opUi.page.currentBlock});
    }
  }

  std::string where() const override {
    return "scenario cycle " + std::to_string(g_cycle) + ", " + FrameRuns::where();
  }

  std::set<std::pair<int, int>> shown;  // the pages shown: id and block
  int firstFrame = 0;                   // the frame of the scenario's first cycle

  bool shows(int block) const {
    return std::any_of(shown.begin(), shown.end(), [&](const auto& p) { return p.second == block; });
  }
};

TEST_F(DemoFrames, EveryFrameOfTheUpdateThatPaintsWhatChangedIsTheWholeRepaintsFrame) {
  const frametest::FrameRecord expected = recordWholeRepaint([&] { runScenario(kDemo); });
  ASSERT_FALSE(HasFatalFailure());
  // The scenario shows what it is meant to: many frames differ from the one before.
  EXPECT_GT(expected.changedFrames(), 600u);
  for (int block : {100, 103, 116}) EXPECT_TRUE(shows(block)) << "the page of block " << block;
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& p) { return p.first == OP_PAGE_MAIN_MENU; }));
  EXPECT_EQ(g_opUi.page.currentBlock, 116) << "the scenario ends on the user page";
  expectTheSameFrames(expected, [&] { runScenario(kDemo); });
}

TEST_F(DemoFrames, ValueBarAndUserPagesWithOverlappingObjectsDrawEachFrameAsTheWholeRepaint) {
  const frametest::FrameRecord expected = recordWholeRepaint([&] { runScenario(kObjects); });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_GT(expected.changedFrames(), 700u);
  for (int block : {110, 111, 130}) EXPECT_TRUE(shows(block)) << "the page of block " << block;
  // Nothing below the keypad draws over it while it is open.
  const std::vector<uint32_t> opened = expected.frameAt(firstFrame + kKeypadOpen);
  const std::vector<uint32_t> later = expected.frameAt(firstFrame + kKeypadStill);
  int changed = 0;
  for (int y = kInsideKeypad.y0; y <= kInsideKeypad.y1; ++y) {
    for (int x = kInsideKeypad.x0; x <= kInsideKeypad.x1; ++x) changed += opened[y * LCD_XSIZE + x] != later[y * LCD_XSIZE + x];
  }
  EXPECT_EQ(changed, 0) << "pixels of the open keypad drawn over";
  expectTheSameFrames(expected, [&] { runScenario(kObjects); });
}

}  // namespace
