// Scheduling: fixed-number blocks, time groups by phase, chains, the start-up pass and the
// chain check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/fb_schedule.h"
#include "runtime/fb_store.h"

namespace {

// Every handler call, in order: 'r' for Run, 'i' for Init, with the current block.
struct Call {
  char kind;
  uint16_t block;
  // Defaulted equality lets whole Call values be compared, as std::count and the vector
  // comparisons further down do.
  bool operator==(const Call&) const = default;
};
// Handlers are plain function pointers with no context argument, so calls land in this global. The
// fixture empties it, and tests clear it between passes they check separately.
std::vector<Call> g_calls;

// The block number is read from g_fbStore.currentBlock at call time, so every check on recorded
// blocks also checks that the scheduler set currentBlock before calling the handler.
void recordRun() { g_calls.push_back({'r', g_fbStore.currentBlock}); }
void recordInit() { g_calls.push_back({'i', g_fbStore.currentBlock}); }

// Types without any groups (17 words); their handlers only record the call.
constexpr uint16_t kPlain = 200;       // an ordinary time-group type
constexpr uint16_t kInputIo = 46;      // TC_IN
constexpr uint16_t kOutputIo = 47;     // I_OUT
constexpr uint16_t kFixedInput = 76;   // F_INP runs with the input I/O blocks
constexpr uint16_t kTypes[] = {kPlain,           kInputIo,          kOutputIo,
                               kFixedInput,      BLK_TYPE_APROG,     BLK_TYPE_DPROGD,
                               BLK_TYPE_CONTR,    BLK_TYPE_PIDMA,     BLK_TYPE_L1WRIT};
constexpr FbTemplate makeTemplate(uint16_t type) { return FbTemplate{.size = 17, .type = type}; }
// There is one template per entry of kTypes, in the same order. The fixture registers only this
// array, so a type added to kTypes needs its template here too.
constexpr FbTemplate kTemplates[] = {
    makeTemplate(kTypes[0]), makeTemplate(kTypes[1]), makeTemplate(kTypes[2]),
    makeTemplate(kTypes[3]), makeTemplate(kTypes[4]), makeTemplate(kTypes[5]),
    makeTemplate(kTypes[6]), makeTemplate(kTypes[7]), makeTemplate(kTypes[8])};

// One block to create. An after of 0 makes it the head of its group's chain; any other value names
// the block it runs behind within its group.
struct Placement {
  uint16_t block;
  uint16_t group;
  uint16_t after = 0;
  uint16_t type = kPlain;
};

class ScheduleTest : public ::testing::Test {
 protected:
  // Each test starts from an empty type table and store, with every test type registered to the
  // recording handlers, phase 0 and no recorded calls.
  ScheduleTest() {
    FB_ClearTypeTable();
    FB_ClearStore();
    for (const FbTemplate& t : kTemplates) {
      // EXPECT rather than ASSERT: a refused registration is reported but the test still runs, and
      // later creations of that type then fail inside place().
      EXPECT_EQ(FB_RegisterType(t.type, FB_TypeFromTemplate(&t, recordRun, recordInit, nullptr,
                                                             nullptr, FB_COMMON_BLOCK_RANGES, 0,
                                                             0, 0)),
                FB_OK);
    }
    // g_fbSchedule is global and outlives each test, so the phase left behind by an earlier test
    // is reset here.
    g_fbSchedule.phase = 0;
    g_calls.clear();
  }

  // The group goes into both the instance header and the wiring record, the after-block only into
  // the wiring. ASSERT returns from this helper only, so the calling test goes on after a failed
  // creation.
  static void place(const Placement& p) {
    ASSERT_EQ(FB_CreateInstance(p.type, p.block), FB_OK) << "block " << p.block;
    g_fbStore.list[p.block].instance[FB_HDR_GROUP] = p.group;
    uint16_t* w = g_fbStore.list[p.block].wiring;
    w[FB_WIRE_GROUP] = p.group;
    w[FB_WIRE_AFTER] = p.after;
  }
  static void place(std::initializer_list<Placement> ps) {
    for (const Placement& p : ps) place(p);
  }

