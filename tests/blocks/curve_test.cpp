// Characteristic-curve blocks: the interpolation of LINEAR and CHAR, the dead band of GAP,
// the neighbour-dependent limits of the curve points, LINEAR's take-over while running and
// CHAR's points acting at the next start-up pass.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "block_cases.h"
#include "blocks/curve/curve.h"

namespace {

// Used both as an input value, which LINEAR and CHAR turn into an output of 0, and as a point
// value, which every parameter path refuses.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Floats = std::vector<float>;
using Words = std::vector<uint16_t>;

// LINEAR's float index and request id of x(k) and y(k).
constexpr uint16_t xIndex(uint16_t k) { return static_cast<uint16_t>(2 * k - 1); }
// Point k occupies 1-based float indexes 2k - 1 (x) and 2k (y); for k = 4 that is 7 and 8, the
// numbering linePoints and the fixture accessors use.
constexpr uint16_t yIndex(uint16_t k) { return static_cast<uint16_t>(2 * k); }
// LINEAR's request ids start with x(1) at 1000 and alternate x, y, so id - 1000 + 1 gives back the
// float index: linearX(3) = 1004 maps to 5 = xIndex(3).
constexpr int16_t linearX(uint16_t k) { return static_cast<int16_t>(1000 + 2 * (k - 1)); }
constexpr int16_t linearY(uint16_t k) { return static_cast<int16_t>(1001 + 2 * (k - 1)); }
// CHAR's ids of x(k) and y(k).
constexpr int16_t charX(uint16_t k) { return static_cast<int16_t>(3050 + 2 * (k - 1)); }
// CHAR's ids follow the same pattern from 3050, so y(11) is 3071 and 3072 already lies past the
// values.
constexpr int16_t charY(uint16_t k) { return static_cast<int16_t>(3051 + 2 * (k - 1)); }

// The default points x(k) = y(k) = k - 1, with some changed: {1-based value index, value}.
Floats linePoints(const Params& changes = {}) {
  Floats p;
  // The comma expression pushes x(k) and then y(k), so the list stays interleaved with x at even
  // 0-based positions.
  for (int k = 0; k < CURVE_POINTS; ++k) p.push_back(static_cast<float>(k)), p.push_back(k);
  // Change indexes are 1-based like xIndex and yIndex, hence the minus one.
  for (const auto& [index, value] : changes) p[index - 1] = value;
  return p;
}

// ---------------------------------------------------------------------------------------
// LINEAR

TEST(Linear, InterpolatesBetweenItsPoints) {
  const struct {
    const char* what;
    Params points;
    std::optional<float> casc;
    float x, y;
  } cases[] = {
      {"defaults, between points", {}, {}, 3.5f, 3.5f},
      {"defaults, on a point", {}, {}, 4.0f, 4.0f},
      {"above the last point", {}, {}, 12.0f, 10.0f},
      {"below the first point", {}, {}, -1.0f, 0.0f},
      {"below the first point with Casc", {}, 7.0f, -1.0f, 7.0f},
      {"Casc does not count inside", {}, 7.0f, 2.5f, 2.5f},
      {"x(4) = -32000: points 1..3", {{xIndex(4), -32000}}, {}, 5.0f, 2.0f},
      {"x(4) = -32000, what follows does not count", {{xIndex(4), -32000}, {xIndex(5), -5}},
       {}, 1.5f, 1.5f},
      {"one point: x passes", {{xIndex(2), -32000}}, {}, 5.0f, 5.0f},
      {"one point: Casc", {{xIndex(2), -32000}}, 7.0f, 5.0f, 7.0f},
      {"no point: x passes", {{xIndex(1), -32000}}, {}, -5.0f, -5.0f},
      {"uneven points", {{yIndex(2), 10}}, {}, 1.5f, 6.0f},
      {"a last segment of zero width", {{xIndex(11), 9}}, {}, 9.0f, 9.0f},
      {"NaN gives 0", {}, {}, kNaN, 0.0f},
  };
  // Worked case "uneven points": y(2) = 10 at x 1, y(3) = 2 at x 2, so x 1.5 gives 10 + 0.5 * (2 -
  // 10) = 6.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(firstOutputAfterOneRun(BLK_TYPE_LINEAR, c.points, Inputs{c.x, c.casc}), c.y);
  }
}

