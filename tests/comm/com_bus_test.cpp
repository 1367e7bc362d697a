// The system-bus node: mapping tables, request objects, the own objects served to other
// nodes, the events of the driver and the state machine, with the empty driver and with a
// test driver that delivers events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "blocks/arith/arith.h"
#include "blocks/register_all.h"
#include "comm/com_bus.h"
#include "comm/com_services.h"
#include "comm/bus_test_driver.h"
#include "comm_fixture.h"
#include "runtime/fw_links.h"
#include "runtime/fw_sysdata.h"
#include "runtime/runtime_state.h"

namespace {

using bustest::Bytes;
using bustest::g_driver;

// Exercises the bus node module through a fixture that creates blocks 100, 101 and 120, puts the
// own node number and rate into the shadow system data, installs the test driver and resets the
// bus. Each test queues raw events in g_driver, runs COM_BusCycle for one or more ticks, then
// checks what the driver collected (replies, requests, commands, blocks) and the node, request and
// map records the module exposes. Block 100's first analog input is wired in SetUp to block 101's
// first output, so values written into 101 show up in reads of 100's inputs. TearDown removes the
// driver so no test leaves it installed.
constexpr uint16_t kOwn = 5;
constexpr uint8_t kPeer = 9;   // the node that reads and writes our objects

// Own-object index: 0x2000 plus 16 per block plus the kind. For example, object(100, 11) = 0x2000
// + 1600 + 11 = 0x264B, and 0x99F0 works out to block 1951, kind 0.
uint16_t object(uint16_t block, uint8_t kind) {
  return static_cast<uint16_t>(0x2000 + 16 * block + kind);
}

class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, and each instance is created only after its type is registered, as
    // the asserts on FB_CreateInstance require.
    rt::resetFirmware();
    // The stand-in first: it holds its number, whose family row is then left out.
    rt::registerType(commtest::kValsTemplate, &commtest::kValsLimits, commtest::valsParam);
    BLK_RegisterAllTypes();
    commtest::g_vals = commtest::ValsProbe{};
    ASSERT_EQ(FB_CreateInstance(BLK_TYPE_ABSV, 100), FB_OK);
    ASSERT_EQ(FB_CreateInstance(BLK_TYPE_ABSV, 101), FB_OK);   // the source of 100's input
    ASSERT_EQ(FB_CreateInstance(commtest::kVals, 120), FB_OK);
    // These values must be in place before COM_BusReset and the first run tick read them. Rate
    // code 4 later shows up as a driver bit rate of 125.
    g_fwSys.shadow[FW_SH_BUS_NODE] = kOwn;
    g_fwSys.shadow[FW_SH_BUS_RATE] = 4;
    // The driver queues are emptied and the test driver installed before the reset, so the reset
    // and every later tick go through it.
    g_driver.clear();
    COM_BusSetDriver(&bustest::kDriver);
    COM_BusReset();
    // FbLayout's arrays refer into the block's storage, which the tests rely on when they write
    // through copies that layout() returns. Storing the handle in ai[0] links 100's first input to
    // 101's first output.
    FbLayout L;
    uint32_t source = 0;
    ASSERT_TRUE(FB_GetLayout(100, &L));
    ASSERT_TRUE(FB_AnalogOutputHandle(101, 1, &source));
    L.ai[0] = source;
  }
  void TearDown() override { COM_BusSetDriver(nullptr); }

  // Returns a copy, but writes through its arrays still reach the block, for example
  // layout(101).ao[0] = 12.34f.
  static FbLayout layout(uint16_t block) {
    FbLayout L;
    EXPECT_TRUE(FB_GetLayout(block, &L));
    return L;
  }
  // One access of the peer to an own object, served in one step; the answer.
  static Bytes access(uint8_t kind, uint16_t index, uint8_t sub, const Bytes& data = {}) {
    g_driver.replies.clear();
    g_driver.events.push_back(bustest::event(kind, kPeer, index, sub, data));
    COM_BusCycle();
    EXPECT_EQ(g_driver.replies.size(), 1u);
    return g_driver.replies.empty() ? Bytes{} : g_driver.replies.back();
  }
  static void run(int ticks) {
    for (int i = 0; i < ticks; ++i) COM_BusCycle();
  }
  // Zero-initialised apart from node and index, so the sub-index and length are 0, which the
  // driver later sees as an upload with no data.
  static ComBusRequest readOf(uint16_t node, uint16_t index) {
    ComBusRequest r{};
    r.node = node;
    r.index = index;
    return r;
  }
};

// --- mapping tables ---------------------------------------------------------------------

