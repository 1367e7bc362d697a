// The simulation layer: the platform side of the graphics library on the PC (lock, time,
// delays, error output), the text log and "SimError.log", the hard-key table with the key
// queue and the touch of the display, the application thread of the emulated device, and the
// settings of the emulation. No desktop toolkit: the shell's windows attach through the hooks
// below, and the shell's cycle loop takes each cycle's keys and touch from here and hands
// them to the firmware.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "gui/GUI.h"

// Start and stop: installs the library hooks, starts the clock and creates the LCD memory.
// 0 = done, 1 = the LCD memory could not be made (reported).
int SIM_InitHost();
void SIM_ExitHost();

// Hooks called by the graphics library.
void SIM_DelayHook(int ms);
void SIM_ErrorOutHook(const char* s);
void SIM_IdleHook();
void SIM_InitHook();
void SIM_CreateGUIMutex();
void SIM_LockGUI();
void SIM_UnlockGUI();
void SIM_Log(const char* s);
void SIM_ReportError(const char* s);
const char* SIM_GetTitle();
const char* SIM_GetShortTitle();

// Time and delays.
void SIM_Delay(int ms);
int32_t SIM_GetTime();
void SIM_SetTimeScale(int n);      // ignored for n <= 0
int SIM_GetTimeScale();
void SIM_SetClockSource(uint32_t (*pfMilliseconds)());  // null = the monotonic clock

// Errors and the log. SIM_Error writes the error into the log, the standard error output and
// "SimError.log" at once, then hands it to the box handler (when boxes are shown), which
// prints nothing again; SIM_LogError does the first part only, for an error whose box the
// caller shows itself.
void SIM_Error(const char* s);
void SIM_LogError(const char* s);
void SIM_CloseErrorLog();
// When this run began, on the wall clock: "SimError.log", replaced at the run's first error
// when an earlier run left it, is appended to when it was written since then (by instances
// started in the same folder that ran beside this one). Null: the process's start, which a
// download's restart keeps.
void SIM_SetRunStart(const timespec* start);
void SIM_LogText(const char* s);
void SIM_ClearLog();
const std::string& SIM_GetLog();
void SIM_ShowErrorBoxes(int on);
int SIM_GetShowErrorBoxes();
int SIM_GetNumErrorBoxes();        // boxes shown so far
// Shows a warning box (text, caption); installed by the shell's windows. It must return at
// once (the error may come inside a firmware cycle, which must go on).
void SIM_SetErrorBoxHandler(void (*pfShow)(const char* text, const char* caption));

// Hard keys.
constexpr int SIM_NUM_HARDKEYS = 129;
typedef void SIM_HARDKEY_CB(int key, int state);
void SIM_HardkeyCallback(int key, int state);
void SIM_InitKeys();
int SIM_HARDKEY_GetState(int index);
SIM_HARDKEY_CB* SIM_HARDKEY_SetCallback(int index, SIM_HARDKEY_CB* pfCallback);
int SIM_HARDKEY_SetMode(int index, int mode);
int SIM_HARDKEY_GetMode(int index);     // 1 = toggle mode
int SIM_HARDKEY_SetState(int index, int state);
// The keys held on the front.
uint32_t SIM_GetKeyMask();
// Presses reach the firmware one at a time, each for as many cycles as the key was held and
// followed by a cycle without a key; presses quicker than that wait, at most this many (a
// press beyond them is dropped with its release).
constexpr int SIM_KEY_QUEUE_PRESSES = 8;
// The key the next cycle shows the firmware (one bit or 0).
uint32_t SIM_GetCycleKeyMask();
// Presses accepted that no cycle has shown yet.
int SIM_GetKeysWaiting();
// A key change that a script plays (its key lines): as SIM_HardkeyCallback, but the press is
// the script's, tied to the cycles as the script is, and SIM_UserInputPending leaves it out.
void SIM_PlayHardkey(int key, int state);
// The user holds a key on the front or touches the display, or a press, a touch or the
// release of one of them waits for a cycle to show it to the firmware.
bool SIM_UserInputPending();
// The next cycle restarts the firmware before its own part: a press the old firmware has
// already seen is over, and a key still held from it stays unseen by the new firmware until
// it is let go. Called between two cycles, before SIM_InputBeforeCycle.
void SIM_KeysAtFirmwareRestart();
// Repaint of a key window after a state or mode change, set by the shell's windows.
void SIM_SetKeyRepaintHook(void (*pfHook)(int index));

// Pointer state kept by the LCD window for the firmware.
struct SIM_POINTER_STATE {
  int16_t x, y;
  uint8_t state;                   // 2 = pressed
};
void SIM_GetPointerState(SIM_POINTER_STATE* pState);
void SIM_StorePointerState(const SIM_POINTER_STATE* pState);
// A touch that a script plays (its touch lines): stored as the LCD window stores the user's,
// but the touch is the script's, tied to the cycles as the script is: SIM_UserInputPending
// leaves it out, and until the user presses the display the mouse does not move or lift it.
void SIM_PlayPointerState(const SIM_POINTER_STATE* pState);
// A press of the display (or a move of a press) or its release waits for a cycle to show it.
bool SIM_TouchUnseen();
// The touch the last cycle was given (see SIM_InputBeforeCycle) and whether it was a script's.
SIM_POINTER_STATE SIM_LastCyclePointer(bool* played);

// What a firmware cycle is given: the key the queue shows it (one bit, key n as bit n, or 0)
// and the touch of the display.
struct SIM_CYCLE_INPUT {
  uint32_t keyMask;
  SIM_POINTER_STATE pointer;
};
// Around each firmware cycle. Before it: the queue moves on to this cycle's key, a touch
// pressed and released since the cycle before is held for this cycle (after the keys pressed
// before it) and its release for the next one; the answer is the cycle's input. After it: the
// touch is the live one again and a press shown for as long as it was held ends.
SIM_CYCLE_INPUT SIM_InputBeforeCycle();
void SIM_InputAfterCycle();
// The input a tick between two cycles is given (the shell's tick that takes the images back):
// the key shown now and the touch as it stands; the queue does not move.
SIM_CYCLE_INPUT SIM_InputShownNow();

// Settings.
void SIM_SetLCDPos(int x, int y);
void SIM_GetLCDPos(int* px, int* py);
void SIM_SetScale(int x, int y);
void SIM_GetScale(int* px, int* py);
uint32_t SIM_SetTransColor(uint32_t color);
uint32_t SIM_GetTransColor();
void SIM_SetColorRange(int layer, GUI_COLOR colorMin, GUI_COLOR colorMax);
void SIM_SetLayerValue(int layer, int value);
void SIM_SetCompositeColor(GUI_COLOR color);
void SIM_SetCompositeSize(int xSize, int ySize);
void SIM_SetDelayCallback(void (*pfDelay)(int ms));  // null = sleep
void SIM_SetIdleCallback(void (*pfIdle)());
void SIM_SetLCDHook(void* pHook);
void* SIM_GetLCDHook();
void SIM_SetPendingKey(int key);
int SIM_GetPendingKey();

// The application thread of the emulated device: it only waits in 1 ms steps.
void SIM_StartApplication();
void SIM_StopApplication();
int SIM_IsApplicationRunning();
