// The turns of the PC tools that use one way of the simulator's channel. A way has one request
// slot, so a tool holds the way's turn from its request to the answer. The turn is a word in
// a small record that every tool of the way maps (a shared-memory object beside the way's
// shares, or a file beside the window endpoints), changed only by compare-and-swap:
//   - tools get the turn in the order they asked for it: a tool that asks draws the next
//     ticket (a count in the record), and only the tool whose ticket is first takes the turn,
//     once it is free or passes to it; so a tool that has just had its turn and asks again
//     goes behind those that wait. A waiting tool marks its place in the line (its ticket,
//     process and when it was last there; the first 32 tickets have places; a process is
//     named by its id and when it began, so that a program that got the id of a tool that
//     died is not taken for it). The first ticket is passed at once when its tool gave up,
//     has died or is stopped, and when it was not there for half a turn's bound (or, its
//     place not marked, for 200 ms), so that none holds up the tools behind it; a tool whose
//     ticket was passed and goes on draws a new one,
//     and a tool that was held up (stopped) counts its wait from when it goes on (time in
//     which it was ready to run but the machine's load kept it waiting is no such hold-up:
//     a busy machine does not make waits endless; and no wait lasts longer than its time-out
//     and twice a turn's bound from its first look, whatever held it up, also where the
//     kernel keeps no figures that tell a stop from the load);
//   - a turn is bounded: held for PC_TURN_MS it passes to the first tool that waits (its
//     holder may be stopped, or wait on a device that does not answer); the turn of a tool
//     that has died passes at once; the time behind a long turn or a stopped holder does not
//     count against a waiting tool's time-out;
//   - the holder marks the instant in which it hands its request in; a turn does not pass in
//     that instant, so that a holder stopped and continued later never puts its request over
//     that of the tool after it;
//   - a bit tells that a request is out without its answer taken (its tool died, gave up or
//     lost its turn): the next tool must not take that answer for its own;
//   - a count of the requests handed in numbers each request (com_text.h): its answer
//     carries the number, and a tool takes only the answer with the number of its own.
// A holder checks that it still holds the turn after each wait and before it takes an answer
// as its own; one that lost it tells its caller to send the request again. Every mark in the
// record is whole (pc_turns_record.h), so a tool that asks after any quiet time is served as
// after a short one. A record whose counts or marks no tool can have made (written over, or
// left from before the machine started again) is made anew by the first tool that finds it
// so, which says why on its error stream; every look of a waiting tool ends in the check of
// its time-out and a pause. A record a tool cannot use as this version's (another size, cut
// short while in use, marked by another version, a folder or anything else than a file, or
// one it may not write) ends the tool's take with the reason and what to do; the simulator's
// next start makes the records of its ways anew. A tool told to end (host/end_signals.h)
// leaves the line at once.
#pragma once

#include <cstdint>
#include <string>

#include "tools/pctool/pc_turns_record.h"

// The clock the turns are kept by: ms of the monotonic clock, which every process of the
// machine reads alike.
int64_t PcTurnsNow();
using PcTurnsClock = int64_t (*)();
// How long this thread has waited, ready to run, for a processor (ms): what the machine's load
// took of the time between two looks (host/process.h).
int64_t PcTurnsRunQueueWait();
// What the process table tells of the process that has an id (host::LookAtProcess; a test
// gives its own table, where a tool's id names another process).
using PcProcessTable = host::ProcessLook (*)(pid_t);

class PcWayTurns {
 public:
  enum Place { kBesideShares, kBesideEndpoints };
  // The record of the way whose request share or window has that name (without the prefix),
  // kept by that clock, the time this tool waited to run read from `runWait`, the processes
  // looked at in `processes` (a test gives its own of each).
  PcWayTurns(std::string requestName, Place place, PcTurnsClock clock = PcTurnsNow,
             PcTurnsClock runWait = PcTurnsRunQueueWait, PcProcessTable processes = host::LookAtProcess)
      : name_(std::move(requestName)), place_(place), clock_(clock), runWait_(runWait), processes_(processes) {}
  ~PcWayTurns();
  PcWayTurns(const PcWayTurns&) = delete;
  PcWayTurns& operator=(const PcWayTurns&) = delete;