  // The blocks of the recorded calls of one kind, in call order.
  static std::vector<uint16_t> blocks(char kind = 'r') {
    std::vector<uint16_t> out;
    for (const Call& c : g_calls)
      if (c.kind == kind) out.push_back(c.block);
    return out;
  }
};

// One head block per group: block 100 + g in group g.
void placeOnePerGroup() {
  // Groups 1 to FB_GROUP_COUNT get blocks 101 upward. Each has after-block 0, so every group holds
  // exactly one head.
  for (uint16_t g = 1; g <= FB_GROUP_COUNT; ++g) {
    ASSERT_EQ(FB_CreateInstance(kPlain, 100 + g), FB_OK);
    g_fbStore.list[100 + g].wiring[FB_WIRE_GROUP] = g;
  }
  // The schedule walks only the heads the chain check sets up, so the check must run before any
  // FB_RunSchedule.
  ASSERT_EQ(FB_CheckChains(), FB_CHAIN_OK);
}

TEST_F(ScheduleTest, EachPhaseRunsItsFourGroupsInOrder) {
  placeOnePerGroup();
  // Group 1 runs every phase and groups 2 and 3 alternate. Groups 4 to 7 take every fourth phase
  // and groups 8 to 15 one phase each. Phase 5 thus runs groups 1, 3, 5 and 13, which are blocks
  // 101, 103, 105 and 113.
  const std::vector<uint16_t> expected[FB_PHASE_COUNT] = {
      {101, 102, 104, 108}, {101, 103, 105, 109}, {101, 102, 106, 110}, {101, 103, 107, 111},
      {101, 102, 104, 112}, {101, 103, 105, 113}, {101, 102, 106, 114}, {101, 103, 107, 115}};
  for (uint16_t phase = 0; phase < FB_PHASE_COUNT; ++phase) {
    SCOPED_TRACE(phase);
    g_calls.clear();
    g_fbSchedule.phase = phase;
    FB_RunSchedule();
    EXPECT_EQ(blocks(), expected[phase]);
    // Regular scheduling never calls Init handlers.
    EXPECT_TRUE(blocks('i').empty());
  }
}

TEST_F(ScheduleTest, GroupFifteenRunsOnlyAtPhaseSeven) {
  place({{300, 15}});
  ASSERT_EQ(FB_CheckChains(), FB_CHAIN_OK);
  std::vector<uint16_t> phasesRun;
  // 24 cycles are three full rounds of FB_PHASE_COUNT phases. The phase is recorded before it is
  // advanced, so each entry is the phase that ran the block.
  for (int cycle = 0; cycle < 24; ++cycle) {
    g_calls.clear();
    FB_RunSchedule();
    if (!g_calls.empty()) phasesRun.push_back(g_fbSchedule.phase);
    g_fbSchedule.phase = static_cast<uint16_t>((g_fbSchedule.phase + 1) % FB_PHASE_COUNT);
  }
  EXPECT_EQ(phasesRun, (std::vector<uint16_t>{7, 7, 7}));
}

TEST_F(ScheduleTest, ChainRunsInAfterBlockOrderNotByNumber) {
  // By after-block links, group 2's chain is 300, 150, 1000, 120, 5, which is not numeric order;
  // block 57 sits alone in group 3.
  place({{1000, 2, 150}, {300, 2}, {150, 2, 300}, {120, 2, 1000}, {5, 2, 120}, {57, 3}});
  ASSERT_EQ(FB_CheckChains(), FB_CHAIN_OK);
  FB_RunTimeGroup(2);
  EXPECT_EQ(blocks(), (std::vector<uint16_t>{300, 150, 1000, 120, 5}));
  // After the check, head[g] holds the first block of group g's chain.
  EXPECT_EQ(g_fbSchedule.head[2], 300);
  EXPECT_EQ(g_fbSchedule.head[3], 57);
}

TEST_F(ScheduleTest, ChainCheckResults) {
  struct Case {
    const char* name;
    std::vector<Placement> blocks;
    uint16_t result;
  } cases[] = {
      {"valid chains", {{200, 1}, {300, 1, 200}, {400, 4}}, FB_CHAIN_OK},
      {"two blocks after block 200", {{200, 1}, {300, 1, 200}, {301, 1, 200}},
       FB_CHAIN_TWO_SUCCESSORS},
      {"block names itself", {{200, 1}, {300, 1, 300}}, FB_CHAIN_TWO_SUCCESSORS},
      {"after-block missing", {{200, 1}, {300, 1, 250}}, FB_CHAIN_NO_AFTER_BLOCK},
      {"after-block beyond 1950", {{200, 1}, {300, 1, 4000}}, FB_CHAIN_NO_AFTER_BLOCK},
      {"after-block in another group", {{200, 1}, {300, 2, 200}}, FB_CHAIN_OTHER_GROUP},
      {"first of a chain after another group", {{200, 1}, {300, 2, 200}, {301, 2, 300}},
       FB_CHAIN_NO_HEAD},
      {"two heads", {{200, 3}, {300, 3}}, FB_CHAIN_TWO_HEADS},
      {"group 0", {{200, 0}}, FB_CHAIN_BAD_GROUP},
      {"group 16", {{200, 16}}, FB_CHAIN_BAD_GROUP},
      {"chained group without head", {{200, 5, 300}, {300, 5, 200}}, FB_CHAIN_NO_HEAD},
      {"last error wins", {{150, 0}, {200, 1}, {300, 1}}, FB_CHAIN_TWO_HEADS},
      {"fixed numbers are not checked", {{30, 0}, {70, 0, 5}, {200, 1}}, FB_CHAIN_OK},
  };
  // The check does not stop at its first fault. In "last error wins", block 150's group 0 is met
  // first, but the two heads of group 1 give the result. In the last case, blocks 30 and 70 pass
  // despite group 0 and a missing after-block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FB_ClearStore empties the blocks only; the type table registered by the fixture stays.
    FB_ClearStore();
    for (const Placement& p : c.blocks) place(p);
    EXPECT_EQ(FB_CheckChains(), c.result);
  }
}

