// Output and digital card blocks: the analog/logic outputs OUT1..OUT4, the relay and
// solid-state relay outputs REL_OUT and SSR_OUT, the switching output S_OUT, the digital
// output cards D_OUT and DIGOUT, the digital input cards D_IN and DINPUT, and the LEDs.
//
// Init claims the channel and writes the class the block expects; Run checks the class the
// hardware reports and writes the output states with a new-output flag, or reads the input
// bits. Configuration values take effect at the next start-up pass (standard handler); the
// LEDs' inversions are word parameters that apply at once or at the next run.
#include <algorithm>
#include <bit>
#include <cmath>

#include "blocks/block_family.h"
#include "blocks/io/io.h"
#include "blocks/io/io_internal.h"
#include "runtime/fb_param.h"

namespace {

// Word values of the analog-source outputs: per side Src, Mode (and Type for OUT1..OUT3).
enum : uint16_t { kSrcDigital = 0, kSrcAnalog = 1 };
// Type chooses the curve in outputCurrent: 4..20 gives 4 + 0.16 x percent, the other values 0.2 x
// percent, and logic also keeps outRun off the proportional path even for an analog source.
enum : uint16_t { kTypeLogic = 0, kType0to20 = 1, kType4to20 = 2 };
// Index of Type among the word values, after Src and Mode of side 0; only side 0 has a Type word,
// so OUT1..OUT3 read it for their single side.
constexpr uint16_t kOutWvType = 2;

// Own state of the analog-source outputs: per side the percent factor and the held level.
struct OutState {
  // k per side is set once at Init from x0 and x100; level per side survives between runs so the
  // hysteresis band can hold the last state.
  FbF32 k[2];
  uint16_t level[2];
};
// Size of OutState in 16-bit words; the analog-source templates pass it as workWords so the work
// area that stateOf casts is large enough.
constexpr uint16_t kOutStateWords = sizeof(OutState) / 2;
// Valid only for blocks whose template reserves kOutStateWords work words; S_OUT, D_OUT and the
// card blocks have no such area and never call it.
OutState& stateOf(const FbLayout& L) { return *reinterpret_cast<OutState*>(L.work); }

// Long values hold float bits: index 2 x side is x0 and 2 x side + 1 is x100 of that side.
float lv(const FbLayout& L, uint16_t k) { return std::bit_cast<float>(L.lv[k].get()); }

// The logic level of side `side` (word values Src, Mode at 2 x side, x0, x100 at 2 x side,
// inputs X and d of the side), with the hysteresis of +-0.5 % about 50 % for an analog
// source. `p` receives the percentage of an analog source.
uint16_t sourceLevel(const FbLayout& L, OutState& st, unsigned side, unsigned wvBase, float* p) {
  // The Mode word at wvBase + 1 inverts the level for both source kinds.
  const bool inverse = L.wv[wvBase + 1] != 0;
  // A reference into the state, so a percentage inside the 49.5..50.5 band leaves the level from
  // the previous run: 50.0 keeps it, 50.6 gives 1 (0 when inverted), 49.4 gives 0 (1 when
  // inverted).
  uint16_t& level = st.level[side];
  *p = 0.0f;
  if (L.wv[wvBase] == kSrcAnalog) {
    *p = (IO_Ain(L, side) - lv(L, static_cast<uint16_t>(2 * side))) * st.k[side];
    if (*p >= 50.5f) level = inverse ? 0 : 1;
    else if (*p <= 49.5f) level = inverse ? 1 : 0;
  } else {
    // Digital source: the input bit xor the inversion, with no hysteresis.
    level = (IO_Din(L, side) != 0) != inverse ? 1 : 0;
  }
  return level;
}

// The output current of a percentage: limited to 0..110 % (no number gives 0 %).
float outputCurrent(uint16_t type, float v) {
  // The negated comparison also catches NaN, so both NaN and negatives become 0 %.
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 110.0f) v = 110.0f;
  // Example: 50 % gives 12 on a 4..20 output and 10 on 0..20; the 110 % cap gives 21.6 and 22.
  return type == kType4to20 ? 4.0f + 0.16f * v : 0.2f * v;
}

// Copies n level bytes into the output and raises the new-logic flag; n must not exceed the logic
// array.
void setLogic(FwIoOutput& out, unsigned n, const uint8_t* values) {
  std::copy(values, values + n, out.logic);
  out.logicNew = 1;
}

