#include "tools/pctool/pc_way_turns.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/end_signals.h"
#include "host/ipc.h"
#include "host/mapping_guard.h"
#include "host/process.h"
#include "host/shared_block.h"
#include "shell/com_text.h"

namespace {

using Record = PcTurnsRecord;
constexpr uint64_t kOut = Record::kOut, kSending = Record::kSending, kBits = Record::kBits;

constexpr int kRecentWaitMs = 100;   // a tool waited this recently: the record is in use
constexpr int kLivenessCheckMs = 20; // how often a holder's or first waiter's process is looked at
constexpr int kHeldUpMs = 100;       // a tool that went this long between two looks was held up
constexpr size_t kRecordBytes = Record::kBytes;
// What makes a way's turns anew: the simulator removes them as it makes its ways.
constexpr const char kMakeAnew[] = "start the simulator again, which makes them anew";
// What to do with something else than a file where a record should be: the simulator removes
// only files.
constexpr const char kNotARecord[] = ", not a record: remove it (the way cannot be used while it stands there)";

// The first in line looks at the turn often; the others only for their coming to the front.
void Pause(bool first) { std::this_thread::sleep_for(std::chrono::microseconds(first ? 200 : 1000)); }

// The state of one process (Record::who()), looked at no more often than kLivenessCheckMs: it
// runs, is stopped (or traced), or has gone (a zombie has: it has ended, only its parent has
// not seen it; and so has a process whose id another one has now).
class Watched {
 public:
  host::ProcessState of(uint64_t who, int64_t now, PcProcessTable processes) {
    if (who != who_ || now - at_ >= kLivenessCheckMs || now < at_) {
      who_ = who;
      at_ = now;
      state_ = host::StateOfProcess(processes(static_cast<pid_t>(Record::pidOf(who))), Record::startOf(who));
    }
    return state_;
  }

 private:
  uint64_t who_ = 0;
  int64_t at_ = 0;
  host::ProcessState state_ = host::ProcessState::kRuns;
};

// How long this tool has seen one turn held: the age of a turn whose start the record does
// not tell yet (its holder is writing it).
class TurnSeen {
 public:
  int64_t ago(uint64_t turnWord, int64_t now) {
    if ((turnWord & ~kBits) != word_) {
      word_ = turnWord & ~kBits;
      at_ = now;
    }
    return PcTurnsAge(at_, now);
  }

 private:
  uint64_t word_ = 0;
  int64_t at_ = 0;
};

// Passes the first ticket of the line when its tool is no longer in it (Record::firstGone). A
// stopped tool that goes on finds its ticket passed and asks again.
void PassGoneFirst(Record& r, uint64_t first, int64_t since, int64_t now, Watched& watched, PcProcessTable processes) {
  r.passGoneFirst(first, since, now, [&](uint64_t who) { return watched.of(who, now, processes); });
}

// What stands where a record should, told by its kind of file.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a link";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "no file";
}

// Why a record cannot be opened at `path` (`shown` as the tools name it), with what to do:
// something else than a file stands there (which stays: the simulator removes only files), or
// this user may not write it.
std::string CannotOpen(const std::string& path, const std::string& shown, int reason) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return "the turns \"" + shown + "\" are " + KindOf(st.st_mode) + kNotARecord;
  std::string text = "cannot open the turns \"" + shown + "\": " + std::strerror(reason);
  if (reason == EACCES) text += " (let this user write it, or remove it)";
  if (reason == EPERM) text += " (it is marked immutable or append-only: clear the mark with chattr, or remove it)";
  return text;
}

}  // namespace

int64_t PcTurnsRunQueueWait() { return host::RunQueueWaitMs(); }

int64_t PcTurnsNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

PcWayTurns::~PcWayTurns() {
  release();
  leaveIfUnserved();
  close();
}

// Marks this tool's place in the line (once the line has come within its places of it).
void PcWayTurns::markPlace(int64_t now, bool left) { record_->mark(ticket_, self_, now, left); }

// Out of the line: the tools behind do not wait for this one.
void PcWayTurns::leaveLine(int64_t now) {
  markPlace(now, true);
  uint64_t mine = ticket_;
  record_->serving.compare_exchange_strong(mine, ticket_ + 1);
}

