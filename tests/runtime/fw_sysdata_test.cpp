// System data of block 0 and the device clock: numbered reads and writes, the store cycle,
// the clock set and re-read, dates and seconds, and the limit callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/fw_clock.h"
#include "runtime/fw_links.h"
#include "runtime/fw_sysdata.h"
#include "runtime/runtime_state.h"

namespace {

// The host time that hostTime hands out; tests change it to move what the next clock read sees.
std::tm g_hostTime{};
// A time source that always succeeds, copying g_hostTime into *out.
bool hostTime(std::tm* out) {
  *out = g_hostTime;
  return true;
}
// A time source that reports failure; InitTakesTheHostClock shows that init then falls back to
// 2000-01-01 00:00.
bool noTime(std::tm*) { return false; }

// Fields follow std::tm rules: the year counts from 1900 and the month from 0, so (2026, 12) gives
// tm_year 126 and tm_mon 11. The weekday is taken as given, not computed from the date.
std::tm makeTm(int year, int month, int day, int hour, int minute, int second, int wday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_wday = wday;
  return t;
}

class SystemData : public ::testing::Test {
 protected:
  void SetUp() override {
    // The time source is set before FW_InitSystemData so that init reads 2026-12-10 08:30:15,
    // weekday 4.
    rt::resetFirmware();
    FW_RegisterSystemType();
    g_hostTime = makeTm(2026, 12, 10, 8, 30, 15, 4);
    FW_SetTimeSource(hostTime);
    FW_InitSystemData();
  }
  void TearDown() override {
    // Clearing the links drops any serialInit a test installed, so it cannot fire in a later test.
    FW_SetTimeSource(nullptr);
    FW_InstallLinks({});
  }

  static uint8_t* image() { return FW_SysImage(); }

  uint8_t write(int16_t id, uint16_t value, uint16_t* bad = nullptr) {
    // A single-word request to block 0. bad, when given, receives the position of a refused value.
    FbParamRequest r = FB_WordRequest(0, id, value);
    return FW_WriteSystemData(&r, bad);
  }
  uint8_t writeSet(int16_t id, std::vector<uint16_t> words, uint16_t* bad) {
    FbParamRequest r = FB_SetRequest(0, id, words, {});
    return FW_WriteSystemData(&r, bad);
  }
  // A read: the answer's first word (or byte), and the result through *result.
  uint32_t read(int16_t number, uint8_t* result = nullptr) {
    // A negative number turns the request into a read. The answer starts at byte 4, and
    // answerLength picks its width: 1 byte, 4 bytes, or otherwise a 16-bit word.
    FbParamRequest r(0, static_cast<int16_t>(-number));
    const uint8_t res = FW_WriteSystemData(&r, nullptr);
    if (result) *result = res;
    switch (r.answerLength) {
      case 1: return r.u8(4);
      case 4: return r.u32(4);
      default: return r.u16(4);
    }
  }
  // Drains the write rings and runs the system block for n ticks.
  void cycle(int n = 1) {
    // Each tick runs the system block before the write-back, so what a tick queued can be drained
    // in the same tick.
    g_fwEeprom.present = 1;
    for (int i = 0; i < n; ++i) {
      FW_SystemCycle();
      FW_EepromWriteBack();
    }
  }
};

TEST_F(SystemData, InitTakesTheHostClock) {
  const FwClockFields& c = g_fwClock.now;
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.month, 12);
  EXPECT_EQ(c.day, 10);
  EXPECT_EQ(c.hour, 8);
  EXPECT_EQ(c.minute, 30);
  EXPECT_EQ(c.second, 15);
  EXPECT_EQ(c.weekday, 4);
  // edit[3] holds the hour, so it matches now.hour, 8.
  EXPECT_EQ(g_fwClock.edit[3], 8);
  FW_SetTimeSource(noTime);
  FW_InitSystemData();
  EXPECT_EQ(c.year, 2000);
  EXPECT_EQ(c.day, 1);
  EXPECT_EQ(c.hour, 0);
}

TEST_F(SystemData, HostYearsMapIntoTheClockRange) {
  struct Case {
    int year;
    uint16_t clock;
  } cases[] = {{2069, 2069}, {1970, 1970}, {2030, 2030}, {1999, 1999}, {2170, 1970}};
  for (const Case& k : cases) {
    g_hostTime = makeTm(k.year, 1, 1, 0, 0, 0, 0);
    ASSERT_EQ(FW_ReadHostClock(), 1);
    EXPECT_EQ(g_fwClock.now.year, k.clock) << k.year;
  }
}