// ---------------------------------------------------------------------------------------
// OUT1..OUT4, REL_OUT, SSR_OUT

enum SubConfig : uint8_t { kSubNone = 0, kSubA = 1, kSubB = 2, kSubBoth = 3 };

// Per-type table that lets outInit and outRun serve all six output types; each mask bit s stands
// for sub-channel s.
struct OutKind {
  uint16_t type;
  uint16_t expected;
  bool logicPath;        // writes the logic byte on relay hardware (class 43)
  bool currentPath;      // writes output b on current-output hardware (class 32)
  bool idErr;            // REL_OUT, SSR_OUT: id_err on a class or status fault
  uint8_t configure;     // sub-channels configured at Init
  uint8_t reconfigRelay; // sub-channels set valid on a request, relay hardware
  uint8_t reconfigCurrent;
  // Number of source sides read per run: 2 only for SSR_OUT, whose word values and ranges repeat
  // per side.
  uint8_t sides;
};

// OUT1 and OUT2 accept either current or relay hardware; they differ only in that OUT2, on current
// hardware, marks just sub-channel a valid when the channel asks to be reconfigured.
constexpr OutKind kOut1{BLK_TYPE_OUT1, FW_IoClassPair(FW_CLASS_I_OUTPUT, FW_CLASS_RELAY), true, true, false, kSubBoth, kSubBoth, kSubBoth, 1};
constexpr OutKind kOut2{BLK_TYPE_OUT2, FW_IoClassPair(FW_CLASS_I_OUTPUT, FW_CLASS_RELAY), true, true, false, kSubBoth, kSubBoth, kSubA, 1};
// OUT3 is current-only and configures sub-channel b alone, which is the one outRun drives through
// out.b.
constexpr OutKind kOut3{BLK_TYPE_OUT3, FW_CLASS_I_OUTPUT, false, true, false, kSubB, kSubNone, kSubB, 1};
constexpr OutKind kOut4{BLK_TYPE_OUT4, FW_CLASS_RELAY, true, false, false, kSubNone, kSubNone, kSubNone, 1};
constexpr OutKind kRelOut{BLK_TYPE_REL_OUT, FW_CLASS_RELAY, true, false, true, kSubNone, kSubNone, kSubNone, 1};
constexpr OutKind kSsrOut{BLK_TYPE_SSR_OUT, FW_CLASS_SSR, false, false, true, kSubNone, kSubNone, kSubNone, 2};

// Bit s of `subs` selects sub-channel s; unselected sub-channels keep their flag.
void setValid(FwIoChannel& ch, uint8_t subs) {
  for (unsigned s = 0; s < FW_IO_SUBCHANNELS; ++s) {
    if (subs >> s & 1) ch.sub[s].configValid = 1;
  }
}

// Acts only while the channel has reconfigure set to 1 and the type has a mask; clearing the flag
// first means each request is taken once.
void takeReconfigure(FwIoChannel& ch, uint8_t subs) {
  if (ch.reconfigure != 1 || subs == kSubNone) return;
  ch.reconfigure = 0;
  setValid(ch, subs);
}

// The factors and held levels are reset before the claim, so the state is defined even when no
// channel can be claimed.
void outInit(const OutKind& k) {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  IO_TakeOverValues(L);
  OutState& st = stateOf(L);
  for (unsigned s = 0; s < k.sides; ++s) {
    st.k[s] = IO_PercentFactor(lv(L, static_cast<uint16_t>(2 * s)), lv(L, static_cast<uint16_t>(2 * s + 1)));
    st.level[s] = 0;
  }
  const IoClaim c = IO_ClaimChannel(L.block, k.expected, true);
  if (!c) return;
  FwIoChannel& ch = *c.channel;
  // Every configured sub-channel gets the same Type code and text, read from the one Type word.
  for (unsigned s = 0; s < FW_IO_SUBCHANNELS; ++s) {
    if (!(k.configure >> s & 1)) continue;
    const uint16_t type = L.wv[kOutWvType];
    FwIoSubChannel& sub = ch.sub[s];
    // Resets the sub-channel to defaults so no field of an earlier configuration survives.
    sub = FwIoSubChannel{};
    sub.sensorCode = static_cast<uint8_t>(type);
    sub.textId = IO_ChoiceText(k.type, kOutWvType, type);
    sub.configValid = 1;
  }
  // Both analog and logic outputs start at zero with their new flags set, so the hardware leaves
  // any earlier level on the first pass.
  ch.out.a = ch.out.b = 0.0f;
  ch.out.analogNew = 1;
  std::fill(std::begin(ch.out.logic), std::end(ch.out.logic), uint8_t{0});
  ch.out.logicNew = 1;
}

