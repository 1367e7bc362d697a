// The turns of the PC tools on one way: a turn passes to a waiting tool at its bound, at once
// when its holder has died, never while its holder hands its request in; a tool that lost its
// turn can neither hand a request in nor take an answer; a busy way says how long its turn has
// been held; waiting tools get the turn in the order they asked, and one that gave up, died or
// is stopped holds up none behind it, also after any quiet time; pollers beside a stopped or
// killed one do not fail, nor does the stopped one; and a record removed with the simulator is
// left for the one made after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/shared_block.h"
#include "host/size_limit.h"
#include "shell/com_text.h"
#include "support/child_process.h"
#include "support/stopped_process.h"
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

// A way of a test, beside a share or a window ("Share::<stem><n>", "Class::<stem><n>"), and
// where its record stands: as the tools name it, and in the file system.
struct TestWay {
  TestWay(PcWayTurns::Place at, const char* stem, int n)
      : place(at), name((at == PcWayTurns::kBesideShares ? "Share::" : "Class::") + (stem + std::to_string(n))) {
    const std::string full = host::SharedNamePrefix() + name;
    shown = at == PcWayTurns::kBesideShares ? SimComShareTurnPath(full) : SimComWindowTurnPath(full);
    path = at == PcWayTurns::kBesideShares ? "/dev/shm" + shown : shown;
    mkdir(SimComTurnFolder().c_str(), 0700);
  }
  const char* beside() const { return place == PcWayTurns::kBesideShares ? " beside a share" : " beside a window"; }
  PcWayTurns::Place place;
  std::string name, shown, path;
};

// Where a record should be, the tool finds what it cannot use: a file of another size (an
// earlier version's record, or one cut short), a record of another version, a folder, a pipe.
// None is read as this version's (its words would be taken for others): the tool says what
// stands there and what to do, and says "another version" only where the record's label
// tells so.
TEST(PcWayTurns, WhatIsNoRecordOfThisVersionIsNotReadAndTheToolSaysWhatToDo) {
  using Record = PcTurnsRecord;
  const std::string anew = ": start the simulator again, which makes them anew";
  const struct Found {
    const char* what;
    std::function<bool(const std::string& path)> leave;  // at the path in the file system
    std::string said;                                    // after "the turns \"<path>\" "
  } found[] = {
      {"a file of another size",
       [](const std::string& path) {
         const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
         const bool left = fd >= 0 && ftruncate(fd, 1024) == 0;
         if (fd >= 0) ::close(fd);
         return left;
       },
       "are no record of these PC tools (1024 bytes, where a record has 4096)" + anew},
      {"a record of another version",
       [](const std::string& path) {
         const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
         const uint64_t label = Record::kKind | 1;
         const bool left = fd >= 0 && ftruncate(fd, Record::kBytes) == 0 && pwrite(fd, &label, 8, 0) == 8;
         if (fd >= 0) ::close(fd);
         return left;
       },
       "were made by another version of the PC tools (their record's version 1, this one's 2): end those tools, "
       "or start the simulator again, which makes them anew"},
      {"a folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; },
       "are a folder, not a record: remove it (the way cannot be used while it stands there)"},
      {"a pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; },
       "are a pipe, not a record: remove it (the way cannot be used while it stands there)"},
  };
  int n = 0;
  for (const PcWayTurns::Place place : {PcWayTurns::kBesideShares, PcWayTurns::kBesideEndpoints}) {
    for (const Found& f : found) {
      const TestWay way(place, "Found", n++);
      SCOPED_TRACE(f.what + std::string(way.beside()));
      ASSERT_TRUE(f.leave(way.path)) << way.path;
      PcWayTurns turns(way.name, place);
      std::string error;
      EXPECT_FALSE(turns.take(100, &error));
      EXPECT_EQ(error, "the turns \"" + way.shown + "\" " + f.said);
      EXPECT_FALSE(turns.tryTake());
      std::filesystem::remove(way.path);
    }
  }
}

