// What the operating interface's display objects read of the text block (TEXT): its inputs,
// output and texts by number, and its own state. They read nothing else of the family.
#pragma once

#include <cstdint>

// TEXT's inputs, output and texts by their 1-based numbers, as the wiring, FB_GetInputSource
// and the text lookups name them. Chains of TEXT blocks run through "Casc": each further
// block feeds input 2 of the one before; the setpoint programmer's program selection and
// the display objects walk them.
enum : uint16_t {
  TEXT_IN_INDEX = 1,
  TEXT_IN_CASC = 2,
  TEXT_IN_ALTLAN = 3,
  TEXT_OUT_USRTXT = 1,
  TEXT_FIRST_TEXT = 2,  // "Text 1"; "Text 2" .. "Text 4" follow (text 1 is the tag)
  TEXT_TEXT_COUNT = 4,
};

// TEXT's own state (its 4 work words), as the display objects read it.
struct TextBlockState {
  uint16_t reserved;       // not used by the block
  uint16_t altLanBlock;    // number of the TEXT block wired to "AltLan", 0 when none
  uint16_t cascNotText;    // 1 once "Casc" was found not fed by a TEXT block
  uint16_t altLanNotText;  // 1 once "AltLan" was found not fed by a TEXT block
};
