/*
 * Keeps the block-type table, the two word heaps and the block list. FB_CreateInstance builds each
 * block's instance and wiring record from its type's template, appends them to the heaps and
 * records pointers to both in the list. FB_GetLayout finds an instance's groups by walking the
 * count word in front of each group, with a per-block memo of the last walk; the slot lookups and
 * output handles are built on it. FB_ResolveConnections needs every block created first, because
 * it turns each wiring pair into the heap offset of another block's output. FB_ClearStore resets
 * the fills, the list, the memo and the schedule and parameter state that name blocks by number;
 * it runs at static initialization and through the state reset.
 */
#include "runtime/fb_store.h"

#include <algorithm>

#include "base/state_reset.h"
#include "runtime/fb_param.h"
#include "runtime/fb_schedule.h"
#include "runtime/fw_clock.h"

FbStore g_fbStore{};
const float g_fbUnconnectedFloat = 0.0f;
const uint16_t g_fbUnconnectedWord = 0;

const FbBlockRange FB_COMMON_BLOCK_RANGES[] = {{100, FB_MAX_BLOCK}, {0, 0}};

FbTypeRecord g_fbTypes[FB_TYPE_COUNT];

namespace {

// Copies the value's bytes into two words at any 16-bit boundary, so no float or uint32_t is
// stored through a misaligned pointer.
void writeF32(uint16_t* at, float f) { std::memcpy(at, &f, sizeof f); }
void writeU32(uint16_t* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Type table

FbTypeRecord FB_TypeFromTemplate(const FbTemplate* tmpl, FbRunHandler run, FbInitHandler init,
                                 FbParamHandler param, const FbLimitTable* limits,
                                 const FbBlockRange* permitted, uint16_t fixedPlaceId,
                                 uint16_t weight, uint16_t group) {
  FbTypeRecord r;
  r.run = run;
  r.init = init;
  r.param = param;
  r.tmpl = tmpl;
  r.limits = limits;
  if (tmpl) {
    r.analogInputs = tmpl->analogInputs;
    r.digitalInputs = tmpl->digitalInputs;
    r.analogOutputs = tmpl->analogOutputs;
    r.digitalOutputs = tmpl->digitalOutputs;
    // The counts are narrowed to 16 bits; FB_RegisterType compares them with the untruncated span
    // sizes, so a group of more than 65535 entries is refused there.
    r.floatParams = static_cast<uint16_t>(tmpl->floatParams.size());
    r.wordParams = static_cast<uint16_t>(tmpl->wordParams.size());
    r.longValues = static_cast<uint16_t>(tmpl->longValues.size());
    r.wordValues = static_cast<uint16_t>(tmpl->wordValues.size());
    r.texts = static_cast<uint16_t>(tmpl->texts.size());
  }
  r.permitted = permitted;
  r.fixedPlaceId = fixedPlaceId;
  r.weight = weight;
  r.group = group;
  return r;
}

uint8_t FB_RegisterType(uint16_t type, const FbTypeRecord& r) {
  if (type >= FB_TYPE_COUNT) return FB_ERR_UNKNOWN_ID;
  if (const FbTemplate* t = r.tmpl) {
    const bool countsAgree =
        t->type == type && t->analogInputs == r.analogInputs &&
        t->digitalInputs == r.digitalInputs && t->analogOutputs == r.analogOutputs &&
        t->digitalOutputs == r.digitalOutputs && t->floatParams.size() == r.floatParams &&
        t->wordParams.size() == r.wordParams && t->longValues.size() == r.longValues &&
        t->wordValues.size() == r.wordValues && t->texts.size() == r.texts;
    // Only a size equal to the layout words plus the work words passes, which is exactly what
    // FB_SizedTemplate produces; FB_CreateInstance relies on this to end its writes at the
    // instance's last word.
    if (!countsAgree || FB_LayoutWords(*t) + t->workWords != t->size) return FB_ERR_UNKNOWN_ID;
    for (const char* text : t->texts) {
      // FB_CreateInstance calls strlen on every text, so a null text is refused here.
      if (!text || std::strlen(text) > FB_TEXT_LEN) return FB_ERR_UNKNOWN_ID;
    }
  }
  const FbTypeRecord& taken = g_fbTypes[type];
  // The defaulted == compares every member, handlers and pointers included, so the same
  // registration run twice passes while a different row for a taken number is refused and the old
  // row stays.
  if (taken.run && !(taken == r)) return FB_ERR_NOT_NOW;
  g_fbTypes[type] = r;
  return FB_OK;
}

void FB_ClearTypeTable() { std::fill(std::begin(g_fbTypes), std::end(g_fbTypes), FbTypeRecord{}); }

// ---------------------------------------------------------------------------------------
// Heaps and block list

namespace {
void ClearLayoutMemo();
}  // namespace

void FB_ClearStore() {
  std::fill(std::begin(g_fbStore.instanceHeap), std::end(g_fbStore.instanceHeap), 0);
  std::fill(std::begin(g_fbStore.wiringHeap), std::end(g_fbStore.wiringHeap), 0);
  // The instance heap starts at word 1, so word 0 is never part of an instance and handle 0 can
  // only mean the unconnected value.
  g_fbStore.instanceFill = 1;
  g_fbStore.wiringFill = 0;
  g_fbStore.instanceFillAfterBlocks = 1;
  g_fbStore.paramListWords = 0;
  std::fill(std::begin(g_fbStore.list), std::end(g_fbStore.list), FbBlockListEntry{});
  // The memo describes instances in the heap just cleared, so it is cleared with it.
  ClearLayoutMemo();
  g_fbStore.currentBlock = 0;
  // Chains, page lists and pending flags name blocks by number: they go with the blocks.
  FB_ClearSchedule();
  FB_ClearParamState();
  // So does the mark that a clock-timer block is present.
  g_fwClockTimerPresent = 0;
}

namespace {
// The store starts cleared, so that a program that never loads an engineering sees
// consistent fills.
struct StoreInit {
  StoreInit() { FB_ClearStore(); }
} g_storeInit;
}  // namespace

uint16_t* FB_GetInstance(uint32_t block) {
  // Block 0 passes the range check, but FB_CreateInstance never fills entry 0, so it reads as
  // null.
  return block <= FB_MAX_BLOCK ? g_fbStore.list[block].instance : nullptr;
}

uint16_t* FB_GetWiring(uint32_t block) {
  return block <= FB_MAX_BLOCK ? g_fbStore.list[block].wiring : nullptr;
}

uint8_t FB_CreateInstance(uint16_t type, uint16_t block) {
  if (block == 0 || block > FB_MAX_BLOCK) return FB_ERR_NO_BLOCK;
  const FbTypeRecord* rec = FB_GetType(type);
  if (!rec || !rec->tmpl) return FB_ERR_UNKNOWN_ID;
  FbBlockListEntry& entry = g_fbStore.list[block];
  if (entry.instance) return FB_ERR_NOT_NOW;

  const FbTemplate& t = *rec->tmpl;
  // A wiring record holds four header words, two count words and two words per input pair. For
  // example, 2 analog and 1 digital inputs give 2 * (2 + 1 + 3) = 12 words.
  const uint32_t wiringWords = 2u * (t.analogInputs + t.digitalInputs + 3u);
  // The parameter list's words count against the instance heap. The strict comparison on the
  // wiring heap keeps one word free for the terminating zero written after the record.
  if (g_fbStore.instanceFill + g_fbStore.paramListWords + t.size >= FB_INSTANCE_HEAP_WORDS ||
      g_fbStore.wiringFill + wiringWords >= FB_WIRING_HEAP_WORDS) {
    return FB_ERR_NO_ROOM;
  }

  uint16_t* inst = &g_fbStore.instanceHeap[g_fbStore.instanceFill];
  std::fill(inst, inst + t.size, 0);
  g_fbStore.instanceFill += t.size;
  entry.instance = inst;

  // Header and the four I/O groups: values and references stay zero (a zero reference
  // is the shared unconnected value until the connections are resolved).
  uint16_t* p = inst;
  *p++ = block;
  *p++ = t.size;
  *p++ = t.type;
  *p++ = 0;  // time group: taken from the wiring record when the engineering is loaded
  *p = t.analogOutputs;
  // Skips the count word and two words per analog output; outputs stay zero.
  p += 1 + 2 * t.analogOutputs;
  *p = t.digitalOutputs;
  p += 1 + t.digitalOutputs;
  *p = t.analogInputs;
  p += 1 + 2 * t.analogInputs;
  *p = t.digitalInputs;
  // Digital input references are 32-bit handles too, so they take two words each, like the analog
  // ones.
  p += 1 + 2 * t.digitalInputs;

  // Parameter groups: count, defaults as current values, the same defaults as pending.
  const auto nF = static_cast<uint16_t>(t.floatParams.size());
  *p++ = nF;
  // The defaults are written twice: current values, then pending ones. This gives the 4 words per
  // float parameter in kGroupWords and the [n, 2n) pending half of FbLayout::fp.
  for (int copy = 0; copy < 2; ++copy)
    for (float f : t.floatParams) writeF32(p, f), p += 2;
  const auto nW = static_cast<uint16_t>(t.wordParams.size());
  *p++ = nW;
  for (int copy = 0; copy < 2; ++copy)
    for (uint16_t w : t.wordParams) *p++ = w;
  const auto nL = static_cast<uint16_t>(t.longValues.size());
  *p++ = nL;
  for (int copy = 0; copy < 2; ++copy)
    for (uint32_t v : t.longValues) writeU32(p, v), p += 2;
  const auto nV = static_cast<uint16_t>(t.wordValues.size());
  *p++ = nV;
  for (int copy = 0; copy < 2; ++copy)
    for (uint16_t w : t.wordValues) *p++ = w;

  // Texts, blank-padded to 16 characters, stored byte by byte.
  *p++ = static_cast<uint16_t>(t.texts.size());
  for (const char* text : t.texts) {
    char buf[FB_TEXT_LEN];
    std::memset(buf, ' ', sizeof buf);
    // At most 16 characters are copied and no terminator is kept. For example, "PID" becomes P, I,
    // D and 13 blanks.
    std::memcpy(buf, text, std::min<size_t>(std::strlen(text), FB_TEXT_LEN));
    std::memcpy(p, buf, sizeof buf);
    p += FB_TEXT_LEN / 2;
  }

  *p++ = static_cast<uint16_t>(t.stateWords.size());
  // State words are copied once (no pending copy), one word each.
  for (uint16_t w : t.stateWords) *p++ = w;
  *p++ = t.workWords;  // the work words follow, zero
  p += t.workWords;
  // Ends the instance exactly at its last word: the layout written here is the one FB_LayoutWords
  // counts, and FB_RegisterType has checked that count against t.size.
  writeU32(p, 0);      // link to the parameter-list record

  // Wiring record; group and after-block are set by the engineering parser.
  uint16_t* wire = &g_fbStore.wiringHeap[g_fbStore.wiringFill];
  std::fill(wire, wire + wiringWords, 0);
  wire[FB_WIRE_BLOCK] = block;
  wire[FB_WIRE_TYPE] = t.type;
  wire[FB_WIRE_ANALOG_COUNT] = t.analogInputs;
  // The digital count sits right after the analog pairs, which is where FB_ResolveConnections
  // reads it.
  wire[FB_WIRE_ANALOG_COUNT + 1 + 2 * t.analogInputs] = t.digitalInputs;
  g_fbStore.wiringFill += wiringWords;
  entry.wiring = wire;

  // The parameter list is placed after the last instance, so this fill follows every creation.
  g_fbStore.instanceFillAfterBlocks = g_fbStore.instanceFill;
  // The check at the top keeps this word inside the heap; a zero block number here ends the chain
  // of records.
  g_fbStore.wiringHeap[g_fbStore.wiringFill] = 0;  // end of the wiring records
  return FB_OK;
}

namespace {

// What the last walk over a block's counts found: the instance it walked, its size, where each
// group starts and its count, and where the link follows. A look-up that finds the same counts
// in the same places takes the groups from it instead of walking the counts again (the walk
// would find the same); any other walks them.
constexpr int kGroups = 11;
// Words per element of each group, in instance order: analog outputs, digital outputs, analog
// inputs, digital inputs, float parameters (current and pending), word parameters (both), long
// values (both), word values (both), texts, state words, work words.
constexpr uint32_t kGroupWords[kGroups] = {2, 1, 2, 2, 4, 2, 4, 2, FB_TEXT_LEN / 2, 1, 1};
struct LayoutMemo {
  const uint16_t* base;
  uint16_t size;
  uint16_t link;
  uint16_t start[kGroups];
  uint16_t count[kGroups];
};
LayoutMemo g_layoutMemo[FB_LIST_SIZE];
void ClearLayoutMemo() { RenewState(g_layoutMemo); }

// For a template with no entries, the 11 count words sit at 4..14, the link at 15..16 and the size
// is 17, which equals FB_LayoutWords for that template.
bool Walk(uint16_t* base, LayoutMemo* m) {
  // Every step must stay inside the instance's own size.
  const uint32_t size = base[FB_HDR_SIZE];
  uint32_t at = FB_HDR_WORDS;
  for (int g = 0; g < kGroups; ++g) {
    // Each count word must lie inside the instance before it is read, so corrupt counts can never
    // lead the walk into the next instance.
    if (at >= size) return false;
    m->start[g] = static_cast<uint16_t>(at);
    m->count[g] = base[at];
    at += 1 + base[at] * kGroupWords[g];
    if (at > size) return false;
  }
  if (at + 2 > size) return false;
  m->base = base;
  m->size = static_cast<uint16_t>(size);
  m->link = static_cast<uint16_t>(at);
  return true;
}

// A cleared memo has a null base and never matches. With the same base, size and counts, every
// group start follows from the same counts, so the stored starts are still right.
bool SameCounts(const uint16_t* base, const LayoutMemo& m) {
  if (m.base != base || base[FB_HDR_SIZE] != m.size) return false;
  for (int g = 0; g < kGroups; ++g)
    if (base[m.start[g]] != m.count[g]) return false;
  return true;
}

}  // namespace

bool FB_GetLayout(uint32_t block, FbLayout* out) {
  uint16_t* base = FB_GetInstance(block);
  if (!base) return false;
  LayoutMemo& m = g_layoutMemo[block];
  if (!SameCounts(base, m)) {
    LayoutMemo walked{};
    if (!Walk(base, &walked)) return false;   // *out keeps what it held
    // The memo is replaced only after a walk that succeeds.
    m = walked;
  }
  FbLayout& L = *out;
  L.base = base;
  L.block = base[FB_HDR_BLOCK];
  L.size = m.size;
  L.type = base[FB_HDR_TYPE];
  L.group = base[FB_HDR_GROUP];
  // Each group's first element follows its count word.
  auto first = [&](int g) { return base + m.start[g] + 1; };
  L.analogOutputs = m.count[0], L.ao = reinterpret_cast<FbF32*>(first(0));
  L.digitalOutputs = m.count[1], L.dout = first(1);
  L.analogInputs = m.count[2], L.ai = reinterpret_cast<FbRef*>(first(2));
  L.digitalInputs = m.count[3], L.di = reinterpret_cast<FbRef*>(first(3));
  L.floatParams = m.count[4], L.fp = reinterpret_cast<FbF32*>(first(4));
  L.wordParams = m.count[5], L.wp = first(5);
  L.longValues = m.count[6], L.lv = reinterpret_cast<FbU32*>(first(6));
  L.wordValues = m.count[7], L.wv = first(7);
  L.texts = m.count[8], L.text = reinterpret_cast<char*>(first(8));
  L.stateWords = m.count[9], L.state = first(9);
  L.workWords = m.count[10], L.work = first(10);
  L.link = reinterpret_cast<FbU32*>(base + m.link);
  return true;
}

// ---------------------------------------------------------------------------------------
// Slot lookups

namespace {
template <typename T>
int lookup(uint32_t block, uint32_t index, T** out, uint16_t FbLayout::*count, T* FbLayout::*first,
           uint32_t stride = 1) {
  FbLayout L;
  // Indexes are 1-based: index 0, or an index beyond the count, fails.
  if (!FB_GetLayout(block, &L) || index == 0 || index > L.*count) return 0;
  *out = L.*first + (index - 1) * stride;
  return 1;
}
}  // namespace

int FB_GetAnalogOutputPtr(uint32_t block, uint32_t index, FbF32** out) {
  return lookup(block, index, out, &FbLayout::analogOutputs, &FbLayout::ao);
}
int FB_GetDigitalOutputPtr(uint32_t block, uint32_t index, uint16_t** out) {
  return lookup(block, index, out, &FbLayout::digitalOutputs, &FbLayout::dout);
}
int FB_GetAnalogInputRef(uint32_t block, uint32_t index, FbRef** out) {
  return lookup(block, index, out, &FbLayout::analogInputs, &FbLayout::ai);
}
int FB_GetDigitalInputRef(uint32_t block, uint32_t index, FbRef** out) {
  return lookup(block, index, out, &FbLayout::digitalInputs, &FbLayout::di);
}
int FB_GetFloatParamPtr(uint32_t block, uint32_t index, FbF32** out) {
  return lookup(block, index, out, &FbLayout::floatParams, &FbLayout::fp);
}
int FB_GetWordParamPtr(uint32_t block, uint32_t index, uint16_t** out) {
  return lookup(block, index, out, &FbLayout::wordParams, &FbLayout::wp);
}
int FB_GetLongParamPtr(uint32_t block, uint32_t index, FbU32** out) {
  return lookup(block, index, out, &FbLayout::longValues, &FbLayout::lv);
}
int FB_GetWordValuePtr(uint32_t block, uint32_t index, uint16_t** out) {
  return lookup(block, index, out, &FbLayout::wordValues, &FbLayout::wv);
}
int FB_GetTextParamPtr(uint32_t block, uint32_t index, char** out) {
  return lookup(block, index, out, &FbLayout::texts, &FbLayout::text, FB_TEXT_LEN);
}

int FB_AnalogOutputHandle(uint32_t block, uint32_t index, uint32_t* handle) {
  FbF32* p;
  if (!FB_GetAnalogOutputPtr(block, index, &p)) return 0;
  *handle = static_cast<uint32_t>(reinterpret_cast<uint16_t*>(p) - g_fbStore.instanceHeap);
  return 1;
}

int FB_DigitalOutputHandle(uint32_t block, uint32_t index, uint32_t* handle) {
  uint16_t* p;
  if (!FB_GetDigitalOutputPtr(block, index, &p)) return 0;
  *handle = static_cast<uint32_t>(p - g_fbStore.instanceHeap);
  return 1;
}

// ---------------------------------------------------------------------------------------
// Connections

namespace {
// Resolves one input group of a wiring record into the instance's reference slots.
// `pairs` points at the first {source block, source output} pair.
bool resolveGroup(const uint16_t* pairs, uint16_t count, FbRef* refs,
                  int (*handleOf)(uint32_t, uint32_t, uint32_t*)) {
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t srcBlock = pairs[2 * i];
    const uint16_t srcOutput = pairs[2 * i + 1];
    uint32_t h = FB_REF_ZERO;
    // Only the pair {0, 0} means unconnected. A pair with one zero, or one naming a missing block
    // or output, fails the whole block.
    if (srcBlock == 0 && srcOutput == 0) {
      h = FB_REF_ZERO;
    } else if (srcBlock == 0 || srcOutput == 0 || !handleOf(srcBlock, srcOutput, &h)) {
      return false;
    }
    // References are written as they resolve, so a failure leaves the earlier slots of this group
    // already changed.
    refs[i] = h;
  }
  return true;
}
}  // namespace

uint16_t FB_ResolveConnections() {
  for (uint16_t block = 1; block <= FB_MAX_BLOCK; ++block) {
    FbLayout L;
    const uint16_t* wire = g_fbStore.list[block].wiring;
    if (!g_fbStore.list[block].instance) continue;
    // A block with an instance but no readable wiring record or layout stops the pass at that
    // block.
    if (!wire || !FB_GetLayout(block, &L)) return block;
    const uint16_t nA = wire[FB_WIRE_ANALOG_COUNT];
    // The counts in the wiring record must agree with the instance's own counts, or the pairs
    // would be read at the wrong place.
    if (nA != L.analogInputs) return block;
    const uint16_t* analogPairs = wire + FB_WIRE_ANALOG_COUNT + 1;
    const uint16_t nD = analogPairs[2 * nA];
    if (nD != L.digitalInputs) return block;
    const uint16_t* digitalPairs = analogPairs + 2 * nA + 1;
    if (!resolveGroup(analogPairs, nA, L.ai, FB_AnalogOutputHandle) ||
        !resolveGroup(digitalPairs, nD, L.di, FB_DigitalOutputHandle)) {
      return block;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------

void* FW_MemCopy(void* destination, const void* source, size_t n) {
  // A zero length never reaches memmove, which does not allow a null pointer even for zero bytes.
  return n ? std::memmove(destination, source, n) : destination;
}

void* FW_MemSet(void* destination, int value, size_t n) {
  return n ? std::memset(destination, value, n) : destination;
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the block store as cleared
// (the block types stay registered).
const StateReset g_stateReset(FB_ClearStore);
}  // namespace