TEST_F(BusTest, InputObjectsAreSharedAndTakeTheirPresetOffsets) {
  const ComBusMap& map = COM_BusInputMap();
  // The first id takes slot 0 at the start of the area. Mapping the same id again reuses that slot
  // and does not count a second entry.
  uint8_t* first = COM_BusMapInput(0x181);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, map.area);
  EXPECT_EQ(COM_BusMapInput(0x181), first) << "an id already there gives the same area";
  EXPECT_EQ(map.used, 1);
  EXPECT_EQ(map.changed, 1);
  // Each new id gets the next 8-byte slot, so id 0x181 + i lands at area + 8 * i. After this loop
  // every entry is taken.
  for (uint32_t i = 1; i < COM_BUS_MAP_ENTRIES; ++i) {
    EXPECT_EQ(COM_BusMapInput(0x181 + i), map.area + 8 * i) << "id " << i;
  }
  EXPECT_EQ(COM_BusMapInput(0x300), nullptr) << "the 40th id";
  // 0x185 is the fifth id, index 4, so it maps to 8 * 4 = 32 bytes into the area.
  EXPECT_EQ(COM_BusMapInput(0x185), map.area + 32) << "a known id is still found when full";

  // The reset empties the table and sets the offsets back, so the next new id again starts at
  // offset 0.
  COM_BusReset();
  EXPECT_EQ(COM_BusInputMap().used, 0);
  EXPECT_EQ(COM_BusMapInput(0x300), map.area) << "the offsets are preset again";
}

TEST_F(BusTest, AnOutputObjectIsMappedOnce) {
  const ComBusMap& map = COM_BusOutputMap();
  // Unlike the input table, a second mapping of the same output id gives nullptr instead of the
  // existing area.
  EXPECT_EQ(COM_BusMapOutput(0x201), map.area);
  EXPECT_EQ(COM_BusMapOutput(0x201), nullptr) << "already mapped";
  // The input and output tables keep their entries apart, so the same id takes the input table's
  // first slot.
  EXPECT_EQ(COM_BusMapInput(0x201), COM_BusInputMap().area) << "the input table is apart";
  for (uint32_t i = 1; i < COM_BUS_MAP_ENTRIES; ++i) ASSERT_NE(COM_BusMapOutput(0x201 + i), nullptr);
  EXPECT_EQ(COM_BusMapOutput(0x400), nullptr) << "full";
}

// --- the node the pages show ------------------------------------------------------------

TEST_F(BusTest, SetAddressSelectsTheShownNodeAndNeverTheOwnAddress) {
  EXPECT_EQ(COM_BusSelectedNode(), 0) << "0 after a reset";
  // 5 and 42 are accepted, while 0, 1, 43 and 0xFFFF leave the earlier selection alone. Only the
  // shown node changes: the own node in the shadow data and in the node table stays kOwn.
  COM_BusSetAddress(5);
  EXPECT_EQ(COM_BusSelectedNode(), 5);
  for (uint16_t bad : {0, 1, 43, 0xFFFF}) {
    COM_BusSetAddress(bad);
    EXPECT_EQ(COM_BusSelectedNode(), 5) << bad << " keeps the node selected before";
  }
  COM_BusSetAddress(42);
  EXPECT_EQ(COM_BusSelectedNode(), 42);
  EXPECT_EQ(g_fwSys.shadow[FW_SH_BUS_NODE], kOwn) << "datum 3005 is unchanged";
  EXPECT_EQ(COM_CanNodeTable().ownNode, kOwn);
}

// --- own objects --------------------------------------------------------------------------

struct WriteCase {
  const char* what;
  uint16_t index;
  uint8_t sub;
  Bytes data;
  uint32_t abort;   // 0: accepted
};

