/*
 * Drives single function blocks through the block store for unit tests. The constructor empties
 * the type table and store, registers a do-nothing source type, then the caller's types. An input
 * set by value is wired on first use to an output of a source block created on demand and memoized
 * in `wired_`, so later writes to the same input go to the same source output. `init` and `run`
 * call the block's type handlers with `g_fbStore.currentBlock` set, and the accessors read and
 * write parameters and values through the block's layout.
 */
#include "support/block_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

void sourceRun() {}

constexpr FbTemplate kSourceTemplate{
    .size = 4 + (1 + 2 * FIXTURE_SOURCE_OUTPUTS) + (1 + FIXTURE_SOURCE_OUTPUTS) + 1 + 1 + 1 + 1 +
            1 + 1 + 1 + 1 + 1 + 2,
    .type = FIXTURE_SOURCE_TYPE,
    .analogOutputs = FIXTURE_SOURCE_OUTPUTS,
    .digitalOutputs = FIXTURE_SOURCE_OUTPUTS,
};

// Handlers take no block argument and find their block through `g_fbStore.currentBlock`, so it
// must be set before the call. A missing init handler is simply skipped.
void runAs(uint16_t block, bool init) {
  const uint16_t* inst = FB_GetInstance(block);
  ASSERT_NE(inst, nullptr) << "block " << block << " does not exist";
  const FbTypeRecord* rec = FB_GetType(inst[FB_HDR_TYPE]);
  ASSERT_NE(rec, nullptr);
  g_fbStore.currentBlock = block;
  if (init) {
    if (rec->init) rec->init();
  } else {
    rec->run();
  }
}

}  // namespace

BlockFixture::BlockFixture(bool (*registerTypes)()) {
  FB_ClearTypeTable();
  FB_ClearStore();
  // The source type gets the same number of analog and digital outputs, so one source block can
  // feed both kinds of input.
  EXPECT_EQ(FB_RegisterType(FIXTURE_SOURCE_TYPE,
                            FB_TypeFromTemplate(&kSourceTemplate, sourceRun, nullptr, nullptr,
                                                nullptr, FB_COMMON_BLOCK_RANGES, 0, 0, 0)),
            FB_OK);
  if (registerTypes) {
    EXPECT_TRUE(registerTypes()) << "a row of the types registered was refused";
  }
}

void BlockFixture::create(uint16_t type, uint16_t block, uint16_t group) {
  ASSERT_EQ(FB_CreateInstance(type, block), FB_OK) << "type " << type << " block " << block;
  // The group is written to both the instance header and the wiring record, which keep separate
  // copies of it.
  g_fbStore.list[block].instance[FB_HDR_GROUP] = group;
  g_fbStore.list[block].wiring[FB_WIRE_GROUP] = group;
}

std::pair<uint16_t, uint16_t> BlockFixture::sourceFor(uint16_t block, uint16_t input,
                                                      bool digital) {
  // Bit 16 separates a block's digital inputs from its analog ones, so analog input 1 and digital
  // input 1 of one block get different keys.
  const auto key = std::make_pair(uint32_t{block} | (digital ? 0x10000u : 0u), input);
  if (auto it = wired_.find(key); it != wired_.end()) return it->second;
  unsigned& used = used_[digital ? 1 : 0];
  // Sources are handed out in order, counting blocks down from `FIXTURE_SOURCE_BLOCK`, with
  // outputs numbered from 1. For example, with 4 outputs per source, the fifth analog input wired
  // (used = 4) gets block `FIXTURE_SOURCE_BLOCK` - 1, output 1. Analog and digital keep separate
  // counters.
  const auto srcBlock = static_cast<uint16_t>(FIXTURE_SOURCE_BLOCK - used / FIXTURE_SOURCE_OUTPUTS);
  const auto srcOutput = static_cast<uint16_t>(used % FIXTURE_SOURCE_OUTPUTS + 1);
  ++used;
  if (!FB_GetInstance(srcBlock)) {
    EXPECT_EQ(FB_CreateInstance(FIXTURE_SOURCE_TYPE, srcBlock), FB_OK);
  }
  // Record the pair in the wiring record too, so that FB_ResolveConnections agrees.
  uint16_t* wire = FB_GetWiring(block);
  const uint16_t nA = wire[FB_WIRE_ANALOG_COUNT];
  // In the wiring record, the analog count is followed by its nA pairs, then one more word, then
  // the digital pairs; hence the offset of 2 + 2·nA.
  uint16_t* pairs = digital ? wire + FB_WIRE_ANALOG_COUNT + 2 + 2 * nA
                            : wire + FB_WIRE_ANALOG_COUNT + 1;
  pairs[2 * (input - 1)] = srcBlock;
  pairs[2 * (input - 1) + 1] = srcOutput;
  uint32_t handle = 0;
  FbRef* ref = nullptr;
  if (digital) {
    EXPECT_EQ(FB_DigitalOutputHandle(srcBlock, srcOutput, &handle), 1);
    EXPECT_EQ(FB_GetDigitalInputRef(block, input, &ref), 1) << "digital input " << input;
  } else {
    EXPECT_EQ(FB_AnalogOutputHandle(srcBlock, srcOutput, &handle), 1);
    EXPECT_EQ(FB_GetAnalogInputRef(block, input, &ref), 1) << "analog input " << input;
  }
  // The resolved output handle is also stored into the input reference, so the block reads the
  // source without a new resolution pass.
  if (ref) *ref = handle;
  return wired_[key] = {srcBlock, srcOutput};
}

