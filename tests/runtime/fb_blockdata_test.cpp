// Block data requests: create and rewire, whole-record reads, extra records, texts and the
// input-source lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/fb_blockdata.h"
#include "runtime/fb_param.h"
#include "runtime/fb_store.h"
#include "runtime/fw_sysimage.h"
#include "runtime/runtime_state.h"

namespace {

using rt::registerType;

// Every test starts from a reset firmware with types 10, 11, 12, 40 and 91 registered. Type 11 may
// use blocks 1 to 1950, and type 12 gets the fixed range with flag 1.
class BlockData : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::resetFirmware();
    registerType(rt::kT10, &rt::kT10Limits);
    registerType(rt::kT11, nullptr, FB_StandardParam, kAll);
    registerType(rt::kT12, nullptr, FB_StandardParam, rt::kFixedRange, 1);
    registerType(rt::kT40);
    registerType(rt::kT91);
  }
  static constexpr FbBlockRange kAll[] = {{1, 1950}, {0, 0}};
};

// A create request for type 10 (1 digital, 2 analog inputs).
struct Create {
  // The default request creates block 200 of type 10 in group 1, with no after-block.
  uint16_t block = 200, type = 10, group = 1;
  int16_t after = 0;
  uint16_t m = 1, n = 2;
  // count1 is 2m + 2n + 5, here 2·1 + 2·2 + 5 = 11; a fixed type with m = 0 and n = 1 needs 7.
  uint8_t count1 = 11, count2 = 0;
  // Each input is a (source block, output number) pair: one pair for the single digital input and
  // two for the analog inputs.
  std::vector<uint16_t> digital{150, 1};
  std::vector<uint16_t> analog{150, 1, 151, 2};

  // The layout is: count bytes at 4 and 5, then type, group, after-block and m at 6 to 12. The m
  // digital pairs follow from 14, then n, then the n analog pairs. With the defaults the digital
  // pair sits at 14 to 17, n at 18, and the analog pairs at 20 to 27.
  FbParamRequest build() const {
    FbParamRequest r(block, FB_ID_CREATE);
    r.setU8(4, count1);
    r.setU8(5, count2);
    r.setU16(6, type);
    r.setU16(8, group);
    r.setU16(10, static_cast<uint16_t>(after));
    r.setU16(12, m);
    uint32_t at = 14;
    for (uint16_t w : digital) r.setU16(at, w), at += 2;
    r.setU16(at, n), at += 2;
    for (uint16_t w : analog) r.setU16(at, w), at += 2;
    return r;
  }
  // This is 4 header bytes plus the six fixed bytes and words (12 bytes) plus the pairs. The
  // default gives 16 + 2·6 = 28, the end of the last analog pair.
  uint32_t bytes() const { return 16 + 2 * static_cast<uint32_t>(digital.size() + analog.size()); }
};

