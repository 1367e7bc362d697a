#include "tools/pctool/pc_way_turns.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "host/ipc.h"
#include "host/shared_block.h"
#include "shell/com_text.h"

namespace {

// The turn word: bits 42..63 the holder's process id (0: the turn is free), bits 2..41 the
// start of the turn (ms of the monotonic clock), bit 1 the holder is handing its request in,
// bit 0 a request is out without its answer taken.
constexpr uint64_t kOut = 1, kSending = 2, kBits = kOut | kSending;
constexpr int kPidShift = 42;
constexpr uint64_t kStartMask = (uint64_t{1} << 40) - 1;

// A place in the line (the word of ticket t is place t % kLine): bits 0..19 the ticket's low
// bits, 20..41 the waiting tool's process id, 42..62 when it was last seen there (ms, low
// bits), bit 63 it has left the line (gave up). A tool further back than kLine waits without
// a place until the line has moved up to it.
constexpr uint64_t kLine = 32;
constexpr uint64_t kTicketMask = (uint64_t{1} << 20) - 1;
constexpr int kPlacePidShift = 20, kSeenShift = 42;
constexpr uint64_t kSeenMask = (uint64_t{1} << 21) - 1;
constexpr uint64_t kLeft = uint64_t{1} << 63;

constexpr int kRecentWaitMs = 100;   // a tool waited this recently: the record is in use
constexpr int kWaiterFreshMs = 5;    // a waiting tool marks its place at least this often
constexpr int kLivenessCheckMs = 20; // how often a holder's or first waiter's process is looked at
constexpr int kUnseenMs = 200;       // a first ticket without its tool in its place for this long is passed
constexpr int kLongTurnMs = PC_TURN_MS / 2;  // a turn this long is no ordinary one; a first waiter
                                             // not seen for this long has gone
constexpr size_t kRecordBytes = 512;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The first in line looks at the turn often; the others only for their coming to the front.
void Pause(bool first) { std::this_thread::sleep_for(std::chrono::microseconds(first ? 200 : 1000)); }

uint32_t HolderOf(uint64_t w) { return static_cast<uint32_t>(w >> kPidShift); }
// How long the turn in `w` has been held at `now`. A `now` read before another tool took the
// turn lies before its start: that turn has just begun (held 0 ms), not lasted a wrap of the
// clock's bits, which would pass it at once.
int64_t HeldFor(uint64_t w, int64_t now) {
  const uint64_t held = (static_cast<uint64_t>(now) - ((w >> 2) & kStartMask)) & kStartMask;
  return held > kStartMask / 2 ? 0 : static_cast<int64_t>(held);
}
uint64_t TurnWord(int64_t now) {
  return (static_cast<uint64_t>(getpid()) << kPidShift) | ((static_cast<uint64_t>(now) & kStartMask) << 2);
}

uint64_t PlaceWord(uint64_t ticket, int64_t now, bool left) {
  return (ticket & kTicketMask) | (static_cast<uint64_t>(getpid()) << kPlacePidShift) |
         ((static_cast<uint64_t>(now) & kSeenMask) << kSeenShift) | (left ? kLeft : 0);
}
bool Shows(uint64_t place, uint64_t ticket) { return (place & kTicketMask) == (ticket & kTicketMask); }
uint32_t PidAt(uint64_t place) {
  return static_cast<uint32_t>((place >> kPlacePidShift) & ((uint64_t{1} << 22) - 1));
}
// How long ago the place's tool was last seen there. A `now` read before that tool marked its
// place lies before the mark: it was seen just now, not a wrap of the clock's bits ago.
int64_t SeenAgo(uint64_t place, int64_t now) {
  const uint64_t ago = (static_cast<uint64_t>(now) - ((place >> kSeenShift) & kSeenMask)) & kSeenMask;
  return ago > kSeenMask / 2 ? 0 : static_cast<int64_t>(ago);
}

enum class Process { kRuns, kStopped, kGone };

// Whether a process runs, is stopped (or traced), or has gone (a zombie has: it has ended, only
// its parent has not seen it).
Process StateOf(uint32_t pid) {
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return Process::kGone;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return Process::kRuns;
  const size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return Process::kRuns;
  const char state = line[close + 2];
  return state == 'Z' || state == 'X' ? Process::kGone : state == 'T' || state == 't' ? Process::kStopped : Process::kRuns;
}

// The state of one process, looked at no more often than kLivenessCheckMs.
class Watched {
 public:
  Process of(uint32_t pid, int64_t now) {
    if (pid != pid_ || now - at_ >= kLivenessCheckMs) {
      pid_ = pid;
      at_ = now;
      state_ = StateOf(pid);
    }
    return state_;
  }

