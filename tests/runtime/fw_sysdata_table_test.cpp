// Every datum of the system block, read and written: one row per request, in a device state
// where each datum's source holds a value of its own, so that a read of the wrong byte, bit
// or word, a write into the wrong place, a missing store flag or a lost check shows. A write
// row names everything the write changed (image bytes, the status byte, the system record,
// the clock's edit copy, the login and the I/O cards); a read changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/fw_clock.h"
#include "runtime/fw_io.h"
#include "runtime/fw_links.h"
#include "runtime/fw_sysdata.h"
#include "runtime/runtime_state.h"

namespace {

// States of the device a row starts from; each begins with the base state.
enum class Setup {
  kBase,       // option "2", no engineering in the image, checked and stopped, no password
  kCard,       // the option card (option "3")
  kCardSet,    // the option card with its address set
  kOption4,    // option "4"
  kModbus,     // protocol Modbus in the image
  kEng,        // the image holds an engineering
  kLoggedIn,   // a password, logged in
  kLocked,     // a password, locked
  kRunning,    // the device runs
  kUnchecked,  // nothing loaded or checked
};

// The snapshot and the fill in setUp both cover the image from offset 0 through the bus-rate byte,
// so every image byte a write row names, up to img103, falls inside that span.
constexpr uint32_t kHeaderBytes = FW_SYS_BUS_RATE + 1;

// The clock every row reads: fixedTime copies g_time and always reports success, so the clock data
// answer the date set in setUp and not the host's time.
std::tm g_time{};
bool fixedTime(std::tm* out) {
  *out = g_time;
  return true;
}

// Builds one start state from scratch: a firmware reset, the system type, an image with known
// bytes, a fixed clock, the init call, then runtime fields overwritten with distinct values; the
// closing switch applies the one difference a Setup names. Each row calls this first, so no row
// sees what an earlier row changed.
void setUp(Setup s) {
  rt::resetFirmware();
  FW_RegisterSystemType();
  uint8_t* im = FW_SysImage();
  // Each header byte first holds its own offset, so an untouched byte N reads back as N: the 4005
  // read answers 59 to 72 from bytes 59..72, and the 4082 read's first word 22615 is 88·256 + 87,
  // from bytes 87 and 88.
  for (uint32_t i = 0; i < kHeaderBytes; ++i) im[i] = static_cast<uint8_t>(i);
  // The 516 read answers the first four digits (3324 here, 2034 with the card, 9140 for option 4);
  // the third digit is the option each Setup comment names.
  std::memcpy(im + FW_SYS_ORDER_DIGITS, "332421", 6);
  std::memcpy(im + FW_SYS_IDENT, "1230", 4);
  // 0x25 has bits 0, 2 and 5 set: a 507 write of 1 sets bit 4, giving 0x35 = 53, and a 501 or 508
  // write of 0 gives 5; the 1255 to 1257 reads answer 1, 0, 1, matching bits 0 to 2.
  im[FW_SYS_FLAGS38] = 0x25;
  im[FW_SYS_RUN_MODE] = FW_RUN_MODE_STOP;
  im[FW_SYS_PROTOCOL] = 0;
  im[FW_SYS_BAUD] = 2;
  // Address 12 in the image while its shadow holds 17, so the 3002 read of 17 shows which of the
  // two is answered.
  im[FW_SYS_ADDRESS] = 12;
  im[FW_SYS_BYTE44] = 0;
  im[FW_SYS_LANGUAGE] = 1;
  im[FW_SYS_BUS_NODE] = 5;
  im[FW_SYS_BUS_RATE] = 3;
  im[FW_SYS_BYTE50] = 0;
  im[FW_SYS_BYTE49] = 30;
  // The card address is not yet set; kCardSet turns it on, which makes 528 read 1 and refuses a
  // 527 write with kNotNow.
  im[FW_SYS_CARD_ADDR_SET] = 0;
  // The rows read these back as 536 (2) and 537 (5); a 536 write of 3 shows as img47=3 and a 537
  // write of 99 as img48=99, each with store flag 16384.
  im[FW_SYS_LOGIN_LEVEL] = 2;
  im[FW_SYS_LOGIN_TRIES] = 5;
  // tm_year counts from 1900 and tm_mon from 0, so year 126 reads as 1250 = 26 and month 11 as
  // 1251 = 12; day 10 and 8:30 read back unchanged.
  g_time = std::tm{};
  g_time.tm_year = 126;
  g_time.tm_mon = 11;
  g_time.tm_mday = 10;
  g_time.tm_hour = 8;
  g_time.tm_min = 30;
  g_time.tm_sec = 15;
  g_time.tm_wday = 4;
  // The time source is set before the init call and stays for the whole row.
  FW_SetTimeSource(fixedTime);
  FW_InitSystemData();
  // Shadows apart from their image bytes, so that a read of one for the other shows.
  const uint16_t shadows[FW_SH_COUNT] = {0, 3, 17, 1, 2, 9, 4, 1, 44};
  // This copy follows FW_InitSystemData, so the 3000 to 3008 reads and the 4010 set answer these
  // nine values (0 3 17 1 2 9 4 1 44), whatever the init left there.
  std::memcpy(g_fwSys.shadow, shadows, sizeof shadows);
  // Counters are four-byte data: 545 answers 305419896 (0x12345678) and 546 answers 70000, which
  // does not fit in 16 bits, so a two-byte answer would show.
  g_fwSys.counters[0] = 0x12345678;
  g_fwSys.counters[1] = 70000;
  // Seven distinct board versions, read one by one as 554 to 560.
  const uint16_t versions[7] = {100, 201, 302, 403, 504, 605, 706};
  std::memcpy(g_fwSys.boardVersion, versions, sizeof versions);
  g_fwSys.boardFlags = 2;
  g_fwSys.deviceFlags = 0x02;
  // A 503 write of 1 expects lock1, actionByte, actionWord and requestFlags2 all back at 0, so
  // each starts nonzero here.
  g_fwSys.requestFlags2 = 0x08;
  g_fwSys.actionByte = 1;
  g_fwSys.actionWord = 7;
  g_fwSys.locks[1] = 1;
  g_fwSys.cardBusStatus = 0x35;
  g_fwSys.cardDeviceStatus = 0x04;
  g_fwSys.startupDone = 1;
  // Loaded, checked and changed: after this a 502 write of 0 leaves status 3 and a 503 write of 1
  // leaves status 8; kUnchecked clears the byte instead.
  FW_SysStatus() = FW_STAT_LOADED | FW_STAT_CHECKED | FW_STAT_CHANGED;
  // One board type per slot with slot 2 empty: the 4112 read of card 2 answers 65535 in every word
  // after its first two, while 4110, 4111 and 4113 answer the boards that exist.
  const uint16_t boards[FW_IO_BOARDS] = {FW_BOARD_BASE, FW_BOARD_MODULE_RACK, FW_BOARD_NONE,
                                         FW_BOARD_OUTPUT_ANALOG};
  FW_IoResetBoards(boards);
  // Card 1, channel 2 gets a raw value and a class so its record differs from the rest: the 4131
  // read shows 16712 (0x4148, the high word of the float 12.5) and 8448 (0x21·256).
  g_fwIoBoards[1].channel[2].sub[0].raw = 12.5;
  g_fwIoBoards[1].channel[2].reportedClass = 0x21;
  // Read back as 522 = 4, unless the image holds an engineering.
  g_fwSys.keyCode = 4;  // the tick's key
  // Only busNodeKnown is given, and it always answers true.
  FW_InstallLinks({.busNodeKnown = [] { return true; }});
  switch (s) {
    case Setup::kBase: break;
    case Setup::kCard:
    case Setup::kCardSet:
      std::memcpy(im + FW_SYS_ORDER_DIGITS, "203412", 6);
      if (s == Setup::kCardSet) im[FW_SYS_CARD_ADDR_SET] = 1;
      break;
    case Setup::kOption4: std::memcpy(im + FW_SYS_ORDER_DIGITS, "914005", 6); break;
    case Setup::kModbus: im[FW_SYS_PROTOCOL] = 3; break;
    // Writes four bytes over image offsets 0..3, which otherwise hold 0 to 3; in this state 522
    // reads answer kUnknown and 522 writes kNotNow.
    case Setup::kEng: std::memcpy(im, "MX7N", 4); break;
    case Setup::kLoggedIn:
    case Setup::kLocked:
      FW_PasswordSet("secret");
      // Clearing the store flags after the password is set leaves a row's expected store value
      // holding only the flags its own request raised, since changes() prints the full value after
      // the request and not just the added bits.
      g_fwSys.storeFlags = 0;
      // kLocked differs from kLoggedIn only in the access state; 538 reads 1 logged in and 2
      // locked.
      if (s == Setup::kLocked) g_fwLogin.access = FW_ACCESS_LOCKED;
      break;
    case Setup::kRunning:
      // Both the runtime run mode and its image byte say run, so the rows see one state whichever
      // of the two is consulted.
      g_fwRunMode = FW_RUN_MODE_RUN;
      im[FW_SYS_RUN_MODE] = FW_RUN_MODE_RUN;
      break;
    // No status bits: the 0 read answers 15 and a 500 write of 0 is refused with kNotNow.
    case Setup::kUnchecked: FW_SysStatus() = 0; break;
  }
}

// Everything a request of the system block may change.
struct Snapshot {
  uint8_t header[kHeaderBytes];
  uint8_t status;
  uint16_t runMode;
  FwSystemData sys;
  // The clock's edit copy, in the order year, month, day, hour, minute, as the 1250 to 1254 writes
  // show; a year of 24 is stored as 2024, and 2069 as 2069.
  uint16_t edit[5];
  uint8_t setPending;
  FwLoginState login;
  FwIoBoard boards[FW_IO_BOARDS];

