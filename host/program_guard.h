// What a program starts never outlives it, however the program ends.
//
// The program becomes the reaper of what it starts: an orphan of a program it started (a
// child whose parent has gone, also one that left its process group with setsid) comes back
// to it instead of going to the system's first process. Every program it starts carries a
// mark in its environment, "<prefix><process id>=<start time>", which what they start in turn
// inherits. A small guard process, forked at the very start while the program still has one
// thread, waits on a pipe whose writing end only the program holds; when the program ends it
// ends every running process that carries the mark (SIGTERM, then SIGKILL after a second) and
// goes itself, within kGuardEndMs. At a normal end the program asks the guard to do so and
// waits for it; when the program dies without a chance to act (SIGKILL, a crash) the pipe's
// end tells the guard.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace host {

// The SIGTERM grace and the whole time the guard spends ending the marked processes.
constexpr int kGuardGraceMs = 1000;
constexpr int kGuardEndMs = 2500;

// First thing in main(), before any thread exists: makes this process the reaper of what it
// starts and forks the guard (its command line becomes `guardName`, so that it is not taken
// for the program). False, and the program runs without a guard, when it could not be
// started.
bool StartProgramGuard(int argc, char** argv, const char* markPrefix, const char* guardName);

// The mark entry ("NAME=value") that StartProcess puts into the environment of what it
// starts; empty without a guard.
const std::string& StartMark();

// At the program's normal end: the guard ends every marked process now; returns once it has
// gone (at most timeoutMs), true when it did. The mark is cleared, so that a program started
// afterwards (the program itself started again) carries none.
bool EndGuardedPrograms(int timeoutMs);

// The running processes (not zombies) whose environment holds the entry "NAME=value". A
// process in the middle of an exec shows no environment for that moment, so one scan can miss it.
std::vector<pid_t> ProcessesMarked(const std::string& entry);

// Ends every process carrying the mark: SIGTERM, after graceMs SIGKILL to those left, and
// again to any that comes up meanwhile, for at most endMs in all. True when none is left: two
// scans a moment apart find none, so that one caught in an exec is not taken for gone.
bool EndMarkedProcesses(const std::string& entry, int graceMs, int endMs);

// True when this process reaps the orphans of what it started.
bool IsSubreaper();

}  // namespace host
