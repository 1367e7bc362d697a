// VBAR: two values with adjustable settings, and two bars with up to two marks each.
#include <bit>

#include "blocks/visual/visual_internal.h"
#include "runtime/fw_numeric.h"

using vis::kDispLimit;
using vis::kDpLimit;
using vis::kValueLimit;

namespace {

// Text 0 is the tag; for value i, text 1 + 2i is its name and 2 + 2i its unit, as FB_VBAR_Init
// copies them.
constexpr const char* kTexts[] = {"VBAR", "Name_1", "Unit_1", "Name_2", "Unit_2"};
// The two float parameters hold the values set for X1 and X2; refreshFromParams copies them to
// outputs 0 and 1 and to the operator values.
constexpr float kFloats[] = {0.0f, 0.0f};
// "X3   0", "X3 100", "X3 mid", "X4   0", "X4 100", "X4 mid" as the floats they hold.
constexpr uint32_t kLongs[] = {std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(100.0f),
                               std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(0.0f),
                               std::bit_cast<uint32_t>(100.0f), std::bit_cast<uint32_t>(0.0f)};
// Disp 1, Disp 2, Dp 1, Dp 2, Typ.
constexpr uint16_t kValues[] = {1, 1, 0, 0, 0};
constexpr FbTemplate kTemplate = FB_SizedTemplate(
    {.type = BLK_TYPE_VBAR, .analogOutputs = 3, .analogInputs = 8, .digitalInputs = 3,
     .floatParams = kFloats, .longValues = kLongs, .wordValues = kValues, .texts = kTexts,
     .workWords = BLK_WorkWordsOf<VbarPage>()});

// Positions in the word values: Disp i at 0 + i, Dp i at 2 + i, Typ at 4.
enum : unsigned { kDisp = 0, kDp = 2, kTyp = 4 };

// The limit of float parameter i takes its attribute from the template's Dp i word value, so it is
// fixed when the table is built and does not follow a later Dp.
constexpr FwFloatLimit yLimit(unsigned i) {
  FwFloatLimit r = kValueLimit;
  r.attribute = vis::wordValueWord(kTemplate, kDp + i);
  return r;
}
constexpr FwFloatLimit kFloatLimits[] = {yLimit(0), yLimit(1)};
constexpr FwFloatLimit kLongLimits[] = {kValueLimit, kValueLimit, kValueLimit,
                                        kValueLimit, kValueLimit, kValueLimit};
constexpr FwShortLimit kValueLimits[] = {kDispLimit, kDispLimit, kDpLimit, kDpLimit,
                                         {.min = 0, .max = 1}};
constexpr FbLimitTable kLimits{
    .floatParams = kFloatLimits, .wordValues = kValueLimits, .longValues = kLongLimits};

// Long values store float bit patterns; value 3i is bar i's start, 3i + 1 its end, 3i + 2 its
// middle.
float longValue(const FbLayout& L, unsigned k) { return std::bit_cast<float>(L.lv[k].get()); }

void refreshFromParams(const FbLayout& L, VbarPage& p) {
  for (unsigned i = 0; i < 2; ++i) {
    L.ao[i] = L.fp[i].get();
    p.op[i].value = L.fp[i].get();
  }
}

}  // namespace

void FB_VBAR_Init() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  // The word and long values are taken over before the page reads them below, so the page starts
  // from the current Disp, Dp, Typ and bar settings.
  BLK_TakeOverWordValues(L);
  vis::takeOverLongValues(L);
  VbarPage& p = BLK_WorkState<VbarPage>(L);
  p = VbarPage{};
  vis::initHeader(p.header, L, BLK_TYPE_VBAR, VBAR_DI_HIDE, VBAR_DI_LOCK, &p);
  vis::copyText(p.title, L, 0);
  for (unsigned i = 0; i < 2; ++i) {
    vis::copyShortText(p.name[i], L, 1 + 2 * i);
    vis::copyShortText(p.unit[i], L, 2 + 2 * i);
    const uint8_t dp = vis::recordByte(L.wv[kDp + i]), disp = vis::recordByte(L.wv[kDisp + i]);
    VbarValue& x = p.x[i];
    x.value = FW_ClampValue(BLK_AnalogIn(L, VBAR_AI_X1 + i));
    x.min = VIS_VALUE_MIN;
    x.max = VIS_VALUE_MAX;
    x.dp = dp;
    x.disp = disp;
    VbarBar& b = p.bar[i];
    b.value = FW_ClampValue(BLK_AnalogIn(L, VBAR_AI_BAR1 + i));
    b.start = longValue(L, 3 * i);
    b.end = longValue(L, 3 * i + 1);
    b.middle = longValue(L, 3 * i + 2);
    b.form = 3;
    VbarOperator& o = p.op[i];
    o.dp = dp;
    o.disp = disp;
    vis::takeRange(L.block, static_cast<uint16_t>(VBAR_AI_X1 + i + 1), kFloatLimits[i],
                   p.allpLow[i], p.allpHigh[i], o.min, o.max);
  }
  p.typ = L.wv[kTyp];
  // Every mark starts as not shown; Run writes a mark only while its input is wired.
  for (FbF32& m : p.mark) m = VIS_NO_MARK;
  // Seeding with the current input keeps a store input that is already high at start from counting
  // as a rising edge in the first run.
  p.lastStore = BLK_DigitalIn(L, VBAR_DI_STORE);
  refreshFromParams(L, p);
  L.ao[VBAR_AO_BLNO] = static_cast<float>(L.block);
}

void FB_VBAR_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  VbarPage& p = BLK_WorkState<VbarPage>(L);
  vis::runHeader(p.header, L, VBAR_DI_HIDE, VBAR_DI_LOCK);
  for (unsigned i = 0; i < 2; ++i) {
    p.x[i].value = FW_ClampValue(BLK_AnalogIn(L, VBAR_AI_X1 + i));
    p.bar[i].value = FW_ClampValue(BLK_AnalogIn(L, VBAR_AI_BAR1 + i));
    vis::refreshRange(p.allpLow[i], p.allpHigh[i], p.op[i].min, p.op[i].max);
  }
  // An unwired mark input keeps "not shown".
  for (unsigned m = 0; m < 4; ++m) {
    if (BLK_AnalogWired(L, VBAR_AI_MARK11 + m)) {
      p.mark[m] = FW_ClampValue(BLK_AnalogIn(L, VBAR_AI_MARK11 + m));
    }
  }
  // On a rising store edge the present X1 and X2 inputs are written as the two float parameters.
  if (vis::risingEdge(p.lastStore, BLK_DigitalIn(L, VBAR_DI_STORE))) {
    for (unsigned i = 0; i < 2; ++i) vis::takeFloatParam(L, i, BLK_AnalogIn(L, VBAR_AI_X1 + i));
  }
  for (unsigned i = 0; i < 2; ++i) {
    VbarOperator& o = p.op[i];
    if (!o.changed) continue;
    o.changed = 0;
    // A refused operator value falls back to the stored parameter, so the page never keeps a value
    // that was not accepted.
    if (!vis::takeFloatParam(L, i, o.value.get())) o.value = L.fp[i].get();
  }
  // Outputs and operator values follow the parameters only once pending floats were saved.
  if (FB_ApplyPendingFloats(L.block) == FB_APPLY_SAVED) refreshFromParams(L, p);
}

namespace vis {

bool registerVbarType() {
  static constexpr BlkTypeRow kRows[] = {
      {&kTemplate, FB_VBAR_Run, FB_VBAR_Init, FB_StandardParam, &kLimits, 3},
  };
  return BLK_RegisterTimeGroupTypes(kRows);
}

}  // namespace vis
