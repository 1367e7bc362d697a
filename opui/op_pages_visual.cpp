// The steps the pages of the visualisation blocks share (op_pages_visual_internal.h).
#include "opui/op_pages_visual_internal.h"

#include <cstdio>
#include <cstring>

#include "opui/op_keys.h"
#include "opui/op_state.h"
#include "runtime/fb_param.h"

namespace opvis {

// Builds the row in a copy and writes it back only if its text or colours differ, so an unchanged
// row keeps its changed flag as it was. The first colour cell always takes `colour`.
void setRow(OpTextRow* row, const char* text, uint8_t colour, bool allColours) {
  OpTextRow next = *row;
  std::snprintf(next.text, sizeof next.text, "%s", text ? text : "");
  std::memset(next.colors, allColours ? colour : uint8_t{OP_ROW_NORMAL}, sizeof next.colors);
  next.colors[0] = colour;
  if (std::memcmp(next.text, row->text, sizeof next.text) != 0 ||
      std::memcmp(next.colors, row->colors, sizeof next.colors) != 0) {
    next.changed = 1;
    *row = next;
  }
}

void markRow(OpTextRow* row, uint8_t colour) {
  bool differs = false;
  for (uint8_t& c : row->colors) {
    differs |= c != colour;
    c = colour;
  }
  // The row is marked only if some cell had another colour, so repeated calls cause no redraw.
  if (differs) row->changed = 1;
}

void clearPageArea() {
  for (OpTextRow& r : g_opUi.pageRows.rows) r = OpTextRow{};
  for (int16_t& b : g_opUi.pageRows.bars) b = 0;
}

// Copies at most n characters and stops at a NUL, so `out` needs n + 1 bytes.
void textPart(char* out, const char* text, int n, bool trim) {
  int len = 0;
  while (len < n && text[len]) ++len;
  std::memcpy(out, text, static_cast<size_t>(len));
  out[len] = 0;
  if (trim) FW_TrimRight(out);
}

bool repeatStep(const OpKeyState& keys, uint8_t key) {
  const bool down = key == OP_KEY_DOWN;
  // True on the direction's step flag, or while that same key is held past six counts (holdUp 7
  // after up).
  return (down ? keys.downStep : keys.upStep) || (keys.lastKeyCode == key && (down ? keys.holdDown : keys.holdUp) > 6);
}

}  // namespace opvis
