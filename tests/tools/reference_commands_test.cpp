// What the block reference says of times, rates and commands, against the running device: a
// time or rate a block counts is the one its unit in the page gives (a value of 2 in "s" lasts
// 20 cycles of 0.1 s, in "min" it would last 1200); the controller's two internal setpoints,
// the programmer and the simulated plant across a stop and a run behave as the page says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "firmware/fw_main.h"
#include "reference_pages.h"
#include "runtime/fb_store.h"

namespace {

using namespace refpages;

// The unit cell the page gives for an item of a type.
std::string UnitOf(const std::vector<Section>& sections, const std::string& type, const std::string& keyword,
                   int index) {
  for (const Section& s : sections) {
    if (s.name != type) continue;
    for (const Item& v : s.values)
      if (v.keyword == keyword && v.index == index) return v.cell.at("unit");
  }
  return "no such item";
}

// The seconds one unit stands for (a rate: the seconds it is counted over); NAN for a unit
// that names no time. A programmer's time unit is the one of its "Turbo".
double SecondsOf(const std::string& unit, int turbo = 0) {
  if (unit == "s" || unit == "X 1 per s") return 1;
  if (unit == "min" || unit == "X unit/min") return 60;
  if (unit == "pulses/h") return 3600;
  if (unit == "min; s with Turbo 1") return turbo ? 1 : 60;
  if (unit == "samples: cycles, or clock edges") return 0.1;  // a cycle of group 1
  if (unit == "s, min or h by Unit") return 1;                 // with "Unit" 0
  return NAN;
}

constexpr double kDt = 0.1;  // the cycle time of time group 1

class Units : public ReferencePage {
 protected:
  static FbLayout Layout(int block) {
    FbLayout L{};
    EXPECT_TRUE(FB_GetLayout(static_cast<uint32_t>(block), &L)) << block;
    return L;
  }
  void write(int block, uint16_t code, uint16_t sub, const std::string& value) {
    std::string error;
    ASSERT_TRUE(client_.write({code, block, sub}, value, &error)) << block << ": " << error;
  }
  // A stop of the device and a run again (system datum 500), up to its running state.
  void stopAndRun() {
    write(0, 0x01, 0x05, "1");
    for (int i = 0; i < 20; ++i) FW_SimCycle();
    ASSERT_NE(g_fwMain.runState, FW_STATE_RUNNING);
    write(0, 0x01, 0x05, "0");
    for (int i = 0; i < 200 && g_fwMain.runState != FW_STATE_RUNNING; ++i) FW_SimCycle();
    ASSERT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
  }
};

// Every block in time group 1 behind an L1WRIT at block 1, whose outputs a PC tool sets: its
// digital output 1 and its analog output 1 (10) step at one cycle, t0, and each block's time
// is counted from there.
TEST_F(Units, TheTimesAndRatesThePageGivesAreTheOnesTheBlocksCount) {
  ASSERT_TRUE(EngRegisterToolTypes());
  const std::vector<Section> sections = Sections(Page("block-reference.md"));
  const char* description = R"(run 2
language 1
block 1 L1WRIT group 1
block 100 TONOFF group 1 after 1
  din 1 1.1
  float 1 2                # Ton
block 101 LAG group 1 after 100
  in 1 1.1
  float 1 1                # T
block 102 DELAY group 1 after 101
  in 1 1.1
  word 1 5                 # Delay
block 103 DELAY2 group 1 after 102
  in 1 1.1
  float 1 0.5              # Td
block 104 VELO group 1 after 103
  in 1 1.1
  float 1 10               # GrX +
block 105 INTE group 1 after 104
  in 1 1.1
  float 1 1                # T
  float 4 1000             # Max
block 106 MONO group 1 after 105
  din 1 1.1
  float 1 1                # Tp1
block 107 BOUNCE group 1 after 106
  din 1 1.1
  float 1 1                # Delay
block 108 FILTER group 1 after 107
  in 1 1.1
  float 1 1                # T
  float 2 1000             # Diff
block 109 PULS group 1 after 108
  in 1 1.1
  float 2 10               # X 100
  float 3 3600             # Puls/h
block 110 CONTR group 1 after 109
  in 1 1.1
  float 4 60               # Grw+
block 111 CONTR group 1 after 110
  in 1 1.1
  float 23 500             # Xp1
  float 25 2               # Tn
  float 26 0               # Tv
block 112 APROGD group 1 after 111
  float 1 2                # Tp 1
  float 2 50
  float 3 2                # Tp 2
  float 4 0
block 113 APROG group 1 after 112
  in 2 112.1               # DBlock
  din 3 1.1                # run
  value 3 1                # Turbo "Min:Sec"
block 114 MEAN group 1 after 113
  in 1 1.1
  long 1 0.5               # Sample
  value 1 4                # ValNo
)";
  ASSERT_NO_FATAL_FAILURE(downloadAndRun(description, 30));
  write(1, 0x02, 0x03, "10");  // L1WRIT: analog output 1
  write(1, 0x01, 0x03, "1");   // digital output 1
  // Each cycle's outputs, from the cycle the step reached the blocks.
  struct Track {
    int block;
    bool analog;
    int output;
  };
  auto value = [](int block, bool analog, int output) {
    const FbLayout L = Layout(block);
    return analog ? static_cast<double>(L.ao[output]) : static_cast<double>(L.dout[output]);
  };
  int t0 = -1;
  std::map<std::pair<int, int>, std::vector<double>> track;  // {block, output (+100: digital)} -> values
  const std::vector<Track> tracked = {{100, false, 0}, {101, true, 0}, {102, true, 0}, {103, true, 0},
                                      {104, true, 0},  {105, true, 0}, {106, false, 0}, {107, false, 0},
                                      {108, true, 0},  {109, false, 0}, {110, true, 0}, {111, true, 2},
                                      {113, true, 4},  {114, false, 0}};
  for (int c = 0; c < 400; ++c) {
    FW_SimCycle();
    if (t0 < 0 && Layout(1).dout[0] != 0) t0 = c;
    if (t0 < 0) continue;
    for (const Track& t : tracked) track[{t.block, t.output + (t.analog ? 0 : 100)}].push_back(value(t.block, t.analog, t.output));
  }
  ASSERT_GE(t0, 0) << "the step never came";
  auto series = [&](int block, int output, bool analog) { return track.at({block, output + (analog ? 0 : 100)}); };
  // Cycles from t0 to the first one (t0 counting as 0) at which `holds` is true.
  auto firstAt = [](const std::vector<double>& v, const std::function<bool(double)>& holds) {
    for (size_t k = 0; k < v.size(); ++k)
      if (holds(v[k])) return static_cast<double>(k);
    return -1.0;
  };
  auto expectCycles = [&](const char* type, const char* keyword, int index, double value, double measured,
                          double tolerance = 2) {
    const std::string unit = UnitOf(sections, type, keyword, index);
    const double expected = value * SecondsOf(unit, 1) / kDt;
    EXPECT_NEAR(measured, expected, tolerance) << type << " " << keyword << " " << index << " in \"" << unit << "\"";
  };
  // Delays: the output follows the step after the time.
  expectCycles("TONOFF", "float", 1, 2, firstAt(series(100, 0, false), [](double v) { return v != 0; }));
  expectCycles("DELAY", "word", 1, 5, firstAt(series(102, 0, true), [](double v) { return v == 10; }));
  expectCycles("DELAY2", "float", 1, 0.5, firstAt(series(103, 0, true), [](double v) { return v == 10; }));
  expectCycles("BOUNCE", "float", 1, 1, firstAt(series(107, 0, false), [](double v) { return v != 0; }));
  // A pulse: the cycles it lasts.
  const std::vector<double> mono = series(106, 0, false);
  expectCycles("MONO", "float", 1, 1, std::count(mono.begin(), mono.end(), 1.0));
  // Time constants: the step of 10 after ten cycles of the first order lag with T (to about a
  // cycle), the integral of 10 over a second, the ramp of GrX + over half a second.
  for (const auto& [type, block] : {std::pair{"LAG", 101}, std::pair{"FILTER", 108}}) {
    const double t = 1 * SecondsOf(UnitOf(sections, type, "float", 1));
    const double expected = 10 * (1 - std::pow(t / (t + kDt), 11));
    EXPECT_NEAR(series(block, 0, true)[10], expected, 0.5) << type << " T in s";
  }
  EXPECT_NEAR(series(105, 0, true)[9], 10 * 10 * kDt / (1 * SecondsOf(UnitOf(sections, "INTE", "float", 1))), 1.01)
      << "INTE T";
  EXPECT_NEAR(series(104, 0, true)[4], 10 * (5 * kDt) / SecondsOf(UnitOf(sections, "VELO", "float", 1)), 1.01)
      << "VELO GrX + per s";
  // Rates: PULS puts out "Puls/h" pulses an hour at X 100; over 10 s, 3600 per hour give 10.
  const std::vector<double> puls = series(109, 0, false);
  const double pulses = std::count(puls.begin(), puls.begin() + 100, 1.0);
  EXPECT_NEAR(pulses, 3600 * 10 / SecondsOf(UnitOf(sections, "PULS", "float", 3)), 1) << "PULS Puls/h";
  // The controller's setpoint ramps from X towards Wi (100) at Grw+ per its unit.
  const std::vector<double> weff = series(110, 0, true);
  EXPECT_NEAR(weff[20] - weff[10], 60 * 1 / SecondsOf(UnitOf(sections, "CONTR", "float", 4)), 0.05) << "Grw+";
  // The I part of a PI controller adds the P part (100 / Xp1, 0.2, of the deviation of 90 %:
  // 18 %) each Tn: in one second with Tn 2 s, 9 %.
  const std::vector<double> y = series(111, 2, true);
  EXPECT_NEAR(y[30] - y[20], 18 * 1 / (2 * SecondsOf(UnitOf(sections, "CONTR", "float", 25))), 0.9) << "Tn";
  // The programmer's first segment lasts Tp 1 in its time unit (seconds with Turbo 1).
  const double segment2 = firstAt(series(113, 4, true), [](double v) { return v == 2; });
  expectCycles("APROGD", "float", 1, 2, segment2, 3);
  // MEAN's window: ValNo samples, one every Sample: "ready" comes once a window.
  const std::vector<double> ready = series(114, 0, false);
  std::vector<int> rises;
  for (size_t k = 1; k < ready.size(); ++k)
    if (ready[k] != 0 && ready[k - 1] == 0) rises.push_back(static_cast<int>(k));
  ASSERT_GE(rises.size(), 2u);
  expectCycles("MEAN", "long", 1, 4 * 0.5, rises[1] - rises[0], 0.5);
}

