/*
 * Runs the VALARM alarm collector blocks. Each run moves the block's eight alarm states, hands out
 * arrival numbers from the shared counter in g_opUi.alarms and counts the alarms that were
 * acknowledged or became inactive. Only the block recorded as the last alarm block renumbers the
 * alarms and sets the status icon, so that work is done once, on that block's run. Init fills the
 * collector's slot table and must run before the slots can be renumbered. The parameter handler
 * takes the eight word values and, with a whole configuration, copies the pending tag over the
 * tag.
 */
#include "opui/op_valarm.h"

#include <cstring>

#include "blocks/block_family.h"
#include "opui/op_display.h"
#include "opui/op_state.h"
#include "runtime/fb_blockdata.h"
#include "runtime/fb_param.h"
#include "runtime/fb_types.h"

namespace {

// --- Type row ---------------------------------------------------------------------------------

constexpr const char* kTexts[] = {"VALARM", "VALARM"};
constexpr uint16_t kWordValues[OP_ALARM_INPUTS] = {};
constexpr FbTemplate kTemplate = FB_SizedTemplate(FbTemplate{
    .type = BLK_TYPE_VALARM, .analogOutputs = 1, .digitalOutputs = OP_ALARM_INPUTS,
    .analogInputs = OP_ALARM_TEXT_LISTS, .digitalInputs = OP_ALARM_INPUTS + 1,
    .wordValues = kWordValues, .texts = kTexts, .workWords = BLK_WorkWordsOf<ValarmState>()});

// Each of the eight word values is limited to 0 or 1.
constexpr FwShortLimit kWord{0, 1};
constexpr FwShortLimit kWordLimits[OP_ALARM_INPUTS] = {kWord, kWord, kWord, kWord,
                                                       kWord, kWord, kWord, kWord};
constexpr FbLimitTable kLimits{.wordValues = kWordLimits};
// The fixed block numbers this type may occupy: 41 to 46.
constexpr FbBlockRange kBlocks[] = {
    {OP_ALARM_FIRST_BLOCK, OP_ALARM_FIRST_BLOCK + OP_ALARM_SLOTS - 1}, {0, 0}};
constexpr uint16_t kWeight = 2;

// A request with this id is refused with FB_ERR_LIMITS.
constexpr int16_t kIdNoLongValue = FB_ID_LONG_VALUE;   // VALARM has no 4-byte values

// Null when there is no current layout, when it is of another type, or when it has too few work
// words for a ValarmState.
ValarmState* currentState(FbLayout& L) {
  if (!FB_CurrentLayout(&L) || L.type != BLK_TYPE_VALARM || L.workWords < BLK_WorkWordsOf<ValarmState>()) {
    return nullptr;
  }
  return &BLK_WorkState<ValarmState>(L);
}

// Block 43 gives slot 2; block 40 or 47 gives -1.
int slotOf(uint16_t block) {
  const int i = block - OP_ALARM_FIRST_BLOCK;
  return i >= 0 && i < OP_ALARM_SLOTS ? i : -1;
}

// The numbers of the alarms that are not inactive become 1, 2, ... in their old order; the
// inactive ones lose theirs. The counter is then the next free number.
void renumber() {
  struct Numbered {
    uint8_t* number;
    uint8_t old;
  };
  // Room for every input of every slot (6 × 8 = 48), so the list cannot overflow.
  Numbered list[OP_ALARM_SLOTS * OP_ALARM_INPUTS];
  int n = 0;
  for (ValarmState* s : g_opUi.alarms.slot) {
    if (!s) continue;
    for (int k = 0; k < OP_ALARM_INPUTS; ++k) {
      if (s->state[k] == OP_ALARM_NONE) {
        s->number[k] = 0;
      } else if (s->number[k]) {
        // Insertion in the order of the old numbers.
        int at = n++;
        // Equal old numbers keep their scan order. For example, old numbers 3, 1 and 5 become 2, 1
        // and 3, and the counter becomes 4.
        while (at > 0 && list[at - 1].old > s->number[k]) {
          list[at] = list[at - 1];
          --at;
        }
        list[at] = {&s->number[k], s->number[k]};
      }
    }
  }
  for (int i = 0; i < n; ++i) *list[i].number = static_cast<uint8_t>(i + 1);
  g_opUi.alarms.counter = static_cast<uint8_t>(n + 1);
  // The renumbering has used up the acknowledgements that called for it.
  g_opUi.alarms.acknowledged = 0;
}

// The indication of all slots: the blinking of an alarm not yet acknowledged, the steady
// icon of acknowledged ones.
void indicate() {
  OpAlarmCollector& a = g_opUi.alarms;
  bool unacknowledged = false, acknowledged = false, present = false;
  for (const ValarmState* s : a.slot) {
    if (!s) continue;
    for (uint8_t st : s->state) {
      unacknowledged |= st == OP_ALARM_ACTIVE || st == OP_ALARM_GONE;
      acknowledged |= st == OP_ALARM_ACKED;
      present |= st != OP_ALARM_NONE;
    }
  }
  a.unacknowledged = unacknowledged ? 1 : 0;
  a.present = present ? 1 : 0;
  if (unacknowledged) {
    // The phase counts 0 to 7, and the icon is lit in phases 0 to 3. From phase 3 the icon goes
    // dark at 4.
    a.blinkPhase = static_cast<uint8_t>((a.blinkPhase + 1) % OP_ALARM_BLINK_PHASES);
    g_opUi.statusIcon.request = 1;
    g_opUi.statusIcon.lit = a.blinkPhase < OP_ALARM_BLINK_PHASES / 2 ? 1 : 0;
  } else {
    // The blink starts again from phase 0 at the next unacknowledged alarm.
    a.blinkPhase = 0;
    g_opUi.statusIcon.request = acknowledged ? 1 : 0;
    g_opUi.statusIcon.lit = acknowledged ? 1 : 0;
  }
  // An alarm that waits for its acknowledgement keeps the display awake.
  OpAlarmDisplayFlags[0] = a.unacknowledged;
}

}  // namespace

