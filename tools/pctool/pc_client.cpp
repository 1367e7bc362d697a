/*
 * Builds the character protocol's request frames, checks and parses the device's answers, and
 * turns values and result codes into text a terminal can show. PcClient::read and PcClient::write
 * each send one frame through exchange. When the device refuses, they read the result registers
 * through results while a KeptTurn holds the transport's turn, so that no other tool's request
 * overwrites those registers first. Reads then rewrite the value: status bytes become numbers,
 * block data is rewritten item by item, and texts lose their padding before PcShownText. Writes of
 * texts convert UTF-8 to Latin-1 and pad the result to FB_TEXT_LEN.
 */
#include "tools/pctool/pc_client.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/latin1_text.h"
#include "comm/com_results.h"
#include "comm/com_value.h"
#include "runtime/fb_store.h"
#include "runtime/fw_text.h"

namespace {

// Framing bytes: a read ends in ENQ, a write carries its value between STX and ETX, and the device
// answers ACK, NAK, or STX text ETX BCC.
constexpr uint8_t kStx = 0x02, kEtx = 0x03, kEot = 0x04, kEnq = 0x05, kAck = 0x06, kNak = 0x15;

// to_chars gives lowercase digits, which are raised to uppercase, and zeros are put in front up to
// minDigits: 0x5 with 2 gives "05", 0xB4 gives "B4".
void appendHex(std::vector<uint8_t>& out, uint32_t v, int minDigits) {
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  for (int i = static_cast<int>(r.ptr - buf); i < minDigits; ++i) out.push_back('0');
  for (const char* p = buf; p < r.ptr; ++p) {
    out.push_back(static_cast<uint8_t>(*p >= 'a' ? *p - 'a' + 'A' : *p));
  }
}

// The 12-byte buffer fits the 10 digits of the largest uint32_t, so to_chars cannot fail here.
void appendDecimal(std::vector<uint8_t>& out, uint32_t v) {
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.insert(out.end(), buf, r.ptr);
}

// EOT, the address digits, the code and the block and sub-index fields.
std::vector<uint8_t> begin(const PcRequest& request, uint16_t address, bool write) {
  std::vector<uint8_t> f{kEot};
  // Only two digits fit, so 7 is sent as "07", and 100 or more is sent as "00".
  const uint32_t shown = address >= 100 ? 0 : address;
  f.push_back(static_cast<uint8_t>('0' + shown / 10));
  f.push_back(static_cast<uint8_t>('0' + shown % 10));
  // PcBuildWrite starts its BCC at byte 4, so EOT, the two address digits and STX must fill bytes
  // 0..3.
  if (write) f.push_back(kStx);
  appendHex(f, request.code, 2);
  if (request.block >= 0) {
    f.push_back(',');
    appendDecimal(f, static_cast<uint32_t>(request.block));
    // A sub-index is sent only behind a block, so with block -1 it is dropped even when set.
    if (request.subIndex >= 0) {
      f.push_back(',');
      appendHex(f, static_cast<uint32_t>(request.subIndex), 1);
    }
  }
  return f;
}

// The kind of the value a code names at a sub-index (-1: none given) of a block: that of the
// function-code map's id for them (0 when it has none).
ComValueKind kindOf(uint32_t code, int32_t subIndex) {
  // A missing sub-index (-1) is looked up as sub-index 0.
  return COM_ValueKind(FB_FuncCodeToIntCode(subIndex < 0 ? 0 : static_cast<uint32_t>(subIndex), code));
}

// True when the request names a text (16 characters in the device).
bool namesText(const PcRequest& request) {
  return request.block >= 0 && kindOf(request.code, request.subIndex) == ComValueKind::Text;
}

// A status byte travels as the character 64 + its 6 bits ('@' for 0, 'A' for 1); shown as
// that number, as the block reference names its bits. Any other text stays as it is.
std::string statusNumber(std::string_view text) {
  // Only a single byte 64..127 is taken as a status byte: "A" (65) becomes "1", while "20.978" or
  // an empty text comes back unchanged.
  if (text.size() != 1 || static_cast<unsigned char>(text[0]) < 64 || static_cast<unsigned char>(text[0]) > 127) {
    return std::string(text);
  }
  return std::to_string(static_cast<unsigned char>(text[0]) - 64);
}

// Block data ("01=@,02=A,03=20.978,..."): each status byte among the items as its number.
std::string blockDataNumbers(std::string_view text, int32_t subIndex) {
  std::string out;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t eq = item.find('=');
    uint32_t code = 0;
    // The code before '=' is read as hex ("03=20.978" gives 3). It counts as a status only if the
    // parse stopped exactly at '=' and the map names a Status kind. min(eq, size) keeps the parse
    // inside an item that has no '='.
    const auto r = std::from_chars(item.data(), item.data() + std::min(eq, item.size()), code, 16);
    const bool status = eq != std::string_view::npos && r.ec == std::errc() && r.ptr == item.data() + eq &&
                        kindOf(code, subIndex) == ComValueKind::Status;
    // The "NN=" prefix is kept, and only the value behind it is converted.
    out += status ? std::string(item.substr(0, eq + 1)) + statusNumber(item.substr(eq + 1)) : std::string(item);
    if (comma == std::string_view::npos) break;
    out += ',';
    text.remove_prefix(comma + 1);
  }
  return out;
}

