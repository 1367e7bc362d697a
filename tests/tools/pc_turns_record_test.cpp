// The turns record judged at any age: a turn's start, a place's last sighting and a place's
// ticket, each at ages on both sides of every width a mark was once kept in, with the clock
// given by the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tools/pctool/pc_turns_record.h"

namespace {

using Record = PcTurnsRecord;

// One mark and how old it is when it is judged: in ms for a time, in tickets for a ticket.
enum class Mark { kTurnStart, kPlaceSeen, kPlaceTicket };

struct Case {
  Mark mark;
  uint64_t age;
  host::ProcessState state;  // of the tool that made the mark
  bool passes;      // the turn passes at its bound, the first ticket is passed
};

constexpr uint64_t P(int bits) { return uint64_t{1} << bits; }

// Ages about the thresholds, and on both sides of the widths a mark was kept in before: 20
// bits of a ticket, 21 bits of a place's sighting (half of them read as "just now"), 40 bits of
// a turn's start (and their half), and 31 and 32 bits of any count of ms.
const Case kCases[] = {
    {Mark::kTurnStart, 0, host::ProcessState::kRuns, false},
    {Mark::kTurnStart, PC_TURN_MS - 1, host::ProcessState::kRuns, false},
    {Mark::kTurnStart, PC_TURN_MS, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(20) - 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(20) + 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(21) - 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(21), host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(21) + 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(31) + 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(32) + 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(39) - 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(39) + 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(40) - 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(40), host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(40) + 1, host::ProcessState::kRuns, true},
    {Mark::kTurnStart, P(40) + PC_TURN_MS - 1, host::ProcessState::kRuns, true},

    // A running tool's place is left for half a turn's bound; that of a tool that is stopped or
    // has gone as soon as it is not marked afresh.
    {Mark::kPlaceSeen, 0, host::ProcessState::kGone, false},
    {Mark::kPlaceSeen, Record::kWaiterFreshMs, host::ProcessState::kGone, false},
    {Mark::kPlaceSeen, Record::kWaiterFreshMs + 1, host::ProcessState::kGone, true},
    {Mark::kPlaceSeen, Record::kWaiterFreshMs + 1, host::ProcessState::kStopped, true},
    {Mark::kPlaceSeen, Record::kWaiterFreshMs + 1, host::ProcessState::kRuns, false},
    {Mark::kPlaceSeen, Record::kLongTurnMs - 1, host::ProcessState::kRuns, false},
    {Mark::kPlaceSeen, Record::kLongTurnMs, host::ProcessState::kRuns, true},
    {Mark::kPlaceSeen, 20000, host::ProcessState::kGone, true},
    {Mark::kPlaceSeen, 600000, host::ProcessState::kGone, true},
    {Mark::kPlaceSeen, P(20) - 1, host::ProcessState::kGone, true},
    {Mark::kPlaceSeen, P(20) + 1, host::ProcessState::kGone, true},
    {Mark::kPlaceSeen, 1100000, host::ProcessState::kGone, true},
    {Mark::kPlaceSeen, 1500000, host::ProcessState::kRuns, true},
    {Mark::kPlaceSeen, P(21) - 1, host::ProcessState::kGone, true},
    {Mark::kPlaceSeen, P(21), host::ProcessState::kGone, true},
    {Mark::kPlaceSeen, P(21) + 1, host::ProcessState::kGone, true},
    {Mark::kPlaceSeen, P(21) + 3, host::ProcessState::kRuns, true},
    {Mark::kPlaceSeen, P(21) + Record::kLongTurnMs - 1, host::ProcessState::kRuns, true},
    {Mark::kPlaceSeen, P(32) + 1, host::ProcessState::kRuns, true},
    {Mark::kPlaceSeen, P(40) + 1, host::ProcessState::kRuns, true},

    // A place still showing a ticket that many tickets earlier (its tool has gone on, and the
    // tools of the tickets between gave up before they came near the front) is not the first
    // ticket's: the first is passed once it has been first, unseen, for a while. The place is
    // fresh and its tool runs.
    {Mark::kPlaceTicket, 0, host::ProcessState::kRuns, false},
    {Mark::kPlaceTicket, Record::kLine, host::ProcessState::kRuns, true},
    {Mark::kPlaceTicket, P(20) - Record::kLine, host::ProcessState::kRuns, true},
    {Mark::kPlaceTicket, P(20), host::ProcessState::kRuns, true},
    {Mark::kPlaceTicket, P(20) + Record::kLine, host::ProcessState::kRuns, true},
    {Mark::kPlaceTicket, P(32), host::ProcessState::kRuns, true},
    {Mark::kPlaceTicket, P(41), host::ProcessState::kRuns, true},
};

const char* Name(Mark m) {
  return m == Mark::kTurnStart ? "turn start" : m == Mark::kPlaceSeen ? "place seen" : "place ticket";
}

TEST(PcTurnsRecord, EveryMarkIsJudgedRightAtAnyAge) {
  constexpr uint32_t kTool = 4321, kOther = 1234;
  // The clock as it reads when the mark is made: early, and just before it passes each width.
  for (const int64_t made : {int64_t{1000}, static_cast<int64_t>(P(21) - 1), static_cast<int64_t>(P(40) - 1)}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(Name(c.mark)) + " " + std::to_string(c.age) + " old, made at " + std::to_string(made));
      auto r = std::make_unique<Record>();
      const auto stateOf = [&](uint64_t who) {
        return Record::pidOf(who) == kTool ? c.state : host::ProcessState::kRuns;
      };
      switch (c.mark) {
        case Mark::kTurnStart: {
          uint64_t mine = 0;
          ASSERT_TRUE(r->takeTurn(0, Record::who(kTool, 0), made, 0, &mine));
          const uint64_t w = r->turn.load();
          EXPECT_EQ(Record::holderOf(w), kTool);
          const int64_t held = r->heldFor(w, made + static_cast<int64_t>(c.age));
          EXPECT_EQ(held, static_cast<int64_t>(c.age));
          EXPECT_EQ(held >= PC_TURN_MS, c.passes);
          break;
        }
        case Mark::kPlaceSeen: {
          const uint64_t first = r->draw();
          r->draw();  // the tool that judges it, behind
          r->mark(first, Record::who(kTool, 0), made, false);
          const int64_t now = made + static_cast<int64_t>(c.age);
          EXPECT_EQ(r->firstGone(first, made, now, stateOf), c.passes);
          r->passGoneFirst(first, made, now, stateOf);
          EXPECT_EQ(r->serving.load(), first + (c.passes ? 1 : 0));
          break;
        }
        case Mark::kPlaceTicket: {
          // A ticket far along the count, marked; then the tickets up to the first one drawn
          // and passed without a mark.
          const uint64_t marked = P(45) + 7;
          r->tickets.store(marked);
          r->serving.store(marked);
          ASSERT_EQ(r->draw(), marked);
          r->mark(marked, Record::who(kOther, 0), made, false);
          const uint64_t first = marked + c.age;
          r->tickets.store(first + 2);
          r->serving.store(first);
          const int64_t now = made + Record::kUnseenMs;
          EXPECT_EQ(r->firstGone(first, made, now, stateOf), c.passes);
          EXPECT_FALSE(r->firstGone(first, now, now, stateOf)) << "only once it has been first for a while";
          break;
        }
      }
    }
  }
}

