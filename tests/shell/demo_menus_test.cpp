// Every menu and list page the main menu reaches, walked with the front keys as a user walks
// them, on the demo and on a device without an engineering: after ▼ exactly one row of the
// touch list is highlighted on the screen, it is the row the keys act on, and ▶ opens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "firmware/fw_adapter.h"
#include "gui/draw/GUI_Draw.h"
#include "gui/draw/GUI_Font.h"
#include "gui/widgets/WIDGET.h"
#include "opui/op_blockpage.h"
#include "opui/op_menu.h"
#include "opui/op_menu_build.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"
#include "runtime/fw_sysimage.h"
#include "runtime/fw_text.h"
#include "shell/project.h"
#include "support/demo_firmware.h"

namespace {

constexpr uint8_t kNoEngineeringFlag = 0x04;

class MenuWalk : public DemoKeysFirmware {
 protected:
  // The demo, or the demo marked as a device without an engineering (bit 2 of the
  // engineering-state flags: the settings menu is its main menu), running in the language
  // with the main menu shown.
  void start(bool engineering, int language = 0) {
    ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
    SimState().language = language;
    if (!engineering) SimState().engineering[FW_SYS_FLAGS38] |= kNoEngineeringFlag;
    startDemo();
    run(100);
    holdHome();
    settle();
    ASSERT_EQ(g_opUi.page.current, OP_MenuPageProc);
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
  }

  // Cycles until the menu shown is built (or a block page is current).
  static void settle() {
    for (int i = 0; i < 60; ++i) {
      const bool built = g_opUi.page.current != OP_MenuPageProc ||
                         (!g_opUi.pending.pending && g_opUi.menu.buildStep > OP_STEP_SUFFIX);
      if (built && i >= 4) return;
      FW_SimCycle();
    }
  }

  static bool onMenuPage() { return g_opUi.page.current == OP_MenuPageProc && g_opUi.menu.header; }
  // What tells one menu page from another: its id, its title and the block it shows.
  static std::string pageKey() {
    if (!onMenuPage()) return "block page " + std::to_string(g_opUi.page.currentBlock);
    const uint16_t id = g_opUi.page.pageId;
    const bool ofBlock = id == OP_PAGE_PARAM_LIST || id == OP_PAGE_SIGNAL_LIST || id == OP_PAGE_CONFIG_LIST;
    return std::to_string(id) + " " + g_opUi.menuRows.title.text +
           (ofBlock ? " #" + std::to_string(g_opUi.page.currentBlock) : std::string());
  }

  // The visible lines of the touch list drawn highlighted on the screen: the left margin of
  // each line differs from the list's background (read below the last whole line, where
  // the selection is never drawn, as the list keeps it wholly in view).
  static std::vector<int> highlightedLines() {
    std::vector<int> lines;
    const WM_HWIN box = OP_TouchListBox();
    if (!box) return lines;
    GUI_RECT r{};
    WM_GetWindowRectEx(box, &r);
    const int line = LISTBOX_GetItemSpacing(box);
    const int shown = (r.y1 - r.y0 + 1) / line;
    const uint32_t background = lcdtest::ReadRaw(r.x0 + 1, r.y1);
    for (int k = 0; k < shown; ++k) {
      if (lcdtest::ReadRaw(r.x0 + 1, r.y0 + k * line + 1) != background) lines.push_back(k);
    }
    return lines;
  }

  // Items whose enter acts on the device instead of opening something.
  static bool acts(const OpMenuItem& item) {
    return (item.flags & OP_MENU_HANDLER) &&
           (item.pageProc == OP_MenuOnlineOffline || item.pageProc == OP_MenuConfirm);
  }

  // ▶ on the cursor row, and what it opened: the sub-menu, the handler's page, the block's
  // page or the value editor; an item without a target stays where it is. Leaves the page
  // opened shown (or the row being edited).
  void enterOpens(const OpMenuItem& item) {
    const std::string before = pageKey();
    const OpMenuHeader* header = g_opUi.menu.header;
    press(kEnter);
    settle();
    if (item.flags & OP_MENU_VALUE) {
      // A value the page lets change is edited on its row; the others (signals, settings
      // locked while the device runs) stay as they are.
      if (!g_opUi.menuPage.editing) {
        EXPECT_EQ(pageKey(), before);
      }
    } else if (item.flags & OP_MENU_BLOCK) {
      EXPECT_EQ(g_opUi.page.currentBlock, item.sub) << "the block of the row";
      EXPECT_NE(pageKey(), before);
    } else if (item.flags & OP_MENU_HANDLER) {
      EXPECT_TRUE(!onMenuPage() || g_opUi.menu.header != header) << "the handler shows its page";
    } else if (item.submenu) {
      EXPECT_EQ(g_opUi.menu.header, item.submenu);
    } else if (item.textId == FW_TXT_END) {
      EXPECT_NE(pageKey(), before) << "the end row goes back";
    } else {
      EXPECT_EQ(pageKey(), before) << "a row without a target stays";
    }
  }