 private:
  uint32_t pid_ = 0;
  int64_t at_ = 0;
  Process state_ = Process::kRuns;
};

// Passes the first ticket of the line (serving) when its tool is no longer in it: it gave up,
// has gone or is stopped, or has not been seen for long (`since`: when the caller saw that
// ticket come first). A stopped tool that goes on finds its ticket passed and asks again.
void PassGoneFirst(std::atomic<uint64_t>& serving, const std::atomic<uint64_t>* line, uint64_t first, int64_t since,
                   int64_t now, Watched& watched) {
  const uint64_t place = line[first % kLine].load();
  bool gone;
  if (!Shows(place, first)) {
    gone = now - since >= kUnseenMs;  // it left before it had a place, or has not marked it yet
  } else if (place & kLeft) {
    gone = true;
  } else {
    const int64_t ago = SeenAgo(place, now);
    gone = ago > kWaiterFreshMs && (ago >= kLongTurnMs || watched.of(PidAt(place), now) != Process::kRuns);
  }
  if (gone) serving.compare_exchange_strong(first, first + 1);
}

}  // namespace

// The turn, the line of the tools that wait for it, and what the requests handed in were.
struct PcWayTurns::Record {
  std::atomic<uint64_t> turn;
  std::atomic<uint64_t> waitedMs;  // when a tool last waited for the turn
  std::atomic<uint64_t> share;     // the share the outstanding request went to
  std::atomic<uint64_t> requests;  // requests handed in so far
  std::atomic<uint64_t> tickets;   // tickets handed out so far: the number of the next one
  std::atomic<uint64_t> serving;   // the ticket whose tool takes the turn next
  std::atomic<uint64_t> line[kLine];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint64_t>) == 8);

PcWayTurns::~PcWayTurns() {
  release();
  leaveIfUnserved();
  close();
}

// Marks this tool's place in the line (once the line has come within kLine of it).
void PcWayTurns::markPlace(int64_t now, bool left) {
  if (ticket_ - record_->serving.load() < kLine) record_->line[ticket_ % kLine].store(PlaceWord(ticket_, now, left));
}

bool PcWayTurns::take(int timeoutMs, std::string* error) {
  if (!open(error)) return false;
  Record& r = *record_;
  const int64_t begin = NowMs();
  int64_t deadline = begin + timeoutMs;
  bool extended = false;
  // A ticket at the end of the line; the turn goes by the tickets' order.
  ticket_ = r.tickets.fetch_add(1);
  markPlace(begin, false);
  Watched holder, first;
  uint64_t firstSeen = ticket_ + 1;  // the first ticket of the line, as last seen, and since when
  int64_t firstSince = begin;
  for (;;) {
    const int64_t now = NowMs();
    const uint64_t serving = r.serving.load();
    if (serving != firstSeen) {
      firstSeen = serving;
      firstSince = now;
    }
    if (serving > ticket_) {
      // Passed while held up (stopped): a new ticket at the end of the line.
      ticket_ = r.tickets.fetch_add(1);
      markPlace(now, false);
      continue;
    }
    markPlace(now, false);
    const uint64_t w = r.turn.load();
    const uint32_t pid = HolderOf(w);
    const bool atFront = serving == ticket_;
    if (atFront) {
      bool free = pid == 0;
      uint64_t out = w & kOut;
      if (!free && holder.of(pid, now) == Process::kGone) {
        free = true;  // its holder has died; a request it was handing in may be out
        if (w & kSending) out = kOut;
      } else if (!free && !(w & kSending) && HeldFor(w, now) >= PC_TURN_MS) {
        free = true;  // the turn has lasted its time
      }
      if (free) {
        const uint64_t mine = TurnWord(now);
        uint64_t expected = w;
        if (r.turn.compare_exchange_strong(expected, mine | out)) {
          mine_ = mine;
          uint64_t next = ticket_;
          r.serving.compare_exchange_strong(next, ticket_ + 1);
          return true;
        }
        continue;
      }
    } else {
      PassGoneFirst(r.serving, r.line, serving, firstSince, now, first);
    }
    const int64_t held = pid != 0 ? HeldFor(w, now) : 0;
    // The wait behind a long turn (a tool stopped in it) does not count against this tool: it
    // waits its whole time-out after that turn, which passes at its bound.
    if (held >= kLongTurnMs) deadline = std::max(deadline, std::min(now, now - held + PC_TURN_MS) + timeoutMs);
    if (now >= deadline) {
      if (!extended && held >= now - begin) {
        // One turn filled the whole wait: it passes by its bound, and this tool waits for it.
        extended = true;
        deadline = std::max(deadline, now + (PC_TURN_MS - held) + 2 * kLivenessCheckMs);
        continue;
      }
      // Out of the line: the tools behind do not wait for this one.
      markPlace(now, true);
      uint64_t mine = ticket_;
      r.serving.compare_exchange_strong(mine, ticket_ + 1);
      const std::string way = "\"" + host::SharedNamePrefix() + name_ + "\" is busy: ";
      *error = held >= now - begin
                   ? way + "another PC tool has held it for " + std::to_string(held) + " ms"
                   : way + "other PC tools have had it for all the " + std::to_string(now - begin) +
                         " ms waited (the turn now for " + std::to_string(held) + " ms)";
      return false;
    }
    r.waitedMs.store(static_cast<uint64_t>(now));
    Pause(atFront);
  }
}

