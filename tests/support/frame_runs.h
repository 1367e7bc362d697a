// One scenario run twice on the firmware with its display, and the frames of the two runs
// compared byte for byte: first along the whole repaint (every window drawn anew each cycle,
// OP_SetRepaintAll), then along the display update that draws only what changed. Each frame
// of the second run must be the first run's; a frame that differs is reported with where it
// first differs. The fixture of the tests that hold a fast path of the display to the plain one.
//
// A scenario is a callable that drives the firmware through the fixture: cycle() runs one
// firmware cycle as the program does (with the keys' and the pointer's steps around it) and
// hands its frame to the run being made; the helpers below it press keys, touch the display
// and walk the menus, each cycle of them a frame. Both runs make the same decisions from the
// firmware's state, so the frames of one run line up with the other's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "gui/WM.h"
#include "opui/op_display.h"
#include "opui/op_input.h"
#include "opui/op_menu.h"
#include "opui/op_menu_build.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"
#include "runtime/fb_param.h"
#include "runtime/fb_store.h"
#include "shell/project.h"
#include "simlayer/SIM.h"
#include "support/cycle_input.h"
#include "support/demo_firmware.h"
#include "tools/engbuild/eng_tool.h"

namespace frametest {

// The rows of a frame that differ from the frame before, with the number of the frame.
struct FrameRow {
  int frame, y;
  std::vector<uint32_t> pixels;
};

// The frames of a run, kept as the rows that changed from one frame to the next.
class FrameRecord {
 public:
  void add(const std::vector<uint32_t>& f) {
    if (last_.empty()) last_.assign(f.size(), 0xFFFFFFFFu);
    for (int y = 0; y < LCD_YSIZE; ++y) {
      const uint32_t* row = f.data() + y * LCD_XSIZE;
      if (std::memcmp(row, last_.data() + y * LCD_XSIZE, LCD_XSIZE * 4) == 0) continue;
      rows_.push_back(FrameRow{count_, y, std::vector<uint32_t>(row, row + LCD_XSIZE)});
    }
    last_ = f;
    ++count_;
  }
  int frames() const { return count_; }
  const std::vector<FrameRow>& rows() const { return rows_; }
  // The frame `n`.
  std::vector<uint32_t> frameAt(int n) const {
    std::vector<uint32_t> f(LCD_XSIZE * LCD_YSIZE, 0xFFFFFFFFu);
    for (const FrameRow& r : rows_) {
      if (r.frame > n) break;
      std::memcpy(f.data() + r.y * LCD_XSIZE, r.pixels.data(), LCD_XSIZE * 4);
    }
    return f;
  }
  // Frames that differ from the one before.
  size_t changedFrames() const {
    size_t n = 0;
    int last = -1;
    for (const FrameRow& r : rows_) {
      if (r.frame != last) ++n;
      last = r.frame;
    }
    return n;
  }

 private:
  std::vector<FrameRow> rows_;
  std::vector<uint32_t> last_;
  int count_ = 0;
};

// The frames of the second run against the first's: the first five that differ are reported,
// each with `where()` (what the scenario was doing).
class FrameCheck {
 public:
  FrameCheck(const FrameRecord& expected, std::function<std::string()> where)
      : expected_(expected), where_(std::move(where)), want_(LCD_XSIZE * LCD_YSIZE, 0xFFFFFFFFu) {}
  void add(const std::vector<uint32_t>& f) {
    const std::vector<FrameRow>& rows = expected_.rows();
    for (; next_ < rows.size() && rows[next_].frame == count_; ++next_) {
      std::memcpy(want_.data() + rows[next_].y * LCD_XSIZE, rows[next_].pixels.data(), LCD_XSIZE * 4);
    }
    const int n = count_++;
    if (f == want_ || ++mismatches_ > 5) return;
    size_t i = 0, differ = 0;
    while (f[i] == want_[i]) ++i;
    for (size_t k = i; k < f.size(); ++k) differ += f[k] != want_[k];
    std::ostringstream text;
    text << "frame " << n << " differs in " << differ << " pixels, first at " << i % LCD_XSIZE << ","
         << i / LCD_XSIZE << ": 0x" << std::hex << f[i] << " instead of 0x" << want_[i] << std::dec << " ("
         << (where_ ? where_() : std::string()) << ")";
    ADD_FAILURE() << text.str();
  }
  // The second run ended: it made as many frames as the first, each the same.
  void finish() const {
    EXPECT_EQ(mismatches_, 0) << "frames that differ";
    EXPECT_EQ(count_, expected_.frames()) << "the two runs made different numbers of frames";
  }

