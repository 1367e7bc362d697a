/*
 * Implements the channel helpers shared by the simulator and the tools: way names built from the
 * SIM_COM_WAYS rows, the turn-record paths, the atomic hand-over word at the end of a request
 * share, the frame text codec, and the building and showing of frames. A row and a number give
 * SimComWayName for endpoints and SimComWayToolName for -c names, and SimComParseWay maps a -c
 * name back to its row. The share word moves from free to PUT# to SEQ# to TAKE and back to free by
 * compare-and-swap, so a tool and the simulator never own the text at the same time.
 */
#include "shell/com_text.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "host/ipc.h"

namespace {

// Gives the value of one hexadecimal digit in either case; -1 ends a group in ParseHexBytes.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#" and hexadecimal groups into bytes; false for anything else or too many bytes.
bool ParseHexBytes(std::string_view text, uint8_t* out, size_t capacity, size_t* count) {
  size_t n = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == ',') {
      ++i;
      continue;
    }
    // A group is the run of hex digits starting at i. It must end at the end of the text or at a
    // separator, so "1G" fails.
    size_t end = i;
    while (end < text.size() && HexDigit(text[end]) >= 0) ++end;
    const size_t digits = end - i;
    if (digits == 0) return false;
    if (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ',') return false;
    // One digit makes one byte and an even count is read in pairs; an odd count above 2 is
    // refused. So "A" gives 0x0A, "0A1B" gives 0x0A 0x1B, and "ABC" fails.
    if (digits > 2 && digits % 2 != 0) return false;
    for (size_t k = i; k < end; k += 2) {
      // Capacity is checked before every byte is written.
      if (n >= capacity) return false;
      out[n++] = static_cast<uint8_t>(digits == 1 ? HexDigit(text[k])
                                                  : HexDigit(text[k]) << 4 | HexDigit(text[k + 1]));
    }
    i = end;
  }
  *count = n;
  return true;
}

}  // namespace

std::string SimComChannelName(const char* kind, bool response, const char* way, unsigned number) {
  char buf[64];
  // %02u pads only up to two digits: ("Event", true, "Adr", 1) gives
  // "Event::SimComResponse.Adr01", and number 123 gives "...Com123". snprintf cuts any result
  // longer than 63 characters.
  std::snprintf(buf, sizeof buf, "%s::SimCom%s.%s%02u", kind, response ? "Response" : "Request", way, number);
  return buf;
}

std::string SimComResponseName(const std::string& mainName) { return mainName + ".Response"; }

namespace {

// The main pair's -c name: the main name without its "Class::".
std::string_view MainToolName() {
  const std::string_view main = SIM_COM_MAIN_NAME;
  // Takes the part after the first "::".
  return main.substr(main.find("::") + 2);
}

}  // namespace

const char* SimComWayKey(SimComWayNaming naming) {
  switch (naming) {
    case SIM_COM_BY_PORT:
      return "Com";
    case SIM_COM_BY_ADDRESS:
      return "Adr";
    case SIM_COM_BY_MAIN_NAME:
      break;
  }
  // Main-name ways have no key; SimComWayName and SimComWayToolName return before asking for one.
  return nullptr;
}

std::string SimComWayName(const SimComWay& way, const char* kind, bool response, unsigned number,
                          const std::string& mainName) {
  // The main pair ignores both kind and number; its names are the main name and that name plus
  // ".Response".
  if (way.naming == SIM_COM_BY_MAIN_NAME) return response ? SimComResponseName(mainName) : mainName;
  return SimComChannelName(kind, response, SimComWayKey(way.naming), number);
}

std::string SimComWayToolName(const SimComWay& way, unsigned number) {
  std::string name = way.share ? "share:" : "window:";
  // The main pair's -c name carries no number.
  if (way.naming == SIM_COM_BY_MAIN_NAME) return name.append(MainToolName());
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02u", number);
  return name + SimComWayKey(way.naming) + digits;
}

