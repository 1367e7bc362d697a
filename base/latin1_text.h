// The device's texts are 8-bit Latin-1; a terminal and a text file speak UTF-8. The tools
// convert at that border, so that "Behälter" typed on a command line reaches the device as
// eight characters and comes back as typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A Latin-1 text as UTF-8.
inline std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The UTF-8 sequence at text[i]: its length (1..4) with the character in *code, or 0 when no
// valid sequence stands there (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate or a code beyond U+10FFFF).
inline size_t Utf8Sequence(std::string_view text, size_t i, uint32_t* code) {
  const auto c = static_cast<unsigned char>(text[i]);
  const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  uint32_t v = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto f = static_cast<unsigned char>(text[i + k]);
    if ((f & 0xC0) != 0x80) return 0;
    v = v << 6 | (f & 0x3F);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *code = v;
  return len;
}

// A UTF-8 text as Latin-1. A text that is not UTF-8 is taken as Latin-1 already and kept as
// it is. A character beyond Latin-1 makes it false, with that character (as UTF-8) in *bad.
inline bool Utf8ToLatin1(std::string_view text, std::string* latin1, std::string* bad) {
  bad->clear();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t code = 0;
    const size_t len = Utf8Sequence(text, i, &code);
    if (len == 0) {
      *latin1 = std::string(text);
      bad->clear();
      return true;
    }
    if (code > 0xFF && bad->empty()) *bad = std::string(text.substr(i, len));
    out += static_cast<char>(code);
    i += len;
  }
  if (!bad->empty()) return false;
  *latin1 = std::move(out);
  return true;
}
