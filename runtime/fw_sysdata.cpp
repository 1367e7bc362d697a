#include "runtime/fw_sysdata.h"

#include <bit>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>

#include "base/byte_order.h"
#include "base/state_reset.h"
#include "runtime/fb_types.h"
#include "runtime/fw_clock.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_io.h"
#include "runtime/fw_links.h"
#include "runtime/fw_login.h"
#include "runtime/fw_mode.h"
#include "runtime/fw_sysimage.h"

FwSystemData g_fwSys{};
uint16_t g_fwDhSwitchCopy = 0;

namespace {

uint8_t* img() { return FW_SysImage(); }

uint8_t orderDigit(uint32_t i) { return img()[FW_SYS_ORDER_DIGITS + i]; }
// The numeric value of an order-code digit (0 for a character that is no digit).
uint32_t digitValue(uint32_t i) {
  const uint8_t c = orderDigit(i);
  return c >= '0' && c <= '9' ? c - '0' : 0u;
}
uint8_t commOption() { return img()[FW_SYS_COMM_OPTION]; }
bool optionCard() { return commOption() == FW_COMM_OPTION_CARD; }

bool queue(uint32_t offset, uint32_t length) {
  return FW_QueueEepromWrite(img() + offset, offset, length) == FW_QUEUE_OK;
}

// Image byte and store flag of each shadow of data 3000..3008.
constexpr uint32_t kShadowOffset[FW_SH_COUNT] = {FW_SYS_PROTOCOL, FW_SYS_BAUD,     FW_SYS_ADDRESS,
                                                 FW_SYS_BYTE44,   FW_SYS_LANGUAGE, FW_SYS_BUS_NODE,
                                                 FW_SYS_BUS_RATE, FW_SYS_BYTE50,   FW_SYS_BYTE49};
constexpr uint32_t kShadowFlag[FW_SH_COUNT] = {FW_STORE_PROTOCOL, FW_STORE_BAUD,   FW_STORE_ADDRESS,
                                               FW_STORE_BYTE44,   FW_STORE_LANGUAGE, FW_STORE_BUS,
                                               FW_STORE_BUS,      FW_STORE_BYTE50, FW_STORE_BYTE49};
constexpr uint32_t kFlagShadows = 3;   // data 1255..1257, byte 38 bits 0..2
constexpr uint16_t kCounters = sizeof FwSystemData::counters / sizeof(uint32_t);
constexpr uint16_t kBoardVersions = sizeof FwSystemData::boardVersion / sizeof(uint16_t);

// Fills the shadows from the settings bytes; with `onlyStored`, only those whose store flag is
// clear, so that a change still waiting for the write ring is not overwritten.
void loadShadows(bool onlyStored) {
  const uint32_t flags = onlyStored ? g_fwSys.storeFlags : 0;
  for (uint16_t k = 0; k < FW_SH_COUNT; ++k) {
    if (!(flags & kShadowFlag[k])) g_fwSys.shadow[k] = img()[kShadowOffset[k]];
  }
  if (!(flags & FW_STORE_FLAGS38)) {
    for (uint16_t b = 0; b < kFlagShadows; ++b) {
      g_fwSys.flagShadow[b] = (img()[FW_SYS_FLAGS38] >> b) & 1;
    }
  }
}

// I/O board kinds from the order-code digits: board 0 the base card, boards 1 and 2 the slot
// digits ('2' the module rack, '1' the digital card, else none), board 3 the analog output
// card or the standard output card.
uint16_t boardKind(uint32_t board) {
  switch (board) {
    case 0: return FW_BOARD_BASE;
    case 1:
    case 2: {
      const uint8_t d = orderDigit(board == 1 ? 4 : 5);
      return d == '2' ? FW_BOARD_MODULE_RACK : (d == '1' ? FW_BOARD_DIGITAL_CARD : FW_BOARD_NONE);
    }
    default: return (digitValue(1) & 2) ? FW_BOARD_OUTPUT_ANALOG : FW_BOARD_OUTPUT;
  }
}

uint16_t maxAddress() {
  if (optionCard()) return FW_MAX_ADDRESS_CARD;
  const bool modbus = img()[FW_SYS_PROTOCOL] == FW_PROTOCOL_MODBUS;
  return modbus ? FW_MAX_ADDRESS_MODBUS : FW_MAX_ADDRESS_ASCII;
}

// ---------------------------------------------------------------------------------------
// Answers

struct Answer {
  FbParamRequest* r;
  uint8_t byte(uint32_t v) {
    r->setU8(4, static_cast<uint8_t>(v));
    r->answerLength = 1;
    return FB_OK;
  }
  uint8_t word(uint32_t v) {
    r->setU16(4, static_cast<uint16_t>(v));
    r->answerLength = 2;
    return FB_OK;
  }
  uint8_t dword(uint32_t v) {
    r->setU32(4, v);
    r->answerLength = 4;
    return FB_OK;
  }
  // A set: its count bytes (words + 1, no 4-byte items), the index word 0, the words.
  uint8_t words(const uint16_t* w, uint32_t n) {
    r->setU8(FB_REQUEST_COUNT1, static_cast<uint8_t>(n + 1));
    r->setU8(FB_REQUEST_COUNT2, 0);
    r->setU16(6, 0);
    for (uint32_t i = 0; i < n; ++i) r->setU16(FB_REQUEST_ITEMS + 2 * i, w[i]);
    r->answerLength = static_cast<uint16_t>(4 + 2 * n);
    return FB_OK;
  }
  uint8_t text(const uint8_t* t) {
    std::memcpy(r->bytes + 4, t, FB_TEXT_LEN);
    r->answerLength = FB_TEXT_LEN;
    return FB_OK;
  }
};

uint8_t limits(uint16_t* badIndex, uint16_t index) {
  if (badIndex) *badIndex = index;
  return FB_ERR_LIMITS;
}

// A write as the handlers of the table take it: the request, its single value, the datum's
// place k in its row (0 for a row of one datum) and where the bad index goes.
struct Write {
  FbParamRequest* r;
  int16_t value;
  uint16_t k;
  uint16_t* badIndex;
  uint8_t refuse() const { return limits(badIndex, 0); }
};

// ---------------------------------------------------------------------------------------
// The data table
//
// One row per datum, or per run of like data (k counts from 0 within the run): whether it is
// read or written, when it is there, where its value lives, the values a write takes and the
// store flag the write raises. A row whose value a place says in full is read and written by
// the generic procedures below; where a datum is more than a place, the row names a handler.

enum class Access : uint8_t { kRead, kWrite, kReadWrite };

// When a datum is there, and the answer when it is not.
enum class Guard : uint8_t {
  kAlways,
  kOptionCard,     // only with the option card: 'f' to a read and a write
  kNoEngineering,  // only while the image holds no engineering: a read 'i', a write 'g'
  kLoginOpen,      // written only while the login is not locked ('g')
};

// Where a datum's value lives.
enum class Place : uint8_t {
  kNone,          // the row's handlers
  kConstant,      // the value is the row's `at`
  kImage,         // image byte `at`, the bits of `mask`
  kStatus,        // the engineering status byte, the bits of `mask`
  kRequestFlags,  // the request flags, the bits of `mask`
  kKeyTest,       // the key-test byte
  kShadow,        // shadow at + k (data 3000..3008)
  kFlagShadow,    // flag shadow at + k (byte 38 bits 0..2)
  kBoardVersion,  // board version at + k
  kCounter,       // counter at + k, 32 bits
};

struct Field {
  Place place = Place::kNone;
  uint16_t at = 0;
  uint8_t mask = 0xFF;
};

using Reader = uint8_t (*)(Answer& a, uint16_t k);
using Writer = uint8_t (*)(const Write& w);

struct Datum {
  uint16_t number;
  uint16_t count = 1;              // data number .. number + count - 1
  Access access = Access::kRead;
  Guard guard = Guard::kAlways;
  Field field = {};
  int16_t min = std::numeric_limits<int16_t>::min();   // the values a single write takes
  int16_t max = std::numeric_limits<int16_t>::max();
  uint32_t storeFlag = 0;          // raised by a plain write
  Reader read = nullptr;           // instead of the field
  Writer write = nullptr;          // after the guard and the range, instead of the field
};

constexpr Field image(uint16_t at, uint8_t mask = 0xFF) { return {Place::kImage, at, mask}; }
constexpr Field status(uint8_t mask) { return {Place::kStatus, 0, mask}; }
constexpr Field constant(uint16_t value) { return {Place::kConstant, value}; }

// --- bytes and words of the places ---------------------------------------------------------

uint8_t* placeByte(const Field& f) {
  switch (f.place) {
    case Place::kImage: return img() + f.at;
    case Place::kStatus: return &FW_SysStatus();
    case Place::kRequestFlags: return &g_fwSys.requestFlags;
    case Place::kKeyTest: return &g_fwSys.keyTest;
    default: return nullptr;
  }
}
uint16_t* placeWord(const Field& f, uint16_t k) {
  switch (f.place) {
    case Place::kShadow: return &g_fwSys.shadow[f.at + k];
    case Place::kFlagShadow: return &g_fwSys.flagShadow[f.at + k];
    case Place::kBoardVersion: return &g_fwSys.boardVersion[f.at + k];
    default: return nullptr;
  }
}

uint32_t fieldValue(const Field& f, uint16_t k) {
  if (f.place == Place::kConstant) return f.at;
  if (f.place == Place::kCounter) return g_fwSys.counters[f.at + k];
  if (const uint16_t* w = placeWord(f, k)) return *w;
  return (*placeByte(f) & f.mask) >> std::countr_zero(f.mask);
}

void setField(const Field& f, uint16_t k, int16_t v) {
  if (uint16_t* w = placeWord(f, k)) {
    *w = static_cast<uint16_t>(v);
    return;
  }
  uint8_t& b = *placeByte(f);
  const auto bits = static_cast<uint8_t>(static_cast<uint32_t>(v) << std::countr_zero(f.mask));
  b = static_cast<uint8_t>((b & ~f.mask) | (bits & f.mask));
}

// --- composed answers ----------------------------------------------------------------------

// Conditions packed into bits, the first into bit 0.
uint32_t packBits(std::initializer_list<bool> bits) {
  uint32_t v = 0, bit = 1;
  for (const bool b : bits) {
    if (b) v |= bit;
    bit <<= 1;
  }
  return v;
}

// Datum 0, the operating state.
uint8_t readOperatingState(Answer& a, uint16_t) {
  const uint8_t* im = img();
  return a.byte(packBits({
      g_fwSys.actionByte != 0,
      im[FW_SYS_RUN_MODE] == FW_RUN_MODE_STOP,
      (im[FW_SYS_FLAGS38] & FW_FLAGS38_DATUM501) != 0,
      (g_fwSys.deviceFlags & FW_DEVICE_FLAG_NO_LOAD) != 0,
      (g_fwSys.requestFlags & FW_REQUEST_FLAG_506) != 0,
      (FW_SysStatus() & FW_STAT_CHANGED) != 0,   // data changed through an interface
  }));
}

// A flag of byte 38 (bits 0..2) as datum 1 sees it: its shadow, or the operating lock that
// stands for it.
bool flag38(uint32_t bit) { return g_fwSys.flagShadow[bit] || g_fwSys.locks[bit]; }

// Datum 1, the locks.
uint8_t readLockState(Answer& a, uint16_t) {
  const uint8_t status = FW_SysStatus();
  return a.byte(packBits({
      (status & FW_STAT_LOADED) != 0, (status & FW_STAT_CHECKED) != 0,
      flag38(0), flag38(1), flag38(2), FW_InterfaceWriteLocked(),
  }));
}

// Datum 9, the option card (0 without it): the bus status's error bits, then the device
// status's bus fault and the address-set flag.
uint8_t readCardState(Answer& a, uint16_t) {
  if (!optionCard()) return a.byte(0);
  const uint32_t more = packBits({
      (g_fwSys.cardDeviceStatus & FW_CARD_DEV_BUS_FAULT) != 0,
      img()[FW_SYS_CARD_ADDR_SET] != 0,
  });
  return a.byte((g_fwSys.cardBusStatus & FW_CARD_BUS_ERRORS) |
                more << std::popcount(uint32_t{FW_CARD_BUS_ERRORS}));
}

uint8_t readRunModeStopped(Answer& a, uint16_t) {
  return a.word(img()[FW_SYS_RUN_MODE] == FW_RUN_MODE_STOP ? 1 : 0);
}
uint8_t readNotLoaded(Answer& a, uint16_t) {
  return a.word((FW_SysStatus() & FW_STAT_LOADED) ? 0 : 1);
}
uint8_t readWriteLock(Answer& a, uint16_t) { return a.word(FW_InterfaceWriteLocked() ? 1 : 0); }

// Datum 509, the hardware variant: 2400 with the base card as board 0 (always), else 2490;
// plus 1 with the standard output card, 0 with the analog one.
uint8_t readHardwareVariant(Answer& a, uint16_t) {
  const uint16_t output = boardKind(3);
  const uint32_t variant =
      output == FW_BOARD_OUTPUT ? 1 : (output == FW_BOARD_OUTPUT_ANALOG ? 0 : 9);
  return a.word((boardKind(0) == FW_BOARD_BASE ? 2400 : 2490) + variant);
}

// Datum 510, the device code: communication option, the kinds of boards 0 and 1, digit 3.
uint8_t readDeviceCode(Answer& a, uint16_t) {
  return a.word(1000 * digitValue(2) + 100 * boardKind(0) + 10 * boardKind(1) + digitValue(3));
}

// Datum 512: the four identification digits as a decimal number.
uint8_t readIdentDigits(Answer& a, uint16_t) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t c = img()[FW_SYS_IDENT + i];
    v = 10 * v + (c >= '0' && c <= '9' ? c - '0' : 0u);
  }
  return a.word(v);
}

