// The input of one firmware cycle as the hardware adapter hands it to the operating interface:
// a key code and the display's touch as the display simulation holds it (what the program's
// cycle loop takes from there and gives the tick).
#pragma once

#include <cstdint>

#include "opui/op_services.h"
#include "simlayer/SIM.h"

inline OpCycleInput CycleInput(uint8_t key = 0) {
  SIM_POINTER_STATE p{};
  SIM_GetPointerState(&p);
  return OpCycleInput{key, p.x, p.y, p.state};
}
