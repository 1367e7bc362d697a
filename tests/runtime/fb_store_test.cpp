// Block store: type table, instances built from templates, heaps, wiring and lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "blocks/arith/arith.h"
#include "runtime/fb_store.h"
#include "support/block_fixture.h"
#include "support/image_types.h"

namespace {

// Run and Init handler for rows whose handlers are never expected to run.
void noop() {}
// Counts calls of otherRun. It must stay 0, because registering a row never calls its handler.
int g_otherRuns = 0;
void otherRun() { ++g_otherRuns; }

// The type with every group populated, to check the layout walk and the pending copies.
const FbTemplate& AllGroups() { return *FB_GetType(IMG_TYPE_ALL)->tmpl; }

class FbStoreTest : public ::testing::Test {
 protected:
  // The fixture is built with IMG_AddTestTypes. The tests below rely on types 1, IMG_TYPE_ALL and
  // IMG_TYPE_SINK being registered by it.
  BlockFixture fx{IMG_AddTestTypes};

  // Wires input `i` of a block's wiring record to {src, out}.
  static void wire(uint16_t block, uint16_t i, uint16_t src, uint16_t out, bool digital = false) {
    // The wiring record keeps the analog count at FB_WIRE_ANALOG_COUNT, with nA (source, output)
    // pairs right after it, then the digital count and its pairs. With nA = 1, the analog pair
    // sits at +1 and +2, the digital count at +3 and the first digital pair at +4.
    uint16_t* w = FB_GetWiring(block);
    const uint16_t nA = w[FB_WIRE_ANALOG_COUNT];
    uint16_t* pairs = digital ? w + FB_WIRE_ANALOG_COUNT + 2 + 2 * nA : w + FB_WIRE_ANALOG_COUNT + 1;
    // Inputs are numbered from 1, so input i's pair starts 2*(i-1) words in.
    pairs[2 * (i - 1)] = src;
    pairs[2 * (i - 1) + 1] = out;
  }
};

TEST_F(FbStoreTest, AbsvInstanceHasTheDeviceLayout) {
  // Type 1 is 37 words. Word 0 of the instance heap stays unused, so the first instance starts at
  // word 1 and the fill goes from 1 to 38.
  ASSERT_EQ(FB_CreateInstance(1, 100), FB_OK);
  const uint16_t* inst = FB_GetInstance(100);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst - g_fbStore.instanceHeap, 1) << "the instance heap fills from word 1";
  EXPECT_EQ(g_fbStore.instanceFill, 1u + 37u);

  // Header, then the counted groups word by word.
  const std::vector<uint16_t> head(inst, inst + 14);
  // Each group starts with its count, followed by its slots; an f32 output or a reference takes
  // two words.
  const std::vector<uint16_t> expectHead = {100, 37, 1, 0,  // block, size, type, group
                                            1, 0, 0,        // 1 analog output (f32)
                                            0,              // no digital outputs
                                            1, 0, 0,        // 1 analog input reference
                                            0,              // no digital inputs
                                            2, 0};          // 2 float parameters ...
  EXPECT_EQ(head, expectHead);

  FbLayout L = fx.layout(100);
  EXPECT_EQ(L.analogOutputs, 1);
  EXPECT_EQ(L.analogInputs, 1);
  EXPECT_EQ(L.floatParams, 2);
  // Float defaults in the current and in the pending copy.
  EXPECT_EQ(L.fp[0].get(), 1.0f);
  EXPECT_EQ(L.fp[1].get(), 0.0f);
  EXPECT_EQ(L.fp[2].get(), 1.0f);
  EXPECT_EQ(L.fp[3].get(), 0.0f);
  EXPECT_EQ(L.texts, 1);
  // The text is 16 characters, padded with spaces.
  EXPECT_EQ(std::string(L.text, 16), "ABSV            ");
  EXPECT_EQ(L.stateWords, 0);
  EXPECT_EQ(L.workWords, 0);
  // The two-word link is the last item, so it ends exactly at the instance start plus the size of
  // 37.
  EXPECT_EQ(reinterpret_cast<uint16_t*>(L.link) + 2, inst + 37) << "the link ends the instance";
  EXPECT_EQ(L.link->get(), 0u);