// Datum 516, the option code: digit 0, the output card's code (bit 0 of digit 1, plus 2 for
// the analog card), the communication option (9 for an unknown one), digit 3.
uint8_t readOptionCode(Answer& a, uint16_t) {
  const uint16_t output = boardKind(3);
  const uint32_t board = output == FW_BOARD_OUTPUT          ? (digitValue(1) & 1)
                         : output == FW_BOARD_OUTPUT_ANALOG ? (digitValue(1) & 1) + 2
                                                            : 9;
  const uint8_t c = commOption();
  const uint32_t comm = (c >= FW_COMM_NONE && c <= FW_COMM_PROFINET) ? c - FW_COMM_NONE : 9u;
  return a.word(1000 * digitValue(0) + 100 * board + 10 * comm + digitValue(3));
}

uint8_t readKeyCode(Answer& a, uint16_t) { return a.word(g_fwSys.keyCode); }
uint8_t readLoginState(Answer& a, uint16_t) { return a.word(g_fwLogin.access); }

// Datum 561, the device's options and state: bits 0..4 the communication options and the
// system bus, bits 8 and 9 the two board flags, bits 10 and 11 the clock and the start-up.
uint8_t readDeviceOptions(Answer& a, uint16_t) {
  const uint8_t c = commOption();
  const uint32_t options = packBits({
      c > FW_COMM_NONE, c == FW_COMM_RS485, c == FW_COMM_OPTION_CARD, c == FW_COMM_PROFINET,
      FW_LinkBusNodeKnown(),  // another node is known
  });
  const uint32_t state = packBits({g_fwClock.wasSet != 0, !g_fwSys.startupDone});
  constexpr uint32_t kBoardFlags = 0x03;
  return a.word(options | (g_fwSys.boardFlags & kBoardFlags) << 8 | state << 10);
}