void BlockFixture::setAnalogInput(uint16_t block, uint16_t input, float value) {
  const auto [src, out] = sourceFor(block, input, false);
  FbF32* p = nullptr;
  ASSERT_EQ(FB_GetAnalogOutputPtr(src, out, &p), 1);
  *p = value;
}

void BlockFixture::setDigitalInput(uint16_t block, uint16_t input, uint16_t value) {
  const auto [src, out] = sourceFor(block, input, true);
  uint16_t* p = nullptr;
  ASSERT_EQ(FB_GetDigitalOutputPtr(src, out, &p), 1);
  *p = value;
}

void BlockFixture::init(uint16_t block) { runAs(block, true); }

void BlockFixture::run(uint16_t block, int n) {
  for (int i = 0; i < n; ++i) runAs(block, false);
}

float BlockFixture::analogOut(uint16_t block, uint16_t output) const {
  FbF32* p = nullptr;
  EXPECT_EQ(FB_GetAnalogOutputPtr(block, output, &p), 1) << "analog output " << output;
  return p ? p->get() : 0.0f;
}

uint16_t BlockFixture::digitalOut(uint16_t block, uint16_t output) const {
  uint16_t* p = nullptr;
  EXPECT_EQ(FB_GetDigitalOutputPtr(block, output, &p), 1) << "digital output " << output;
  return p ? *p : uint16_t{0};
}

FbLayout BlockFixture::layout(uint16_t block) const {
  FbLayout L;
  EXPECT_TRUE(FB_GetLayout(block, &L)) << "block " << block;
  return L;
}

FbF32& BlockFixture::floatParam(uint16_t block, uint16_t index, bool pending) {
  FbLayout L = layout(block);
  EXPECT_TRUE(index >= 1 && index <= L.floatParams) << "float parameter " << index;
  // Each array holds the active copies followed by the pending copies, so a pending entry sits one
  // count further along. For example, with 3 float parameters, pending parameter 2 is at fp[4].
  return L.fp[index - 1 + (pending ? L.floatParams : 0)];
}

uint16_t& BlockFixture::wordParam(uint16_t block, uint16_t index, bool pending) {
  FbLayout L = layout(block);
  EXPECT_TRUE(index >= 1 && index <= L.wordParams) << "word parameter " << index;
  return L.wp[index - 1 + (pending ? L.wordParams : 0)];
}

uint16_t& BlockFixture::wordValue(uint16_t block, uint16_t index, bool pending) {
  FbLayout L = layout(block);
  EXPECT_TRUE(index >= 1 && index <= L.wordValues) << "word value " << index;
  return L.wv[index - 1 + (pending ? L.wordValues : 0)];
}

float BlockFixture::longValue(uint16_t block, uint16_t index, bool pending) const {
  FbLayout L = layout(block);
  EXPECT_TRUE(index >= 1 && index <= L.longValues) << "4-byte value " << index;
  const uint32_t bits = L.lv[index - 1 + (pending ? L.longValues : 0)];
  float f;
  // 4-byte values are stored as raw bits; memcpy reinterprets them as a float without breaking
  // aliasing rules.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void BlockFixture::setLongValue(uint16_t block, uint16_t index, float value, bool pending) {
  FbLayout L = layout(block);
  ASSERT_TRUE(index >= 1 && index <= L.longValues) << "4-byte value " << index;
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  L.lv[index - 1 + (pending ? L.longValues : 0)] = bits;
}

void BlockFixture::wireAnalogInput(uint16_t block, uint16_t input, uint16_t source,
                                   uint16_t output) {
  uint16_t* wire = FB_GetWiring(block);
  ASSERT_NE(wire, nullptr) << "block " << block;
  ASSERT_TRUE(input >= 1 && input <= wire[FB_WIRE_ANALOG_COUNT]) << "analog input " << input;
  uint16_t* pair = wire + FB_WIRE_ANALOG_COUNT + 1 + 2 * (input - 1);
  pair[0] = source;
  pair[1] = output;
  uint32_t handle = 0;
  FbRef* ref = nullptr;
  ASSERT_EQ(FB_AnalogOutputHandle(source, output, &handle), 1) << source << "." << output;
  ASSERT_EQ(FB_GetAnalogInputRef(block, input, &ref), 1);
  *ref = handle;
  // Dropping the memo entry means a later `setAnalogInput` on this input wires it back to a source
  // block instead of writing into the source chosen here.
  wired_.erase(std::make_pair(uint32_t{block}, input));
}

void BlockFixture::setText(uint16_t block, uint16_t index, std::string_view text) {
  char* t = nullptr;
  ASSERT_EQ(FB_GetTextParamPtr(block, index, &t), 1) << "block " << block << " text " << index;
  PutBlockText(t, text);
}

void PutBlockText(char* to, std::string_view text) {
  // Text fields are space-padded to `FB_TEXT_LEN` with no terminator; longer text is cut at that
  // length.
  std::memset(to, ' ', FB_TEXT_LEN);
  std::memcpy(to, text.data(), std::min(text.size(), size_t{FB_TEXT_LEN}));
}

uint8_t SendParam(FbParamRequest r, uint16_t* bad) {
  const uint16_t* inst = FB_GetInstance(r.block());
  const FbTypeRecord* rec = inst ? FB_GetType(inst[FB_HDR_TYPE]) : nullptr;
  if (!rec || !rec->param) {
    ADD_FAILURE() << "no parameter handler for block " << r.block();
    // 0xFF is returned when the block or its parameter handler is missing, after the failure is
    // recorded.
    return 0xFF;
  }
  // Callers that don't want the rejected index can pass null, and the handler writes to this local
  // instead.
  uint16_t unused = 0;
  return rec->param(&r, bad ? bad : &unused);
}
