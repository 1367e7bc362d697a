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
#include "opui/op_blockpage.h"
#include "opui/op_display.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"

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

// The columns of a row where a field of the block page shown begins or ends: a value the
// page puts at its column is a text of its own, even where nothing stands between it and the
// next one (a value of one column, the number of a parameter set after its "P", is read with
// its letter).
inline std::vector<int> FieldEdges(const OpTextRow* row) {
  std::vector<int> edges;
  for (uint16_t i = 1; i <= OP_PageFieldCount(); ++i) {
    const OpPageField* f = OP_PageField(i);
    if (!f || f->row != row || f->width <= 1) continue;
    edges.push_back(f->column);
    edges.push_back(f->column + f->width);
  }
  return edges;
}

// The texts of the prepared text screen: the texts each row draws, cut into words at blanks
// and at the edges of the page's fields (a text of blanks shows nothing).
inline std::vector<ShownText> ScreenTexts() {
  std::vector<ShownText> out;
  const GUI_FONT* previous = GUI_SetFont(&GUI_FontProp22);
  const OpTextScreen& s = g_opUi.textScreen;
  for (int i = 0; i < s.count; ++i) {
    const OpPreparedRow& row = s.rows[i];
    if (row.kind != OP_ROW_TEXT || row.tmpl->permille) continue;
    const OpTextRow* src = row.tmpl->source;
    const std::vector<int> edges = g_opUi.page.current == OP_BlockPageProc ? FieldEdges(src) : std::vector<int>{};
    const int right = std::min(row.tmpl->x + row.tmpl->xSize, LCD_XSIZE);
    OpTextPlace places[OP_ROW_TEXTS];
    const int n = OP_RowTextPlaces(row, places, OP_ROW_TEXTS);
    GUI_SetFont(row.tmpl->font ? row.tmpl->font : &GUI_FontProp22);
    for (int k = 0; k < n; ++k) {
      const OpTextPlace& p = places[k];
      const int column0 = src ? static_cast<int>(p.text - src->text) : 0;
      int x = p.x0;
      std::string word;
      int wordX = x;
      auto flush = [&] {
        if (!word.empty()) out.push_back({word, wordX, x, p.y0, p.y1, right});
        word.clear();
      };
      for (int c = 0; c < p.len; ++c) {
        const char ch = p.text[c];
        if (std::find(edges.begin(), edges.end(), column0 + c) != edges.end()) flush();
        if (ch == ' ') {
          flush();
        } else {
          if (word.empty()) wordX = x;
          word += ch;
        }
        x += GUI_GetCharDistX(static_cast<uint8_t>(ch));
      }
      flush();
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
// least kGap pixels apart; the failure names each text at fault.
inline ::testing::AssertionResult TextsApart(const std::vector<ShownText>& texts) {
  std::string faults;
  for (const ShownText& t : texts) {
    if (t.x0 < 0 || t.x1 > t.right) {
      faults += "\n  \"" + t.text + "\" runs from " + std::to_string(t.x0) + " to " + std::to_string(t.x1) +
                " (y " + std::to_string(t.y0) + ") out of its place, which ends at " + std::to_string(t.right);
    }
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const ShownText& a = texts[i];
      const ShownText& b = texts[j];
      if (a.y1 <= b.y0 || b.y1 <= a.y0) continue;
      if (a.x1 + kGap <= b.x0 || b.x1 + kGap <= a.x0) continue;
      faults += "\n  \"" + a.text + "\" (" + std::to_string(a.x0) + ".." + std::to_string(a.x1) + ", y " +
                std::to_string(a.y0) + ") and \"" + b.text + "\" (" + std::to_string(b.x0) + ".." +
                std::to_string(b.x1) + ", y " + std::to_string(b.y0) + ") run into each other";
    }
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults;
}

}  // namespace overlap