// The clock's five fields as data 1250..1254 and 4000 give them (the year modulo 100).
constexpr uint32_t kClockFields = 5;
void clockWords(uint16_t out[kClockFields]) {
  const FwClockFields& c = g_fwClock.now;
  out[0] = static_cast<uint16_t>(c.year % 100);
  out[1] = c.month;
  out[2] = c.day;
  out[3] = c.hour;
  out[4] = c.minute;
}
uint8_t readClockField(Answer& a, uint16_t k) {
  uint16_t w[kClockFields];
  clockWords(w);
  return a.word(w[k]);
}

// Datum 4000: the clock's five fields and the three flags of byte 38.
uint8_t readClockSet(Answer& a, uint16_t) {
  uint16_t w[kClockFields + kFlagShadows];
  clockWords(w);
  for (uint32_t b = 0; b < kFlagShadows; ++b) w[kClockFields + b] = g_fwSys.flagShadow[b];
  return a.words(w, kClockFields + kFlagShadows);
}

// Datum 4005: image bytes 59..72 of the settings block, one word each; datum 4006 the same and
// bytes 81..86 (its last word stays 0).
constexpr uint32_t kIoSettingWords = 14;
constexpr uint32_t kIoSettingsTail = 81, kIoSettingsTailWords = 6;
uint8_t readIoSettings(Answer& a, uint16_t) {
  uint16_t w[kIoSettingWords];
  for (uint32_t i = 0; i < kIoSettingWords; ++i) w[i] = img()[FW_SYS_IO_SETTINGS + i];
  return a.words(w, kIoSettingWords);
}
uint8_t readIoSettingsLong(Answer& a, uint16_t) {
  uint16_t w[kIoSettingWords + kIoSettingsTailWords + 1] = {};
  for (uint32_t i = 0; i < kIoSettingWords; ++i) w[i] = img()[FW_SYS_IO_SETTINGS + i];
  for (uint32_t i = 0; i < kIoSettingsTailWords; ++i) {
    w[kIoSettingWords + i] = img()[kIoSettingsTail + i];
  }
  return a.words(w, std::size(w));
}

uint8_t readWordValues(Answer& a, uint16_t) { return a.words(g_fwSys.shadow, FW_SH_COUNT); }
uint8_t readText(Answer& a, uint16_t) { return a.text(img() + FW_SYS_TEXT4082); }

uint8_t readModuleData(Answer& a, uint16_t k) {
  uint16_t w[FW_IO_MODULE_WORDS];
  FW_IoModuleData(k, w);
  return a.words(w, FW_IO_MODULE_WORDS);
}

// The 56 bytes of a card's channels as 28 little-endian words.
uint8_t readChannelValues(Answer& a, uint16_t k) {
  uint8_t bytes[FW_IO_VALUE_BYTES];
  FW_IoChannelValues(k, bytes);
  uint16_t w[FW_IO_VALUE_BYTES / 2];
  for (uint32_t i = 0; i < FW_IO_VALUE_BYTES / 2; ++i) w[i] = FW_GetU16(bytes + 2 * i);
  return a.words(w, FW_IO_VALUE_BYTES / 2);
}

// --- writes --------------------------------------------------------------------------------

void setShadow(uint16_t k, uint16_t v) {
  g_fwSys.shadow[k] = v;
  g_fwSys.storeFlags |= kShadowFlag[k];
  if (k == FW_SH_ADDRESS) {
    img()[FW_SYS_CARD_ADDR_SET] = 0;
    g_fwSys.storeFlags |= FW_STORE_CARD_ADDR;
  }
}

void requestRun() { g_fwSys.storeFlags = (g_fwSys.storeFlags & ~FW_STORE_STOP) | FW_STORE_RUN; }
void requestStop() { g_fwSys.storeFlags = (g_fwSys.storeFlags & ~FW_STORE_RUN) | FW_STORE_STOP; }

