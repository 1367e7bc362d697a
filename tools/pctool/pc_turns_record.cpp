#include "tools/pctool/pc_turns_record.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kPidShift = 42;
constexpr uint64_t kStartMask = (uint64_t{1} << 40) - 1;

}  // namespace

void PcTurnsRecord::mark(uint64_t ticket, uint64_t who, int64_t now, bool left) {
  if (ticket - serving.load() >= kLine) return;
  Place& place = line[ticket % kLine];
  const uint64_t mine = (ticket + 1) | (left ? kLeft : 0);
  uint64_t shown = place.ticket.load();
  // A place another tool marked for a later ticket is that tool's now.
  if ((shown & ~kLeft) > ticket + 1) return;
  // Who is there and when first, then the ticket: a reader that finds the ticket finds its
  // tool. A tool held up here until a later ticket has the place writes over that ticket's
  // tool; its sighting, made for another ticket, is not taken for the later one's, which marks
  // the place again at its next look.
  place.who.store(who, std::memory_order_release);
  place.seen.store(seenWord(ticket, now), std::memory_order_release);
  while (shown != mine && (shown & ~kLeft) <= ticket + 1 && !place.ticket.compare_exchange_weak(shown, mine)) {
  }
}

uint64_t PcTurnsRecord::turnWord(uint32_t pid, int64_t now) {
  return (static_cast<uint64_t>(pid) << kPidShift) | ((static_cast<uint64_t>(now) & kStartMask) << 2);
}

bool PcTurnsRecord::takeTurn(uint64_t was, uint64_t who, int64_t now, uint64_t out, uint64_t* mine) {
  const uint64_t word = turnWord(pidOf(who), now);
  if (!turn.compare_exchange_strong(was, word | out)) return false;
  // The holder before the start: a reader that finds the turn's start finds its holder.
  holder.store(who, std::memory_order_release);
  since.store(static_cast<uint64_t>(now), std::memory_order_release);
  *mine = word;
  return true;
}

int64_t PcTurnsRecord::heldFor(uint64_t turnWord, int64_t now) const {
  const uint64_t start = since.load();
  if ((start & kStartMask) != ((turnWord >> 2) & kStartMask)) return -1;
  return PcTurnsAge(static_cast<int64_t>(start), now);
}

uint64_t PcTurnsRecord::holderWho(uint64_t turnWord) const {
  const uint64_t start = since.load();
  const uint64_t who = holder.load();
  // A holder of an earlier turn (or of a later one, which the caller finds taken) has its own
  // id: two processes that run at once never share one.
  if ((start & kStartMask) == ((turnWord >> 2) & kStartMask) && pidOf(who) == holderOf(turnWord)) return who;
  return PcTurnsRecord::who(holderOf(turnWord), 0);
}

std::string PcTurnsRecord::fault(int64_t (*clock)()) const {
  // The counts only grow, the tickets first: the ticket served read before the tickets is
  // never beyond them, nor is a place's ticket read before them.
  const uint64_t served = serving.load();
  uint64_t handed = tickets.load();
  if (served > handed)
    return "the ticket served, " + std::to_string(served) + ", is beyond the " + std::to_string(handed) +
           " tickets handed out";
  if (handed - served > kLongestLine)
    return "a line of " + std::to_string(handed - served) + " tickets is longer than tools could have made";
  // The marks: the latest of them, and whether one lies before the clock's start.
  const char* mark = "the turn's start";
  int64_t latest = static_cast<int64_t>(since.load());
  bool beforeStart = latest < 0;
  const auto look = [&](int64_t at, const char* what) {
    beforeStart = beforeStart || at < 0;
    if (at > latest) latest = at, mark = what;
  };
  look(static_cast<int64_t>(waitedMs.load()), "the last wait");
  uint64_t placed = 0;
  for (const Place& p : line) {
    placed = std::max(placed, p.ticket.load() & ~kLeft);
    look(seenMs(p.seen.load()), "a place's last look");
  }
  handed = tickets.load();
  if (placed > handed)
    return "a place holds ticket " + std::to_string(placed - 1) + ", beyond the " + std::to_string(handed) +
           " tickets handed out";
  if (beforeStart) return "a mark lies before the clock's start";
  const int64_t now = clock();
  if (latest > now)
    return std::string(mark) + " is " + std::to_string(latest - now) + " ms later than the clock";
  return {};
}