bool PcWayTurns::take(int timeoutMs, std::string* error) {
  if (!open(error)) return false;
  const int64_t firstLook = clock_();
  int64_t begin = firstLook;
  int64_t deadline = begin + timeoutMs;
  // However often the wait counts anew (a hold-up is not told from the machine's load where
  // the kernel keeps no scheduling figures), it ends by then.
  const int64_t hardEnd = firstLook + timeoutMs + 2 * PC_TURN_MS;
  bool heldUp = false;
  int64_t last = begin;
  int64_t lastRunWait = 0;  // the time waited to run, as read at the end of the last look
  bool extended = false;
  // A ticket at the end of the line (its place marked at each look), drawn at the first look
  // and again in a record made anew; the turn goes by the tickets' order.
  bool renewed = true;
  Watched holder, first;
  TurnSeen turnSeen;
  uint64_t firstSeen = 0;  // the first ticket of the line, as last seen, and since when
  int64_t firstSince = begin;
  // Every look ends in the check of the time-out and a pause, whatever it found.
  for (;;) {
    const int64_t now = clock_();
    if (!keepSound(&renewed, error)) return false;
    if (renewed) {
      renewed = false;
      ticket_ = record_->draw();
      firstSeen = ticket_ + 1;
      firstSince = now;
    }
    if (host::EndSignalReceived() != 0) {
      leaveLine(now);
      *error = "the tool was told to end";
      return false;
    }
    if (now - last >= kHeldUpMs && now - last - (runWait_() - lastRunWait) >= kHeldUpMs) {
      // Held up (stopped) since the last look: the wait counts from now, as the tools' waits
      // behind it did not stop. A look that came late because the machine's load kept this
      // tool waiting to run is no hold-up: its time counts, as that of the tools around it.
      begin = now;
      deadline = now + timeoutMs;
      extended = false;
      heldUp = true;
    }
    last = now;
    Record& r = *record_;
    const uint64_t serving = r.serving.load();
    if (serving != firstSeen) {
      firstSeen = serving;
      firstSince = now;
    }
    const uint64_t w = r.turn.load();
    const uint32_t pid = Record::holderOf(w);
    int64_t held = 0;
    if (pid != 0) {
      held = r.heldFor(w, now);
      if (held < 0) held = turnSeen.ago(w, now);
    }
    const host::ProcessState holderState =
        pid != 0 ? holder.of(r.holderWho(w), now, processes_) : host::ProcessState::kRuns;
    const bool atFront = serving == ticket_;
    if (serving > ticket_) {
      // Passed while held up (stopped): a new ticket at the end of the line.
      ticket_ = r.draw();
    } else if (atFront) {
      markPlace(now, false);
      bool free = pid == 0;
      uint64_t out = w & kOut;
      if (!free && holderState == host::ProcessState::kGone) {
        free = true;  // its holder has died; a request it was handing in may be out
        if (w & kSending) out = kOut;
      } else if (!free && !(w & kSending) && held >= PC_TURN_MS) {
        free = true;  // the turn has lasted its time
      }
      if (free && r.takeTurn(w, self_, now, out, &mine_)) {
        mineSince_ = now;
        uint64_t next = ticket_;
        r.serving.compare_exchange_strong(next, ticket_ + 1);
        return true;
      }
    } else {
      markPlace(now, false);
      PassGoneFirst(r, serving, firstSince, now, first, processes_);
    }
    // The wait behind a long turn, or behind a holder that is stopped, does not count against
    // this tool: it waits its whole time-out after that turn, which passes at its bound.
    if (pid != 0 && (held >= Record::kLongTurnMs || holderState == host::ProcessState::kStopped))
      deadline = std::max(deadline, std::min(now, now - held + PC_TURN_MS) + timeoutMs);
    if (now >= deadline && !extended && held >= now - begin) {
      // One turn filled the whole wait: it passes by its bound, and this tool waits for it.
      extended = true;
      deadline = std::max(deadline, now + (PC_TURN_MS - held) + 2 * kLivenessCheckMs);
    }
    deadline = std::min(deadline, hardEnd);
    if (now >= deadline) {
      leaveLine(now);
      const std::string way = "\"" + host::SharedNamePrefix() + name_ + "\" is busy: ";
      *error = now >= hardEnd && heldUp
                   ? way + "this PC tool was held up while it waited, and its wait ended after " +
                         std::to_string(now - firstLook) +
                         " ms, the longest a wait lasts (its time-out and twice a turn's bound): send the request again"
               : held >= now - begin
                   ? way + "another PC tool has held it for " + std::to_string(held) + " ms"
                   : way + "other PC tools have had it for all the " + std::to_string(now - begin) +
                         " ms waited (the turn now for " + std::to_string(held) + " ms)";
      return false;
    }
    r.waitedMs.store(static_cast<uint64_t>(now));
    lastRunWait = runWait_();
    Pause(atFront);
  }
}