void outRun(const OutKind& k) {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  OutState& st = stateOf(L);
  uint8_t levels[2] = {};
  float p = 0.0f;
  // Levels are computed before the channel check, so the hysteresis state keeps following the
  // inputs even without hardware; `p` ends as the last side's percentage, side 0 for every
  // single-side type.
  for (unsigned s = 0; s < k.sides; ++s) levels[s] = static_cast<uint8_t>(sourceLevel(L, st, s, 2 * s, &p));
  const IoClaim c = IO_ClaimOf(L.block);
  // With no claim the class reads as none, which fails the id_err test below.
  const uint8_t reported = c ? c.channel->reportedClass : uint8_t{FW_CLASS_NONE};
  // REL_OUT and SSR_OUT report a missing claim, a wrong reported class or a nonzero status on
  // id_err and write nothing; the other types have no id_err output and just skip writing.
  if (k.idErr) {
    const bool bad = !c || reported != k.expected || c.status() != 0;
    L.dout[0] = bad ? 1 : 0;
    if (bad) return;
  }
  if (!c) return;
  FwIoChannel& ch = *c.channel;
  // SSR_OUT writes both sides' bytes; its class was already checked by the id_err test.
  if (k.type == BLK_TYPE_SSR_OUT) {
    setLogic(ch.out, 2, levels);
  } else if (k.logicPath && reported == FW_CLASS_RELAY) {
    takeReconfigure(ch, k.reconfigRelay);
    setLogic(ch.out, 1, levels);
  } else if (k.currentPath && reported == FW_CLASS_I_OUTPUT) {
    takeReconfigure(ch, k.reconfigCurrent);
    const uint16_t type = L.wv[kOutWvType];
    // Otherwise the level drives the output fully on or off: level 1 on 4..20 gives 20, level 0
    // gives 4.
    const bool proportional = L.wv[0] == kSrcAnalog && type != kTypeLogic;
    ch.out.b = outputCurrent(type, proportional ? p : 100.0f * levels[0]);
    ch.out.analogNew = 1;
  }
}

// ---------------------------------------------------------------------------------------
// S_OUT, D_OUT, DIGOUT: logic bytes from digital inputs, each xor its inversion.