// A mark made after the judging tool read its clock counts as made just now; a place marked by
// the first ticket's tool, and left, is passed at once.
TEST(PcTurnsRecord, AMarkNewerThanTheJudgesClockIsFreshAndALeftPlaceIsPassed) {
  auto r = std::make_unique<Record>();
  uint64_t mine = 0;
  ASSERT_TRUE(r->takeTurn(0, Record::who(11, 0), 5000, 0, &mine));
  EXPECT_EQ(r->heldFor(r->turn.load(), 4999), 0);
  const uint64_t first = r->draw();
  r->mark(first, Record::who(12, 0), 9000, false);
  const auto gone = [](uint64_t) { return host::ProcessState::kGone; };
  EXPECT_FALSE(r->firstGone(first, 9000, 8000, gone));
  r->mark(first, Record::who(12, 0), 9000, true);
  EXPECT_TRUE(r->firstGone(first, 9000, 9000, gone));
  // A turn taken over from another holder: its start is the new one's.
  ASSERT_TRUE(r->takeTurn(r->turn.load(), Record::who(13, 0), 20000, Record::kOut, &mine));
  EXPECT_EQ(r->turn.load() & Record::kOut, Record::kOut);
  EXPECT_EQ(r->heldFor(r->turn.load(), 20000 + P(40)), static_cast<int64_t>(P(40)));
  // A start not (yet) the turn's own is not told.
  r->since.store(123);
  EXPECT_EQ(r->heldFor(r->turn.load(), 30000), -1);
}

// A tool held up as it marked its place (after its look, before its ticket went in) until its
// ticket passed and the tool of a later ticket has the place writes its process and its old
// sighting over that tool's: the sighting, made for another ticket, is not taken for the later
// tool's, which is not passed for it.
TEST(PcTurnsRecord, AHeldUpToolsOldSightingIsNotTakenForTheToolThatHasItsPlaceNow) {
  auto r = std::make_unique<Record>();
  const uint64_t heldUp = r->draw();
  while (r->draw() < heldUp + Record::kLine) {
  }
  const uint64_t later = heldUp + Record::kLine;  // the same place
  r->serving.store(later);
  constexpr uint32_t kHeldUp = 11, kLater = 12;
  const int64_t now = 10000;
  r->mark(later, Record::who(kLater, 0), now, false);
  // What the held-up tool's mark leaves as it goes on.
  Record::Place& place = r->line[later % Record::kLine];
  place.who.store(Record::who(kHeldUp, 0));
  place.seen.store(Record::seenWord(heldUp, 1000));
  const auto runs = [](uint64_t) { return host::ProcessState::kRuns; };
  const int64_t judged = now + Record::kWaiterFreshMs + 1;
  EXPECT_FALSE(r->firstGone(later, judged, judged, runs));
  EXPECT_TRUE(r->firstGone(later, judged - Record::kUnseenMs, judged, runs)) << "unseen for long, it is passed";
  r->mark(later, Record::who(kLater, 0), judged, false);
  EXPECT_FALSE(r->firstGone(later, judged - Record::kUnseenMs, judged, runs)) << "seen again";
}

}  // namespace
