// How the shell drives the firmware: the hardware adapter's entries (init, start, one tick on
// the cycle's keys and touch), the one state record of the process with its shadow copy, and
// the shell operations the firmware calls back.
#pragma once

#include <cstdint>

#include "firmware/sim_host.h"
#include "simlayer/SIM.h"

struct SimFirmwareAdapter {
  void (*init)();                    // display set-up before a start
  void (*start)();                   // copies the images in and starts the firmware
  // One firmware tick on the keys and touch the display simulation gives it.
  void (*cycle)(const SIM_CYCLE_INPUT& input);
  // Ticks back to back (a Turbo turn) take the display's lock once: true before the first,
  // false after the last (null: nothing to hold).
  void (*holdDisplay)(bool hold) = nullptr;
  // Whether the operator's time advances in the next tick (null: it always does).
  void (*setOperatorClock)(bool advances) = nullptr;
};

// The adapter in use: the device firmware unless a test installed another.
const SimFirmwareAdapter& SimFirmware();
// Installs an adapter (tests); null restores the device firmware.
void SimSetFirmware(const SimFirmwareAdapter* adapter);
// The device firmware's adapter.
const SimFirmwareAdapter& SimDeviceFirmware();

// The keys and touch of the firmware tick the cycle loop runs next (SIM_InputBeforeCycle). A
// tick that restarts the firmware first (a project load, a reload, a halt) does so before its
// own cycle, so the keys are taken as the restarted firmware is to see them: a press the old
// firmware saw is over.
SIM_CYCLE_INPUT SimInputBeforeTick();

// The firmware hands its images back into the shell's buffers (the save request and one
// tick, given the keys and touch as they stand): what the device took since the project was loaded or saved (parameters written on
// the device or by PC tools, its data) is then in the project, whose change marks show it.
void SimTakeImagesBack();
// Before a reload that is no project load (a language change, the device and module
// dialogs, a script's EEPROM write): the images handed back as above, so that the reload
// starts the firmware with what it took and nothing is lost, and the order-code digits set
// from the shell's device configuration, which the reload reads. What changed is applied
// after this, then the reload requested.
void SimTakeImagesForReload();

// The shadow copy of the state record, taken after every cycle.
SimHostState& SimShadowState();

// What the shell's windows do when the firmware restarts or asks for a new process; set by the
// main window (null = nothing beyond the firmware calls).
struct SimRestartHooks {
  void (*beforeFirmwareRestart)();   // update the main window, show the front
  void (*afterFirmwareInit)();       // update the front
  void (*requestProcessRestart)();   // save the restart project and close (message 2043)
};
void SimSetRestartHooks(const SimRestartHooks* hooks);

// Set by SimRequestRestart: at its end the program is to start again (the firmware's own
// restart flag in the state record keeps its meaning for the next tick).
bool SimProcessRestartRequested();
void SimClearProcessRestart();

// The device's download as the PC tools are told it (SimComDownloadState of com_text.h):
// taking one now, none, or the last one broken off by a start of the firmware (a language,
// device or module change, a project load) before it was whole. After every cycle
// SimNoteDeviceDownload forgets such a break once the device takes a download again.
int32_t SimDeviceDownloadState();
void SimNoteDeviceDownload();

// The firmware's waits (after a start, before the first run, before a project load), the
// hardware adapter's delay link: the UI thread never sleeps; the wait becomes that many
// skipped cycles of 100 ms of the cycle loop, counted apart from the Pause counter (a Pause
// command during a wait switches Pause on, not off).
void SimFirmwareDelay(int ms);
// Cycles still to be skipped for the firmware's waits; clearing them (a new start, tests).
int32_t SimFirmwareWaitCycles();
void SimClearFirmwareWaits();

// Hands the project's start-up logo and user data to the firmware (after every load).
void SimHandPicturesToFirmware();