  // Wiring record: block, type, group, after-block, 1 analog pair, 0 digital; end word.
  const uint16_t* w = FB_GetWiring(100);
  const std::vector<uint16_t> wiring(w, w + 9);
  // Word 4 holds the analog count 1, words 5 and 6 its unconnected pair (0, 0), and word 7 the
  // digital count 0, followed by the end word.
  EXPECT_EQ(wiring, (std::vector<uint16_t>{100, 1, 0, 0, 1, 0, 0, 0, 0}));
  // Creating the block added 8 words to the wiring fill; the end word after them is not counted.
  EXPECT_EQ(g_fbStore.wiringFill, 8u);
}

TEST_F(FbStoreTest, EveryGroupGetsDefaultsAndPendingCopies) {
  const FbTemplate& all = AllGroups();
  ASSERT_EQ(FB_CreateInstance(IMG_TYPE_ALL, 300), FB_OK);
  FbLayout L = fx.layout(300);
  EXPECT_EQ(L.size, all.size);
  // Each default of a group in the current copy and again in the pending copy after it.
  auto expectDefaults = [](const char* group, const auto* copies, const auto& defaults) {
    auto value = [](const auto& v) {
      if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(v)>>) {
        return v;
      } else {
        return v.get();
      }
    };
    const size_t n = defaults.size();
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(value(copies[i]), defaults[i]) << group << " " << i;
      // The pending copy begins n entries after the current one.
      EXPECT_EQ(value(copies[n + i]), defaults[i]) << "pending " << group << " " << i;
    }
  };
  expectDefaults("float", L.fp, all.floatParams);
  expectDefaults("word", L.wp, all.wordParams);
  expectDefaults("long", L.lv, all.longValues);
  expectDefaults("value", L.wv, all.wordValues);
  EXPECT_EQ(std::string(L.text, 32), "ALLG            second text 16ch");
  // State words take their template values, while work words start at zero.
  EXPECT_EQ(L.state[0], 0xBEEF);
  EXPECT_EQ(L.state[1], 0x0042);
  EXPECT_EQ(L.workWords, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(L.work[i], 0);

  // The typed lookups agree with the layout; pending copies lie n values further.
  FbF32* f = nullptr;
  // Lookups are 1-based and return 1 on success. The pending copy of a value lies one group count
  // further on, as f[3], w[3] and l[2] show.
  ASSERT_EQ(FB_GetFloatParamPtr(300, 3, &f), 1);
  EXPECT_EQ(f->get(), 3.25f);
  EXPECT_EQ(f[3].get(), 3.25f);
  uint16_t* w = nullptr;
  ASSERT_EQ(FB_GetWordParamPtr(300, 2, &w), 1);
  EXPECT_EQ(w[0], 8);
  EXPECT_EQ(w[3], 8);
  FbU32* l = nullptr;
  ASSERT_EQ(FB_GetLongParamPtr(300, 2, &l), 1);
  EXPECT_EQ(l[0].get(), 5u);
  EXPECT_EQ(l[2].get(), 5u);
  char* t = nullptr;
  ASSERT_EQ(FB_GetTextParamPtr(300, 2, &t), 1);
  EXPECT_EQ(std::string(t, 16), "second text 16ch");
}

