// What the calibration page reads of the I/O family's input blocks and where it leaves its
// requests: the calibration page record each calibrated input keeps in its instance, its two
// callbacks and the lookup by block number. The page reads nothing else of the family.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/fb_store.h"

// Calibration page record of AINP1, AINP6 and UNI_IN (potentiometric transmitters, code 40;
// AINP1 and UNI_IN also the offset of the 2Pt100 inputs, codes 25 and 26) and of R_IN (its
// potentiometer codes, one sub-channel at a time). It lives in the
// block's instance and is registered as the block's page data; the calibration page reads it
// and writes the operator's requests, which the block takes at its next run.
//
// The header has the layout of OpBlockPageData (hide, lock, updated, then the auto/manual
// byte in the header's fourth byte, and the block type).
struct BlkCalField {
  FbF32 value;
  FbF32 min;                 // -29999
  FbF32 max;                 // 999999
  uint16_t format;           // decimals shown, from the limit record of x0 or x100
};
static_assert(sizeof(BlkCalField) == 14);

enum : uint16_t { BLK_CAL_X0 = 0, BLK_CAL_X100 = 1, BLK_CAL_READING = 2, BLK_CAL_Y = 3, BLK_CAL_FIELDS = 4 };

// Page states.
enum : uint16_t {
  BLK_CAL_STATE_OFFSET = 1,     // take the reading as the offset (codes 25, 26)
  BLK_CAL_STATE_START = 2,      // take the reading as x0
  BLK_CAL_STATE_END = 3,        // take the reading as x100
  BLK_CAL_STATE_START_DONE = 4,
  BLK_CAL_STATE_END_DONE = 5,
  BLK_CAL_STATE_OFFSET_DONE = 6,
};

struct BlkCalPage {
  uint8_t hide;
  uint8_t lock;
  uint8_t updated;
  uint8_t autoManual;
  uint16_t type;
  char title[FB_TEXT_LEN];
  BlkCalField field[BLK_CAL_FIELDS];
  uint8_t fault;
  uint8_t startRequest;
  FbU32 callback[2];         // handles of BLK_CalCallback: field kind and field access
  uint16_t state;            // BLK_CAL_STATE_*
  uint8_t incRequest;
  uint8_t decRequest;
  uint8_t offsetMode;        // codes 25 and 26
  uint8_t channel;           // R_IN: the sub-channel calibrated, 0 a, 1 b (others 0)
};
static_assert(sizeof(BlkCalPage) % 2 == 0 && alignof(BlkCalPage) == 2);
static_assert(offsetof(BlkCalPage, type) == 4);

// The page's callbacks, called with (block number, field index 0..3):
//   handle 1: 2 for field 3 (the Y input), else 0;
//   handle 2: 2 (code 40, and R_IN's potentiometers) or 1 (other codes) for fields 0 and 1,
//             3 for fields 2 and 3, else 0.
using BlkCalCallbackFn = uint16_t (*)(uint16_t block, uint16_t field);
// The function of a handle, or null for a handle that names none.
BlkCalCallbackFn BLK_CalCallback(uint32_t handle);

// The calibration page record of a block, or null when its type has none.
BlkCalPage* BLK_CalPageOf(uint16_t block);