void xorInputs(const FbLayout& L, unsigned n, uint8_t* bytes) {
  // Byte i is input d i xor word value i: d 1 with inversion 1 gives 0.
  for (unsigned i = 0; i < n; ++i) bytes[i] = (IO_Din(L, i) != 0) != (L.wv[i] != 0) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Templates, limits, rows

constexpr uint32_t kX0 = std::bit_cast<uint32_t>(0.0f), kX100 = std::bit_cast<uint32_t>(100.0f);
constexpr uint32_t kOneRange[] = {kX0, kX100};
constexpr uint32_t kTwoRanges[] = {kX0, kX100, kX0, kX100};
// Default words Src, Mode, Type: digital source, not inverted, 0..20; OUT3 differs only by an
// analog source.
constexpr uint16_t kOutWords[] = {kSrcDigital, 0, kType0to20};
constexpr uint16_t kOut3Words[] = {kSrcAnalog, 0, kType0to20};
// One all-zero array serves every zero default list; twelve entries cover DINPUT, the longest.
constexpr uint16_t kZeros[12] = {};

constexpr const char* kOut1Texts[] = {"OUT1"};
constexpr const char* kOut2Texts[] = {"OUT2"};
constexpr const char* kOut3Texts[] = {"OUT3"};
constexpr const char* kOut4Texts[] = {"OUT4"};
constexpr const char* kRelTexts[] = {"REL_OUT"};
constexpr const char* kSsrTexts[] = {"SSR_OUT"};
constexpr const char* kSOutTexts[] = {"S_OUT"};
constexpr const char* kDOutTexts[] = {"D_OUT"};
constexpr const char* kDigoutTexts[] = {"DIGOUT"};
constexpr const char* kDInTexts[] = {"D_IN"};
constexpr const char* kDinputTexts[] = {"DINPUT"};
constexpr const char* kLedTexts[] = {"LED"};

// One analog input, one digital input and one x0..x100 range; idErr is the digital-output count, 1
// for REL_OUT's id_err and 0 for OUT1..OUT4.
constexpr FbTemplate outTemplate(uint16_t type, std::span<const uint16_t> words,
                                 std::span<const char* const> texts, uint16_t idErr) {
  return FB_SizedTemplate({.type = type, .digitalOutputs = idErr, .analogInputs = 1,
                           .digitalInputs = 1, .longValues = kOneRange, .wordValues = words,
                           .texts = texts, .workWords = kOutStateWords});
}
constexpr FbTemplate kOut1Template = outTemplate(BLK_TYPE_OUT1, kOutWords, kOut1Texts, 0);
constexpr FbTemplate kOut2Template = outTemplate(BLK_TYPE_OUT2, kOutWords, kOut2Texts, 0);
constexpr FbTemplate kOut3Template = outTemplate(BLK_TYPE_OUT3, kOut3Words, kOut3Texts, 0);
// OUT4 and REL_OUT get only Src and Mode; they never read Type because their current path is off.
constexpr FbTemplate kOut4Template = outTemplate(BLK_TYPE_OUT4, {kZeros, 2}, kOut4Texts, 0);
constexpr FbTemplate kRelTemplate = outTemplate(BLK_TYPE_REL_OUT, {kZeros, 2}, kRelTexts, 1);
// Two sides, so each has its own input pair, range and Src and Mode words at 2 x side, as
// sourceLevel expects.
constexpr FbTemplate kSsrTemplate = FB_SizedTemplate(
    {.type = BLK_TYPE_SSR_OUT, .digitalOutputs = 1, .analogInputs = 2, .digitalInputs = 2,
     .longValues = kTwoRanges, .wordValues = {kZeros, 4}, .texts = kSsrTexts,
     .workWords = kOutStateWords});
constexpr FbTemplate kSOutTemplate = FB_SizedTemplate(
    {.type = BLK_TYPE_S_OUT, .digitalOutputs = 1, .digitalInputs = 2, .wordValues = {kZeros, 2},
     .texts = kSOutTexts});
constexpr FbTemplate kDOutTemplate = FB_SizedTemplate(
    {.type = BLK_TYPE_D_OUT, .digitalOutputs = 1, .digitalInputs = 4, .wordValues = {kZeros, 4},
     .texts = kDOutTexts});
constexpr FbTemplate kDigoutTemplate = FB_SizedTemplate(
    {.type = BLK_TYPE_DIGOUT, .digitalInputs = 6, .wordValues = {kZeros, 6}, .texts = kDigoutTexts});
constexpr FbTemplate kDInTemplate = FB_SizedTemplate(
    {.type = BLK_TYPE_D_IN, .digitalOutputs = 5, .wordValues = {kZeros, 4}, .texts = kDInTexts});
constexpr FbTemplate kDinputTemplate = FB_SizedTemplate(
    {.type = BLK_TYPE_DINPUT, .digitalOutputs = 12, .wordValues = {kZeros, 12},
     .texts = kDinputTexts});
// The LED inversions are word parameters, not word values; FB_LED_Run applies pending changes
// itself.
constexpr FbTemplate kLedTemplate = FB_SizedTemplate(
    {.type = BLK_TYPE_LED, .digitalInputs = 4, .wordParams = {kZeros, 4}, .texts = kLedTexts});

// Limits for every x0 and x100.
constexpr FwFloatLimit kRangeLimit{.min = -29999.0f, .max = 999999.0f, .attribute = 1};
constexpr FwFloatLimit kRangeLimits[] = {kRangeLimit, kRangeLimit, kRangeLimit, kRangeLimit};
constexpr FwShortLimit kFlag{.min = 0, .max = 1};
constexpr FwShortLimit kFlags[] = {kFlag, kFlag, kFlag, kFlag, kFlag, kFlag,
                                   kFlag, kFlag, kFlag, kFlag, kFlag, kFlag};
// Src and Mode are flags; Type runs from logic to 4..20.
constexpr FwShortLimit kOutWordLimits[] = {kFlag, kFlag, {.min = kTypeLogic, .max = kType4to20}};
constexpr FbLimitTable kOutLimits{.wordValues = kOutWordLimits, .longValues = {kRangeLimits, 2}};
constexpr FbLimitTable kOut4Limits{.wordValues = {kFlags, 2}, .longValues = {kRangeLimits, 2}};
constexpr FbLimitTable kSsrLimits{.wordValues = {kFlags, 4}, .longValues = kRangeLimits};
constexpr FbLimitTable kFlags2{.wordValues = {kFlags, 2}};
constexpr FbLimitTable kFlags4{.wordValues = {kFlags, 4}};
constexpr FbLimitTable kFlags6{.wordValues = {kFlags, 6}};
constexpr FbLimitTable kFlags12{.wordValues = kFlags};
constexpr FbLimitTable kLedLimits{.wordParams = {kFlags, 4}};

// Each list holds first and last block numbers of allowed places and ends with {0, 0}.
constexpr FbBlockRange kAt70[] = {{70, 70}, {0, 0}};
constexpr FbBlockRange kAt81[] = {{81, 81}, {0, 0}};
constexpr FbBlockRange kAt82[] = {{82, 82}, {0, 0}};
constexpr FbBlockRange kAt84[] = {{84, 84}, {0, 0}};
constexpr FbBlockRange kAt91[] = {{91, 91}, {0, 0}};
constexpr FbBlockRange kAt95[] = {{95, 95}, {0, 0}};
constexpr FbBlockRange kAt96[] = {{96, 96}, {0, 0}};
constexpr FbBlockRange kRelays[] = {{81, 82}, {84, 85}, {0, 0}};
constexpr FbBlockRange kSwitches[] = {{65, 74}, {81, 82}, {0, 0}};
constexpr FbBlockRange kDigitalOut[] = {{70, 70}, {74, 74}, {0, 0}};
constexpr FbBlockRange kDigitalIn[] = {{67, 69}, {71, 73}, {91, 91}, {0, 0}};

}  // namespace

