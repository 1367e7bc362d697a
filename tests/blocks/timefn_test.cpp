// Time-function blocks cycle by cycle: dead times, integrator, lag, filter and
// differentiator, their take-over of changed parameters and their parameter requests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "block_cases.h"
#include "blocks/timefn/timefn.h"
#include "runtime/fw_numeric.h"

namespace {

// Quiet NaN fed in as an input, a preset value or a requested parameter, to show that the blocks
// neither sum it nor accept it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A whole-set request to kBlock.
FbParamRequest setRequest(int16_t id, std::vector<uint16_t> words, std::vector<float> items) {
  // Words go first, then floats. In these tests id 4000 addresses a type's whole parameter set and
  // 4010 its set of values, as the case names below show.
  return FB_SetRequest(kBlock, id, words, items);
}

// ---------------------------------------------------------------------------------------
// Dead times

TEST(Delay, ClockedSamples) {
  // Each case runs a fresh DELAY over one input sequence and compares Y 1 cycle by cycle. With a
  // clock, the ring moves only on rising clock edges and Y holds in between. In "rising edges of
  // clock", Delay 1 takes 1 in cycle 1, puts it out in cycle 3 and puts out 3 in cycle 5, while
  // cycles 2 and 4 repeat the last output.
  const struct {
    const char* what;
    uint16_t delay;
    std::vector<uint16_t> clock;  // per cycle; empty: "clock" unconnected
    std::vector<float> x, y;
  } cases[] = {
      {"Delay 3 without clock", 3, {}, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 1, 2, 3, 4, 5}},
      {"Delay 0 passes the input", 0, {}, {1, 2, 3}, {1, 2, 3}},
      {"clock held at 1 samples once", 0, {1, 1, 1, 1}, {1, 2, 3, 4}, {1, 1, 1, 1}},
      {"rising edges of clock", 1, {1, 0, 1, 0, 1}, {1, 2, 3, 4, 5}, {0, 0, 1, 1, 3}},
      {"clock wired at 0", 0, {0, 0, 0}, {1, 2, 3}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFixture fx(BLK_RegisterAllTypes);
    fx.create(BLK_TYPE_DELAY, kBlock);
    setWordParams(fx, kBlock, {{1, c.delay}});
    // The clock is wired at 0 before init, so a 1 in the first cycle counts as a rising edge.
    // "clock held at 1" therefore samples once, in cycle 1, and "clock wired at 0" never samples.
    if (!c.clock.empty()) fx.setDigitalInput(kBlock, 3, 0);
    fx.init(kBlock);
    for (size_t i = 0; i < c.x.size(); ++i) {
      fx.setAnalogInput(kBlock, 1, c.x[i]);
      if (!c.clock.empty()) fx.setDigitalInput(kBlock, 3, c.clock[i]);
      fx.run(kBlock);
      // The comparison is exact because a dead time only moves samples and never computes with
      // them.
      EXPECT_EQ(fx.analogOut(kBlock, 1), c.y[i]) << "cycle " << i + 1;
    }
  }
}

// With a ramp 1, 2, 3 ... on "X 1", "Y 1" lags it by the delay in samples.
void expectRampLag(BlockFixture& fx, uint16_t samples, int cycles) {
  // Cycle n feeds n. The expected output is n minus the delay once n exceeds it, and 0 from the
  // cleared ring before that: with 5 samples, cycle 6 must show 1.
  for (int n = 1; n <= cycles; ++n) {
    fx.setAnalogInput(kBlock, 1, static_cast<float>(n));
    fx.run(kBlock);
    const float expected = n > samples ? static_cast<float>(n - samples) : 0.0f;
    // Stops at the first mismatch, so a wrong delay reports one failure rather than one per cycle
    // of a 600-cycle run.
    if (fx.analogOut(kBlock, 1) != expected) {
      ADD_FAILURE() << "cycle " << n << ": " << fx.analogOut(kBlock, 1) << " != " << expected;
      return;
    }
  }
}

// 600 cycles take the 255-sample ring round more than twice, so the wrap-around is checked as well
// as the length.
TEST(Delay, LongestDelayIs255Clocks) {
  BlockFixture fx(BLK_RegisterAllTypes);
  fx.create(BLK_TYPE_DELAY, kBlock);
  setWordParams(fx, kBlock, {{1, 255}});
  fx.init(kBlock);
  expectRampLag(fx, 255, 600);
}

// The samples are Td over the group's cycle time, times 0.99999, rounded up and capped at 255. For
// example, 0.35 s in group 1's 0.1 s cycles is 3.5, giving 4. The 1.6 s case gives 4 samples in
// group 4, and 204 s in group 1 would be 2040 and is capped.
TEST(Delay2, SamplesFromTheDelayTimeAndTheGroup) {
  const struct {
    float td;
    uint16_t group;
    uint16_t samples;
  } cases[] = {
      {0.5f, 1, 5},    {0.0f, 1, 0},  {204.0f, 1, 255}, {204.0f, 8, 255},
      {0.8f, 8, 1},    {0.35f, 1, 4}, {1.6f, 4, 4},     {0.1f, 2, 1},
      {0.500004f, 1, 5},  // just above 5 samples: the factor 0.99999 keeps it at 5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Td " << c.td << " in group " << c.group);
    BlockFixture fx(BLK_RegisterAllTypes);
    fx.create(BLK_TYPE_DELAY2, kBlock, c.group);
    setFloatParams(fx, kBlock, {{1, c.td}});
    fx.init(kBlock);
    // 300 cycles exceed the largest lag of 255 samples, so every case reaches its expected values.
    expectRampLag(fx, c.samples, 300);
  }
}

// Reset clears ring and output on its rising edge and then holds; preset shows the "Preset"
// input and fills the ring with it when it drops. Both dead times, 2 samples.
TEST(Delay, ResetAndPresetOfBothDeadTimes) {
  // With two samples of lag, reset's rising edge in cycle 4 clears the ring, and nothing is
  // sampled while reset stays 1. So neither 4 nor 5 ever comes out, and 6 appears in cycle 8.
  // Releasing preset in cycle 10 fills the ring with 9 without taking 10, so 11 is the first new
  // sample and comes out in cycle 13.
  const struct {
    float x;
    uint16_t reset, preset;
    float presetIn, y;
  } steps[] = {
      {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 1},
      {4, 1, 0, 0, 0},     // rising reset: ring and output cleared
      {5, 1, 0, 0, 0},     // held: nothing happens
      {6, 0, 0, 0, 0},     // the cleared ring comes out
      {7, 0, 0, 0, 0}, {8, 0, 0, 0, 6},
      {9, 0, 1, 9, 9},     // preset shows the input
      {10, 0, 0, 9, 9},    // released: the ring is filled with it, no sample
      {11, 0, 0, 9, 9}, {12, 0, 0, 9, 9}, {13, 0, 0, 9, 11},
  };
  // DELAY2 with Td 0.2 s in group 1 gives the same two samples as DELAY's word 2, so both types
  // share one table.
  for (uint16_t type : {BLK_TYPE_DELAY, BLK_TYPE_DELAY2}) {
    SCOPED_TRACE(type);
    BlockFixture fx(BLK_RegisterAllTypes);
    fx.create(type, kBlock, 1);
    if (type == BLK_TYPE_DELAY) {
      setWordParams(fx, kBlock, {{1, 2}});
    } else {
      setFloatParams(fx, kBlock, {{1, 0.2f}});
    }
    fx.init(kBlock);
    int cycle = 0;
    for (const auto& s : steps) {
      ++cycle;
      fx.setAnalogInput(kBlock, 1, s.x);
      fx.setAnalogInput(kBlock, 2, s.presetIn);
      fx.setDigitalInput(kBlock, 1, s.reset);
      fx.setDigitalInput(kBlock, 2, s.preset);
      fx.run(kBlock);
      EXPECT_EQ(fx.analogOut(kBlock, 1), s.y) << "cycle " << cycle;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Integrator

struct InteStep {
  // One cycle: X 1; stop, reset and preset on digital inputs 1 to 3; the preset value on X 2; then
  // the expected Y 1 and the max and min outputs on digital outputs 1 and 2.
  float x;
  uint16_t stop, reset, preset;
  float presetIn, y;
  uint16_t max, min;
};

void runInte(BlockFixture& fx, const std::vector<InteStep>& steps) {
  int cycle = 0;
  for (const InteStep& s : steps) {
    ++cycle;
    fx.setAnalogInput(kBlock, 1, s.x);
    fx.setAnalogInput(kBlock, 2, s.presetIn);
    fx.setDigitalInput(kBlock, 1, s.stop);
    fx.setDigitalInput(kBlock, 2, s.reset);
    fx.setDigitalInput(kBlock, 3, s.preset);
    fx.run(kBlock);
    // Y is computed, so it is compared within a few float steps; the limit outputs are compared
    // exactly.
    EXPECT_FLOAT_EQ(fx.analogOut(kBlock, 1), s.y) << "cycle " << cycle;
    EXPECT_EQ(fx.digitalOut(kBlock, 1), s.max) << "max, cycle " << cycle;
    EXPECT_EQ(fx.digitalOut(kBlock, 2), s.min) << "min, cycle " << cycle;
  }
}

// Each cycle adds the input times k, the cycle time over T, so with T 1 in group 1 one cycle of 1
// moves Y by 0.1. The hysteresis h is 1 % of Max − Min: with Max 1 and Min 0, max stays on at
// 0.995 and is off at 0.99, and min stays on at 0.005 and is off at 0.01. With "x 0" 1 and T 0.5,
// an input of 1 adds (1 + 1) · 0.2 = 0.4, and −3 takes 0.4 back.
TEST(Inte, PrioritiesLimitsAndHysteresis) {
  // Floats: T, x 0, y 0, Max, Min; "Mode" 1 presets from the input.
  const struct {
    const char* what;
    Params params;
    uint16_t mode;
    std::vector<InteStep> steps;
  } cases[] = {
      {"reset gives Min, not y 0, and wins over stop and preset",
       {{1, 1.0f}, {3, 0.75f}, {4, 1.0f}, {5, 0.25f}},
       0,
       {{1, 0, 0, 0, 0, 0.35f, 0, 0},
        {1, 1, 0, 0, 0, 0.35f, 0, 0},   // stop holds
        {1, 1, 1, 0, 0, 0.25f, 0, 0},   // stop and reset: reset
        {1, 0, 0, 1, 0, 0.75f, 0, 0},   // preset from y 0
        {1, 0, 1, 1, 0, 0.25f, 0, 0}}}, // preset and reset: reset
      {"stop keeps the limit outputs",
       {{1, 1.0f}, {4, 1.0f}, {5, 0.0f}},
       0,
       {{20, 0, 0, 0, 0, 1, 1, 0}, {-50, 1, 0, 0, 0, 1, 1, 0}, {-50, 0, 0, 0, 0, 0, 0, 1}}},
      {"max and min with 1 % hysteresis",
       {{1, 1.0f}, {4, 1.0f}, {5, 0.0f}},
       1,
       {{100, 0, 0, 0, 0, 1, 1, 0},
        {0, 0, 0, 1, 0.995f, 0.995f, 1, 0},
        {0, 0, 0, 1, 0.99f, 0.99f, 0, 0},
        {0, 0, 0, 1, -5, 0, 0, 1},
        {0, 0, 0, 1, 0.005f, 0.005f, 0, 1},
        {0, 0, 0, 1, 0.01f, 0.01f, 0, 0},
        {0, 0, 0, 1, 0.5f, 0.5f, 0, 0}}},
      {"x 0 is added to the input; preset from the input is limited",
       {{1, 0.5f}, {2, 1.0f}, {4, 10.0f}, {5, -10.0f}},  // T 0.5: k = 0.2
       1,
       {{0, 0, 0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0.4f, 0, 0}, {-3, 0, 0, 0, 0, 0.0f, 0, 0},
        {0, 0, 0, 1, 50, 10, 1, 0}, {0, 0, 0, 1, -50, -10, 0, 1}}},
      {"a preset input that is not a number keeps the output",
       {{1, 1.0f}, {4, 10.0f}, {5, -10.0f}},
       1,
       {{0, 0, 0, 1, 3, 3, 0, 0}, {0, 0, 0, 1, kNaN, 3, 0, 0}, {kNaN, 0, 0, 0, 0, 3, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFixture fx(BLK_RegisterAllTypes);
    // Group 1 fixes the cycle time that k is derived from.
    fx.create(BLK_TYPE_INTE, kBlock, 1);
    setFloatParams(fx, kBlock, c.params);
    // Going by the cases, Mode 0 presets to the "y 0" parameter and Mode 1 to the preset input.
    setWordParams(fx, kBlock, {{1, c.mode}});
    fx.init(kBlock);
    runInte(fx, c.steps);
  }
}

// The remainder carries what a single-precision sum loses: 1e-5 per cycle on top of 1000
// (a float step there is 6.1e-5) still adds up.
TEST(Inte, CompensatedSumKeepsSmallIncrements) {
  BlockFixture fx(BLK_RegisterAllTypes);
  fx.create(BLK_TYPE_INTE, kBlock, 1);
  // Floats T 1, "y 0" 1000 and Max 2000, so the Mode 0 preset starts Y at 1000, well away from the
  // limit.
  setFloatParams(fx, kBlock, {{1, 1.0f}, {3, 1000.0f}, {4, 2000.0f}});
  fx.init(kBlock);
  runInte(fx, {{0, 0, 0, 1, 0, 1000.0f, 0, 0}});
  // Preset is released first; otherwise every cycle would preset Y to 1000 again.
  fx.setDigitalInput(kBlock, 3, 0);
  // 1e-4 times k 0.1 is 1e-5 per cycle, and 1000 cycles must add up to 0.01 even though each step
  // alone is below half a float step at 1000.
  fx.setAnalogInput(kBlock, 1, 1e-4f);
  fx.run(kBlock, 1000);
  EXPECT_NEAR(fx.analogOut(kBlock, 1), 1000.01f, 1e-4f);
}

// Min and Max are cross limits: a single value against the other's pending value, a whole
// set against the values it brings.
TEST(Inte, CrossLimitsOfMinAndMax) {
  BlockFixture fx(BLK_RegisterAllTypes);
  SaveRecorder rec;
  fx.create(BLK_TYPE_INTE, kBlock, 1);
  fx.setAnalogInput(kBlock, 1, 0.0f);
  fx.init(kBlock);
  uint16_t bad = 99;
  // Float ids count from 1000 for the first float, so 1003 is Max and 1004 is Min. Max −0.5 lies
  // below the pending Min and Min 1.5 above the pending Max 1, so both are refused.
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, 1003, -0.5f), &bad), FB_ERR_LIMITS);
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, 1004, 1.5f), &bad), FB_ERR_LIMITS);
  // Equal limits are allowed.
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, 1004, 1.0f), &bad), FB_OK) << "Min = Max";

  // In run mode a request writes only the pending copies, and the next run takes them over.
  g_fwRunMode = FW_RUN_MODE_RUN;
  const uint16_t mode[] = {INTE_PRESET_PARAM};
  // The set holds T 0.5, x 0, y 0, Max 10 and Min 5. Its Min 5 lies above the pending Max 1, but
  // the set is checked against its own Max 10, so it is accepted.
  const float set[] = {0.5f, 0.0f, 0.0f, 10.0f, 5.0f};  // T 0.5: k = 0.2
  ASSERT_EQ(fx.floatParam(kBlock, 4, true).get(), 1.0f);
  EXPECT_EQ(SendParam(FB_SetRequest(kBlock, 4000, mode, set), &bad), FB_OK);
  // A successful request leaves the bad-item index at 0.
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(fx.floatParam(kBlock, 4).get(), 1.0f) << "waits for the next run";
  fx.run(kBlock);  // takes the set over: k and h recomputed
  EXPECT_EQ(fx.floatParam(kBlock, 4).get(), 10.0f);
  EXPECT_EQ(fx.floatParam(kBlock, 5).get(), 5.0f);
  // A whole set taken over gives one save.
  EXPECT_EQ(rec.saves.size(), 1u);
  // With Max 10 and Min 5 the hysteresis is 0.05, so a single step of 0.2 above Min clears min.
  runInte(fx, {{1, 0, 0, 0, 0, 5.0f, 0, 1},     // below the new Min: held there
               {1, 0, 0, 0, 0, 5.2f, 0, 0},     // 5 + 1 * 0.2, above Min + h = 5.05
               {-3, 0, 0, 0, 0, 5.0f, 0, 1}});

  // "Mode" is taken over and saved as a word parameter.
  EXPECT_EQ(SendParam(FB_WordRequest(kBlock, 1250, INTE_PRESET_INPUT), &bad), FB_OK);
  // Word parameter ids count from 1250, so this run takes over word parameter 1.
  fx.run(kBlock);
  EXPECT_EQ(fx.wordParam(kBlock, 1), INTE_PRESET_INPUT);
  // The save names the word-parameter group and kBlock, starting at word 1, for one word.
  EXPECT_EQ(rec.saves.back(), (std::array<int, 4>{static_cast<int>(FbSaveGroup::WordParams),
                                                  kBlock, 1, 1}));
}

