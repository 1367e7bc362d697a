// The channel for PC tools: tools in other processes hand the simulator one request frame at
// a time, as frame text (shell/com_text.h), and get the device's answer back the same way.
//
// Ways in, for the port number (10) and for the device address (printed with two digits):
// - shared blocks "Share::SimComRequest.Com10" / "Share::SimComResponse.Com10" (and ".Adr01"),
//   1024 bytes, one NUL-terminated frame text each, with the events "Event::SimComRequest..."
//   and "Event::SimComResponse...": a tool writes the request share and sets the request event
//   last; the answer is written into the response share and the response event set once;
//   the request share's number word tells whether a tool writes it or the simulator takes its
//   request (com_text.h), so that a request is never written over one still being taken;
// - hidden windows, here message endpoints (host/ipc.h) named by the window names
//   "Class::SimComRequest.Com10", "Class::SimComResponse.Com10" (and ".Adr01") and the main
//   pair "Class::Mx74Main" / "Class::Mx74Main.Response": a tool sets the request window's text
//   and reads the answer from the response window's text. A window registered with 0x1097 at
//   a window of one of these pairs is sent 0x1098 (wParam port, lParam device address) after
//   each answer to a request through that pair's request window, and after no other.
// Each answer carries the number its request came with (com_text.h), so that a tool takes
// only the answer to its own request.
// Tools that share one way take turns (tools/pctool: a lock per way held from the request to
// its answer), since each way has one request slot; the simulator removes their records of its
// ways when it makes the ways and when it closes them (com_text.h).
// The simulator polls with zero wait on its UI thread before each cycle and publishes the
// answer after it; it can also hand in requests of its own (the communication view, scripts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/process.h"
#include "shell/com_text.h"

// Where the request in flight came from (and where its answer goes): SimComSource, with the
// ways in SIM_COM_WAYS (com_text.h).

// A window of the communication view that shows one side of the traffic.
using SimComView = std::function<void(const std::string& text)>;

// What the windows answer to SIM_COM_GETSTATE: the probe's SimComSimulatorState (none: 0).
void SimComSetStateProbe(int32_t (*probe)());
// What the windows answer to SIM_COM_GETDOWNLOAD: the probe's SimComDownloadState (none: 0).
void SimComSetDownloadProbe(int32_t (*probe)());

// Opens the channel: the windows, events and shares of the port number and the device
// address (the main pair only when mainName is not empty; those of the address only once it
// is known: address 0, which no device has, opens none and closes those of an address
// before). Called again (a new device address), it replaces only the names that change: the
// others stay open with what they hold, so that an answer just published there is not lost.
// A name that a live process holds is left out and reported in the error log. 0 when
// everything was made.
int SimComOpen(unsigned port, unsigned address, const std::string& mainName);
// Why the last SimComOpen left names out, one line each (another process has the name, or
// it belongs to another user); empty when everything was made.
const std::string& SimComOpenFailures();
// Removes every window, share and event of the channel, with the tools' turn records of its
// ways.
void SimComClose();
// The restart after a download (shell/com_restart.h): from the decision to restart the mark
// tells PC tools that the ways come back, naming the request in flight, which this run took and
// will not answer. False when the mark could not be written (tools then meet the restart as a
// simulator that does not run).
bool SimComBeginRestart();
// Once the ways are open again, at an end without a restart, or when the restart is given up:
// this process's mark goes, and so does one whose process has ended (killed in its restart). A
// mark of another instance that restarts under the same prefix stays. `startOf` gives a
// process's start (host::ProcessStartTicks; a test gives a process table of its own).
void SimComEndRestart(unsigned long long (*startOf)(pid_t) = host::ProcessStartTicks);
bool SimComIsOpen();

// Before a cycle: takes the next request into `buffer` (at most `capacity` bytes) with its
// length (0x8000 for a binary frame) and answers the way it came (SIM_COM_NONE when none was
// taken), which the firmware serves it in and its answer goes back to. A request that would
// not fit is refused whole: nothing is handed in and its sender gets an empty answer.
SimComSource SimComPollRequest(char* buffer, size_t capacity, uint16_t* length);
// After a cycle whose firmware answered: publishes the answer the way its request came; the
// answer takes the form (text or binary) of its request. 0 when no request was in flight.
int SimComPostResponse(const char* answer, uint16_t length);
// A request typed in the communication view or played by a script (built as com_text.h
// says). Such requests wait in the order they came and are handed in one a poll, before the
// tools' ways. False when the text gives no frame that fits, or when SIM_COM_INJECTED_MAX
// requests wait already.
constexpr int SIM_COM_INJECTED_MAX = 16;
bool SimComInject(const char* text);
// True while another request can be handed in.
bool SimComInjectRoom();
// Before a cycle that does not ask the tools' ways (a later cycle of a Turbo turn): takes the
// next request the simulator handed in, as SimComPollRequest does; SIM_COM_INJECTED when one
// was taken, else SIM_COM_NONE.
SimComSource SimComPollInjected(char* buffer, size_t capacity, uint16_t* length);
// The communication view's request and response windows (empty: none).
void SimComSetViewWindows(SimComView request, SimComView response);

// Answers what waits at the hidden windows, without waiting (the event loop calls it when
// SimComFd() is readable; the poll calls it too). Returns the number of messages answered.
int SimComServe();
// Readable while a message waits at one of the hidden windows; -1 before the first open.
// It stays the same across reopening.
int SimComFd();
// The way of the request in flight, until its answer is posted (SIM_COM_NONE: none).
int SimComState();
