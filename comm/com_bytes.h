// Big-endian values of received and sent frames and of the fieldbus records (most
// significant byte first), as the protocols take them: by type, floats by their bits.
// Inline, so that the blocks that fill and read the fieldbus records need no link to the
// protocols; the byte access itself is base/byte_order.h's.
#pragma once

#include <bit>
#include <cstdint>

#include "base/byte_order.h"

inline void COM_GetBE32(uint32_t* out, const uint8_t* b) { *out = FW_GetBE32(b); }
inline void COM_GetBE32(float* out, const uint8_t* b) {
  *out = std::bit_cast<float>(FW_GetBE32(b));
}
inline void COM_GetBE16(uint16_t* out, const uint8_t* b) { *out = FW_GetBE16(b); }
inline void COM_PutBE32(uint8_t* b, uint32_t v) { FW_PutBE32(b, v); }
inline void COM_PutBE32(uint8_t* b, float v) { FW_PutBE32(b, std::bit_cast<uint32_t>(v)); }
inline void COM_PutBE16(uint8_t* b, uint16_t v) { FW_PutBE16(b, v); }