// ---------------------------------------------------------------------------------------

void FB_OUT1_Run() { outRun(kOut1); }
// Each Run/Init pair hands its type's OutKind to the shared outRun and outInit.
void FB_OUT1_Init() { outInit(kOut1); }
void FB_OUT2_Run() { outRun(kOut2); }
void FB_OUT2_Init() { outInit(kOut2); }
void FB_OUT3_Run() { outRun(kOut3); }
void FB_OUT3_Init() { outInit(kOut3); }
void FB_OUT4_Run() { outRun(kOut4); }
void FB_OUT4_Init() { outInit(kOut4); }
void FB_REL_OUT_Run() { outRun(kRelOut); }
void FB_REL_OUT_Init() { outInit(kRelOut); }
void FB_SSR_OUT_Run() { outRun(kSsrOut); }
void FB_SSR_OUT_Init() { outInit(kSsrOut); }

void FB_S_OUT_Init() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  IO_TakeOverValues(L);
  // Clears id_err; the claim accepts either switch or SSR hardware.
  L.dout[0] = 0;
  IO_ClaimChannel(L.block, FW_IoClassPair(FW_CLASS_SWITCH, FW_CLASS_SSR), true);
}

void FB_S_OUT_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  const IoClaim c = IO_ClaimOf(L.block);
  // A missing claim or a class that does not match makes id_err 1.
  const bool ok = c && FW_IoClassMatches(c.channel->reportedClass, c.channel->expectedClass, true);
  L.dout[0] = ok ? 0 : 1;
  if (!c) return;
  uint8_t bytes[2] = {};
  if (ok) xorInputs(L, 2, bytes);
  // On a fault the bytes stay zero and are still written, so the outputs are driven off rather
  // than left at their last state.
  setLogic(c.channel->out, 2, bytes);
}

void FB_D_OUT_Init() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  IO_TakeOverValues(L);
  L.dout[0] = 0;
  IO_ClaimChannel(L.block, FW_CLASS_DO_4, true);
}