  // Copies every source by value at one moment; each test takes one snapshot before a request and
  // one after and lets changes() compare them.
  static Snapshot take() {
    Snapshot s{};
    std::memcpy(s.header, FW_SysImage(), kHeaderBytes);
    s.status = FW_SysStatus();
    s.runMode = g_fwRunMode;
    s.sys = g_fwSys;
    std::memcpy(s.edit, g_fwClock.edit, sizeof s.edit);
    s.setPending = g_fwClock.setPending;
    s.login = g_fwLogin;
    std::memcpy(s.boards, g_fwIoBoards, sizeof s.boards);
    return s;
  }
};

// Appends name=value in decimal, with a space before every entry but the first; snprintf cuts
// anything past 47 characters.
void note(std::string& out, const char* name, uint32_t value) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%s=%u", out.empty() ? "" : " ", name, value);
  out += text;
}
// Reports the after value whenever the two differ, cast to 32 bits, so store flags come out as one
// decimal number such as 2176.
template <typename T>
void compare(std::string& out, const char* name, const T& before, const T& after) {
  if (before != after) note(out, name, static_cast<uint32_t>(after));
}
// For the fixed arrays of the snapshot this overload is chosen, and each changed element is named
// by field and index, as shadow2=100 or edit0=2024.
template <typename T, size_t N>
void compare(std::string& out, const char* name, const T (&before)[N], const T (&after)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (before[i] == after[i]) continue;
    char indexed[32];
    std::snprintf(indexed, sizeof indexed, "%s%zu", name, i);
    note(out, indexed, static_cast<uint32_t>(after[i]));
  }
}