TEST_F(BusTest, WritesToOwnObjectsAreCheckedAndAnswered) {
  // All cases run in turn against the same blocks, so a refused or failed write must leave the
  // parameters as the accepted ones set them. Kind 11 takes a 16-bit value in tenths (15 gives a0
  // = 1.5), but -32000 is kept as -32000 instead of becoming -3200, and that value is outside a's
  // limits. Kinds 0, 3 and 9 and sub-index 0 are read-only, and kinds 7, 8 and 12 cannot be
  // written. A value whose byte count does not fit the kind gives a general abort. Kinds 14 and 15
  // on block 120 go to the probe type's handler.
  const WriteCase cases[] = {
      {"float parameter a", object(100, 5), 1, bustest::beFloat(2.5f), 0},
      {"float parameter a0 x 10", object(100, 11), 2, bustest::be16(15), 0},
      {"refused by the limits", object(100, 5), 1, bustest::beFloat(1.0e7f), COM_ABORT_REFUSED},
      {"-32000 stays -32000, outside a's limits", object(100, 11), 1,
       bustest::be16(static_cast<uint16_t>(-32000)), COM_ABORT_REFUSED},
      {"32-bit values", object(100, 7), 1, bustest::beFloat(1.0f), COM_ABORT_UNSUPPORTED},
      {"word values", object(100, 8), 1, bustest::be16(1), COM_ABORT_UNSUPPORTED},
      {"32-bit values x 10", object(100, 12), 1, bustest::be16(1), COM_ABORT_UNSUPPORTED},
      {"sub-index 0", object(100, 5), 0, bustest::beFloat(1.0f), COM_ABORT_READ_ONLY},
      {"analog outputs", object(100, 3), 1, bustest::beFloat(1.0f), COM_ABORT_READ_ONLY},
      {"block header", object(100, 0), 0, bustest::be16(1), COM_ABORT_READ_ONLY},
      {"analog inputs x 10", object(100, 9), 1, bustest::be16(1), COM_ABORT_READ_ONLY},
      {"a third float parameter", object(100, 5), 3, bustest::beFloat(1.0f), COM_ABORT_NO_SUBINDEX},
      {"a word parameter the type lacks", object(100, 6), 1, bustest::be16(1), COM_ABORT_NO_SUBINDEX},
      {"block 0", 0x2000, 1, bustest::beFloat(1.0f), COM_ABORT_NO_OBJECT},
      {"no such block", object(102, 5), 1, bustest::beFloat(1.0f), COM_ABORT_NO_OBJECT},
      {"past block 1950", 0x99F0, 1, bustest::beFloat(1.0f), COM_ABORT_NO_OBJECT},
      {"below the own objects", 0x1008, 0, bustest::be16(1), COM_ABORT_NO_OBJECT},
      {"a float in two bytes", object(100, 5), 1, bustest::be16(1), COM_ABORT_GENERAL},
      {"a 16-bit value in four bytes", object(100, 11), 1, bustest::beFloat(1.0f), COM_ABORT_GENERAL},
      {"block data refused by the handler", object(120, 14), 1, bustest::be16(1), COM_ABORT_REFUSED},
      {"block data code past 180", object(120, 15), 181, bustest::beFloat(1.0f), COM_ABORT_NO_SUBINDEX},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes answer = access(COM_MSG_WRITE, c.index, c.sub, c.data);
    // The answer must hold at least the header. Byte 1 carries the peer's node number, so the
    // reply goes back to the writer.
    ASSERT_GE(answer.size(), COM_BUS_MSG_DATA);
    EXPECT_EQ(answer[1], kPeer) << "answered to the writer";
    if (c.abort) {
      EXPECT_EQ(bustest::abortOf(answer), c.abort);
    } else {
      EXPECT_EQ(answer[0], COM_MSG_DOWNLOADED);
    }
  }
  // Only the first case changed a (from 1.0 to 2.5), and a0 keeps 15 / 10 = 1.5, so later refusals
  // changed nothing.
  EXPECT_FLOAT_EQ(layout(100).fp[0], 2.5f) << "a from the accepted write";
  EXPECT_FLOAT_EQ(layout(100).fp[1], 1.5f) << "a0 = 15 / 10";
}

TEST_F(BusTest, ASixteenBitValueToKind11SetsTheFloatParameterInTenths) {
  // Index 0x264B: block 100, kind 11, sub-index 1 ("a").
  const Bytes answer = access(COM_MSG_WRITE, 0x264B, 1, bustest::be16(123));
  // 123 tenths gives a = 12.3. The answer echoes the index most significant byte first: 0x26, then
  // 0x4B.
  EXPECT_EQ(answer[0], COM_MSG_DOWNLOADED);
  EXPECT_FLOAT_EQ(layout(100).fp[0], 12.3f);
  EXPECT_EQ(answer[2], 0x26);
  EXPECT_EQ(answer[3], 0x4B);
}

// One read by the peer. value is the exact data expected, whose length depends on the kind: one
// byte for the status byte, two for 16-bit values, four for floats.
struct ReadCase {
  const char* what;
  uint16_t index;
  uint8_t sub;
  Bytes value;      // the answer's data when accepted
  uint32_t abort;
};