 private:
  const FrameRecord& expected_;
  std::function<std::string()> where_;
  std::vector<uint32_t> want_;
  size_t next_ = 0;
  int count_ = 0;
  int mismatches_ = 0;
};

// The demo's fixture with the top bar's clock standing still (a scenario may set another
// clock), so that both runs show the same time.
class FrameRuns : public DemoKeysFirmware {
 protected:
  void TearDown() override {
    OP_SetRepaintAll(false);
    record_ = nullptr;
    check_ = nullptr;
    DemoKeysFirmware::TearDown();
  }

  // Runs the scenario along the whole repaint and keeps its frames.
  template <typename F>
  FrameRecord recordWholeRepaint(F scenario) {
    FrameRecord record;
    OP_SetRepaintAll(true);
    record_ = &record;
    scenario();
    record_ = nullptr;
    return record;
  }

  // Starts the device anew and runs the scenario along the update that draws only what
  // changed, each frame compared with the record's.
  template <typename F>
  void expectTheSameFrames(const FrameRecord& expected, F scenario) {
    restart();
    OP_SetRepaintAll(false);
    FrameCheck check(expected, [this] { return where(); });
    check_ = &check;
    scenario();
    check_ = nullptr;
    check.finish();
  }

  // Both runs of the scenario.
  template <typename F>
  void expectTheWholeRepaintsFrames(F scenario) {
    const FrameRecord expected = recordWholeRepaint(scenario);
    if (HasFatalFailure()) return;
    expectTheSameFrames(expected, scenario);
  }

  // Starts the device anew for the second run.
  void restart() {
    TearDown();
    SetUp();
  }

  // What the scenario was doing at a frame that differs (a test may say more).
  virtual std::string where() const {
    return "page " + std::to_string(g_opUi.page.pageId) + ", block " + std::to_string(g_opUi.page.currentBlock) +
           ", open dialogs " + std::to_string(g_opUi.overlay.nesting);
  }

  // The frame on the display now, handed to the run being made.
  void frame() {
    if (!record_ && !check_) return;
    const std::vector<uint32_t> f = lcdtest::ReadFrame();
    if (record_) record_->add(f);
    if (check_) check_->add(f);
  }

  // One firmware cycle as the program runs it, with the fixture's keys `mask` held (0: none)
  // and the display's touch as the display simulation gives it, and its frame.
  void cycle(uint32_t mask = 0) {
    SIM_CYCLE_INPUT input = SIM_InputBeforeCycle();
    input.keyMask = mask;
    FW_SimCycle(input);
    SIM_InputAfterCycle();
    frame();
  }
  void run(int cycles, uint32_t mask = 0) {
    for (int i = 0; i < cycles; ++i) cycle(mask);
  }

