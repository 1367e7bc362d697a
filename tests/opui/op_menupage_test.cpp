// The menu page procedure: building a menu over the cycles, the title with its state
// suffix, the cursor keys, enter and exit, the watched states that show the main menu or
// the operating pages, the value editor on a row, the jumps through the operating-pages
// list, and the menu screen as it is drawn. What the display shows is read off its pixels.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_comm.h"
#include "menupage_fixture.h"
#include "runtime/fw_clock.h"
#include "runtime/fw_sysimage.h"
#include "opui/op_state.h"

namespace {

const std::string kMainMenu = FW_GetText(FW_TXT_MAIN_MENU);
const std::string kOperatingPages = FW_GetText(FW_TXT_OPERATING_PAGES);
const std::string kDeviceSettings = FW_GetText(FW_TXT_DEVICE_SETTINGS);

// The main menu's title: "Hauptmenü" padded to 21 characters and the state suffix.
TEST_F(MenuPageTest, MainMenuTitleCarriesTheStateSuffix) {
  struct Case {
    uint16_t state, runMode;
    const char* suffix;
  };
  const Case cases[] = {
      {1, FW_RUN_MODE_STOP, "(off)"},
      {2, FW_RUN_MODE_RUN, "     "},
      {2, FW_RUN_MODE_STOP, "wait!"},
      {1, FW_RUN_MODE_RUN, "wait!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    g_opDeviceState.operatingState = c.state;
    g_fwRunMode = c.runMode;
    OP_PageEnter(0);
    settle();
    const MenuScreen s = screen();
    EXPECT_EQ(s.title, titleWith("Hauptmen\xFC", c.suffix));
    ASSERT_FALSE(s.rows.empty());
    EXPECT_EQ(s.rows[0], FW_GetText(FW_TXT_OPERATING_PAGES)) << "the main menu's first item";
  }
}

// A menu is built over the cycles: the title, the touch list, ten rows a cycle, then the
// title with its suffix; 31 items take the steps 2..5.
TEST_F(MenuPageTest, AMenuOf31ItemsFillsTheListInFourCycles) {
  TestMenu menu(31, 2400);
  OP_MenuShow(&menu.header);
  cycle(0);
  EXPECT_EQ(screen().title, "Info") << "the title first, without its suffix";
  cycle(0);
  EXPECT_EQ(listEntries(), 0);
  EXPECT_TRUE(screen().rows.empty()) << "then the list, empty";
  // The entries past the eighth show only when the list is scrolled to them: counted in it.
  std::vector<int> filled;
  for (int i = 0; i < 4; ++i) {
    cycle(0);
    filled.push_back(listEntries());
  }
  EXPECT_EQ(filled, (std::vector<int>{10, 20, 30, 31}));
  EXPECT_EQ(listEntry(30), "Zeile 31");
  EXPECT_EQ(screen().title, "Info") << "the suffix comes in the cycle after the list is full";
  cycle(0);
  EXPECT_EQ(screen().title, titleWith("Info", "(off)"));
  EXPECT_EQ(g_opUi.page.pageId, 2400);  // the page id shows nowhere; the page manager goes by it
  // The list shows the first rows, the cursor's highlighted.
  const MenuScreen s = screen();
  EXPECT_EQ(s.rows, (std::vector<std::string>{"Zeile 1", "Zeile 2", "Zeile 3", "Zeile 4", "Zeile 5", "Zeile 6",
                                              "Zeile 7", "Zeile 8"}));
  EXPECT_EQ(s.highlighted, std::vector<int>{0});
}

// A list longer than eight steps of rows goes on filling: no row is lost.
TEST_F(MenuPageTest, AListOfMoreThan80RowsIsFilledToItsEnd) {
  TestMenu menu(95, 2400);
  OP_MenuShow(&menu.header);
  settle();
  EXPECT_EQ(listEntries(), 95);
}

// With the device online and no key, the main menu turns to the operating pages once, 40
// cycles after the page manager's counter was cleared (their title is drawn three cycles
// later); a key within them keeps the menu.
TEST_F(MenuPageTest, OnlineTheOperatingPagesOpenOnceAfter40IdleCycles) {
  struct Case {
    int keyAt;       // cycle of a key press, -1 none
    int shownAt;     // cycle in which the list's title is shown, -1 never
  };
  for (const Case c : {Case{-1, 44}, Case{30, -1}}) {
    SCOPED_TRACE(c.keyAt);
    loadEngineering();
    setOnline(true);
    OP_ResetUi();
    std::vector<int> shown;
    bool before = false;
    for (int n = 1; n <= 200; ++n) {
      cycle(n == c.keyAt ? OP_KEY_UP : 0);
      const bool operating = shownTitle() == kOperatingPages;
      if (operating && !before) shown.push_back(n);
      before = operating;
      // Back at the main menu, where the list does not open again.
      if (n == 60 && operating) tap(OP_KEY_EXIT);
    }
    EXPECT_EQ(shown, c.shownAt < 0 ? std::vector<int>{} : std::vector<int>{c.shownAt});
    EXPECT_EQ(shownTitle(), kMainMenu);
  }
}

// With a block that has an operating page, the automatic switch opens the block's page.
TEST_F(MenuPageTest, TheAutomaticSwitchOpensTheFirstOperatingPage) {
  loadEngineering();
  setOnline(true);
  pageBlock(150, 96);
  numberTag(150);
  OP_ResetUi();
  run(45);
  EXPECT_EQ(shownTitle(), "Tag 150");
  EXPECT_EQ(g_opUi.page.current, &OP_BlockPageProc);  // the tag is the title of the block's lists too
}

// On the last item a held down key does not wrap, a new press goes to the first item; the
// up key held moves one item per cycle from the eighth cycle (every fourth on page 20).
TEST_F(MenuPageTest, CursorKeysWrapOnlyOnANewPressAndRepeatWhenHeld) {
  settle();
  const std::vector<std::string> items = screen().rows;
  ASSERT_EQ(items.size(), 5u);
  for (int i = 0; i < 4; ++i) tap(OP_KEY_DOWN);
  EXPECT_EQ(cursorRow(), items[4]);
  run(20, OP_KEY_DOWN);
  EXPECT_EQ(cursorRow(), items[4]);
  cycle(0);
  cycle(OP_KEY_DOWN);
  EXPECT_EQ(screen().highlighted, std::vector<int>{0});
  EXPECT_EQ(cursorRow(), items[0]);
  run(2, 0);

  struct Case {
    uint16_t pageId;
    std::vector<int> movesAt;   // cycles of holding in which the cursor moves
  };
  const Case cases[] = {
      {2400, {1, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {OP_PAGE_PUBLISH, {1, 8, 12, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageId);
    TestMenu menu(40, c.pageId);
    OP_MenuShow(&menu.header);
    settle();
    // From the last item upwards.
    g_opUi.menu.cursor = g_opUi.menu.last;
    g_opUi.menu.index = 39;
    std::vector<int> moves;
    std::string before = cursorRow();
    for (int n = 1; n <= 16; ++n) {
      cycle(OP_KEY_UP);
      const std::string now = cursorRow();
      if (now != before) moves.push_back(n);
      before = now;
    }
    EXPECT_EQ(moves, c.movesAt);
    EXPECT_EQ(before, "Zeile " + std::to_string(40 - c.movesAt.size()));
    run(3, 0);
  }
}

// Moving skips the empty items; the list and the text rows follow the cursor beyond the
// visible rows.
TEST_F(MenuPageTest, TheCursorSkipsEmptyItemsAndTheRowsFollowIt) {
  OP_MenuShow(&g_opInfoMenu);
  settle();
  EXPECT_EQ(cursorRow(), "mehr...") << "the Info menu starts on its last item";
  EXPECT_EQ(screen().highlighted, std::vector<int>{7});
  tap(OP_KEY_DOWN);
  EXPECT_EQ(screen().highlighted, std::vector<int>{0});
  for (int i = 0; i < 3; ++i) tap(OP_KEY_DOWN);
  EXPECT_EQ(screen().highlighted, std::vector<int>{4}) << "the empty row 3 passed over";
  tap(OP_KEY_DOWN);
  tap(OP_KEY_DOWN);
  EXPECT_EQ(screen().highlighted, std::vector<int>{7}) << "and the empty row 6";

  TestMenu menu(30, 2400);
  OP_MenuShow(&menu.header);
  settle();
  for (int i = 0; i < 12; ++i) tap(OP_KEY_DOWN);
  MenuScreen s = screen();
  ASSERT_FALSE(s.rows.empty());
  EXPECT_EQ(s.rows[0], "Zeile 6");
  EXPECT_EQ(s.highlighted, std::vector<int>{7});
  EXPECT_EQ(cursorRow(), "Zeile 13");
  // The text rows lie under the touch list and show nowhere; the value editor edits in the
  // cursor's one, which must be among them.
  EXPECT_EQ(g_opUi.menuPage.rowTop, 12 - OP_MENU_VISIBLE_ROWS + 1);
  EXPECT_EQ(g_opUi.menuRows.items[12 - g_opUi.menuPage.rowTop].colors[0], OP_ROW_HIGHLIGHT);
  for (int i = 0; i < 12; ++i) tap(OP_KEY_UP);
  s = screen();
  ASSERT_FALSE(s.rows.empty());
  EXPECT_EQ(s.rows[0], "Zeile 1");
  EXPECT_EQ(s.highlighted, std::vector<int>{0});
  EXPECT_EQ(g_opUi.menuPage.rowTop, 0);  // the text rows under the list, as above
  EXPECT_EQ(g_opUi.menuRows.items[0].colors[0], OP_ROW_HIGHLIGHT);
}

// Enter shows a sub-menu and exit goes back to the item it came from; at the main menu the
// exit key does nothing.
TEST_F(MenuPageTest, EnterShowsASubMenuAndExitGoesBack) {
  g_fwImage[FW_SYS_ORDER_DIGITS + 2] = '1';
  settle();
  const std::vector<std::string> mainItems = screen().rows;
  for (int i = 0; i < 4; ++i) tap(OP_KEY_DOWN);
  ASSERT_EQ(cursorRow(), kDeviceSettings);
  tap(OP_KEY_ENTER);
  settle();
  EXPECT_EQ(shownTitle(), titleWith(kDeviceSettings, "(off)"));
  // Info is a sub-menu.
  for (int i = 0; i < 4; ++i) tap(OP_KEY_DOWN);
  ASSERT_EQ(cursorRow(), "Info");
  tap(OP_KEY_ENTER);
  settle();
  EXPECT_EQ(shownTitle(), titleWith("Info", "(off)"));
  tap(OP_KEY_EXIT);
  settle();
  EXPECT_EQ(shownTitle(), titleWith(kDeviceSettings, "(off)"));
  EXPECT_EQ(cursorRow(), "Info");
  tap(OP_KEY_EXIT);
  settle();
  EXPECT_EQ(shownTitle(), titleWith(kMainMenu, "(off)"));
  EXPECT_EQ(cursorRow(), kDeviceSettings);
  tap(OP_KEY_EXIT);
  settle();
  const MenuScreen s = screen();
  EXPECT_EQ(s.title, titleWith(kMainMenu, "(off)"));
  EXPECT_EQ(s.rows, mainItems);
}

// An empty list's "Ende" item goes back like the exit key: online, the operating pages of an
// engineering without blocks hold only that item, and enter on it shows the main menu again.
TEST_F(MenuPageTest, TheEndItemOfAnEmptyListGoesBack) {
  setOnline(true);
  loadEngineering();
  settle();
  for (int i = 0; i < 8 && screen().highlighted != std::vector<int>{0}; ++i) tap(OP_KEY_UP);
  tap(OP_KEY_ENTER);
  settle();
  ASSERT_EQ(shownTitle(), kOperatingPages);
  ASSERT_EQ(screen().rows, std::vector<std::string>{FW_GetText(FW_TXT_END)});
  ASSERT_EQ(cursorRow(), FW_GetText(FW_TXT_END));
  tap(OP_KEY_ENTER);
  settle();
  EXPECT_EQ(shownTitle(), kMainMenu);
  EXPECT_EQ(cursorRow(), kOperatingPages) << "back on the item the list was opened from";
}

// A minute without a key parks the cursor: no row highlighted; a key shows the cursor again
// where it was.
TEST_F(MenuPageTest, AMinuteWithoutAKeyParksTheCursor) {
  settle();
  tap(OP_KEY_DOWN);
  const std::string cursor = cursorRow();
  ASSERT_FALSE(cursor.empty());
  run(OP_PARK_IDLE - 2);
  EXPECT_EQ(cursorRow(), cursor) << "not yet a minute";
  run(3);
  EXPECT_EQ(screen().highlighted, std::vector<int>{});
  tap(OP_KEY_DOWN);
  EXPECT_EQ(cursorRow(), cursor) << "the first key only shows the cursor";
}

// The date and time menu edits a field on its row; the clock counts as set when the menu is
// left after a change.
TEST_F(MenuPageTest, AValueItemIsEditedOnItsRow) {
  OP_MenuDateTime();
  settle();
  ASSERT_EQ(shownTitle(), titleWith(FW_GetText(FW_TXT_DATE_TIME), "(off)"));
  tap(OP_KEY_DOWN);   // the month
  const std::string month = cursorRow();
  ASSERT_EQ(month.substr(0, 5), "Monat");
  tap(OP_KEY_ENTER);
  EXPECT_TRUE(OP_EditActive());
  // The editor's field is the value's place in the cursor's text row, which lies under the
  // touch list: it shows nowhere.
  EXPECT_EQ(g_opUi.edit.text, g_opUi.menuRows.items[1].text + 17);
  // The keypad shows the month and its limits; enter takes the value shown.
  run(2);
  EXPECT_EQ(keypadText(OP_ID_KP_CU, GUI_Font8_1), "cu: 1");
  EXPECT_EQ(keypadText(OP_ID_KP_MIN, GUI_Font8_1), "min: 1");
  EXPECT_EQ(keypadText(OP_ID_KP_MAX, GUI_Font8_1), "max: 12");
  tap(OP_KEY_ENTER);
  run(3);
  EXPECT_EQ(shownTitle(), titleWith(FW_GetText(FW_TXT_DATE_TIME), "(off)")) << "the keypad closed";
  EXPECT_EQ(cursorRow(), month);
  g_fwClock.wasSet = 0;
  tap(OP_KEY_EXIT);
  EXPECT_EQ(g_fwClock.wasSet, 1);
  g_fwClock.wasSet = 0;
  OP_MenuDateTime();
  settle();
  tap(OP_KEY_EXIT);
  EXPECT_EQ(g_fwClock.wasSet, 0) << "left again without a change";
}

// A change of the operating state shows the main menu of the new state; the logo touch
// online shows the operating pages, one level below the main menu.
TEST_F(MenuPageTest, TheOperatingStateAndTheLogoTouchShowTheirMenus) {
  settle();
  OP_MenuDeviceSettings();
  settle();
  ASSERT_EQ(shownTitle(), titleWith(kDeviceSettings, "(off)"));
  setOnline(true);
  run(3);
  EXPECT_EQ(shownTitle(), kMainMenu);
  loadEngineering();
  touch(20, 10);
  settle();
  EXPECT_EQ(shownTitle(), kOperatingPages);
  tap(OP_KEY_EXIT);
  settle();
  EXPECT_EQ(shownTitle(), kMainMenu);
}

// A jump of a block page to another block passes through the operating-pages list: the
// target is opened, the list item left is the way back; a target not listed ends the jump.
TEST_F(MenuPageTest, BlockJumpsOpenTheTargetThroughTheList) {
  showOperatingPages();
  ASSERT_EQ(shownTitle(), kOperatingPages);
  ASSERT_EQ(cursorRow(), "Tag 150");
  g_opUi.jump.targetA = 160;
  g_opUi.jump.returnA = 150;
  cycle(0);
  // The jump record, read by the block pages and the exit key, shows nowhere.
  EXPECT_EQ(g_opUi.jump.targetA, 0);
  EXPECT_EQ(g_opUi.jump.flags & OP_JUMP_VIA_A, OP_JUMP_VIA_A);
  EXPECT_EQ(g_opUi.jump.pendingReturn, 150);
  run(3);
  EXPECT_EQ(shownTitle(), "Tag 160");
  EXPECT_EQ(g_opUi.page.current, &OP_BlockPageProc);  // the tag is the title of the block's lists too

  g_opUi.page.current = OP_MenuPageProc;
  OP_PageEnter(1);
  settle();
  g_opUi.jump = OpJumpRecord{};
  g_opUi.jump.targetB = 999;
  g_opUi.jump.flags = OP_JUMP_B_FIRST;
  cycle(0);
  EXPECT_EQ(g_opUi.jump.flags, 0);  // the jump record, as above
  EXPECT_EQ(g_opUi.jump.targetB, 0);
  EXPECT_EQ(g_opUi.jump.pendingReturn, 0);
  settle();
  EXPECT_EQ(shownTitle(), kOperatingPages);
  EXPECT_EQ(screen().rows, (std::vector<std::string>{"Tag 150", "Tag 160"}));
}

// Back at the operating-pages list after a menu: the block left becomes the current block,
// once.
TEST_F(MenuPageTest, TheListTakesBackThePendingReturnBlock) {
  showOperatingPages();
  g_opUi.jump.pendingReturn = 160;
  cycle(0);
  settle();
  EXPECT_EQ(cursorRow(), "Tag 160");
  tap(OP_KEY_UP);
  settle();
  EXPECT_EQ(cursorRow(), "Tag 150") << "the return is taken once";
}

// The operating-pages list is built anew when a listed block's page is switched off.
TEST_F(MenuPageTest, AHiddenPageRebuildsTheOperatingPagesList) {
  showOperatingPages();
  ASSERT_EQ(screen().rows, (std::vector<std::string>{"Tag 150", "Tag 160"}));
  record(160).header.hide = 1;
  run(OP_REBUILD_DELAY + 5);
  settle();
  const MenuScreen s = screen();
  EXPECT_EQ(s.title, kOperatingPages);
  EXPECT_EQ(s.rows, std::vector<std::string>{"Tag 150"});
  EXPECT_EQ(s.highlighted, std::vector<int>{0});
}

// The main menu with its touch list as the display shows it.
TEST_F(MenuPageTest, MainMenuScreen) {
  g_fwClock.now.hour = 12;
  g_fwClock.now.minute = 34;
  loadEngineering();
  settle();
  tap(OP_KEY_DOWN);
  run(3);
  EXPECT_TRUE(lcdtest::MatchesGolden("opui", "main_menu"));
}

// The device settings menu in French: the capitals' accents ("Étalonnage") are whole.
TEST_F(MenuPageTest, FrenchDeviceSettingsShowWholeAccents) {
  g_fwClock.now.hour = 12;
  g_fwClock.now.minute = 34;
  loadEngineering();
  OP_LinkImage()[FW_IMG_LANGUAGE] = 2;
  FW_BindLanguageByte(&OP_LinkImage()[FW_IMG_LANGUAGE]);
  FW_SelectTextLanguage();
  settle();
  const std::string settings = FW_GetText(FW_TXT_DEVICE_SETTINGS);
  for (int i = 0; i < 8 && cursorRow() != settings; ++i) tap(OP_KEY_DOWN);
  tap(OP_KEY_ENTER);
  settle();
  const MenuScreen s = screen();
  ASSERT_EQ(s.title.substr(0, settings.size()), settings);
  EXPECT_NE(std::find(s.rows.begin(), s.rows.end(), "\xC9talonnage"), s.rows.end());
  EXPECT_TRUE(lcdtest::MatchesGolden("opui", "device_settings_french"));
  OP_LinkImage()[FW_IMG_LANGUAGE] = 0;
  FW_BindLanguageByte(nullptr);
  FW_SelectTextLanguageByte(0);
}

}  // namespace