TEST_F(BusTest, ReadsOfOwnObjectsAreCodedMostSignificantByteFirst) {
  // Because of the link made in SetUp, 101's output is what 100's analog input reads. 100's own
  // output is set directly.
  layout(101).ao[0] = 12.34f;
  layout(100).ao[0] = -1.5f;
  // The tenfold kinds scale and narrow the value: 12.34 reads as 123 and -1.5 as -15. The header
  // (kind 0) accepts only sub-index 0, and the tenfold input kind 9 rejects sub-index 0. Reads of
  // block 120 come from the probe handler, and the handler refuses codes it does not know.
  const ReadCase cases[] = {
      {"block header: the type", object(100, 0), 0, bustest::be16(BLK_TYPE_ABSV), 0},
      {"block header, sub-index 1", object(100, 0), 1, {}, COM_ABORT_NO_SUBINDEX},
      {"analog input", object(100, 1), 1, bustest::beFloat(12.34f), 0},
      {"analog output", object(100, 3), 1, bustest::beFloat(-1.5f), 0},
      {"float parameter a", object(100, 5), 1, bustest::beFloat(1.0f), 0},
      {"analog input x 10", object(100, 9), 1, bustest::be16(123), 0},
      {"analog output x 10", object(100, 10), 1, bustest::be16(static_cast<uint16_t>(-15)), 0},
      {"sub-index 0", object(100, 9), 0, {}, COM_ABORT_NO_SUBINDEX},
      {"a third float of a type with two", object(100, 5), 3, {}, COM_ABORT_NO_SUBINDEX},
      {"no digital inputs", object(100, 2), 1, {}, COM_ABORT_NO_SUBINDEX},
      {"block 0", 0x2000, 0, {}, COM_ABORT_NO_OBJECT},
      {"block data: a status byte", object(120, 13), 10, {5}, 0},
      {"block data: a float", object(120, 13), 3, bustest::beFloat(12.0f), 0},
      {"block data: an integer", object(120, 14), 1, bustest::be16(static_cast<uint16_t>(-1234)), 0},
      {"block data the handler does not know", object(120, 15), 1, {}, COM_ABORT_NO_SUBINDEX},
      {"a word value", object(120, 8), 2, bustest::be16(4), 0},
      {"a 32-bit value", object(120, 7), 1, bustest::beFloat(3.0f), 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes answer = access(COM_MSG_READ, c.index, c.sub);
    if (c.abort) {
      EXPECT_EQ(bustest::abortOf(answer), c.abort);
    } else {
      ASSERT_FALSE(answer.empty());
      EXPECT_EQ(answer[0], COM_MSG_UPLOADED);
      EXPECT_EQ(bustest::dataOf(answer), c.value);
    }
  }
}

// Each input reaches 100's first input through 101's output. -32000 is passed through as the
// no-value marker. 5000 * 10 = 50000 is clamped to 32767 and -1e30 to -32768. NaN reads as 0.
// -3200 * 10 = -32000 gives the same value, and 0.26 * 10 = 2.6 reads as 2, not 3, so the fraction
// is dropped rather than rounded.
TEST_F(BusTest, TenfoldReadsKeepTheNoValueMarkerAndSaturate) {
  const struct {
    float input;
    int16_t read;
  } cases[] = {
      {-32000.0f, -32000}, {5000.0f, 32767}, {-1.0e30f, -32768},
      {std::numeric_limits<float>::quiet_NaN(), 0}, {-3200.0f, -32000}, {0.26f, 2},
  };
  for (const auto& c : cases) {
    layout(101).ao[0] = c.input;
    const Bytes answer = access(COM_MSG_READ, object(100, 9), 1);
    EXPECT_EQ(bustest::dataOf(answer), bustest::be16(static_cast<uint16_t>(c.read))) << c.input;
  }
}

// --- the empty driver ---------------------------------------------------------------------

TEST_F(BusTest, WithTheEmptyDriverTheNodeWaitsForItsOwnIdentity) {
  // With no driver installed, the tables, the node records and the state machine still work, but
  // nothing on the bus ever answers.
  COM_BusSetDriver(nullptr);
  ASSERT_NE(COM_BusMapInput(0x181), nullptr);
  COM_BusNode(7)->remoteState = COM_REMOTE_LOST;
  COM_BusSetAddress(7);
  // In stop mode the machine stays in state 0. The first tick in run mode resets the tables,
  // clears the lost mark of node 7 and the selection, and marks the own node as known, before
  // moving to state 1.
  g_fwRunMode = FW_RUN_MODE_STOP;
  run(2);
  EXPECT_EQ(COM_BusMachineState(), 0) << "stopped";

  g_fwRunMode = FW_RUN_MODE_RUN;
  COM_BusCycle();
  EXPECT_EQ(COM_BusInputMap().used, 0) << "entering the run mode resets the tables";
  EXPECT_EQ(COM_BusNode(7)->remoteState, COM_REMOTE_UNKNOWN);
  EXPECT_EQ(COM_BusSelectedNode(), 0);
  EXPECT_EQ(COM_BusNode(kOwn)->remoteState, COM_REMOTE_KNOWN);
  EXPECT_EQ(COM_BusNode(kOwn)->kind, COM_KIND_OWN_FAMILY);
  EXPECT_EQ(COM_BusMachineState(), 1);

  // A request is still accepted and counted as outstanding without a driver. It stays SENT because
  // no answer can arrive, and state 1 keeps waiting for the own identity.
  ComBusRequest r = readOf(7, 0x1008);
  EXPECT_EQ(COM_BusStartReadRequest(&r), 1);
  run(30);
  EXPECT_EQ(COM_BusMachineState(), 1) << "the own identity is never answered";
  EXPECT_EQ(r.state, COM_REQ_SENT) << "started requests stay outstanding";
  EXPECT_EQ(COM_BusOutstanding(), 1);

  // Leaving run mode drops the machine back to state 0 on the next tick.
  g_fwRunMode = FW_RUN_MODE_STOP;
  COM_BusCycle();
  EXPECT_EQ(COM_BusMachineState(), 0);
}

// --- request objects ----------------------------------------------------------------------

TEST_F(BusTest, AtMostTenRequestsAreOutstandingOnePerNode) {
  // Twelve requests to nodes 10 to 21, so each has its own node. The slot limit, not the
  // one-per-node rule, refuses the eleventh.
  ComBusRequest r[12];
  for (int i = 0; i < 12; ++i) r[i] = readOf(static_cast<uint16_t>(10 + i), 0x6000);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(COM_BusStartReadRequest(&r[i]), 1) << i;
  EXPECT_EQ(COM_BusStartReadRequest(&r[10]), 0) << "the eleventh";
  EXPECT_EQ(r[10].state, COM_REQ_FREE) << "a refused request is left as it was";
  EXPECT_EQ(COM_BusOutstanding(), 10);

  // The owner gives one up: its slot is free again.
  r[3].state = COM_REQ_FREE;
  EXPECT_EQ(COM_BusStartReadRequest(&r[10]), 1);
  // Cancelling also frees a slot, so the count is back at ten after r[10] and r[11] start.
  COM_BusCancelRequest(&r[4]);
  EXPECT_EQ(COM_BusStartRequest(&r[11]), 1);
  EXPECT_EQ(COM_BusOutstanding(), 10);
}

TEST_F(BusTest, RequestsThatCannotBeSentAreRefused) {
  // Each refusal below must leave the count unchanged. The same object cannot be started twice, a
  // node with a request already running takes no second one, and nodes 0, 43 and 300 are refused.
  // So are a length past COM_BUS_DATA_BYTES, a null pointer and a send that the driver declines.
  ComBusRequest first = readOf(12, 0x6000);
  ASSERT_EQ(COM_BusStartReadRequest(&first), 1);
  EXPECT_EQ(COM_BusStartReadRequest(&first), 0) << "already running";
  ComBusRequest second = readOf(12, 0x6001);
  EXPECT_EQ(COM_BusStartRequest(&second), 0) << "the node has one outstanding";
  for (uint16_t node : {0, 43, 300}) {
    ComBusRequest bad = readOf(node, 0x6000);
    EXPECT_EQ(COM_BusStartReadRequest(&bad), 0) << node;
  }
  ComBusRequest tooLong = readOf(13, 0x6000);
  tooLong.length = COM_BUS_DATA_BYTES + 1;
  EXPECT_EQ(COM_BusStartRequest(&tooLong), 0);
  EXPECT_EQ(COM_BusStartRequest(nullptr), 0);
  g_driver.accept = 0;
  ComBusRequest refused = readOf(14, 0x6000);
  EXPECT_EQ(COM_BusStartReadRequest(&refused), 0) << "the driver refuses";
  EXPECT_EQ(COM_BusOutstanding(), 1);
}

TEST_F(BusTest, AWriteRequestCarriesItsDataToTheDriver) {
  // A request with a non-zero length goes out as a download. The driver sees command, node, index
  // high byte, index low byte, sub-index, length and then the data, so 0x2100 becomes 0x21, 0x00.
  ComBusRequest w = readOf(12, 0x2100);
  w.subIndex = 3;
  w.length = 2;
  w.data[0] = 0x34;
  w.data[1] = 0x12;
  g_driver.requests.clear();
  ASSERT_EQ(COM_BusStartRequest(&w), 1);
  ASSERT_EQ(g_driver.requests.size(), 1u);
  EXPECT_EQ(g_driver.requests[0], (Bytes{COM_MSG_DOWNLOAD, 12, 0x21, 0x00, 3, 2, 0x34, 0x12}));
  // A confirmation from the same node marks the request answered and frees its slot in the same
  // tick.
  g_driver.events.push_back(bustest::event(COM_MSG_DOWNLOADED, 12, 0x2100, 3));
  COM_BusCycle();
  EXPECT_EQ(w.state, COM_REQ_ANSWERED);
  EXPECT_EQ(COM_BusOutstanding(), 0);
}

TEST_F(BusTest, AnswersAndAbortsFinishTheNodesRequest) {
  ComBusRequest read = readOf(12, 0x100A);
  ComBusRequest other = readOf(13, 0x6000);
  ASSERT_EQ(COM_BusStartReadRequest(&read), 1);
  ASSERT_EQ(COM_BusStartReadRequest(&other), 1);
  // Both events are handled in one tick. The upload answer's nine bytes and length are copied into
  // the request. The abort stores its index and four-byte code in the request and also in the
  // node's fail count and fail code.
  g_driver.events.push_back(bustest::event(COM_MSG_UPLOADED, 12, 0x100A, 0, bustest::text("SW-V01.27")));
  g_driver.events.push_back(bustest::event(COM_MSG_ABORT, 13, 0x6000, 0, bustest::be32(0x06020000)));
  COM_BusCycle();
  EXPECT_EQ(read.state, COM_REQ_ANSWERED);
  EXPECT_EQ(read.length, 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read.data), 9), "SW-V01.27");
  EXPECT_EQ(other.state, COM_REQ_ABORTED);
  EXPECT_EQ(other.abortIndex, 0x6000);
  EXPECT_EQ(other.abortCode, 0x06020000u);
  EXPECT_EQ(COM_BusNode(13)->failCount, 1);
  EXPECT_EQ(COM_BusNode(13)->failCode, 0x06020000u);
  EXPECT_EQ(COM_BusOutstanding(), 0);

  // An answer longer than the buffer is cut to it; an answer nobody waits for changes nothing.
  ComBusRequest again = readOf(12, 0x100A);
  ASSERT_EQ(COM_BusStartReadRequest(&again), 1);
  g_driver.events.push_back(bustest::event(COM_MSG_UPLOADED, 12, 0x100A, 0, Bytes(30, 'y')));
  g_driver.events.push_back(bustest::event(COM_MSG_UPLOADED, 20, 0x100A, 0, bustest::text("z")));
  COM_BusCycle();
  EXPECT_EQ(again.length, COM_BUS_DATA_BYTES);
}

