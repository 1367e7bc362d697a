// Codings of the character protocol's answers: numbers without the locale, single values,
// block data, error information and records.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "comm/com_ascii.h"
#include "runtime/fw_numeric.h"
#include "runtime/fw_text.h"

// ---------------------------------------------------------------------------------------
// Answer text

void ComText::put(char c) {
  if (full || length >= size) {
    full = true;
    return;
  }
  data[length++] = c;
}

void ComText::put(const char* s) {
  while (*s) put(*s++);
}

void ComText::putBytes(const uint8_t* s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) put(static_cast<char>(s[i]));
}

// 24 bytes hold any int64_t in decimal (at most 20 characters with the sign), so to_chars has room
// here.
void ComText::putInt(int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  for (const char* p = buf; p < r.ptr; ++p) put(*p);
}

// Pads with leading zeros up to minDigits and raises to_chars' lowercase digits to capitals when
// upper is set; for example putHex(0x2a, 2, true) writes "2A" and putHex(5, 2, false) writes "05".
void ComText::putHex(uint32_t v, int minDigits, bool upper) {
  char buf[12];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  const int n = static_cast<int>(r.ptr - buf);
  for (int i = n; i < minDigits; ++i) put('0');
  for (const char* p = buf; p < r.ptr; ++p) {
    put(upper && *p >= 'a' && *p <= 'f' ? static_cast<char>(*p - 'a' + 'A') : *p);
  }
}

void ComText::putFloat(float v) {
  char buf[24];
  // Six integer digits and three decimals; if formatting fails, the text is marked full so the
  // caller reports the reply as lacking room.
  const uint32_t n = COM_FormatFloat(buf, sizeof buf, v, 6, 3);
  if (n == 0) {
    full = true;
    return;
  }
  putBytes(reinterpret_cast<const uint8_t*>(buf), n);
}

uint32_t COM_FormatFloat(char* text, uint32_t size, float value, int integerDigits, int decimals) {
  if (!text || size == 0) return 0;
  if (integerDigits < 1) integerDigits = 1;
  if (integerDigits > 9) integerDigits = 9;
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  // The largest value with integerDigits digits: 6 gives 10^6 - 1 = 999999, and anything beyond
  // it, either sign, is clamped to it.
  double limit = 1.0;
  for (int i = 0; i < integerDigits; ++i) limit *= 10.0;
  limit -= 1.0;
  double v = std::isnan(value) ? 0.0 : static_cast<double>(value);
  if (v > limit) v = limit;
  if (v < -limit) v = -limit;

  // At most nine integer digits, a sign, the point and six decimals, so 48 bytes leave room.
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  // Rounding may carry into one more integer digit (999999.9996): the whole limit then.
  const char* point = static_cast<const char*>(std::memchr(buf, '.', static_cast<size_t>(r.ptr - buf)));
  const char* intEnd = point ? point : r.ptr;
  // The sign is not counted as a digit.
  const int intDigits = static_cast<int>(intEnd - buf) - (buf[0] == '-' ? 1 : 0);
  if (intDigits > integerDigits) {
    // The fallback has no decimals, so it ends up as "999999." once the point is appended below.
    r = std::to_chars(buf, buf + sizeof buf, v < 0 ? -limit : limit, std::chars_format::fixed, 0);
  }
  uint32_t n = static_cast<uint32_t>(r.ptr - buf);
  // Without a point (decimals 0, or the fallback) one is appended; otherwise trailing zeros are
  // cut, and the loop stops at the point because '.' is not '0'.
  if (!std::memchr(buf, '.', n)) {
    buf[n++] = '.';
  } else {
    while (buf[n - 1] == '0') --n;
  }
  // A value that rounds to zero reads "0.", without a sign.
  if (buf[0] == '-' && n == 3 && buf[1] == '0') {
    buf[0] = '0';
    buf[1] = '.';
    n = 2;
  }
  // One more byte is needed for the terminating NUL.
  if (n + 1 > size) return 0;
  std::memcpy(text, buf, n);
  text[n] = '\0';
  return n;
}

