// Fixture of the menu page, list and info page tests: the operating interface with its
// windows, driven cycle by cycle as the firmware's main cycle drives it, with menus of any
// length and blocks with page records, and the menu screen as the display shows it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "gui/draw/GUI_Font.h"
#include "opui/op_menu_build.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"
#include "opui_fixture.h"
#include "runtime/fw_mode.h"
#include "runtime/fw_text.h"
#include "runtime/fw_text_ids.h"
#include "support/block_fixture.h"

class MenuPageTest : public OpuiDialogTest {
 protected:
  void SetUp() override {
    g_fwRunMode = FW_RUN_MODE_STOP;
    OpuiDialogTest::SetUp();
  }
  void TearDown() override {
    g_fwRunMode = FW_RUN_MODE_STOP;
    OpuiDialogTest::TearDown();
  }
  // The device online (operating state and run mode 2) or offline (both 1).
  static void setOnline(bool on) {
    g_opDeviceState.operatingState = on ? 2 : 1;
    g_fwRunMode = on ? FW_RUN_MODE_RUN : FW_RUN_MODE_STOP;
  }
  static void loadEngineering() { std::memcpy(g_fwImage, FW_IMAGE_TAG, 4); }
  static void run(int cycles, uint8_t key = 0) {
    for (int i = 0; i < cycles; ++i) cycle(key);
  }
  // A short press: one cycle down, one released.
  static void tap(uint8_t key) {
    cycle(key);
    cycle(0);
  }
  // Cycles until the menu shown is built and its title written.
  static void settle() {
    for (int i = 0; i < 40 && (g_opUi.pending.pending || g_opUi.menu.buildStep <= OP_STEP_SUFFIX); ++i) cycle(0);
  }
  static std::string title() { return g_opUi.menuRows.title.text; }
  static std::string row(int index) { return OP_BuildListRow(index); }
  static int listEntries() {
    const WM_HWIN box = OP_TouchListBox();
    return box ? LISTBOX_GetNumItems(box) : -1;
  }
  static std::string listEntry(int i) {
    char text[40] = {};
    LISTBOX_GetItemText(OP_TouchListBox(), static_cast<unsigned>(i), text, sizeof text);
    return text;
  }
  // What the menu screen shows, read off the display: the title band, the rows of the touch
  // list it has room for (its frame and scroll bar left out) and the rows shown inverted, the
  // cursor's. Blanks at the end of a text show nothing and are not read.
  static constexpr int kListTop = OP_TITLE_LINE_Y + 2;
  static constexpr int kListRows = 8;
  static constexpr int kListX0 = 2, kListX1 = 299;  // inside the frame, left of the scroll bar
  struct MenuScreen {
    std::string title;
    std::vector<std::string> rows;  // top to bottom, up to the last one that shows a text
    std::vector<int> highlighted;
  };
  static std::string shownTitle() {
    return lcdtest::ReadText(GUI_FontProp22, 0, OP_TITLE_Y0, LCD_XSIZE - 1, OP_TITLE_Y1);
  }
  static MenuScreen screen() {
    MenuScreen s;
    s.title = shownTitle();
    const int listEnd = kListTop + kListRows * OP_TOUCH_LIST_SPACING - 1;
    const uint32_t listBackground = lcdtest::Background(kListX0, kListTop, kListX1, listEnd);
    for (int r = 0; r < kListRows; ++r) {
      const int y0 = kListTop + r * OP_TOUCH_LIST_SPACING, y1 = y0 + OP_TOUCH_LIST_SPACING - 1;
      s.rows.push_back(lcdtest::ReadText(GUI_FontProp22, kListX0, y0, kListX1, y1));
      if (lcdtest::Background(kListX0, y0, kListX1, y1) != listBackground) s.highlighted.push_back(r);
    }
    while (!s.rows.empty() && s.rows.back().empty()) s.rows.pop_back();
    return s;
  }
  // The text of the one row shown as the cursor's; "" when none is, "(n rows)" when several are.
  static std::string cursorRow() {
    const MenuScreen s = screen();
    if (s.highlighted.size() > 1) return "(" + std::to_string(s.highlighted.size()) + " rows)";
    if (s.highlighted.empty()) return "";
    const size_t r = static_cast<size_t>(s.highlighted[0]);
    return r < s.rows.size() ? s.rows[r] : "";
  }
  // A text of the open keypad (the value as it was or a limit), read off the display at its
  // item's place (the value editor's record names the keypad's window).
  static std::string keypadText(int id, const GUI_FONT& font) {
    GUI_RECT r{};
    WM_GetWindowRectEx(WM_GetDialogItem(g_opUi.edit.window, id), &r);
    return lcdtest::ReadText(font, r.x0, r.y0, r.x1, r.y1);
  }
  // The title as the menu's build writes it: the menu's text padded to 21 characters and the
  // state suffix ("(off)", "wait!" or blanks, which show nothing).
  static std::string titleWith(const std::string& text, const std::string& suffix) {
    std::string t = text;
    t.resize(21, ' ');
    t += suffix;
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }

  // A block with a page record of its own (first byte: hidden, type word as given).
  static uint16_t* pageBlock(uint16_t block, uint16_t type, uint16_t recordType = 0) {
    uint16_t* inst = opuitest::makeBlock(block, type);
    static OpInfoPageRecord records[FB_LIST_SIZE];
    records[block] = OpInfoPageRecord{};
    records[block].header.type = recordType ? recordType : type;
    g_fbStore.list[block].pageData = &records[block];
    return inst;
  }
  // The block's tag (its first text, the title of its page and its row of the operating pages)
  // made "Tag" and its number, so that the screen tells the blocks apart.
  static void numberTag(uint16_t block) {
    char* tag = nullptr;
    ASSERT_EQ(FB_GetTextParamPtr(block, 1, &tag), 1);
    PutBlockText(tag, "Tag " + std::to_string(block));
  }
  // Online, the operating-pages list of blocks 150 and 160 (tagged with their numbers), each
  // with a page of its own.
  static void showOperatingPages() {
    loadEngineering();
    setOnline(true);
    for (uint16_t block : {150, 160}) {
      pageBlock(block, 96);
      numberTag(block);
    }
    OP_ResetUi();
    OP_PageEnter(1);
    settle();
  }
  static OpInfoPageRecord& record(uint16_t block) {
    return *static_cast<OpInfoPageRecord*>(g_fbStore.list[block].pageData);
  }
};

// A run-time menu of n inert items for the tests, with its page id: item i shows "Zeile i"
// (from 1), so that the screen tells the items apart.
struct TestMenu {
  OpMenuHeader header;
  std::vector<OpMenuItem> items;
  std::vector<std::string> texts;
  TestMenu(int n, uint16_t pageId) {
    texts.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      texts.push_back("Zeile " + std::to_string(i + 1));
      items.push_back(opmenu::inertItem(static_cast<uint16_t>(i + 1), FW_TXT_INFO));
      items.back().ownText = texts.back().c_str();
    }
    items.back().flags |= OP_MENU_LAST;
    header = OpMenuHeader{OP_MENU_HEADER, pageId, opmenu::noCallback, 0, FW_TXT_INFO, items.data(),
                          static_cast<uint16_t>(items.size())};
  }
  TestMenu(const TestMenu&) = delete;  // the header and the items point into this one
  TestMenu& operator=(const TestMenu&) = delete;
};