// What changed between two snapshots, as "name=value" (store flags and the status byte in
// decimal; image bytes as imgN, I/O cards as the changed channel records).
std::string changes(const Snapshot& a, const Snapshot& b) {
  // The order of these comparisons fixes the order of names in the result, so an expected text in
  // a write row must list image, status, run mode, store, shadows, flags, locks, action and
  // request fields, clock, login and cards in this order.
  std::string out;
  compare(out, "img", a.header, b.header);
  compare(out, "status", a.status, b.status);
  compare(out, "runMode", a.runMode, b.runMode);
  compare(out, "store", a.sys.storeFlags, b.sys.storeFlags);
  compare(out, "shadow", a.sys.shadow, b.sys.shadow);
  compare(out, "flag", a.sys.flagShadow, b.sys.flagShadow);
  compare(out, "lock", a.sys.locks, b.sys.locks);
  compare(out, "actionByte", a.sys.actionByte, b.sys.actionByte);
  compare(out, "actionWord", a.sys.actionWord, b.sys.actionWord);
  compare(out, "deviceFlags", a.sys.deviceFlags, b.sys.deviceFlags);
  compare(out, "requestFlags", a.sys.requestFlags, b.sys.requestFlags);
  compare(out, "requestFlags2", a.sys.requestFlags2, b.sys.requestFlags2);
  compare(out, "keyTest", a.sys.keyTest, b.sys.keyTest);
  compare(out, "commOption", a.sys.commOption, b.sys.commOption);
  compare(out, "edit", a.edit, b.edit);
  compare(out, "pending", a.setPending, b.setPending);
  compare(out, "access", a.login.access, b.login.access);
  // The password record is compared as raw bytes and reported only by the word password, never by
  // value, as in the 4080 row with "secret".
  if (std::memcmp(a.login.record, b.login.record, sizeof a.login.record) != 0) out += " password";
  // For each card, every channel whose record differs adds card=k channel=c, and a changed test
  // record adds test=k; a 4120 set with index word 2 yields card=0 channel=1.
  for (uint32_t k = 0; k < FW_IO_BOARDS; ++k) {
    for (uint32_t c = 0; c < FW_IO_CHANNELS; ++c) {
      if (std::memcmp(&a.boards[k].channel[c], &b.boards[k].channel[c], sizeof(FwIoChannel)) != 0) {
        note(out, "card", k);
        note(out, "channel", c);
      }
    }
    if (std::memcmp(&a.boards[k].test, &b.boards[k].test, sizeof(FwIoCardTest)) != 0) {
      note(out, "test", k);
    }
  }
  // note() already leaves out the first space, but " password" is appended raw and can open the
  // text; this drops that space.
  if (!out.empty() && out[0] == ' ') out.erase(0, 1);
  return out;
}

// The answer of a read: a value of one, two or four bytes, or the words of a longer answer.
std::string answerText(const FbParamRequest& r) {
  // Answer values start at byte 4 of the request.
  const uint16_t n = r.answerLength;
  char text[16];
  switch (n) {
    case 0: return "";
    case 1: std::snprintf(text, sizeof text, "%u", r.u8(4)); return text;
    case 2: std::snprintf(text, sizeof text, "%u", r.u16(4)); return text;
    case 4: std::snprintf(text, sizeof text, "%u", r.u32(4)); return text;
    default: break;
  }
  // Any other length prints 16-bit words from byte 4 on; in the set answers the first word counts
  // the words after it, so the 20 bytes of 4000 are 10 words led by 9 and the 66 bytes of 4110 are
  // 33 led by 32.
  std::string out;
  for (uint32_t i = 0; i < n; i += 2) {
    std::snprintf(text, sizeof text, "%s%u", out.empty() ? "" : " ", r.u16(4 + i));
    out += text;
  }
  return out;
}

// number is the datum id as a positive number, length the expected answer length in bytes, answer
// the text answerText() must give.
struct ReadRow {
  int16_t number;
  Setup setup;
  uint8_t result;
  uint16_t length;
  const char* answer;
};

// result is the expected code; bad is the expected 1-based position of the value out of limits
// within a set, counting words first and then floats, and 0 for every other row; changed is the
// expected changes() text.
struct WriteRow {
  int16_t number;
  Setup setup;
  // A single value, or a whole set (words and floats, `value` its index word), or a text.
  int32_t value;
  std::vector<uint16_t> words;
  std::vector<float> floats;
  const char* text;
  uint8_t result;
  uint16_t bad;
  const char* changed;
};

// Builds the write request for a row, trying text first, then a set, then a single word.
FbParamRequest request(const WriteRow& w) {
  if (w.text) {
    // The text is copied from byte 4 without its terminating zero.
    FbParamRequest r(0, w.number);
    std::memcpy(r.bytes + 4, w.text, std::strlen(w.text));
    return r;
  }
  if (!w.words.empty() || !w.floats.empty()) {
    // The set carries the row's words and floats, then the word at byte 6 is replaced by value,
    // the index word: 2 for 4120 addresses channel 1 of card 0, 4 for 4123 channel 3 of card 3,
    // and 5 is refused with kSubindex.
    FbParamRequest r = FB_SetRequest(0, w.number, w.words, w.floats);
    r.setU16(6, static_cast<uint16_t>(w.value));
    return r;
  }
  // A single value travels as one 16-bit word, so -1 arrives as 65535; the rows that send it
  // expect kLimits.
  return FB_WordRequest(0, w.number, static_cast<uint16_t>(w.value));
}