TEST_F(ScheduleTest, CheckingAgainGivesTheSameChains) {
  place({{200, 1}, {300, 1, 200}, {400, 1, 300}});
  ASSERT_EQ(FB_CheckChains(), FB_CHAIN_OK);
  // A second check over the same store must give the same chains, so links left by the first check
  // are not added again.
  ASSERT_EQ(FB_CheckChains(), FB_CHAIN_OK) << "links of the first check must not count twice";
  FB_RunTimeGroup(1);
  EXPECT_EQ(blocks(), (std::vector<uint16_t>{200, 300, 400}));
}

// Numbers 21 to 99 are split by number among four fixed schedulers, except that 62 to 64 join the
// I/O passes by type: 62 and 64 with input I/O, 63 with output I/O. Blocks 91 and 95 join those
// passes as plain blocks.
TEST_F(ScheduleTest, FixedNumbersRunByTheirOwnSchedulers) {
  // An ordinary block at every number 21..99, I/O types at 62..64.
  for (uint16_t b = 21; b <= 99; ++b) {
    const uint16_t type = b == 62 ? kInputIo : b == 63 ? kOutputIo : b == 64 ? kFixedInput : kPlain;
    // Every block gets group 0 and no after-block, and no chain check runs here, so fixed numbers
    // need no valid group to be scheduled.
    place({b, 0, 0, type});
  }
  FB_RunInputIo();
  EXPECT_EQ(blocks(), (std::vector<uint16_t>{62, 64, 91}));
  g_calls.clear();
  FB_RunInputBlocks();
  EXPECT_EQ(blocks(), (std::vector<uint16_t>{21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                             34, 35, 36, 37, 38, 39, 40, 51, 87, 88, 89, 98, 99}));
  g_calls.clear();
  FB_RunOutputBlocks();
  EXPECT_EQ(blocks(), (std::vector<uint16_t>{41, 42, 43, 44, 45, 46, 90, 96, 97}));
  g_calls.clear();
  FB_RunOutputIo();
  EXPECT_EQ(blocks(), (std::vector<uint16_t>{63, 95}));
}