// Accepts only a text that is all decimal digits; an empty text or one with trailing characters is
// rejected.
bool parseNumber(std::string_view text, uint32_t* out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

// A frame whose last byte is the XOR of the bytes before it gives 0 when the check runs over all
// of them.
uint8_t PcBcc(const uint8_t* bytes, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= bytes[i];
  return x;
}

std::vector<uint8_t> PcBuildRead(const PcRequest& request, uint16_t address) {
  std::vector<uint8_t> f = begin(request, address, false);
  f.push_back(kEnq);
  return f;
}

std::vector<uint8_t> PcBuildWrite(const PcRequest& request, std::string_view value,
                                  uint16_t address) {
  std::vector<uint8_t> f = begin(request, address, true);
  f.push_back('=');
  f.insert(f.end(), value.begin(), value.end());
  f.push_back(kEtx);
  // The check covers everything after STX, ETX included.
  f.push_back(PcBcc(f.data() + 4, f.size() - 4));
  return f;
}

PcAnswer PcParseAnswer(const std::vector<uint8_t>& bytes) {
  PcAnswer a;
  // ACK and NAK count only as a lone byte. Anything that fits no case, an empty answer included,
  // stays Malformed.
  if (bytes.size() == 1 && bytes[0] == kAck) {
    a.kind = PcAnswer::Kind::Ack;
  } else if (bytes.size() == 1 && bytes[0] == kNak) {
    a.kind = PcAnswer::Kind::Nak;
  } else if (bytes.size() >= 3 && bytes[0] == kStx && bytes[bytes.size() - 2] == kEtx &&
             PcBcc(bytes.data() + 1, bytes.size() - 1) == 0) {
    // The check runs from behind STX through the BCC, and gives 0 only when the BCC matches. The
    // text leaves out STX, ETX and BCC.
    a.kind = PcAnswer::Kind::Text;
    a.text.assign(bytes.begin() + 1, bytes.end() - 2);
  }
  return a;
}

std::string PcShownText(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (size_t i = 0; i < latin1.size(); ++i) {
    const auto c = static_cast<unsigned char>(latin1[i]);
    if (c == 0x7F) {
      out += "\xC2\xB2";
    } else if (c < 0x20 || (c >= 0x80 && c <= 0x9F)) {
      // "\xNN" plus its terminator is 5 chars.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
      out += hex;
    } else {
      // Converted one byte at a time, this covers only 0x20..0x7E and 0xA0..0xFF.
      out += Latin1ToUtf8(latin1.substr(i, 1));
    }
  }
  return out;
}

std::string PcResultText(uint32_t result) {
  std::string s;
  if (result >= 'a' && result <= 'z') {
    s = "'";
    s += static_cast<char>(result);
    s += "' (";
    s += std::to_string(result);
    s += ")";
  } else {
    s = std::to_string(result);
  }
  return s;
}

std::string PcRefusalText(uint32_t result, const PcRequest& request, uint32_t badIndex) {
  const char* meaning = COM_ResultMeaning(result);
  // A result that has no meaning, and FB_OK, both fall back to "code N".
  if (!meaning || result == FB_OK) return "code " + std::to_string(result);
  std::string s = meaning;
  if (result == FB_ERR_NO_BLOCK && request.block >= 0) s += " " + std::to_string(request.block);
  std::string code = result >= 'a' && result <= 'z' ? std::string("'") + static_cast<char>(result) + "', " : "";
  code += std::to_string(result);
  // badIndex 0 means the device named no item.
  if (badIndex) code = "item " + std::to_string(badIndex) + "; " + code;
  return s + " (" + code + ")";
}

bool PcClient::exchange(const std::vector<uint8_t>& frame, PcAnswer* answer, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!transport_.exchange(frame, false, &bytes, error)) return false;
  *answer = PcParseAnswer(bytes);
  // An empty answer parses as Malformed and is reported as "no answer".
  if (answer->kind == PcAnswer::Kind::Malformed) {
    *error = bytes.empty() ? "no answer" : "malformed answer";
    return false;
  }
  return true;
}