// Filling a heap to exactly its size is refused, and one word less is accepted. For example,
// 119963 + 37 = 120000 is refused while 119962 + 37 = 119999 fits; the wiring heap follows the
// same rule at 40000 with 8-word records.
TEST_F(FbStoreTest, FullHeapsRefuseTheBlockAndChangeNothing) {
  struct Case {
    const char* what;
    uint32_t instanceFill;
    uint32_t wiringFill;
    uint8_t expect;
  } cases[] = {
      {"instance heap at 119963 (+37 = 120000)", 119963, 0, FB_ERR_NO_ROOM},
      {"instance heap at 119962 (+37 = 119999)", 119962, 0, FB_OK},
      {"wiring heap at 39992 (+8 = 40000)", 1, 39992, FB_ERR_NO_ROOM},
      {"wiring heap at 39991 (+8 = 39999)", 1, 39991, FB_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FB_ClearStore();
    g_fbStore.instanceFill = c.instanceFill;
    g_fbStore.wiringFill = c.wiringFill;
    // A copy of the whole heap shows that a refused creation writes no word of it.
    std::vector<uint16_t> heapBefore(std::begin(g_fbStore.instanceHeap),
                                     std::end(g_fbStore.instanceHeap));
    EXPECT_EQ(FB_CreateInstance(1, 100), c.expect);
    if (c.expect == FB_ERR_NO_ROOM) {
      EXPECT_EQ(FB_GetInstance(100), nullptr);
      EXPECT_EQ(FB_GetWiring(100), nullptr);
      EXPECT_EQ(g_fbStore.instanceFill, c.instanceFill);
      EXPECT_EQ(g_fbStore.wiringFill, c.wiringFill);
      EXPECT_TRUE(std::equal(heapBefore.begin(), heapBefore.end(), g_fbStore.instanceHeap));
    } else {
      EXPECT_NE(FB_GetInstance(100), nullptr);
    }
  }
}

// Valid block numbers are 1 to 1950. Type 4 has no row in use and 256 lies past the table. Failed
// requests leave the fill at 1.
TEST_F(FbStoreTest, BadCreateRequestsGetTheirCodes) {
  struct Case {
    uint16_t type;
    uint16_t block;
    uint8_t expect;
  } cases[] = {
      {1, 0, FB_ERR_NO_BLOCK},     {1, 1951, FB_ERR_NO_BLOCK}, {1, 0xFFFF, FB_ERR_NO_BLOCK},
      {4, 100, FB_ERR_UNKNOWN_ID}, {256, 100, FB_ERR_UNKNOWN_ID}, {0xFFFF, 100, FB_ERR_UNKNOWN_ID},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FB_CreateInstance(c.type, c.block), c.expect) << c.type << "/" << c.block;
  }
  EXPECT_EQ(g_fbStore.instanceFill, 1u);
  ASSERT_EQ(FB_CreateInstance(1, 100), FB_OK);
  // Creating an existing block again is refused with FB_ERR_NOT_NOW and takes no heap space.
  EXPECT_EQ(FB_CreateInstance(1, 100), FB_ERR_NOT_NOW) << "an existing block is not built twice";
  EXPECT_EQ(g_fbStore.instanceFill, 38u);
}

// Registration checks the number's range, that the template's type matches the number, and that
// the row's counts and the template size agree with the template.
TEST_F(FbStoreTest, RegistrationRefusesInconsistentRows) {
  const FbTemplate& all = AllGroups();
  FbTypeRecord good = FB_TypeFromTemplate(&all, noop, noop, nullptr, nullptr, FB_COMMON_BLOCK_RANGES, 0, 0, 0);
  EXPECT_EQ(FB_RegisterType(256, good), FB_ERR_UNKNOWN_ID);
  EXPECT_EQ(FB_RegisterType(IMG_TYPE_ALL + 1, good), FB_ERR_UNKNOWN_ID) << "template of another type";
  FbTypeRecord badCount = good;
  // A count that differs from the template's own.
  badCount.analogInputs = 5;
  EXPECT_EQ(FB_RegisterType(IMG_TYPE_ALL, badCount), FB_ERR_UNKNOWN_ID);
  FbTemplate wrongSize = all;
  wrongSize.size = static_cast<uint16_t>(all.size - 1);
  FbTypeRecord badSize = good;
  badSize.tmpl = &wrongSize;
  EXPECT_EQ(FB_RegisterType(IMG_TYPE_ALL, badSize), FB_ERR_UNKNOWN_ID);
  EXPECT_EQ(FB_GetType(999), nullptr);
  // A number whose row has no Run handler reads as not registered.
  EXPECT_EQ(FB_GetType(4), nullptr) << "a row without run handler is not in use";
}

