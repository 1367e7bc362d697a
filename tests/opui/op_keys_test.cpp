#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "opui/op_blockpage.h"
#include "opui/op_keys.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"

namespace {

class KeyStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_opUi.keys = OpKeyState{};
    g_opUi.touchEditState = 0;
  }
  static void run(uint32_t code, int cycles) {
    for (int i = 0; i < cycles; ++i) OP_DispatchKey(g_opUi.keys, code);
  }
  // What the pages read of a key: the cycles it has been held (0: up) and, for function,
  // enter and exit, the hold count reported in the cycle it was released.
  static uint8_t held(uint32_t code) {
    const OpKeyState& k = g_opUi.keys;
    return code == OP_KEY_FUNCTION ? k.holdFunction
           : code == OP_KEY_DOWN   ? k.holdDown
           : code == OP_KEY_UP     ? k.holdUp
           : code == OP_KEY_ENTER  ? k.holdEnter
                                   : k.holdExit;
  }
  static uint8_t released(uint32_t code) {
    const OpKeyState& k = g_opUi.keys;
    return code == OP_KEY_FUNCTION ? k.functionReleased
           : code == OP_KEY_ENTER  ? k.enterReleased
           : code == OP_KEY_EXIT   ? k.exitReleased
                                   : 0;
  }
  static bool stepped(uint32_t code) {
    const OpKeyState& k = g_opUi.keys;
    return code == OP_KEY_DOWN ? k.downStep != 0 : code == OP_KEY_UP && k.upStep != 0;
  }
};

// Release values of function, enter and exit: the hold count in the release cycle, 0 after.
TEST_F(KeyStateTest, ReleaseReportsHoldCountForOneCycle) {
  struct Case {
    uint32_t code;
    int held;
    uint8_t OpKeyState::*released;
  };
  const std::vector<Case> cases = {
      {OP_KEY_ENTER, 40, &OpKeyState::enterReleased},
      {OP_KEY_ENTER, 3, &OpKeyState::enterReleased},
      {OP_KEY_EXIT, 29, &OpKeyState::exitReleased},
      {OP_KEY_FUNCTION, 1, &OpKeyState::functionReleased},
      {OP_KEY_FUNCTION, 300, &OpKeyState::functionReleased},
  };
  for (const Case& c : cases) {
    SetUp();
    run(c.code, c.held);
    OP_DispatchKey(g_opUi.keys, 0);
    const int expected = c.held > 255 ? 255 : c.held;
    EXPECT_EQ(g_opUi.keys.*c.released, expected) << "code " << c.code << " held " << c.held;
    EXPECT_EQ(OP_IsShortPress(g_opUi.keys.*c.released), c.held < 30);
    OP_DispatchKey(g_opUi.keys, 0);
    EXPECT_EQ(g_opUi.keys.*c.released, 0);
  }
}

// Going from one key straight to another ends the first press: the pages see it released
// after the cycles it was held (short or long) and no longer held, and the second key's press
// begins (the cursor keys with a step). The exit key's press begins with no release of its own.
TEST_F(KeyStateTest, AnotherKeyEndsTheHeldOne) {
  struct Case {
    uint32_t first;
    int cycles;
    uint32_t second;
  };
  const Case cases[] = {
      {OP_KEY_ENTER, 5, OP_KEY_DOWN},   {OP_KEY_FUNCTION, 4, OP_KEY_EXIT},
      {OP_KEY_EXIT, 7, OP_KEY_UP},      {OP_KEY_ENTER, 40, OP_KEY_FUNCTION},
      {OP_KEY_FUNCTION, 2, OP_KEY_ENTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.first << " held " << c.cycles << ", then " << c.second);
    SetUp();
    run(c.first, c.cycles);
    OP_DispatchKey(g_opUi.keys, c.second);
    EXPECT_EQ(released(c.first), c.cycles);
    EXPECT_EQ(OP_IsShortPress(released(c.first)), c.cycles < OP_LONG_PRESS);
    EXPECT_EQ(held(c.first), 0);
    EXPECT_EQ(held(c.second), 1);
    EXPECT_EQ(stepped(c.second), c.second == OP_KEY_DOWN || c.second == OP_KEY_UP);
    EXPECT_EQ(released(c.second), 0);
  }
}

// The dispatch and its handlers work on the key state they are handed: the same cycles move a
// state of its own as they move the pages' record, and leave the record as it was.
TEST_F(KeyStateTest, TheDispatchWorksOnTheKeyStateItIsHanded) {
  for (uint32_t code : {0u, 1u * OP_KEY_FUNCTION, 1u * OP_KEY_DOWN, 1u * OP_KEY_UP, 1u * OP_KEY_ENTER,
                        1u * OP_KEY_EXIT}) {
    SCOPED_TRACE(testing::Message() << "key " << code);
    SetUp();
    g_opUi.keys.holdUp = 7;
    g_opUi.keys.holdExit = 2;
    OpKeyState handed = g_opUi.keys;
    run(code, 3);
    const OpKeyState moved = g_opUi.keys;
    g_opUi.keys.idleTicks = 1234;
    const OpKeyState record = g_opUi.keys;
    for (int i = 0; i < 3; ++i) OP_DispatchKey(handed, code);
    EXPECT_EQ(std::memcmp(&handed, &moved, sizeof handed), 0) << "the state handed moves";
    EXPECT_EQ(std::memcmp(&g_opUi.keys, &record, sizeof record), 0) << "the record stays";
  }
}