// Text is refused when a nonzero access length is shorter than FB_TEXT_LEN; it is written up to
// its first NUL. Numbers are read through COM_ReadNumber and written by kind: Status as one
// character, Integer in decimal, any other kind as a float.
bool COM_FormatValue(ComText& text, const ComValueAccess& a, ComValueKind kind) {
  if (kind == ComValueKind::Text) {
    if (a.length != 0 && a.length < FB_TEXT_LEN) return false;
    const uint8_t* t = a.request.bytes + FB_REQUEST_VALUE;
    uint32_t n = 0;
    while (n < FB_TEXT_LEN && t[n] != 0) ++n;
    text.putBytes(t, n);
    return true;
  }
  double v;
  if (!COM_ReadNumber(a, kind, &v)) return false;
  switch (kind) {
    // Example: a status of 5 gives 64 + 5 = 69, 'E'; 70 keeps only its low six bits, 6, and gives
    // 'F'.
    case ComValueKind::Status: text.put(static_cast<char>(64 + (FW_FloatToLow8(v) & 0x3F))); break;
    case ComValueKind::Integer: text.putInt(FW_FloatToI32(v)); break;
    default: text.putFloat(static_cast<float>(v)); break;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Block data and error information

void COM_AsciiErrorInfo(ComText& text, uint16_t code, const ComAsciiResults& results) {
  // Example: code 0x21 with results.write = 3 writes "21=3"; any code other than 0x21 and 0x22
  // shows the read count.
  text.putHex(code, 2, true);
  text.put('=');
  switch (code) {
    case 0x21: text.putInt(results.write); break;
    case 0x22: text.putInt(results.badIndex); break;
    default: text.putInt(results.read); break;
  }
}

uint8_t COM_FormatBlockData(ComText& text, const ComAsciiRequest& request, uint16_t source,
                            const ComAsciiResults& results) {
  // Block 0, sub-index 2, code 0x20 asks for the three error counters, written as
  // "21=..,22=..,23=..". Other requests read the nine codes after request.code, each as two
  // lowercase hex digits, '=', and the value. Codes that are absent, of kind None or Text, or that
  // fail to read are left out.
  if (request.block == 0 && request.subIndex == 2 && request.code == 0x20) {
    for (uint16_t code = 0x21; code <= 0x23; ++code) {
      if (code != 0x21) text.put(',');
      COM_AsciiErrorInfo(text, code, results);
    }
    return text.full ? FB_ERR_NO_ROOM : FB_OK;
  }
  ComValueAccess a;
  bool any = false;
  for (uint16_t code = request.code + 1; code <= request.code + 9; ++code) {
    const uint16_t id = FB_FuncCodeToIntCode(request.subIndex, code);
    if (id == FB_FUNC_CODE_ABSENT) continue;
    const ComValueKind kind = COM_ValueKind(id);
    if (kind == ComValueKind::None || kind == ComValueKind::Text) continue;
    COM_ValueBegin(&a, request.block, static_cast<int16_t>(-static_cast<int32_t>(id)));
    if (COM_AsciiReadValue(&a, source) != FB_OK) continue;
    // `mark` includes the comma, so a value that cannot be formatted is removed together with its
    // separator.
    const uint32_t mark = text.length;
    if (any) text.put(',');
    text.putHex(code, 2, false);
    text.put('=');
    if (!COM_FormatValue(text, a, kind)) {
      // When the text is full, no roll-back is needed, because full is reported below as NO_ROOM
      // anyway.
      if (!text.full) text.length = mark;  // a reply without the value: left out
      continue;
    }
    any = true;
  }
  if (text.full) return FB_ERR_NO_ROOM;
  // UNKNOWN_ID means not one of the nine codes produced a value.
  return any ? FB_OK : FB_ERR_UNKNOWN_ID;
}

// ---------------------------------------------------------------------------------------
// Records

namespace {
// Both bounds are inclusive.
bool in(uint32_t id, uint32_t low, uint32_t high) { return id >= low && id <= high; }
}  // namespace

bool COM_IsRecordId(uint32_t id) {
  return in(id, 4000, 4019) || in(id, 4080, 4089) || id == 4100 || id == 4101 ||
         in(id, 4110, 4113) || in(id, 4130, 4133) || in(id, 4180, 4189) || id == 4200;
}

void COM_FormatRecord(ComText& text, const ComAsciiRequest& request) {
  const FbParamRequest& r = request.value.request;
  // Record ids travel negated in the request's id.
  const uint32_t id = static_cast<uint32_t>(-int32_t{r.id()});
  // Header example: code 0x4A, block 3, sub-index 2 give "4A,3,2=".
  text.putHex(request.code, 2, true);
  text.put(',');
  text.putInt(request.block);
  text.put(',');
  text.putHex(request.subIndex, 1, false);
  text.put('=');

  const uint32_t length = request.value.length;
  const bool table = in(id, 4080, 4089);
  if (table && request.block == 0 && length == FB_TEXT_LEN) {
    // Block 0's text (4082): sixteen bytes at the value's place.
    text.put("0,0,16");
    for (uint32_t i = 0; i < FB_TEXT_LEN; ++i) {
      text.put(',');
      text.putInt(r.u8(FB_REQUEST_VALUE + i));
    }
    return;
  }
  // Reply: two count bytes (words + 1, floats), the index word, the words, then the floats;
  // the reply's length bounds what is read of it.
  const uint32_t dataBytes = length > 4 ? length - 4u : 0u;
  // Worked example: length 20 gives dataBytes 16, and count byte 4 means 3 words. A table shows
  // min(6, 16) = 6 bytes; otherwise all 3 words are shown and the floats are min(u8(5), (16 - 6) /
  // 4 = 2).
  const uint32_t count1 = r.u8(4);
  const uint32_t words = count1 > 0 ? count1 - 1 : 0;
  // The index word at offset 6 is shown signed.
  text.putInt(static_cast<int16_t>(r.u16(6)));
  text.put(',');
  if (table) {
    const uint32_t bytes = std::min(2 * words, dataBytes);
    text.put("0,");
    text.putInt(bytes);
    for (uint32_t i = 0; i < bytes; ++i) {
      text.put(',');
      text.putInt(r.u8(8 + i));
    }
    return;
  }
  // The floats lie after all the words, so once the words are cut to the reply's length, no float
  // is shown.
  const uint32_t wordsShown = std::min(words, dataBytes / 2);
  const uint32_t floats =
      wordsShown == words ? std::min<uint32_t>(r.u8(5), (dataBytes - 2 * words) / 4) : 0;
  // The floats are written before the words, the reverse of their order in the reply.
  text.putInt(floats);
  const uint32_t floatsAt = 8 + 2 * words;
  for (uint32_t j = 0; j < floats; ++j) {
    text.put(',');
    text.putFloat(r.f32(floatsAt + 4 * j));
  }
  text.put(',');
  text.putInt(wordsShown);
  for (uint32_t i = 0; i < wordsShown; ++i) {
    text.put(',');
    text.putInt(static_cast<int16_t>(r.u16(8 + 2 * i)));
  }
}