  // Waits in line at most timeoutMs for the turn; and, when one turn filled that whole wait, on
  // until that turn reaches its bound; time behind a long turn (half its bound and more) or a
  // stopped holder does not count, nor does the time this tool was held up itself; but the
  // whole wait ends at the latest timeoutMs and twice PC_TURN_MS after its first look. False
  // with the reason (how long the turn has been held), out of the line; also at once when the
  // tool is told to end, or when the record cannot be used (with what to do).
  bool take(int timeoutMs, std::string* error);
  // Takes the turn only when it is free at once and no tool waits for it.
  bool tryTake();
  // Ends this tool's turn (nothing when it was lost); the mark of a request out stays.
  void release();
  // Whether this tool holds the turn still (not in a record cut short under it).
  bool holds() const;
  // Why the record this tool has can no longer be used, with what to do ("" while it can): it
  // was cut short while the tool used it.
  std::string broken() const;
  // How long this tool has held its turn, in ms.
  int64_t heldMs() const;

  // Whether a request of an earlier turn is out without its answer taken, and the identity of
  // the request share it went to (0 for a window way).
  bool outstanding() const;
  unsigned long outstandingShare() const;
  // Marks the request of an earlier turn as done with; false when the turn was lost.
  bool clearOutstanding();
  // The instant of handing the request in: begin marks the request out (to that share),
  // gives it the next number (sent()) and fails when the turn was lost; end follows once the
  // request is in.
  bool beginSend(unsigned long share = 0);
  void endSend();
  // The number of the request this tool handed in last (0: none yet).
  uint32_t sent() const { return sent_; }

  // Whether the record is still the one of that name. The simulator removes the record of a
  // way when it makes the way and when it closes it, and the last tool of a way no simulator
  // serves removes it as it ends; a tool that holds the turn of a removed record may meet
  // tools that took the turn of the new one, and takes its turn again there.
  bool current() const;
  // Leaves the record, to map the one of that name anew at the next take.
  void reopen();

  // What the record shows, for watching the way from outside: the holder's process id (0: the
  // turn is free), whether it is handing a request in, whether a request is out, and whether
  // a tool waits for the turn, how many requests were handed in so far, and how many tickets
  // wait in line (those of tools that have gone until they are passed).
  struct Look {
    uint32_t holder = 0;
    bool sending = false;
    bool out = false;
    bool waiting = false;
    uint64_t requests = 0;
    uint64_t queued = 0;
  };
  Look look();

 private:
  using Record = PcTurnsRecord;
  bool open(std::string* error);
  bool openBesideShares(std::string* error);
  bool openBesideEndpoints(std::string* error);
  bool map(int fd, const std::string& path, std::string* error);
  // The record made anew when it is not sound (*renewed then set); false with the reason when
  // the new one cannot be had.
  bool keepSound(bool* renewed, std::string* error);
  bool renew(const std::string& fault, std::string* error);
  bool wayThere() const;
  void markPlace(int64_t now, bool left);
  void leaveLine(int64_t now);
  void leaveIfUnserved();
  void close();

  std::string name_;
  Place place_;
  PcTurnsClock clock_;
  PcTurnsClock runWait_;
  PcProcessTable processes_;
  uint64_t self_ = 0;         // this process, as the record names it (who())
  int fd_ = -1;
  std::string path_;          // of the record mapped
  Record* record_ = nullptr;
  uint64_t mine_ = 0;         // the turn word while this tool holds it (without the two bits)
  int64_t mineSince_ = 0;     // when this tool took that turn
  uint64_t ticket_ = 0;         // this tool's place in the line while it waits
  uint32_t sent_ = 0;           // the number of this tool's last request
};