// Each row rebuilds the I/O cards, so the fixture saves the boards before the test and puts them
// back at the end; the restore comes after the firmware reset, so the saved boards are what later
// tests find.
class SystemDataTable : public ::testing::Test {
 protected:
  void SetUp() override { std::memcpy(boards_, g_fwIoBoards, sizeof boards_); }
  void TearDown() override {
    rt::resetFirmware();
    std::memcpy(g_fwIoBoards, boards_, sizeof boards_);
  }
  FwIoBoard boards_[FW_IO_BOARDS];
};

// Short names for the result codes the rows expect.
constexpr uint8_t kOk = FB_OK;
constexpr uint8_t kLimits = FB_ERR_LIMITS;
constexpr uint8_t kUnknown = FB_ERR_UNKNOWN_ID;
constexpr uint8_t kNotNow = FB_ERR_NOT_NOW;
constexpr uint8_t kAbsent = FB_ERR_ABSENT;
constexpr uint8_t kSubindex = FB_ERR_SUBINDEX;
constexpr uint8_t kCount = FB_ERR_COUNT_Y;

// Reads every datum id the table knows, plus ids just outside each range, which must answer
// kUnknown with length 0.
TEST_F(SystemDataTable, EveryDatumReads) {
  // Some data are read in several setups to show which source they follow: 500 the run mode, 503
  // and 504 the status byte, 509, 510 and 561 the option digit, 527 and 528 the card (kAbsent
  // without it), 538 the access state.
  const ReadRow rows[] = {
      {0, Setup::kBase, kOk, 1, "47"},
      {0, Setup::kRunning, kOk, 1, "45"},
      {0, Setup::kUnchecked, kOk, 1, "15"},
      {1, Setup::kBase, kOk, 1, "31"},
      {1, Setup::kLocked, kOk, 1, "31"},
      {2, Setup::kBase, kUnknown, 0, ""},
      {8, Setup::kBase, kUnknown, 0, ""},
      {9, Setup::kBase, kOk, 1, "0"},
      {9, Setup::kCard, kOk, 1, "21"},
      {9, Setup::kCardSet, kOk, 1, "53"},
      {10, Setup::kBase, kUnknown, 0, ""},
      {499, Setup::kBase, kUnknown, 0, ""},
      {500, Setup::kBase, kOk, 2, "1"},
      {500, Setup::kRunning, kOk, 2, "0"},
      {501, Setup::kBase, kOk, 2, "1"},
      {502, Setup::kBase, kOk, 2, "1"},
      {503, Setup::kBase, kOk, 2, "0"},
      {503, Setup::kUnchecked, kOk, 2, "1"},
      {504, Setup::kBase, kOk, 2, "1"},
      {504, Setup::kUnchecked, kOk, 2, "0"},
      {505, Setup::kBase, kUnknown, 0, ""},
      {506, Setup::kBase, kOk, 2, "0"},
      {507, Setup::kBase, kOk, 2, "0"},
      {508, Setup::kBase, kUnknown, 0, ""},
      {509, Setup::kBase, kOk, 2, "2400"},
      {509, Setup::kCard, kOk, 2, "2401"},
      {509, Setup::kOption4, kOk, 2, "2401"},
      {510, Setup::kBase, kOk, 2, "2124"},
      {510, Setup::kCard, kOk, 2, "3134"},
      {510, Setup::kOption4, kOk, 2, "4100"},
      {511, Setup::kBase, kOk, 2, "0"},
      {512, Setup::kBase, kOk, 2, "1230"},
      {513, Setup::kBase, kOk, 2, "17402"},
      {514, Setup::kBase, kOk, 2, "65532"},
      {515, Setup::kBase, kOk, 2, "31"},
      {516, Setup::kBase, kOk, 2, "3324"},
      {516, Setup::kCard, kOk, 2, "2034"},
      {516, Setup::kOption4, kOk, 2, "9140"},
      {517, Setup::kBase, kUnknown, 0, ""},
      {518, Setup::kBase, kUnknown, 0, ""},
      {519, Setup::kBase, kOk, 2, "32"},
      {520, Setup::kBase, kOk, 2, "230"},
      {521, Setup::kBase, kOk, 2, "18007"},
      {522, Setup::kBase, kOk, 2, "4"},
      {522, Setup::kEng, kUnknown, 0, ""},
      {523, Setup::kBase, kUnknown, 0, ""},
      {527, Setup::kBase, kAbsent, 0, ""},
      {527, Setup::kCard, kOk, 2, "17"},
      {527, Setup::kCardSet, kOk, 2, "17"},
      {528, Setup::kBase, kAbsent, 0, ""},
      {528, Setup::kCard, kOk, 2, "0"},
      {528, Setup::kCardSet, kOk, 2, "1"},
      {536, Setup::kBase, kOk, 2, "2"},
      {537, Setup::kBase, kOk, 2, "5"},
      {538, Setup::kBase, kOk, 2, "0"},
      {538, Setup::kLoggedIn, kOk, 2, "1"},
      {538, Setup::kLocked, kOk, 2, "2"},
      {545, Setup::kBase, kOk, 4, "305419896"},
      {546, Setup::kBase, kOk, 4, "70000"},
      {553, Setup::kBase, kUnknown, 0, ""},
      {554, Setup::kBase, kOk, 2, "100"},
      {555, Setup::kBase, kOk, 2, "201"},
      {556, Setup::kBase, kOk, 2, "302"},
      {557, Setup::kBase, kOk, 2, "403"},
      {558, Setup::kBase, kOk, 2, "504"},
      {559, Setup::kBase, kOk, 2, "605"},
      {560, Setup::kBase, kOk, 2, "706"},
      {561, Setup::kBase, kOk, 2, "531"},
      {561, Setup::kCard, kOk, 2, "533"},
      {561, Setup::kOption4, kOk, 2, "537"},
      {562, Setup::kBase, kUnknown, 0, ""},
      {1249, Setup::kBase, kUnknown, 0, ""},
      {1250, Setup::kBase, kOk, 2, "26"},
      {1251, Setup::kBase, kOk, 2, "12"},
      {1252, Setup::kBase, kOk, 2, "10"},
      {1253, Setup::kBase, kOk, 2, "8"},
      {1254, Setup::kBase, kOk, 2, "30"},
      {1255, Setup::kBase, kOk, 2, "1"},
      {1256, Setup::kBase, kOk, 2, "0"},
      {1257, Setup::kBase, kOk, 2, "1"},
      {1258, Setup::kBase, kUnknown, 0, ""},
      {2999, Setup::kBase, kUnknown, 0, ""},
      {3000, Setup::kBase, kOk, 2, "0"},
      {3001, Setup::kBase, kOk, 2, "3"},
      {3002, Setup::kBase, kOk, 2, "17"},
      {3003, Setup::kBase, kOk, 2, "1"},
      {3004, Setup::kBase, kOk, 2, "2"},
      {3005, Setup::kBase, kOk, 2, "9"},
      {3006, Setup::kBase, kOk, 2, "4"},
      {3007, Setup::kBase, kOk, 2, "1"},
      {3008, Setup::kBase, kOk, 2, "44"},
      {3009, Setup::kBase, kUnknown, 0, ""},
      {4000, Setup::kBase, kOk, 20, "9 0 26 12 10 8 30 1 0 1"},
      {4001, Setup::kBase, kUnknown, 0, ""},
      {4005, Setup::kBase, kOk, 32, "15 0 59 60 61 62 63 64 65 66 67 68 69 70 71 72"},
      {4006, Setup::kBase, kOk, 46, "22 0 59 60 61 62 63 64 65 66 67 68 69 70 71 72 81 82 83 84 "
          "85 86 0"},
      {4007, Setup::kBase, kUnknown, 0, ""},
      {4010, Setup::kBase, kOk, 22, "10 0 0 3 17 1 2 9 4 1 44"},
      {4080, Setup::kBase, kUnknown, 0, ""},
      {4081, Setup::kBase, kUnknown, 0, ""},
      {4082, Setup::kBase, kOk, 16, "22615 23129 23643 24157 24671 25185 25699 26213"},
      {4109, Setup::kBase, kUnknown, 0, ""},
      {4110, Setup::kBase, kOk, 66, "32 0 4 1 65535 0 0 0 0 65535 0 0 0 0 65535 0 0 0 0 65535 0 "
          "0 0 0 0 0 0 0 100 256 250 250 250"},
      {4111, Setup::kBase, kOk, 66, "32 0 4 2 65535 0 0 0 0 65535 0 0 0 0 33 0 0 125 0 65535 0 "
          "0 0 0 0 0 0 0 201 770 250 250 250"},
      {4112, Setup::kBase, kOk, 66, "32 0 65535 65535 65535 65535 65535 65535 65535 65535 65535 "
          "65535 65535 65535 65535 65535 65535 65535 65535 65535 65535 65535 65535 65535 65535 "
          "65535 65535 65535 65535 65535 65535 65535 65535"},
      {4113, Setup::kBase, kOk, 66, "32 0 4 5 65535 0 0 0 0 65535 0 0 0 0 65535 0 0 0 0 65535 0 "
          "0 0 0 0 0 0 0 605 1798 250 250 250"},
      {4114, Setup::kBase, kUnknown, 0, ""},
      {4120, Setup::kBase, kUnknown, 0, ""},
      {4129, Setup::kBase, kUnknown, 0, ""},
      {4130, Setup::kBase, kOk, 60, "29 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {4131, Setup::kBase, kOk, 60, "29 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 16712 0 0 0 8448 0 0 0 "
          "0 0 0 0 0"},
      {4132, Setup::kBase, kOk, 60, "29 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {4133, Setup::kBase, kOk, 60, "29 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {4134, Setup::kBase, kUnknown, 0, ""},
      {4140, Setup::kBase, kUnknown, 0, ""},
      {32767, Setup::kBase, kUnknown, 0, ""},
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "datum " << row.number << " setup "
                                    << static_cast<int>(row.setup));
    // A fresh state for each row, then a snapshot to compare against once the read is done.
    setUp(row.setup);
    const Snapshot before = Snapshot::take();
    // A read is a request whose id is the negated datum number; it goes through the same call as a
    // write, with no place given for a bad index.
    FbParamRequest r(0, static_cast<int16_t>(-row.number));
    const uint8_t result = FW_WriteSystemData(&r, nullptr);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(r.answerLength, row.length) << "the length travels with the request";
    EXPECT_EQ(answerText(r), row.answer);
    // Only known ids from FB_ID_FLOAT up must decode to a group; smaller ids and unknown ones are
    // not checked.
    if (row.result != kUnknown && row.number >= FB_ID_FLOAT) {
      EXPECT_NE(FB_DecodeId(row.number).group(), FbIdGroup::None)
          << "the protocols find a datum by its id's group";
    }
    EXPECT_EQ(changes(before, Snapshot::take()), "") << "a read changes nothing";
  }
}