TEST_F(SystemData, YearWrites) {
  struct Case {
    uint16_t value;
    uint8_t result;
    uint16_t year;
  } cases[] = {{69, 0, 2069},  {70, 0, 1970},   {0, 0, 2000},   {99, 0, 1999}, {1970, 0, 1970},
               {2069, 0, 2069}, {1969, 'l', 0}, {2070, 'l', 0}, {100, 'l', 0}, {0xFFFF, 'l', 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    // Reset before each case, so a refused write can be told apart by edit[0] still being 2026.
    g_fwClock.edit[0] = 2026;
    g_fwClock.setPending = 0;
    EXPECT_EQ(write(1250, k.value), k.result);
    if (k.result == 0) {
      EXPECT_EQ(g_fwClock.edit[0], k.year);
      EXPECT_EQ(g_fwClock.setPending, 1);
    } else {
      EXPECT_EQ(g_fwClock.edit[0], 2026);
      EXPECT_EQ(g_fwClock.setPending, 0);
    }
  }
  g_fwClock.setPending = 0;
  // A write only stages edit[0] and setPending; the cycle below moves the year into now. The year
  // then reads back in two-digit form, 69.
  ASSERT_EQ(write(1250, 69), FB_OK);
  cycle();
  EXPECT_EQ(g_fwClock.now.year, 2069);
  EXPECT_EQ(read(1250), 69u);
  EXPECT_TRUE(read(561) & 0x400) << "the clock was set";
}

TEST_F(SystemData, ASetStandsForTwentyTicks) {
  // 1253 and 1254 stage the hour and the minute. After the cycle the weekday is worked out from
  // the date, not kept from the host.
  ASSERT_EQ(write(1253, 17), FB_OK);
  ASSERT_EQ(write(1254, 5), FB_OK);
  cycle();
  EXPECT_EQ(g_fwClock.now.hour, 17);
  EXPECT_EQ(g_fwClock.now.minute, 5);
  EXPECT_EQ(g_fwClock.now.weekday, 4) << "2026-12-10 is a Thursday";
  // Ticks 2..20 keep the set time.
  cycle(19);
  EXPECT_EQ(g_fwClock.now.hour, 17);
  // The 21st tick reads the host clock again and overwrites both now and edit.
  cycle();
  EXPECT_EQ(g_fwClock.now.hour, 8) << "read again from the PC";
  EXPECT_EQ(g_fwClock.edit[3], 8);
  // Afterwards the counter restarts at 1 and reads the clock again when it reaches 10.
  g_hostTime.tm_min = 31;
  // Eight ticks still show minute 30; the ninth reaches the read and takes 31.
  cycle(8);
  EXPECT_EQ(g_fwClock.now.minute, 30);
  cycle();
  EXPECT_EQ(g_fwClock.now.minute, 31);
}

// 4000 takes eight words, and bad names the first refused one, counting from 1. For example,
// minute 60 gives 5 and day 30 of February 2024 gives 3. Seven words give 'y' with bad 0. Any
// refusal leaves edit, setPending and flagShadow[1] as they were.
TEST_F(SystemData, WholeClockSetIsAllOrNothing) {
  const uint16_t before[5] = {g_fwClock.edit[0], g_fwClock.edit[1], g_fwClock.edit[2],
                              g_fwClock.edit[3], g_fwClock.edit[4]};
  struct Case {
    std::vector<uint16_t> words;
    uint8_t result;
    uint16_t bad;
  } cases[] = {
      {{24, 3, 15, 10, 60, 0, 0, 0}, 'l', 5},
      {{24, 2, 30, 10, 0, 0, 0, 0}, 'l', 3},   // February 2024 has 29 days
      {{23, 2, 29, 10, 0, 0, 0, 0}, 'l', 3},
      {{24, 13, 1, 10, 0, 0, 0, 0}, 'l', 2},
      {{1969, 1, 1, 0, 0, 0, 0, 0}, 'l', 1},
      {{24, 1, 1, 24, 0, 0, 0, 0}, 'l', 4},
      {{24, 1, 1, 0, 0, 0, 2, 0}, 'l', 7},
      {{24, 1, 1, 0, 0, 0, 0}, 'y', 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bad);
    // Preset to 99, so the check proves that the handler writes bad in every case, including 0.
    uint16_t bad = 99;
    EXPECT_EQ(writeSet(4000, k.words, &bad), k.result);
    EXPECT_EQ(bad, k.bad);
    EXPECT_EQ(std::memcmp(before, g_fwClock.edit, sizeof before), 0);
    EXPECT_EQ(g_fwClock.setPending, 0);
    EXPECT_EQ(g_fwSys.flagShadow[1], 0);
  }
  uint16_t bad = 0;
  // 29 February is accepted because 2024 is a leap year. flagShadow[1] changes at once, while now
  // waits for the cycle.
  ASSERT_EQ(writeSet(4000, {24, 2, 29, 23, 59, 0, 1, 0}, &bad), FB_OK);
  EXPECT_EQ(g_fwSys.flagShadow[1], 1);
  cycle();
  EXPECT_EQ(g_fwClock.now.year, 2024);
  EXPECT_EQ(g_fwClock.now.day, 29);
  EXPECT_EQ(g_fwClock.now.weekday, 4);
  EXPECT_EQ(image()[FW_SYS_FLAGS38] & 7, 2);
  // Reading 4000 puts 9 in byte 4 and the words from byte 8 on: the two-digit year 24 at 8, the
  // day 29 at 12, and the seventh word, 1, at 20.
  FbParamRequest r(0, -4000);
  ASSERT_EQ(FW_WriteSystemData(&r, nullptr), FB_OK);
  EXPECT_EQ(r.u8(4), 9);
  EXPECT_EQ(r.u16(8), 24);
  EXPECT_EQ(r.u16(12), 29);
  EXPECT_EQ(r.u16(20), 1);
}

TEST_F(SystemData, RunModeRequests) {
  g_fwRunMode = FW_RUN_MODE_RUN;
  image()[FW_SYS_RUN_MODE] = 2;
  uint16_t bad = 0;
  // Loading by writing 2 is refused here, and 7 is outside the limits. While the device runs, 500
  // reads 0.
  EXPECT_EQ(write(500, 2), FB_ERR_NOT_NOW);
  EXPECT_EQ(write(500, 7, &bad), FB_ERR_LIMITS);
  EXPECT_EQ(read(500), 0u);
  // The stop takes effect only on the cycle. It sets the run mode, image byte 1, the STOPPED
  // status and bit 2 of number 0.
  ASSERT_EQ(write(500, 1), FB_OK);
  cycle();
  EXPECT_EQ(g_fwRunMode, FW_RUN_MODE_STOP);
  EXPECT_EQ(image()[FW_SYS_RUN_MODE], 1);
  EXPECT_TRUE(FW_SysStatus() & FW_STAT_STOPPED);
  EXPECT_EQ(read(500), 1u);
  EXPECT_EQ(read(0) & 2, 2u);

  EXPECT_EQ(write(500, 0), FB_ERR_NOT_NOW) << "not without a checked engineering";
  FW_SysStatus() |= FW_STAT_CHECKED;
  // Writing 0 starts the device only once FW_STAT_CHECKED is set. The start then also clears
  // STOPPED and puts 2 in the image byte.
  ASSERT_EQ(write(500, 0), FB_OK);
  cycle();
  EXPECT_EQ(g_fwRunMode, FW_RUN_MODE_RUN);
  EXPECT_EQ(image()[FW_SYS_RUN_MODE], 2);
  EXPECT_FALSE(FW_SysStatus() & FW_STAT_STOPPED);
}

TEST_F(SystemData, LoadAndRunFromTheImage) {
  rt::registerType(rt::kT11);
  ASSERT_EQ(FB_CreateInstance(11, 150), FB_OK);
  // A refused load leaves the store as it was, so instance 150 survives. An accepted load clears
  // it, so 150 is gone.
  EXPECT_EQ(write(500, 2), FB_ERR_NOT_NOW) << "no engineering in the image";
  EXPECT_NE(FB_GetInstance(150), nullptr) << "the refused load cleared nothing";
  std::memcpy(image(), "MX7N", 4);
  std::memcpy(image() + 14, "9999-Z", 6);
  EXPECT_EQ(write(500, 2), FB_ERR_NOT_NOW) << "another firmware's image";
  EXPECT_NE(FB_GetInstance(150), nullptr);

  std::memcpy(image() + 14, "1230-A\x04\x02", 8);
  ASSERT_EQ(write(500, 2), FB_OK);   // an empty engineering loads and passes its checks
  EXPECT_EQ(FB_GetInstance(150), nullptr);
  cycle();
  EXPECT_EQ(g_fwRunMode, FW_RUN_MODE_RUN);
  EXPECT_EQ(image()[FW_SYS_RUN_MODE], 2);
}

TEST_F(SystemData, InterfaceSettingsAndTheAddressReset) {
  uint16_t bad = 0;
  // Under the starting protocol, address 150 is refused. Once 3 is written to 3000, the same
  // address is accepted.
  EXPECT_EQ(write(3002, 150, &bad), FB_ERR_LIMITS) << "ASCII allows addresses up to 99";
  ASSERT_EQ(write(3000, 3), FB_OK);   // Modbus
  cycle();
  EXPECT_EQ(image()[FW_SYS_PROTOCOL], 3);
  ASSERT_EQ(write(3002, 150), FB_OK);
  cycle();
  EXPECT_EQ(image()[FW_SYS_ADDRESS], 150);
  EXPECT_EQ(write(3000, 2), FB_ERR_LIMITS) << "ASCII or Modbus";
  int inits = 0;
  // The lambda captures nothing, so it reaches the local counter through this static pointer.
  static int* counter = nullptr;
  counter = &inits;
  FW_InstallLinks({.serialInit = [] { ++*counter; }});
  // Switching the protocol back to 0 resets the address to 1 in both the shadow and the image, and
  // calls serialInit once during the cycle.
  ASSERT_EQ(write(3000, 0), FB_OK);
  cycle();
  EXPECT_EQ(g_fwSys.shadow[FW_SH_ADDRESS], 1);
  EXPECT_EQ(image()[FW_SYS_ADDRESS], 1);
  EXPECT_EQ(inits, 1);

  // The option card narrows the protocol to one value and allows addresses up to 126.
  image()[FW_SYS_ORDER_DIGITS + 2] = '3';
  EXPECT_EQ(write(3000, 0), FB_ERR_LIMITS);
  EXPECT_EQ(write(3000, 1), FB_OK);
  EXPECT_EQ(write(3002, 126), FB_OK);
  EXPECT_EQ(write(3002, 127), FB_ERR_LIMITS);

  // All nine values are checked before any is taken.
  EXPECT_EQ(writeSet(4010, {1, 4, 50, 1, 2, 24, 9, 1, 60}, &bad), FB_ERR_LIMITS);
  // The seventh value, 9, is the first one refused; the same set with 8 there is accepted.
  EXPECT_EQ(bad, 7);
  // The baud shadow still being 0 shows that none of the nine values was taken.
  EXPECT_EQ(g_fwSys.shadow[FW_SH_BAUD], 0);
  ASSERT_EQ(writeSet(4010, {1, 4, 50, 1, 2, 24, 8, 1, 60}, &bad), FB_OK);
  cycle();
  EXPECT_EQ(image()[FW_SYS_BAUD], 4);
  EXPECT_EQ(image()[FW_SYS_LANGUAGE], 2);
  EXPECT_EQ(image()[FW_SYS_BUS_NODE], 24);
  EXPECT_EQ(image()[FW_SYS_BYTE49], 60);
  EXPECT_EQ(read(3005), 24u);

  // The bus node cannot change while the device runs.
  g_fwRunMode = FW_RUN_MODE_RUN;
  // While the device runs, a new node is refused, but writing the current node, 24, is accepted.
  EXPECT_EQ(write(3005, 3), FB_ERR_LIMITS);
  EXPECT_EQ(write(3005, 24), FB_OK);
}

TEST_F(SystemData, StatusFlagsAndLocks) {
  uint16_t bad = 0;
  ASSERT_EQ(write(501, 1), FB_OK);
  ASSERT_EQ(write(507, 1), FB_OK);
  ASSERT_EQ(write(1256, 1), FB_OK);
  EXPECT_EQ(write(1255, 2, &bad), FB_ERR_LIMITS);
  EXPECT_EQ(write(508, 3, &bad), FB_ERR_LIMITS);
  cycle();
  // Each accepted flag write reaches FLAGS38 only on the cycle, giving 0x32. The refused 1255 and
  // 508 writes add nothing.
  EXPECT_EQ(image()[FW_SYS_FLAGS38], 0x20 | 0x10 | 0x02);
  EXPECT_EQ(read(501), 1u);
  EXPECT_EQ(read(507), 1u);
  EXPECT_EQ(read(1256), 1u);
  EXPECT_EQ(read(1), 0x08u | 0x20u);   // byte 38 bit 1, write lock
  EXPECT_EQ(read(0) & 0x04, 0x04u);     // byte 38 bit 5
  // Setting the lock alone, with no flag write, sets bit 0x10 of number 1.
  g_fwSys.locks[2] = 1;
  EXPECT_EQ(read(1) & 0x10, 0x10u) << "a lock reads like its flag";
  ASSERT_EQ(write(508, 0), FB_OK);
  cycle();
  EXPECT_EQ(image()[FW_SYS_FLAGS38] & 0x20, 0);

  FW_SysStatus() = FW_STAT_LOADED | FW_STAT_CHECKED | FW_STAT_CHANGED;
  // 502 reads 1 while CHANGED is set. Only 0 may be written, which clears it.
  EXPECT_EQ(read(502), 1u);
  EXPECT_EQ(write(502, 1, &bad), FB_ERR_LIMITS);
  ASSERT_EQ(write(502, 0), FB_OK);
  EXPECT_EQ(read(502), 0u);
  ASSERT_EQ(write(506, 1), FB_OK);
  EXPECT_EQ(read(506), 1u);
  EXPECT_EQ(read(0) & 0x10, 0x10u);

  // Resetting the engineering: only while stopped and not locked.
  g_fwRunMode = FW_RUN_MODE_RUN;
  EXPECT_EQ(write(503, 1), FB_ERR_NOT_NOW);
  g_fwRunMode = FW_RUN_MODE_STOP;
  g_fwLogin.access = FW_ACCESS_LOCKED;
  EXPECT_EQ(write(503, 1), FB_ERR_NOT_NOW);
  g_fwLogin.access = FW_ACCESS_OPEN;
  EXPECT_EQ(read(503), 0u);
  // An accepted reset makes 503 read 1 and 504 read 0, and it clears locks[2].
  ASSERT_EQ(write(503, 1), FB_OK);
  EXPECT_EQ(read(503), 1u);
  EXPECT_EQ(read(504), 0u);
  EXPECT_EQ(g_fwSys.locks[2], 0);
}

TEST_F(SystemData, OptionCardData) {
  uint8_t result = 0;
  // Without '3' in the order digits, 527 and 528 answer FB_ERR_ABSENT for both reading and
  // writing.
  read(527, &result);
  EXPECT_EQ(result, FB_ERR_ABSENT);
  EXPECT_EQ(write(528, 1), FB_ERR_ABSENT);
  image()[FW_SYS_ORDER_DIGITS + 2] = '3';
  // The card address can be set once: it raises CARD_ADDR_SET and bit 0x20 of number 9. A later
  // write to 3002 lowers that flag again.
  ASSERT_EQ(write(527, 100), FB_OK);
  EXPECT_EQ(image()[FW_SYS_CARD_ADDR_SET], 1);
  EXPECT_EQ(write(527, 101), FB_ERR_NOT_NOW) << "the address is set once";
  EXPECT_EQ(read(527), 100u);
  EXPECT_EQ(read(9) & 0x20, 0x20u);
  ASSERT_EQ(write(3002, 12), FB_OK);
  EXPECT_EQ(image()[FW_SYS_CARD_ADDR_SET], 0) << "a new address clears the flag";
}

TEST_F(SystemData, LoginData) {
  uint16_t bad = 0;
  ASSERT_EQ(write(537, 3), FB_OK);
  // 537 accepts 3, while 536 refuses 4. 538 refuses a lock (2) until a password exists, and then
  // reads 1.
  EXPECT_EQ(write(536, 4, &bad), FB_ERR_LIMITS);
  EXPECT_EQ(write(538, 2), FB_ERR_NOT_NOW) << "no password to lock";

  FbParamRequest set(0, 4080);
  // The password is 16 bytes padded with spaces. Once 538 is 2, both 537 and a new 4080 answer
  // FB_ERR_NOT_NOW.
  std::memcpy(set.bytes + 4, "secret          ", 16);
  ASSERT_EQ(FW_WriteSystemData(&set, nullptr), FB_OK);
  EXPECT_EQ(read(538), 1u);
  ASSERT_EQ(write(538, 2), FB_OK);
  EXPECT_EQ(write(537, 5), FB_ERR_NOT_NOW) << "locked";
  EXPECT_EQ(FW_WriteSystemData(&set, nullptr), FB_ERR_NOT_NOW) << "no new password while locked";

  FbParamRequest check(0, 4081);
  std::memcpy(check.bytes + 4, "wrong", 5);
  EXPECT_EQ(FW_WriteSystemData(&check, &bad), FB_ERR_LIMITS);
  // "SECRET" followed by a zero byte passes the check against the stored "secret" padded with
  // spaces, while "wrong" is refused. Passing returns 538 to 1.
  std::memcpy(check.bytes + 4, "SECRET\0", 7);
  EXPECT_EQ(FW_WriteSystemData(&check, &bad), FB_OK);
  EXPECT_EQ(read(538), 1u);
  cycle();
  EXPECT_EQ(g_fwSys.storeFlags & (FW_STORE_LOGIN | FW_STORE_LOGIN_SETTINGS), 0u);
  // The cycle stores the login data, clearing both store flags, and the image keeps 3 tries.
  EXPECT_EQ(image()[FW_SYS_LOGIN_TRIES], 3);
}

TEST_F(SystemData, FixedAndDerivedData) {
  std::memcpy(image() + FW_SYS_ORDER_DIGITS, "332421", 6);
  std::memcpy(image() + FW_SYS_IDENT, "1230", 4);
  struct Case {
    int16_t number;
    uint32_t value;
  } cases[] = {
      {511, 0},        {512, 1230}, {513, 17402}, {514, 0xFFFC}, {520, 230}, {521, 18007},
      {509, 2400 + 0},  // board 3 is the analog card (kind 5): + 0
      {516, 3000 + 100 * (1 + 2) + 10 * 2 + 4},
      {561, 1 | 2 | 0x800},
  };
  for (const Case& k : cases) {
    uint8_t result = 99;
    EXPECT_EQ(read(k.number, &result), k.value) << k.number;
    EXPECT_EQ(result, 0);
  }
  uint8_t result = 0;
  read(600, &result);
  EXPECT_EQ(result, FB_ERR_UNKNOWN_ID);
  EXPECT_EQ(write(600, 0), FB_ERR_UNKNOWN_ID);
  // 513 can be read (17402) but not written, and a write is answered like an unknown number.
  EXPECT_EQ(write(513, 0), FB_ERR_UNKNOWN_ID);
  read(522, &result);
  EXPECT_EQ(result, 0) << "the key code is read without engineering";
  std::memcpy(image(), "MX7N", 4);
  // With "MX7N" at the start of the image, 522 can no longer be read, and writing it answers
  // FB_ERR_NOT_NOW.
  read(522, &result);
  EXPECT_EQ(result, FB_ERR_UNKNOWN_ID);
  EXPECT_EQ(write(522, 1), FB_ERR_NOT_NOW);
}

TEST_F(SystemData, StoresWaitForRoomAndNothingIsLost) {
  ASSERT_EQ(write(3004, 2), FB_OK);
  uint16_t bad = 0;
  ASSERT_EQ(writeSet(4005, {1, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255}, &bad), FB_OK);
  // A first word of 2 is refused with bad 1, whereas 1 is accepted.
  EXPECT_EQ(writeSet(4005, {2, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255}, &bad),
            FB_ERR_LIMITS);
  EXPECT_EQ(bad, 1);
  static uint8_t dummy;
  while (FW_QueueEepromWrite(&dummy, 1000, 1) == FW_QUEUE_OK) {
  }
  // With the ring full, the cycle keeps both store flags raised, and the shadow already holds
  // language 2.
  FW_SystemCycle();   // the ring is full: everything waits
  EXPECT_TRUE(g_fwSys.storeFlags & FW_STORE_LANGUAGE);
  EXPECT_TRUE(g_fwSys.storeFlags & FW_STORE_IO_SETTINGS);
  EXPECT_EQ(g_fwSys.shadow[FW_SH_LANGUAGE], 2);
  // Two ticks drain the ring and store the waiting data: language 2 and the last I/O byte, 255.
  cycle(2);
  EXPECT_EQ(g_fwSys.storeFlags & (FW_STORE_LANGUAGE | FW_STORE_IO_SETTINGS), 0u);
  EXPECT_EQ(image()[FW_SYS_LANGUAGE], 2);
  EXPECT_EQ(g_fwSys.shadow[FW_SH_LANGUAGE], 2);
  EXPECT_EQ(image()[FW_SYS_IO_SETTINGS + 13], 255);
  EXPECT_EQ(read(4005), 15u);
}

TEST(Clock, DaysWeekdaysAndSeconds) {
  struct Month {
    uint32_t month, year;
    uint16_t days;
  } months[] = {{2, 2024, 29}, {2, 2023, 28}, {2, 2000, 29}, {4, 2024, 30}, {12, 2024, 31},
                {13, 2024, 1},  {0, 2024, 1}};
  // 2000 is a leap year, and months outside 1..12 give 1.
  for (const Month& m : months) EXPECT_EQ(FW_DaysInMonth(m.month, m.year), m.days) << m.month;
  g_fwClock.setPending = 0;
  g_fwClock.now.month = 2;
  g_fwClock.now.year = 2024;
  // With setPending 0, the limit uses now's month and year: February 2024 gives 29, month 13 gives
  // 1.
  EXPECT_EQ(FW_LimitMaxDay(0, 0), 29);
  g_fwClock.now.month = 13;
  EXPECT_EQ(FW_LimitMaxDay(0, 0), 1);

  // Weekdays count from 0 on Sunday: 2024-01-01 is a Monday (1) and 1970-01-01 a Thursday (4).
  EXPECT_EQ(FW_Weekday(2024, 1, 1), 1);
  EXPECT_EQ(FW_Weekday(2000, 1, 1), 6);
  EXPECT_EQ(FW_Weekday(1970, 1, 1), 4);
  EXPECT_EQ(FW_Weekday(2024, 2, 29), 4);

  struct Date {
    FwClockFields f;
    uint32_t seconds;
  } dates[] = {
      {{2000, 1, 1, 0, 0, 0, 0}, 946684800u},   {{1970, 1, 1, 0, 0, 0, 0}, 0u},
      {{1971, 3, 1, 0, 0, 0, 0}, 36633600u},    {{1972, 2, 29, 0, 0, 0, 0}, 68169600u},
      {{2024, 2, 29, 12, 34, 0, 56}, 1709210096u}, {{2069, 12, 31, 23, 59, 0, 59}, 3155759999u},
  };
  for (const Date& d : dates) EXPECT_EQ(FW_DateToSeconds(d.f), d.seconds) << d.f.year;
  // FW_RtcToSeconds converts g_fwClock.now the same way.
  g_fwClock.now = dates[0].f;
  EXPECT_EQ(FW_RtcToSeconds(), 946684800u);
}

TEST(Clock, PageSetter) {
  rt::resetFirmware();
  g_fwClock.edit[0] = 2023;
  g_fwClock.edit[1] = 2;
  struct Case {
    int16_t field;
    uint16_t value;
    uint8_t result;
  } cases[] = {{FW_CLOCK_DAY, 29, 'l'}, {FW_CLOCK_DAY, 28, 0}, {FW_CLOCK_YEAR, 24, 0},
               {FW_CLOCK_DAY, 29, 0},   {FW_CLOCK_HOUR, 24, 'l'}, {FW_CLOCK_MINUTE, 59, 0},
               {6, 1, 'i'},             {0, 1, 'i'}};
  for (const Case& c : cases) {
    FbParamRequest r = FB_WordRequest(0, c.field, c.value);
    EXPECT_EQ(FW_SetClockField(&r, nullptr), c.result) << c.field << "=" << c.value;
  }
  EXPECT_EQ(g_fwClock.edit[0], 2024);
  EXPECT_EQ(g_fwClock.edit[2], 29);
  // The accepted writes leave the year staged as 2024, day 29, and a pending set.
  EXPECT_EQ(g_fwClock.setPending, 1);
}

}  // namespace