  // A short press (the fixture's key masks): one cycle with the key, one without.
  void press(uint32_t mask) {
    cycle(mask);
    cycle();
  }
  // The home key: exit held for three seconds.
  void holdHome() {
    run(32, kExit);
    run(2);
  }
  // The device running `engineering` (null: the demo) in English, on the main menu.
  void start(const char* engineering) {
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    if (engineering) {
      std::vector<uint8_t> image;
      std::string error;
      ASSERT_TRUE(EngBuildChecked(engineering, image, &error)) << error;
      std::memcpy(SimState().engineering, image.data(), image.size());
    }
    SimState().imagesValid = 1;
    SimState().language = 1;
    FW_SimInit();
    FW_SimStart();
    for (int i = 0; i < 100 && g_fwMain.runState != FW_STATE_RUNNING; ++i) cycle();
    ASSERT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
    run(50);
    holdHome();
    settle();
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
  }
  // A touch of the display at x, y for one cycle, then its release.
  void touch(int x, int y) { TouchFor(x, y, [this] { cycle(); }); }
  // Cycles until the menu shown is built (or a block page is current).
  void settle() {
    for (int i = 0; i < 60; ++i) {
      const bool built = g_opUi.page.current != OP_MenuPageProc ||
                         (!g_opUi.pending.pending && g_opUi.menu.buildStep > OP_STEP_SUFFIX);
      if (built && i >= 4) return;
      cycle();
    }
  }
  // On a menu or list page: the cursor moved with ▼ to the row whose text holds `text`.
  bool downToRow(const char* text) {
    for (int i = 0; i < 80; ++i) {
      if (std::strstr(OP_BuildListRow(g_opUi.menu.index), text)) return true;
      press(kDown);
      settle();
    }
    return false;
  }
  // ▶ on the row that holds `text` of the menu or list page shown.
  bool enterRow(const char* text) {
    if (!downToRow(text)) return false;
    press(kEnter);
    settle();
    return true;
  }

  // From the main menu, the operating page of `block` through the operating pages' list.
  void blockPage(uint16_t block) {
    ASSERT_TRUE(enterRow("Operating pages"));
    for (int i = 0; i < 40; ++i) {
      const OpMenuItem* item = OP_MenuItemAt(g_opUi.menu.index);
      if (item && (item->flags & OP_MENU_BLOCK) && item->sub == block) break;
      press(kDown);
      settle();
    }
    press(kEnter);
    run(20);
    ASSERT_EQ(g_opUi.page.current, OP_BlockPageProc);
    ASSERT_EQ(g_opUi.page.currentBlock, block);
  }
  // A value written as a tool writes it: through the block type's parameter protocol.
  void toolWrite(FbParamRequest request) {
    const uint16_t* instance = FB_GetInstance(request.block());
    ASSERT_NE(instance, nullptr);
    const FbTypeRecord* type = FB_GetType(instance[FB_HDR_TYPE]);
    ASSERT_TRUE(type && type->param);
    EXPECT_EQ(type->param(&request, nullptr), FB_OK) << "the write of id " << request.id();
  }
  // The language changed as the shell does it: the images taken back (a save request and one
  // tick), then the reload in the other language.
  void languageChanged() {
    SimState().saveRequest = 1;
    cycle();
    SimState().language = SimState().language ? 0 : 1;
    SimState().reloadRequest = 1;
    run(150);
    EXPECT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
  }

  // The item `id` of the touch dialog opened last, and the centre of its rectangle on the
  // screen (false when no open dialog has it).
  static bool dialogItemCentre(int id, int* x, int* y) {
    WM_HWIN found = 0;
    findLastDialog(WM_GetDesktopWindow(), id, &found);
    if (!found) return false;
    GUI_RECT r{};
    WM_GetWindowRectEx(found, &r);
    *x = (r.x0 + r.x1) / 2;
    *y = (r.y0 + r.y1) / 2;
    return true;
  }
  // A touch of the item `id` of the touch dialog opened last.
  bool touchDialogItem(int id) {
    int x = 0, y = 0;
    if (!dialogItemCentre(id, &x, &y)) return false;
    touch(x, y);
    return true;
  }

 private:
  // The dialogs are frames (id 2048) made last above the windows before them: the last one in
  // the tree's order that holds the item wins.
  static void findLastDialog(WM_HWIN h, int id, WM_HWIN* found) {
    for (WM_HWIN c = WM_GetFirstChild(h); c; c = WM_GetNextSibling(c)) {
      if (WM_GetId(c) == kDialogFrameId && WM_IsVisible(c)) {
        if (const WM_HWIN item = WM_GetDialogItem(c, id)) *found = item;
      }
      findLastDialog(c, id, found);
    }
  }
  static constexpr int kDialogFrameId = 2048;

  FrameRecord* record_ = nullptr;
  FrameCheck* check_ = nullptr;
};

}  // namespace frametest