void FB_D_OUT_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  const IoClaim c = IO_ClaimOf(L.block);
  const bool ok = c && c.status() == 0 && c.channel->reportedClass == FW_CLASS_DO_4;
  L.dout[0] = ok ? 0 : 1;
  if (!c) return;
  FwIoOutput& out = c.channel->out;
  // Only boards 1 and 2 get new bytes, yet the new flag is raised on every board, so elsewhere the
  // current bytes are resent.
  if (c.boardIndex == 1 || c.boardIndex == 2) {
    uint8_t bytes[4] = {};
    if (ok) xorInputs(L, 4, bytes);
    std::copy(bytes, bytes + 4, out.logic);
  }
  out.logicNew = 1;
}

void FB_DIGOUT_Init() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  IO_TakeOverValues(L);
  const IoClaim c = IO_ClaimOf(L.block);
  // The claim is taken only when the block's place lies on the digital card.
  if (!c || c.board->type != FW_BOARD_DIGITAL_CARD) return;
  IO_ClaimChannel(L.block, FW_CLASS_DO_4, true);
  const uint8_t zeros[4] = {};
  setLogic(c.channel->out, 4, zeros);
}

void FB_DIGOUT_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  const IoClaim c = IO_ClaimOf(L.block);
  // DIGOUT has no id_err output, so every fault just skips the run and the last bytes stay.
  if (!c || c.board->type != FW_BOARD_DIGITAL_CARD || c.channel->reportedClass != FW_CLASS_DO_4) {
    return;
  }
  uint8_t bytes[4];
  xorInputs(L, 4, bytes);  // d 5 and d 6 have no output bit
  setLogic(c.channel->out, 4, bytes);
}

// D_IN: outputs id_err, z 1..z 4; word values Inv 1..Inv 4.
void FB_D_IN_Init() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  IO_TakeOverValues(L);
  // Clears z 1..z 4 but leaves id_err, which Run sets on its first pass.
  std::fill(L.dout + 1, L.dout + L.digitalOutputs, uint16_t{0});
  const IoClaim c = IO_ClaimOf(L.block);
  if (!c) return;
  // On board 0 only channel 0 takes two inputs; on the digital card channels 0..2 take four.
  if (c.boardIndex == 0) {
    if (c.channelIndex == 0) IO_Claim(c, FW_CLASS_DI_2, false);
  } else if (c.board->type == FW_BOARD_DIGITAL_CARD && c.channelIndex <= 2) {
    IO_Claim(c, FW_CLASS_DI_4, false);
  }
}

void FB_D_IN_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  const IoClaim c = IO_ClaimOf(L.block);
  unsigned inputs = 0;
  if (c && c.status() == 0) {
    const uint8_t reported = c.channel->reportedClass;
    if (c.boardIndex == 0) {
      // Bit count per place: board 0 channel 0 gives 2, channels 0 and 1 of boards 1 and 2 give 4,
      // channel 2 gives 2, anything else 0.
      inputs = c.channelIndex == 0 && reported == FW_CLASS_DI_2 ? 2 : 0;
    } else if (c.boardIndex <= 2 && reported == FW_CLASS_DI_4) {
      inputs = c.channelIndex <= 1 ? 4 : c.channelIndex == 2 ? 2 : 0;
    }
  }
  // A count of 0 covers a missing claim, a status fault and a wrong class alike.
  if (inputs == 0) {
    L.dout[0] = 1;
    return;
  }
  const FwIoChannel& ch = *c.channel;
  // Without valid input data the outputs and id_err keep their last values.
  if (!ch.din.valid) return;
  for (unsigned i = 0; i < inputs; ++i) L.dout[1 + i] = (ch.din.bits[i] != 0) != (L.wv[i] != 0) ? 1 : 0;
  L.dout[0] = 0;
}

// DINPUT: z 1, z 2 from board 0 channel 0; z 3..z 12 from board 1 channels 0..2 (4, 4, 2
// bits) when board 1 is the digital I/O card.
namespace {
struct DinputGroup {
  // first is the index of the group's first output and inversion word; count is its number of
  // bits.
  uint16_t board, channel, first, count;
  uint8_t cls;
};
constexpr DinputGroup kDinputGroups[] = {
    {0, 0, 0, 2, FW_CLASS_DI_2}, {1, 0, 2, 4, FW_CLASS_DI_4},
    {1, 1, 6, 4, FW_CLASS_DI_4}, {1, 2, 10, 2, FW_CLASS_DI_4}};
}  // namespace