TEST_F(BusTest, AtMost25EventsATickAndAbort1542EndsThem) {
  // Thirty reads are queued, but one tick serves only 25 and leaves the other 5 in the driver's
  // queue for the next tick.
  for (int i = 0; i < 30; ++i) {
    g_driver.events.push_back(bustest::event(COM_MSG_READ, kPeer, object(100, 0), 0));
  }
  COM_BusCycle();
  EXPECT_EQ(g_driver.replies.size(), 25u);
  EXPECT_EQ(g_driver.events.size(), 5u);
  COM_BusCycle();
  EXPECT_EQ(g_driver.replies.size(), 30u);

  g_driver.replies.clear();
  // An abort carrying COM_ABORT_STOP_EVENTS ends the tick's event loop at once, even though far
  // fewer than 25 events were taken. The read behind it is served one tick later.
  g_driver.events.push_back(bustest::event(COM_MSG_ABORT, 12, 0, 0, bustest::be32(COM_ABORT_STOP_EVENTS)));
  g_driver.events.push_back(bustest::event(COM_MSG_READ, kPeer, object(100, 0), 0));
  COM_BusCycle();
  EXPECT_TRUE(g_driver.replies.empty()) << "the read waits for the next tick";
  COM_BusCycle();
  EXPECT_EQ(g_driver.replies.size(), 1u);
}