// A refusal reports, in bad, the word index of the faulty field, counted as (byte offset − 4) / 2.
// Type and block give 1 (type at 6), group 2, after-block 3, m 4 and n 7 (byte 18). Count-byte
// faults give 'y' or 'z' with index 0. The instance fill must stay put after every case.
TEST_F(BlockData, CreateRefusesBadRequestsAndChangesNothing) {
  ASSERT_EQ(FB_CreateInstance(11, 300), FB_OK);
  struct Case {
    const char* what;
    Create c;
    uint8_t result;
    uint16_t bad;
  } cases[] = {
      {"type beyond the table", [] { Create c; c.type = 300; return c; }(), 'l', 1},
      {"type without template", [] { Create c; c.type = 99; return c; }(), 'l', 1},
      {"first count byte", [] { Create c; c.count1 = 12; return c; }(), 'y', 0},
      {"second count byte", [] { Create c; c.count2 = 1; return c; }(), 'z', 0},
      {"existing block of another type", [] { Create c; c.block = 300; return c; }(), 'l', 1},
      {"block outside the permitted range", [] { Create c; c.block = 30; return c; }(), 'l', 1},
      {"block above 1950", [] { Create c; c.block = 1951; return c; }(), 'l', 1},
      {"group 0", [] { Create c; c.group = 0; return c; }(), 'l', 2},
      {"group 16", [] { Create c; c.group = 16; return c; }(), 'l', 2},
      {"negative after-block", [] { Create c; c.after = -1; return c; }(), 'l', 3},
      {"after-block 21", [] { Create c; c.after = 21; return c; }(), 'l', 3},
      {"after-block 99", [] { Create c; c.after = 99; return c; }(), 'l', 3},
      {"after-block 1951", [] { Create c; c.after = 1951; return c; }(), 'l', 3},
      {"digital count", [] { Create c; c.m = 2; return c; }(), 'l', 4},
      {"analog count", [] { Create c; c.n = 3; return c; }(), 'l', 7},
      {"fixed type in a group", [] { Create c; c.type = 12; c.block = 61; c.count1 = 7;
                                     // Type 12 with group 1 is refused on the group field even
                                     // though its range and counts fit.
                                     c.digital = {}; c.m = 0; c.n = 1; c.analog = {0, 0}; return c; }(),
       'l', 2},
      {"fixed type with after-block", [] { Create c; c.type = 12; c.block = 61; c.count1 = 7;
                                           // With group 0 the same fixed type is refused on its
                                           // after-block instead.
                                           c.group = 0; c.after = 5; c.digital = {}; c.m = 0;
                                           c.n = 1; c.analog = {0, 0}; return c; }(),
       'l', 3},
  };
  const uint32_t fill = g_fbStore.instanceFill;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FbParamRequest r = k.c.build();
    // bad starts at 99, so an expected index of 0 shows that the handler writes it.
    uint16_t bad = 99;
    EXPECT_EQ(FB_BlockDataWrite(&r, &bad, k.c.bytes()), k.result);
    EXPECT_EQ(bad, k.bad);
    EXPECT_EQ(g_fbStore.instanceFill, fill);
  }
  EXPECT_EQ(FB_GetInstance(200), nullptr);
  // The pairs the count bytes announce must have arrived.
  Create c;
  FbParamRequest r = c.build();
  // Two bytes short means the last analog output word is missing, so the count check answers 'y'
  // and nothing is created.
  EXPECT_EQ(FB_BlockDataWrite(&r, nullptr, c.bytes() - 2), FB_ERR_COUNT_Y);
  EXPECT_EQ(FB_GetInstance(200), nullptr);
}

// A second create with the same block and type rewires it in place. Group, after-block and inputs
// change, but the instance heap does not grow.
TEST_F(BlockData, CreateThenRewireAndReadBack) {
  Create c;
  c.group = 3;
  c.after = 120;
  FbParamRequest r = c.build();
  ASSERT_EQ(FB_BlockDataWrite(&r, nullptr, c.bytes()), FB_OK);
  ASSERT_NE(FB_GetInstance(200), nullptr);
  const uint32_t fill = g_fbStore.instanceFill;

  c.group = 5;
  c.after = 0;
  c.digital = {160, 2};
  r = c.build();
  ASSERT_EQ(FB_BlockDataWrite(&r, nullptr, c.bytes()), FB_OK);
  EXPECT_EQ(g_fbStore.instanceFill, fill) << "a rewire creates no second instance";

  // The read answer repeats the create layout from byte 4. Its wiring list at 12 is m, the digital
  // pair, n and the analog pairs.
  FbParamRequest q(200, -FB_ID_CREATE);
  uint16_t len = 0;
  ASSERT_EQ(FB_BlockDataRead(&q, &len), FB_OK);
  EXPECT_EQ(q.u8(4), 11);
  EXPECT_EQ(q.u8(5), 0);
  EXPECT_EQ(q.u16(6), 10);
  EXPECT_EQ(q.u16(8), 5);
  EXPECT_EQ(q.u16(10), 0);
  const std::vector<uint16_t> expect{1, 160, 2, 2, 150, 1, 151, 2};
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(q.u16(12 + 2 * i), expect[i]) << i;
  // The answer runs from byte 4 to the end of the last analog pair at 28, which is 24 bytes.
  EXPECT_EQ(len, 12 + 4 * 3);
  // New inputs read the shared 0.0 until the next load resolves them.
  FbLayout L;
  ASSERT_TRUE(FB_GetLayout(200, &L));
  // Input 1 was just wired to block 150, which does not exist here, so it still reads the shared
  // zero.
  EXPECT_EQ(FB_ReadAnalogRef(L.ai[0]), 0.0f);
}