bool PcWayTurns::tryTake() {
  std::string ignored;
  if (!open(&ignored)) return false;
  Record& r = *record_;
  // Tickets of tools that have gone are passed; a tool that waits goes first.
  Watched watched;
  const int64_t now = NowMs();
  for (uint64_t serving = r.serving.load(); serving != r.tickets.load();) {
    PassGoneFirst(r.serving, r.line, serving, now, now, watched);
    const uint64_t after = r.serving.load();
    if (after == serving) return false;
    serving = after;
  }
  uint64_t w = r.turn.load();
  if (HolderOf(w) != 0) return false;
  const uint64_t mine = TurnWord(now);
  if (!r.turn.compare_exchange_strong(w, mine | (w & kOut))) return false;
  mine_ = mine;
  return true;
}

void PcWayTurns::release() {
  if (!record_ || !mine_) return;
  uint64_t w = record_->turn.load();
  while ((w & ~kBits) == mine_ && !record_->turn.compare_exchange_weak(w, w & kOut)) {
  }
  mine_ = 0;
}

bool PcWayTurns::holds() const { return record_ && mine_ && (record_->turn.load() & ~kBits) == mine_; }

int PcWayTurns::heldMs() const { return mine_ ? static_cast<int>(HeldFor(mine_, NowMs())) : 0; }

bool PcWayTurns::outstanding() const { return record_ && (record_->turn.load() & kOut); }

unsigned long PcWayTurns::outstandingShare() const {
  return record_ ? static_cast<unsigned long>(record_->share.load()) : 0;
}

bool PcWayTurns::clearOutstanding() {
  if (!record_ || !mine_) return false;
  uint64_t w = record_->turn.load();
  while ((w & ~kBits) == mine_) {
    if (record_->turn.compare_exchange_weak(w, w & ~kOut)) return true;
  }
  return false;
}

bool PcWayTurns::beginSend(unsigned long share) {
  if (!record_ || !mine_) return false;
  // First the mark that holds the turn here, then what the request is out to.
  uint64_t w = record_->turn.load();
  for (;;) {
    if ((w & ~kBits) != mine_) return false;
    if (record_->turn.compare_exchange_weak(w, w | kSending)) break;
  }
  record_->share.store(share);
  sent_ = SimComNextNumber(record_->requests.fetch_add(1));
  record_->turn.fetch_or(kOut);
  return true;
}

void PcWayTurns::endSend() {
  if (record_ && mine_) record_->turn.fetch_and(~kSending);
}

bool PcWayTurns::current() const {
  if (fd_ < 0) return true;
  struct stat named {}, mine {};
  bool found = false;
  if (place_ == kBesideShares) {
    const int fd = shm_open(path_.c_str(), O_RDONLY, 0);
    found = fd >= 0 && fstat(fd, &named) == 0;
    if (fd >= 0) ::close(fd);
  } else {
    found = lstat(path_.c_str(), &named) == 0;
  }
  return found && fstat(fd_, &mine) == 0 && named.st_ino == mine.st_ino && named.st_dev == mine.st_dev;
}

