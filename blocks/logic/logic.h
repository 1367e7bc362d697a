// Logic blocks: gates, flip-flop, debouncer, step sequencer, analog/binary conversion and
// truncation. Digital values are 16-bit words, normally 0 or 1.
#pragma once

#include <cstdint>

#include "runtime/fb_types.h"

// ABIN "Select": the conversion between the analog value and the eight digital points.
enum : uint16_t { ABIN_BINARY = 0, ABIN_BCD = 1, ABIN_ONE_OF_EIGHT = 2 };

// Digital inputs of STEP after its ten end inputs (1-based).
enum : uint16_t { STEP_IN_RESET = 11, STEP_IN_STOP = 12, STEP_IN_SKIP = 13 };

// Enters the family's rows into the block-type table. The types without parameters take
// BLK_RefuseParams as their parameter handler.
bool BLK_RegisterLogicTypes();

void FB_AND_Run();
void FB_AND_Init();
void FB_NOT_Run();
void FB_NOT_Init();
void FB_OR_Run();
void FB_OR_Init();
void FB_BOUNCE_Run();
void FB_BOUNCE_Init();
void FB_EXOR_Run();
void FB_EXOR_Init();
void FB_FLIP_Run();
void FB_FLIP_Init();
void FB_STEP_Run();
void FB_STEP_Init();
void FB_ABIN_Run();
void FB_ABIN_Init();
void FB_TRUNC_Run();
void FB_TRUNC_Init();