// Datum 500 (0..2): 1 stops; 2 loads the engineering from the image while stopped and runs it
// when it loaded and passed its checks; 0 runs a checked engineering that is stored as stopped.
uint8_t writeRunMode(const Write& w) {
  const bool storedStop = img()[FW_SYS_RUN_MODE] == FW_RUN_MODE_STOP;
  const bool checked = FW_SysStatus() & FW_STAT_CHECKED;
  switch (w.value) {
    case 1:
      if (!storedStop) requestStop();
      return FB_OK;
    case 2:
      if (g_fwRunMode != FW_RUN_MODE_STOP || FW_SysLoadEngineering() != 0) return FB_ERR_NOT_NOW;
      // Only an engineering that passed its checks is started.
      if (!(FW_SysStatus() & FW_STAT_CHECKED)) return FB_ERR_NOT_NOW;
      requestRun();
      return FB_OK;
    default:
      if (!checked) return FB_ERR_NOT_NOW;
      if (storedStop) requestRun();
      return FB_OK;
  }
}

// Datum 503 (1): while stopped and not locked, forgets the engineering and every state that
// belongs to it.
uint8_t writeEngineeringReset(const Write&) {
  if (g_fwRunMode != FW_RUN_MODE_STOP || g_fwLogin.access == FW_ACCESS_LOCKED) {
    return FB_ERR_NOT_NOW;
  }
  FW_SysStatus() &= static_cast<uint8_t>(~(FW_STAT_LOADED | FW_STAT_CHECKED));
  g_fwSys.requestFlags2 &= static_cast<uint8_t>(~FW_REQUEST_FLAG2_503);
  g_fwSys.actionByte = 0;
  g_fwSys.actionWord = 0;
  std::memset(g_fwSys.locks, 0, sizeof g_fwSys.locks);
  FW_SysClearEngineering();
  return FB_OK;
}

// Datum 504 (1): loads and checks the engineering unless it is checked or held.
uint8_t writeLoadAndCheck(const Write&) {
  uint8_t& status = FW_SysStatus();
  if (!(status & FW_STAT_CHECKED) && !(g_fwSys.deviceFlags & FW_DEVICE_FLAG_NO_LOAD) &&
      FW_SysLoadAndCheck() == 0) {
    status |= FW_STAT_LOADED;
  }
  return FB_OK;
}

// Datum 527: the option card's device address, once (until a new address clears the flag).
uint8_t writeCardAddress(const Write& w) {
  if (img()[FW_SYS_CARD_ADDR_SET]) return FB_ERR_NOT_NOW;
  if (w.value < 1 || w.value > maxAddress()) return w.refuse();
  setShadow(FW_SH_ADDRESS, static_cast<uint16_t>(w.value));
  img()[FW_SYS_CARD_ADDR_SET] = 1;
  return FB_OK;
}

// Datum 538 (2 only): locks a device that is logged in.
uint8_t writeLoginLock(const Write&) {
  if (g_fwLogin.access == FW_ACCESS_OPEN) return FB_ERR_NOT_NOW;
  g_fwLogin.access = FW_ACCESS_LOCKED;
  return FB_OK;
}

// Checks one clock field (1-based place 1 year .. 5 minute); the day against the given month
// and year.
bool clockFieldOk(uint32_t place, int32_t v, uint32_t month, uint32_t year) {
  switch (place) {
    case 1: return FW_CheckYear(v);
    case 2: return v >= 1 && v <= 12;
    case 3: return v >= 1 && v <= FW_DaysInMonth(month, year);
    case 4: return v >= 0 && v <= 23;
    default: return v >= 0 && v <= 59;
  }
}

// Puts accepted clock fields into the edit copy; the set becomes pending when one differs.
void setClockFields(const uint16_t* fields, uint32_t first, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t place = first + i;
    const uint16_t v = place == 1 ? FW_FullYear(static_cast<int16_t>(fields[i])) : fields[i];
    if (g_fwClock.edit[place - 1] != v) {
      g_fwClock.edit[place - 1] = v;
      g_fwClock.setPending = 1;
    }
  }
}

// Data 1250..1254: one clock field, the day checked against the month and year of the set.
uint8_t writeClockField(const Write& w) {
  const uint32_t place = w.k + 1u;
  if (!clockFieldOk(place, w.value, g_fwClock.edit[1], g_fwClock.edit[0])) return w.refuse();
  const auto field = static_cast<uint16_t>(w.value);
  setClockFields(&field, place, 1);
  return FB_OK;
}

// Datum 4000: the five clock fields and the three flags, all checked before any is taken.
uint8_t writeClockSet(const Write& w) {
  constexpr uint32_t n = kClockFields + kFlagShadows;
  if (const uint8_t h = FB_CheckRequestHeader(w.r, n + 1, 0)) return h;
  uint16_t v[n];
  for (uint32_t i = 0; i < n; ++i) v[i] = w.r->u16(FB_REQUEST_ITEMS + 2 * i);
  const auto s = [&](uint32_t i) { return static_cast<int16_t>(v[i]); };
  const uint32_t year = FW_CheckYear(s(0)) ? FW_FullYear(s(0)) : 0;
  for (uint32_t place = 1; place <= kClockFields; ++place) {
    if (!clockFieldOk(place, s(place - 1), v[1], year)) {
      return limits(w.badIndex, static_cast<uint16_t>(place));
    }
  }
  for (uint32_t i = kClockFields; i < n; ++i) {
    if (v[i] > 1) return limits(w.badIndex, static_cast<uint16_t>(i + 1));
  }
  setClockFields(v, 1, kClockFields);
  for (uint32_t b = 0; b < kFlagShadows; ++b) {
    if (g_fwSys.flagShadow[b] != v[kClockFields + b]) {
      g_fwSys.flagShadow[b] = v[kClockFields + b];
      g_fwSys.storeFlags |= FW_STORE_FLAGS38;
    }
  }
  return FB_OK;
}

// Datum 4005: two flags (0..1) and twelve bytes (0..255) into image bytes 59..72.
uint8_t writeIoSettings(const Write& w) {
  constexpr uint32_t kFlags = 2;
  if (const uint8_t h = FB_CheckRequestHeader(w.r, kIoSettingWords + 1, 0)) return h;
  for (uint32_t i = 0; i < kIoSettingWords; ++i) {
    if (w.r->u16(FB_REQUEST_ITEMS + 2 * i) > (i < kFlags ? 1u : 255u)) {
      return limits(w.badIndex, static_cast<uint16_t>(i + 1));
    }
  }
  for (uint32_t i = 0; i < kIoSettingWords; ++i) {
    img()[FW_SYS_IO_SETTINGS + i] = static_cast<uint8_t>(w.r->u16(FB_REQUEST_ITEMS + 2 * i));
  }
  g_fwSys.storeFlags |= FW_STORE_IO_SETTINGS;
  return FB_OK;
}