// A point's x must lie between its neighbours' pending x, by the minimum step from each.
TEST(Linear, PointsRiseByTheMinimumStep) {
  // Each case sends one float request to a fresh block holding the given points; 'l' is the
  // expected refusal, FB_OK acceptance.
  const struct {
    const char* what;
    Params points;
    int16_t id;
    float value;
    uint8_t result;
  } cases[] = {
      {"x(3) below x(2) + 0.0009", {}, linearX(3), 1.0005f, 'l'},
      {"x(3) = x(2) + 0.0009", {}, linearX(3), 1.0009f, FB_OK},
      {"x(1) above x(2) - 0.0009", {}, linearX(1), 0.9995f, 'l'},
      {"x(1) = x(2) - 0.0009", {}, linearX(1), 0.9991f, FB_OK},
      {"x(1) has no marker", {}, linearX(1), -32000.0f, 'l'},
      {"x(2) = -32000: not used", {}, linearX(2), -32000.0f, FB_OK},
      {"x(11) up to 999999", {}, linearX(11), 999999.0f, FB_OK},
      {"x(11) above 999999", {}, linearX(11), 1e6f, 'l'},
      {"y above 999999", {}, linearY(4), 1e6f, 'l'},
      {"a NaN point", {}, linearX(3), kNaN, 'l'},
      {"the step grows with the value: 5000.004", {{xIndex(2), 5000}, {xIndex(4), 7000}},
       linearX(3), 5000.004f, 'l'},
      {"the step grows with the value: 5000.005", {{xIndex(2), 5000}, {xIndex(4), 7000}},
       linearX(3), 5000.005f, FB_OK},
      {"after an unused point from -29999", {{xIndex(4), -32000}}, linearX(5), -29999.0f, FB_OK},
      {"before an unused point up to 999999", {{xIndex(4), -32000}}, linearX(3), 999999.0f,
       FB_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFixture fx(BLK_RegisterAllTypes);
    fx.create(BLK_TYPE_LINEAR, kBlock);
    setFloatParams(fx, kBlock, c.points);
    // Preset to 99 so the check below proves single-value requests write 0 into the bad-index
    // output rather than leaving it alone.
    uint16_t bad = 99;
    EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, c.id, c.value), &bad), c.result);
    EXPECT_EQ(bad, 0);
    // Recovers the 1-based float index from the request id, so an accepted value can be read back
    // from the parameter it landed in.
    const uint16_t k = static_cast<uint16_t>(c.id - 1000 + 1);
    if (c.result == FB_OK) {
      EXPECT_EQ(fx.floatParam(kBlock, k).get(), c.value);
    }
  }
}

// A whole set is checked against the points it brings; a refused one leaves the pending
// copies as they were, changes still waiting in them included.
TEST(Linear, WholeSetsAreCheckedAgainstTheirOwnPoints) {
  BlockFixture fx(BLK_RegisterAllTypes);
  SaveRecorder rec;
  fx.create(BLK_TYPE_LINEAR, kBlock);
  fx.init(kBlock);
  uint16_t bad = 99;
  Floats shifted;
  for (int k = 0; k < CURVE_POINTS; ++k) shifted.push_back(100.0f + k), shifted.push_back(k);
  // A lone x(1) of 100 is refused because the current x(2) is 1, yet the whole set that shifts
  // every x by 100 is accepted, since it is checked only against its own points.
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, linearX(1), 100.0f), &bad), 'l');
  EXPECT_EQ(SendParam(FB_SetRequest(kBlock, 4000, {}, shifted), &bad), FB_OK);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(fx.floatParam(kBlock, xIndex(1)).get(), 100.0f);

  // In run mode the accepted y(1) stays waiting in the pending copies, which is what the refused
  // sets below must not disturb.
  g_fwRunMode = FW_RUN_MODE_RUN;
  ASSERT_EQ(SendParam(FB_FloatRequest(kBlock, linearY(1), 5.0f), &bad), FB_OK);
  const FbLayout L = fx.layout(kBlock);
  // Snapshot of the block's whole parameter area, compared word for word after each refusal.
  const std::vector<uint16_t> before(L.base, L.base + L.size);
  const struct {
    const char* what;
    Params changes;
    uint16_t bad;
  } refused[] = {
      {"x(3) below x(2)", {{xIndex(3), 0.5f}}, xIndex(2)},
      {"y(4) above 999999", {{yIndex(4), 1e6f}}, yIndex(4)},
      {"x(2) NaN", {{xIndex(2), kNaN}}, xIndex(1)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SendParam(FB_SetRequest(kBlock, 4000, {}, linePoints(c.changes)), &bad), 'l');
    // The reported index names the lower point of a broken pair: x(3) = 0.5 under x(2) = 1 reports
    // xIndex(2) = 3, and a NaN x(2) reports x(1).
    EXPECT_EQ(bad, c.bad);
    EXPECT_EQ(std::vector<uint16_t>(L.base, L.base + L.size), before);
    EXPECT_EQ(g_fbPending.floats[kBlock], 1) << "the waiting change stays";
  }
}