TEST_F(BusTest, MalformedEventsAreHarmless) {
  // Each event is broken in some way: too short, empty, of unknown type 77, from out-of-range
  // nodes 200 and 255, or with a declared length of 200 and no data. The last one targets 0x2645,
  // which is object(100, 5), sub-index 1.
  const Bytes events[] = {
      {COM_MSG_UPLOADED}, {COM_MSG_ABORT, 200, 0, 0, 0, 4, 1, 2, 3, 4},
      {COM_MSG_IDENTITY, 255, 0, 0, 0, 255}, {COM_MSG_LOST, 0}, {COM_MSG_WRITE, 1, 0x26, 0x45, 1, 200},
      {77, 3, 1, 2, 3, 4, 5, 6, 7}, {},
  };
  for (const Bytes& e : events) g_driver.events.push_back(e);
  COM_BusCycle();
  // a keeps its default of 1.0, so the short write did not reach the float parameter, and the
  // node-0 loss left record 0 alone.
  EXPECT_FLOAT_EQ(layout(100).fp[0], 1.0f);
  EXPECT_EQ(COM_BusNode(0)->remoteState, COM_REMOTE_UNKNOWN);
}

// --- identities and the state machine ---------------------------------------------------

TEST_F(BusTest, ConfiguredNodesAreIdentifiedStartedAndSupervised) {
  ComBusNode& coupler = *COM_BusNode(7);
  // These claims are made before the first run tick, and the state-0 reset wipes them. The blocks
  // must claim their nodes again after it, which the test imitates.
  coupler.configStage = COM_USE_CLAIMED;
  COM_BusNode(8)->configStage = COM_USE_CLAIMED;
  COM_BusNode(9)->configStage = COM_USE_CLAIMED;
  COM_BusNode(9)->identityQuery = COM_QUERY_NEVER;   // announces itself
  g_fwRunMode = FW_RUN_MODE_RUN;
  // State 0 sends the own identity as a block and sets the driver's bit rate from the rate code in
  // the shadow data.
  COM_BusCycle();   // state 0: reset, own identity sent
  ASSERT_EQ(COM_BusMachineState(), 1);
  ASSERT_EQ(g_driver.blocks.size(), 1u);
  EXPECT_EQ(bustest::dataOf(g_driver.blocks[0]), bustest::text("MX74+"));
  EXPECT_EQ(g_driver.bitRate, 125);
  EXPECT_EQ(COM_BusNode(7)->configStage, COM_USE_NONE) << "the reset cleared the claims";

  // The blocks claim their nodes again in the start-up pass.
  coupler.configStage = COM_USE_CLAIMED;
  COM_BusNode(8)->configStage = COM_USE_CLAIMED;
  COM_BusNode(9)->configStage = COM_USE_CLAIMED;
  COM_BusNode(9)->identityQuery = COM_QUERY_NEVER;
  // Once the own identity comes back, state 1 moves on. The tick that sees it and two more pass,
  // so state 2 is reached on the fourth tick.
  g_driver.events.push_back(bustest::event(COM_MSG_UPLOADED, kOwn, 0x1008, 0, bustest::text("MX74+")));
  run(3);
  EXPECT_EQ(COM_BusMachineState(), 1);
  COM_BusCycle();
  EXPECT_EQ(COM_BusMachineState(), 2) << "the tick that sees the answer, then two more";
  g_driver.requests.clear();
  // State 3 asks each claimed node whose query is allowed for its identity at 0x1008, sub-index 0,
  // length 0. Node 9, set to COM_QUERY_NEVER, is skipped, which leaves two requests.
  COM_BusCycle();
  EXPECT_EQ(COM_BusMachineState(), 3);
  EXPECT_EQ(coupler.remoteState, COM_REMOTE_ASKED);
  EXPECT_EQ(COM_BusNode(9)->remoteState, COM_REMOTE_UNKNOWN) << "not asked";
  ASSERT_EQ(g_driver.requests.size(), 2u);
  EXPECT_EQ(g_driver.requests[0], (Bytes{COM_MSG_UPLOAD, 7, 0x10, 0x08, 0, 0}));

  coupler.nmtState = COM_NODE_PREOPERATIONAL;
  g_driver.commands.clear();
  // The answers arrive on one tick, and state 3 takes them on the next. The two trailing blanks
  // are dropped from the stored name. The preoperational coupler is started and its stage set to
  // STARTED. Node 8's no-name abort still counts as identified and clears its fail count.
  g_driver.events.push_back(bustest::event(COM_MSG_UPLOADED, 7, 0x1008, 0, bustest::text("TQ 510  ")));
  g_driver.events.push_back(bustest::event(COM_MSG_ABORT, 8, 0x1008, 0, bustest::be32(COM_ABORT_NO_NAME)));
  COM_BusCycle();   // the answers arrive
  COM_BusCycle();   // state 3 takes them
  EXPECT_EQ(coupler.kind, COM_KIND_COUPLER);
  EXPECT_STREQ(coupler.name, "TQ 510");
  EXPECT_EQ(coupler.remoteState, COM_REMOTE_KNOWN);
  EXPECT_EQ(coupler.configStage, COM_USE_STARTED);
  EXPECT_EQ(COM_BusNode(8)->kind, COM_KIND_NO_NAME);
  EXPECT_EQ(COM_BusNode(8)->failCount, 0) << "cleared when identified";
  EXPECT_EQ(g_driver.commands.front(), (std::pair<int, int>{7, COM_NMT_START}));
  EXPECT_EQ(COM_BusMachineState(), 4);

  // State 4 waits until the claimed nodes are configured. A state report (this event type with
  // index 0 and one state byte) sets the coupler operational, the machine goes to state 7, and the
  // coupler becomes the shown node.
  COM_BusCycle();
  EXPECT_EQ(COM_BusMachineState(), 4) << "waiting for the coupler block";
  coupler.configStage = COM_USE_CONFIGURED;
  COM_BusNode(8)->configStage = COM_USE_CONFIGURED;
  g_driver.events.push_back(bustest::event(COM_MSG_ABORT, 7, 0, 0, {COM_DRIVER_OPERATIONAL}));
  COM_BusCycle();
  EXPECT_EQ(COM_BusMachineState(), 7);
  EXPECT_EQ(coupler.nmtState, COM_NODE_OPERATIONAL) << "from its state report";
  EXPECT_EQ(COM_BusSelectedNode(), 7) << "an operational coupler is shown";

  // Supervision: the node that reported its state is left alone; the silent one is reset.
  g_driver.commands.clear();
  COM_BusCycle();
  EXPECT_EQ(g_driver.commands, (std::vector<std::pair<int, int>>{{8, COM_NMT_RESET}}));
  run(19);
  EXPECT_EQ(g_driver.commands.size(), 1u);
  COM_BusCycle();
  EXPECT_EQ(g_driver.commands.back(), (std::pair<int, int>{7, COM_NMT_RESET})) << "21 ticks silent";
  EXPECT_EQ(coupler.remoteState, COM_REMOTE_KNOWN);
}