// Data 3000..3008: one shadow by the type's limit record.
uint8_t writeWordValue(const Write& w) {
  if (!FW_CheckShortLimit(w.value, &g_fwSystemLimits.wordValues[w.k], 0)) return w.refuse();
  if (static_cast<uint16_t>(w.value) != g_fwSys.shadow[w.k]) {
    setShadow(w.k, static_cast<uint16_t>(w.value));
  }
  return FB_OK;
}

// Datum 4010: the nine shadows, all checked before any is taken.
uint8_t writeWordValues(const Write& w) {
  if (const uint8_t h = FB_CheckRequestHeader(w.r, FW_SH_COUNT + 1, 0)) return h;
  for (uint16_t k = 0; k < FW_SH_COUNT; ++k) {
    const auto x = static_cast<int16_t>(w.r->u16(FB_REQUEST_ITEMS + 2u * k));
    if (!FW_CheckShortLimit(x, &g_fwSystemLimits.wordValues[k], 0)) {
      return limits(w.badIndex, static_cast<uint16_t>(k + 1));
    }
  }
  for (uint16_t k = 0; k < FW_SH_COUNT; ++k) {
    const uint16_t x = w.r->u16(FB_REQUEST_ITEMS + 2u * k);
    if (x != g_fwSys.shadow[k]) setShadow(k, x);
  }
  return FB_OK;
}

void copyText(const FbParamRequest* r, char out[FB_TEXT_LEN + 1]) {
  std::memcpy(out, r->bytes + 4, FB_TEXT_LEN);
  out[FB_TEXT_LEN] = '\0';
  FW_TrimRight(out);
}

// Datum 4080: a new password. A locked device takes none: that would bypass the login.
uint8_t writePassword(const Write& w) {
  if (g_fwLogin.access == FW_ACCESS_LOCKED) return FB_ERR_NOT_NOW;
  char text[FB_TEXT_LEN + 1];
  copyText(w.r, text);
  FW_PasswordSet(text);
  return FB_OK;
}

// Datum 4081: the login; a device without password is open to any text.
uint8_t writeLogin(const Write& w) {
  if (g_fwLogin.access == FW_ACCESS_OPEN) return FB_OK;
  char text[FB_TEXT_LEN + 1];
  copyText(w.r, text);
  if (FW_PasswordCheck(text)) return FB_OK;
  return w.refuse();
}

// Datum 4082: the text inside the settings block.
uint8_t writeText(const Write& w) {
  std::memcpy(img() + FW_SYS_TEXT4082, w.r->bytes + 4, FB_TEXT_LEN);
  g_fwSys.storeFlags |= FW_STORE_IO_SETTINGS;
  return FB_OK;
}

// The I/O card records: 4120 + k configures one channel (the record's index word at offset
// 6 names it, 1..4) of card k with eight words and two reference temperatures; 4140 + k sets
// the output test of card k with four channel masks and eight percentages. Every value is
// checked before anything is taken ('l' with the 1-based place of the first bad one).
uint8_t writeCardRecord(const Write& w, bool config) {
  static constexpr int16_t kConfigMax[8] = {48, 2, 1, 2, 48, 2, 1, 2};
  constexpr int16_t kChannelMask = (1 << FW_IO_CHANNELS) - 1;
  constexpr float kRefMax = 140.0f, kTestMin = -10.0f, kTestMax = 110.0f;
  const uint16_t nWords = config ? 8 : 4, nFloats = config ? 2 : 8;
  if (const uint8_t h = FB_CheckRequestHeader(w.r, nWords + 1, nFloats)) return h;
  const uint16_t channel = w.r->u16(6);
  if (config && (channel < 1 || channel > FW_IO_CHANNELS)) return FB_ERR_SUBINDEX;
  uint16_t words[8];
  float floats[8];
  for (uint16_t i = 0; i < nWords; ++i) {
    const auto x = static_cast<int16_t>(w.r->u16(FB_REQUEST_ITEMS + 2u * i));
    if (x < 0 || x > (config ? kConfigMax[i] : kChannelMask)) {
      return limits(w.badIndex, static_cast<uint16_t>(i + 1));
    }
    words[i] = static_cast<uint16_t>(x);
  }
  for (uint16_t j = 0; j < nFloats; ++j) {
    const float x = w.r->f32(FB_REQUEST_ITEMS + 2u * nWords + 4u * j);
    const bool ok = config ? (x >= 0.0f && x <= kRefMax) : (x >= kTestMin && x <= kTestMax);
    if (!ok) return limits(w.badIndex, static_cast<uint16_t>(nWords + j + 1));
    floats[j] = x;
  }
  if (config) {
    FW_IoConfigureChannel(w.k, channel - 1u, words, floats);
  } else {
    FW_IoSetCardTest(w.k, words, floats);
  }
  return FB_OK;
}
uint8_t writeCardConfig(const Write& w) { return writeCardRecord(w, true); }
uint8_t writeCardTest(const Write& w) { return writeCardRecord(w, false); }

// --- the table -----------------------------------------------------------------------------

using enum Access;
// The software version from the firmware's version bytes "A", 4, 2; datum 514 from the text
// "04".
constexpr uint16_t kSoftwareVersion = ('A' - '0') * 1000 + 4 * 100 + 2;
constexpr uint16_t kDatum514 = static_cast<uint16_t>(528 - 10 * '0' - '4');

