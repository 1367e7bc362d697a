// Time-function blocks: the dynamic elements of the block network (differentiator,
// integrator, first-order lag, dead times, filter). They are discrete-time and take the
// cycle time of their own time group, so that their time constants are in seconds wherever
// a block is placed.
#pragma once

#include <cstdint>

#include "runtime/fb_types.h"

// LEAD "Mode": which changes of the input are differentiated.
enum : uint16_t { LEAD_MODE_BOTH = 0, LEAD_MODE_RISING = 1, LEAD_MODE_FALLING = 2 };

// INTE "Mode": where a preset takes its value from.
enum : uint16_t { INTE_PRESET_PARAM = 0, INTE_PRESET_INPUT = 1 };

// Length of the sample ring of DELAY and DELAY2.
constexpr uint16_t BLK_DELAY_RING = 256;

// Enters the family's rows into the block-type table; false when one is refused.
bool BLK_RegisterTimeFunctionTypes();

void FB_LEAD_Run();
void FB_LEAD_Init();
void FB_INTE_Run();
void FB_INTE_Init();
void FB_LAG_Run();
void FB_LAG_Init();
void FB_DELAY_Run();
void FB_DELAY_Init();
void FB_DELAY2_Run();
void FB_DELAY2_Init();
void FB_FILTER_Run();
void FB_FILTER_Init();
