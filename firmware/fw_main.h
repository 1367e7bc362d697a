// Firmware start-up and main cycle.
//
// FW_Init brings the firmware up after each start by the hardware adapter: display, RAM
// areas, the EEPROM checks and the engineering from its image, or the service screen when
// there is none. FW_Cycle is the main cycle, once per 100 ms tick on the tick's input: keys and inputs, the
// page manager, the system block and the bus, then one step of the run-state machine that
// decides which block handlers run.
//
// Nothing here waits: where the device waits (for a key at start-up), the wait is a state
// that the next cycles look at.
#pragma once

#include <cstdint>

#include "runtime/fw_main_state.h"

struct OpSlotRecord;
struct OpCycleInput;

constexpr uint16_t FW_SETTLING_CYCLES = 16;
constexpr uint16_t FW_PICTURE_DELAY_CYCLES = 10;
constexpr uint16_t FW_STATUS_CLEAR_CYCLES = 20;  // stopped cycles before the status word clears
constexpr uint32_t FW_PICTURE_HEADER = 20;       // user-picture record header, u32 length at 16
// The device's default colours, 0xRRGGBB: those of a device without engineering.
inline constexpr uint32_t FW_DEFAULT_COLOURS[FW_PALETTE_COLOURS] = {0, 0x4880C0, 0, 0xFFFFFF, 0,
                                                                    0xFFFFFF, 0, 0, 0, 0};

// Image offsets the start-up and the cycle read.
enum : uint32_t {
  FW_OFS_ORDER_CODE = 4,      // 10 characters: 2 + 5 + 3; the first six are the digits
  FW_OFS_SERIAL = 22,         // four u16
  FW_OFS_OEM = 30,
  FW_OFS_PRESENT = 37,
  FW_OFS_RUN_MODE = 39,
  FW_OFS_LANGUAGE = 45,
  FW_OFS_PICTURE_FLAGS = 46,
  FW_OFS_ADDRESS = 58,
  FW_OFS_STATUS_WORD = 246,
};

// Bits of the picture flags the start-up reads: the start logo's state (bits 0..3), of which
// bit 3 has the start-up wait for the key with code 8, and the custom logo's (bits 4..6).
enum : uint8_t {
  FW_PICTURE_START_LOGO = 0x0F,
  FW_PICTURE_WAIT_KEY = 0x08,
  FW_PICTURE_CUSTOM_LOGO = 0x70,
};

// Error flags byte (g_fwErrorFlags): bit 1 fatal start-up error.
constexpr uint8_t FW_ERROR_FATAL = 0x02;
// Start flags: bit 2 while the start-up pass and the settling run.
constexpr uint8_t FW_START_PASS = 0x04;

// Start-up failures.
enum : int { FW_START_OK = 0, FW_START_EEPROM1 = 100, FW_START_EEPROM2 = 200, FW_START_INTERNAL = 1 };

// The main cycle's state (runtime/fw_main_state.h).
extern FwMainState g_fwMain;

// Start-up: display, RAM areas, EEPROM checks, engineering or service screen. The result
// is FW_START_OK or the failure; after a failure the firmware runs no further cycle.
int FW_Init();
// One main cycle on its input: the hard key and the touch of this cycle, which the key reading
// and the page manager take (and the key test of the service screen and the start-up's wait
// for a key).
void FW_Cycle(const OpCycleInput& input);
// The device leaves the download state with the engineering it ran before (a download that
// broke off): the service screen ends, and a device that ran starts again as after a power
// return, its blocks keeping their state (each block's power-up rule applies).
void FW_ReturnFromDownload(bool running);

// The main cycle's answers to the runtime (installed as its links, runtime/fw_links.h):
// an internal EEPROM chunk broke the address rule: the text goes on display line 5 and the
// firmware stops;
void FW_EepromFault(const char* text);
// the engineering is cleared: nothing the operating interface shows of it may stay open, and
// the option card's exchange records of its blocks go with it;
void FW_EngineeringCleared();
// the system data changed the palette: the display takes it again.
void FW_RefreshPalette();

// Restarts the picture loading: state 7 with its 10-cycle delay, the table from the start.
void FW_RestartPictures();
// The user-picture data (records of a 20-byte header and a BMP or GIF file, ended by the
// u32 -1). The data stays the caller's; null forgets it.
void FW_SetUserPictures(const uint8_t* data, uint32_t size);

// Checks the user-picture data at start-up: the records before the end mark (-1) are whole
// and of a kind the loading takes ('B' BMP, 'G' GIF). Returns the number of records before
// the end mark; a corrupt record or data without end mark is reported to the error log
// (the data itself is left as it is; loading stops at the fault). -1 without end mark.
int FW_CheckStoredPictures();

// Display set-up (the graphics library once, then the page windows and the display memory
// devices), the start screen and the palettes.
void FW_SetupDisplay();
void FW_DrawTextLine(int column, int row, const char* text);
void FW_ShowStartScreen();
void FW_SelectPalette(int n);
void FW_CheckColours();

// The I/O boards from the device configuration, and the per-cycle copy of the simulated
// inputs and outputs between the shell and the board records (runtime/fw_io.h); in
// fw_hostio.cpp.
void FW_SetupIoBoards();
void FW_CopyHostIo();
bool FW_AllIoBoardsReady();
// The status record of I/O slot 0..3 (A, B, C, P) as the simulated hardware reports it: the
// board as module type, its state, the modules fitted at its four positions with their
// readings; what the simulation has no source for (serial number, hardware version,
// temperatures) is marked as not reported. Rebuilt at each call from the board records.
const OpSlotRecord& FW_SlotRecord(int slot);

// The two display hooks of one block type's page.
int FW_DisplayHookZero();
void FW_DisplayHookNop();

// Resets the start-up and cycle state (program start, tests).
void FW_ResetMain();