// While running, the cycle that takes changed points over recounts them and leaves "Y 1";
// the next cycle computes with the new points.
TEST(Linear, TakeOverRecountsThePoints) {
  BlockFixture fx(BLK_RegisterAllTypes);
  SaveRecorder rec;
  fx.create(BLK_TYPE_LINEAR, kBlock);
  fx.setAnalogInput(kBlock, 1, 5.0f);
  fx.init(kBlock);
  fx.run(kBlock);
  EXPECT_EQ(fx.analogOut(kBlock, 1), 5.0f);
  g_fwRunMode = FW_RUN_MODE_RUN;
  uint16_t bad = 99;
  // Leaves only points 1..3 in use, so once taken over an input of 6 lies above x(3) = 2 and
  // yields y(3) = 2.
  ASSERT_EQ(SendParam(FB_FloatRequest(kBlock, linearX(4), -32000.0f), &bad), FB_OK);
  fx.setAnalogInput(kBlock, 1, 6.0f);
  // The save answer is set to 1 for the first cycle and 0 for the second; in both cycles the
  // output stays 5, although the input is now 6.
  SaveRecorder::answer = 1;
  fx.run(kBlock);
  EXPECT_EQ(fx.analogOut(kBlock, 1), 5.0f) << "not recomputed";
  SaveRecorder::answer = 0;
  fx.run(kBlock);
  EXPECT_EQ(fx.analogOut(kBlock, 1), 5.0f) << "not recomputed while the save was retried";
  const std::array<int, 4> save{static_cast<int>(FbSaveGroup::FloatParams), kBlock, 1, 22};
  // Two identical saves of the float group are expected, one per cycle, before the new points take
  // effect.
  EXPECT_EQ(rec.saves, (std::vector<std::array<int, 4>>{save, save}));
  fx.run(kBlock);
  EXPECT_EQ(fx.analogOut(kBlock, 1), 2.0f) << "three points";
}

// ---------------------------------------------------------------------------------------
// GAP

TEST(Gap, DeadBand) {
  // Inside Low..High the output is 0, outside it is the distance past the nearer bound: 2..4 with
  // x 5 gives 1, with x 0 gives -2.
  const struct {
    float low, high, x, y;
  } cases[] = {
      {2, 4, 3, 0},    {2, 4, 5, 1},    {2, 4, 0, -2},  {2, 4, 2, 0},    {2, 4, 4, 0},
      {-1, 1, 0.5f, 0}, {-1, 1, 3, 2},  {-1, 1, -4, -3}, {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " x " << c.x);
    EXPECT_EQ(firstOutputAfterOneRun(BLK_TYPE_GAP, {{1, c.low}, {2, c.high}}, {c.x}), c.y);
  }
}

TEST(Gap, LowAndHighBoundEachOther) {
  BlockFixture fx(BLK_RegisterAllTypes);
  fx.create(BLK_TYPE_GAP, kBlock);
  uint16_t bad = 99;
  // Id 1000 is Low and 1001 is High; each single request is checked against the other's current
  // value, in either order.
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, 1000, 5.0f), &bad), 'l') << "Low above High";
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, 1001, 4.0f), &bad), FB_OK);
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, 1000, 2.0f), &bad), FB_OK);
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, 1001, 1.0f), &bad), 'l') << "High below Low";
  const float up[] = {7, 8}, crossed[] = {3, 2};
  // The set {7, 8} is accepted even though 7 exceeds the High of 4 set above, because it brings
  // its own High.
  EXPECT_EQ(SendParam(FB_SetRequest(kBlock, 4000, {}, up), &bad), FB_OK) << "brings its High";
  EXPECT_EQ(fx.floatParam(kBlock, 1).get(), 7.0f);
  EXPECT_EQ(SendParam(FB_SetRequest(kBlock, 4000, {}, crossed), &bad), 'l');
  // The crossed set {3, 2} reports index 1, and the pending pair afterwards still holds 7 and 8.
  EXPECT_EQ(bad, 1);
  EXPECT_EQ(fx.floatParam(kBlock, 1, true).get(), 7.0f);
  EXPECT_EQ(fx.floatParam(kBlock, 2, true).get(), 8.0f);
}