TEST_F(BlockData, CreateAnswersNoRoomWhenTheHeapIsFull) {
  // Only five words remain below the heap end, too few for a type-10 instance, so the create is
  // refused and nothing is placed.
  g_fbStore.instanceFill = FB_INSTANCE_HEAP_WORDS - 5;
  Create c;
  FbParamRequest r = c.build();
  EXPECT_EQ(FB_BlockDataWrite(&r, nullptr, c.bytes()), FB_ERR_NO_ROOM);
  EXPECT_EQ(FB_GetInstance(200), nullptr);
}

// For a block that does not exist, the wiring read answers count 5 with the next existing block
// number at 12, or 0 when none follows. For existing block 41 of type 11, which has no inputs, the
// count is also 5: 2·0 + 2·0 + 5.
TEST_F(BlockData, WiringReadOfAMissingBlockNamesTheNextOne) {
  ASSERT_EQ(FB_CreateInstance(11, 40), FB_OK);
  ASSERT_EQ(FB_CreateInstance(11, 41), FB_OK);
  struct Case {
    uint16_t block, next;
  } cases[] = {{37, 40}, {0, 40}, {41 + 0, 0}, {42, 0}, {1950, 0}, {2000, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.block);
    FbParamRequest q(k.block, -FB_ID_CREATE);
    uint16_t len = 0;
    ASSERT_EQ(FB_BlockDataRead(&q, &len), FB_OK);
    if (k.block == 41) {
      EXPECT_EQ(q.u8(4), 5);   // existing block without inputs: 2m + 2n + 5
      continue;
    }
    EXPECT_EQ(q.u8(4), 5);
    EXPECT_EQ(q.u16(12), k.next);
    EXPECT_EQ(len, 11);
  }
}

// The count byte n includes the type word, so n − 1 data words follow from byte 8, counting up
// from first. For n = 4 and first = 500 they are 500, 501 and 502 at 8, 10 and 12.
FbParamRequest extraRequest(uint16_t block, uint16_t type, uint8_t n, uint16_t first) {
  FbParamRequest r(block, FB_ID_EXTRA);
  r.setU8(4, n);
  r.setU16(6, type);
  for (uint16_t i = 0; i + 1 < n; ++i) r.setU16(8 + 2u * i, static_cast<uint16_t>(first + i));
  return r;
}

TEST_F(BlockData, ExtraRecordIsStoredOnceAndReadBack) {
  ASSERT_EQ(FB_CreateInstance(10, 200), FB_OK);
  FbParamRequest r = extraRequest(200, 10, 4, 500);   // 3 data words, record of 5 words
  ASSERT_EQ(FB_BlockDataWrite(&r, nullptr), FB_OK);
  r = extraRequest(200, 10, 4, 600);
  // A block keeps only one extra record; a second write while one exists answers 'not now' and
  // keeps the first.
  EXPECT_EQ(FB_BlockDataWrite(&r, nullptr), FB_ERR_NOT_NOW);

  FbParamRequest q(200, -FB_ID_EXTRA);
  uint16_t len = 0;
  ASSERT_EQ(FB_BlockDataRead(&q, &len), FB_OK);
  EXPECT_EQ(q.u8(4), 4);
  EXPECT_EQ(q.u16(6), 10);
  EXPECT_EQ(q.u16(8), 500);
  EXPECT_EQ(q.u16(12), 502);
  // Two count bytes plus four words (type and three data words) make 10 answer bytes.
  EXPECT_EQ(len, 10);

  // Block 0 has its record under its own name; without one the answer is the short form.
  FbParamRequest z(0, -FB_ID_EXTRA);
  ASSERT_EQ(FB_BlockDataRead(&z, &len), FB_OK);
  EXPECT_EQ(z.u8(4), 1);
  EXPECT_EQ(len, 4);
  r = extraRequest(0, 0, 2, 42);
  ASSERT_EQ(FB_BlockDataWrite(&r, nullptr), FB_OK);
  ASSERT_EQ(FB_BlockDataRead(&z, &len), FB_OK);
  EXPECT_EQ(z.u8(4), 2);
  EXPECT_EQ(z.u16(8), 42);
  EXPECT_EQ(len, 6);
}

