// The fixed-point text of a float is the C library's "%.*f" of it, character for character:
// ties of the exact binary value rounded to even, negative zero and negative values that round
// to zero with their sign, huge values, infinities and NaN, and a buffer too small.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/fixed_text.h"

namespace {

std::string Printf(float v, int decimals) {
  char text[128];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
  return text;
}

std::string Fixed(float v, int decimals) {
  char text[128];
  const int n = FW_FixedText(text, sizeof text, v, decimals);
  EXPECT_EQ(n, static_cast<int>(std::strlen(text))) << v;
  return text;
}

TEST(FixedText, EdgeCasesAsPrintfWritesThem) {
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[] = {0.0f,     -0.0f,     0.05f,     0.15f,    0.25f,    0.35f,      -0.25f,   2.5f,
                         3.5f,     -2.5f,     0.125f,    0.375f,   1e-45f,   -1e-45f,    -0.04f,   999999.0f,
                         -99999.9f, 9999.9f,  1234.5678f, 45.349998f, 45.35f, 16777216.0f, 5e8f,   3.4e38f,
                         -3.4e38f, inf,       -inf,      std::nanf("")};
  for (float v : cases)
    for (int d = 0; d <= 9; ++d) EXPECT_EQ(Fixed(v, d), Printf(v, d)) << v << " with " << d << " decimals";
}

// Values over the ranges the display shows, and any bit pattern at all.
TEST(FixedText, RandomValuesAsPrintfWritesThem) {
  std::mt19937 rng(116);
  std::uniform_real_distribution<float> display(-120000.0f, 1200000.0f);
  for (int i = 0; i < 100000; ++i) {
    const float v = i % 2 ? display(rng) : std::ldexp(static_cast<float>(rng() % 2000000) - 1000000.0f, -(i % 24));
    const int d = i % 4;
    ASSERT_EQ(Fixed(v, d), Printf(v, d)) << v;
  }
  for (int i = 0; i < 50000; ++i) {
    const uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    const int d = static_cast<int>(rng() % 10);
    ASSERT_EQ(Fixed(v, d), Printf(v, d)) << bits;
  }
}

TEST(FixedText, ASmallBufferIsCutAsSnprintfCutsIt) {
  const std::string whole = Printf(-12345.678f, 2);
  char fixed[6];
  EXPECT_EQ(FW_FixedText(fixed, sizeof fixed, -12345.678f, 2), static_cast<int>(whole.size()));
  EXPECT_EQ(std::string(fixed), whole.substr(0, 5));
  EXPECT_EQ(FW_FixedText(nullptr, 0, 1.5f, 1), 3);
}

}  // namespace