// Writes each datum with values inside and just outside its limits, in the setups where the answer
// differs, and checks the result, the bad index, the answer length and the exact set of changes.
TEST_F(SystemDataTable, EveryDatumWrites) {
  // Patterns in these rows: for 3000 to 3008 a write of the present value changes nothing, not
  // even the store flags, while 501, 507 and 508 flag a store either way; the 4010 set's store
  // value 3280 is the OR of the single flags 1024, 2176, 64 and 16; while running, 3005 and 3006
  // take only their present value; the address limit is 99, 247 with Modbus and 126 with the card.
  const WriteRow rows[] = {
      {500, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "store=2"},
      {500, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, ""},
      {500, Setup::kBase, 2, {}, {}, nullptr, kNotNow, 0, ""},
      {500, Setup::kBase, 3, {}, {}, nullptr, kLimits, 0, ""},
      {500, Setup::kBase, -1, {}, {}, nullptr, kLimits, 0, ""},
      {500, Setup::kRunning, 0, {}, {}, nullptr, kOk, 0, ""},
      {500, Setup::kRunning, 1, {}, {}, nullptr, kOk, 0, "store=1"},
      {500, Setup::kRunning, 2, {}, {}, nullptr, kNotNow, 0, ""},
      {500, Setup::kUnchecked, 0, {}, {}, nullptr, kNotNow, 0, ""},
      {500, Setup::kUnchecked, 2, {}, {}, nullptr, kNotNow, 0, ""},
      {501, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "img38=5 store=4"},
      {501, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, "store=4"},
      {501, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {507, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "store=4"},
      {507, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, "img38=53 store=4"},
      {507, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {508, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "img38=5 store=4"},
      {508, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, "store=4"},
      {508, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {502, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "status=3"},
      {502, Setup::kBase, 1, {}, {}, nullptr, kLimits, 0, ""},
      {503, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, "status=8 lock1=0 actionByte=0 "
          "actionWord=0 requestFlags2=0"},
      {503, Setup::kBase, 0, {}, {}, nullptr, kLimits, 0, ""},
      {503, Setup::kRunning, 1, {}, {}, nullptr, kNotNow, 0, ""},
      {503, Setup::kLocked, 1, {}, {}, nullptr, kNotNow, 0, ""},
      {504, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, ""},
      {504, Setup::kBase, 0, {}, {}, nullptr, kLimits, 0, ""},
      {504, Setup::kUnchecked, 1, {}, {}, nullptr, kOk, 0, ""},
      {506, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, "requestFlags=2"},
      {506, Setup::kBase, 0, {}, {}, nullptr, kLimits, 0, ""},
      {522, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, "keyTest=1"},
      {522, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {522, Setup::kEng, 1, {}, {}, nullptr, kNotNow, 0, ""},
      {527, Setup::kBase, 100, {}, {}, nullptr, kAbsent, 0, ""},
      {527, Setup::kCard, 100, {}, {}, nullptr, kOk, 0, "img103=1 store=2176 shadow2=100"},
      {527, Setup::kCard, 126, {}, {}, nullptr, kOk, 0, "img103=1 store=2176 shadow2=126"},
      {527, Setup::kCard, 127, {}, {}, nullptr, kLimits, 0, ""},
      {527, Setup::kCard, 0, {}, {}, nullptr, kLimits, 0, ""},
      {527, Setup::kCardSet, 100, {}, {}, nullptr, kNotNow, 0, ""},
      {528, Setup::kBase, 1, {}, {}, nullptr, kAbsent, 0, ""},
      {528, Setup::kCard, 1, {}, {}, nullptr, kOk, 0, "img103=1 store=128"},
      {528, Setup::kCard, 0, {}, {}, nullptr, kOk, 0, "store=128"},
      {528, Setup::kCard, 2, {}, {}, nullptr, kLimits, 0, ""},
      {536, Setup::kBase, 3, {}, {}, nullptr, kOk, 0, "img47=3 store=16384"},
      {536, Setup::kBase, 4, {}, {}, nullptr, kLimits, 0, ""},
      {536, Setup::kBase, -1, {}, {}, nullptr, kLimits, 0, ""},
      {536, Setup::kLocked, 1, {}, {}, nullptr, kNotNow, 0, ""},
      {537, Setup::kBase, 99, {}, {}, nullptr, kOk, 0, "img48=99 store=16384"},
      {537, Setup::kBase, 100, {}, {}, nullptr, kLimits, 0, ""},
      {538, Setup::kBase, 2, {}, {}, nullptr, kNotNow, 0, ""},
      {538, Setup::kBase, 1, {}, {}, nullptr, kLimits, 0, ""},
      {538, Setup::kLoggedIn, 2, {}, {}, nullptr, kOk, 0, "access=2"},
      {538, Setup::kLocked, 2, {}, {}, nullptr, kOk, 0, ""},
      {1250, Setup::kBase, 24, {}, {}, nullptr, kOk, 0, "edit0=2024 pending=1"},
      {1250, Setup::kBase, 100, {}, {}, nullptr, kLimits, 0, ""},
      {1250, Setup::kBase, 2069, {}, {}, nullptr, kOk, 0, "edit0=2069 pending=1"},
      {1250, Setup::kBase, 1969, {}, {}, nullptr, kLimits, 0, ""},
      {1251, Setup::kBase, 11, {}, {}, nullptr, kOk, 0, "edit1=11 pending=1"},
      {1251, Setup::kBase, 13, {}, {}, nullptr, kLimits, 0, ""},
      {1251, Setup::kBase, 0, {}, {}, nullptr, kLimits, 0, ""},
      {1252, Setup::kBase, 31, {}, {}, nullptr, kOk, 0, "edit2=31 pending=1"},
      {1252, Setup::kBase, 32, {}, {}, nullptr, kLimits, 0, ""},
      {1252, Setup::kBase, 0, {}, {}, nullptr, kLimits, 0, ""},
      {1253, Setup::kBase, 23, {}, {}, nullptr, kOk, 0, "edit3=23 pending=1"},
      {1253, Setup::kBase, 24, {}, {}, nullptr, kLimits, 0, ""},
      {1254, Setup::kBase, 59, {}, {}, nullptr, kOk, 0, "edit4=59 pending=1"},
      {1254, Setup::kBase, 60, {}, {}, nullptr, kLimits, 0, ""},
      {1254, Setup::kBase, -1, {}, {}, nullptr, kLimits, 0, ""},
      {1255, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "store=4 flag0=0"},
      {1255, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {1256, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, "store=4 flag1=1"},
      {1256, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {1257, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "store=4 flag2=0"},
      {1257, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {3000, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, ""},
      {3000, Setup::kBase, 3, {}, {}, nullptr, kOk, 0, "store=512 shadow0=3"},
      {3000, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {3000, Setup::kBase, 1, {}, {}, nullptr, kLimits, 0, ""},
      {3000, Setup::kCard, 1, {}, {}, nullptr, kOk, 0, "store=512 shadow0=1"},
      {3000, Setup::kCard, 0, {}, {}, nullptr, kLimits, 0, ""},
      {3000, Setup::kOption4, 4, {}, {}, nullptr, kOk, 0, "store=512 shadow0=4"},
      {3000, Setup::kOption4, 3, {}, {}, nullptr, kLimits, 0, ""},
      {3001, Setup::kBase, 3, {}, {}, nullptr, kOk, 0, ""},
      {3001, Setup::kBase, 4, {}, {}, nullptr, kOk, 0, "store=1024 shadow1=4"},
      {3001, Setup::kBase, 5, {}, {}, nullptr, kLimits, 0, ""},
      {3001, Setup::kBase, -1, {}, {}, nullptr, kLimits, 0, ""},
      {3002, Setup::kBase, 17, {}, {}, nullptr, kOk, 0, ""},
      {3002, Setup::kBase, 99, {}, {}, nullptr, kOk, 0, "store=2176 shadow2=99"},
      {3002, Setup::kBase, 100, {}, {}, nullptr, kLimits, 0, ""},
      {3002, Setup::kBase, 0, {}, {}, nullptr, kLimits, 0, ""},
      {3002, Setup::kModbus, 247, {}, {}, nullptr, kOk, 0, "store=2176 shadow2=247"},
      {3002, Setup::kModbus, 248, {}, {}, nullptr, kLimits, 0, ""},
      {3002, Setup::kCard, 126, {}, {}, nullptr, kOk, 0, "store=2176 shadow2=126"},
      {3002, Setup::kCard, 127, {}, {}, nullptr, kLimits, 0, ""},
      {3003, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, ""},
      {3003, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "store=4096 shadow3=0"},
      {3003, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {3004, Setup::kBase, 2, {}, {}, nullptr, kOk, 0, ""},
      {3004, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "store=256 shadow4=0"},
      {3004, Setup::kBase, 3, {}, {}, nullptr, kLimits, 0, ""},
      {3005, Setup::kBase, 24, {}, {}, nullptr, kOk, 0, "store=64 shadow5=24"},
      {3005, Setup::kBase, 25, {}, {}, nullptr, kLimits, 0, ""},
      {3005, Setup::kBase, 0, {}, {}, nullptr, kLimits, 0, ""},
      {3005, Setup::kBase, 9, {}, {}, nullptr, kOk, 0, ""},
      {3005, Setup::kRunning, 9, {}, {}, nullptr, kOk, 0, ""},
      {3005, Setup::kRunning, 10, {}, {}, nullptr, kLimits, 0, ""},
      {3006, Setup::kBase, 8, {}, {}, nullptr, kOk, 0, "store=64 shadow6=8"},
      {3006, Setup::kBase, 9, {}, {}, nullptr, kLimits, 0, ""},
      {3006, Setup::kRunning, 4, {}, {}, nullptr, kOk, 0, ""},
      {3006, Setup::kRunning, 5, {}, {}, nullptr, kLimits, 0, ""},
      {3007, Setup::kBase, 1, {}, {}, nullptr, kOk, 0, ""},
      {3007, Setup::kBase, 0, {}, {}, nullptr, kOk, 0, "store=32 shadow7=0"},
      {3007, Setup::kBase, 2, {}, {}, nullptr, kLimits, 0, ""},
      {3008, Setup::kBase, 60, {}, {}, nullptr, kOk, 0, "store=16 shadow8=60"},
      {3008, Setup::kBase, 44, {}, {}, nullptr, kOk, 0, ""},
      {3008, Setup::kBase, 61, {}, {}, nullptr, kLimits, 0, ""},
      {4000, Setup::kBase, 0, {24, 2, 29, 23, 59, 0, 1, 1}, {}, nullptr, kOk, 0,
       "store=4 flag0=0 flag1=1 edit0=2024 edit1=2 edit2=29 edit3=23 edit4=59 pending=1"},
      {4000, Setup::kBase, 0, {24, 2, 30, 23, 59, 0, 1, 1}, {}, nullptr, kLimits, 3, ""},
      {4000, Setup::kBase, 0, {24, 1, 1, 0, 0, 0, 0, 2}, {}, nullptr, kLimits, 8, ""},
      {4000, Setup::kBase, 0, {24, 1, 1, 0, 0, 0, 0}, {}, nullptr, kCount, 0, ""},
      {4005, Setup::kBase, 0, {1, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255}, {}, nullptr, kOk, 0,
       "img59=1 img60=0 img61=5 img62=6 img63=7 img64=8 img65=9 img66=10 img67=11 img68=12 "
       "img69=13 img70=14 img71=15 img72=255 store=65536"},
      {4005, Setup::kBase, 0, {1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255}, {}, nullptr,
       kLimits, 2, ""},
      {4005, Setup::kBase, 0, {1, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 256}, {}, nullptr,
       kLimits, 14, ""},
      {4005, Setup::kBase, 0, {1, 0, 5}, {}, nullptr, kCount, 0, ""},
      {4010, Setup::kBase, 0, {0, 4, 50, 1, 2, 24, 8, 1, 60}, {}, nullptr, kOk, 0,
       "store=3280 shadow1=4 shadow2=50 shadow5=24 shadow6=8 shadow8=60"},
      {4010, Setup::kBase, 0, {0, 4, 100, 1, 2, 24, 8, 1, 60}, {}, nullptr, kLimits, 3, ""},
      {4010, Setup::kBase, 0, {0, 3, 17, 1, 2, 9, 4, 1, 44}, {}, nullptr, kOk, 0, ""},
      {4010, Setup::kBase, 0, {0, 4, 50}, {}, nullptr, kCount, 0, ""},
      {4080, Setup::kBase, 0, {}, {}, "secret", kOk, 0, "store=24576 access=1 password"},
      {4080, Setup::kLocked, 0, {}, {}, "other", kNotNow, 0, ""},
      {4080, Setup::kBase, 0, {}, {}, " ", kOk, 0, "store=24576"},
      {4081, Setup::kBase, 0, {}, {}, "anything", kOk, 0, ""},
      {4081, Setup::kLocked, 0, {}, {}, "SECRET", kOk, 0, "access=1"},
      {4081, Setup::kLocked, 0, {}, {}, "wrong", kLimits, 0, "store=16384"},
      {4082, Setup::kBase, 0, {}, {}, "Plant 7 north   ", kOk, 0,
       "img87=80 img88=108 img89=97 img90=110 img91=116 img92=32 img93=55 img94=32 img95=110 "
       "img96=111 img97=114 img98=116 img99=104 img100=32 img101=32 img102=32 store=65536"},
      {4120, Setup::kBase, 2, {20, 2, 1, 2, 46, 2, 0, 1}, {25.0f, 30.0f}, nullptr, kOk, 0,
       "card=0 channel=1"},
      {4123, Setup::kBase, 4, {20, 2, 1, 2, 46, 2, 0, 1}, {25.0f, 30.0f}, nullptr, kOk, 0,
       "card=3 channel=3"},
      {4121, Setup::kBase, 5, {20, 2, 1, 2, 46, 2, 0, 1}, {25.0f, 30.0f}, nullptr, kSubindex, 0, ""},
      {4121, Setup::kBase, 1, {20, 2, 1, 2, 49, 2, 0, 1}, {25.0f, 30.0f}, nullptr, kLimits, 5, ""},
      {4121, Setup::kBase, 1, {20, 2, 1, 2, 46, 2, 0, 1}, {25.0f, 140.5f}, nullptr, kLimits, 10, ""},
      {4142, Setup::kBase, 0, {1, 1, 0, 0}, {0, 0, 50, 0, 0, 0, 0, 110}, nullptr, kOk, 0, "test=2"},
      {4140, Setup::kBase, 0, {1, 16, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, nullptr, kLimits, 2, ""},
      {4143, Setup::kBase, 0, {1, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, -10.5f}, nullptr, kLimits, 12, ""},
      {2, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {505, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {509, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {513, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {553, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {600, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {1258, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {2999, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {3009, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {4006, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {4110, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {4124, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {4130, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {4144, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
      {32767, Setup::kBase, 1, {}, {}, nullptr, kUnknown, 0, ""},
  };
  // For a set row the value in the trace is its index word.
  for (const WriteRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "datum " << row.number << " = " << row.value << " setup "
                                    << static_cast<int>(row.setup));
    setUp(row.setup);
    const Snapshot before = Snapshot::take();
    FbParamRequest r = request(row);
    // Starting from 0xEEEE, every row's expected bad value, 0 included, proves the call wrote it.
    uint16_t bad = 0xEEEE;
    r.answerLength = 0xEEEE;   // what a read before left in a reused request
    const uint8_t result = FW_WriteSystemData(&r, &bad);
    EXPECT_EQ(result, row.result);
    // In the 4000 rows {24,2,30,...} marks word 3, the 30th of February 2024, and a final flag of
    // 2 marks word 8; in the 4121 rows 140.5, the second float after eight words, marks 10.
    EXPECT_EQ(bad, row.bad);
    EXPECT_EQ(r.answerLength, 0) << "a write answers nothing";
    if (row.result != kUnknown && row.number >= FB_ID_FLOAT) {
      EXPECT_NE(FB_DecodeId(row.number).group(), FbIdGroup::None)
          << "the protocols find a datum by its id's group";
    }
    // The expected text is exact, so any extra change, such as a store flag raised by a refused
    // write, fails the row.
    EXPECT_EQ(changes(before, Snapshot::take()), row.changed);
  }
}

}  // namespace