TEST_F(BlockData, ExtraRecordRefusals) {
  ASSERT_EQ(FB_CreateInstance(10, 200), FB_OK);
  struct Case {
    const char* what;
    FbParamRequest r;
    uint32_t bytes;
    uint8_t result;
    uint16_t bad;
  } cases[] = {
      {"no block", extraRequest(201, 10, 3, 1), FB_REQUEST_BYTES, 'j', 0},
      {"other type", extraRequest(200, 11, 3, 1), FB_REQUEST_BYTES, 'l', 1},
      {"length 1", extraRequest(200, 10, 0, 1), FB_REQUEST_BYTES, 'l', 0},
      {"length 101", extraRequest(200, 10, 100, 1), FB_REQUEST_BYTES, 'l', 0},
      {"data missing", extraRequest(200, 10, 5, 1), 12, 'y', 0},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    uint16_t bad = 99;
    EXPECT_EQ(FB_BlockDataWrite(&k.r, &bad, k.bytes), k.result);
    EXPECT_EQ(bad, k.bad);
  }
  // None of the refusals left a record behind.
  EXPECT_EQ(FW_SysGetParamRecord(200), nullptr);
  // The longest record fits; beyond the instance heap there is no room.
  FbParamRequest r = extraRequest(200, 10, 99, 1);
  // With only 50 words left below the heap end, the 100-word record does not fit.
  g_fbStore.instanceFill = FB_INSTANCE_HEAP_WORDS - 50;
  EXPECT_EQ(FB_BlockDataWrite(&r, nullptr), FB_ERR_NO_ROOM);
  // Resetting the fill to the end of the block records frees the room again.
  g_fbStore.instanceFill = g_fbStore.instanceFillAfterBlocks;
  EXPECT_EQ(FB_BlockDataWrite(&r, nullptr), FB_OK);
  ASSERT_NE(FW_SysGetParamRecord(200), nullptr);
  EXPECT_EQ(FW_SysGetParamRecord(200)[1], 100);
}

std::string text16(const FbParamRequest& r, uint32_t at) {
  return std::string(reinterpret_cast<const char*>(r.bytes + at), 16);
}

// Text ids count from FB_ID_TEXT: that id is the first text, one more is the second, and two more
// lies beyond type 10's two texts. Texts are 16 bytes, padded with blanks.
TEST_F(BlockData, TextsAndTextTable) {
  ASSERT_EQ(FB_CreateInstance(10, 200), FB_OK);
  uint16_t len = 0;
  FbParamRequest q(200, -FB_ID_TEXT);
  ASSERT_EQ(FB_BlockDataRead(&q, &len), FB_OK);
  EXPECT_EQ(text16(q, 4), "T10             ");
  EXPECT_EQ(len, 16);

  FbParamRequest w(200, FB_ID_TEXT + 1);
  std::memcpy(w.bytes + 4, "Loop 2 heater   ", 16);
  ASSERT_EQ(FB_BlockDataWrite(&w, nullptr), FB_OK);
  FbParamRequest bad(200, FB_ID_TEXT + 2);
  EXPECT_EQ(FB_BlockDataWrite(&bad, nullptr), FB_ERR_UNKNOWN_ID);
  FbParamRequest q3(200, -(FB_ID_TEXT + 2));
  EXPECT_EQ(FB_BlockDataRead(&q3, &len), FB_ERR_UNKNOWN_ID);

  FbParamRequest t(200, -FB_ID_TEXT_TABLE);
  ASSERT_EQ(FB_BlockDataRead(&t, &len), FB_OK);
  // The count 17 is the type word plus the 16 words of two texts; 2 count bytes plus 17 words give
  // the 36-byte answer. The second text starts at 24, right after the first at 8.
  EXPECT_EQ(t.u8(4), 17);
  EXPECT_EQ(t.u16(6), 10);
  EXPECT_EQ(text16(t, 24), "Loop 2 heater   ");
  EXPECT_EQ(len, 36);

  FbParamRequest table(200, FB_ID_TEXT_TABLE);
  table.setU8(4, 17);
  table.setU16(6, 10);
  std::memcpy(table.bytes + 8, "AAAAAAAAAAAAAAAABBBBBBBBBBBBBBBB", 32);
  FbParamRequest wrongCount = table, wrongType = table;
  wrongCount.setU8(4, 9);
  wrongType.setU16(6, 11);
  uint16_t badIndex = 0;
  // A wrong count answers 'y', a wrong type answers 'l' on word 1, and 20 received bytes cannot
  // hold both texts. The texts are contiguous, so the pointer to text 1 shows both 16-byte slots.
  EXPECT_EQ(FB_BlockDataWrite(&wrongCount, &badIndex), FB_ERR_COUNT_Y);
  EXPECT_EQ(FB_BlockDataWrite(&wrongType, &badIndex), FB_ERR_LIMITS);
  EXPECT_EQ(badIndex, 1);
  EXPECT_EQ(FB_BlockDataWrite(&table, &badIndex, 20), FB_ERR_COUNT_Y);
  char* p = nullptr;
  ASSERT_TRUE(FB_GetTextParamPtr(200, 1, &p));
  EXPECT_EQ(std::string(p, 16), "T10             ") << "refused writes change nothing";
  ASSERT_EQ(FB_BlockDataWrite(&table, &badIndex), FB_OK);
  EXPECT_EQ(std::string(p, 32), "AAAAAAAAAAAAAAAABBBBBBBBBBBBBBBB");

  FbParamRequest missing(201, FB_ID_TEXT);
  EXPECT_EQ(FB_BlockDataWrite(&missing, nullptr), FB_ERR_NO_BLOCK);
}