// The controller's internal setpoint: 310 (W) acts at once and is lost at a stop and a run,
// 309 (Wi) is kept; both at the codes and registers the page gives.
TEST_F(Units, TheControllerKeepsWiAndNotWOverAStopAndARun) {
  ASSERT_TRUE(EngRegisterToolTypes());
  ASSERT_NO_FATAL_FAILURE(downloadAndRun("run 2\nlanguage 1\nblock 100 CONTR group 1\n", 30));
  auto number = [&](const char* cell) { return Number(read(100, cell)); };
  const char* kWi = "`11 03`";
  const char* kW = "`12 03`";
  const char* kWeff = "`03 00`";
  EXPECT_EQ(number(kWi), 100) << "Wi of a new block";
  write(100, 0x12, 0x03, "30");
  for (int i = 0; i < 5; ++i) FW_SimCycle();
  EXPECT_EQ(number(kW), 30);
  EXPECT_EQ(number(kWeff), 30) << "no gradient: Weff follows at once";
  EXPECT_EQ(number(kWi), 100) << "Wi is not W";
  ASSERT_NO_FATAL_FAILURE(stopAndRun());
  for (int i = 0; i < 5; ++i) FW_SimCycle();
  EXPECT_EQ(number(kW), 100) << "W is lost, Wi comes back";
  EXPECT_EQ(number(kWeff), 100);
  // Wi written through its register (379, the first controller's), kept.
  std::string error;
  ASSERT_TRUE(modbus_.writeFloat(PcFloatAddress(379), 40.0f, &error)) << error;
  for (int i = 0; i < 5; ++i) FW_SimCycle();
  EXPECT_EQ(number(kWi), 40);
  EXPECT_EQ(number(kW), 40);
  ASSERT_NO_FATAL_FAILURE(stopAndRun());
  for (int i = 0; i < 5; ++i) FW_SimCycle();
  EXPECT_EQ(number(kWi), 40);
  EXPECT_EQ(number(kW), 40);
  EXPECT_EQ(number(kWeff), 40);
  // The manual command by its register (361): kept, and shown in the status byte (352, bit 2).
  ASSERT_TRUE(modbus_.writeRegister(361, 1, &error)) << error;
  for (int i = 0; i < 5; ++i) FW_SimCycle();
  std::vector<uint16_t> status;
  ASSERT_TRUE(modbus_.readRegisters(352, 1, &status, &error)) << error;
  EXPECT_EQ(status[0] & 0x04, 0x04);
  ASSERT_NO_FATAL_FAILURE(stopAndRun());
  for (int i = 0; i < 5; ++i) FW_SimCycle();
  EXPECT_EQ(number("`03 05`"), 1) << "the manual command is kept";
}