constexpr Datum kSystemData[] = {
    {.number = 0, .read = readOperatingState},
    {.number = 1, .read = readLockState},
    {.number = 9, .read = readCardState},
    {.number = 500, .access = kReadWrite, .min = 0, .max = 2, .read = readRunModeStopped,
     .write = writeRunMode},
    {.number = 501, .access = kReadWrite, .field = image(FW_SYS_FLAGS38, FW_FLAGS38_DATUM501),
     .min = 0, .max = 1, .storeFlag = FW_STORE_FLAGS38},
    {.number = 502, .access = kReadWrite, .field = status(FW_STAT_CHANGED), .min = 0, .max = 0},
    {.number = 503, .access = kReadWrite, .min = 1, .max = 1, .read = readNotLoaded,
     .write = writeEngineeringReset},
    {.number = 504, .access = kReadWrite, .field = status(FW_STAT_CHECKED), .min = 1, .max = 1,
     .write = writeLoadAndCheck},
    {.number = 506, .access = kReadWrite, .field = {Place::kRequestFlags, 0, FW_REQUEST_FLAG_506},
     .min = 1, .max = 1},
    {.number = 507, .access = kReadWrite, .field = image(FW_SYS_FLAGS38, FW_FLAGS38_WRITE_LOCK),
     .min = 0, .max = 1, .storeFlag = FW_STORE_FLAGS38, .read = readWriteLock},
    {.number = 508, .access = kWrite, .field = image(FW_SYS_FLAGS38, FW_FLAGS38_DATUM501),
     .min = 0, .max = 1, .storeFlag = FW_STORE_FLAGS38},
    {.number = 509, .read = readHardwareVariant},
    {.number = 510, .read = readDeviceCode},
    {.number = 511, .field = constant(0)},
    {.number = 512, .read = readIdentDigits},
    {.number = 513, .field = constant(kSoftwareVersion)},
    {.number = 514, .field = constant(kDatum514)},
    {.number = 515, .field = image(FW_SYS_BYTE31)},
    {.number = 516, .read = readOptionCode},
    {.number = 519, .field = image(FW_SYS_BYTE32)},
    {.number = 520, .field = constant(230)},
    {.number = 521, .field = constant(18007)},
    {.number = 522, .access = kReadWrite, .guard = Guard::kNoEngineering,
     .field = {Place::kKeyTest}, .min = 0, .max = 1, .read = readKeyCode},
    {.number = 527, .access = kReadWrite, .guard = Guard::kOptionCard,
     .field = {Place::kShadow, FW_SH_ADDRESS}, .write = writeCardAddress},
    {.number = 528, .access = kReadWrite, .guard = Guard::kOptionCard,
     .field = image(FW_SYS_CARD_ADDR_SET), .min = 0, .max = 1, .storeFlag = FW_STORE_CARD_ADDR},
    {.number = 536, .access = kReadWrite, .guard = Guard::kLoginOpen,
     .field = image(FW_SYS_LOGIN_LEVEL), .min = 0, .max = 3, .storeFlag = FW_STORE_LOGIN_SETTINGS},
    {.number = 537, .access = kReadWrite, .guard = Guard::kLoginOpen,
     .field = image(FW_SYS_LOGIN_TRIES), .min = 0, .max = 99,
     .storeFlag = FW_STORE_LOGIN_SETTINGS},
    {.number = 538, .access = kReadWrite, .min = FW_ACCESS_LOCKED, .max = FW_ACCESS_LOCKED,
     .read = readLoginState, .write = writeLoginLock},
    {.number = 545, .count = kCounters, .field = {Place::kCounter}},
    {.number = 554, .count = kBoardVersions, .field = {Place::kBoardVersion}},
    {.number = 561, .read = readDeviceOptions},
    {.number = 1250, .count = kClockFields, .access = kReadWrite, .read = readClockField,
     .write = writeClockField},
    {.number = 1255, .count = kFlagShadows, .access = kReadWrite, .field = {Place::kFlagShadow},
     .min = 0, .max = 1, .storeFlag = FW_STORE_FLAGS38},
    {.number = 3000, .count = FW_SH_COUNT, .access = kReadWrite, .field = {Place::kShadow},
     .write = writeWordValue},
    {.number = 4000, .access = kReadWrite, .read = readClockSet, .write = writeClockSet},
    {.number = 4005, .access = kReadWrite, .read = readIoSettings, .write = writeIoSettings},
    {.number = 4006, .read = readIoSettingsLong},
    {.number = 4010, .access = kReadWrite, .read = readWordValues, .write = writeWordValues},
    {.number = 4080, .access = kWrite, .write = writePassword},
    {.number = 4081, .access = kWrite, .write = writeLogin},
    {.number = 4082, .access = kReadWrite, .read = readText, .write = writeText},
    {.number = 4110, .count = FW_IO_BOARDS, .read = readModuleData},
    {.number = 4120, .count = FW_IO_BOARDS, .access = kWrite, .write = writeCardConfig},
    {.number = 4130, .count = FW_IO_BOARDS, .read = readChannelValues},
    {.number = 4140, .count = FW_IO_BOARDS, .access = kWrite, .write = writeCardTest},
};

// How many values a place of words holds (a run of a row must fit), 0 for a place of one byte.
constexpr uint32_t wordsOf(Place p) {
  switch (p) {
    case Place::kShadow: return FW_SH_COUNT;
    case Place::kFlagShadow: return kFlagShadows;
    case Place::kBoardVersion: return kBoardVersions;
    case Place::kCounter: return kCounters;
    default: return 0;
  }
}
constexpr bool bytePlace(Place p) {
  return p == Place::kImage || p == Place::kStatus || p == Place::kRequestFlags ||
         p == Place::kKeyTest;
}
constexpr bool plainWrite(Place p) {
  return bytePlace(p) || p == Place::kShadow || p == Place::kFlagShadow;
}

// The rows in order of their numbers, none overlapping the next (so that a number finds its
// row by halving); each datum read and written by its field or its handler, within its place.
constexpr bool rowsSound(std::span<const Datum> rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const Datum& d = rows[i];
    const Field& f = d.field;
    if (d.count == 0 || (i > 0 && rows[i - 1].number + rows[i - 1].count > d.number)) return false;
    if (d.access != Access::kWrite && !d.read && f.place == Place::kNone) return false;
    if (d.access != Access::kRead && !d.write && !plainWrite(f.place)) return false;
    if (wordsOf(f.place) && f.at + d.count > wordsOf(f.place)) return false;
    if (bytePlace(f.place) && (d.count != 1 || f.mask == 0)) return false;
  }
  return true;
}
static_assert(rowsSound(kSystemData), "a system data row is out of order or cannot be served");

// The row of a datum and the datum's place in it, or null.
const Datum* findDatum(int32_t number, uint16_t* k) {
  const Datum* lo = std::begin(kSystemData);
  const Datum* hi = std::end(kSystemData);
  while (lo < hi) {
    const Datum* mid = lo + (hi - lo) / 2;
    if (number < mid->number) {
      hi = mid;
    } else if (number >= mid->number + mid->count) {
      lo = mid + 1;
    } else {
      *k = static_cast<uint16_t>(number - mid->number);
      return mid;
    }
  }
  return nullptr;
}

// The answer of a guard that keeps a datum away, or 0.
uint8_t guardAnswer(Guard g, bool write) {
  switch (g) {
    case Guard::kOptionCard: return optionCard() ? 0 : FB_ERR_ABSENT;
    case Guard::kNoEngineering:
      if (!FW_SysHasEngineering()) return 0;
      return write ? FB_ERR_NOT_NOW : FB_ERR_UNKNOWN_ID;
    case Guard::kLoginOpen:
      return write && g_fwLogin.access == FW_ACCESS_LOCKED ? FB_ERR_NOT_NOW : 0;
    default: return 0;
  }
}