  // Back on the page of `path` (the rows entered from the main menu) with the cursor on
  // `index`: the exit key, or where that does not lead back, the home key and the path.
  void backTo(const std::string& key, const std::vector<int>& path, int index) {
    if (g_opUi.menuPage.editing || g_opUi.overlay.nesting != 0) {
      press(kExit);
      settle();
    }
    if (pageKey() != key) {
      press(kExit);
      settle();
    }
    if (pageKey() != key) {
      holdHome();
      settle();
      for (int row : path) {
        moveTo(row);
        press(kEnter);
        settle();
      }
    }
    ASSERT_EQ(pageKey(), key) << "back on the page";
    moveTo(index);
  }

  // The cursor moved with ▼ to the row `index` (rows the cursor skips are never asked for).
  static void moveTo(int index) {
    for (int i = 0; i < 100 && g_opUi.menu.index != index; ++i) {
      press(kDown);
      settle();
    }
  }

  // One page: ▼, the highlight, ▶ on that row; then every row that leads to another menu
  // page, and that page the same way.
  void visit(const std::vector<int>& path) {
    const std::string key = pageKey();
    if (!seen.insert(key).second) return;
    SCOPED_TRACE(key);
    walked.push_back(key);
    const int n = OP_MenuItemCount();
    ASSERT_GT(n, 0);
    press(kDown);
    settle();
    const std::vector<int> lines = highlightedLines();
    EXPECT_EQ(lines.size(), 1u) << "highlighted rows after down";
    EXPECT_FALSE(g_opUi.menuPage.parked);
    EXPECT_EQ(LISTBOX_GetSel(OP_TouchListBox()), g_opUi.menu.index) << "the highlight is the cursor row";
    {
      // Every row of the page fits the list's width.
      const WM_HWIN box = OP_TouchListBox();
      GUI_RECT r{};
      WM_GetWindowRectEx(box, &r);
      const GUI_FONT* previous = GUI_SetFont(&GUI_FontProp22);
      for (int i = 0; i < n; ++i) {
        const std::string text = OP_BuildListRow(i);
        const size_t end = text.find_last_not_of(' ');
        const int width = end == std::string::npos ? 0 : GUI_GetStringDistX(text.substr(0, end + 1).c_str());
        EXPECT_LE(width, r.x1 - r.x0 - 2) << "row " << i << " \"" << text << "\" runs out of the list";
      }
      GUI_SetFont(previous);
    }
    const int row = g_opUi.menu.index;
    const OpMenuItem item = *g_opUi.menu.cursor;
    if (!acts(item)) {
      enterOpens(item);
      backTo(key, path, row);
    }
    // The rows of the page in the cursor's order, from the first.
    std::vector<int> rows;
    moveTo(0);
    for (int i = 0; i < n; ++i) {
      if (std::find(rows.begin(), rows.end(), g_opUi.menu.index) != rows.end()) break;
      rows.push_back(g_opUi.menu.index);
      press(kDown);
      settle();
    }
    for (int r : rows) {
      moveTo(r);
      const OpMenuItem it = *g_opUi.menu.cursor;
      if (acts(it) || (it.flags & OP_MENU_VALUE)) continue;
      if (!(it.flags & OP_MENU_HANDLER) && !it.submenu) continue;
      press(kEnter);
      settle();
      if (onMenuPage() && pageKey() != key) {
        std::vector<int> deeper = path;
        deeper.push_back(r);
        visit(deeper);
      }
      backTo(key, path, r);
      if (HasFatalFailure()) return;
    }
  }

  std::set<std::string> seen;
  std::vector<std::string> walked;
};

// In each of the three languages (the rows' widths differ).
class DemoMenuWalk : public MenuWalk, public testing::WithParamInterface<int> {};

TEST_P(DemoMenuWalk, EveryMenuPageOfTheDemoShowsTheRowTheKeysActOn) {
  start(true, GetParam());
  ASSERT_EQ(FW_CurrentTextLanguage(), GetParam());
  visit({});
  // The branches the user met without a highlight are among the pages walked.
  auto walkedPage = [&](uint16_t id) {
    const std::string prefix = std::to_string(id) + " ";
    return std::any_of(walked.begin(), walked.end(), [&](const std::string& k) { return k.rfind(prefix, 0) == 0; });
  };
  for (int id : {int{OP_PAGE_STATUS_IO}, int{OP_PAGE_SLOT}, int{OP_PAGE_MODULE}, int{OP_PAGE_OPERATING},
                 int{OP_PAGE_PARAM_LIST}})
    EXPECT_TRUE(walkedPage(static_cast<uint16_t>(id))) << id;
  EXPECT_GT(walked.size(), 15u);
}

INSTANTIATE_TEST_SUITE_P(Languages, DemoMenuWalk, testing::Values(0, 1, 2));

TEST_F(MenuWalk, EveryMenuPageWithoutAnEngineeringShowsTheRowTheKeysActOn) {
  start(false);
  ASSERT_TRUE(opmenu::noEngineering());
  visit({});
  EXPECT_GT(walked.size(), 4u);
}

}  // namespace