// Blocks outside 41 to 46 are rejected before the block lookup.
ValarmState* OP_AlarmStateOf(uint16_t block) {
  if (slotOf(block) < 0) return nullptr;
  return BLK_StateOf<ValarmState>(block, BLK_TYPE_VALARM);
}

void FB_VALARM_Init() {
  FbLayout L;
  ValarmState* s = currentState(L);
  if (!s) return;
  OpAlarmCollector& a = g_opUi.alarms;
  BLK_TakeOverWordValues(L);
  // The slot table and the last alarm block, from the blocks the engineering holds.
  uint16_t last = 0;
  // last ends as the highest block from 41 to 46 that holds a VALARM.
  for (int i = 0; i < OP_ALARM_SLOTS; ++i) {
    const uint16_t block = static_cast<uint16_t>(OP_ALARM_FIRST_BLOCK + i);
    a.slot[i] = OP_AlarmStateOf(block);
    if (a.slot[i]) last = block;
  }
  // The pending copy of the tag starts as the tag.
  std::memcpy(L.text + (VALARM_TEXT_PENDING - 1) * FB_TEXT_LEN, L.text + (VALARM_TEXT_TAG - 1) * FB_TEXT_LEN,
              FB_TEXT_LEN);
  *s = ValarmState{};
  // The state was just zeroed, so the page record's type is written again.
  s->header.type = BLK_TYPE_VALARM;
  s->lastBlock = last;
  for (int i = 0; i < OP_ALARM_TEXT_LISTS; ++i) {
    uint16_t source = 0, output = 0;
    // Only the source block is kept; 0 means that text input is unwired.
    FB_GetInputSource(L.block, static_cast<uint16_t>(VALARM_IN_TEXT1 + i), &source, &output);
    s->textBlock[i] = source;
  }
  // Arrival numbers start again from 1.
  a.counter = 1;
  a.acknowledged = 0;
  for (unsigned k = 0; k < L.digitalOutputs; ++k) L.dout[k] = 0;
  L.ao[VALARM_OUT_BLOCK - 1] = static_cast<float>(L.block);
  // Makes the work state this block's page record.
  g_fbStore.list[L.block].pageData = &s->header;
}

