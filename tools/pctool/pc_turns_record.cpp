#include "tools/pctool/pc_turns_record.h"

namespace {

constexpr int kPidShift = 42;
constexpr uint64_t kStartMask = (uint64_t{1} << 40) - 1;

}  // namespace

void PcTurnsRecord::mark(uint64_t ticket, uint32_t pid, int64_t now, bool left) {
  if (ticket - serving.load() >= kLine) return;
  Place& place = line[ticket % kLine];
  const uint64_t mine = (ticket + 1) | (left ? kLeft : 0);
  uint64_t shown = place.ticket.load();
  // A place another tool marked for a later ticket is that tool's now.
  if ((shown & ~kLeft) > ticket + 1) return;
  // Who is there and when first, then the ticket: a reader that finds the ticket finds its tool.
  place.pid.store(pid, std::memory_order_release);
  place.seen.store(static_cast<uint64_t>(now), std::memory_order_release);
  while (shown != mine && (shown & ~kLeft) <= ticket + 1 && !place.ticket.compare_exchange_weak(shown, mine)) {
  }
}

uint64_t PcTurnsRecord::turnWord(uint32_t pid, int64_t now) {
  return (static_cast<uint64_t>(pid) << kPidShift) | ((static_cast<uint64_t>(now) & kStartMask) << 2);
}

bool PcTurnsRecord::takeTurn(uint64_t was, uint32_t pid, int64_t now, uint64_t out, uint64_t* mine) {
  const uint64_t word = turnWord(pid, now);
  if (!turn.compare_exchange_strong(was, word | out)) return false;
  since.store(static_cast<uint64_t>(now), std::memory_order_release);
  *mine = word;
  return true;
}

int64_t PcTurnsRecord::heldFor(uint64_t turnWord, int64_t now) const {
  const uint64_t start = since.load();
  if ((start & kStartMask) != ((turnWord >> 2) & kStartMask)) return -1;
  return PcTurnsAge(static_cast<int64_t>(start), now);
}
