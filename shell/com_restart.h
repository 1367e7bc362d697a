// The mark of a simulator that starts itself again after a download, shared by the simulator
// and the PC tools. The restart keeps the process (an exec: its id and its start stay), but the
// channel's ways go with the program that ends and come back a few seconds later with the new
// one. From the decision to restart until the ways are open again the simulator leaves this
// mark in the endpoints' folder under its name prefix, so that a tool that finds a way gone, or
// gets no answer, in that time can tell a restart from a simulator that does not run and wait
// for the way to come back.
//
// The mark names the process (its id and when it began: a later process that gets the same id
// is another one) and the one request the simulator took and will not answer: the one in
// flight at the decision (the download's go word), by its way's full request name (a share or
// a window) and its number. It takes no other request after the decision, so every other
// request out at the restart was not carried out, and its tool may send it again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct SimComRestartMark {
  long pid = 0;
  unsigned long long started = 0;   // host::ProcessStartTicks of the process
  std::string takenWay;             // the full request name of the request taken, "" for none
  uint32_t takenNumber = 0;
};

// "<endpoints' folder>/<prefix>Class::Mx74Main.restarting" under this process's name prefix;
// empty without the endpoints' folder.
std::string SimComRestartMarkPath();
// Writes the mark whole (a reader never sees a part of it); false when it cannot be written.
bool SimComWriteRestartMark(const SimComRestartMark& mark);
// Reads the mark under this process's prefix; false when there is none, or what stands under
// its name is no mark.
bool SimComReadRestartMark(SimComRestartMark* mark);
// Whether the process the mark names still runs: the process of its id began when the mark
// says (`startOf` gives a process's start as host::ProcessStartTicks does; 0: none runs).
bool SimComRestartMarkLive(const SimComRestartMark& mark, unsigned long long (*startOf)(pid_t));
