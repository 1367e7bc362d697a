// The record of one way's turns as every PC tool of the way maps it (pc_way_turns.h), and the
// rules by which a tool reads and marks it. Every time in it is whole: ms of the clock the
// caller gives (`now`), so that a mark is judged right at any age, after any quiet time (a
// place's sighting keeps 42 bits of it, 139 years of the clock); and a place holds its
// ticket's whole number. A mark newer than the caller's `now` (another tool made it after the
// caller read its clock) counts as made just now. A tool's process is named by its id and
// when it began, so that a program that got the id of a tool that ended is not taken for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "host/process.h"

// How long a turn lasts at most while another tool waits for it.
constexpr int PC_TURN_MS = 5000;

struct PcTurnsRecord {
  // The size of the record's file or shared-memory object: one page.
  static constexpr size_t kBytes = 4096;
  // What the record is (its label): "PCTurns" and, in the low byte, the version of its layout;
  // 0 in a record just made, until its first tool labels it.
  static constexpr uint64_t kKind = 0x50435475726E7300, kVersion = 2, kLabel = kKind | kVersion;
  // The places of the first kLine tickets of the line (ticket t at place t % kLine).
  static constexpr uint64_t kLine = 32;
  // The turn word's bits: 0 a request is out without its answer taken, 1 the holder is handing
  // its request in; 2..41 the low bits of the turn's start (they tell one turn of a process
  // from its next); 42..63 the holder's process id (0: the turn is free).
  static constexpr uint64_t kOut = 1, kSending = 2, kBits = kOut | kSending;

  // A tool waiting for the turn marks its place at least this often; one further back than the
  // line's places waits without one until the line has moved up to it.
  static constexpr int kWaiterFreshMs = 5;
  // A first ticket without its tool in its place for this long is passed.
  static constexpr int kUnseenMs = 200;
  // A turn this long is no ordinary one; a first waiter not seen for this long has gone.
  static constexpr int kLongTurnMs = PC_TURN_MS / 2;
  // More tickets in line than tools could ever have drawn and left there.
  static constexpr uint64_t kLongestLine = uint64_t{1} << 32;

  std::atomic<uint64_t> label;
  std::atomic<uint64_t> turn;
  std::atomic<uint64_t> since;     // the start of the turn held (or last held), whole
  std::atomic<uint64_t> holder;    // the process of the tool that took the turn (who())
  std::atomic<uint64_t> waitedMs;  // when a tool last waited for the turn
  std::atomic<uint64_t> share;     // the share the outstanding request went to
  std::atomic<uint64_t> requests;  // requests handed in so far
  std::atomic<uint64_t> tickets;   // tickets handed out so far: the number of the next one
  std::atomic<uint64_t> serving;   // the ticket whose tool takes the turn next
  struct Place {
    std::atomic<uint64_t> ticket;  // the ticket + 1 (0: none yet); kLeft: its tool left the line
    std::atomic<uint64_t> who;     // the waiting tool's process (who())
    std::atomic<uint64_t> seen;    // when it was last there, for which ticket (seenWord())
  } line[kLine];
  std::atomic<uint64_t> room[(kBytes - kLine * sizeof(Place)) / 8 - 10];  // for what a later version adds
  // The label again, in the record's last word: a record cut short loses it (pc_way_turns.h).
  std::atomic<uint64_t> end;
  static constexpr uint64_t kLeft = uint64_t{1} << 63;

  // A process: its id (at most 22 bits, as the system gives them) and when it began
  // (host::ProcessStartTicks; 0 where it is not known: then whichever has the id).
  static uint64_t who(uint32_t pid, unsigned long long started) {
    return (static_cast<uint64_t>(started) << kPidBits) | (pid & kPidMask);
  }
  static uint32_t pidOf(uint64_t who) { return static_cast<uint32_t>(who & kPidMask); }
  static unsigned long long startOf(uint64_t who) { return who >> kPidBits; }
  static uint32_t holderOf(uint64_t turnWord) { return static_cast<uint32_t>(turnWord >> 42); }
  // A place's sighting: when (ms), and the low bits of the ticket it was made for, so that a
  // tool held up while it marked, whose ticket has passed, cannot leave its time for the tool
  // of the later ticket that has the place now.
  static uint64_t seenWord(uint64_t ticket, int64_t now) {
    return (static_cast<uint64_t>(now) << kPidBits) | (ticket & kPidMask);
  }
  static int64_t seenMs(uint64_t seenWord) { return static_cast<int64_t>(seenWord >> kPidBits); }
  static bool seenFor(uint64_t ticket, uint64_t seenWord) { return (seenWord & kPidMask) == (ticket & kPidMask); }