// Two types never share a number: a row for a number that holds another row is refused and
// the row in place stays; the same row again changes nothing.
TEST_F(FbStoreTest, RegistrationRefusesANumberThatHoldsAnotherRow) {
  // Rows are compared whole with operator==, so any differing field makes another row.
  const FbTypeRecord before = *FB_GetType(IMG_TYPE_ALL);
  FbTypeRecord otherHandlers = before;
  otherHandlers.run = otherRun;
  FbTypeRecord otherWeight = before;
  otherWeight.weight = static_cast<uint16_t>(before.weight + 1);
  FbTypeRecord withoutTemplate;
  withoutTemplate.run = otherRun;
  struct Case {
    const char* what;
    // Cases hold references to the local rows above, which outlive the loop.
    const FbTypeRecord& row;
  };
  const Case cases[] = {{"other handlers", otherHandlers}, {"another weight", otherWeight}, {"no template", withoutTemplate}};
  for (const Case& c : cases) {
    EXPECT_EQ(FB_RegisterType(IMG_TYPE_ALL, c.row), FB_ERR_NOT_NOW) << c.what;
    EXPECT_TRUE(*FB_GetType(IMG_TYPE_ALL) == before) << c.what << ": the row in place stays";
  }
  // A row registered by a block family at BLK_TYPE_ABSV is refused the same way.
  EXPECT_EQ(FB_RegisterType(BLK_TYPE_ABSV, withoutTemplate), FB_ERR_NOT_NOW) << "a family's row";
  EXPECT_EQ(FB_GetType(BLK_TYPE_ABSV)->run, FB_ABSV_Run);
  EXPECT_EQ(FB_RegisterType(IMG_TYPE_ALL, before), FB_OK) << "the same row again";
  EXPECT_TRUE(*FB_GetType(IMG_TYPE_ALL) == before);
  // Number 4 holds no row in use, so a row without a template is taken there.
  EXPECT_EQ(FB_RegisterType(4, withoutTemplate), FB_OK) << "a free number";
  FB_ClearTypeTable();
  // FB_ClearTypeTable freed IMG_TYPE_ALL, so a row with other handlers is now accepted.
  EXPECT_EQ(FB_RegisterType(IMG_TYPE_ALL, otherHandlers), FB_OK) << "a cleared number is free again";
  // Registering never calls a row's Run handler.
  EXPECT_EQ(g_otherRuns, 0);
}

TEST_F(FbStoreTest, InputsWiredToZeroZeroReadTheSharedZero) {
  ASSERT_EQ(FB_CreateInstance(1, 100), FB_OK);
  ASSERT_EQ(FB_CreateInstance(IMG_TYPE_SINK, 101), FB_OK);
  // Before any resolution a new reference already reads the shared zero.
  FbRef* ref = nullptr;
  // Even before FB_ResolveConnections, a new reference already reads 0.0.
  ASSERT_EQ(FB_GetAnalogInputRef(100, 1, &ref), 1);
  EXPECT_EQ(FB_ReadAnalogRef(*ref), 0.0f);
  // Resolution returns 0 when no block is faulty, and it sets each unconnected reference to the
  // FB_REF_ZERO handle.
  ASSERT_EQ(FB_ResolveConnections(), 0);
  EXPECT_EQ(ref->get(), FB_REF_ZERO);
  EXPECT_EQ(FB_ReadAnalogRef(*ref), 0.0f);
  FbRef* dref = nullptr;
  ASSERT_EQ(FB_GetDigitalInputRef(101, 1, &dref), 1);
  EXPECT_EQ(FB_ReadDigitalRef(*dref), 0);

  // Running a block never changes what the unconnected inputs read.
  fx.run(100, 3);
  EXPECT_EQ(FB_ReadAnalogRef(*ref), 0.0f);
  EXPECT_EQ(g_fbUnconnectedFloat, 0.0f);
}

TEST_F(FbStoreTest, ResolvedInputsFollowTheirSources) {
  ASSERT_EQ(FB_CreateInstance(1, 100), FB_OK);
  ASSERT_EQ(FB_CreateInstance(IMG_TYPE_ALL, 300), FB_OK);
  ASSERT_EQ(FB_CreateInstance(IMG_TYPE_SINK, 101), FB_OK);
  // Block 100's analog input 1 reads analog output 2 of block 300. Block 101 takes analog output 1
  // and digital output 3 of block 300.
  wire(100, 1, 300, 2);
  wire(101, 1, 300, 1);
  wire(101, 1, 300, 3, /*digital=*/true);
  ASSERT_EQ(FB_ResolveConnections(), 0);
  FbLayout src = fx.layout(300);
  // ao and dout are 0-based, so ao[1] is analog output 2 and dout[2] is digital output 3.
  src.ao[1] = -4.5f;
  src.dout[2] = 77;
  FbRef* a = nullptr;
  FbRef* d = nullptr;
  ASSERT_EQ(FB_GetAnalogInputRef(100, 1, &a), 1);
  ASSERT_EQ(FB_GetDigitalInputRef(101, 1, &d), 1);
  EXPECT_EQ(FB_ReadAnalogRef(*a), -4.5f);
  EXPECT_EQ(FB_ReadDigitalRef(*d), 77);
  fx.run(100);
  // Type 1 turns the -4.5 it reads into 4.5 at its analog output 1.
  EXPECT_EQ(fx.analogOut(100, 1), 4.5f);
}

