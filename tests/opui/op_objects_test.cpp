// The frame the display objects share: the number formats by code.
#include <gtest/gtest.h>

#include "opui/op_objects.h"

namespace {

// Each format code with its range, decimals, width and the text shown above the range; a code
// outside 1..10 reads as the last row.
TEST(NumberFormats, TableByCode) {
  struct Row {
    int code;
    float maximum, minimum;
    int decimals, width;
    const char* above;
  } rows[] = {
      {1, 9999.9f, -999.9f, 1, 6, "++++++"}, {4, 99999.0f, -9999.0f, 0, 5, "+++++"},
      {7, 9999.0f, -999.0f, 0, 4, "++++"},   {10, 99.0f, -9.0f, 0, 2, "++"},
      {0, 999999.0f, -99999.0f, 0, 6, "++++++"}, {11, 999999.0f, -99999.0f, 0, 6, "++++++"},
      {-3, 999999.0f, -99999.0f, 0, 6, "++++++"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const OpNumberFormat& f = OP_NumberFormat(r.code);
    EXPECT_EQ(f.maximum, r.maximum);
    EXPECT_EQ(f.minimum, r.minimum);
    EXPECT_EQ(f.decimals, r.decimals);
    EXPECT_EQ(f.width, r.width);
    EXPECT_STREQ(f.above, r.above);
  }
  EXPECT_EQ(static_cast<double>(OP_NumberFormat(1).maximum), 9999.900390625);
}

}  // namespace