// ---------------------------------------------------------------------------------------
// Lag, filter and differentiator

TEST(LagFilterLead, OutputsCycleByCycle) {
  struct Step {
    float x;
    uint16_t reset;
    float y;
  };
  // LAG moves Y toward X by 1/11 of the gap per cycle with T 1: 0 + 1/11 = 0.0909, then 0.0909 +
  // 0.909/11 = 0.1736, and reset sets Y to X. FILTER filters a change of 0.5 the same way but
  // follows a step of 2 at once, so its default Diff lies between them. LEAD adds to "y 0" a part
  // that takes each change and shrinks by 10/11 per cycle, giving 10/11, (10/11)² and (10/11)³.
  // The one-direction modes ignore changes of the other sign: with falling only and "y 0" 1, the
  // drop to 0 gives 1 − 10/11.
  const struct {
    const char* what;
    uint16_t type;
    Params params;
    uint16_t mode;  // LEAD "Mode"
    std::vector<Step> steps;
  } cases[] = {
      {"LAG T 0 passes", BLK_TYPE_LAG, {{1, 0.0f}}, 0, {{1, 0, 1}, {5, 0, 5}, {-3, 0, -3}}},
      {"LAG T 1", BLK_TYPE_LAG, {}, 0, {{1, 0, 0.0909091f}, {1, 0, 0.173554f}, {4, 1, 4}}},
      {"FILTER T 0 passes", BLK_TYPE_FILTER, {{1, 0.0f}}, 0, {{1, 0, 1}, {5, 0, 5}}},
      {"FILTER follows a step beyond Diff, filters a smaller one",
       BLK_TYPE_FILTER,
       {},
       0,
       {{2, 0, 2}, {2.5f, 0, 2.0454545f}, {2.5f, 1, 2.5f}, {2.4f, 0, 2.4909091f}}},
      {"LEAD T 0 gives y0", BLK_TYPE_LEAD, {{2, 2.0f}, {3, 0.0f}}, 0,
       {{1, 0, 2}, {5, 0, 2}, {-3, 0, 2}}},
      {"LEAD: a step from the cold start's 0, then decay",
       BLK_TYPE_LEAD, {}, 0, {{1, 0, 0.909091f}, {1, 0, 0.826446f}, {1, 0, 0.751315f}}},
      {"LEAD both directions", BLK_TYPE_LEAD, {}, LEAD_MODE_BOTH,
       {{1, 0, 0.909091f}, {0, 0, -0.0826446f}}},
      {"LEAD rising only", BLK_TYPE_LEAD, {}, LEAD_MODE_RISING,
       {{1, 0, 0.909091f}, {0, 0, 0.826446f}}},
      {"LEAD falling only", BLK_TYPE_LEAD, {{2, 1.0f}}, LEAD_MODE_FALLING,
       {{1, 0, 1}, {0, 0, 0.090909f}}},
      {"LEAD reset gives y0 and follows the input", BLK_TYPE_LEAD, {{2, 3.0f}}, 0,
       {{1, 0, 3.909091f}, {2, 1, 3}, {2, 0, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFixture fx(BLK_RegisterAllTypes);
    fx.create(c.type, kBlock, 1);
    setFloatParams(fx, kBlock, c.params);
    // LEAD's Mode is a word value: written into its pending copy, it is taken over by the init
    // that follows.
    if (c.type == BLK_TYPE_LEAD) fx.wordValue(kBlock, 1, true) = c.mode;
    fx.init(kBlock);
    int cycle = 0;
    for (const Step& s : c.steps) {
      ++cycle;
      fx.setAnalogInput(kBlock, 1, s.x);
      fx.setDigitalInput(kBlock, 1, s.reset);
      fx.run(kBlock);
      // A tolerance of 1e-6 covers the rounding of the 1/11 fractions.
      EXPECT_NEAR(fx.analogOut(kBlock, 1), s.y, 1e-6f) << "cycle " << cycle;
    }
  }
}

// Rising steps of 1.1e37 with a slow decay (T 199999 s) would sum the derivative part past
// the float range; it is held at 1.5e37 instead, and the output stays there.
TEST(Lead, DerivativeSumStaysWithinTheBound) {
  BlockFixture fx(BLK_RegisterAllTypes);
  fx.create(BLK_TYPE_LEAD, kBlock, 1);
  // Float 3 is T; 199999 s makes the per-cycle shrink of the derivative part negligible.
  setFloatParams(fx, kBlock, {{3, 199999.0f}});
  fx.wordValue(kBlock, 1, true) = LEAD_MODE_RISING;
  fx.init(kBlock);
  for (int n = 0; n < 200; ++n) {
    // In rising-only mode only the even cycles add 1.1e37, and the drops back to 0 add nothing, so
    // two rises alone would pass 1.5e37.
    fx.setAnalogInput(kBlock, 1, n % 2 == 0 ? 1.1e37f : 0.0f);
    fx.run(kBlock);
  }
  EXPECT_GT(fx.analogOut(kBlock, 1), 1.49e37f);
  EXPECT_LE(fx.analogOut(kBlock, 1), FW_VALUE_MAX);
  const FbLayout L = fx.layout(kBlock);
  // The second float of the work area, read raw, must stay within FW_VALUE_MAX just like the
  // output.
  const float v = reinterpret_cast<const FbF32*>(L.work)[1].get();
  EXPECT_LE(std::fabs(v), FW_VALUE_MAX);
}

// An input that is not a number adds nothing to the sums, which go on from where they were.
TEST(TimeFunctions, SumsRecoverFromAnInputThatIsNotANumber) {
  // LEAD: the 1 after the NaN brings no step, so Y stays 0, and only the rise from 1 to 2 gives
  // 10/11 as in the cold-start case. INTE: 0.1 for the cycle of 1, nothing for the two NaN cycles,
  // and 0.2 after.
  const struct {
    uint16_t type;
    std::vector<float> x, y;
  } cases[] = {
      {BLK_TYPE_LEAD, {kNaN, 1, 1, 2}, {0, 0, 0, 0.909091f}},
      {BLK_TYPE_INTE, {1, kNaN, kNaN, 1}, {0.1f, 0.1f, 0.1f, 0.2f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    BlockFixture fx(BLK_RegisterAllTypes);
    fx.create(c.type, kBlock, 1);
    if (c.type == BLK_TYPE_INTE) setFloatParams(fx, kBlock, {{1, 1.0f}});  // k = 0.1
    fx.init(kBlock);
    for (size_t i = 0; i < c.x.size(); ++i) {
      fx.setAnalogInput(kBlock, 1, c.x[i]);
      fx.run(kBlock);
      EXPECT_NEAR(fx.analogOut(kBlock, 1), c.y[i], 1e-6f) << "cycle " << i + 1;
    }
  }
}

TEST(Lead, ModeWrittenWhileRunningActsAfterTheNextInit) {
  BlockFixture fx(BLK_RegisterAllTypes);
  SaveRecorder rec;
  fx.create(BLK_TYPE_LEAD, kBlock, 1);
  // The block initialises on an input of 0 and with the default Mode LEAD_MODE_BOTH.
  setFloatParams(fx, kBlock, {{3, 0.0f}});  // T 0: y = y0 + the change times a
  fx.setAnalogInput(kBlock, 1, 0.0f);
  fx.init(kBlock);
  g_fwRunMode = FW_RUN_MODE_RUN;
  uint16_t bad = 99;
  // Word value ids count from 3000. In run mode the value goes only to its pending copy, as the
  // two checks below show.
  ASSERT_EQ(SendParam(FB_WordRequest(kBlock, 3000, LEAD_MODE_FALLING), &bad), FB_OK);
  EXPECT_EQ(fx.wordValue(kBlock, 1), LEAD_MODE_BOTH);
  EXPECT_EQ(fx.wordValue(kBlock, 1, true), LEAD_MODE_FALLING);
  fx.run(kBlock);
  EXPECT_EQ(fx.wordValue(kBlock, 1), LEAD_MODE_BOTH) << "Run does not take it over";
  // No save is recorded, since the run took nothing over.
  EXPECT_TRUE(rec.saves.empty());
  // This cold init takes the pending Mode over.
  fx.init(kBlock);
  EXPECT_EQ(fx.wordValue(kBlock, 1), LEAD_MODE_FALLING);
}

// ---------------------------------------------------------------------------------------
// Parameters

// While running, the run that takes a change over recomputes what derives from it, so the
// run after it works with the new value.
TEST(TimeFunctionParams, TakeOverRecomputesCoefficientsAndIndexes) {
  // Each case sends one change to an initialised block in run mode, lets one run take it over,
  // then checks the run after that. For example, DELAY with Delay 3 set to 0 must pass 7 straight
  // through, which it would not if the ring length had stayed at 3. INTE with T 0.5 must add 1 ·
  // 0.2 in that run.
  const struct {
    const char* what;
    uint16_t type;
    Params floats;
    WordParams words;
    bool word;
    int16_t id;
    float value;
    float x, y;  // input and output of the run after the take-over
  } cases[] = {
      {"LAG T 0", BLK_TYPE_LAG, {}, {}, false, 1000, 0.0f, 7, 7},
      {"FILTER T 0", BLK_TYPE_FILTER, {}, {}, false, 1000, 0.0f, 0.5f, 0.5f},
      {"LEAD T 0", BLK_TYPE_LEAD, {}, {}, false, 1002, 0.0f, 5, 0},
      {"DELAY Delay 0", BLK_TYPE_DELAY, {}, {{1, 3}}, true, 1250, 0, 7, 7},
      {"DELAY2 Td 0", BLK_TYPE_DELAY2, {{1, 0.5f}}, {}, false, 1000, 0.0f, 7, 7},
      {"INTE T 0.5", BLK_TYPE_INTE, {}, {}, false, 1000, 0.5f, 1, 0.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFixture fx(BLK_RegisterAllTypes);
    SaveRecorder rec;
    fx.create(c.type, kBlock, 1);
    setFloatParams(fx, kBlock, c.floats);
    setWordParams(fx, kBlock, c.words);
    fx.setAnalogInput(kBlock, 1, 0.0f);
    fx.init(kBlock);
    // Run mode makes the request wait in the pending copies until the first run.
    g_fwRunMode = FW_RUN_MODE_RUN;
    uint16_t bad = 99;
    // Word requests carry the case's value cast to a word.
    const FbParamRequest r = c.word ? FB_WordRequest(kBlock, c.id, static_cast<uint16_t>(c.value))
                                    : FB_FloatRequest(kBlock, c.id, c.value);
    ASSERT_EQ(SendParam(r, &bad), FB_OK);
    fx.run(kBlock);
    // Exactly one save is recorded for the take-over.
    EXPECT_EQ(rec.saves.size(), 1u);
    fx.setAnalogInput(kBlock, 1, c.x);
    fx.run(kBlock);
    EXPECT_FLOAT_EQ(fx.analogOut(kBlock, 1), c.y);
  }
}

// LEAD and FILTER use float id 1001, their second float; the other types use 1000, their first.
TEST(TimeFunctionParams, RunModeChangeIsSavedOnceAndRetried) {
  expectRunModeSave(BLK_TYPE_LEAD, 1001, 2.0f, 3.0f);
  expectRunModeSave(BLK_TYPE_INTE, 1000, 2.0f, 3.0f);
  expectRunModeSave(BLK_TYPE_LAG, 1000, 2.0f, 3.0f);
  expectRunModeSave(BLK_TYPE_DELAY2, 1000, 2.0f, 3.0f);
  expectRunModeSave(BLK_TYPE_FILTER, 1001, 2.0f, 3.0f);
}

// Each case names a type, a request, a letter and the expected bad item. Going by the case names,
// 'l' marks values out of range, 'i' ids the type lacks, 'y' and 'z' sets with the wrong number of
// words or floats, and 'j' a missing block. The item counts words first, then floats, from 1:
// INTE's set has one word, so its Min (float 5) is item 6 and its Max is item 5.
TEST(TimeFunctionParams, RefusedRequestsChangeNothing) {
  const RefusedRequest cases[] = {
      {"LEAD beyond its floats", BLK_TYPE_LEAD, FB_FloatRequest(kBlock, 1003, 1), 'i', 0},
      {"LEAD has no word parameter", BLK_TYPE_LEAD, FB_WordRequest(kBlock, 1250, 0), 'i', 0},
      {"LEAD beyond its word values", BLK_TYPE_LEAD, FB_WordRequest(kBlock, 3001, 0), 'i', 0},
      {"LEAD Mode 3", BLK_TYPE_LEAD, FB_WordRequest(kBlock, 3000, 3), 'l', 0},
      {"LEAD T below 0", BLK_TYPE_LEAD, FB_FloatRequest(kBlock, 1002, -1), 'l', 0},
      {"LEAD T above 199999", BLK_TYPE_LEAD, FB_FloatRequest(kBlock, 1002, 200000), 'l', 0},
      {"LEAD a NaN", BLK_TYPE_LEAD, FB_FloatRequest(kBlock, 1000, kNaN), 'l', 0},
      {"LEAD set with 2 floats", BLK_TYPE_LEAD, setRequest(4000, {}, {1, 0}),
       'z', 0},
      {"LEAD set with a word", BLK_TYPE_LEAD, setRequest(4000, {0}, {1, 0, 1}),
       'y', 0},
      {"LEAD set, y0 bad", BLK_TYPE_LEAD, setRequest(4000, {}, {1, -3e4f, 1}),
       'l', 2},
      {"LEAD values, Mode 3", BLK_TYPE_LEAD, setRequest(4010, {3}, {}), 'l', 1},
      {"LEAD values without the value", BLK_TYPE_LEAD, setRequest(4010, {}, {}),
       'y', 0},
      {"LEAD text", BLK_TYPE_LEAD, FB_WordRequest(kBlock, 2000, 0), 'i', 0},
      {"LEAD read", BLK_TYPE_LEAD, FB_WordRequest(kBlock, -1000, 0), 'i', 0},
      {"INTE T below 0.1", BLK_TYPE_INTE, FB_FloatRequest(kBlock, 1000, 0.05f), 'l', 0},
      {"INTE Max below Min", BLK_TYPE_INTE, FB_FloatRequest(kBlock, 1003, -1), 'l', 0},
      {"INTE Min above Max", BLK_TYPE_INTE, FB_FloatRequest(kBlock, 1004, 2), 'l', 0},
      {"INTE Mode 2", BLK_TYPE_INTE, FB_WordRequest(kBlock, 1250, 2), 'l', 0},
      {"INTE set, Min -30000", BLK_TYPE_INTE,
       setRequest(4000, {0}, {60, 0, 0, 1, -30000}), 'l', 6},
      {"INTE set, Max below its Min", BLK_TYPE_INTE,
       setRequest(4000, {0}, {60, 0, 0, 3, 5}), 'l', 5},
      {"INTE set, Mode 2", BLK_TYPE_INTE, setRequest(4000, {2}, {60, 0, 0, 1, 0}),
       'l', 1},
      {"INTE set without the word", BLK_TYPE_INTE,
       setRequest(4000, {}, {60, 0, 0, 1, 0}), 'y', 0},
      {"INTE set with 4 floats", BLK_TYPE_INTE, setRequest(4000, {0}, {60, 0, 0, 1}),
       'z', 0},
      {"INTE has no values", BLK_TYPE_INTE, setRequest(4010, {}, {}), 'i', 0},
      {"INTE beyond its floats", BLK_TYPE_INTE, FB_FloatRequest(kBlock, 1005, 1), 'i', 0},
      {"INTE has no word value", BLK_TYPE_INTE, FB_WordRequest(kBlock, 3000, 0), 'i', 0},
      {"LAG T above 199999", BLK_TYPE_LAG, FB_FloatRequest(kBlock, 1000, 199999.5f), 'l', 0},
      {"LAG beyond its floats", BLK_TYPE_LAG, FB_FloatRequest(kBlock, 1001, 1), 'i', 0},
      {"LAG set with 2 floats", BLK_TYPE_LAG, setRequest(4000, {}, {1, 1}), 'z', 0},
      {"DELAY Delay 256", BLK_TYPE_DELAY, FB_WordRequest(kBlock, 1250, 256), 'l', 0},
      {"DELAY has no floats", BLK_TYPE_DELAY, FB_FloatRequest(kBlock, 1000, 1), 'i', 0},
      {"DELAY set, Delay 300", BLK_TYPE_DELAY, setRequest(4000, {300}, {}), 'l', 1},
      {"DELAY set without the word", BLK_TYPE_DELAY, setRequest(4000, {}, {}), 'y', 0},
      {"DELAY2 Td above 204", BLK_TYPE_DELAY2, FB_FloatRequest(kBlock, 1000, 204.5f), 'l', 0},
      {"DELAY2 Td NaN", BLK_TYPE_DELAY2, FB_FloatRequest(kBlock, 1000, kNaN), 'l', 0},
      {"DELAY2 has no word parameter", BLK_TYPE_DELAY2, FB_WordRequest(kBlock, 1250, 0), 'i', 0},
      {"FILTER Diff below 0", BLK_TYPE_FILTER, FB_FloatRequest(kBlock, 1001, -0.5f), 'l', 0},
      {"FILTER set, Diff bad", BLK_TYPE_FILTER, setRequest(4000, {}, {1, -1}), 'l',
       2},
      {"FILTER beyond its floats", BLK_TYPE_FILTER, FB_FloatRequest(kBlock, 1002, 1), 'i', 0},
      {"no such block", BLK_TYPE_FILTER, FB_FloatRequest(kBlock + 1, 1000, 1), 'j', 0},
  };
  for (const RefusedRequest& c : cases) expectRefusedChangesNothing(c);
}

}  // namespace
