// Trigonometric blocks (sine to arc cotangent, angles in degrees or radians) and the text
// block, which carries a text index and the links of a chain of text blocks for the display
// objects that show texts.
#pragma once

#include <cstdint>

#include "blocks/trig/trig_page.h"
#include "runtime/fb_types.h"

// "Select" of the trigonometric types: the unit of the angle (of the input for SIN .. COT,
// of the output for the arc functions).
enum : uint16_t { TRIG_DEGREES = 0, TRIG_RADIANS = 1 };

// Enters the family's rows into the block-type table; false when one is refused.
bool BLK_RegisterTrigTypes();

void FB_SIN_Run();
void FB_SIN_Init();
void FB_COS_Run();
void FB_COS_Init();
void FB_TAN_Run();
void FB_TAN_Init();
void FB_COT_Run();
void FB_COT_Init();
void FB_ARCSIN_Run();
void FB_ARCSIN_Init();
void FB_ARCCOS_Run();
void FB_ARCCOS_Init();
void FB_ARCTAN_Run();
void FB_ARCTAN_Init();
void FB_ARCCOT_Run();
void FB_ARCCOT_Init();
void FB_TEXT_Run();
void FB_TEXT_Init();