TEST_F(BusTest, NodeAnnouncementsAndLosses) {
  const struct {
    Bytes event;
    uint16_t node;
    uint32_t remote;
    uint8_t kind;
  } cases[] = {
      {bustest::event(COM_MSG_IDENTITY, 11, 0, 0, bustest::text("MX74+")), 11, COM_REMOTE_KNOWN,
       COM_KIND_OWN_FAMILY},
      {bustest::event(COM_MSG_IDENTITY, 12, 0, 0, bustest::text("OTHER")), 12, COM_REMOTE_LOST, 0},
      {bustest::event(COM_MSG_LOST, 13), 13, COM_REMOTE_LOST, 0},
  };
  for (const auto& c : cases) {
    g_driver.events.push_back(c.event);
    COM_BusCycle();
    EXPECT_EQ(COM_BusNode(c.node)->remoteState, c.remote) << c.node;
    EXPECT_EQ(COM_BusNode(c.node)->kind, c.kind) << c.node;
  }
  EXPECT_EQ(COM_BusNode(11)->retry, COM_BUS_RETRY_LIMIT);
}

TEST_F(BusTest, TheOperationalStateSendsThePeriodicMessageWhileTheDriverAsks) {
  // One tick of state 0, then seven more with the own identity answered, reach state 7.
  g_fwRunMode = FW_RUN_MODE_RUN;
  COM_BusCycle();
  g_driver.events.push_back(bustest::event(COM_MSG_UPLOADED, kOwn, 0x1008, 0, bustest::text("MX74+")));
  run(7);
  ASSERT_EQ(COM_BusMachineState(), 7);
  // While the driver's status asks for it, the periodic message goes out on every tenth tick:
  // nothing for nine ticks, one on the tenth, and a second after ten more.
  g_driver.status = 1;
  g_driver.blocks.clear();
  run(9);
  EXPECT_TRUE(g_driver.blocks.empty());
  COM_BusCycle();
  ASSERT_EQ(g_driver.blocks.size(), 1u);
  EXPECT_EQ(g_driver.blocks[0][0], COM_MSG_PERIODIC);
  run(10);
  EXPECT_EQ(g_driver.blocks.size(), 2u);

  // When the driver reports its own node as preoperational, the own record follows on that tick
  // and a start command for the own node is sent on the next one.
  g_driver.status = 0;
  g_driver.ownState = COM_DRIVER_PREOPERATIONAL;
  g_driver.commands.clear();
  COM_BusCycle();
  EXPECT_EQ(COM_BusNode(kOwn)->nmtState, COM_NODE_PREOPERATIONAL);
  COM_BusCycle();
  EXPECT_EQ(g_driver.commands.front(), (std::pair<int, int>{kOwn, COM_NMT_START}));
}

