// AND_2, OR_2 and CMP, and the family's rows.
#include "blocks/block_family.h"
#include "blocks/profinet/pn_internal.h"
#include "blocks/profinet/profinet.h"
#include "runtime/fb_param.h"
#include "runtime/fb_store.h"

namespace {

constexpr const char* kAnd2Texts[] = {"AND_2"};
constexpr const char* kOr2Texts[] = {"OR_2"};
constexpr const char* kCmpTexts[] = {"CMP"};
constexpr float kCmpFloats[] = {0.0f};           // X2
constexpr uint16_t kCmpWords[] = {CMP_GT};       // Mode

constexpr FbTemplate kAnd2Template = FB_SizedTemplate(
    {.type = BLK_TYPE_AND_2, .digitalOutputs = 1, .digitalInputs = 2, .texts = kAnd2Texts});
constexpr FbTemplate kOr2Template = FB_SizedTemplate(
    {.type = BLK_TYPE_OR_2, .digitalOutputs = 1, .digitalInputs = 2, .texts = kOr2Texts});
constexpr FbTemplate kCmpTemplate = FB_SizedTemplate(
    {.type = BLK_TYPE_CMP, .digitalOutputs = 1, .analogInputs = 2, .floatParams = kCmpFloats,
     .wordParams = kCmpWords, .texts = kCmpTexts});

constexpr FwFloatLimit kCmpX2[] = {{.min = -29999.0f, .max = 999999.0f, .attribute = 3}};
constexpr FwShortLimit kCmpMode[] = {{.min = CMP_GT, .max = CMP_NE}};
constexpr FbLimitTable kCmpLimits{.wordParams = kCmpMode, .floatParams = kCmpX2};

// Only a cold start clears the output; any other start-up pass leaves it as it was.
void resetGateOnColdStart(const FbLayout& L) {
  if (BLK_ColdStart()) L.dout[0] = 0;
}

// Mode is limited to CMP_GT..CMP_NE, so the default case serves CMP_NE. A NaN operand makes every
// mode false except CMP_NE, which gives true. Example: a = 3, b = 3 gives true for CMP_GE and
// false for CMP_GT.
bool compare(uint16_t mode, float a, float b) {
  switch (mode) {
    case CMP_GT: return a > b;
    case CMP_GE: return a >= b;
    case CMP_LT: return a < b;
    case CMP_LE: return a <= b;
    case CMP_EQ: return a == b;
    default: return a != b;
  }
}

}  // namespace

void FB_AND_2_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  // A bitwise AND of the two words is the logical AND while both words are 0 or 1.
  L.dout[0] = BLK_DigitalIn(L, 0) & BLK_DigitalIn(L, 1);
}

// An unconnected input reads the word 1, so that it does not block the AND.
void FB_AND_2_Init() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  for (unsigned i = 0; i < 2; ++i) {
    if (!BLK_DigitalWired(L, i)) L.di[i] = FB_REF_ONE;
  }
  resetGateOnColdStart(L);
}

void FB_OR_2_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  L.dout[0] = BLK_DigitalIn(L, 0) | BLK_DigitalIn(L, 1);
}

void FB_OR_2_Init() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  resetGateOnColdStart(L);
}

// X 1 against X 2, or against the parameter X2 while X 2 is unconnected.
void FB_CMP_Run() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  // Example: X 2 unconnected, parameter X2 = 5, X 1 = 7, Mode CMP_GT gives 7 > 5, so the output is
  // 1.
  const float b = BLK_AnalogWired(L, 1) ? BLK_AnalogIn(L, 1) : L.fp[0].get();
  L.dout[0] = compare(L.wp[0], BLK_AnalogIn(L, 0), b) ? 1 : 0;
  // Pending parameter writes are applied only after this run's comparison, so a new X2 or Mode
  // takes part from the next run on.
  FB_ApplyPendingFloats(L.block);
  FB_ApplyPendingWords(L.block);
}

void FB_CMP_Init() {
  FbLayout L;
  if (!FB_CurrentLayout(&L)) return;
  resetGateOnColdStart(L);
}

namespace pn {

bool registerGateTypes() {
  // AND_2 and OR_2 have no parameters and refuse every parameter request. CMP goes through the
  // standard handler, checked against kCmpLimits.
  static constexpr BlkTypeRow kRows[] = {
      {&kAnd2Template, FB_AND_2_Run, FB_AND_2_Init, BLK_RefuseParams, nullptr, 1},
      {&kCmpTemplate, FB_CMP_Run, FB_CMP_Init, FB_StandardParam, &kCmpLimits, 1},
      {&kOr2Template, FB_OR_2_Run, FB_OR_2_Init, BLK_RefuseParams, nullptr, 1},
  };
  return BLK_RegisterTimeGroupTypes(kRows);
}

}  // namespace pn

bool BLK_RegisterProfinetTypes() {
  // The `&=` lets every later registration still run after one is refused. The result is false if
  // any one of them fails.
  bool entered = pn::registerGateTypes();
  entered &= pn::registerReadType();
  entered &= pn::registerWriteType();
  entered &= pn::registerServType();
  return entered;
}