bool SimComParseWayKey(std::string_view text, SimComWayNaming* naming, unsigned* number) {
  // Three key letters and one to three digits make 4..6 characters, so "Com" alone and "Com1000"
  // fail. The digits are not limited further: "Adr000" gives 0.
  if (text.size() < 4 || text.size() > 6) return false;
  const std::string_view key = text.substr(0, 3);
  SimComWayNaming found;
  if (key == SimComWayKey(SIM_COM_BY_PORT))
    found = SIM_COM_BY_PORT;
  else if (key == SimComWayKey(SIM_COM_BY_ADDRESS))
    found = SIM_COM_BY_ADDRESS;
  else
    return false;
  unsigned n = 0;
  for (size_t i = 3; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + static_cast<unsigned>(text[i] - '0');
  }
  *naming = found;
  *number = n;
  return true;
}

const SimComWay* SimComParseWay(std::string_view toolName, unsigned* number) {
  const size_t colon = toolName.find(':');
  if (colon == std::string_view::npos) return nullptr;
  const std::string_view kind = toolName.substr(0, colon), rest = toolName.substr(colon + 1);
  if (kind != "share" && kind != "window") return nullptr;
  SimComWayNaming naming = SIM_COM_BY_MAIN_NAME;
  unsigned n = 0;
  // The main tool name is tried first, which keeps naming BY_MAIN_NAME and number 0. Otherwise the
  // key decides the naming.
  if (rest != MainToolName() && !SimComParseWayKey(rest, &naming, &n)) return nullptr;
  // SimComWaysHold allows at most one row per kind and naming, so the first match is the only one.
  for (const SimComWay& way : SIM_COM_WAYS) {
    if (way.share != (kind == "share") || way.naming != naming) continue;
    *number = n;
    return &way;
  }
  return nullptr;
}

std::string SimComWayList(bool share) {
  std::string list;
  for (const SimComWay& way : SIM_COM_WAYS) {
    if (way.share != share) continue;
    if (!list.empty()) list += ", ";
    // Port ways are listed with SIM_COM_PORT and address ways with address 1, in row order. For
    // shares this gives "share:Com10, share:Adr01"; the main window ignores the number.
    list += SimComWayToolName(way, way.naming == SIM_COM_BY_ADDRESS ? 1 : SIM_COM_PORT);
  }
  return list;
}

std::string SimComTurnName(const std::string& requestName) { return requestName + ".turns"; }

// Shared-memory object names begin with "/", followed by the full request name and ".turns".
std::string SimComShareTurnPath(const std::string& fullRequestName) { return "/" + SimComTurnName(fullRequestName); }

// The endpoints' folder itself: private to the user like a folder of their own would be, and
// there is no folder left behind once the last record has gone.
std::string SimComTurnFolder() { return host::IpcFolder(); }

std::string SimComWindowTurnPath(const std::string& fullRequestName) {
  const std::string folder = SimComTurnFolder();
  // Without the folder the path is empty, so callers can tell that no record can be had.
  return folder.empty() ? std::string() : folder + "/" + SimComTurnName(fullRequestName);
}

namespace {

// The number's word of a share: a mark of 4 characters and a little-endian number.
constexpr char kNumberMark[4] = {'S', 'E', 'Q', '#'};
// PUT# with number 0 holds the share for a tool that is writing. TAKE with n holds it for the
// simulator while it takes request n.
constexpr char kPutMark[4] = {'P', 'U', 'T', '#'};
constexpr char kTakeMark[4] = {'T', 'A', 'K', 'E'};

// The word sits at byte SIM_COM_SHARE_NUMBER_AT (1016) of the block. atomic_ref gives whole-word
// atomic access to plain mapped memory that both processes see.
std::atomic_ref<uint64_t> NumberWord(const void* share) {
  // The block is mapped at a page boundary: the word is aligned.
  auto* p = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(const_cast<void*>(share)) + SIM_COM_SHARE_NUMBER_AT);
  return std::atomic_ref<uint64_t>(*p);
}

// Builds the word byte by byte and then copies it, so the mark lands in the first four bytes in
// memory on either host byte order. HasMark and NumberOf read back those same bytes.
uint64_t MakeWord(const char (&mark)[4], uint32_t number) {
  uint8_t bytes[8];
  std::memcpy(bytes, mark, 4);
  FW_PutU32(bytes + 4, number);
  uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
  return w;
}

bool HasMark(uint64_t w, const char (&mark)[4]) { return std::memcmp(&w, mark, 4) == 0; }