// Every fixed number except the time-group numbers 56 to 60 is filled, yet the chain check passes,
// so fixed numbers are left out of it.
TEST_F(ScheduleTest, NonIoBlockAt61AndUnscheduledNumbersNeverRun) {
  for (uint16_t b = 21; b <= 99; ++b) {
    if (b < 56 || b > 60) place({b, 0});  // 56..60 are time-group numbers
  }
  place({200, 1});
  ASSERT_EQ(FB_CheckChains(), FB_CHAIN_OK);
  FB_RunStartupPass();
  for (uint16_t phase = 0; phase < FB_PHASE_COUNT; ++phase) {
    g_fbSchedule.phase = phase;
    FB_RunInputIo();
    FB_RunSchedule();
    FB_RunOutputIo();
  }
  // These numbers get neither Init from the start-up pass nor Run from the I/O and schedule passes
  // called above. Block 61 holds a plain type and is never called.
  const uint16_t never[] = {47, 48, 49, 50, 52, 53, 54, 55, 61, 70, 85, 86, 92, 93, 94};
  for (uint16_t b : never) {
    EXPECT_EQ(std::count_if(g_calls.begin(), g_calls.end(),
                            [b](const Call& c) { return c.block == b; }),
              0)
        << "block " << b;
  }
  // Blocks 91 and 95 run as plain blocks once in each of the 8 phases, through the input and the
  // output I/O pass.
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), Call{'r', 91}), 8);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), Call{'r', 95}), 8);
}

TEST_F(ScheduleTest, StartupPassRunsEveryInitOnceInItsOrder) {
  place({{62, 0, 0, kInputIo}, {91, 0}, {21, 0}, {99, 0}, {41, 0}, {97, 0},
         {63, 0, 0, kOutputIo}, {95, 0}});
  for (uint16_t g = 1; g <= FB_GROUP_COUNT; ++g) place({static_cast<uint16_t>(100 + g), g});
  place({{500, 4, 104}});  // a chain of two in group 4
  ASSERT_EQ(FB_CheckChains(), FB_CHAIN_OK);

  FB_RunStartupPass();
  EXPECT_TRUE(blocks('r').empty()) << "the start-up pass calls no Run handler";
  // Init order is input I/O (62, 91), then input blocks (21, 99). Then come the time groups in
  // order of first appearance while walking phases 0 to 7, each chain in full (104 then 500).
  // Output blocks (41, 97) and output I/O (63, 95) come last. Every block is called once, although
  // group 1 is due in every phase.
  EXPECT_EQ(blocks('i'), (std::vector<uint16_t>{62, 91, 21, 99, 101, 102, 104, 500, 108, 103,
                                                105, 109, 106, 110, 107, 111, 112, 113, 114,
                                                115, 41, 97, 63, 95}));
  // Afterwards the schedulers call Run again.
  g_calls.clear();
  // After the start-up pass the schedulers call Run handlers again, not Init.
  FB_RunInputIo();
  EXPECT_EQ(g_calls, (std::vector<Call>{{'r', 62}, {'r', 91}}));
}

