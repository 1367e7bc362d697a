// Byte order: each helper reads the bytes it names in its order, and writes them back so.
#include <gtest/gtest.h>

#include <cstring>

#include "base/byte_order.h"

namespace {

// Each row pairs four bytes with what every reader must give: bytes 12 34 56 78 read low byte
// first as 0x3412 and 0x78563412, and high byte first as 0x1234 and 0x12345678. The all-zero and
// all-FF rows read the same in both orders.
TEST(ByteOrder, FourBytesInBothOrders) {
  struct Case {
    uint8_t bytes[4];
    uint16_t le16, be16;
    uint32_t le32, be32;
  } cases[] = {
      {{0x12, 0x34, 0x56, 0x78}, 0x3412, 0x1234, 0x78563412u, 0x12345678u},
      {{0xFF, 0x00, 0x80, 0x01}, 0x00FF, 0xFF00, 0x018000FFu, 0xFF008001u},
      {{0x00, 0x00, 0x00, 0x00}, 0, 0, 0, 0},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.be32);
    EXPECT_EQ(FW_GetU16(c.bytes), c.le16);
    EXPECT_EQ(FW_GetBE16(c.bytes), c.be16);
    EXPECT_EQ(FW_GetU32(c.bytes), c.le32);
    EXPECT_EQ(FW_GetBE32(c.bytes), c.be32);
    // A write fills exactly its bytes, in its order.
    uint8_t out[6];
    // Each write lands at out + 1 in a buffer filled with 0xAA. A byte still 0xAA just before or
    // after the written ones (out[0], out[5], or out[3] for two bytes) shows that the write kept
    // to its bytes.
    std::memset(out, 0xAA, sizeof out);
    FW_PutU32(out + 1, c.le32);
    EXPECT_EQ(std::memcmp(out + 1, c.bytes, 4), 0);
    std::memset(out, 0xAA, sizeof out);
    FW_PutBE32(out + 1, c.be32);
    EXPECT_EQ(std::memcmp(out + 1, c.bytes, 4), 0);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[5], 0xAA);
    std::memset(out, 0xAA, sizeof out);
    FW_PutU16(out + 1, c.le16);
    EXPECT_EQ(std::memcmp(out + 1, c.bytes, 2), 0);
    EXPECT_EQ(out[3], 0xAA);
    std::memset(out, 0xAA, sizeof out);
    FW_PutBE16(out + 1, c.be16);
    EXPECT_EQ(std::memcmp(out + 1, c.bytes, 2), 0);
    EXPECT_EQ(out[3], 0xAA);
  }
}

}  // namespace