TEST_F(BlockData, ValueReads) {
  // Block 160 is the source whose second analog output and first digital output are wired into
  // block 200 below.
  ASSERT_EQ(FB_CreateInstance(11, 150), FB_OK);   // no outputs: only the unconnected values
  ASSERT_EQ(FB_CreateInstance(10, 160), FB_OK);
  ASSERT_EQ(FB_CreateInstance(10, 200), FB_OK);
  FbLayout src, L;
  ASSERT_TRUE(FB_GetLayout(160, &src));
  src.ao[1] = 12.5f;
  src.dout[0] = 1;
  uint16_t* w = FB_GetWiring(200);
  w[FB_WIRE_ANALOG_COUNT + 3] = 160;   // analog input 2 <- 160 output 2
  w[FB_WIRE_ANALOG_COUNT + 4] = 2;
  w[FB_WIRE_ANALOG_COUNT + 6] = 160;   // digital input 1 <- 160 output 1
  w[FB_WIRE_ANALOG_COUNT + 7] = 1;
  ASSERT_EQ(FB_ResolveConnections(), 0);
  ASSERT_TRUE(FB_GetLayout(200, &L));
  L.ao[0] = -1.0f;
  L.dout[0] = 5;
  // Word parameter 1 becomes 9 and float parameter 0 becomes 42; the single reads with ids −1251
  // and −1000 return them.
  ASSERT_EQ(FB_ParamWord(200, 1, 9), FB_OK);
  ASSERT_EQ(FB_ParamFloat(200, 0, 42.0f), FB_OK);

  // The record reads: the answer's fields at their byte offsets, and its length where told.
  enum Kind : uint8_t { U8, U16, F32 };
  struct Field {
    Kind kind;
    uint32_t at;
    float value;
  };
  struct Read {
    int16_t id;
    std::vector<Field> fields;
    int length;  // -1: not checked
  } reads[] = {
      {-FB_ID_OUTPUTS, {{U8, 4, 2}, {U8, 5, 2}, {U16, 8, 5}, {F32, 10, -1.0f}}, 4 + 2 + 8},
      {-FB_ID_INPUTS, {{U16, 8, 1}, {F32, 10, 0.0f}, {F32, 14, 12.5f}}, -1},
      {-FB_ID_WHOLE_SET, {{U8, 4, 3}, {U8, 5, 2}, {U16, 8, 3}, {U16, 10, 9}, {F32, 12, 42.0f}, {F32, 16, -2.0f}},
       4 + 4 + 8},
      {-FB_ID_ALL_VALUES, {{U8, 4, 3}, {U8, 5, 1}, {U16, 10, 8}, {F32, 12, 3.0f}}, -1},
  };
  uint16_t len = 0;
  for (const Read& r : reads) {
    SCOPED_TRACE(r.id);
    FbParamRequest q(200, r.id);
    ASSERT_EQ(FB_BlockDataRead(&q, &len), FB_OK);
    for (const Field& f : r.fields) {
      SCOPED_TRACE(f.at);
      // U8 and U16 fields are widened to float, so one comparison covers all three kinds.
      EXPECT_EQ(f.kind == U8 ? q.u8(f.at) : f.kind == U16 ? q.u16(f.at) : q.f32(f.at), f.value);
    }
    if (r.length >= 0) {
      EXPECT_EQ(len, r.length);
    }
  }

  struct Single {
    int16_t id;
    uint8_t result;
    uint32_t value;   // the raw answer bytes at offset 4
    uint16_t length;
  } singles[] = {
      {-1000, 0, 0x42280000u, 4},  {-1001, 0, 0xC0000000u, 4}, {-1002, 'i', 0, 0},
      {-1251, 0, 9, 2},            {-1252, 'i', 0, 0},         {-3001, 0, 8, 2},
      {-3002, 'i', 0, 0},          {-3050, 0, 0x40400000u, 4}, {-3051, 'i', 0, 0},
      {-4001, 'i', 0, 0},          {-4300, 'i', 0, 0},
  };
  for (const Single& s : singles) {
    SCOPED_TRACE(s.id);
    FbParamRequest q(200, s.id);
    EXPECT_EQ(FB_BlockDataRead(&q, &len), s.result);
    if (s.result == 0) {
      EXPECT_EQ(s.length == 2 ? q.u16(4) : q.u32(4), s.value);
      EXPECT_EQ(len, s.length);
    }
  }
  FbParamRequest none(201, -FB_ID_OUTPUTS);
  EXPECT_EQ(FB_BlockDataRead(&none, &len), FB_ERR_NO_BLOCK);
}

