// Fixture for the trend binding: the trend library's fixture (private names, the stand-in
// viewer), a settings folder of its own, a cleared state record and a fake firmware whose
// L1READ reader table, block types and input values the test sets.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "firmware/sim_host.h"
#include "shell/settings.h"
#include "shell/trend_binding.h"
#include "support/config_folder.h"
#include "support/test_env.h"
#include "support/trend_fixture.h"

namespace trendtest {

// Firmware state that the trend binding reads through FakeTrendFirmwareTable. SetUp resets it for
// each test.
struct FakeTrendFirmware {
  FwTrendReaders readers{};
  uint16_t types[FW_TREND_BLOCKS + 1] = {};
  // Values keyed by input reference. A reference with no entry reads as 0.
  std::map<uint32_t, float> analog;     // by reference
  std::map<uint32_t, uint16_t> digital;
  bool controller = false;

  // References of a reader block's inputs: block * 100 + 1..7 and block * 100 + 51..62.
  static uint32_t AnalogRef(uint16_t block, int i) { return block * 100u + 1u + static_cast<uint32_t>(i); }
  static uint32_t DigitalRef(uint16_t block, int j) { return block * 100u + 51u + static_cast<uint32_t>(j); }
  // Adding the same block twice counts it twice. The title is truncated to the title field's size.
  void addReader(uint16_t block, const char* title) {
    readers.marked[block] = 1;
    ++readers.count;
    // readers.first of -1 means no reader yet, so the first block added always becomes first.
    // After that, only a lower block replaces it.
    if (readers.first < 0 || block < readers.first) readers.first = static_cast<int16_t>(block);
    types[block] = BLK_TYPE_L1READ;
    for (int i = 0; i < 7; ++i) readers.analog[block][i] = AnalogRef(block, i);
    for (int j = 0; j < 12; ++j) readers.digital[block][j] = DigitalRef(block, j);
    std::snprintf(readers.title[block], sizeof readers.title[block], "%s", title);
  }
};

// A function-local static, so that the table's lambdas, which capture nothing, can reach it.
inline FakeTrendFirmware& TheFakeTrendFirmware() {
  static FakeTrendFirmware f;
  return f;
}

inline const SimTrendFirmware* FakeTrendFirmwareTable() {
  // The entries return, in order: the reader table, a block's type (0 past FW_TREND_BLOCKS), an
  // analog value, a digital value and the controller flag.
  static const SimTrendFirmware table{
      [] { return static_cast<const FwTrendReaders*>(&TheFakeTrendFirmware().readers); },
      [](uint16_t block) -> uint16_t { return block <= FW_TREND_BLOCKS ? TheFakeTrendFirmware().types[block] : 0; },
      [](uint32_t ref) {
        auto& m = TheFakeTrendFirmware().analog;
        auto it = m.find(ref);
        return it == m.end() ? 0.0f : it->second;
      },
      [](uint32_t ref) -> uint16_t {
        auto& m = TheFakeTrendFirmware().digital;
        auto it = m.find(ref);
        return it == m.end() ? uint16_t{0} : it->second;
      },
      [] { return TheFakeTrendFirmware().controller; },
  };
  return &table;
}

class TrendBindingTest : public TrendTest {
 protected:
  void SetUp() override {
    TrendTest::SetUp();
    // The test's own config folder becomes root, and the settings folder is created beneath it.
    root = config.emplace("simtrend").root();
    std::filesystem::create_directories(SimSettingsFolder());
    std::memset(static_cast<void*>(&SimState()), 0, sizeof(SimHostState));
    SimState().language = 1;
    TheFakeTrendFirmware() = FakeTrendFirmware{};
    // Must follow the reset, since addReader relies on -1 meaning no reader.
    TheFakeTrendFirmware().readers.first = -1;
    SimTrendSetFirmware(FakeTrendFirmwareTable());
  }
  void TearDown() override {
    // Trends are destroyed while the fake firmware is still installed, and the config folder is
    // dropped before the base fixture tears down.
    SimTrendDestroyAll();
    SimTrendSetFirmware(nullptr);
    config.reset();
    TrendTest::TearDown();
  }

