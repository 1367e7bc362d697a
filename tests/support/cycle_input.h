// The input of one firmware cycle as the hardware adapter hands it to the operating interface:
// a key code and the display's touch as the display simulation holds it.
#pragma once

#include <cstdint>

#include "opui/op_services.h"

inline OpCycleInput CycleInput(uint8_t key = 0) { return OP_CycleInput(key); }
