// The turns of the PC tools on one way: a turn passes to a waiting tool at its bound, at once
// when its holder has died, never while its holder hands its request in; a tool that lost its
// turn can neither hand a request in nor take an answer; a busy way says how long its turn has
// been held; and a record removed with the simulator is left for the one made after it.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "host/shared_block.h"
#include "shell/com_text.h"
#include "tools/pctool/pc_way_turns.h"

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TEST(PcWayTurns, ATurnPassesAtItsBoundOrAtOnceWhenItsHolderDiedButNotWhileARequestIsHandedIn) {
  enum Holder { kLive, kLiveSending, kDead, kDeadSending };
  struct Case {
    const char* what;
    Holder holder;
    bool passes;  // the waiting tool gets the turn
    bool out;     // ... and finds a request out
  } cases[] = {
      {"a live tool's turn passes at its bound", kLive, true, false},
      {"a live tool handing its request in keeps it", kLiveSending, false, false},
      {"the turn of a tool that died passes at once", kDead, true, false},
      {"a tool that died handing its request in leaves the request out", kDeadSending, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string way = "Share::Turns" + std::to_string(n++);
    PcWayTurns holder(way, PcWayTurns::kBesideShares), waiter(way, PcWayTurns::kBesideShares);
    std::string error;
    pid_t child = 0;
    const int64_t taken = NowMs();
    if (c.holder == kLive || c.holder == kLiveSending) {
      ASSERT_TRUE(holder.take(1000, &error)) << error;
      if (c.holder == kLiveSending) {
        ASSERT_TRUE(holder.beginSend());
      }
    } else {
      // A tool in another process takes the turn and ends without giving it back (a zombie
      // until it is reaped below: it counts as gone all the same).
      child = fork();
      if (child == 0) {
        PcWayTurns dying(way, PcWayTurns::kBesideShares);
        std::string e;
        _exit(dying.take(1000, &e) && (c.holder != kDeadSending || dying.beginSend()) ? 0 : 1);
      }
      ASSERT_GT(child, 0);
      const int64_t end = NowMs() + 60000;
      while (waiter.look().holder != static_cast<uint32_t>(child) && NowMs() < end) usleep(1000);
      ASSERT_EQ(waiter.look().holder, static_cast<uint32_t>(child));
    }
    const bool passed = waiter.take(100, &error);
    const int64_t waited = NowMs() - taken;
    EXPECT_EQ(passed, c.passes) << error;
    if (child) {
      int status = -1;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_LT(waited, PC_TURN_MS);
    } else {
      EXPECT_GE(waited, PC_TURN_MS);
    }
    if (passed) {
      EXPECT_EQ(waiter.outstanding(), c.out);
      EXPECT_TRUE(waiter.holds());
      // The tool that lost its turn hands nothing in and takes no answer as its own.
      EXPECT_FALSE(holder.holds());
      EXPECT_FALSE(holder.beginSend());
      EXPECT_FALSE(holder.clearOutstanding());
      EXPECT_TRUE(waiter.beginSend());
      waiter.endSend();
      EXPECT_TRUE(waiter.clearOutstanding());
    } else {
      const std::string busy = "\"" + host::SharedNamePrefix() + way + "\" is busy: another PC tool has held it for ";
      ASSERT_EQ(error.rfind(busy, 0), 0u) << error;
      EXPECT_GE(std::atoi(error.c_str() + busy.size()), PC_TURN_MS) << error;
      holder.endSend();
    }
    shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str());
  }
}

// The simulator removes the record with its shares when it ends: a tool that holds a turn of
// the removed record finds it out of date, and once it has left it meets the tools that took
// turns in the new one.
TEST(PcWayTurns, ARecordRemovedWithTheSimulatorIsLeftForTheNewOne) {
  const std::string way = "Share::Removed";
  PcWayTurns before(way, PcWayTurns::kBesideShares), after(way, PcWayTurns::kBesideShares);
  std::string error;
  ASSERT_TRUE(before.take(1000, &error)) << error;
  EXPECT_TRUE(before.current());
  ASSERT_EQ(shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str()), 0);
  EXPECT_FALSE(before.current());
  ASSERT_TRUE(after.take(100, &error)) << "a new record, free: " << error;
  EXPECT_TRUE(before.holds()) << "of the removed record";
  before.reopen();
  EXPECT_EQ(before.look().holder, static_cast<uint32_t>(getpid())) << "the new record's turn is held";
  EXPECT_TRUE(before.current());
  after.release();
  EXPECT_EQ(before.look().holder, 0u);
  shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str());
}

}  // namespace