uint32_t NumberOf(uint64_t w) {
  uint8_t bytes[8];
  std::memcpy(bytes, &w, sizeof w);
  return FW_GetU32(bytes + 4);
}

}  // namespace

static_assert(SIM_COM_SHARE_NUMBER_AT % alignof(uint64_t) == 0);
// Only lock-free atomics work between processes that map the same memory, because no process-local
// lock is involved.
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);

uint32_t SimComShareNumber(const void* share) {
  const uint64_t w = NumberWord(share).load();
  // Any word without the SEQ# mark reads as no number, including PUT#, TAKE and text that reaches
  // into the word.
  return HasMark(w, kNumberMark) ? NumberOf(w) : 0;
}

void SimComSetShareNumber(void* share, uint32_t number) {
  // 0 clears the whole word. This serves both as "no number" and as the end of a take.
  NumberWord(share).store(number == 0 ? 0 : MakeWord(kNumberMark, number));
}

bool SimComBeginSharePut(void* share) {
  auto word = NumberWord(share);
  uint64_t w = word.load();
  // compare_exchange_weak reloads w when it fails, so each retry tests the word as it now stands;
  // a spurious failure only costs one more loop.
  for (;;) {
    // While the simulator holds TAKE the tool must wait. Every other word is replaced by PUT# 0,
    // including SEQ# for a request not yet taken.
    if (HasMark(w, kTakeMark)) return false;
    // Free, handed in (withdrawn here), or left half-written by a tool that died.
    if (word.compare_exchange_weak(w, MakeWord(kPutMark, 0))) return true;
  }
}

bool SimComClaimShare(void* share, uint32_t* number) {
  auto word = NumberWord(share);
  uint64_t w = word.load();
  // A tool is writing, or a take is already under way, so there is nothing to claim now.
  if (HasMark(w, kPutMark) || HasMark(w, kTakeMark)) return false;
  // A text that reaches into the word has no number and is left as it is (it is refused).
  if (w != 0 && !HasMark(w, kNumberMark)) return *number = 0, true;
  // A word of 0 is a request without a number and becomes TAKE with 0; SEQ# n becomes TAKE n.
  const uint32_t n = w == 0 ? 0 : NumberOf(w);
  // A single strong try is used, because a word that has changed (a tool's PUT# withdrawal) means
  // the request is no longer there.
  if (!word.compare_exchange_strong(w, MakeWord(kTakeMark, n))) return false;
  *number = n;
  return true;
}

// Cycles through 1..0x7FFFFFFF: count 0 gives 1, 0x7FFFFFFE gives 0x7FFFFFFF, and 0x7FFFFFFF gives
// 1 again.
uint32_t SimComNextNumber(uint64_t count) { return static_cast<uint32_t>(count % 0x7FFFFFFFu) + 1; }

bool SimComDecodeText(const char* text, size_t n, uint8_t* out, size_t capacity, uint16_t* length) {
  const bool binary = n > 0 && text[0] == '#';
  const char* p = text + (binary ? 1 : 0);
  // Only whole pairs count and an odd trailing character drops out: "#123" gives one byte with
  // length 0x8001.
  const size_t bytes = (n - (binary ? 1 : 0)) / 2;
  // 0x7FFF is the largest count the length holds beside the binary flag.
  if (bytes > capacity || bytes > 0x7FFF) return false;
  for (size_t i = 0; i < bytes; ++i) {
    // Characters '0'..'?' decode either way: the low 4 bits of ':' are 10, and ':' minus '0' is
    // also 10, so "1:" gives 0x1A.
    const uint8_t hi = static_cast<uint8_t>(p[2 * i]) & 0x0F;
    const uint8_t lo = static_cast<uint8_t>(static_cast<uint8_t>(p[2 * i + 1]) - '0');
    out[i] = static_cast<uint8_t>((hi << 4) + lo);
  }
  *length = static_cast<uint16_t>(bytes | (binary ? SIM_COM_BINARY : 0));
  return true;
}

