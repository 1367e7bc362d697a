// Starting other programs: a program started with default signal handling and an empty
// signal mask (whatever this process blocks or catches), found on PATH when its name holds
// no '/', and the reaping of one that has ended.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <string>
#include <vector>

#include "host/regular_file.h"

namespace host {

// The folder of this process's own program file ("" when it cannot be told).
std::string ProgramFolder();
// When the process began, in clock ticks since the system's start (the 22nd field of
// /proc/<pid>/stat): with the process id it tells a process from a later one that got the same
// id, and it stays the same across an exec. 0 when no such process runs (or it has ended and
// waits to be reaped).
unsigned long long ProcessStartTicks(pid_t pid);
// What became of a process: it runs (or waits for something), it is stopped (by a signal or a
// debugger), or it is gone: there is no such process, or it has ended and only waits for its
// parent to reap it (a zombie holds nothing: its memory, files and locks are released). A
// process of another user counts as running. The one answer for every owner of a name that
// asks whether the name's maker is still there.
enum class ProcessState { kRuns, kStopped, kGone };
// What the process table tells of the process that has an id now: its state and when it
// began (0 where the system does not tell, as for another user's process on a system that
// hides them).
struct ProcessLook {
  ProcessState state = ProcessState::kGone;
  unsigned long long startTicks = 0;
};
ProcessLook LookAtProcess(pid_t pid);
// The state of the process that began at `startTicks` and had the id looked at: gone once the
// id names a process that began at another time (the id was given again after that process
// had ended); with `startTicks` 0 (not known), or where the table does not tell a start,
// whichever process has the id.
ProcessState StateOfProcess(const ProcessLook& look, unsigned long long startTicks);
ProcessState StateOfProcess(pid_t pid, unsigned long long startTicks);
ProcessState StateOfProcess(pid_t pid);
// True unless the process is gone (a stopped one is alive: it goes on when continued).
bool ProcessAlive(pid_t pid);
// How long the calling thread has waited, ready to run, for a processor since it began, in ms
// (the kernel's scheduling statistics; 0 where the kernel keeps none). A thread stopped by a
// signal or a debugger does not wait there: the growth of this figure over a stretch of time
// tells the time the machine's load kept the thread from running from the time it was stopped.
int64_t RunQueueWaitMs();
// Whether the file can be run as a program by this user: a regular file, executable, that
// begins as a program does (an ELF image or a "#!" script line). False with the file and the
// reason in *why (an errno value or FILE_FAULT_NOT_PROGRAM).
bool CanRunProgram(const std::string& path, FileError* why);

// Starts argv[0] with the arguments; the process id, or 0 when it could not be started. The
// program starts with no signal masked and with the default action of the signals this process
// catches or ignores (the end signals, SIGPIPE, SIGCHLD, SIGXFSZ).
pid_t StartProcess(const std::vector<std::string>& argv);
// The same with "NAME=value" entries put into the started program's environment (replacing
// this process's entries of those names).
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
// Runs argv[0] with the arguments in place of this process's program (the program started
// again): the process keeps its id, its parent and its terminal, so that whoever started it
// (a shell, a script, an IDE) waits on it still and its signals reach the new run. What this
// process has open is closed in the new program, and the signals have their default actions
// and no mask there. Returns only when the program could not be run (false).
bool ReplaceProcess(const std::vector<std::string>& argv);
// Starts argv[0] as StartProcess does, in a process group of its own (its id is the
// process id), so that what it starts in turn can be ended with it. The started program is
// killed when this process dies (the parent-death signal of the direct child).
pid_t StartProcessGroup(const std::vector<std::string>& argv);
// Ends a group made by StartProcessGroup: SIGTERM to every member, then SIGKILL to those left
// after graceMs; reaps its leader. True when no member is left.
bool EndProcessGroup(pid_t group, int graceMs);
// True while a member of the group is running (a leader not yet reaped counts).
bool ProcessGroupAlive(pid_t group);

// Reaps the child without waiting: true when it has ended (or is not a child of this process).
bool ReapProcess(pid_t pid);
// Waits at most timeoutMs for the child to end, and reaps it: true when it has ended.
bool WaitProcess(pid_t pid, int timeoutMs);
// Reaps every program started here that has ended, so that none stays behind as a zombie
// until its owner next looks at it (called regularly by the program's event loop). The owner
// then finds it ended as before.
void ReapEndedProcesses();

}  // namespace host
