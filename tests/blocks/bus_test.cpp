// Bus and cross-communication blocks (CSEND, CRCV, C_MX6x, MX6x, CPREAD, CPWRIT) on the
// mapping tables and node records of the system-bus node, with the node's test driver.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "block_cases.h"
#include "blocks/bus/bus.h"
#include "support/bus_rig.h"

namespace {

// Quiet NaN used as an input and parameter value, to check that NaN is refused, bounded to 0 or
// sent as 0 wherever a block meets it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The rig's own node address; senders built by startSender send from it, and tests that move the
// own node with setOwnNode keep it as the NodeId of a receiver sitting in the other device.
constexpr uint16_t kOwn = BusRig::kOwnNode;

// Float places of the cross objects, most significant byte first.
float floatAt(const uint8_t* b) {
  // Reads four bytes high byte first into one 32-bit pattern and reinterprets it, so bytes C0 20
  // 00 00 give -2.5f as IEEE 754 in big-endian order.
  return std::bit_cast<float>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]);
}
// The inverse of floatAt: byte i takes bits 31-8i down to 24-8i, so byte 0 holds the sign and the
// top of the exponent.
void putFloat(uint8_t* b, float f) {
  const uint32_t v = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// Little-endian 16-bit word; used for the heartbeat counter in bytes 2..3 of object 1 and for the
// tenths values of the MX6x messages.
uint16_t le16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
void putLe16(uint8_t* b, uint16_t v) {
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}

// =========================================================================================
// CSEND and CRCV

// CSEND outputs: valid. CRCV outputs: id-err, valid, do 1..16.
constexpr uint16_t kSendValid = 1;
// Digital output numbers of CRCV; do k is output kRcvDo1 + k - 1, so do 16 is output 18.
constexpr uint16_t kRcvIdErr = 1, kRcvValid = 2, kRcvDo1 = 3;

// A CSEND with every analog input wired, built, started and run into state 6.
void startSender(BusRig& fx, uint16_t block, float x = 0.0f, float delta = 0.1f) {
  // All nine analog inputs are wired so that every one of the five objects is mapped (see
  // OnlyObjectsWithAWiredInputAreCreated); float parameter 1 is the delta.
  fx.createAt(BLK_TYPE_CSEND, block);
  setFloatParams(fx, block, {{1, delta}});
  for (uint16_t k = 1; k <= 9; ++k) fx.setAnalogInput(block, k, x);
  fx.init(block);
  fx.run(block);
}

// A CRCV listening to `sender`, whose partner record is known and operational; run until it
// takes data.
void startReceiver(BusRig& fx, uint16_t block, uint16_t sender) {
  fx.createAt(BLK_TYPE_CRCV, block);
  // Word value 1 is the NodeId the receiver listens to.
  fx.setWordValue(block, 1, static_cast<int16_t>(sender));
  // The partner record is made known as a device of the own family before Init, so the receiver
  // can pass identification and reach the exchange.
  BusRig::partner(sender, COM_KIND_OWN_FAMILY);
  fx.init(block);
  // ASSERT inside a void helper only leaves this function; the calling test goes on, so callers
  // see the failure but not an early stop.
  ASSERT_TRUE(fx.runUntil(block, BUS_LINK_EXCHANGING));
}

// Each CSEND/CRCV block-number pair uses its own five object ids, and sender and receiver must
// agree on them for the same sender address.
TEST(CrossComm, EachPairUsesFiveIdsFromTheSendersAddress) {
  struct Case {
    uint16_t send, receive;
    std::vector<uint32_t> ids;   // with sender address 5
  } cases[] = {
      {21, 22, {389, 729, 965, 1085, 1205}},  {23, 24, {645, 869, 989, 1109, 1229}},
      {25, 26, {431, 893, 1013, 1133, 1253}}, {27, 28, {687, 917, 1037, 1157, 1277}},
      {29, 30, {473, 941, 1061, 1181, 1301}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.send);
    BusRig fx;
    startSender(fx, c.send);
    EXPECT_EQ(BusRig::outputIds(), c.ids);
    // The receiver sits in another device (node 7) and is set to the sender's address 5.
    BusRig::setOwnNode(7);
    startReceiver(fx, c.receive, kOwn);
    EXPECT_EQ(BusRig::inputIds(), c.ids);
  }
}

// Block numbers 31 and 32 have no id rows: neither block maps anything and both stay inactive, yet
// the receiver still claims its partner record at Init and shows id-err only after its first run.
TEST(CrossComm, BlockNumbersWithoutIdsStayInactive) {
  BusRig fx;
  startSender(fx, 31);
  fx.createAt(BLK_TYPE_CRCV, 32);
  fx.setWordValue(32, 1, 3);
  fx.init(32);
  EXPECT_EQ(fx.digitalOut(32, kRcvIdErr), 0);
  fx.run(32);
  EXPECT_EQ(BLK_BusLinkState(31), BUS_LINK_INACTIVE);
  EXPECT_EQ(BLK_BusLinkState(32), BUS_LINK_INACTIVE);
  EXPECT_EQ(fx.digitalOut(31, kSendValid), 0);
  EXPECT_EQ(fx.digitalOut(32, kRcvIdErr), 1) << "from the first run";
  EXPECT_TRUE(BusRig::outputIds().empty());
  EXPECT_TRUE(BusRig::inputIds().empty());
  EXPECT_EQ(BusRig::node(3).configStage, COM_USE_CLAIMED) << "the partner is marked first";
}

// Object 1 holds di1..di16 as bits from bit 0, so di1 gives 0x01 in byte 0 and di9 plus di16 give
// 0x81 in byte 1; bytes 2..3 are the heartbeat, still 0, and bytes 4..7 are X1.
TEST(CrossComm, SenderCodesFloatsMostSignificantByteFirstAndBitsFromBitZero) {
  BusRig fx;
  startSender(fx, 21);
  fx.setAnalogInput(21, 1, 1.0f);
  fx.setAnalogInput(21, 9, -2.5f);
  fx.setDigitalInput(21, 1, 1);
  fx.setDigitalInput(21, 9, 1);
  fx.setDigitalInput(21, 16, 7);  // any non-zero input is a 1
  fx.run(21);
  const uint8_t* o1 = BusRig::outputObject(389);
  ASSERT_NE(o1, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(o1, o1 + 8),
            (std::vector<uint8_t>{0x01, 0x81, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00}));
  // X9 lies in bytes 4..7 of object 5.
  const uint8_t* o5 = BusRig::outputObject(1205);
  EXPECT_EQ(std::vector<uint8_t>(o5 + 4, o5 + 8), (std::vector<uint8_t>{0xC0, 0x20, 0x00, 0x00}));
  EXPECT_EQ(fx.digitalOut(21, kSendValid), 1) << "the own node is operational";
}

// X 3 lies in object 2, bytes 4..7.
TEST(CrossComm, SenderWritesAValueOnlyWhenItMovedByDelta) {
  // Delta 0.5 from 10: 10.4 and 9.6 move by less and are held back, 10.5 and 9.5 move by exactly
  // delta and are sent; with delta 0 any change, here 0.0001, is sent.
  struct Case {
    float delta, from, to;
    bool sent;
  } cases[] = {
      {0.5f, 10.0f, 10.4f, false}, {0.5f, 10.0f, 10.5f, true}, {0.5f, 10.0f, 9.5f, true},
      {0.5f, 10.0f, 9.6f, false},  {0.0f, 10.0f, 10.0001f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    BusRig fx;
    fx.createAt(BLK_TYPE_CSEND, 21);
    setFloatParams(fx, 21, {{1, c.delta}});
    fx.setAnalogInput(21, 3, c.from);
    fx.init(21);
    // Two runs so that the first comparison run has written the start value.
    fx.run(21, 2);
    const uint8_t* place = BusRig::outputObject(729) + 4;
    // The start value must be in place before the change, or a false "not sent" would pass.
    ASSERT_EQ(floatAt(place), c.from);
    fx.setAnalogInput(21, 3, c.to);
    fx.run(21, 2);   // values are compared in every second run
    EXPECT_EQ(floatAt(place), c.sent ? c.to : c.from);
  }
}

// With steady inputs the heartbeat counter moves every 20 runs, delta 0 included.
TEST(CrossComm, HeartbeatMovesEveryTwentyRunsWithSteadyInputs) {
  // Delta 0 is included to show that the heartbeat is driven by runs, not by value changes.
  for (float delta : {0.0f, 0.1f, 5.0f}) {
    SCOPED_TRACE(delta);
    BusRig fx;
    startSender(fx, 21, 3.5f, delta);
    const uint8_t* o1 = BusRig::outputObject(389);
    std::vector<int> moves;
    uint16_t last = le16(o1 + 2);
    // 130 runs give at least five moves even if the first one comes late in the loop.
    for (int run = 1; run <= 130; ++run) {
      fx.run(21);
      if (le16(o1 + 2) != last) moves.push_back(run);
      last = le16(o1 + 2);
    }
    ASSERT_GE(moves.size(), 5u);
    // Only the gaps between moves are checked, since the run of the first move depends on where
    // the counter stood.
    for (size_t i = 1; i < moves.size(); ++i) EXPECT_EQ(moves[i] - moves[i - 1], 20);
  }
}

TEST(CrossComm, OnlyObjectsWithAWiredInputAreCreated) {
  // X1 sits in object 1, X2 and X3 in object 2, X4 and X5 in object 3, X6 and X7 in object 4, X8
  // and X9 in object 5; object 1, 389, is mapped even with nothing wired, since it carries the
  // bits and the heartbeat.
  struct Case {
    std::vector<uint16_t> wired;
    std::vector<uint32_t> ids;
  } cases[] = {
      {{1, 2, 3}, {389, 729}},
      {{}, {389}},
      {{8}, {389, 1205}},
      {{5, 6}, {389, 965, 1085}},
  };
  for (const Case& c : cases) {
    BusRig fx;
    fx.createAt(BLK_TYPE_CSEND, 21);
    for (uint16_t k : c.wired) fx.setAnalogInput(21, k, 1.0f);
    fx.init(21);
    // Forty runs leave room for any object mapped late; the expected list must still hold only the
    // wired ones.
    fx.run(21, 40);
    EXPECT_EQ(BusRig::outputIds(), c.ids);
  }
}

TEST(CrossComm, SenderFailures) {
  struct Case {
    const char* what;
    char option;
    // fillOutputs leaves this many free places; "room for two of five" shows that a sender which
    // cannot map all its objects maps none and stays inactive.
    uint16_t freeOutputs;      // places left in the output table before Init
    bool idTaken;              // another block already sends object 1's id
    bool ownOperational;
    uint8_t state;
    uint16_t valid;
    bool written;              // the values reach the object
  } cases[] = {
      {"no bus option", '0', 39, false, true, BUS_LINK_INACTIVE, 0, false},
      {"id already sent", '1', 39, true, true, BUS_LINK_INACTIVE, 0, false},
      {"output table full", '1', 0, false, true, BUS_LINK_INACTIVE, 0, false},
      {"room for two of five", '1', 2, false, true, BUS_LINK_INACTIVE, 0, false},
      {"own node not operational", '1', 39, false, false, BUS_LINK_WAIT_OPERATIONAL, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusRig fx;
    BusRig::setOption(c.option);
    // Mapping object 1's id before the sender starts makes it a duplicate, which leaves the sender
    // inactive.
    if (c.idTaken) COM_BusMapOutput(389);
    BusRig::fillOutputs(2000, c.freeOutputs);
    startSender(fx, 21, 4.0f);
    // Set after the start-up run, so only the data passes see a pre-operational own node: values
    // are still written but valid stays 0.
    BusRig::ownNode().nmtState = c.ownOperational ? COM_NODE_OPERATIONAL : COM_NODE_PREOPERATIONAL;
    fx.run(21, 3);
    EXPECT_EQ(BLK_BusLinkState(21), c.state);
    EXPECT_EQ(fx.digitalOut(21, kSendValid), c.valid);
    const uint8_t* o1 = BusRig::outputObject(389);
    // written is true only when the sender's own object holds X1; with a taken id the object found
    // belongs to the earlier mapping, so it is not counted.
    EXPECT_EQ(!c.idTaken && o1 && floatAt(o1 + 4) == 4.0f, c.written);
  }
}

// Each cycle runs the sender, calls BusRig::carry, then runs the receiver; valid must hold in all
// 200 cycles, which needs the 20-run heartbeat to beat the receiver's 21-run limit.
TEST(CrossComm, ReceiverTakesWhatTheSenderWrites) {
  BusRig fx;
  startSender(fx, 23);
  // 1.5e37f is the bound used by the receiver (see ReceivedFloatsAreBoundedWhateverTheirBits), so
  // it passes through unchanged.
  const float xs[] = {1.5f, -2.0f, 3.25f, 1e6f, -0.25f, 0.0f, 7.0f, -8.5f, 1.5e37f};
  for (uint16_t k = 1; k <= 9; ++k) fx.setAnalogInput(23, k, xs[k - 1]);
  // Every third digital input is set, giving a pattern that differs in both bytes of object 1.
  for (uint16_t k = 1; k <= 16; ++k) fx.setDigitalInput(23, k, k % 3 == 0);
  BusRig::setOwnNode(7);   // the receiver's device
  startReceiver(fx, 24, kOwn);
  BusRig::node(7).nmtState = COM_NODE_OPERATIONAL;
  for (int cycle = 0; cycle < 200; ++cycle) {
    fx.run(23);
    BusRig::carry();
    fx.run(24);
    ASSERT_EQ(fx.digitalOut(24, kRcvValid), 1) << "cycle " << cycle;
  }
  for (uint16_t k = 1; k <= 9; ++k) EXPECT_EQ(fx.analogOut(24, k), xs[k - 1]) << "Y " << k;
  for (uint16_t k = 1; k <= 16; ++k) {
    EXPECT_EQ(fx.digitalOut(24, kRcvDo1 + k - 1), k % 3 == 0 ? 1 : 0) << "do " << k;
  }
}

// The partner's counter word moves every `period` runs and nothing else changes.
TEST(CrossComm, ReceiverValidFallsInThe21stRunWithoutAChange) {
  struct Case {
    // Period 20 or 10 keeps valid; period 22 leaves 21 runs without a change, so valid falls in
    // run 21, the same as a partner that never changes.
    int period;   // 0: the partner stops changing anything
    int firstInvalidRun;   // 0: valid throughout
  } cases[] = {{20, 0}, {10, 0}, {22, 21}, {0, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    BusRig fx;
    startReceiver(fx, 22, 3);
    uint8_t* o1 = BusRig::inputObject(387);
    ASSERT_NE(o1, nullptr);
    // 0x05 sets bits 0 and 2, so do1 and do3 read 1, as checked after the loop.
    o1[0] = 0x05;
    putFloat(BusRig::inputObject(727), 2.5f);   // Y 2
    // A first counter value counts as a change, so the first run below is valid.
    putLe16(o1 + 2, 1);
    fx.run(22);
    ASSERT_EQ(fx.digitalOut(22, kRcvValid), 1);
    int firstInvalid = 0;
    for (int run = 1; run <= 100; ++run) {
      if (c.period && run % c.period == 0) putLe16(o1 + 2, static_cast<uint16_t>(le16(o1 + 2) + 1));
      fx.run(22);
      if (!fx.digitalOut(22, kRcvValid) && !firstInvalid) firstInvalid = run;
    }
    EXPECT_EQ(firstInvalid, c.firstInvalidRun);
    EXPECT_EQ(fx.analogOut(22, 2), 2.5f) << "values stay";
    EXPECT_EQ(fx.digitalOut(22, kRcvDo1), 1);
    EXPECT_EQ(fx.digitalOut(22, kRcvDo1 + 2), 1);
  }
}

// Received bytes of any value: no NaN or infinity reaches Y k.
TEST(CrossComm, ReceivedFloatsAreBoundedWhateverTheirBits) {
  struct Case {
    // NaN of either sign gives 0, infinities and the largest float are held at ±1.5e37, and a
    // denormal and 10.0f pass unchanged.
    uint32_t bits;
    float y;
  } cases[] = {
      {0x7FC00000u, 0.0f},      {0xFFC00001u, 0.0f},     {0x7F800000u, 1.5e37f},
      {0xFF800000u, -1.5e37f},  {0x7F7FFFFFu, 1.5e37f},  {0x00000001u, std::bit_cast<float>(1u)},
      {0x41200000u, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    BusRig fx;
    startReceiver(fx, 22, 3);
    uint8_t* o5 = BusRig::inputObject(1203);
    // Written high byte first into bytes 4..7 of object 5, the place of Y9.
    for (int i = 0; i < 4; ++i) o5[4 + i] = static_cast<uint8_t>(c.bits >> (24 - 8 * i));
    fx.run(22, 2);
    EXPECT_EQ(fx.analogOut(22, 9), c.y);
  }
}

TEST(CrossComm, ReceiverIdentificationAndPartnerState) {
  // The own address as NodeId, or no bus option: id-err from the start-up pass on.
  for (char option : {'1', '0'}) {
    BusRig fx;
    BusRig::setOption(option);
    fx.createAt(BLK_TYPE_CRCV, 22);
    fx.setWordValue(22, 1, option == '1' ? kOwn : 3);
    fx.init(22);
    EXPECT_EQ(fx.digitalOut(22, kRcvIdErr), 1);
    EXPECT_EQ(BLK_BusLinkState(22), BUS_LINK_INACTIVE);
    EXPECT_TRUE(BusRig::inputIds().empty());
  }

  BusRig fx;
  fx.createAt(BLK_TYPE_CRCV, 22);
  fx.setWordValue(22, 1, 3);
  fx.init(22);
  EXPECT_EQ(BusRig::node(3).configStage, COM_USE_CLAIMED);
  // Unlike guarded CPREAD/CPWRIT, the receiver never asks the partner for its identity; it waits
  // for the partner record to be filled.
  EXPECT_EQ(BusRig::node(3).identityQuery, COM_QUERY_NEVER) << "the partner announces itself";
  fx.run(22, 20);
  // Twenty runs are allowed without an identified partner; id-err comes in run 21.
  EXPECT_EQ(fx.digitalOut(22, kRcvIdErr), 0) << "20 runs unidentified";
  fx.run(22);
  EXPECT_EQ(fx.digitalOut(22, kRcvIdErr), 1) << "the 21st";

  // A partner of another family keeps id-err set and the block waiting, however many runs pass.
  BusRig::partner(3, 1);   // a controller of the other family
  fx.run(22, 3);
  EXPECT_EQ(fx.digitalOut(22, kRcvIdErr), 1);
  EXPECT_EQ(BLK_BusLinkState(22), BUS_LINK_WAIT_PARTNER);

  // Pre-operational own-family partner: identified at once, started, configured after further
  // runs, then waiting until it becomes operational.
  BusRig::partner(3, COM_KIND_OWN_FAMILY, COM_NODE_PREOPERATIONAL);
  fx.run(22);
  EXPECT_EQ(fx.digitalOut(22, kRcvIdErr), 0);
  EXPECT_EQ(BusRig::node(3).configStage, COM_USE_STARTED);
  fx.run(22, 10);
  EXPECT_EQ(BusRig::node(3).configStage, COM_USE_CONFIGURED);
  EXPECT_EQ(BLK_BusLinkState(22), BUS_LINK_WAIT_OPERATIONAL) << "waits while pre-operational";

  BusRig::node(3).nmtState = COM_NODE_OPERATIONAL;
  putFloat(BusRig::inputObject(387) + 4, 6.0f);
  fx.run(22);
  EXPECT_EQ(BLK_BusLinkState(22), BUS_LINK_EXCHANGING);
  EXPECT_EQ(fx.analogOut(22, 1), 6.0f);
  EXPECT_EQ(fx.digitalOut(22, kRcvValid), 1);

  // Losing the operational state in the exchange drops valid and returns to waiting, while Y1
  // keeps its last value.
  BusRig::node(3).nmtState = COM_NODE_PREOPERATIONAL;   // lost from state 7
  fx.run(22);
  EXPECT_EQ(BLK_BusLinkState(22), BUS_LINK_WAIT_PARTNER);
  EXPECT_EQ(fx.digitalOut(22, kRcvValid), 0);
  EXPECT_EQ(fx.analogOut(22, 1), 6.0f);
}

TEST(CrossComm, ReceiverWithAFullInputTableIsInactive) {
  // The receiver needs five input places; neither 0 nor 3 free suffice, and in both cases the
  // input table reads as full afterwards.
  for (uint16_t free : {0, 3}) {
    SCOPED_TRACE(free);
    BusRig fx;
    BusRig::fillInputs(2000, free);
    fx.createAt(BLK_TYPE_CRCV, 22);
    fx.setWordValue(22, 1, 3);
    fx.init(22);
    fx.run(22);
    EXPECT_EQ(BLK_BusLinkState(22), BUS_LINK_INACTIVE);
    EXPECT_EQ(fx.digitalOut(22, kRcvIdErr), 1);
    EXPECT_EQ(COM_BusInputMap().used, COM_BUS_MAP_ENTRIES);
  }
}

// =========================================================================================
// C_MX6x and MX6x

// C_MX6x outputs: et-err, id-err, valid, online, fail 1..3, di1..di4.
constexpr uint16_t kCplEtErr = 1, kCplIdErr = 2, kCplValid = 3, kCplOnline = 4;
// MX6x outputs: X, Y, St1, St2; et-err, valid, xfail. Inputs: C x, W, Yman; a/m .. ostart.
constexpr uint16_t kMxEtErr = 1, kMxValid = 2, kMxFail = 3;
// NodeId of the coupler partner used throughout the C_MX6x and CPREAD/CPWRIT tests.
constexpr uint8_t kPartner = 9;

// The coupler at `block` configured by a partner of `kind` that answers every write, and run
// into the exchange; `each` runs after every coupler run (the MX6x blocks).
template <typename Each>
void bringToExchange(BusRig& fx, uint16_t block, uint8_t kind, Each each) {
  // Up to 100 coupler runs: each new request is answered by the partner in the same step, and the
  // partner is made operational as soon as the block waits for it; `each` runs the MX6x blocks
  // between coupler runs.
  BusRig::partner(kPartner, kind, COM_NODE_PREOPERATIONAL);
  for (int i = 0; i < 100 && BLK_BusLinkState(block) != BUS_LINK_EXCHANGING; ++i) {
    const size_t asked = BusRig::requests().size();
    fx.run(block);
    each();
    // Only runs that sent a request get an answer, so no answer arrives for a write that was never
    // sent.
    if (BusRig::requests().size() != asked) BusRig::answer(kPartner);
    if (BLK_BusLinkState(block) == BUS_LINK_WAIT_OPERATIONAL) {
      BusRig::node(kPartner).nmtState = COM_NODE_OPERATIONAL;
    }
  }
  ASSERT_EQ(BLK_BusLinkState(block), BUS_LINK_EXCHANGING);
}
void bringToExchange(BusRig& fx, uint16_t block, uint8_t kind) {
  bringToExchange(fx, block, kind, [] {});
}

void createCoupler(BusRig& fx, uint16_t block, uint16_t node = kPartner) {
  fx.createAt(BLK_TYPE_C_MX6X, block);
  fx.setWordValue(block, 1, static_cast<int16_t>(node));
  fx.init(block);
}

// The cases read a handle as block × 1000 + 69 + 9 × (controller - 1): 22069 is controller 1 of
// block 22, 22078 controller 2, 22204 controller 16.
TEST(Coupler, OutputsCarryTheControllerHandles) {
  BusRig fx;
  createCoupler(fx, 22);
  EXPECT_EQ(fx.analogOut(22, 1), 22069.0f);
  EXPECT_EQ(fx.analogOut(22, 2), 22078.0f);
  EXPECT_EQ(fx.analogOut(22, 16), 22204.0f);
}

TEST(Coupler, ConfiguresThePartnerByTwelveWritesInOrder) {
  BusRig fx;
  createCoupler(fx, 21);
  bringToExchange(fx, 21, 1);
  const std::vector<bustest::Bytes>& rq = BusRig::requests();
  ASSERT_EQ(rq.size(), 12u);
  struct Write {
    uint16_t index;
    uint8_t sub;
    std::vector<uint8_t> value;
  } writes[] = {
      {0x100E, 0, {0x09, 0x07}},             {0x100C, 0, {0xE8, 0x03}},
      {0x100D, 0, {3}},                      {0x1400, 1, {0x09, 0x02, 0, 0}},
      {0x1400, 2, {255}},                    {0x1401, 1, {0x09, 0x03, 0, 0}},
      {0x1401, 2, {255}},                    {0x1800, 2, {1}},
      {0x1800, 1, {0x89, 0x01, 0, 0}},       {0x1801, 2, {255}},
      {0x1801, 3, {0xE8, 0x03}},             {0x1801, 1, {0x89, 0x02, 0, 0}},
  };
  for (size_t i = 0; i < rq.size(); ++i) {
    SCOPED_TRACE(i);
    const bustest::Bytes& m = rq[i];
    // Each request has the message kind, the node, the object index high byte first, the subindex,
    // then the data from COM_BUS_MSG_DATA on.
    ASSERT_GE(m.size(), COM_BUS_MSG_DATA);
    EXPECT_EQ(m[0], COM_MSG_DOWNLOAD);
    EXPECT_EQ(m[1], kPartner);
    EXPECT_EQ(m[2] << 8 | m[3], writes[i].index);
    EXPECT_EQ(m[4], writes[i].sub);
    EXPECT_EQ(bustest::dataOf(m), writes[i].value);
  }
  EXPECT_EQ(BusRig::node(kPartner).configStage, COM_USE_CONFIGURED);
  fx.run(21);
  EXPECT_EQ(fx.digitalOut(21, kCplValid), 1);
  EXPECT_EQ(fx.digitalOut(21, kCplIdErr), 0);
  // The partner's two sent objects become the coupler's inputs and its two received objects the
  // coupler's outputs.
  EXPECT_EQ((std::vector<uint32_t>{kPartner + 384u, kPartner + 640u}), BusRig::inputIds());
  EXPECT_EQ((std::vector<uint32_t>{kPartner + 512u, kPartner + 768u}), BusRig::outputIds());
}

// Failed configuration writes reset the block: identification and configuration start again.
TEST(Coupler, FailedWritesResetTheBlock) {
  enum class Fault { Refused, Unanswered, Aborted };
  struct Case {
    const char* what;
    Fault fault;
    // Runs that must still stay in BUS_LINK_STARTING; the next run resets the block.
    int runsInState4;   // runs that still stay configuring
  } cases[] = {
      {"ten refused starts", Fault::Refused, 10},
      {"no answer within nine runs", Fault::Unanswered, 10},
      {"aborted", Fault::Aborted, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusRig fx;
    createCoupler(fx, 21);
    BusRig::partner(kPartner, 2, COM_NODE_PREOPERATIONAL);
    ASSERT_TRUE(fx.runUntil(21, BUS_LINK_STARTING));
    // With refusal on, each of the ten runs starts a write that is refused, as the request count
    // of 10 shows.
    BusRig::refuseRequests(c.fault == Fault::Refused);
    for (int i = 0; i < c.runsInState4; ++i) {
      fx.run(21);
      // An abort after each run ends the write at once, so one run is enough before the reset.
      if (c.fault == Fault::Aborted) BusRig::abort(kPartner, COM_ABORT_NO_SUBINDEX);
      ASSERT_EQ(BLK_BusLinkState(21), BUS_LINK_STARTING) << "run " << i;
    }
    if (c.fault == Fault::Refused) {
      EXPECT_EQ(BusRig::requests().size(), 10u);
    }
    if (c.fault == Fault::Unanswered) {
      // Unanswered: the write stays outstanding until the block gives it up.
      EXPECT_EQ(COM_BusOutstanding(), 1);
    }
    fx.run(21);
    EXPECT_EQ(BLK_BusLinkState(21), BUS_LINK_WAIT_PARTNER);
    EXPECT_EQ(fx.digitalOut(21, kCplIdErr), 1);
    EXPECT_EQ(fx.digitalOut(21, kCplValid), 0);
    EXPECT_EQ(COM_BusOutstanding(), 0) << "a write given up frees its place";
    // It starts over: identified again and configuring from the first write.
    BusRig::refuseRequests(false);
    const size_t asked = BusRig::requests().size();
    ASSERT_TRUE(fx.runUntil(21, BUS_LINK_STARTING));
    fx.run(21);
    // After the restart exactly one request goes out in the first configuring run, and it is the
    // first write of the sequence, 0x100E.
    ASSERT_EQ(BusRig::requests().size(), asked + 1);
    EXPECT_EQ(BusRig::requests().back()[2] << 8 | BusRig::requests().back()[3], 0x100E);
  }
}

TEST(Coupler, InitAndIdentificationErrors) {
  // No bus option and a node already used by another coupler set et-err at Init; the own address
  // sets id-err; all three leave the block inactive.
  struct Case {
    const char* what;
    char option;
    uint16_t node;
    bool usedByAnother;
    uint16_t etErr, idErr;
  } cases[] = {
      {"no bus option", '0', kPartner, false, 1, 0},
      {"the own address", '1', kOwn, false, 0, 1},
      {"node used by another block", '1', kPartner, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusRig fx;
    BusRig::setOption(c.option);
    if (c.usedByAnother) createCoupler(fx, 21, c.node);
    createCoupler(fx, 22, c.node);
    EXPECT_EQ(BLK_BusLinkState(22), BUS_LINK_INACTIVE);
    EXPECT_EQ(fx.digitalOut(22, kCplEtErr), c.etErr);
    EXPECT_EQ(fx.digitalOut(22, kCplIdErr), c.idErr);
  }

  BusRig fx;
  createCoupler(fx, 21);
  // The coupler allows only ten runs unidentified, half of the receiver's twenty.
  fx.run(21, 10);
  EXPECT_EQ(fx.digitalOut(21, kCplIdErr), 0) << "10 runs unidentified";
  fx.run(21);
  EXPECT_EQ(fx.digitalOut(21, kCplIdErr), 1) << "the 11th";
  // An own-family device is no coupler partner; kind 3 is accepted and the block moves to
  // BUS_LINK_PARTNER_FOUND.
  BusRig::partner(kPartner, COM_KIND_OWN_FAMILY);
  fx.run(21, 3);
  EXPECT_EQ(fx.digitalOut(21, kCplIdErr), 1) << "a device of this family is no partner";
  EXPECT_EQ(BLK_BusLinkState(21), BUS_LINK_WAIT_PARTNER);
  BusRig::partner(kPartner, 3);
  fx.run(21);
  EXPECT_EQ(fx.digitalOut(21, kCplIdErr), 0);
  EXPECT_EQ(BLK_BusLinkState(21), BUS_LINK_PARTNER_FOUND);
}

TEST(Coupler, MappingFailureLeavesItInactive) {
  BusRig fx;
  // The coupler needs two output places; with one free it maps nothing and stays inactive with
  // id-err.
  BusRig::fillOutputs(2000, 1);   // room for one of the two sent objects
  createCoupler(fx, 21);
  BusRig::partner(kPartner, 1);
  fx.run(21, 5);
  EXPECT_EQ(BLK_BusLinkState(21), BUS_LINK_INACTIVE);
  EXPECT_EQ(fx.digitalOut(21, kCplIdErr), 1);
}

// A received message: controller, X x 10, status, St1, St2, Y x 10.
void putMessage(uint8_t* m, uint8_t k, int16_t x10, uint8_t status, uint8_t st1, uint8_t st2,
                int16_t y10) {
  // Byte 0 controller, bytes 1..2 X × 10 little-endian, byte 3 status, bytes 4 and 5 St1 and St2,
  // bytes 6..7 Y × 10.
  m[0] = k;
  putLe16(m + 1, static_cast<uint16_t>(x10));
  m[3] = status;
  m[4] = st1;
  m[5] = st2;
  putLe16(m + 6, static_cast<uint16_t>(y10));
}

TEST(Coupler, ReceivedMessagesReachTheRecordsAndTheMx6x) {
  BusRig fx;
  createCoupler(fx, 21);
  fx.create(BLK_TYPE_MX6X, 100);
  // Handle 21087 is 21 × 1000 + 69 + 2 × 9, controller 3 of the coupler at block 21.
  fx.setAnalogInput(100, 1, 21087.0f);   // controller 3
  fx.init(100);
  bringToExchange(fx, 21, 1, [&] { fx.run(100); });
  uint8_t* first = BusRig::inputObject(kPartner + 384);
  // Status 0b10110001 sets bits 0, 4, 5 and 7, read as online, fail 1..3 clear and di1, di2, di4
  // set; X 123 gives 12.3, Y -50 gives -5.0, St1 0x10 gives 16.
  putMessage(first, 3, 123, 0b10110001, 0x10, 7, -50);
  fx.run(21);
  fx.run(100);
  EXPECT_EQ(fx.digitalOut(21, kCplValid), 1);
  const uint16_t status[8] = {1, 0, 0, 0, 1, 1, 0, 1};   // online, fail 1..3, di1..di4
  for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(fx.digitalOut(21, kCplOnline + i), status[i]) << i;
  EXPECT_FLOAT_EQ(fx.analogOut(100, 1), 12.3f);
  EXPECT_EQ(fx.analogOut(100, 2), -5.0f);
  EXPECT_EQ(fx.analogOut(100, 3), 16.0f);
  EXPECT_EQ(fx.analogOut(100, 4), 7.0f);
  EXPECT_EQ(fx.digitalOut(100, kMxValid), 1);
  EXPECT_EQ(fx.digitalOut(100, kMxFail), 16) << "the bit as it stands, not 1";

  // The second object is evaluated only when it changed.
  uint8_t* second = BusRig::inputObject(kPartner + 640);
  // Object 1 is emptied, so the change seen below comes from object 2 alone; record index 2 is
  // controller 3.
  putMessage(first, 0, 0, 0, 0, 0, 0);
  putMessage(second, 3, 200, 1, 0, 0, 0);
  fx.run(21);
  EXPECT_EQ(BLK_CrossControllerRecord(21, 2)->x10, 200);
  // Clearing the record by hand shows whether an unchanged object 2 is taken again in the next
  // run.
  BLK_CrossControllerRecord(21, 2)->x10 = 0;
  fx.run(21);
  EXPECT_EQ(BLK_CrossControllerRecord(21, 2)->x10, 0) << "unchanged: not taken again";

  // A partner of kind 1 has 8 controllers: controller 9 is refused and changes no record.
  std::vector<uint8_t> before;
  // Snapshot of every record's fields, with X and Y cut to their low bytes, enough to see any
  // write by the refused message.
  auto records = [] {
    std::vector<uint8_t> v;
    for (uint16_t k = 0; k < BUS_MX6X_CONTROLLERS; ++k) {
      const CrossControllerRecord& r = *BLK_CrossControllerRecord(21, k);
      v.insert(v.end(), {r.fresh, r.st1, r.st2, static_cast<uint8_t>(r.x10), static_cast<uint8_t>(r.y10)});
    }
    return v;
  };
  before = records();
  // Controller 9 lies outside the eight controllers of a kind-1 partner: valid drops and no record
  // changes.
  putMessage(first, 9, 999, 0, 1, 1, 999);
  fx.run(21);
  EXPECT_EQ(fx.digitalOut(21, kCplValid), 0);
  EXPECT_EQ(records(), before);

  // No message for controller 3 for more than 2 x 8 runs: not fresh any more.
  putMessage(first, 0, 0, 0, 0, 0, 0);
  putMessage(second, 0, 0, 0, 0, 0, 0);
  // Controller 3's last message was taken at the run after the first putMessage on object 2; with
  // the two later runs and these 14 that makes 16 runs without one, the limit of 2 × 8.
  for (int run = 0; run < 14; ++run) fx.run(21);
  fx.run(100);
  EXPECT_EQ(fx.digitalOut(100, kMxValid), 1) << "16 runs without a message";
  fx.run(21);
  fx.run(100);
  EXPECT_EQ(fx.digitalOut(100, kMxValid), 0) << "the 17th";
}

// The MX6x sends W x 10 and Yman x 10, saturated to 16 bits, and its command bits.
TEST(Coupler, Mx6xValuesAreSentInTenths) {
  struct Case {
    float w, yman;
    // W and Yman are sent × 10 and held to -32768..32767: 4000 and 1e30 give 32767, -4000 gives
    // -32768, NaN gives 0, and -0.05 gives 0.
    int16_t w10, yman10;
  } cases[] = {
      {12.34f, 0.0f, 123, 0},        {-0.05f, 50.0f, 0, 500},   {4000.0f, -4000.0f, 32767, -32768},
      {kNaN, 1e30f, 0, 32767},       {-3276.8f, 3276.7f, -32768, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    BusRig fx;
    createCoupler(fx, 21);
    fx.create(BLK_TYPE_MX6X, 100);
    fx.setAnalogInput(100, 1, 21069.0f);   // controller 1
    fx.setAnalogInput(100, 2, c.w);
    fx.setAnalogInput(100, 3, c.yman);
    fx.setDigitalInput(100, 1, 1);   // a/m
    fx.setDigitalInput(100, 4, 1);   // we/wi
    fx.init(100);
    bringToExchange(fx, 21, 2, [&] { fx.run(100); });
    // Controller 1's record goes in the first output object and controller 2's, with no MX6x, in
    // the second.
    fx.run(21);   // the first exchange sends every record, two a run
    const uint8_t* m = BusRig::outputObject(kPartner + 512);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(static_cast<int16_t>(le16(m + 1)), c.w10);
    EXPECT_EQ(static_cast<int16_t>(le16(m + 3)), c.yman10);
    // Byte 5 carries the command bits from the a/m and we/wi inputs; byte 7 stays 0.
    EXPECT_EQ(m[5], BUS_CMD_AUTO_MANUAL | BUS_CMD_EXTERNAL_SETPOINT);
    EXPECT_EQ(m[7], 0);
    EXPECT_EQ(BusRig::outputObject(kPartner + 768)[0], 2);
  }
}

// While configuring the MX6x sends every wired value; once exchanging, only changes.
TEST(Coupler, Mx6xSendsChangesAndTheRecordsTakeTurns) {
  BusRig fx;
  createCoupler(fx, 21);
  fx.create(BLK_TYPE_MX6X, 100);
  fx.setAnalogInput(100, 1, 21123.0f);   // controller 7
  fx.setAnalogInput(100, 2, 50.0f);
  fx.init(100);
  bringToExchange(fx, 21, 1, [&] { fx.run(100); });
  // Record index 6 belongs to controller 7, the handle 21123.
  CrossControllerRecord& r = *BLK_CrossControllerRecord(21, 6);
  EXPECT_EQ(r.changed, BUS_CHANGED_W) << "the wired values while configuring";
  // Send-all: 8 controllers, two a run.
  for (int run = 0; run < 4; ++run) {
    fx.run(21);
    fx.run(100);
  }
  for (int run = 0; run < 8; ++run) {
    fx.run(21);
    fx.run(100);
  }
  EXPECT_EQ(r.sendRequest, 0) << "nothing changed";
  fx.setAnalogInput(100, 2, 55.5f);
  fx.run(21);
  fx.run(100);
  EXPECT_EQ(r.sendRequest, 1);
  EXPECT_EQ(r.changed, BUS_CHANGED_W);
  uint8_t* out1 = BusRig::outputObject(kPartner + 512);
  // Clearing the object shows that the next coupler run writes the changed record again.
  std::memset(out1, 0, 8);
  fx.run(21);
  EXPECT_EQ(out1[0], 7);
  // W 55.5 is sent as 555 tenths, with the change flag in byte 6.
  EXPECT_EQ(le16(out1 + 1), 555);
  EXPECT_EQ(out1[6], BUS_CHANGED_W);
  EXPECT_EQ(r.sendRequest, 0);
}

TEST(Coupler, Mx6xRefusesHandlesThatNameNoFreeRecord) {
  struct Case {
    const char* what;
    float handle;
    uint16_t etErr;
  } cases[] = {
      {"controller 1", 22069.0f, 0},        {"controller 16", 22204.0f, 0},
      {"remainder between records", 22070.0f, 1}, {"controller 17", 22213.0f, 1},
      {"remainder below 69", 22060.0f, 1},   {"block of another type", 21069.0f, 1},
      {"no block", 23069.0f, 1},             {"block 26", 26069.0f, 1},
      {"negative", -22069.0f, 1},            {"NaN", kNaN, 1},
      {"far too large", 1e9f, 1},            {"zero", 0.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusRig fx;
    fx.createAt(BLK_TYPE_CPREAD, 21);
    createCoupler(fx, 22);
    fx.create(BLK_TYPE_MX6X, 100);
    fx.setAnalogInput(100, 1, c.handle);
    fx.setAnalogInput(100, 2, 10.0f);
    fx.init(100);
    EXPECT_EQ(fx.digitalOut(100, kMxEtErr), c.etErr);
    const FbLayout cpread = fx.layout(21);
    const std::vector<uint16_t> untouched(cpread.base, cpread.base + cpread.size);
    bringToExchange(fx, 22, 2, [&] { fx.run(100); });
    // A refused handle that names a CPREAD must not write into that block's words during the whole
    // exchange.
    EXPECT_EQ(std::vector<uint16_t>(cpread.base, cpread.base + cpread.size), untouched);
  }

  // A second MX6x on a claimed controller.
  BusRig fx;
  createCoupler(fx, 22);
  // Both MX6x name controller 2: the first claims it, the second gets et-err.
  for (uint16_t block : {100, 101}) {
    fx.create(BLK_TYPE_MX6X, block);
    fx.setAnalogInput(block, 1, 22078.0f);
    fx.init(block);
  }
  EXPECT_EQ(fx.digitalOut(100, kMxEtErr), 0);
  EXPECT_EQ(fx.digitalOut(101, kMxEtErr), 1);
  EXPECT_EQ(BLK_CrossControllerRecord(22, 1)->claimed, 1);
  // The next start-up pass (the bus node resets its tables on entering the run mode) frees
  // the coupler's records.
  COM_BusReset();
  fx.init(22);
  fx.init(101);
  EXPECT_EQ(fx.digitalOut(101, kMxEtErr), 0);
}

TEST(Coupler, PartnerLostInTheExchange) {
  struct Case {
    uint32_t nmt;
    int runsKept;   // runs that stay in the exchange
  } cases[] = {{COM_NODE_PREOPERATIONAL, 21}, {COM_NODE_NMT_OTHER, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nmt);
    BusRig fx;
    createCoupler(fx, 21);
    bringToExchange(fx, 21, 1);
    fx.run(21);
    ASSERT_EQ(fx.digitalOut(21, kCplValid), 1);
    BusRig::node(kPartner).nmtState = c.nmt;
    for (int i = 0; i < c.runsKept; ++i) {
      fx.run(21);
      ASSERT_EQ(BLK_BusLinkState(21), BUS_LINK_EXCHANGING) << i;
    }
    fx.run(21);
    EXPECT_EQ(BLK_BusLinkState(21), BUS_LINK_WAIT_PARTNER);
    EXPECT_EQ(fx.digitalOut(21, kCplValid), 0);
    EXPECT_EQ(fx.digitalOut(21, kCplIdErr), 1);
    // Losing the partner also sets the state of each of the eight controller records to
    // BUS_LINK_WAIT_PARTNER.
    for (uint16_t k = 0; k < 8; ++k) EXPECT_EQ(BLK_CrossControllerRecord(21, k)->state, BUS_LINK_WAIT_PARTNER);
  }
}

// =========================================================================================
// CPREAD and CPWRIT

// Digital outputs of both: id-err, et-err, valid.
constexpr uint16_t kRawIdErr = 1, kRawEtErr = 2, kRawValid = 3;
// Word values: NodeId, Guard, COBid1, COBid2.
constexpr uint16_t kWvNode = 1, kWvGuard = 2, kWvCob1 = 3, kWvCob2 = 4;

// Word values in order NodeId, Guard, COBid1, COBid2; guard defaults to off and node to kPartner.
void createRaw(BusRig& fx, uint16_t type, uint16_t block, int16_t cob1, int16_t cob2,
               uint16_t guard = 0, uint16_t node = kPartner) {
  fx.createAt(type, block);
  fx.setWordValue(block, kWvNode, static_cast<int16_t>(node));
  fx.setWordValue(block, kWvGuard, static_cast<int16_t>(guard));
  fx.setWordValue(block, kWvCob1, cob1);
  fx.setWordValue(block, kWvCob2, cob2);
}

TEST(RawData, CpreadFillsOnlyTheOutputsOfItsMappedObjects) {
  BusRig fx;
  // COBid1 is FW_NO_VALUE_S, so only COBid2 385 is mapped and only R2, outputs 9..16, is filled;
  // R1 stays 0.
  createRaw(fx, BLK_TYPE_CPREAD, 30, FW_NO_VALUE_S, 385);
  fx.init(30);
  EXPECT_EQ(BusRig::inputIds(), (std::vector<uint32_t>{385}));
  uint8_t* o = BusRig::inputObject(385);
  // Bytes 1..7 and 255 show that each byte is read as unsigned.
  for (int i = 0; i < 8; ++i) o[i] = static_cast<uint8_t>(i == 7 ? 255 : i + 1);
  ASSERT_TRUE(fx.runUntil(30, BUS_LINK_EXCHANGING));
  for (uint16_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(fx.analogOut(30, i), 0.0f) << "R1 " << i;
    EXPECT_EQ(fx.analogOut(30, 8 + i), i == 8 ? 255.0f : i) << "R2 " << i;
  }
  EXPECT_EQ(fx.digitalOut(30, kRawValid), 1);
  o[0] = 42;
  fx.run(30);
  EXPECT_EQ(fx.analogOut(30, 9), 42.0f);
  EXPECT_EQ(fx.digitalOut(30, kRawValid), 1) << "valid in every data pass";
}

TEST(RawData, CpwritWritesTheLowByteOfEachInput) {
  struct Case {
    float t;
    uint8_t byte;
  } cases[] = {{300.0f, 44}, {-1.0f, 255}, {2.9f, 2}, {-2.9f, 254}, {kNaN, 0},
               {255.99f, 255}, {1e30f, 255}, {0.0f, 0}};
  BusRig fx;
  createRaw(fx, BLK_TYPE_CPWRIT, 25, 400, 1320);
  // Object 1 takes the cases in order and object 2 in reverse, so each byte place is checked with
  // two different inputs.
  for (uint16_t i = 0; i < 8; ++i) {
    fx.setAnalogInput(25, i + 1, cases[i].t);
    fx.setAnalogInput(25, i + 9, cases[7 - i].t);
  }
  fx.init(25);
  EXPECT_EQ(fx.digitalOut(25, kRawValid), 0);
  ASSERT_TRUE(fx.runUntil(25, BUS_LINK_EXCHANGING));
  EXPECT_EQ(fx.digitalOut(25, kRawValid), 1);
  const uint8_t* o1 = BusRig::outputObject(400);
  const uint8_t* o2 = BusRig::outputObject(1320);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(o1[i], cases[i].byte) << cases[i].t;
    EXPECT_EQ(o2[i], cases[7 - i].byte) << cases[7 - i].t;
  }
}

TEST(RawData, ConnectedStartMustBeExactlyOne) {
  struct Case {
    uint16_t type;
    std::optional<uint16_t> start;   // empty: unconnected
    bool waits;
  } cases[] = {
      {BLK_TYPE_CPREAD, std::nullopt, false}, {BLK_TYPE_CPREAD, 1, false},
      {BLK_TYPE_CPREAD, 2, true},             {BLK_TYPE_CPREAD, 0, true},
      {BLK_TYPE_CPWRIT, std::nullopt, false}, {BLK_TYPE_CPWRIT, 1, false},
      {BLK_TYPE_CPWRIT, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " start " << (c.start ? *c.start : -1));
    BusRig fx;
    createRaw(fx, c.type, 21, 500, FW_NO_VALUE_S);
    if (c.start) fx.setDigitalInput(21, 1, *c.start);
    fx.init(21);
    fx.run(21, 10);
    EXPECT_EQ(BLK_BusLinkState(21), c.waits ? BUS_LINK_STARTING : BUS_LINK_EXCHANGING);
    if (c.start && c.waits) {
      fx.setDigitalInput(21, 1, 1);
      fx.run(21, 2);
      EXPECT_EQ(BLK_BusLinkState(21), BUS_LINK_EXCHANGING);
    }
  }
}

TEST(RawData, InitFailures) {
  struct Case {
    const char* what;
    uint16_t type;
    char option;
    uint16_t guard, node;
    bool nodeClaimed, idSent, tableFull;
    int16_t cob1;
    uint16_t idErr, etErr;
  } cases[] = {
      {"no bus option", BLK_TYPE_CPREAD, '0', 0, kPartner, false, false, false, 400, 0, 1},
      {"guarded own address", BLK_TYPE_CPREAD, '1', 1, kOwn, false, false, false, 400, 1, 0},
      {"unguarded own address", BLK_TYPE_CPREAD, '1', 0, kOwn, false, false, false, 400, 0, 0},
      {"guarded node in use", BLK_TYPE_CPWRIT, '1', 1, kPartner, true, false, false, 400, 0, 1},
      {"id sent by another block", BLK_TYPE_CPWRIT, '1', 0, kPartner, false, true, false, 400, 1, 0},
      {"id read by another block", BLK_TYPE_CPREAD, '1', 0, kPartner, false, true, false, 400, 0, 0},
      {"input table full", BLK_TYPE_CPREAD, '1', 0, kPartner, false, false, true, 400, 1, 0},
      {"output table full", BLK_TYPE_CPWRIT, '1', 0, kPartner, false, false, true, 400, 1, 0},
      {"id outside its limits", BLK_TYPE_CPREAD, '1', 0, kPartner, false, false, false, 384, 1, 0},
      {"node outside its limits", BLK_TYPE_CPREAD, '1', 1, 300, false, false, false, 400, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusRig fx;
    BusRig::setOption(c.option);
    if (c.nodeClaimed) BusRig::node(c.node).configStage = COM_USE_CLAIMED;
    if (c.idSent) {
      // The id is mapped as both output and input, so CPWRIT meets a sent id and CPREAD an id
      // already read; only the sent one is refused.
      COM_BusMapOutput(400);
      COM_BusMapInput(400);
    }
    // fillInputs and fillOutputs without a count leave no free place.
    if (c.tableFull) c.type == BLK_TYPE_CPREAD ? BusRig::fillInputs(2000) : BusRig::fillOutputs(2000);
    createRaw(fx, c.type, 40, c.cob1, FW_NO_VALUE_S, c.guard, c.node);
    fx.init(40);
    EXPECT_EQ(fx.digitalOut(40, kRawIdErr), c.idErr);
    EXPECT_EQ(fx.digitalOut(40, kRawEtErr), c.etErr);
    // The block stays inactive exactly when Init set either error output.
    EXPECT_EQ(BLK_BusLinkState(40) == BUS_LINK_INACTIVE, c.idErr || c.etErr);
    fx.run(40, 10);
    if (c.idErr || c.etErr) {
      EXPECT_EQ(fx.digitalOut(40, kRawValid), 0);
    }
  }
}

// With Guard on, the data flow only while the partner is known and operational.
TEST(RawData, GuardedBlocksFollowTheirPartner) {
  for (uint16_t type : {BLK_TYPE_CPREAD, BLK_TYPE_CPWRIT}) {
    SCOPED_TRACE(type);
    BusRig fx;
    createRaw(fx, type, 21, 600, FW_NO_VALUE_S, 1);
    fx.init(21);
    EXPECT_EQ(BusRig::node(kPartner).configStage, COM_USE_CLAIMED);
    // Guarded blocks, unlike CRCV, ask the partner for its identity.
    EXPECT_NE(BusRig::node(kPartner).identityQuery, COM_QUERY_NEVER);
    fx.run(21, 20);
    EXPECT_EQ(fx.digitalOut(21, kRawIdErr), 0);
    fx.run(21);
    EXPECT_EQ(fx.digitalOut(21, kRawIdErr), 1) << "21 runs unidentified";
    // Any kind of partner is enough here, unlike the coupler and the receiver.
    BusRig::partner(kPartner, COM_KIND_FOREIGN, COM_NODE_PREOPERATIONAL);  // any kind will do
    fx.run(21, 5);
    EXPECT_EQ(fx.digitalOut(21, kRawIdErr), 0);
    EXPECT_EQ(BusRig::node(kPartner).configStage, COM_USE_CONFIGURED);
    EXPECT_EQ(BLK_BusLinkState(21), BUS_LINK_WAIT_OPERATIONAL);
    EXPECT_EQ(fx.digitalOut(21, kRawValid), 0);
    BusRig::node(kPartner).nmtState = COM_NODE_OPERATIONAL;
    fx.run(21);
    EXPECT_EQ(BLK_BusLinkState(21), BUS_LINK_EXCHANGING);
    EXPECT_EQ(fx.digitalOut(21, kRawValid), 1);
    BusRig::node(kPartner).nmtState = COM_NODE_NMT_OTHER;
    fx.run(21);
    EXPECT_EQ(BLK_BusLinkState(21), BUS_LINK_WAIT_PARTNER);
    EXPECT_EQ(fx.digitalOut(21, kRawValid), 0);
  }
}

// =========================================================================================
// Parameter requests

TEST(BusParams, WordValuesGoToThePendingCopy) {
  struct Case {
    uint16_t type;
    int16_t id;
    int16_t value;
    uint8_t result;
  } cases[] = {
      {BLK_TYPE_CRCV, 3000, 24, FB_OK},     {BLK_TYPE_CRCV, 3000, 25, FB_ERR_LIMITS},
      {BLK_TYPE_CRCV, 3000, 0, FB_ERR_LIMITS}, {BLK_TYPE_CRCV, 3001, 1, FB_ERR_UNKNOWN_ID},
      {BLK_TYPE_C_MX6X, 3000, 42, FB_OK},   {BLK_TYPE_C_MX6X, 3000, 1, FB_ERR_LIMITS},
      {BLK_TYPE_CPREAD, 3002, 384, FB_ERR_LIMITS}, {BLK_TYPE_CPREAD, 3002, FW_NO_VALUE_S, FB_OK},
      {BLK_TYPE_CPREAD, 3002, 385, FB_OK},  {BLK_TYPE_CPWRIT, 3003, 1320, FB_OK},
      {BLK_TYPE_CPWRIT, 3003, 1321, FB_ERR_LIMITS}, {BLK_TYPE_CPWRIT, 3001, 2, FB_ERR_LIMITS},
      {BLK_TYPE_CPWRIT, 3000, 42, FB_OK},   {BLK_TYPE_CPREAD, 3004, 1, FB_ERR_UNKNOWN_ID},
      {BLK_TYPE_CPREAD, 1000, 1, FB_ERR_UNKNOWN_ID}, {BLK_TYPE_CPREAD, 1250, 1, FB_ERR_UNKNOWN_ID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.id << " = " << c.value);
    BlockFixture fx(BLK_RegisterAllTypes);
    fx.create(c.type, kBlock);
    const FbLayout L = fx.layout(kBlock);
    const std::vector<uint16_t> current(L.wv, L.wv + L.wordValues);
    uint16_t bad = 99;
    g_fwRunMode = FW_RUN_MODE_RUN;
    // Ids from 3000 are word values; lower ids go as float requests.
    const FbParamRequest r = c.id >= 3000
                                 ? FB_WordRequest(kBlock, c.id, static_cast<uint16_t>(c.value))
                                 : FB_FloatRequest(kBlock, c.id, static_cast<float>(c.value));
    EXPECT_EQ(SendParam(r, &bad), c.result);
    g_fwRunMode = FW_RUN_MODE_STOP;
    // A single request reports no bad index, whether taken or refused.
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(std::vector<uint16_t>(L.wv, L.wv + L.wordValues), current) << "current copies";
    if (c.result == FB_OK) {
      // The pending copy follows the current one in the word area, so word id 3000 + i lands at
      // wv[wordValues + i].
      EXPECT_EQ(L.wv[L.wordValues + (c.id - 3000)], static_cast<uint16_t>(c.value));
    }
    // Word values only wait in the pending copy, even in run mode; no pending flag is raised,
    // unlike float parameters.
    EXPECT_EQ(g_fbPending.words[kBlock] | g_fbPending.floats[kBlock], 0) << "no pending flag";
  }
}

TEST(BusParams, WholeSetOfWordValues) {
  BlockFixture fx(BLK_RegisterAllTypes);
  fx.create(BLK_TYPE_CPREAD, kBlock);
  const FbLayout L = fx.layout(kBlock);
  uint16_t bad = 0;
  // The pending NodeId 7 must survive each refused set below, so `before` covers the current and
  // the pending copy.
  ASSERT_EQ(SendParam(FB_WordRequest(kBlock, 3000, 7), &bad), FB_OK);   // waits in the pending copy
  const std::vector<uint16_t> before(L.wv, L.wv + 2 * L.wordValues);

  const uint16_t goodSet[] = {3, 1, 400, static_cast<uint16_t>(FW_NO_VALUE_S)};
  const uint16_t badThird[] = {3, 1, 384, 400};
  const uint16_t badFourth[] = {3, 1, 400, 2000};
  struct Case {
    const char* what;
    FbParamRequest request;
    uint8_t result;
    uint16_t bad;
  } cases[] = {
      {"third out of limits", FB_SetRequest(kBlock, 4010, badThird, {}), FB_ERR_LIMITS, 3},
      {"fourth out of limits", FB_SetRequest(kBlock, 4010, badFourth, {}), FB_ERR_LIMITS, 4},
      {"three words", FB_SetRequest(kBlock, 4010, std::span(goodSet, 3), {}), FB_ERR_COUNT_Y, 0},
      {"a 4-byte item", FB_SetRequest(kBlock, 4010, goodSet, std::vector<float>{1.0f}),
       FB_ERR_COUNT_Z, 0},
      {"4000", FB_SetRequest(kBlock, 4000, goodSet, {}), FB_ERR_UNKNOWN_ID, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bad = 99;
    EXPECT_EQ(SendParam(c.request, &bad), c.result);
    EXPECT_EQ(bad, c.bad);
    EXPECT_EQ(std::vector<uint16_t>(L.wv, L.wv + 2 * L.wordValues), before)
        << "the pending copies as before the request";
  }
  ASSERT_EQ(SendParam(FB_SetRequest(kBlock, 4010, goodSet, {}), &bad), FB_OK);
  // The whole set replaces the pending copy, including the 7 written before.
  EXPECT_EQ(std::vector<uint16_t>(L.wv + L.wordValues, L.wv + 2 * L.wordValues),
            std::vector<uint16_t>(std::begin(goodSet), std::end(goodSet)));
  EXPECT_EQ(L.wv[0], 2) << "current until the next start-up pass";
  fx.init(kBlock);
  EXPECT_EQ(L.wv[0], 3);
}

TEST(BusParams, CsendDeltaAndTheTypesWithoutParameters) {
  expectRunModeSave(BLK_TYPE_CSEND, 1000, 0.5f, 2.0f);
  const float one[] = {0.25f};
  const float negative[] = {-1.0f};
  // Delta must be at least 0, neither NaN nor the no-value marker; CSEND has no second float and
  // no word values, and MX6x takes no parameter request.
  const RefusedRequest refused[] = {
      {"delta below 0", BLK_TYPE_CSEND, FB_FloatRequest(kBlock, 1000, -1.0f), FB_ERR_LIMITS, 0},
      {"no-value marker", BLK_TYPE_CSEND, FB_FloatRequest(kBlock, 1000, FW_NO_VALUE), FB_ERR_LIMITS, 0},
      {"NaN", BLK_TYPE_CSEND, FB_FloatRequest(kBlock, 1000, kNaN), FB_ERR_LIMITS, 0},
      {"no second float", BLK_TYPE_CSEND, FB_FloatRequest(kBlock, 1001, 1.0f), FB_ERR_UNKNOWN_ID, 0},
      {"no word value", BLK_TYPE_CSEND, FB_WordRequest(kBlock, 3000, 1), FB_ERR_UNKNOWN_ID, 0},
      {"set with a word", BLK_TYPE_CSEND, FB_SetRequest(kBlock, 4000, std::vector<uint16_t>{1}, one),
       FB_ERR_COUNT_Y, 0},
      {"set out of limits", BLK_TYPE_CSEND, FB_SetRequest(kBlock, 4000, {}, negative), FB_ERR_LIMITS, 1},
      {"MX6x float", BLK_TYPE_MX6X, FB_FloatRequest(kBlock, 1000, 1.0f), FB_ERR_UNKNOWN_ID, 0},
      {"MX6x word value", BLK_TYPE_MX6X, FB_WordRequest(kBlock, 3000, 30), FB_ERR_UNKNOWN_ID, 0},
      {"MX6x set", BLK_TYPE_MX6X, FB_SetRequest(kBlock, 4010, {}, {}), FB_ERR_UNKNOWN_ID, 0},
  };
  for (const RefusedRequest& c : refused) expectRefusedChangesNothing(c);

  BlockFixture fx(BLK_RegisterAllTypes);
  fx.create(BLK_TYPE_CSEND, kBlock);
  uint16_t bad = 99;
  // The SaveRecorder inside expectRunModeSave set the run mode back to stop when it ended, so this
  // set is applied at once.
  EXPECT_EQ(SendParam(FB_SetRequest(kBlock, 4000, {}, one), &bad), FB_OK);
  EXPECT_EQ(fx.floatParam(kBlock, 1).get(), 0.25f) << "stopped: at once";
}

}  // namespace