bool PcWayTurns::tryTake() {
  std::string ignored;
  bool renewed = false;
  if (!open(&ignored) || !keepSound(&renewed, &ignored)) return false;
  Record& r = *record_;
  // Tickets of tools that have gone are passed; a tool that waits goes first.
  Watched watched;
  const int64_t now = clock_();
  for (uint64_t serving = r.serving.load(); serving != r.tickets.load();) {
    PassGoneFirst(r, serving, now, now, watched, processes_);
    const uint64_t after = r.serving.load();
    if (after == serving) return false;
    serving = after;
  }
  const uint64_t w = r.turn.load();
  if (Record::holderOf(w) != 0 || !r.takeTurn(w, self_, now, w & kOut, &mine_)) return false;
  mineSince_ = now;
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

int64_t PcWayTurns::heldMs() const { return mine_ ? PcTurnsAge(mineSince_, clock_()) : 0; }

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
  if (!record_ || !current() || Record::holderOf(record_->turn.load()) != 0 ||
      clock_() - static_cast<int64_t>(record_->waitedMs.load()) <= kRecentWaitMs || wayThere())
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
  const bool waiting = clock_() - static_cast<int64_t>(record_->waitedMs.load()) <= Record::kWaiterFreshMs;
  const uint64_t queued = record_->tickets.load() - record_->serving.load();
  return {Record::holderOf(w), (w & kSending) != 0, (w & kOut) != 0, waiting, record_->requests.load(), queued};
}

// A record that is not sound (Record::fault) was not kept by the tools: written over by
// mistake or by another program, or left from before the machine started again. No tool can
// take turns by it, and each that finds it so leaves it for a new one: the first removes it
// (under its lock, and only while it is still the record of its name, which another tool may
// have made anew already) and says why; the others find it removed. A tool that held a turn
// of it takes its turn again in the new one (current()).
bool PcWayTurns::keepSound(bool* renewed, std::string* error) {
  const uint64_t label = record_->label.load();
  if (label != Record::kLabel && (label & ~uint64_t{0xFF}) == Record::kKind) {
    *error = "the turns \"" + path_ + "\" were made by another version of the PC tools (their record's version " +
             std::to_string(label & 0xFF) + ", this one's " + std::to_string(Record::kVersion) +
             "): end those tools, or " + kMakeAnew;
    return false;
  }
  std::string cut = broken();
  if (!cut.empty()) {
    *error = std::move(cut);
    return false;
  }
  const std::string fault = label == Record::kLabel && record_->end.load() == Record::kLabel
                                ? record_->fault(clock_)
                                : "its label is no turns record's";
  if (fault.empty()) return true;
  *renewed = true;
  return renew(fault, error);
}

// A record cut short (truncated, or rewritten through a shell's ">") while this tool had it
// mapped: what was in it is lost, and the tools that use it may each see another part. A cut
// anywhere in the record's page takes its last word, which its first tool labelled, with it
// (the system clears the part of a page past a file's end); a cut before the page takes the
// page itself, which this tool then finds replaced (host/mapping_guard.h), or all of it zero
// once the file is grown again.
std::string PcWayTurns::broken() const {
  if (!record_ || (record_->end.load() != 0 && record_->label.load() != 0 && !host::MappingCutShort(record_)))
    return {};
  struct stat st {};
  const std::string size = fstat(fd_, &st) == 0 ? std::to_string(st.st_size) : std::string("?");
  return "the turns \"" + path_ + "\" were cut short while this tool used them (" + size +
         " bytes now, where a record has " + std::to_string(kRecordBytes) + "): " + kMakeAnew;
}