// Float parameters 58 onward hold 1, 2, ... 58. Set −4000 answers 3 word counts and 22 floats from
// 1, and each later part carries 6 floats: −4001 starts at 23 and −4006 at 23 + 5·6 = 53. 22 + 6·6
// = 58 floats use up the range, so −4007 is unknown.
TEST_F(BlockData, ControllerParameterSetsComeInParts) {
  ASSERT_EQ(FB_CreateInstance(BLK_TYPE_CONTR_PLUS, 300), FB_OK);
  FbLayout L;
  ASSERT_TRUE(FB_GetLayout(300, &L));
  for (uint16_t k = 0; k < 58; ++k) L.fp[58 + k] = static_cast<float>(k + 1);
  struct Case {
    int16_t id;
    uint8_t words, floats;
    float first;
  } cases[] = {{-4000, 3, 22, 1.0f}, {-4001, 1, 6, 23.0f}, {-4002, 1, 6, 29.0f},
               {-4006, 1, 6, 53.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    FbParamRequest q(300, c.id);
    uint16_t len = 0;
    ASSERT_EQ(FB_BlockDataRead(&q, &len), FB_OK);
    EXPECT_EQ(q.u8(4), c.words);
    EXPECT_EQ(q.u8(5), c.floats);
    EXPECT_EQ(q.f32(8 + 2 * (c.words - 1)), c.first);
    // Length example: −4000 gives 4 + 2·2 + 4·22 = 96 bytes.
    EXPECT_EQ(len, 4 + 2 * (c.words - 1) + 4 * c.floats);
  }
  FbParamRequest q(300, -4007);
  EXPECT_EQ(FB_BlockDataRead(&q, nullptr), FB_ERR_UNKNOWN_ID);
}

// Block 150 is an ALLP block, answered as type 40. Inputs 0 and 3 lie outside type 10's inputs,
// and block 999 does not exist. b and o start at 77, so zeros in the answer prove they were
// written.
TEST_F(BlockData, InputSourcesAndAllpLimits) {
  ASSERT_EQ(FB_CreateInstance(BLK_TYPE_ALLP, 150), FB_OK);
  ASSERT_EQ(FB_CreateInstance(10, 200), FB_OK);
  uint16_t* w = FB_GetWiring(200);
  w[FB_WIRE_ANALOG_COUNT + 1] = 150;   // analog input 1 <- ALLP output 1
  w[FB_WIRE_ANALOG_COUNT + 2] = 1;
  w[FB_WIRE_ANALOG_COUNT + 6] = 150;   // digital input 1 names block 150 too
  w[FB_WIRE_ANALOG_COUNT + 7] = 3;
  struct Case {
    uint16_t block, input;
    bool digital;
    uint16_t type, srcBlock, srcOutput;
  } cases[] = {
      {200, 1, false, 40, 150, 1}, {200, 2, false, 0, 0, 0},  {200, 3, false, 0, 0, 0},
      {200, 0, false, 0, 0, 0},    {200, 1, true, 40, 150, 3}, {200, 2, true, 0, 0, 0},
      {999, 1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.block << "/" << c.input << (c.digital ? " d" : " a"));
    uint16_t b = 77, o = 77;
    const uint16_t t = c.digital ? FB_GetDigitalInputSource(c.block, c.input, &b, &o)
                                 : FB_GetInputSource(c.block, c.input, &b, &o);
    EXPECT_EQ(t, c.type);
    EXPECT_EQ(b, c.srcBlock);
    EXPECT_EQ(o, c.srcOutput);
  }
  FbF32 *low = nullptr, *high = nullptr;
  // Analog input 1 comes from the ALLP block, so its low and high limits are found and 1 is
  // returned. Input 2 is unconnected, so the answer is 0 and the pointers are null.
  ASSERT_EQ(FB_GetAllpLimits(200, 1, &low, &high), 1);
  EXPECT_EQ(low->get(), -9999.0f);   // "L 1"
  EXPECT_EQ(high->get(), 9999.0f);   // "H 1"
  EXPECT_EQ(FB_GetAllpLimits(200, 2, &low, &high), 0);
  EXPECT_EQ(low, nullptr);
  uint16_t* select = nullptr;
  ASSERT_TRUE(FB_GetWordValuePtr(150, 1, &select));
  *select = 1;
  EXPECT_EQ(FB_GetAllpLimits(200, 1, &low, &high), 0);
  EXPECT_EQ(high, nullptr);
}

}  // namespace