bool PcClient::results(PcResults* out, std::string* error) {
  PcAnswer a;
  // This sends EOT, the address, "20,0,2", ENQ.
  if (!exchange(PcBuildRead({0x20, 0, 2}, address_), &a, error)) return false;
  if (a.kind != PcAnswer::Kind::Text) {
    *error = "the result registers were not answered";
    return false;
  }
  // "21=w,22=b,23=r"
  uint32_t* fields[] = {&out->write, &out->badIndex, &out->read};
  std::string_view text = a.text;
  // Expects items 21, 22 and 23 in that order: "21=0,22=2,23=108" gives write 0, badIndex 2, read
  // 108. Items past the third are ignored, and size < 4 rejects an item with no digits after '='.
  for (int i = 0; i < 3; ++i) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    if (item.size() < 4 || item.substr(0, 3) != std::to_string(21 + i) + "=" ||
        !parseNumber(item.substr(3), fields[i])) {
      *error = "malformed result registers";
      return false;
    }
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return true;
}

namespace {

// The turn kept from a request to the result registers that tell why it was refused.
class KeptTurn {
 public:
  // The turn is kept when the object is built and given back on every return path when it is
  // destroyed.
  explicit KeptTurn(PcTransport& transport) : transport_(transport) { transport_.keepTurn(); }
  ~KeptTurn() { transport_.endTurn(); }
  KeptTurn(const KeptTurn&) = delete;
  KeptTurn& operator=(const KeptTurn&) = delete;

 private:
  PcTransport& transport_;
};

}  // namespace

bool PcClient::read(const PcRequest& request, std::string* value, std::string* error) {
  PcAnswer a;
  // The turn is kept before the request goes out, so the results read on refusal belong to the
  // same turn.
  KeptTurn kept(transport_);
  if (!exchange(PcBuildRead(request, address_), &a, error)) return false;
  if (a.kind == PcAnswer::Kind::Text) {
    // Codes 0x00, 0x10 .. 0x90 on a block return block data, which is kept whole. For example,
    // 0x20 counts as block data and 0x42 does not.
    const bool blockData = request.block >= 0 && request.code % 0x10 == 0 && request.code <= 0x90;
    const size_t eq = a.text.find('=');
    *value = blockData || eq == std::string::npos ? a.text : a.text.substr(eq + 1);
    if (blockData) {
      *value = blockDataNumbers(*value, request.subIndex);
    } else if (request.block >= 0 && kindOf(request.code, request.subIndex) == ComValueKind::Status) {
      *value = statusNumber(*value);
    }
    // A text comes as the device keeps it, filled with blanks to 16 characters, in Latin-1.
    if (namesText(request)) {
      while (!value->empty() && value->back() == ' ') value->pop_back();
    }
    *value = PcShownText(*value);
    return true;
  }
  // Both ACK and NAK end up here, since a read is only answered with text.
  PcResults r;
  std::string why;
  *error = results(&r, &why) ? "refused: " + PcRefusalText(r.read, request) : "refused (" + why + ")";
  return false;
}

bool PcClient::write(const PcRequest& request, std::string_view value, std::string* error) {
  // The device takes a text of exactly 16 Latin-1 characters: a text typed in UTF-8 is
  // converted, a shorter one is filled with blanks.
  std::string text;
  // value then views text, which lives until the function returns.
  if (namesText(request)) {
    std::string bad;
    if (!Utf8ToLatin1(value, &text, &bad)) {
      *error = "'" + bad + "' is not among the device's characters (Latin-1)";
      return false;
    }
    // The length is counted after the conversion to Latin-1, so a character of two UTF-8 bytes
    // such as 'é' counts once.
    if (text.size() > FB_TEXT_LEN) {
      *error = "a text has at most " + std::to_string(FB_TEXT_LEN) + " characters (" + std::to_string(text.size()) +
               " given)";
      return false;
    }
    text.resize(FB_TEXT_LEN, ' ');
    value = text;
  }
  PcAnswer a;
  KeptTurn kept(transport_);
  if (!exchange(PcBuildWrite(request, value, address_), &a, error)) return false;
  // A NAK falls through to the result registers, which report the write result and the bad item.
  if (a.kind == PcAnswer::Kind::Ack) return true;
  if (a.kind == PcAnswer::Kind::Text) {
    *error = "unexpected text answer";
    return false;
  }
  PcResults r;
  std::string why;
  if (!results(&r, &why)) {
    *error = "refused (" + why + ")";
  } else {
    *error = "refused: " + PcRefusalText(r.write, request, r.badIndex);
  }
  return false;
}