TEST_F(ScheduleTest, ChainCheckFillsThePageLists) {
  // 41 programmers in one chain: the list keeps the first 40.
  for (uint16_t b = 100; b <= 140; ++b) {
    // Blocks 100 to 140 form one chain in group 1, each running after the one before.
    place({b, 1, static_cast<uint16_t>(b == 100 ? 0 : b - 1), BLK_TYPE_APROG});
  }
  place({{300, 2, 0, BLK_TYPE_CONTR}, {301, 2, 300, BLK_TYPE_PIDMA}, {302, 2, 301, BLK_TYPE_DPROGD},
         {5, 3, 0, BLK_TYPE_L1WRIT}});
  ASSERT_EQ(FB_CheckChains(), FB_CHAIN_OK);

  // progBlocks follows chain order and stops after FB_PROG_LIST_SIZE entries, so block 140 is left
  // out.
  EXPECT_EQ(g_fbSchedule.progBlocks[0], 100);
  EXPECT_EQ(g_fbSchedule.progBlocks[FB_PROG_LIST_SIZE - 1], 139);
  // CONTR and PIDMA blocks share ctrlBlocks, and unused entries hold FB_LIST_UNUSED.
  EXPECT_EQ(g_fbSchedule.ctrlBlocks[0], 300);
  EXPECT_EQ(g_fbSchedule.ctrlBlocks[1], 301);
  EXPECT_EQ(g_fbSchedule.ctrlBlocks[2], FB_LIST_UNUSED);
  EXPECT_EQ(g_fbSchedule.progDataBlocks[0], 302);
  EXPECT_EQ(g_fbSchedule.progDataBlocks[1], FB_LIST_UNUSED);
  // l1writ is indexed by block number and flags L1WRIT blocks with 1.
  EXPECT_EQ(g_fbSchedule.l1writ[5], 1);
  EXPECT_EQ(g_fbSchedule.l1writ[300], 0);

  // Clearing the engineering forgets lists and chains.
  FB_ClearStore();
  EXPECT_EQ(g_fbSchedule.progBlocks[0], FB_LIST_UNUSED);
  EXPECT_EQ(g_fbSchedule.head[1], 0);
  EXPECT_EQ(g_fbSchedule.l1writ[5], 0);
}

TEST_F(ScheduleTest, CycleTimeFollowsTheTimeGroup) {
  // Cycle time is 0.1 times the number of phases between a group's runs. Group 1 runs every phase,
  // 2 and 3 every second, 4 to 7 every fourth and 8 to 15 every eighth; group 0 gets 0.1.
  const float expected[] = {0.1f, 0.1f, 0.2f, 0.2f, 0.4f, 0.4f, 0.4f, 0.4f,
                            0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f};
  for (uint16_t g = 0; g <= FB_GROUP_COUNT; ++g) EXPECT_EQ(FB_GroupCycleTime(g), expected[g]);
  // A group number outside the table falls back to 0.1.
  EXPECT_EQ(FB_GroupCycleTime(99), 0.1f);
  EXPECT_EQ(FB_CYCLE_TIMES[16], 1.0f);
  EXPECT_EQ(FB_CYCLE_TIMES[17], 1.5e37f);
  EXPECT_EQ(FB_CYCLE_TIMES[18], -1.5e37f);

  place({{300, 9}, {301, 3}});
  // The group comes from the placed block, with no chain check needed. A missing block or an
  // out-of-range number falls back to 0.1.
  EXPECT_EQ(FB_BlockCycleTime(300), 0.8f);
  EXPECT_EQ(FB_BlockCycleTime(301), 0.2f);
  EXPECT_EQ(FB_BlockCycleTime(302), 0.1f) << "missing block";
  EXPECT_EQ(FB_BlockCycleTime(70000), 0.1f) << "number out of range";
}

TEST_F(ScheduleTest, WalkEndsOnALoopedChainAndSkipsVanishedBlocks) {
  place({{200, 1}, {300, 1, 200}, {400, 1, 300}});
  ASSERT_EQ(FB_CheckChains(), FB_CHAIN_OK);
  // next is the link the check built. Closing it into a loop shows that the walk stops within
  // FB_MAX_BLOCK calls.
  g_fbStore.list[400].next = 200;  // closed into a loop behind the check's back
  FB_RunTimeGroup(1);
  EXPECT_LE(g_calls.size(), FB_MAX_BLOCK);

  // A block whose instance is gone is stepped over; the chain goes on behind it.
  g_fbStore.list[400].next = 0;
  // With its instance gone, block 300 is not called, but the walk still follows its link on to
  // 400.
  g_fbStore.list[300].instance = nullptr;
  g_calls.clear();
  FB_RunTimeGroup(1);
  EXPECT_EQ(blocks(), (std::vector<uint16_t>{200, 400}));
  g_calls.clear();
  // Groups 0 and 16 lie outside 1..FB_GROUP_COUNT and run nothing.
  FB_RunTimeGroup(0);
  FB_RunTimeGroup(16);
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