  // A ticket at the end of the line.
  uint64_t draw() { return tickets.fetch_add(1); }
  // Marks the place of `ticket` (once the line has come within kLine of it): its tool `who`
  // is there at `now`, or has left the line. A place is never taken back by an older ticket
  // (of a tool held up while it marked).
  void mark(uint64_t ticket, uint64_t who, int64_t now, bool left);
  // Whether the tool of the first ticket is no longer in the line: it left, has gone or is
  // stopped (`stateOf(who)`, a host::ProcessState), or has not been seen for long;
  // `firstSince`: when the caller saw that ticket come first (its place not marked for
  // kUnseenMs, it is passed too).
  template <typename StateOf>
  bool firstGone(uint64_t first, int64_t firstSince, int64_t now, StateOf stateOf) const;
  // Passes the first ticket when its tool is no longer in the line.
  template <typename StateOf>
  void passGoneFirst(uint64_t first, int64_t firstSince, int64_t now, StateOf stateOf) {
    if (firstGone(first, firstSince, now, stateOf)) serving.compare_exchange_strong(first, first + 1);
  }

  // The turn word of a turn that `pid` takes at `now`.
  static uint64_t turnWord(uint32_t pid, int64_t now);
  // Takes the turn for the process `who` at `now` when it still is `was` (keeping the `out`
  // bit given); the turn word taken in *mine (without its two bits).
  bool takeTurn(uint64_t was, uint64_t who, int64_t now, uint64_t out, uint64_t* mine);
  // How long the turn in `turnWord` has been held at `now`; -1 when the record does not tell
  // (the start of a turn just taken is still being written).
  int64_t heldFor(uint64_t turnWord, int64_t now) const;
  // The process of the holder of the turn in `turnWord`; with its start 0 (not known) while
  // the record does not tell it (its holder is writing it).
  uint64_t holderWho(uint64_t turnWord) const;

  // Why the record is not one the tools kept ("" when it is sound): its counts are out of
  // their order (the ticket served beyond the tickets handed out, a place holding a ticket not
  // handed out yet, a line longer than tools could have made) or a mark is later than `clock`
  // reads after it (the clock of every tool of the machine is one: such a mark was written
  // over, or made before the machine started again). Tools cannot take turns by such counts:
  // a tool would wait for a ticket never served, or draw tickets for ever.
  std::string fault(int64_t (*clock)()) const;

 private:
  static constexpr int kPidBits = 22;
  static constexpr uint64_t kPidMask = (uint64_t{1} << kPidBits) - 1;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint64_t>) == 8);
static_assert(sizeof(PcTurnsRecord) == PcTurnsRecord::kBytes);

// How long ago `mark` was made at `now` (0 for a mark made after `now` was read).
inline int64_t PcTurnsAge(int64_t mark, int64_t now) { return now > mark ? now - mark : 0; }

template <typename StateOf>
bool PcTurnsRecord::firstGone(uint64_t first, int64_t firstSince, int64_t now, StateOf stateOf) const {
  const Place& place = line[first % kLine];
  const uint64_t shown = place.ticket.load();
  const uint64_t seen = place.seen.load();
  // Its tool left before it had a place, or has not marked it yet (a sighting of another
  // ticket there is a held-up tool's, not its own).
  if ((shown & ~kLeft) != first + 1 || (!(shown & kLeft) && !seenFor(first, seen)))
    return PcTurnsAge(firstSince, now) >= kUnseenMs;
  if (shown & kLeft) return true;
  const int64_t ago = PcTurnsAge(seenMs(seen), now);
  return ago > kWaiterFreshMs && (ago >= kLongTurnMs || stateOf(place.who.load()) != host::ProcessState::kRuns);
}