// A stop and a run start the programmer cold (in reset) whatever PwrUp says, unless system
// datum 3007 is 1: then warm, and PwrUp "Cont.Prog" goes on where it stood.
TEST_F(Units, TheProgrammerStartsColdAfterAStopAndARunUnlessDatum3007IsSet) {
  ASSERT_TRUE(EngRegisterToolTypes());
  ASSERT_NO_FATAL_FAILURE(downloadAndRun(R"(run 2
language 1
block 100 NOT group 1
block 101 APROGD group 1 after 100
  float 1 60
  float 2 50
block 102 APROG group 1 after 101
  in 2 101.1
  din 3 100.1
  value 1 0                # PwrUp "Cont.Prog"
  value 3 1                # Turbo "Min:Sec"
)",
                                         60));
  auto tnetto = [&] { return Number(read(102, "`04 00`")); };
  const double before = tnetto();
  ASSERT_GT(before, 3) << "the program runs";
  ASSERT_NO_FATAL_FAILURE(stopAndRun());
  EXPECT_LT(tnetto(), 1) << "cold: the program started anew";
  // Datum 3007 (`pctool write 0 08 30 1`, register 71).
  for (int i = 0; i < 60; ++i) FW_SimCycle();
  std::string error;
  ASSERT_TRUE(modbus_.writeRegister(71, 1, &error)) << error;
  EXPECT_EQ(Number(read(0, 0x08, 0x30)), 1);
  for (int i = 0; i < 5; ++i) FW_SimCycle();
  const double running = tnetto();
  ASSERT_GT(running, 5);
  ASSERT_NO_FATAL_FAILURE(stopAndRun());
  EXPECT_GE(tnetto(), running) << "warm: \"Cont.Prog\" goes on";
}