uint8_t readData(FbParamRequest* r, int32_t number) {
  uint16_t k = 0;
  const Datum* d = findDatum(number, &k);
  if (!d || d->access == kWrite) return FB_ERR_UNKNOWN_ID;
  if (d->guard != Guard::kAlways) {
    if (const uint8_t refused = guardAnswer(d->guard, false)) return refused;
  }
  Answer a{r};
  if (d->read) return d->read(a, k);
  if (d->field.place == Place::kCounter) return a.dword(fieldValue(d->field, k));
  return a.word(fieldValue(d->field, k));
}

uint8_t writeData(FbParamRequest* r, int32_t number, uint16_t* badIndex) {
  uint16_t k = 0;
  const Datum* d = findDatum(number, &k);
  if (!d || d->access == kRead) return FB_ERR_UNKNOWN_ID;
  if (d->guard != Guard::kAlways) {
    if (const uint8_t refused = guardAnswer(d->guard, true)) return refused;
  }
  const Write w{r, static_cast<int16_t>(r->u16(FB_REQUEST_VALUE)), k, badIndex};
  if (w.value < d->min || w.value > d->max) return w.refuse();
  if (d->write) return d->write(w);
  setField(d->field, k, w.value);
  g_fwSys.storeFlags |= d->storeFlag;
  return FB_OK;
}

// ---------------------------------------------------------------------------------------
// Limit records of type 0 (word values 3000..3008).

constexpr FwShortLimit kSystemWordValues[FW_SH_COUNT] = {
    {.min = FW_LIMIT_DISCRETE, .max = 0, .minFn = FW_LimitOptionMin, .maxFn = FW_LimitOptionMax},
    {.min = 0, .max = 4, .minFn = FW_LimitZero, .maxFn = FW_LimitFour},
    {.min = 1, .max = FW_MAX_ADDRESS_ASCII, .minFn = FW_LimitOne, .maxFn = FW_LimitMaxAddress},
    {.min = 0, .max = 1},
    {.min = 0, .max = 2},
    {.min = 1, .max = 24, .minFn = FW_LimitRunLockedMinA, .maxFn = FW_LimitRunLockedMaxA},
    {.min = 0, .max = 8, .minFn = FW_LimitRunLockedMinB, .maxFn = FW_LimitRunLockedMaxB},
    {.min = 0, .max = 1},
    {.min = 0, .max = 60},
};

}  // namespace

const FbLimitTable g_fwSystemLimits{.wordValues = kSystemWordValues};

// ---------------------------------------------------------------------------------------
// Limit callbacks

int16_t FW_LimitZero(uint16_t, int16_t) { return 0; }
int16_t FW_LimitFour(uint16_t, int16_t) { return 4; }
int16_t FW_LimitOne(uint16_t, int16_t) { return 1; }
int16_t FW_LimitMaxAddress(uint16_t, int16_t) { return static_cast<int16_t>(maxAddress()); }
// The protocol byte takes one of two values: ASCII or Modbus, or the option card's or the
// PROFINET card's own value twice.
int16_t FW_LimitOptionMax(uint16_t, int16_t) {
  switch (commOption()) {
    case FW_COMM_OPTION_CARD: return FW_PROTOCOL_CARD;
    case FW_COMM_PROFINET: return FW_PROTOCOL_PROFINET;
    default: return FW_PROTOCOL_MODBUS;
  }
}
int16_t FW_LimitOptionMin(uint16_t, int16_t) {
  switch (commOption()) {
    case FW_COMM_OPTION_CARD: return FW_PROTOCOL_CARD;
    case FW_COMM_PROFINET: return FW_PROTOCOL_PROFINET;
    default: return FW_PROTOCOL_ASCII;
  }
}
namespace {
// The system-bus node address and bit rate change only while stopped: while the device runs,
// the limits are the values they have.
int16_t runLocked(uint16_t k, bool max) {
  if (g_fwRunMode != FW_RUN_MODE_STOP) return static_cast<int16_t>(g_fwSys.shadow[k]);
  return max ? kSystemWordValues[k].max : kSystemWordValues[k].min;
}
}  // namespace
int16_t FW_LimitRunLockedMinA(uint16_t, int16_t) { return runLocked(FW_SH_BUS_NODE, false); }
int16_t FW_LimitRunLockedMaxA(uint16_t, int16_t) { return runLocked(FW_SH_BUS_NODE, true); }
int16_t FW_LimitRunLockedMinB(uint16_t, int16_t) { return runLocked(FW_SH_BUS_RATE, false); }
int16_t FW_LimitRunLockedMaxB(uint16_t, int16_t) { return runLocked(FW_SH_BUS_RATE, true); }
float FW_LimitMax999999(uint16_t) { return 999999.0f; }

// ---------------------------------------------------------------------------------------
// Handlers

void FW_ResetSystemData() {
  g_fwSys = FwSystemData{};
  g_fwDhSwitchCopy = 0;
  g_fwClock = FwClockState{};
  FW_ClockSetDefault();
}

bool FW_InterfaceWriteLocked() {
  return (img()[FW_SYS_FLAGS38] & FW_FLAGS38_WRITE_LOCK) || g_fwSys.locks[FW_LOCK_WRITE];
}

uint8_t FW_GetCommOption() {
  g_fwSys.commOption = commOption();
  return g_fwSys.commOption;
}

void FW_InitSystemData() {
  loadShadows(false);
  FW_GetCommOption();
  if (!FW_ReadHostClock()) {
    g_fwClock.invalid = 1;
    FW_ClockSetDefault();
  }
  FW_ClockEditFromClock();
}

uint8_t FW_WriteSystemData(FbParamRequest* request, uint16_t* badIndex) {
  if (badIndex) *badIndex = 0;
  if (!request) return FB_ERR_UNKNOWN_ID;
  request->answerLength = 0;
  const int32_t id = request->id();
  // Datum 0 is read-only, so its id (which has no negative form) reads it.
  if (id <= 0) return readData(request, -id);
  return writeData(request, id, badIndex);
}

uint8_t FW_SetDhSwitch(FbParamRequest* request, uint16_t* badIndex) {
  if (badIndex) *badIndex = 0;
  if (!request) return FB_ERR_UNKNOWN_ID;
  const uint8_t v = request->u8(FB_REQUEST_VALUE);
  if (v > 1) return FB_ERR_LIMITS;
  g_fwDhSwitchCopy = v;
  img()[FW_SYS_DH_SWITCH] = v;
  g_fwSys.storeFlags |= FW_STORE_LOGIN;
  return FB_OK;
}