  // The cycles from..to (the state record's count as the main window keeps it).
  static void Cycles(uint32_t from, uint32_t to) {
    // Both ends are inclusive, and cycleCount is set before each cycle. If from is greater than
    // to, no cycle runs.
    for (uint32_t n = from; n <= to; ++n) {
      SimState().cycleCount = n;
      SimTrendCycle();
    }
  }
  static uint16_t Valid(int index) {
    const KurvanHandle h = SimTrendHandle(index);
    const uint8_t* rec = h ? KurvanLock(h) : nullptr;
    // 0xFFFF when the index has no handle or its record cannot be locked.
    if (!rec) return 0xFFFF;
    const uint16_t v = TrendGetU16(rec, TREND_REC_VALID);
    KurvanUnlock(h);
    return v;
  }
  static std::string Title(int index) {
    const KurvanHandle h = SimTrendHandle(index);
    const uint8_t* rec = h ? KurvanLock(h) : nullptr;
    if (!rec) return "<none>";
    std::string t = TrendGetText(rec, TREND_REC_NAME, TREND_NAME_BYTES);
    KurvanUnlock(h);
    return t;
  }
  // Returns 0 when there is no record, which cannot be told apart from a stored 0.
  static uint32_t RecordU32(int index, uint32_t off) {
    const KurvanHandle h = SimTrendHandle(index);
    const uint8_t* rec = h ? KurvanLock(h) : nullptr;
    if (!rec) return 0;
    const uint32_t v = TrendGetU32(rec, off);
    KurvanUnlock(h);
    return v;
  }
  // The newest sample's analog channel i and digital channel j.
  static float NewestAnalog(int index, unsigned i) {
    float v = -1.0f;
    Newest(index, [&](const uint8_t* rec, const TrendLayout& l, unsigned slot) {
      // Each slot holds one 4-byte float per analog channel. The value stays -1 when nothing was
      // read.
      v = TrendGetF32(rec, l.AnalogRing(i) + 4 * slot);
    });
    return v;
  }
  static int NewestDigital(int index, unsigned j) {
    int v = -1;
    // Each slot holds one byte per digital channel.
    Newest(index, [&](const uint8_t* rec, const TrendLayout& l, unsigned slot) { v = rec[l.DigitalRing(j) + slot]; });
    return v;
  }
  template <typename F>
  static void Newest(int index, F read) {
    const KurvanHandle h = SimTrendHandle(index);
    const uint8_t* rec = h ? KurvanLock(h) : nullptr;
    if (!rec) return;
    TrendLayout l;
    // The reader runs only when the record's layout checks out against the block's byte count. The
    // lock is released either way.
    if (TrendCheckLayout(rec, KurvanBlockBytes(h), &l))
      read(rec, l, TrendSlotBefore(TrendGetU16(rec, TREND_REC_HEAD), 0, l.ring));
    KurvanUnlock(h);
  }
  // A channel's name and scale limits as the trend holds them.
  static std::string AnalogName(KurvanHandle h, unsigned i) {
    uint8_t cfg[KURVAN_CONFIG_BYTES] = {};
    TrendPutU32(cfg, KURVAN_CFG_SIZE, KURVAN_CONFIG_BYTES);
    if (KurvanGetChannelConfig(h, cfg, nullptr) != 1) return "<none>";
    return TrendGetText(cfg, KURVAN_CFG_ANALOG + TREND_ANALOG_BYTES * i + TREND_CH_NAME, TREND_CH_NAME_BYTES);
  }
  static std::pair<float, float> AnalogScale(KurvanHandle h, unsigned i) {
    uint8_t cfg[KURVAN_CONFIG_BYTES] = {};
    TrendPutU32(cfg, KURVAN_CFG_SIZE, KURVAN_CONFIG_BYTES);
    // The result is ignored, so a failed read yields the zeros of the cleared buffer.
    KurvanGetChannelConfig(h, cfg, nullptr);
    const uint32_t at = KURVAN_CFG_ANALOG + TREND_ANALOG_BYTES * i;
    return {TrendGetF32(cfg, at + TREND_CH_MIN), TrendGetF32(cfg, at + TREND_CH_MAX)};
  }

  std::filesystem::path root;
  // Empty until SetUp; resetting it in TearDown ends the override.
  std::optional<ScopedConfigFolder> config;  // XDG_CONFIG_HOME while the test runs
};

}  // namespace trendtest