// The simulated plant starts again from 0 at every stop and run, cold and warm alike: the
// demo's X, well up, falls to about 1 within 1.5 s of the run (its input's filter) and rises
// from there as the plant answers the controller anew.
TEST_F(Units, TheSimulatedPlantStartsAgainAtEveryStopAndRunColdAndWarm) {
  ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
  startDemo();
  auto x = [&] { return Number(read(100, "`04 00`")); };
  for (const char* warm : {"0", "1"}) {
    SCOPED_TRACE(std::string("datum 3007 ") + warm);
    write(0, 0x08, 0x30, warm);
    for (int i = 0; i < 600; ++i) FW_SimCycle();
    ASSERT_GT(x(), 30);
    write(0, 0x01, 0x05, "1");
    for (int i = 0; i < 20; ++i) FW_SimCycle();
    ASSERT_GT(x(), 30) << "stopped, the plant goes on with the outputs held";
    write(0, 0x01, 0x05, "0");
    double lowest = x();
    for (int i = 0; i < 15; ++i) {
      FW_SimCycle();
      lowest = std::min(lowest, x());
    }
    EXPECT_LT(lowest, 1.5);
    for (int i = 0; i < 45; ++i) FW_SimCycle();
    EXPECT_GT(x(), lowest + 5) << "rising again";
  }
}

}  // namespace