void FW_SystemStartupHook() {}

void FW_SystemCycle() {
  uint32_t& f = g_fwSys.storeFlags;
  uint8_t* im = img();
  // 1. Run mode.
  if (f & (FW_STORE_STOP | FW_STORE_RUN)) {
    const bool run = (f & FW_STORE_RUN) != 0;
    im[FW_SYS_RUN_MODE] = run ? FW_RUN_MODE_RUN : FW_RUN_MODE_STOP;
    if (queue(FW_SYS_RUN_MODE, 1)) {
      if (run) {
        FW_SysStatus() &= static_cast<uint8_t>(~FW_STAT_STOPPED);
        g_fwRunMode = FW_RUN_MODE_RUN;
      } else {
        FW_SysStatus() |= FW_STAT_STOPPED;
        g_fwRunMode = FW_RUN_MODE_STOP;
      }
      f &= ~(FW_STORE_STOP | FW_STORE_RUN);
    }
  }
  // 2. Byte 38 from the three flag shadows.
  if (f & FW_STORE_FLAGS38) {
    uint8_t b = static_cast<uint8_t>(im[FW_SYS_FLAGS38] & ~FW_FLAGS38_SHADOWED);
    for (uint32_t i = 0; i < kFlagShadows; ++i) {
      b = static_cast<uint8_t>(b | (g_fwSys.flagShadow[i] & 1) << i);
    }
    im[FW_SYS_FLAGS38] = b;
    if (queue(FW_SYS_FLAGS38, 1)) f &= ~FW_STORE_FLAGS38;
  }
  // 3. Serial interface: protocol, baud code, address.
  if (f & FW_STORE_PROTOCOL) {
    im[FW_SYS_PROTOCOL] = static_cast<uint8_t>(g_fwSys.shadow[FW_SH_PROTOCOL]);
    if (queue(FW_SYS_PROTOCOL, 1)) {
      f &= ~FW_STORE_PROTOCOL;
      const uint16_t a = g_fwSys.shadow[FW_SH_ADDRESS];
      if (a == 0 || a > maxAddress()) {
        g_fwSys.shadow[FW_SH_ADDRESS] = 1;
        f |= FW_STORE_ADDRESS;
      }
      FW_LinkSerialInit();
    }
  }
  if (f & FW_STORE_BAUD) {
    im[FW_SYS_BAUD] = static_cast<uint8_t>(g_fwSys.shadow[FW_SH_BAUD]);
    if (queue(FW_SYS_BAUD, 1)) {
      f &= ~FW_STORE_BAUD;
      FW_LinkSerialInit();
    }
  }
  if (f & FW_STORE_ADDRESS) {
    im[FW_SYS_ADDRESS] = static_cast<uint8_t>(g_fwSys.shadow[FW_SH_ADDRESS]);
    if (queue(FW_SYS_ADDRESS, 1)) {
      f &= ~FW_STORE_ADDRESS;
      g_fwSys.cardDeviceStatus |= FW_CARD_DEV_ADDRESS;
    }
  }
  // 4. Option-card address flag, DH switch, byte 44, language.
  if ((f & FW_STORE_CARD_ADDR) && queue(FW_SYS_CARD_ADDR_SET, 1)) f &= ~FW_STORE_CARD_ADDR;
  if (f & FW_STORE_LOGIN) queue(FW_SYS_DH_SWITCH, 1);   // the login store clears the flag
  if (f & FW_STORE_BYTE44) {
    im[FW_SYS_BYTE44] = static_cast<uint8_t>(g_fwSys.shadow[FW_SH_BYTE44]);
    if (queue(FW_SYS_BYTE44, 1)) f &= ~FW_STORE_BYTE44;
  }
  if (f & FW_STORE_LANGUAGE) {
    im[FW_SYS_LANGUAGE] = static_cast<uint8_t>(g_fwSys.shadow[FW_SH_LANGUAGE]);
    if (queue(FW_SYS_LANGUAGE, 1)) f &= ~FW_STORE_LANGUAGE;
  }
  // 5. Login block and login settings.
  if ((f & FW_STORE_LOGIN) && FW_PasswordStore() == 0) f &= ~FW_STORE_LOGIN;
  if ((f & FW_STORE_LOGIN_SETTINGS) && FW_LoginSettingsStore() == 0) f &= ~FW_STORE_LOGIN_SETTINGS;
  // 6. Clock.
  FW_ClockTick();
  // 7. System bus, bytes 50 and 49, palette, the I/O settings block.
  if (f & FW_STORE_BUS) {
    im[FW_SYS_BUS_NODE] = static_cast<uint8_t>(g_fwSys.shadow[FW_SH_BUS_NODE]);
    im[FW_SYS_BUS_RATE] = static_cast<uint8_t>(g_fwSys.shadow[FW_SH_BUS_RATE]);
    if (queue(FW_SYS_BUS_NODE, 2)) f &= ~FW_STORE_BUS;
  }
  if (f & FW_STORE_BYTE50) {
    im[FW_SYS_BYTE50] = static_cast<uint8_t>(g_fwSys.shadow[FW_SH_BYTE50]);
    if (queue(FW_SYS_BYTE50, 1)) f &= ~FW_STORE_BYTE50;
  }
  if (f & FW_STORE_BYTE49) {
    im[FW_SYS_BYTE49] = static_cast<uint8_t>(g_fwSys.shadow[FW_SH_BYTE49]);
    if (queue(FW_SYS_BYTE49, 1)) f &= ~FW_STORE_BYTE49;
  }
  if (f & FW_STORE_PALETTE) {
    FW_LinkPaletteRefresh();
    f &= ~FW_STORE_PALETTE;
  }
  if ((f & FW_STORE_IO_SETTINGS) && queue(FW_SYS_IO_SETTINGS, FW_SYS_IO_SETTINGS_LEN)) {
    f &= ~FW_STORE_IO_SETTINGS;
    // Applying the settings again is reloading the shadows: nothing else in the simulator
    // reads the block (the system data read and write it in the image).
    loadShadows(true);
  }
}

bool FW_RegisterSystemType() {
  FbTypeRecord rec;
  rec.run = FW_SystemCycle;
  rec.init = FW_InitSystemData;
  rec.param = FW_WriteSystemData;
  rec.limits = &g_fwSystemLimits;
  rec.wordValues = FW_SH_COUNT;
  return FB_RegisterType(BLK_TYPE_SYSTEM, rec) == FB_OK;
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the system block's RAM
// state (the clock's own reset puts the clock back).
const StateReset g_stateReset([] {
  RenewState(g_fwSys);
  g_fwDhSwitchCopy = 0;
});
}  // namespace