void PcWayTurns::reopen() {
  release();
  leaveIfUnserved();
  close();
}

// Whether the way's request share or window stands under its name: a simulator serves it, or
// one that was killed left it (its next start removes the way's record with it). Looked at
// without a call, which would hold up a simulator that serves it.
bool PcWayTurns::wayThere() const {
  const std::string full = host::SharedNamePrefix() + name_;
  struct stat st {};
  if (place_ == kBesideEndpoints) {
    const std::string path = host::IpcPathOf(full);
    return !path.empty() && lstat(path.c_str(), &st) == 0;
  }
  const int fd = shm_open(("/" + full).c_str(), O_RDONLY, 0);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// The record of a way that has no simulator (the tool found none, or the simulator ended) goes
// when its last tool leaves it: free, with no tool waiting. A tool that opens it meanwhile
// holds a turn of a removed record, which it finds out of date (current()) and takes again.
void PcWayTurns::leaveIfUnserved() {
  if (!record_ || !current() || HolderOf(record_->turn.load()) != 0 ||
      NowMs() - static_cast<int64_t>(record_->waitedMs.load()) <= kRecentWaitMs || wayThere())
    return;
  if (place_ == kBesideShares)
    shm_unlink(path_.c_str());
  else
    unlink(path_.c_str());
}

PcWayTurns::Look PcWayTurns::look() {
  std::string ignored;
  if (!open(&ignored)) return {};
  const uint64_t w = record_->turn.load();
  const bool waiting = NowMs() - static_cast<int64_t>(record_->waitedMs.load()) <= kWaiterFreshMs;
  const uint64_t queued = record_->tickets.load() - record_->serving.load();
  return {HolderOf(w), (w & kSending) != 0, (w & kOut) != 0, waiting, record_->requests.load(), queued};
}

bool PcWayTurns::open(std::string* error) {
  if (record_) return true;
  return place_ == kBesideShares ? openBesideShares(error) : openBesideEndpoints(error);
}

// A shared-memory object of this user that nobody else may open, like the shares.
bool PcWayTurns::openBesideShares(std::string* error) {
  const std::string path = SimComShareTurnPath(host::SharedNamePrefix() + name_);
  const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot open the turns \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  return map(fd, path, error);
}

// A file beside the endpoints, in their folder (private to this user like them).
bool PcWayTurns::openBesideEndpoints(std::string* error) {
  const std::string folder = SimComTurnFolder();
  struct stat st {};
  if (folder.empty() || (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) || lstat(folder.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    *error = "no place for the turns of \"" + name_ + "\"";
    return false;
  }
  const std::string path = SimComWindowTurnPath(host::SharedNamePrefix() + name_);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot open the turns \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  return map(fd, path, error);
}

// Maps the record; a new one is all zero (growing it to its size keeps what another tool may
// have written meanwhile, since that tool grew it first).
bool PcWayTurns::map(int fd, const std::string& path, std::string* error) {
  static_assert(sizeof(Record) <= kRecordBytes);
  struct stat st {};
  const char* fault = nullptr;
  int reason = 0;  // the system's, where it gives one (a file-size limit at the sizing)
  if (fstat(fd, &st) != 0) {
    fault = "cannot be looked at";
  } else if (st.st_uid != geteuid()) {
    fault = "belongs to another user";
  } else if ((st.st_mode & 077) != 0) {
    fault = "is open to other users";
  } else if (st.st_size < static_cast<off_t>(kRecordBytes) && ftruncate(fd, kRecordBytes) != 0) {
    fault = "cannot be sized";
    reason = errno;
  }
  void* p = fault ? MAP_FAILED : mmap(nullptr, kRecordBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    if (!fault) reason = errno;
    *error = "the turns \"" + path + "\" " + (fault ? fault : "cannot be mapped") +
             (reason ? std::string(": ") + std::strerror(reason) : std::string());
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  record_ = static_cast<Record*>(p);
  return true;
}

void PcWayTurns::close() {
  if (record_) munmap(record_, kRecordBytes);
  if (fd_ >= 0) ::close(fd_);
  record_ = nullptr;
  fd_ = -1;
  mine_ = 0;
}
