// The texts a screen shows, each with the place the renderer or its widget gives it, and the
// check that no two of them overlap or touch and that none runs out of its row: the tool of
// the tests that draw the pages and the keypad with their widest values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "gui/GUI.h"
#include "gui/WM.h"
#include "gui/draw/GUI_Draw.h"
#include "gui/draw/GUI_Font.h"
#include "gui/widgets/WIDGET.h"
#include "opui/op_display.h"

namespace overlap {

// A text as drawn: its glyphs run from x0 to x1 (exclusive) on the lines y0..y1 (exclusive);
// `right` is the end of the place it is drawn in.
struct ShownText {
  std::string text;
  int x0, x1, y0, y1;
  int right;
};

// Pixels that must lie between two texts on one line.
constexpr int kGap = 2;

// The texts of the prepared text screen, without the blanks at their ends (a text of blanks
// shows nothing).
inline std::vector<ShownText> ScreenTexts() {
  std::vector<ShownText> out;
  const GUI_FONT* previous = GUI_SetFont(&GUI_FontProp22);
  const int blank = GUI_GetCharDistX(' ');
  const OpTextScreen& s = g_opTextScreen;
  for (int i = 0; i < s.count; ++i) {
    const OpPreparedRow& row = s.rows[i];
    if (row.kind != OP_ROW_TEXT || row.tmpl->permille) continue;
    OpTextPlace places[OP_ROW_TEXTS];
    const int n = OP_RowTextPlaces(row, places, OP_ROW_TEXTS);
    for (int k = 0; k < n; ++k) {
      std::string t(places[k].text, static_cast<size_t>(places[k].len));
      const size_t first = t.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      const size_t last = t.find_last_not_of(' ');
      const int x0 = places[k].x0 + static_cast<int>(first) * blank;
      const int x1 = places[k].x1 - static_cast<int>(t.size() - 1 - last) * blank;
      out.push_back({t.substr(first, last - first + 1), x0, x1, places[k].y0, places[k].y1,
                     std::min(row.tmpl->x + row.tmpl->xSize, LCD_XSIZE)});
    }
  }
  GUI_SetFont(previous);
  return out;
}

// The texts of a dialog's TEXT items and the boxes of its EDIT items (an entry's text stays
// inside its box), in screen coordinates; their place is the dialog.
inline std::vector<ShownText> DialogTexts(WM_HWIN dialog, std::initializer_list<int> texts,
                                          std::initializer_list<int> edits) {
  std::vector<ShownText> out;
  GUI_RECT frame{};
  WM_GetWindowRectEx(dialog, &frame);
  for (int id : texts) {
    GUI_RECT r{};
    if (TEXT_GetTextRect(WM_GetDialogItem(dialog, id), &r) == 0 && r.x1 >= r.x0) {
      out.push_back({"text " + std::to_string(id), r.x0, r.x1 + 1, r.y0, r.y1 + 1, frame.x1 + 1});
    }
  }
  for (int id : edits) {
    GUI_RECT r{};
    WM_GetWindowRectEx(WM_GetDialogItem(dialog, id), &r);
    out.push_back({"entry " + std::to_string(id), r.x0, r.x1 + 1, r.y0, r.y1 + 1, frame.x1 + 1});
  }
  return out;
}

// Every text inside its place and on the screen, and every two texts whose lines meet at
// least kGap pixels apart.
inline ::testing::AssertionResult TextsApart(const std::vector<ShownText>& texts) {
  for (const ShownText& t : texts) {
    if (t.x0 < 0 || t.x1 > t.right)
      return ::testing::AssertionFailure() << "\"" << t.text << "\" runs from " << t.x0 << " to " << t.x1
                                           << " out of its place, which ends at " << t.right;
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const ShownText& a = texts[i];
      const ShownText& b = texts[j];
      if (a.y1 <= b.y0 || b.y1 <= a.y0) continue;
      if (a.x1 + kGap <= b.x0 || b.x1 + kGap <= a.x0) continue;
      return ::testing::AssertionFailure() << "\"" << a.text << "\" (" << a.x0 << ".." << a.x1 << ", y " << a.y0
                                           << ") and \"" << b.text << "\" (" << b.x0 << ".." << b.x1 << ", y "
                                           << b.y0 << ") run into each other";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace overlap