bool SimComEncodeText(const uint8_t* frame, size_t n, bool binary, char* out, size_t capacity,
                      size_t* textLength) {
  // Byte 0x1A sent as binary gives "#1:" with textLength 3, and it needs a capacity of 4 for the
  // NUL.
  const size_t chars = (binary ? 1 : 0) + 2 * n;
  if (chars + 1 > capacity) return false;
  char* p = out;
  if (binary) *p++ = '#';
  for (size_t i = 0; i < n; ++i) {
    *p++ = static_cast<char>('0' + (frame[i] >> 4));
    *p++ = static_cast<char>('0' + (frame[i] & 0x0F));
  }
  *p = 0;
  *textLength = chars;
  return true;
}

uint16_t SimComCrc16(const uint8_t* bytes, size_t n) {
  // A reflected CRC-16 starting from 0xFFFF: each bit shifts right, and 0xA001 is folded in
  // whenever the bit shifted out was 1.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

bool SimComBuildInjected(std::string_view text, uint8_t* out, size_t capacity, uint16_t* length) {
  if (text.empty()) return false;
  if (text[0] == '#') {
    size_t n = 0;
    if (!ParseHexBytes(text.substr(1), out, capacity, &n) || n == 0) return false;
    // Bytes that already end in their own check word (low byte first) are sent as typed; otherwise
    // two bytes are added. So "#01 03 00 00 00 01" becomes 8 bytes.
    const bool hasCrc = n >= 3 && SimComCrc16(out, n - 2) == (out[n - 2] | out[n - 1] << 8);
    if (!hasCrc) {
      if (n + 2 > capacity) return false;
      const uint16_t crc = SimComCrc16(out, n);
      out[n++] = static_cast<uint8_t>(crc);
      out[n++] = static_cast<uint8_t>(crc >> 8);
    }
    *length = static_cast<uint16_t>(n | SIM_COM_BINARY);
    return true;
  }
  const bool write = text.find('=') != std::string_view::npos;
  // Overhead: EOT and "00" make 3 bytes, plus STX, ETX and the check byte for a write (6 in all),
  // or ENQ for a read (4). So "A=1" gives 9 bytes and "A" gives 5.
  const size_t n = text.size() + (write ? 6 : 4);
  if (n > capacity || n > 0x7FFF) return false;
  size_t k = 0;
  out[k++] = SIM_COM_EOT;
  out[k++] = '0';
  out[k++] = '0';
  if (write) out[k++] = SIM_COM_STX;
  // The check byte covers only the text bytes and ETX, not the header or STX.
  uint8_t bcc = 0;
  for (char c : text) {
    out[k++] = static_cast<uint8_t>(c);
    bcc ^= static_cast<uint8_t>(c);
  }
  if (write) {
    out[k++] = SIM_COM_ETX;
    out[k++] = static_cast<uint8_t>(bcc ^ SIM_COM_ETX);
  } else {
    out[k++] = SIM_COM_ENQ;
  }
  *length = static_cast<uint16_t>(k);
  return true;
}

std::string SimComViewText(const uint8_t* frame, uint16_t length) {
  // The low 15 bits are the byte count and the top bit is the binary flag.
  const size_t n = length & 0x7FFFu;
  std::string s;
  if (length & SIM_COM_BINARY) {
    size_t from = 0, to = n;
    // A binary frame longer than 3 bytes that begins with EOT drops its first two bytes and its
    // last byte. For n = 5 that shows bytes 2 and 3.
    if (n > 3 && frame[0] == SIM_COM_EOT) {
      from = 2;
      to = n - 1;
    }
    s = "# ";
    char hex[4];
    for (size_t i = from; i < to; ++i) {
      std::snprintf(hex, sizeof hex, "%02X ", frame[i]);
      s += hex;
    }
    return s;
  }
  if (n == 0) return s;
  if (frame[0] == SIM_COM_ACK) return "(ACK)";
  if (frame[0] == SIM_COM_NAK) return "(NAK)";
  // Without STX the text starts at the fourth byte, after EOT and "00". A frame shorter than that
  // shows nothing.
  size_t from = 3;
  for (size_t i = 0; i < n; ++i) {
    if (frame[i] == SIM_COM_STX) {
      from = i + 1;
      break;
    }
  }
  // The loop stops at ETX or ENQ, so the end mark and the check byte after it are not shown.
  for (size_t i = from; i < n && frame[i] != SIM_COM_ETX && frame[i] != SIM_COM_ENQ; ++i)
    s += static_cast<char>(frame[i]);
  return s;
}