void FB_VALARM_Run() {
  FbLayout L;
  ValarmState* s = currentState(L);
  if (!s) return;
  OpAlarmCollector& a = g_opUi.alarms;
  // The acknowledge input is digital input 9, index 8.
  const bool ack = BLK_DigitalIn(L, VALARM_IN_ACK - 1) != 0;
  s->ackHeld = ack ? 1 : 0;
  for (int k = 0; k < OP_ALARM_INPUTS; ++k) {
    const bool in = BLK_DigitalIn(L, static_cast<unsigned>(k)) != 0;
    const uint8_t before = s->state[k];
    uint8_t& st = s->state[k];
    // While acknowledge is held, a set input becomes ACKED and a clear one NONE. Otherwise a
    // rising input becomes ACTIVE, and a fall turns ACTIVE into GONE and ACKED into NONE.
    if (ack) {
      st = in ? OP_ALARM_ACKED : OP_ALARM_NONE;
    } else if (in && (st == OP_ALARM_NONE || st == OP_ALARM_GONE)) {
      st = OP_ALARM_ACTIVE;
    } else if (!in && st == OP_ALARM_ACTIVE) {
      st = OP_ALARM_GONE;
    } else if (!in && st == OP_ALARM_ACKED) {
      st = OP_ALARM_NONE;
    }
    // The page acknowledged the alarm itself: counted here.
    if (s->ackRequest[k]) {
      s->ackRequest[k] = 0;
      if (a.acknowledged < 0xFF) ++a.acknowledged;
    }
    if (before == OP_ALARM_NONE && st != OP_ALARM_NONE) {
      s->number[k] = a.counter;
      // The counter stops at 57, so later arrivals all get 57 until a renumbering.
      if (a.counter < OP_ALARM_MAX_NUMBER) ++a.counter;
    } else if (before != OP_ALARM_NONE && st == OP_ALARM_NONE) {
      // An alarm that became inactive frees its number; the next renumbering closes the gap.
      if (a.acknowledged < 0xFF) ++a.acknowledged;
    }
    // Bit 0 of the state is set for ACTIVE (1) and GONE (3), and clear for ACKED (2) and NONE (0).
    L.dout[k] = st & 1u;
  }
  if (L.block == s->lastBlock) {
    if (a.acknowledged) renumber();
    indicate();
  }
  // The count of numbers handed out: a counter of 4 gives 3 rows.
  s->numbered = static_cast<uint16_t>(a.counter - 1);
}

uint8_t FB_VALARM_Param(FbParamRequest* request, uint16_t* badIndex) {
  if (badIndex) *badIndex = 0;
  const uint16_t block = request->block();
  const int16_t id = request->id();
  if (id >= FB_ID_WORD_VALUE && id < FB_ID_WORD_VALUE + OP_ALARM_INPUTS) {
    const uint8_t r = FB_ParamWordValue(block, static_cast<uint16_t>(id - FB_ID_WORD_VALUE),
                                        request->u16(FB_REQUEST_VALUE));
    // The single word value is reported as index 1.
    if (r == FB_ERR_LIMITS && badIndex) *badIndex = 1;
    return r;
  }
  if (id == kIdNoLongValue) return FB_ERR_LIMITS;
  if (id == FB_ID_WHOLE_SET) return FB_CheckRequestHeader(request, 1, 0);
  // The tag is copied only after all values were taken without error.
  if (id == FB_ID_ALL_VALUES) {
    const uint8_t r = FB_ParamAllValues(request, badIndex);
    if (r != FB_OK) return r;
    // The whole configuration also takes the tag as written over.
    char* tag = nullptr;
    char* pending = nullptr;
    if (FB_GetTextParamPtr(block, VALARM_TEXT_TAG, &tag) && FB_GetTextParamPtr(block, VALARM_TEXT_PENDING, &pending)) {
      std::memcpy(tag, pending, FB_TEXT_LEN);
    }
    return FB_OK;
  }
  return FB_ERR_UNKNOWN_ID;
}

bool OP_RegisterAlarmTypes() {
  static constexpr BlkFixedTypeRow kRows[] = {
      {{&kTemplate, FB_VALARM_Run, FB_VALARM_Init, FB_VALARM_Param, &kLimits, kWeight},
       kBlocks, OP_ALARM_FIRST_BLOCK},
  };
  return BLK_RegisterFixedPlaceTypes(kRows);
}