TEST_F(KeyStateTest, CombinationsAreNoKey) {
  run(OP_KEY_ENTER, 2);
  OP_DispatchKey(g_opUi.keys, OP_KEY_ENTER | OP_KEY_EXIT);
  EXPECT_EQ(g_opUi.keys.enterReleased, 2);
  EXPECT_EQ(g_opUi.keys.idleTicks, 1);
  EXPECT_EQ(g_opUi.keys.lastKeyCode, OP_KEY_ENTER | OP_KEY_EXIT);
}

// However long no key is pressed, the pages' waits for an idle keyboard (a pending jump, the
// operating pages shown by themselves, the parked cursor) have run out, also past the range of
// a 16-bit count; any key starts them all again.
TEST_F(KeyStateTest, TheWaitsForNoKeyRunOutAndAnyKeyStartsThemAgain) {
  const uint16_t waits[] = {OP_JUMP_IDLE_CYCLES, OP_AUTO_PAGES_CYCLE, OP_PARK_IDLE};
  auto runOut = [&] {
    int n = 0;
    for (uint16_t w : waits) n += g_opUi.keys.idleTicks > w;
    return n;
  };
  for (const int idle : {OP_PARK_IDLE + 1, 0x10000 + 10}) {
    for (uint32_t code : {OP_KEY_FUNCTION, OP_KEY_DOWN, OP_KEY_UP, OP_KEY_ENTER, OP_KEY_EXIT}) {
      SCOPED_TRACE(testing::Message() << idle << " cycles without a key, then key " << code);
      SetUp();
      run(0, idle);
      EXPECT_EQ(runOut(), 3);
      OP_DispatchKey(g_opUi.keys, code);
      EXPECT_EQ(runOut(), 0);
      OP_DispatchKey(g_opUi.keys, 0);
      EXPECT_EQ(runOut(), 0) << "the release starts them";
    }
  }
}

// Up held 10 cycles, released 2 (10 -> 7 -> 4), pressed again: a new step, counting on at 5.
TEST_F(KeyStateTest, UpDownDecayAndFreshStep) {
  run(OP_KEY_UP, 10);
  EXPECT_EQ(g_opUi.keys.holdUp, 10);
  run(0, 2);
  EXPECT_EQ(g_opUi.keys.holdUp, 4);
  OP_DispatchKey(g_opUi.keys, OP_KEY_UP);
  EXPECT_EQ(g_opUi.keys.upStep, 1);
  EXPECT_EQ(g_opUi.keys.holdUp, 5);
  OP_DispatchKey(g_opUi.keys, OP_KEY_UP);
  EXPECT_EQ(g_opUi.keys.upStep, 0);
  EXPECT_EQ(g_opUi.keys.holdUp, 6);
  run(0, 2);  // 6 -> 3 -> 0
  EXPECT_EQ(g_opUi.keys.holdUp, 0);
}

TEST_F(KeyStateTest, DirectionChangeCarriesTheRepeatCount) {
  run(OP_KEY_UP, 12);
  OP_DispatchKey(g_opUi.keys, OP_KEY_DOWN);
  EXPECT_EQ(g_opUi.keys.holdUp, 0);
  EXPECT_EQ(g_opUi.keys.holdDown, 13);
  EXPECT_EQ(g_opUi.keys.downStep, 1);
}

TEST_F(KeyStateTest, HoldSaturatesAt255) {
  for (uint32_t code : {OP_KEY_FUNCTION, OP_KEY_DOWN, OP_KEY_UP, OP_KEY_ENTER, OP_KEY_EXIT}) {
    SetUp();
    run(code, 400);
    EXPECT_EQ(held(code), 255) << code;
  }
}

TEST_F(KeyStateTest, TouchKeyActsAsEnterOnlyInTheEditState) {
  EXPECT_EQ(OP_EditTouchKey(0x107), 0);
  EXPECT_EQ(g_opUi.keys.holdEnter, 0);
  g_opUi.touchEditState = 9;
  run(OP_KEY_EXIT, 3);
  EXPECT_EQ(OP_EditTouchKey(0x107), 3);
  EXPECT_EQ(g_opUi.touchEditLine, 7);
  EXPECT_EQ(g_opUi.keys.holdEnter, 1);
  EXPECT_EQ(g_opUi.keys.exitReleased, 3);
}

TEST_F(KeyStateTest, ResetKeepsStepFlagsAndLastCode) {
  run(OP_KEY_DOWN, 1);
  OP_ResetPageCounters();
  EXPECT_EQ(g_opUi.keys.holdDown, 0);
  EXPECT_EQ(g_opUi.keys.downStep, 1);
  EXPECT_EQ(g_opUi.keys.lastKeyCode, OP_KEY_DOWN);
}

}  // namespace