bool PcWayTurns::renew(const std::string& fault, std::string* error) {
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  const bool named = current();
  if (named && place_ == kBesideShares)
    shm_unlink(path_.c_str());
  else if (named)
    unlink(path_.c_str());
  flock(fd_, LOCK_UN);
  if (named) std::fprintf(stderr, "pctool: the turns \"%s\" were not sound (%s): made anew\n", path_.c_str(), fault.c_str());
  close();
  return open(error);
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
    *error = CannotOpen("/dev/shm" + path, path, errno);
    return false;
  }
  return map(fd, path, error);
}

// A file beside the endpoints, in their folder (private to this user like them; made with the
// record where it is not, and gone with the last program that leaves it empty).
bool PcWayTurns::openBesideEndpoints(std::string* error) {
  if (SimComTurnFolder().empty()) {
    *error = "no place for the turns of \"" + name_ + "\": " + host::IpcFolderFault();
    return false;
  }
  const std::string path = SimComWindowTurnPath(host::SharedNamePrefix() + name_);
  int fd = -1;
  if (!host::IpcMakeInFolder([&] {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd >= 0;
      })) {
    *error = CannotOpen(path, path, errno);
    return false;
  }
  return map(fd, path, error);
}

// Maps the record; a new one is all zero (growing it to its size keeps what another tool may
// have written meanwhile, since that tool grew it first), and its first tool labels it (its
// first and last word). A file of another size is no record of these tools (another
// version's, or one cut short) and is not read. The mapping is guarded: a record cut short
// under this tool ends its turns with the reason instead of the process.
bool PcWayTurns::map(int fd, const std::string& path, std::string* error) {
  struct stat st {};
  std::string fault;
  int reason = 0;  // the system's, where it gives one (a file-size limit at the sizing)
  if (fstat(fd, &st) != 0) {
    fault = "cannot be looked at";
    reason = errno;
  } else if (!S_ISREG(st.st_mode)) {
    fault = std::string("are ") + KindOf(st.st_mode) + kNotARecord;
  } else if (st.st_uid != geteuid()) {
    fault = "belongs to another user";
  } else if ((st.st_mode & 077) != 0) {
    fault = "is open to other users";
  } else if (st.st_size != 0 && st.st_size != static_cast<off_t>(kRecordBytes)) {
    fault = "are no record of these PC tools (" + std::to_string(st.st_size) + " bytes, where a record has " +
            std::to_string(kRecordBytes) + "): " + kMakeAnew;
  } else if (st.st_size == 0 && ftruncate(fd, kRecordBytes) != 0) {
    fault = "cannot be sized";
    reason = errno;
  }
  void* p = !fault.empty() ? MAP_FAILED : mmap(nullptr, kRecordBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    if (fault.empty()) fault = "cannot be mapped", reason = errno;
    *error = "the turns \"" + path + "\" " + fault +
             (reason ? std::string(": ") + std::strerror(reason) : std::string());
    ::close(fd);
    return false;
  }
  host::GuardMapping(p, kRecordBytes);
  fd_ = fd;
  path_ = path;
  record_ = static_cast<Record*>(p);
  // Labelled first, then at its end; a record of another version is left as it is.
  uint64_t label = 0;
  if (record_->label.compare_exchange_strong(label, Record::kLabel) || label == Record::kLabel) {
    uint64_t end = 0;
    record_->end.compare_exchange_strong(end, Record::kLabel);
  }
  const pid_t pid = getpid();
  self_ = Record::who(static_cast<uint32_t>(pid), processes_(pid).startTicks);
  return true;
}

void PcWayTurns::close() {
  if (record_) {
    host::UnguardMapping(record_);
    munmap(record_, kRecordBytes);
  }
  if (fd_ >= 0) ::close(fd_);
  record_ = nullptr;
  fd_ = -1;
  mine_ = 0;
  mineSince_ = 0;
}