TEST(CurveParams, RunModeChangeIsSavedOnceAndRetried) {
  expectRunModeSave(BLK_TYPE_LINEAR, linearY(3), 2.5f, 3.5f);
  expectRunModeSave(BLK_TYPE_GAP, 1001, 2.0f, 3.0f);
}

// ---------------------------------------------------------------------------------------
// CHAR

// Builds a CHAR block with pending points and "Seg" as given and runs its Init.
void buildChar(BlockFixture& fx, const Params& points, std::optional<uint16_t> seg) {
  fx.create(BLK_TYPE_CHAR, kBlock);
  // Passing true writes the pending copies; the Init below is what puts them, and "Seg" in word 1,
  // into force.
  for (const auto& [index, value] : points) fx.setLongValue(kBlock, index, value, true);
  if (seg) fx.wordValue(kBlock, 1, true) = *seg;
  fx.init(kBlock);
}

TEST(Char, SegmentsThroughThePointsInUse) {
  const struct {
    const char* what;
    Params points;
    std::optional<uint16_t> seg;
    float x, y;
  } cases[] = {
      {"defaults: the end of the third point", {}, {}, 5.0f, 2.0f},
      {"defaults, inside", {}, {}, 1.5f, 1.5f},
      {"defaults, on the first point", {}, {}, 0.0f, 0.0f},
      {"defaults, below the first point", {}, {}, -1.0f, 0.0f},
      {"Seg 10", {}, 10, 7.25f, 7.25f},
      {"Seg 10, above the last point", {}, 10, 12.0f, 10.0f},
      {"uneven points", {{4, 10}}, {}, 1.5f, 6.0f},
      {"a descending segment from a stored image stays finite", {{3, 5}, {5, 3}}, {}, 4.0f,
       0.8f},
      {"a descending segment, above", {{3, 5}, {5, 3}}, {}, 6.0f, 2.0f},
      {"a zero-width segment stays finite", {{3, 0}}, {}, 0.0f, 1.0f},
      {"a stored Seg 0 counts as 1", {}, 0, 5.0f, 1.0f},
      {"a stored Seg 40 counts as 10", {}, 40, 5.0f, 5.0f},
      {"NaN gives 0", {}, {}, kNaN, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFixture fx(BLK_RegisterAllTypes);
    buildChar(fx, c.points, c.seg);
    fx.setAnalogInput(kBlock, 1, c.x);
    fx.run(kBlock);
    EXPECT_FLOAT_EQ(fx.analogOut(kBlock, 1), c.y);
  }
}

// Accepted values only reach the pending copies, stopped or running; Init takes them over.
TEST(Char, PointsActAtTheNextInit) {
  for (uint16_t mode : {FW_RUN_MODE_STOP, FW_RUN_MODE_RUN}) {
    SCOPED_TRACE(static_cast<int>(mode));
    BlockFixture fx(BLK_RegisterAllTypes);
    SaveRecorder rec;
    buildChar(fx, {}, {});
    fx.setAnalogInput(kBlock, 1, 1.5f);
    fx.run(kBlock);
    EXPECT_EQ(fx.analogOut(kBlock, 1), 1.5f);
    g_fwRunMode = mode;
    uint16_t bad = 99;
    ASSERT_EQ(SendParam(FB_FloatRequest(kBlock, charY(2), 5.0f), &bad), FB_OK);
    // Word id 3000 writes "Seg"; together with y(2) = 5 it only changes the pending copies, so no
    // run uses it and nothing is saved.
    ASSERT_EQ(SendParam(FB_WordRequest(kBlock, 3000, 1), &bad), FB_OK);
    fx.run(kBlock, 3);
    EXPECT_EQ(fx.analogOut(kBlock, 1), 1.5f) << "not before the next start-up pass";
    EXPECT_EQ(fx.longValue(kBlock, 4), 1.0f);
    EXPECT_TRUE(rec.saves.empty());
    fx.init(kBlock);
    fx.run(kBlock);
    // After Init, Seg 1 uses points 1 and 2, and x 1.5 past x(2) = 1 holds at the new y(2) = 5.
    EXPECT_EQ(fx.analogOut(kBlock, 1), 5.0f) << "Seg 1: held at y(2)";
    EXPECT_EQ(fx.wordValue(kBlock, 1), 1);
  }
}

TEST(Char, RefusedRequestsChangeNothing) {
  // Builds a CHAR set request (id 4010) with "Seg" as its one word followed by the points, cut or
  // padded to `items` values.
  auto values = [](uint16_t seg, const Params& changes, size_t items = CURVE_VALUES) {
    Floats p = linePoints(changes);
    p.resize(items);
    return FB_SetRequest(kBlock, 4010, std::vector<uint16_t>{seg}, p);
  };
  // In set requests the reported index counts "Seg" as item 1, so y(5) at float index 10 reports
  // 11 and x(1) reports 2.
  const RefusedRequest cases[] = {
      {"x(2) below x(1): x(1) is the first bad value", BLK_TYPE_CHAR,
       values(2, {{3, -1.0f}}), 'l', 2},
      {"x(3) below x(2): x(2) is the first bad value", BLK_TYPE_CHAR,
       values(2, {{5, 0.5f}}), 'l', 4},
      {"y(5) above 999999", BLK_TYPE_CHAR, values(2, {{10, 1e6f}}), 'l', 11},
      {"Seg 0", BLK_TYPE_CHAR, values(0, {}), 'l', 1},
      {"Seg 11", BLK_TYPE_CHAR, values(11, {}), 'l', 1},
      {"21 values", BLK_TYPE_CHAR, values(2, {}, 21), 'z', 0},
      {"no Seg", BLK_TYPE_CHAR, FB_SetRequest(kBlock, 4010, {}, linePoints()), 'y', 0},
      {"single Seg 0", BLK_TYPE_CHAR, FB_WordRequest(kBlock, 3000, 0), 'l', 0},
      {"single Seg 11", BLK_TYPE_CHAR, FB_WordRequest(kBlock, 3000, 11), 'l', 0},
      {"x(1) above x(2) - 0.0009", BLK_TYPE_CHAR, FB_FloatRequest(kBlock, charX(1), 0.9995f),
       'l', 0},
      {"x(2) below x(1) + 0.0009", BLK_TYPE_CHAR, FB_FloatRequest(kBlock, charX(2), 0.0005f),
       'l', 0},
      {"a NaN y", BLK_TYPE_CHAR, FB_FloatRequest(kBlock, charY(1), kNaN), 'l', 0},
      {"beyond the values", BLK_TYPE_CHAR, FB_FloatRequest(kBlock, 3072, 1), 'i', 0},
      {"beyond the word values", BLK_TYPE_CHAR, FB_WordRequest(kBlock, 3001, 1), 'i', 0},
      {"no parameter set", BLK_TYPE_CHAR, FB_SetRequest(kBlock, 4000, {}, {}), 'i', 0},
      {"no float parameter", BLK_TYPE_CHAR, FB_FloatRequest(kBlock, 1000, 1), 'i', 0},
      {"no text", BLK_TYPE_CHAR, FB_WordRequest(kBlock, 2000, 0), 'i', 0},
      {"LINEAR has no values", BLK_TYPE_LINEAR, values(2, {}), 'i', 0},
      {"LINEAR beyond its floats", BLK_TYPE_LINEAR, FB_FloatRequest(kBlock, 1022, 1), 'i', 0},
      {"LINEAR set with 21 floats", BLK_TYPE_LINEAR,
       FB_SetRequest(kBlock, 4000, {}, Floats(21, 0.0f)), 'z', 0},
      {"GAP beyond its floats", BLK_TYPE_GAP, FB_FloatRequest(kBlock, 1002, 1), 'i', 0},
      {"GAP Low below -29999", BLK_TYPE_GAP, FB_FloatRequest(kBlock, 1000, -3e4f), 'l', 0},
  };
  for (const RefusedRequest& c : cases) expectRefusedChangesNothing(c);
}

// Which neighbours bound a point depends on the pending "Seg"; a whole set is checked
// against the "Seg" and points it brings, and a refused one keeps what was waiting.
TEST(Char, OnlyPointsInUseBoundTheirNeighbours) {
  BlockFixture fx(BLK_RegisterAllTypes);
  buildChar(fx, {}, {});
  uint16_t bad = 99;
  // Default Seg 2 uses points 1..3, so x(4) is not checked at all and does not bound x(3) either;
  // x(2) at 600 is then refused above the new x(3) of 500.
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, charX(4), -29999.0f), &bad), FB_OK)
      << "point 4 is not in use with Seg 2";
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, charX(3), 500.0f), &bad), FB_OK)
      << "nor does it bound point 3";
  EXPECT_EQ(SendParam(FB_FloatRequest(kBlock, charX(2), 600.0f), &bad), 'l');
  Floats shifted;
  for (int k = 0; k < CURVE_POINTS; ++k) shifted.push_back(100.0f + k), shifted.push_back(k);
  const uint16_t seg3[] = {3};
  // The Seg 3 set is checked against its own shifted points; the pending x(1) becomes 100 while
  // the value in force stays 0 until Init.
  EXPECT_EQ(SendParam(FB_SetRequest(kBlock, 4010, seg3, shifted), &bad), FB_OK);
  EXPECT_EQ(fx.longValue(kBlock, 1, true), 100.0f);
  EXPECT_EQ(fx.longValue(kBlock, 1), 0.0f) << "in force only after the next Init";

  ASSERT_EQ(SendParam(FB_FloatRequest(kBlock, charY(2), 5.0f), &bad), FB_OK);
  const uint16_t seg10[] = {10};
  Floats descending = shifted;
  descending[2 * 9] = 50.0f;  // x(10)
  // With Seg 10, x(10) = 50 falls below x(9) = 108, so x(9) is blamed: float index 17 plus one for
  // the leading "Seg" gives 18.
  EXPECT_EQ(SendParam(FB_SetRequest(kBlock, 4010, seg10, descending), &bad), 'l');
  EXPECT_EQ(bad, 2 * 9 - 1 + 1) << "x(9), whose upper neighbour x(10) is now in use";
  EXPECT_EQ(fx.longValue(kBlock, 4, true), 5.0f) << "the waiting change stays";
  EXPECT_EQ(fx.wordValue(kBlock, 1, true), 3);
}

