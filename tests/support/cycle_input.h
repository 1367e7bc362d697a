// The input of one firmware cycle as the hardware adapter hands it to the operating interface:
// a key code and the display's touch as the display simulation holds it (what the program's
// cycle loop takes from there and gives the tick).
#pragma once

#include <cstdint>

#include "gui/WM.h"
#include "opui/op_services.h"
#include "simlayer/SIM.h"

inline OpCycleInput CycleInput(uint8_t key = 0) {
  SIM_POINTER_STATE p{};
  SIM_GetPointerState(&p);
  return OpCycleInput{key, p.x, p.y, p.state};
}

// A touch of the display at x, y as the cycles take it: pressed for one cycle, released in the
// next (`cycle` runs one cycle).
template <typename Cycle>
void TouchFor(int x, int y, Cycle&& cycle) {
  SIM_POINTER_STATE s{static_cast<int16_t>(x), static_cast<int16_t>(y), 2};
  SIM_StorePointerState(&s);
  cycle();
  s.state = 0;
  SIM_StorePointerState(&s);
  cycle();
}

// The same in the middle of a window (a dialog's item, a display object) on the screen.
template <typename Cycle>
void TouchWindowFor(WM_HWIN window, Cycle&& cycle) {
  GUI_RECT r{};
  WM_GetWindowRectEx(window, &r);
  TouchFor((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, cycle);
}
