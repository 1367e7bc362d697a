#include "base/fixed_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                 100000, 1000000, 10000000, 100000000, 1000000000};

// The value's exact multiple of 10^-decimals, rounded half to even (the rounding of printf),
// in *q; false when it would not fit 64 bits (a huge value, infinity or NaN).
bool Scaled(float value, int decimals, bool* negative, uint64_t* q) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  *negative = (bits >> 31) != 0;
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  if (field == 0xFF) return false;
  // value = m * 2^e exactly, m below 2^24.
  const uint64_t m = field ? (bits & 0x7FFFFFu) | 0x800000u : bits & 0x7FFFFFu;
  const int e = field ? field - 150 : -149;
  const uint64_t n = m * kPow10[decimals];   // below 2^54
  if (e >= 0) {
    if (e > 9) return false;
    *q = n << e;
    return true;
  }
  const int s = -e;
  if (s >= 64) {
    *q = 0;                         // n is below half of 2^s
    return true;
  }
  uint64_t r = n & ((uint64_t{1} << s) - 1);
  *q = n >> s;
  const uint64_t half = uint64_t{1} << (s - 1);
  if (r > half || (r == half && (*q & 1))) ++*q;
  return true;
}

}  // namespace

int FW_FixedText(char* out, int outlen, float value, int decimals) {
  bool negative = false;
  uint64_t q = 0;
  if (decimals < 0 || decimals > 9 || !Scaled(value, decimals, &negative, &q)) {
    return std::snprintf(out, outlen > 0 ? static_cast<size_t>(outlen) : 0, "%.*f", decimals < 0 ? 6 : decimals,
                         static_cast<double>(value));
  }
  // The digits from the last one back: the decimals, the point, the whole part, the sign.
  char text[40];
  int at = sizeof text;
  const uint64_t scale = kPow10[decimals];
  uint64_t whole = q / scale, fraction = q % scale;
  for (int i = 0; i < decimals; ++i, fraction /= 10) text[--at] = static_cast<char>('0' + fraction % 10);
  if (decimals > 0) text[--at] = '.';
  do {
    text[--at] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  if (negative) text[--at] = '-';
  const int len = static_cast<int>(sizeof text) - at;
  if (out && outlen > 0) {
    const int n = len < outlen - 1 ? len : outlen - 1;
    std::memcpy(out, text + at, static_cast<size_t>(n));
    out[n] = 0;
  }
  return len;
}