namespace {

// What a tool builds with the block data requests is what the next start loads.
TEST_F(BlockData, CreatedBlocksAndExtraRecordsSurviveSaveAndLoad) {
  std::memcpy(FW_SysImage(), "MX7N", 4);
  std::memcpy(FW_SysImage() + 14, "1230-A\x04\x02", 8);
  Create c;
  // All-zero pairs leave every input unconnected, so the reload has no source blocks to resolve.
  c.digital = {0, 0};
  c.analog = {0, 0, 0, 0};
  FbParamRequest r = c.build();
  ASSERT_EQ(FB_BlockDataWrite(&r, nullptr, c.bytes()), FB_OK);
  r = extraRequest(200, 10, 3, 700);
  ASSERT_EQ(FB_BlockDataWrite(&r, nullptr), FB_OK);
  r = extraRequest(0, 0, 2, 9);
  ASSERT_EQ(FB_BlockDataWrite(&r, nullptr), FB_OK);
  FbParamRequest t(200, FB_ID_TEXT);
  std::memcpy(t.bytes + 4, "Kept text       ", 16);
  ASSERT_EQ(FB_BlockDataWrite(&t, nullptr), FB_OK);
  ASSERT_EQ(FW_SysSaveEngineering(), 0);

  // The store is emptied first, so everything read back below comes from the saved engineering
  // data.
  FB_ClearStore();
  ASSERT_EQ(FW_SysLoadEngineering(), 0);
  ASSERT_NE(FB_GetInstance(200), nullptr);
  uint16_t len = 0;
  FbParamRequest q(200, -FB_ID_EXTRA);
  ASSERT_EQ(FB_BlockDataRead(&q, &len), FB_OK);
  EXPECT_EQ(q.u8(4), 3);
  EXPECT_EQ(q.u16(8), 700);
  EXPECT_EQ(q.u16(10), 701);
  FbParamRequest z(0, -FB_ID_EXTRA);
  ASSERT_EQ(FB_BlockDataRead(&z, &len), FB_OK);
  EXPECT_EQ(z.u16(8), 9);
  FbParamRequest text(200, -FB_ID_TEXT);
  ASSERT_EQ(FB_BlockDataRead(&text, &len), FB_OK);
  EXPECT_EQ(text16(text, 4), "Kept text       ");
  FbParamRequest wiring(200, -FB_ID_CREATE);
  ASSERT_EQ(FB_BlockDataRead(&wiring, &len), FB_OK);
  // Group 1, the default, is read back at byte 8 of the create record.
  EXPECT_EQ(wiring.u16(8), 1);
}

}  // namespace