// The result is the number of the first faulty block. Block 101, which comes before 102, is
// resolved all the same.
TEST_F(FbStoreTest, InvalidWiringNamesTheFirstFaultyBlock) {
  struct Case {
    const char* what;
    uint16_t src;
    uint16_t out;
    bool digital;
  } cases[] = {
      {"missing source block", 555, 1, false},
      {"output 0 of an existing block", 300, 0, false},
      {"output beyond the source's count", 300, 3, false},
      {"{0, o} with o not 0", 0, 1, false},
      {"a type without analog outputs", 101, 1, false},
      {"source block above 1950", 1951, 1, false},
      {"digital output beyond the count", 300, 4, true},
      {"a type without digital outputs", 100, 1, true},
  };
  // Only {0, 0} marks an unconnected input. IMG_TYPE_ALL has two analog and three digital outputs,
  // so output 3 and digital output 4 lie beyond them. IMG_TYPE_SINK has no analog outputs and type
  // 1 no digital ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FB_ClearStore();
    ASSERT_EQ(FB_CreateInstance(1, 100), FB_OK);
    ASSERT_EQ(FB_CreateInstance(IMG_TYPE_SINK, 101), FB_OK);
    ASSERT_EQ(FB_CreateInstance(IMG_TYPE_SINK, 102), FB_OK);
    ASSERT_EQ(FB_CreateInstance(IMG_TYPE_ALL, 300), FB_OK);
    wire(102, 1, c.src, c.out, c.digital);  // block 102 is faulty
    wire(101, 1, 300, 1);                   // block 101 before it is fine
    EXPECT_EQ(FB_ResolveConnections(), 102);
    FbRef* ok = nullptr;
    ASSERT_EQ(FB_GetAnalogInputRef(101, 1, &ok), 1);
    EXPECT_NE(ok->get(), FB_REF_ZERO) << "blocks before the faulty one are resolved";
  }
}

// Each lookup returns 0 for index 0, for one past its group's count, and for a missing block,
// block 0 or a block above 1950. In every such case it leaves its output pointer as it was.
TEST_F(FbStoreTest, LookupsOutsideTheCountsReturnZeroAndLeaveTheOutput) {
  ASSERT_EQ(FB_CreateInstance(IMG_TYPE_ALL, 300), FB_OK);
  struct Case {
    const char* what;
    uint32_t block;
    uint32_t index;
  } cases[] = {
      {"index 0", 300, 0},       {"count + 1", 300, 99},     {"missing block", 301, 1},
      {"block 0", 0, 1},         {"block above 1950", 4000, 1},
  };
  // The count of each lookup's group, in the order of the lookups below.
  const FbTypeRecord& type = *FB_GetType(IMG_TYPE_ALL);
  // The order here must match the order of the lookups below, since k steps through this array one
  // lookup at a time.
  const uint32_t counts[] = {type.analogOutputs, type.digitalOutputs, type.analogInputs,
                             type.digitalInputs, type.floatParams,    type.wordParams,
                             type.longValues,    type.wordValues,     type.texts};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each lookup, with a sentinel output that must survive.
    auto sentinel = reinterpret_cast<void*>(0x1234);
    FbF32* f = static_cast<FbF32*>(sentinel);
    uint16_t* w = static_cast<uint16_t*>(sentinel);
    FbRef* r = static_cast<FbRef*>(sentinel);
    FbU32* l = static_cast<FbU32*>(sentinel);
    char* t = static_cast<char*>(sentinel);
    // "count + 1" asks for one past each group's own count.
    int k = 0;
    // Index 99 stands for one past each group's own count, since the counts differ by group; other
    // indexes pass through unchanged.
    auto beyond = [&](uint32_t n) { return c.index == 99 ? n + 1 : c.index; };
    EXPECT_EQ(FB_GetAnalogOutputPtr(c.block, beyond(counts[k++]), &f), 0);
    EXPECT_EQ(FB_GetDigitalOutputPtr(c.block, beyond(counts[k++]), &w), 0);
    EXPECT_EQ(FB_GetAnalogInputRef(c.block, beyond(counts[k++]), &r), 0);
    EXPECT_EQ(FB_GetDigitalInputRef(c.block, beyond(counts[k++]), &r), 0);
    EXPECT_EQ(FB_GetFloatParamPtr(c.block, beyond(counts[k++]), &f), 0);
    EXPECT_EQ(FB_GetWordParamPtr(c.block, beyond(counts[k++]), &w), 0);
    EXPECT_EQ(FB_GetLongParamPtr(c.block, beyond(counts[k++]), &l), 0);
    EXPECT_EQ(FB_GetWordValuePtr(c.block, beyond(counts[k++]), &w), 0);
    EXPECT_EQ(FB_GetTextParamPtr(c.block, beyond(counts[k++]), &t), 0);
    EXPECT_EQ(static_cast<void*>(f), sentinel);
    EXPECT_EQ(static_cast<void*>(w), sentinel);
    EXPECT_EQ(static_cast<void*>(r), sentinel);
    EXPECT_EQ(static_cast<void*>(l), sentinel);
    EXPECT_EQ(static_cast<void*>(t), sentinel);
  }
  // The last valid index of each group succeeds.
  FbF32* f = nullptr;
  // Index 2 is the last valid analog output and the last valid text of IMG_TYPE_ALL.
  EXPECT_EQ(FB_GetAnalogOutputPtr(300, 2, &f), 1);
  char* t = nullptr;
  EXPECT_EQ(FB_GetTextParamPtr(300, 2, &t), 1);
}