void FB_DINPUT_Init() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  IO_TakeOverValues(L);
  std::fill(L.dout, L.dout + L.digitalOutputs, uint16_t{0});
  for (const DinputGroup& g : kDinputGroups) {
    FwIoBoard& board = g_fwIoBoards[g.board];
    // Board 1's groups apply only when it is the digital card; board 0's group is always claimed.
    if (g.board != 0 && board.type != FW_BOARD_DIGITAL_CARD) continue;
    // The claim is built from the table, not from the block's own place, so one DINPUT block holds
    // all four channels.
    IO_Claim(IoClaim{&board, &board.channel[g.channel], g.board, g.channel}, g.cls, false);
  }
}

void FB_DINPUT_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  for (const DinputGroup& g : kDinputGroups) {
    const FwIoBoard& board = g_fwIoBoards[g.board];
    if (g.board != 0 && board.type != FW_BOARD_DIGITAL_CARD) continue;
    const FwIoChannel& ch = board.channel[g.channel];
    // A group with a wrong class or invalid data keeps its outputs; DINPUT has no id_err to report
    // it.
    if (ch.reportedClass != g.cls || !ch.din.valid) continue;
    for (unsigned i = 0; i < g.count; ++i) {
      L.dout[g.first + i] = (ch.din.bits[i] != 0) != (L.wv[g.first + i] != 0) ? 1 : 0;
    }
  }
}

void FB_LED_Init() {}

void FB_LED_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  for (int i = 1; i <= 4; ++i) {
    const bool on = (IO_Din(L, i - 1) != 0) != (L.wp[i - 1] != 0);
    // Input i xor parameter i picks indicator 2 + i; on passes 15 + i and 1, off passes 11 and 0.
    FW_IoSetIndicator(2 + i, on ? 15 + i : 11, on ? 1 : 0);
  }
  // Pending word parameters are applied after the indicators are set, so a changed inversion shows
  // at the next run.
  FB_ApplyPendingWords(L.block);
}

bool BLK_RegisterOutputTypes() {
  // Each row ties a template, its handlers and limits to the block numbers its range list allows;
  // SSR_OUT and S_OUT share the same places.
  static constexpr BlkFixedTypeRow kRows[] = {
      {{&kOut1Template, FB_OUT1_Run, FB_OUT1_Init, FB_StandardParam, &kOutLimits, 1}, kAt81, 103},
      {{&kOut2Template, FB_OUT2_Run, FB_OUT2_Init, FB_StandardParam, &kOutLimits, 1}, kAt82, 104},
      {{&kOut3Template, FB_OUT3_Run, FB_OUT3_Init, FB_StandardParam, &kOutLimits, 1}, kAt70, 105},
      {{&kOut4Template, FB_OUT4_Run, FB_OUT4_Init, FB_StandardParam, &kOut4Limits, 1}, kAt84, 106},
      {{&kRelTemplate, FB_REL_OUT_Run, FB_REL_OUT_Init, FB_StandardParam, &kOut4Limits, 1}, kRelays, 107},
      {{&kSsrTemplate, FB_SSR_OUT_Run, FB_SSR_OUT_Init, FB_StandardParam, &kSsrLimits, 2}, kSwitches, 106},
      {{&kSOutTemplate, FB_S_OUT_Run, FB_S_OUT_Init, FB_StandardParam, &kFlags2, 1}, kSwitches, 108},
      {{&kDOutTemplate, FB_D_OUT_Run, FB_D_OUT_Init, FB_StandardParam, &kFlags4, 1}, kDigitalOut, 105},
      {{&kDigoutTemplate, FB_DIGOUT_Run, FB_DIGOUT_Init, FB_StandardParam, &kFlags6, 1}, kAt95, 108},
      {{&kDInTemplate, FB_D_IN_Run, FB_D_IN_Init, FB_StandardParam, &kFlags4, 1}, kDigitalIn, 6},
      {{&kDinputTemplate, FB_DINPUT_Run, FB_DINPUT_Init, FB_StandardParam, &kFlags12, 1}, kAt91, 6},
      {{&kLedTemplate, FB_LED_Run, FB_LED_Init, FB_StandardParam, &kLedLimits, 1}, kAt96, 101},
  };
  return BLK_RegisterFixedPlaceTypes(kRows);
}
