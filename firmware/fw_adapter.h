// The simulator's hardware adapter: the one door between the shell and the firmware.
//
// The shell initialises and starts the firmware, runs one firmware tick per 100 ms cycle on
// the cycle's keys and touch, prepares a project load and takes the data image back before a
// restart. The adapter moves the engineering and data images between the shell's project
// buffers and firmware memory, turns the hard-key mask into the firmware's key code and the
// device configuration into the image's order-code digits and back. Everything runs on the
// UI thread and never blocks: the delays of the device go through the adapter's link to the
// shell's cycle loop, which does nothing until a program's start installs it.
#pragma once

#include <cstdint>

#include "firmware/sim_host.h"
#include "opui/op_services.h"
#include "runtime/fb_store.h"
#include "simlayer/SIM.h"

// The firmware's identification as the start screen shows it (the eight bytes the image and
// the shell carry are FW_FIRMWARE_IDENT).
constexpr char FW_FIRMWARE_ID[] = "1230-A";
constexpr uint8_t FW_FIRMWARE_VERSION = 4;

// Delays of the start (ms).
constexpr int FW_DELAY_START = 1000;
constexpr int FW_DELAY_FIRST_RUN = 3000;
constexpr int FW_DELAY_PROJECT_LOAD = 200;

constexpr uint16_t FW_MODULE_SCAN_TICK = 19;   // the remote modules are scanned then
constexpr uint16_t FW_TICK_COUNTER_MAX = 20;
constexpr uint32_t FW_SIZE_TEST_ADDRESS = 0x1EFFF;  // size-test pattern of the start
constexpr uint16_t FW_RUN_MODE_NONE = 255;     // last run mode before the first tick

struct FwAdapterState {
  uint16_t tickCounter;        // ticks in the run mode, stops at 20
  uint8_t moduleScanDone;
  uint8_t firstStart;          // 1 until the first start after the program was launched
  uint16_t lastRunMode;        // 255 before the first tick
  uint16_t deviceModeCopy;
  uint8_t startPictureState[4];
  bool inTick;                 // a tick runs: a second one is not started inside it
};
extern FwAdapterState g_fwAdapter;

// What the adapter reaches of the shell: the wait (ms) of the device's delays, which the
// simulator's cycle loop turns into skipped cycles; null keeps the stand-in, no wait (tests,
// the headless tools).
struct FwAdapterLinkHooks {
  void (*delay)(int ms) = nullptr;
};
// Installs the links (and forgets that a stand-in was used).
void FW_InstallAdapterLinks(const FwAdapterLinkHooks& hooks);
// True when a stand-in served a call since the last install: a link was not installed.
bool FW_AdapterLinksStandInUsed();

// Display set-up and the four key indicators to "no indicator".
void FW_SimInit();
// The firmware start: images in, device configuration, firmware start-up; last the device's
// address into the shell's state record, as every tick hands it on.
void FW_SimStart();
// One firmware tick on the keys and touch the shell's cycle loop hands it (none: a tick without
// the front, as the tools run it). The key's code is the system data's and the blocks' for the
// length of the tick (datum 522, the STATUS block's function key), and the firmware's cycle
// takes the code and the touch as its input.
void FW_SimCycle(const SIM_CYCLE_INPUT& input = {});
// Around ticks run back to back: the display's lock taken once (true) and given back after
// the last tick (false), so that the ticks between take it as nested entries only.
void FW_HoldDisplay(bool hold);
// Before the shell loads another project: leaves the page, removes the password, restarts
// the picture loading.
void FW_PrepareProjectLoad();
// Copies the firmware's data image into the shell's data buffer.
void FW_CopyDataAreaToHost();
// Copies the firmware's engineering and data images into the shell's project buffers (before
// a restart: an engineering that a PC tool downloaded lives only in the firmware's image until
// then). The saved copies are left alone, so the project still counts as changed.
void FW_CopyImagesToHost();

// Key code of the hard-key mask: 1, 2, 4, 8, 16 give 1, 16, 2, 4, 8; anything else (no key,
// several keys) 0.
uint8_t FW_KeyCodeOfMask(uint32_t mask);
// The input of a firmware cycle from what the tick is given: the key code of the mask and the
// display's touch.
OpCycleInput FW_CycleInput(const SIM_CYCLE_INPUT& input);
// Whether the operator's time advances in the next tick: false for a tick of Turbo that the
// operator's 100 ms have not reached, so that what waits for the operator (the cursor parked
// after a minute without a key, a touch window closed after half a minute, a field left
// alone) waits the operator's time and not the cycles'.
void FW_SetOperatorClock(bool advances);
// Order-code digits d[0..5] (characters '0'..'9') from the device configuration and back:
// d[0] connection, d[1] '0' + 2 x relays + power, d[2] communication option, d[3] base
// unit, d[4] slot B, d[5] slot C. A digit outside '0'..'9' reads as 0.
void FW_DigitsFromConfig(const SimDeviceConfig& config, uint8_t digits[6]);
void FW_ConfigFromDigits(const uint8_t digits[6], SimDeviceConfig* config);

// Trend readers: the L1READ blocks among blocks 1..20, for the shell's trend binding.
constexpr uint16_t FW_TREND_BLOCKS = 20;
struct FwTrendReaders {
  uint8_t marked[FW_TREND_BLOCKS + 1];
  uint16_t count;
  int16_t first;                       // -1: none
  uint32_t analog[FW_TREND_BLOCKS + 1][7];
  uint32_t digital[FW_TREND_BLOCKS + 1][12];
  char title[FW_TREND_BLOCKS + 1][FB_TEXT_LEN + 1];
};
extern FwTrendReaders g_fwTrendReaders;
void FW_CollectTrendReaders();

// Resets the adapter (program start, tests): first start pending.
void FW_ResetAdapter();