// --- the pages' table ---------------------------------------------------------------------

TEST_F(BusTest, TheCanNodeTableShowsTheNodeRecords) {
  // The table translates the node record into page codes. Known, operational and configured each
  // show as 3, and the kind fills both state and type. Of the eleven name bytes copied in, the
  // table keeps only the first eight.
  ComBusNode& n = *COM_BusNode(7);
  n.remoteState = COM_REMOTE_KNOWN;
  n.nmtState = COM_NODE_OPERATIONAL;
  n.configStage = COM_USE_CONFIGURED;
  n.kind = COM_KIND_COUPLER;
  std::memcpy(n.name, "TQ 510 long", 11);
  // A stage the page has no code for shows as 0.
  COM_BusNode(8)->configStage = 9;   // no such stage
  const ComCanNodeTable& t = COM_CanNodeTable();
  EXPECT_EQ(t.ownNode, kOwn);
  EXPECT_EQ(t.nodes[7].remote, 3);
  EXPECT_EQ(t.nodes[7].nmt, 3);
  EXPECT_EQ(t.nodes[7].use, 3);
  EXPECT_EQ(t.nodes[7].state, COM_KIND_COUPLER);
  EXPECT_EQ(t.nodes[7].type, COM_KIND_COUPLER);
  EXPECT_STREQ(t.nodes[7].name, "TQ 510 l") << "eight characters";
  EXPECT_EQ(t.nodes[8].use, 0) << "an index outside the page's codes";
  // After the fixture's reset the own node already shows as known.
  EXPECT_EQ(t.nodes[kOwn].remote, 3);

  // The system data read it through the runtime's links.
  EXPECT_TRUE(FW_LinkBusNodeKnown()) << "node 7 is known (datum 561 bit 4)";
  n.remoteState = COM_REMOTE_LOST;
  EXPECT_FALSE(FW_LinkBusNodeKnown()) << "the own node does not count";
}

}  // namespace
