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

constexpr int kYieldWindowMs = 100;  // a turn ended this recently was "just had"
constexpr int kYieldMs = 20;         // how long a tool that just had its turn lets others go first
constexpr int kWaiterFreshMs = 5;    // a waiting tool marks the record at least this often
constexpr int kLivenessCheckMs = 20; // how often a holder's process is looked at
constexpr int kLongTurnMs = PC_TURN_MS / 2;  // a turn this long is no ordinary one
constexpr size_t kRecordBytes = 64;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

uint32_t HolderOf(uint64_t w) { return static_cast<uint32_t>(w >> kPidShift); }
int64_t HeldFor(uint64_t w, int64_t now) {
  return static_cast<int64_t>((static_cast<uint64_t>(now) - ((w >> 2) & kStartMask)) & kStartMask);
}
uint64_t TurnWord(int64_t now) {
  return (static_cast<uint64_t>(getpid()) << kPidShift) | ((static_cast<uint64_t>(now) & kStartMask) << 2);
}

// Whether a process runs (a zombie does not: it has ended, only its parent has not seen it).
bool Runs(uint32_t pid) {
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace

struct PcWayTurns::Record {
  std::atomic<uint64_t> turn;
  std::atomic<uint64_t> waitedMs;  // when a tool last waited for the turn
  std::atomic<uint64_t> turns;     // turns taken so far
  std::atomic<uint64_t> share;     // the share the outstanding request went to
  std::atomic<uint64_t> requests;  // requests handed in so far
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint64_t>) == 8);

PcWayTurns::~PcWayTurns() {
  release();
  leaveIfUnserved();
  close();
}

bool PcWayTurns::take(int timeoutMs, std::string* error) {
  if (!open(error)) return false;
  Record& r = *record_;
  const int64_t begin = NowMs();
  int64_t deadline = begin + timeoutMs;
  bool extended = false;
  // Just had a turn: a tool that waits goes first (it marks the record while it waits).
  if (lastTurnEndMs_ >= 0 && begin - lastTurnEndMs_ < kYieldWindowMs) {
    const uint64_t turns = r.turns.load();
    while (NowMs() < begin + kYieldMs && r.turns.load() == turns &&
           NowMs() - static_cast<int64_t>(r.waitedMs.load()) <= kWaiterFreshMs)
      Pause();
  }
  uint32_t checkedPid = 0;
  int64_t checkedAt = 0;
  bool checkedRuns = true;
  for (;;) {
    const uint64_t w = r.turn.load();
    const int64_t now = NowMs();
    const uint32_t pid = HolderOf(w);
    if (pid != 0 && (pid != checkedPid || now - checkedAt >= kLivenessCheckMs)) {
      checkedPid = pid;
      checkedAt = now;
      checkedRuns = Runs(pid);
    }
    bool free = pid == 0;
    uint64_t out = w & kOut;
    if (!free && !checkedRuns) {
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
        r.turns.fetch_add(1);
        return true;
      }
      continue;
    }
    const int64_t held = HeldFor(w, now);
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
      const std::string way = "\"" + host::SharedNamePrefix() + name_ + "\" is busy: ";
      *error = held >= now - begin
                   ? way + "another PC tool has held it for " + std::to_string(held) + " ms"
                   : way + "other PC tools have had it for all the " + std::to_string(now - begin) +
                         " ms waited (the turn now for " + std::to_string(held) + " ms)";
      return false;
    }
    r.waitedMs.store(static_cast<uint64_t>(now));
    Pause();
  }
}

bool PcWayTurns::tryTake() {
  std::string ignored;
  if (!open(&ignored)) return false;
  uint64_t w = record_->turn.load();
  if (HolderOf(w) != 0) return false;
  const uint64_t mine = TurnWord(NowMs());
  if (!record_->turn.compare_exchange_strong(w, mine | (w & kOut))) return false;
  mine_ = mine;
  return true;
}

void PcWayTurns::release() {
  if (!record_ || !mine_) return;
  uint64_t w = record_->turn.load();
  while ((w & ~kBits) == mine_ && !record_->turn.compare_exchange_weak(w, w & kOut)) {
  }
  mine_ = 0;
  lastTurnEndMs_ = NowMs();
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
      NowMs() - static_cast<int64_t>(record_->waitedMs.load()) <= kYieldWindowMs || wayThere())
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
  return {HolderOf(w), (w & kSending) != 0, (w & kOut) != 0, waiting, record_->requests.load()};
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
  if (fstat(fd, &st) != 0) {
    fault = "cannot be looked at";
  } else if (st.st_uid != geteuid()) {
    fault = "belongs to another user";
  } else if ((st.st_mode & 077) != 0) {
    fault = "is open to other users";
  } else if (st.st_size < static_cast<off_t>(kRecordBytes) && ftruncate(fd, kRecordBytes) != 0) {
    fault = "cannot be sized";
  }
  void* p = fault ? MAP_FAILED : mmap(nullptr, kRecordBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    *error = "the turns \"" + path + "\" " + (fault ? fault : "cannot be mapped");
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