// A record of this version's size whose counts are garbage (the next ticket to serve far
// beyond the tickets handed out: a record written over by mistake, or by a hostile tool) holds
// no tool longer than its time-out: the tool takes the turn or says why within its wait, and
// does not spin on the processor meanwhile.
TEST(PcWayTurns, ARecordWithGarbageCountsHoldsNoToolBeyondItsTimeOut) {
  const std::string way = "Share::Garbage";
  const std::string path = "/" + host::SharedNamePrefix() + SimComTurnName(way);
  const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, PcTurnsRecord::kBytes), 0);
  void* p = mmap(nullptr, PcTurnsRecord::kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(p, MAP_FAILED);
  auto* record = static_cast<PcTurnsRecord*>(p);
  record->tickets.store(5);
  record->serving.store(uint64_t{1} << 62);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);  // a tool that does not come back within 10 s is held beyond its time-out
    PcWayTurns me(way, PcWayTurns::kBesideShares);
    std::string e;
    const bool took = me.take(200, &e);
    _exit(took ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(WIFSIGNALED(status)) << "the tool was still waiting after 10 s with a time-out of 200 ms";
  munmap(p, PcTurnsRecord::kBytes);
  ::close(fd);
  shm_unlink(path.c_str());
}

// Every kind of damage a record of this version's size can carry, beside a share and beside a
// window: counts out of their order, marks later than the clock or before its start (each with
// a live tool named where a dead one would be passed), bytes at random. The tool finds the
// record not sound, makes it anew, says why and takes the turn within its time-out, instead
// of waiting for a ticket that is never served or drawing tickets for ever.
TEST(PcWayTurns, ADamagedRecordIsMadeAnewAndItsToolServedWithinItsTimeOut) {
  using Record = PcTurnsRecord;
  const uint32_t live = static_cast<uint32_t>(getpid());
  const uint64_t later = static_cast<uint64_t>(PcTurnsNow() + 3600000);
  const auto random = [](uint64_t seed) {
    return [seed](Record& r) {
      std::mt19937_64 bytes(seed);
      auto* words = reinterpret_cast<std::atomic<uint64_t>*>(&r);
      for (size_t k = 0; k < sizeof(Record) / sizeof(uint64_t); ++k) words[k].store(bytes());
    };
  };
  const struct Damage {
    const char* what;
    std::function<void(Record&)> write;
    std::string said;  // the reason the tool gives, as it begins
  } damages[] = {
      {"the ticket served beyond the tickets", [](Record& r) { r.tickets = 5, r.serving = uint64_t{1} << 62; },
       "the ticket served, 4611686018427387904, is beyond the 5 tickets handed out"},
      {"a line longer than tools could make", [](Record& r) { r.tickets = uint64_t{1} << 62; },
       "a line of 4611686018427387904 tickets is longer than tools could have made"},
      {"a place holding a ticket not handed out", [](Record& r) { r.tickets = 3, r.serving = 3, r.line[7].ticket = 1000; },
       "a place holds ticket 999, beyond the 3 tickets handed out"},
      {"a live holder's turn started after the clock",
       [&](Record& r) { r.turn = Record::turnWord(live, static_cast<int64_t>(later)), r.since = later; },
       "the turn's start is "},
      {"a wait after the clock", [&](Record& r) { r.waitedMs = later; }, "the last wait is "},
      {"a live first waiter seen after the clock",
       [&](Record& r) {
         r.tickets = 1, r.line[0].who = Record::who(live, host::ProcessStartTicks(getpid()));
         r.line[0].seen = Record::seenWord(0, static_cast<int64_t>(later)), r.line[0].ticket = 1;
       },
       "a place's last look is "},
      {"a live holder's turn started before the clock's start",
       [&](Record& r) { r.turn = Record::turnWord(live, 0), r.since = uint64_t{1} << 63; },
       "a mark lies before the clock's start"},
      {"bytes at random (1)", random(1), ""},
      {"bytes at random (2)", random(2), ""},
      {"bytes at random (3)", random(3), ""},
  };
  int n = 0;
  for (const PcWayTurns::Place place : {PcWayTurns::kBesideShares, PcWayTurns::kBesideEndpoints}) {
    for (const Damage& d : damages) {
      const TestWay way(place, "Damaged", n++);
      SCOPED_TRACE(d.what + std::string(way.beside()));
      const int fd = ::open(way.path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(fd, 0) << way.path;
      ASSERT_EQ(ftruncate(fd, Record::kBytes), 0);
      void* p = mmap(nullptr, Record::kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      ASSERT_NE(p, MAP_FAILED);
      d.write(*static_cast<Record*>(p));
      munmap(p, Record::kBytes);
      ::close(fd);
      ChildProcess tool([&](ChildProcess& c) {
        c.sayErrors();
        PcWayTurns me(way.name, place);
        std::string e;
        if (!me.take(200, &e)) {
          c.say("refused: " + e);
          return 1;
        }
        c.say("took");
        return 0;
      });
      // The wait only bounds a hang: the tool that spins on the record never comes back.
      EXPECT_EQ(tool.wait({}, 60000), 0) << tool.said();
      EXPECT_NE(tool.said().find("pctool: the turns \"" + way.shown + "\" were not sound (" + d.said),
                std::string::npos)
          << tool.said();
      unlink(way.path.c_str());
    }
  }
}

// Waits (at most a minute) until `n` tools wait for the way's turn.
bool Queued(PcWayTurns& turns, uint64_t n) {
  const int64_t end = NowMs() + 60000;
  while (turns.look().queued != n && NowMs() < end) usleep(1000);
  return turns.look().queued == n;
}

// A tool in another process that waits for the turn (at most `timeoutMs`); once it has the
// turn it writes its letter to `out` and, when `hold` is a pipe, keeps the turn until a byte
// comes there. Its exit code: 0 when it had its turn, 1 when it gave up.
pid_t Waiter(const std::string& way, char letter, int out, int timeoutMs = 60000, int hold = -1) {
  const pid_t child = fork();
  if (child != 0) return child;
  PcWayTurns me(way, PcWayTurns::kBesideShares);
  std::string e;
  if (!me.take(timeoutMs, &e)) _exit(1);
  ssize_t n = write(out, &letter, 1);
  char c;
  if (hold >= 0) n = read(hold, &c, 1);
  (void)n;
  me.release();
  _exit(0);
}

// The letters that came to `in` within the time-out.
std::string Letters(int in, size_t count, int timeoutMs = 60000) {
  std::string got;
  const int64_t end = NowMs() + timeoutMs;
  while (got.size() < count && NowMs() < end) {
    pollfd pfd{in, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    char c;
    if (read(in, &c, 1) == 1) got += c;
  }
  return got;
}

// The record cut short under a tool that waits in line (by `truncate`, or rewritten through a
// shell's ">"): the tool is not killed by the pages that went (SIGBUS), but ends its wait at
// its next look and says that the record was cut short and what to do.
TEST(PcWayTurns, ARecordCutShortUnderAWaitingToolEndsItsWaitWithTheReason) {
  const struct Cut {
    const char* what;
    std::function<void(const std::string& path)> cut;
  } cuts[] = {
      {"cut to nothing", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); }},
      {"cut to nothing and grown again",
       [](const std::string& path) {
         ASSERT_EQ(truncate(path.c_str(), 0), 0);
         ASSERT_EQ(truncate(path.c_str(), 1024), 0);
       }},
      {"rewritten through \">\"",
       [](const std::string& path) {
         const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(write(fd, "x\n", 2), 2);
         ::close(fd);
       }},
  };
  int n = 0;
  for (const PcWayTurns::Place place : {PcWayTurns::kBesideShares, PcWayTurns::kBesideEndpoints}) {
    for (const Cut& c : cuts) {
      const TestWay way(place, "Cut", n++);
      SCOPED_TRACE(c.what + std::string(way.beside()));
      PcWayTurns holder(way.name, place);
      std::string error;
      ASSERT_TRUE(holder.take(1000, &error)) << error;
      ChildProcess tool([&](ChildProcess& t) {
        PcWayTurns me(way.name, place);
        std::string e;
        const bool took = me.take(60000, &e);
        t.say(e);
        return took ? 1 : 0;
      });
      ASSERT_TRUE(Queued(holder, 1));
      c.cut(way.path);
      EXPECT_EQ(tool.wait(), 0) << "exit 128 + 7: killed by SIGBUS";
      // The size it found: the cut's, or one on its way.
      const std::string cutShort = "the turns \"" + way.shown + "\" were cut short while this tool used them (";
      const std::string toDo = " bytes now, where a record has 4096): start the simulator again, which makes them anew";
      EXPECT_EQ(tool.said().rfind(cutShort, 0), 0u) << tool.said();
      EXPECT_NE(tool.said().find(toDo + "\n", cutShort.size()), std::string::npos) << tool.said();
      EXPECT_EQ(holder.broken().rfind(cutShort, 0), 0u) << holder.broken();
      EXPECT_FALSE(holder.holds()) << "in a record cut short";
      std::filesystem::remove(way.path);
    }
  }
}

// Tools that wait get the turn in the order they asked for it, and a tool that has just had
// its turn and asks again goes behind them all.
TEST(PcWayTurns, WaitingToolsGetTheTurnInTheOrderTheyAskedAndOneThatAsksAgainGoesBehindThem) {
  const std::string way = "Share::Order";
  const std::string letters = "abcdef";
  PcWayTurns holder(way, PcWayTurns::kBesideShares);
  std::string error;
  ASSERT_TRUE(holder.take(1000, &error)) << error;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<pid_t> waiters;
  for (size_t k = 0; k < letters.size(); ++k) {
    waiters.push_back(Waiter(way, letters[k], fds[1]));
    ASSERT_TRUE(Queued(holder, k + 1)) << "the tool asked before the next one";
  }
  holder.release();
  ASSERT_TRUE(holder.take(60000, &error)) << error;
  const ssize_t n = write(fds[1], "z", 1);
  (void)n;
  holder.release();
  EXPECT_EQ(Letters(fds[0], letters.size() + 1), letters + "z");
  for (const pid_t w : waiters) {
    int status = -1;
    waitpid(w, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(fds[0]);
  ::close(fds[1]);
  shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str());
}

// A tool in the line that gives up, is killed or is stopped holds up none behind it: the next
// gets the turn as soon as the turn before is over, and a stopped tool that goes on asks
// again behind those that went before it meanwhile.
TEST(PcWayTurns, AToolThatLeftTheLineOrIsStoppedInItHoldsUpNoneBehindIt) {
  enum Away { kGivesUp, kKilled, kStopped };
  struct Case {
    const char* what;
    Away away;
  } cases[] = {{"gives up", kGivesUp}, {"is killed", kKilled}, {"is stopped", kStopped}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string way = "Share::Line" + std::to_string(n++);
    PcWayTurns holder(way, PcWayTurns::kBesideShares);
    std::string error;
    ASSERT_TRUE(holder.take(1000, &error)) << error;
    int fds[2], hold[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(pipe(hold), 0);
    // In line: a tool that keeps its turn until told, the one that goes away, the next one.
    const pid_t first = Waiter(way, 'a', fds[1], 60000, hold[0]);
    ASSERT_TRUE(Queued(holder, 1));
    const pid_t away = Waiter(way, 'b', fds[1], c.away == kGivesUp ? 200 : 60000);
    ASSERT_TRUE(Queued(holder, 2));
    const pid_t next = Waiter(way, 'c', fds[1]);
    ASSERT_TRUE(Queued(holder, 3));
    holder.release();
    ASSERT_EQ(Letters(fds[0], 1), "a");
    int status = -1;
    if (c.away == kGivesUp) {
      // It waited its time-out (and the rest of the turn before) while the first one held it.
      waitpid(away, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    } else if (c.away == kKilled) {
      kill(away, SIGKILL);
      waitpid(away, &status, 0);
    } else {
      kill(away, SIGSTOP);
      waitpid(away, &status, WUNTRACED);
    }
    const int64_t released = NowMs();
    const ssize_t w = write(hold[1], "x", 1);
    (void)w;
    EXPECT_EQ(Letters(fds[0], 1), "c");
    EXPECT_LT(NowMs() - released, PC_TURN_MS) << "the next one waited for the one that went away";
    if (c.away == kStopped) {
      kill(away, SIGCONT);
      EXPECT_EQ(Letters(fds[0], 1), "b");
      waitpid(away, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const pid_t p : {first, next}) {
      waitpid(p, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const int fd : {fds[0], fds[1], hold[0], hold[1]}) ::close(fd);
    shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str());
  }
}

// Beyond the file-size limit the record cannot be sized: the tool is refused with the record
// and the system's reason, in either place.
TEST(PcWayTurns, ARecordBeyondTheFileSizeLimitIsRefusedWithTheReason) {
  for (const PcWayTurns::Place place : {PcWayTurns::kBesideShares, PcWayTurns::kBesideEndpoints}) {
    const std::string way = "Share::TurnsLimit" + std::to_string(place);
    SCOPED_TRACE(way);
    ChildProcess tool([&](ChildProcess& c) {
      host::FailWritesBeyondSizeLimit();
      rlimit none{};
      getrlimit(RLIMIT_FSIZE, &none);
      none.rlim_cur = 0;
      setrlimit(RLIMIT_FSIZE, &none);
      PcWayTurns turns(way, place);
      std::string error;
      const bool took = turns.take(100, &error);
      c.say(error);
      return took ? 1 : 0;
    });
    ASSERT_TRUE(tool.started());
    EXPECT_EQ(tool.wait(), 0);
    const std::string full = host::SharedNamePrefix() + way;
    const std::string path =
        place == PcWayTurns::kBesideShares ? SimComShareTurnPath(full) : SimComWindowTurnPath(full);
    EXPECT_EQ(tool.said(), "the turns \"" + path + "\" cannot be sized: File too large\n");
    if (place == PcWayTurns::kBesideShares)
      shm_unlink(path.c_str());
    else
      unlink(path.c_str());
  }
}

// The clock of the tools of this process, moved on by the test: the time the way was quiet.
std::atomic<int64_t> g_quietMs{0};
int64_t QuietClock() { return PcTurnsNow() + g_quietMs; }

// A tool killed in its turn with its request out, and one killed while it waited in line behind
// it, hold up no tool that asks after the way was quiet for a while, however long: it takes the
// turn at once, and the request out is its to withdraw.
TEST(PcWayTurns, ToolsKilledInTheLineHoldUpNoneThatAsksAfterAnyQuietTime) {
  int n = 0;
  for (const int64_t quiet : {int64_t{20000}, int64_t{600000}, int64_t{1100000}, int64_t{1500000},
                              int64_t{2200000}, int64_t{1} << 21, (int64_t{1} << 40) + 1}) {
    SCOPED_TRACE("quiet for " + std::to_string(quiet) + " ms");
    const std::string way = "Share::Quiet" + std::to_string(n++);
    g_quietMs = 0;
    PcWayTurns next(way, PcWayTurns::kBesideShares, QuietClock);
    const pid_t holder = fork();
    if (holder == 0) {
      PcWayTurns me(way, PcWayTurns::kBesideShares, QuietClock);
      std::string e;
      if (!me.take(60000, &e) || !me.beginSend(1)) _exit(1);
      me.endSend();
      pause();
      _exit(0);
    }
    ASSERT_GT(holder, 0);
    const int64_t end = NowMs() + 60000;
    while (!(next.look().holder == static_cast<uint32_t>(holder) && next.look().out) && NowMs() < end) usleep(1000);
    ASSERT_EQ(next.look().holder, static_cast<uint32_t>(holder));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t waiter = Waiter(way, 'w', fds[1], 600000);
    ASSERT_TRUE(Queued(next, 1));
    for (const pid_t p : {waiter, holder}) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    g_quietMs = quiet;
    std::string error;
    EXPECT_TRUE(next.take(2000, &error)) << error;
    EXPECT_TRUE(next.outstanding()) << "the killed holder's request is out";
    EXPECT_TRUE(next.clearOutstanding());
    next.release();
    EXPECT_EQ(next.look().queued, 0u);
    ::close(fds[0]);
    ::close(fds[1]);
    shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str());
  }
  g_quietMs = 0;
}

// What the pollers of the next test do, in memory they share with the test.
struct Pollers {
  enum State { kIdle, kWaiting, kHolding };
  static constexpr int kCount = 6;
  std::atomic<bool> stop;
  struct {
    std::atomic<int> state;
    std::atomic<int> turns;
    std::atomic<int> failures;
    char error[256];
  } tool[kCount];
};

// A poller: takes the way's turn (its time-out 2 s), holds it a moment, gives it back, and asks
// again at once, until told to stop. Its exit code: 0.
pid_t Poller(const std::string& way, Pollers* shared, int k) {
  const pid_t child = fork();
  if (child != 0) return child;
  PcWayTurns me(way, PcWayTurns::kBesideShares);
  auto& t = shared->tool[k];
  while (!shared->stop) {
    t.state = Pollers::kWaiting;
    std::string e;
    if (!me.take(2000, &e)) {
      if (t.failures++ == 0) std::snprintf(t.error, sizeof t.error, "%s", e.c_str());
      continue;
    }
    t.state = Pollers::kHolding;
    ++t.turns;
    usleep(1000);
    me.release();
    t.state = Pollers::kIdle;
  }
  _exit(0);
}

// The clock of the tools of a test that moves it itself, and the time a tool waited to run
// as it would be were every move of the clock spent so (the machine's load held it).
std::atomic<int64_t> g_givenNow{0}, g_givenStart{0};
int64_t GivenClock() { return g_givenNow; }
int64_t WaitedToRunAllTheTime() { return g_givenNow - g_givenStart; }
// The clock of the tool ahead of the waiting one, which counts its readings.
std::atomic<int> g_aheadReads{0};
int64_t AheadClock() {
  ++g_aheadReads;
  return g_givenNow;
}
// The waiting tool's clock moves only between two of its looks, never within one: the test's
// moves of it wait in g_givenMove until the tool has ended a look (its reading of the time it
// waited to run is a look's last reading of a clock) and are taken at its next reading of the
// clock, the next look's first. It counts its readings.
std::atomic<int> g_waiterReads{0};
std::atomic<int64_t> g_givenMove{0};
std::atomic<bool> g_lookEnded{false};
int64_t WaiterClock() {
  ++g_waiterReads;
  if (g_lookEnded.exchange(false)) g_givenNow += g_givenMove.exchange(0);
  return g_givenNow;
}
int64_t StoppedWaitedToRun() {
  g_lookEnded = true;
  return PcTurnsRunQueueWait();
}
int64_t LoadedWaitedToRun() {
  g_lookEnded = true;
  return WaitedToRunAllTheTime();
}

// A waiting tool held up between two looks for longer than its time-out counts its wait from
// when it goes on when it was stopped, but not when it was ready to run and the machine's load
// kept it waiting: its time-out then holds, so that a busy machine makes no wait endless. The
// turn it waits behind began after its wait (a tool ahead of it in the line took it) and is
// held by a tool handing its request in, which no time passes to another: a tool held up whose
// wait counts from then has a whole wait filled by that turn and waits on to its bound; one
// whose wait counts from its start has had the turns of others for all of it. The tools keep
// the test's clock, which stands still but for the hold-up and then moves on in small steps,
// one between two looks of the waiting tool: a look that the machine (or a sanitizer) slows
// down sees the clock move no more than a quick one, and is not taken for a hold-up.
TEST(PcWayTurns, AWaitCountsFromAStopButNotFromTheMachinesLoad) {
  constexpr int kTimeOutMs = 400, kHeldMs = 800;
  const struct Case {
    const char* what;
    PcTurnsClock waitedToRun;
    const char* says;  // how its failure begins, after the way's name
  } cases[] = {
      {"stopped", StoppedWaitedToRun, "another PC tool has held it for "},
      {"kept waiting by the load", LoadedWaitedToRun, "other PC tools have had it for all the "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string way = "Share::HeldApart" + std::to_string(n++);
    g_givenMove = 0;
    g_lookEnded = false;
    g_givenStart = g_givenNow = PcTurnsNow();
    PcWayTurns first(way, PcWayTurns::kBesideShares, GivenClock);
    std::string error, aheadError;
    ASSERT_TRUE(first.take(1000, &error)) << error;
    std::atomic<bool> sending{false}, done{false}, ended{false};
    std::thread ahead([&] {
      PcWayTurns tool(way, PcWayTurns::kBesideShares, AheadClock);
      if (tool.take(60000, &aheadError) && tool.beginSend()) sending = true;
      while (!done) usleep(1000);
      tool.endSend();
      tool.clearOutstanding();
      tool.release();
    });
    const bool aheadQueued = Queued(first, 1);
    bool taken = true;
    std::thread waiting([&] {
      PcWayTurns waiter(way, PcWayTurns::kBesideShares, WaiterClock, c.waitedToRun);
      taken = waiter.take(kTimeOutMs, &error);
      ended = true;
    });
    const bool queued = Queued(first, 2);
    // The turn passes to the tool ahead later than the waiting tool's wait began: the clock
    // moves on, and the tool ahead begins a look after that before the turn is free (a tool
    // takes a turn at the time its look began).
    g_givenNow += 10;
    const int64_t end = NowMs() + 60000;
    for (const int reads = g_aheadReads; g_aheadReads < reads + 2 && NowMs() < end;) usleep(200);
    first.release();
    while (!sending && aheadError.empty() && NowMs() < end) usleep(1000);
    g_givenMove += kHeldMs;
    for (int seen = g_waiterReads; !ended && NowMs() < end;) {
      usleep(1000);
      if (g_waiterReads == seen) continue;
      seen = g_waiterReads;
      g_givenMove += 10;
    }
    done = true;
    waiting.join();
    ahead.join();
    ASSERT_TRUE(aheadQueued && queued);
    ASSERT_TRUE(sending) << aheadError;
    EXPECT_FALSE(taken);
    const std::string busy = "\"" + host::SharedNamePrefix() + way + "\" is busy: " + c.says;
    EXPECT_EQ(error.rfind(busy, 0), 0u) << error << " / " << aheadError;
    shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str());
  }
}

// The process table of the next test: the id of a tool it killed is another program's now,
// one that began long before any tool.
std::atomic<pid_t> g_idGivenAgain{0};
host::ProcessLook IdGivenAgain(pid_t pid) {
  if (pid == g_idGivenAgain) return {host::ProcessState::kRuns, 1};
  return host::LookAtProcess(pid);
}
// Its clock: the machine's, until the test has it stand still.
std::atomic<int64_t> g_stillAt{0};
int64_t StillClock() { return g_stillAt != 0 ? g_stillAt.load() : PcTurnsNow(); }

// A tool killed holding the turn, and one killed first in the line, hold up no other when
// their process ids have been given to other programs since (as a busy machine does): a tool
// is known by its id and when its process began. The clock of the tool that asks stands still,
// so that neither the turn's bound nor a place's long absence passes the killed tool: only
// its process can. (Were the killed tool taken for the program with its id, the asking tool
// would wait for ever; the test then moves the clock on, and the tool gives up.)
TEST(PcWayTurns, AToolWhoseIdAnotherProgramHasNowHoldsUpNone) {
  const struct Case {
    const char* what;
    bool holding;  // else first in the line
  } cases[] = {{"holding the turn", true}, {"first in the line", false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string way = "Share::IdAgain" + std::to_string(n++);
    g_stillAt = 0;
    g_idGivenAgain = 0;
    PcWayTurns holder(way, PcWayTurns::kBesideShares, StillClock);
    std::string error;
    if (!c.holding) {
      ASSERT_TRUE(holder.take(1000, &error)) << error;
    }
    int fds[2], hold[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t killed = Waiter(way, 'k', fds[1], 600000, hold[0]);
    if (c.holding) {
      ASSERT_EQ(Letters(fds[0], 1), "k");
    } else {
      ASSERT_TRUE(Queued(holder, 1));
    }
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    g_idGivenAgain = killed;
    g_stillAt = PcTurnsNow() + 10;
    holder.release();
    std::atomic<bool> ended{false};
    bool took = false;
    std::thread asking([&] {
      PcWayTurns asker(way, PcWayTurns::kBesideShares, StillClock, PcTurnsRunQueueWait, IdGivenAgain);
      took = asker.take(100, &error);
      ended = true;
    });
    const int64_t end = NowMs() + 60000;
    while (!ended && NowMs() < end) usleep(1000);
    const bool endedWhileStill = ended;
    g_stillAt += 3600000;  // only a tool still waiting sees it: it gives up
    asking.join();
    EXPECT_TRUE(endedWhileStill && took) << error;
    for (const int fd : {fds[0], fds[1], hold[0], hold[1]}) ::close(fd);
    shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str());
  }
  g_stillAt = 0;
  g_idGivenAgain = 0;
}

// The clock of the next test: every look at it finds it 150 ms on, as the looks of a tool on
// a machine so loaded that each comes late; and a kernel that keeps no scheduling figures.
std::atomic<int64_t> g_lateClock{0};
int64_t LateLooks() { return g_lateClock += 150; }
int64_t NoFigures() { return 0; }

// Where the kernel keeps no scheduling figures, a tool whose every look comes late cannot tell
// the machine's load from a stop, and its wait counts anew at each look: it still ends, at its
// time-out and twice a turn's bound from its first look, and says why. The turn it waits for
// is held by a tool handing its request in, which no time passes to another.
TEST(PcWayTurns, AWaitWhoseEveryLookComesLateEndsAtItsHardBound) {
  const std::string way = "Share::LateLooks";
  g_lateClock = PcTurnsNow();
  PcWayTurns holder(way, PcWayTurns::kBesideShares, LateLooks);
  std::string error;
  ASSERT_TRUE(holder.take(1000, &error)) << error;
  ASSERT_TRUE(holder.beginSend());
  constexpr int kTimeOutMs = 400;
  ChildProcess tool([&](ChildProcess& t) {
    PcWayTurns me(way, PcWayTurns::kBesideShares, LateLooks, NoFigures);
    std::string e;
    const bool took = me.take(kTimeOutMs, &e);
    t.say(e);
    return took ? 1 : 0;
  });
  EXPECT_EQ(tool.wait(), 0) << "-1: the tool still waited";
  const std::string ended = "\"" + host::SharedNamePrefix() + way +
                            "\" is busy: this PC tool was held up while it waited, and its wait ended after ";
  ASSERT_EQ(tool.said().rfind(ended, 0), 0u) << tool.said();
  EXPECT_GE(std::atoi(tool.said().c_str() + ended.size()), kTimeOutMs + 2 * PC_TURN_MS) << tool.said();
  holder.endSend();
  holder.release();
  shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str());
}

// Six tools poll one way, each asking again as soon as its turn is over. One is stopped in its
// turn for longer than the others' time-out, then one while it waits in line; one is killed in
// its turn and one in the line. No tool fails: the time behind a stopped holder does not count
// against those that wait (its turn passes at its bound), and the stopped waiter counts its wait
// from when it goes on, at the end of the line.
TEST(PcWayTurns, AStoppedOrKilledPollerMakesNoOtherFailNorItself) {
  const std::string way = "Share::Pollers";
  void* memory = mmap(nullptr, sizeof(Pollers), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  Pollers* shared = new (memory) Pollers{};
  PcWayTurns watch(way, PcWayTurns::kBesideShares);
  pid_t pids[Pollers::kCount];
  for (int k = 0; k < Pollers::kCount; ++k) pids[k] = Poller(way, shared, k);
  // Every poller has had turns, and again after each stop or kill.
  auto allHadTurns = [&](int more) {
    int at[Pollers::kCount];
    for (int k = 0; k < Pollers::kCount; ++k) at[k] = shared->tool[k].turns;
    const int64_t end = NowMs() + 60000;
    for (int k = 0; k < Pollers::kCount; ++k) {
      while (pids[k] > 0 && shared->tool[k].turns < at[k] + more && NowMs() < end) usleep(1000);
      if (pids[k] > 0 && shared->tool[k].turns < at[k] + more) return false;
    }
    return true;
  };
  auto holds = [&](int k) { return watch.look().holder == static_cast<uint32_t>(pids[k]); };
  ASSERT_TRUE(allHadTurns(3));
  const int stopMs = PC_TURN_MS + 1000;
  // Stopped in its turn: the others wait for its turn's bound, and their time-out after it.
  ASSERT_TRUE(StopWhen(pids[0], [&] { return holds(0) && shared->tool[0].state == Pollers::kHolding; }, 60));
  usleep(stopMs * 1000);
  kill(pids[0], SIGCONT);
  ASSERT_TRUE(allHadTurns(2));
  // Stopped in the line: passed, it asks again when it goes on.
  ASSERT_TRUE(StopWhen(pids[1], [&] { return !holds(1) && shared->tool[1].state == Pollers::kWaiting; }, 60));
  usleep(stopMs * 1000);
  kill(pids[1], SIGCONT);
  ASSERT_TRUE(allHadTurns(2));
  // Killed in its turn and in the line.
  for (const int k : {2, 3}) {
    const int where = k == 2 ? Pollers::kHolding : Pollers::kWaiting;
    ASSERT_TRUE(StopWhen(pids[k], [&] { return holds(k) == (k == 2) && shared->tool[k].state == where; }, 60));
    kill(pids[k], SIGKILL);
    waitpid(pids[k], nullptr, 0);
    pids[k] = -1;
    ASSERT_TRUE(allHadTurns(2));
  }
  shared->stop = true;
  for (int k = 0; k < Pollers::kCount; ++k) {
    if (pids[k] < 0) continue;
    int status = -1;
    waitpid(pids[k], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << k;
    EXPECT_EQ(shared->tool[k].failures, 0) << "poller " << k << ": " << shared->tool[k].error;
  }
  munmap(memory, sizeof(Pollers));
  shm_unlink(("/" + host::SharedNamePrefix() + SimComTurnName(way)).c_str());
}

}  // namespace
