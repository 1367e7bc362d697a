// The symbols of the device fonts: marks the pages draw as characters (the cursor of a list,
// the marks of a list that goes on above or below, radio buttons, the bullet of a menu line,
// the history mark of a trend). They take codes that the 8-bit code page leaves without a
// character (128..159), so that no letter or sign of a text turns into a mark; every font of
// the device has them (tools/fontgen renders them from the free font's own symbols).
#pragma once

#include <cstdint>

enum GUI_FontSymbol : uint8_t {
  GUI_SYM_CURSOR = 0x80,        // a right-pointing triangle
  GUI_SYM_MORE_ABOVE = 0x81,    // an up-pointing triangle
  GUI_SYM_MORE_BELOW = 0x82,    // a down-pointing triangle
  GUI_SYM_RADIO_SET = 0x83,     // a ring with a dot: the radio button chosen
  GUI_SYM_RADIO_CLEAR = 0x84,   // an empty ring: a radio button not chosen
  GUI_SYM_BULLET = 0x85,        // a round bullet
  GUI_SYM_HISTORY = 0x86,       // a left-pointing triangle: older points are shown
};
constexpr int GUI_SYM_FIRST = GUI_SYM_CURSOR;
constexpr int GUI_SYM_LAST = GUI_SYM_HISTORY;