// Writing "Seg" moves the pending points of the new segment count so that they rise, each
// by the minimum step from the pending point below, and leave room under 999999.
TEST(Char, SegMovesThePendingPointsToRise) {
  // Each moved point sits exactly one minimum step above the pending point below it, and that step
  // grows with the value, as the 20000 case shows.
  auto step = [](float v) { return v + CURVE_MinStep(v); };
  const float big2 = step(20000.0f);
  const struct {
    const char* what;
    Params current, pending;  // x(k) by their value index 2k - 1
    uint16_t seg;
    Floats x;  // pending x(1) .. x(seg + 1) afterwards
  } cases[] = {
      {"rising points stay", {}, {}, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"flat points are spread", {}, {{3, 5}, {5, 5}, {7, 5}}, 3, {0, 5, step(5), step(step(5))}},
      {"compared with the pending point below, not the one in force",
       {{3, 5}, {5, 6}}, {{1, 1}, {3, 0.5f}}, 2, {1, step(1), 2}},
      {"large values keep a step that a float can hold",
       {}, {{1, 20000}, {3, 20000}, {5, 20000}}, 2, {20000, big2, step(big2)}},
      {"room is left under 999999",
       {}, {{1, 999999}, {3, 999999}, {5, 999999}, {7, 999999}}, 3,
       {999996, 999997, 999998, 999999}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFixture fx(BLK_RegisterAllTypes);
    fx.create(BLK_TYPE_CHAR, kBlock);
    for (const auto& [index, value] : c.current) fx.setLongValue(kBlock, index, value);
    for (const auto& [index, value] : c.pending) fx.setLongValue(kBlock, index, value, true);
    uint16_t bad = 99;
    ASSERT_EQ(SendParam(FB_WordRequest(kBlock, 3000, c.seg), &bad), FB_OK);
    for (uint16_t k = 1; k <= c.seg + 1; ++k) {
      EXPECT_EQ(fx.longValue(kBlock, xIndex(k), true), c.x[k - 1]) << "x(" << k << ")";
      // Besides the exact values, every used pending x must lie strictly above the one before, so
      // the moved points always rise.
      if (k > 1) {
        EXPECT_GT(fx.longValue(kBlock, xIndex(k), true), fx.longValue(kBlock, xIndex(k - 1), true))
            << "x(" << k << ")";
      }
    }
  }
}

}  // namespace