// The four reserved handles read fixed values, and a digital read of the two extremes gives 0.
// Handles at or past FB_INSTANCE_HEAP_WORDS read 0. The last heap word still serves a digital read
// but gives 0.0 as analog.
TEST_F(FbStoreTest, HandlesOutsideTheHeapReadTheSharedValues) {
  const struct {
    uint32_t handle;
    float analog;
    uint16_t digital;
  } cases[] = {
      {FB_REF_ZERO, 0.0f, 0},           {FB_REF_ONE, 1.0f, 1},
      {FB_REF_POS_MAX, 1.5e37f, 0},     {FB_REF_NEG_MAX, -1.5e37f, 0},
      {FB_INSTANCE_HEAP_WORDS, 0.0f, 0}, {0x7FFFFFFFu, 0.0f, 0},
      {FB_INSTANCE_HEAP_WORDS - 1, 0.0f, g_fbStore.instanceHeap[FB_INSTANCE_HEAP_WORDS - 1]},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FB_ReadAnalogRef(c.handle), c.analog) << c.handle;
    EXPECT_EQ(FB_ReadDigitalRef(c.handle), c.digital) << c.handle;
  }
}

TEST_F(FbStoreTest, CorruptCountsAreNotWalkedPastTheInstance) {
  ASSERT_EQ(FB_CreateInstance(1, 100), FB_OK);
  ASSERT_EQ(FB_CreateInstance(1, 101), FB_OK);
  uint16_t* inst = FB_GetInstance(100);
  // The first count after the header, the analog-output count, is set far past the instance size.
  inst[FB_HDR_WORDS] = 5000;  // analog-output count far beyond the size
  FbLayout L;
  // The layout walk refuses the block rather than step past its size. Lookups then fail without
  // writing their output, and resolution reports block 100 as faulty.
  EXPECT_FALSE(FB_GetLayout(100, &L));
  FbF32* f = nullptr;
  EXPECT_EQ(FB_GetAnalogOutputPtr(100, 3000, &f), 0);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(FB_ResolveConnections(), 100);
}

TEST(FwMem, CopyAndFillReturnTheDestination) {
  char buf[8] = "abcdefg";
  EXPECT_EQ(FW_MemCopy(buf + 1, buf, 4), buf + 1);
  // Copying "abcd" one place to the right gives "aabcdfg", as if the bytes were copied through a
  // buffer.
  EXPECT_STREQ(buf, "aabcdfg") << "overlapping copies keep the source bytes";
  EXPECT_EQ(FW_MemSet(buf, 'x', 3), buf);
  EXPECT_STREQ(buf, "xxxcdfg");
  // A zero-length copy with a null source still returns the destination.
  EXPECT_EQ(FW_MemCopy(buf, nullptr, 0), buf);
}

}  // namespace
