/*
 * Brings the firmware up and runs its main cycle, with all start-up and cycle state in g_fwMain
 * alongside the engineering flags (g_fwEng), system data (g_fwSys) and the RAM image of the
 * engineering EEPROM. FW_Init checks the tag of the internal EEPROM and of the image, then either
 * loads the engineering (after a logo and an optional wait for key code 8) or shows the service
 * screen; a fatal failure sets halted, and FW_Cycle then does nothing. FW_Init selects memdev[0],
 * which only FW_SetupDisplay creates, so display set-up comes first. Each FW_Cycle reads keys and
 * host I/O and runs either the engineering's page manager, system block and bus or the one-time
 * entry into the service state. It then takes one step of the run-state machine: picture delay,
 * one picture per cycle, stopped, start-up pass, wait for inputs, settling and running. After that
 * come the stop rule, the status bits, the schedule phase and the display windows.
 */
#include "firmware/fw_main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/state_reset.h"
#include "comm/com_services.h"
#include "firmware/fw_adapter.h"
#include "firmware/sim_host.h"
#include "opui/op_services.h"
#include "runtime/fb_blockdata.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_store.h"
#include "runtime/fw_clock.h"
#include "runtime/fw_defer.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_image.h"
#include "runtime/fw_io.h"
#include "runtime/fw_login.h"
#include "runtime/fw_mode.h"
#include "runtime/fw_sysdata.h"
#include "runtime/fw_sysimage.h"
#include "runtime/fw_text.h"

// A fresh process starts stopped and in service mode, as the reset leaves it; every other
// member is zero.
FwMainState g_fwMain = [] {
  FwMainState s{};
  s.runState = FW_STATE_STOPPED;
  s.deviceMode = FW_DEVICE_SERVICE;
  return s;
}();

namespace {

// The tag that both the internal EEPROM at FW_IEE_TAG and the start of the image must carry;
// FW_Init compares all four bytes.
constexpr uint8_t kTag[4] = {'M', 'X', '7', 'N'};
constexpr GUI_COLOR kWhite = 0xFFFFFF;
constexpr GUI_COLOR kBlack = 0;
constexpr uint8_t kStartCold = FW_START_COLD;
constexpr uint8_t kStatusStopped = FW_ENG_STOPPED;
constexpr uint8_t kStatusRunOk = FW_ENG_RUN_OK;
constexpr uint8_t kErrorFaulty = FW_ENG_ERR_FAULTY;
// Step codes for FW_PostStepCode: 101 on every cycle of the start-up key wait, 205 for each
// picture that reaches the drawing stage.
constexpr uint16_t kStepKeyWait = 101;
constexpr uint16_t kStepPicture = 205;
constexpr int kInfoTextScreen = 1;
// The only key code that ends the start-up key wait.
constexpr uint8_t kRunCode8 = 8;
constexpr uint32_t kBmpHeaders = 54;   // file header and information header of a BMP file
constexpr uint8_t kPopupRedrawTicks = 255;   // cycles between two redraws of a pop-up window

// The fixed colours FW_SelectPalette applies while the device is in service mode.
constexpr const uint32_t* kServiceColours = FW_DEFAULT_COLOURS;

// The key test of the service screen: fill colour and text by key code 1, 2, 4, 8, 16 (the
// front keys 1, 3, 4, 5, 2).
struct KeyTestEntry {
  uint8_t code;
  GUI_COLOR colour;
  const char* text;
};
// serviceScreen searches this table for an exact match, so a code not listed, such as 3 for two
// keys at once, shows no key-test entry.
constexpr KeyTestEntry kKeyTest[] = {
    {1, 0xFF0000, "Key 1 pressed!"}, {2, 0x0000FF, "Key 3 on!"},       {4, 0xFFFFFF, "Key 4 on"},
    {8, 0x00FFFF, "Key 5 !"},        {16, 0x00FF00, "Key 2 pressed !"},
};

// Lines 6, 7 and 8 of the service screen.
constexpr const char* kServiceLines[3] = {"++>> FSU-Betrieb <<++     ", "                          ",
                                          "Contact Service           "};
// Blank line, 26 characters wide like the service lines; FW_ShowStartScreen writes it to rows 6 to
// 8.
constexpr const char* kBlankLine = "                          ";

// The engineering image in RAM; queueImage writes changed bytes back at the same offsets, so image
// and EEPROM share the FW_OFS_ offsets.
uint8_t* image() { return g_fwImage; }

// Reads the extra data of block 0 into the device identification record (zero-padded): true
// when read; false when the request fails or the record holds no data.
bool readDeviceIdent(uint8_t* record, uint32_t size) {
  FbParamRequest request(0, static_cast<int16_t>(-FB_ID_EXTRA));
  uint16_t length = 0;
  // The reply: from offset 4 two count bytes and the type, the record's data from 8.
  if (FB_BlockDataRead(&request, &length) != FB_OK || length <= 4) return false;
  // The reply length counts 4 bytes before the data; a length of 20 with a 32-byte record gives n
  // = 16.
  const uint32_t n = std::min<uint32_t>(length - 4u, size);
  // Zero-filled first, so a short reply leaves the rest of the record zero.
  std::memset(record, 0, size);
  // Also capped at FB_REQUEST_BYTES - 8, so the copy stays inside the request's byte buffer
  // whatever length the reply states.
  std::memcpy(record, request.bytes + 8, std::min<uint32_t>(n, FB_REQUEST_BYTES - 8));
  return true;
}

// Stored colours are 0xRRGGBB; the graphics library takes 0xBBGGRR.
GUI_COLOR toGuiColour(uint32_t rrggbb) {
  // Swaps the outer bytes: 0x123456 becomes 0x563412.
  return ((rrggbb & 0xFF) << 16) | (rrggbb & 0xFF00) | ((rrggbb >> 16) & 0xFF);
}

// rrggbb must hold FW_PALETTE_COLOURS entries; after converting them, the screen device is
// cleared, the separator line at y 33 is redrawn, and the operating interface takes the new
// colours.
void applyColours(const uint32_t* rrggbb) {
  for (uint32_t i = 0; i < FW_PALETTE_COLOURS; ++i) g_fwMain.screenColors[i] = toGuiColour(rrggbb[i]);
  GUI_MEMDEV_Select(g_fwMain.memdev[0]);
  GUI_Clear();
  GUI_DrawHLine(33, 0, 320);
  OP_ApplyScreenColors();
}

void queueImage(uint32_t offset, uint32_t length) {
  FW_QueueEepromWrite(image() + offset, offset, length);
}

// Any error other than the two external EEPROM codes reports the internal EEPROM; halted makes
// every later FW_Cycle return at once.
void failStart(int error) {
  GUI_SetBkColor(kBlack);
  GUI_SetColor(kWhite);
  GUI_Clear();
  const char* text = error == FW_START_EEPROM1   ? "EEPROM 1 missing !"
                     : error == FW_START_EEPROM2 ? "EEPROM 2 missing !"
                                                 : "Internal EEPROM corrupt!";
  FW_DrawTextLine(1, 5, text);
  g_fwErrorFlags |= FW_ERROR_EEPROM | FW_ERROR_FATAL;
  FW_DrawTextLine(1, 8, "Contact Service");
  WM_Paint(g_fwMain.displayWindow);
  g_fwMain.halted = 1;
}

// The part of the start-up that follows the logo (and the wait for key code 8).
void loadEngineering() {
  uint8_t* img = image();
  // A GIF signature in the internal EEPROM's picture area marks a picture present; otherwise the
  // custom-logo bits are cleared and the byte queued back, e.g. flags 0x38 become 0x08.
  if (std::memcmp(g_fwInternalEeprom + FW_IEE_PICTURE, "GIF8", 4) == 0) {
    g_fwMain.picturePresent = 1;
  } else if (img[FW_OFS_PICTURE_FLAGS] & FW_PICTURE_CUSTOM_LOGO) {
    img[FW_OFS_PICTURE_FLAGS] &= FW_PICTURE_START_LOGO;
    queueImage(FW_OFS_PICTURE_FLAGS, 1);
  }
  FW_CheckStoredPictures();
  FW_CheckColours();
  // Only palette 0 is recorded here; which colours it applies depends on deviceMode, which becomes
  // engineering only on the next line.
  FW_SelectPalette(0);
  g_fwMain.deviceMode = FW_DEVICE_ENGINEERING;
  FW_LoadEngineering();
}

void initPages() {
  FW_SelectTextLanguage();
  OP_ResetUi();
  OP_ResetFieldEditor();
}

// What every successful start does last.
void finishStart() {
  // FW_RestartPictures below sets the run state to the picture delay, so every successful start
  // begins with picture loading before the stopped state.
  g_fwMain.commOption = image()[FW_SYS_COMM_OPTION];
  FW_PasswordLoad();
  initPages();
  FW_InitSystemData();
  FW_RestartPictures();
  FW_SystemStartupHook();
  COM_Init();
}

void showServiceStart() {
  // Used when the image lacks the tag: service mode makes FW_SelectPalette apply the fixed
  // colours.
  g_fwMain.deviceMode = FW_DEVICE_SERVICE;
  FW_SelectPalette(0);
  FW_ShowStartScreen();
  FW_DrawTextLine(1, 5, "++>> FSU-Betrieb <<++     ");
  FW_DrawTextLine(1, 7, "Contact Service           ");
  WM_Paint(g_fwMain.displayWindow);
}

// Loading ends: the devices of entries that this loading did not fill go back to the heap.
void endPictures() {
  // Entries below pictureCount keep their devices for the next loading; only the unused tail is
  // freed. The stopped state then picks up the run mode.
  FwMainState& m = g_fwMain;
  for (uint32_t i = m.pictureCount; i < FW_PICTURE_TABLE_SIZE; ++i) {
    FwPicture& p = m.pictures[i];
    if (p.memdev) GUI_MEMDEV_Delete(p.memdev);
    p = FwPicture{};
  }
  m.runState = FW_STATE_STOPPED;
}

// State 8: one picture of the user-picture data per cycle.
void loadNextPicture() {
  FwMainState& m = g_fwMain;
  const uint32_t pos = m.picturePos;
  // pos > userPictureSize is tested before the subtraction so it cannot wrap; size 100 and pos 90
  // leave 10 bytes, less than the 20-byte header, and end the loading.
  if (!m.userPictures || m.pictureCount >= FW_PICTURE_TABLE_SIZE || pos > m.userPictureSize ||
      m.userPictureSize - pos < FW_PICTURE_HEADER) {
    endPictures();
    return;
  }
  const uint8_t* record = m.userPictures + pos;
  // The u32 at offset 16 is the record's whole length, header included, so the next record starts
  // at pos + length.
  const uint32_t length = FW_GetU32(record + 16);
  // The list ends with -1; a length that cannot hold a file or runs past the data ends it too.
  if (length == 0xFFFFFFFFu || length <= FW_PICTURE_HEADER || length > m.userPictureSize - pos) {
    endPictures();
    return;
  }
  const uint8_t* file = record + FW_PICTURE_HEADER;
  const uint32_t fileLength = length - FW_PICTURE_HEADER;
  int xSize = 0, ySize = 0;
  // The file's first byte picks the decoder; any other kind leaves both sizes 0, and the size
  // check below ends the loading.
  const bool bmp = file[0] == 'B';
  if (bmp) {
    // The decoder reads the headers and as many bytes as the file says it has.
    if (fileLength < kBmpHeaders || FW_GetU32(file + 2) > fileLength) {
      endPictures();
      return;
    }
    xSize = GUI_BMP_GetXSize(file);
    ySize = GUI_BMP_GetYSize(file);
  } else if (file[0] == 'G') {
    GUI_GIF_INFO info{};
    if (GUI_GIF_GetInfo(file, fileLength, &info) == 0) {
      xSize = info.xSize;
      ySize = info.ySize;
    }
  }
  // Sizes must fit the entry's uint16_t fields.
  if (xSize <= 0 || ySize <= 0 || xSize > 0xFFFF || ySize > 0xFFFF) {
    endPictures();
    return;
  }
  FwPicture& p = m.pictures[m.pictureCount];
  FW_PostStepCode(kStepPicture);
  // A device left from an earlier loading of the same size is drawn again; one of another
  // size is given back first.
  if (p.memdev && (p.xSize != xSize || p.ySize != ySize)) {
    GUI_MEMDEV_Delete(p.memdev);
    p.memdev = 0;
  }
  if (!p.memdev) p.memdev = GUI_MEMDEV_Create(0, 0, xSize, ySize);
  if (!p.memdev) {
    endPictures();
    return;
  }
  p.record = record;
  p.xSize = static_cast<uint16_t>(xSize);
  p.ySize = static_cast<uint16_t>(ySize);
  // The previous selection is restored after drawing, so later drawing goes back to the screen
  // device.
  const GUI_MEMDEV_Handle previous = GUI_MEMDEV_Select(p.memdev);
  const int drawn = bmp ? GUI_BMP_DrawSized(file, fileLength, 0, 0) : GUI_GIF_Draw(file, fileLength, 0, 0);
  GUI_MEMDEV_Select(previous);
  // On a failed draw pictureCount is not advanced, so endPictures frees this entry's device along
  // with the rest of the tail.
  if (drawn != 0) {
    endPictures();
    return;
  }
  ++m.pictureCount;
  // Loading from pos 0 with length 1500 puts the next record at 1500.
  m.picturePos = pos + length;
  if (m.pictureCount >= FW_PICTURE_TABLE_SIZE) endPictures();
}

void serviceScreen(const OpCycleInput& input) {
  FwMainState& m = g_fwMain;
  GUI_MEMDEV_Select(m.memdev[0]);
  // Set on every service cycle, so FW_Cycle keeps the full-screen display window shown.
  m.fullScreen = 1;
  if (OpShownPageBlock) OP_CloseBlockView(OpShownPageBlock);
  OP_CloseBlockDialog();
  if (g_fwSys.keyTest != 0) {
    // Rises by 3 on every key-test cycle and is reset only when no listed key is held; a key held
    // for four cycles shows 12.
    m.keyTestCounter = static_cast<uint16_t>(m.keyTestCounter + 3);
    // Cleared so the static service screen is drawn again once key test ends.
    m.serviceDrawn = 0;
    const uint8_t key = input.keyCode;
    for (const KeyTestEntry& e : kKeyTest) {
      if (e.code == key) {
        // Text contrasts with the fill: black on the white entry, white on all others.
        OP_ShowKeyTest(e.colour, e.colour == kWhite ? kBlack : kWhite, e.text,
                       static_cast<int>(std::strlen(e.text)), m.keyTestCounter);
        m.touchShown = 0;
        return;
      }
    }
    m.keyTestCounter = 0;
    if (OpTouchPressed) {
      OP_ShowTouchPoint(OpTouchX, OpTouchY);
      m.touchShown = 1;
    } else if (m.touchShown) {
      OP_ShowNoKey();
      m.touchShown = 0;
    }
    return;
  }
  // The static screen is drawn once and redrawn only after serviceDrawn is cleared by key test,
  // FW_Init or FW_ReturnFromDownload.
  if (!m.serviceDrawn) {
    GUI_SetColor(kWhite);
    GUI_SetBkColor(kBlack);
    FW_ShowStartScreen();
    for (int i = 0; i < 3; ++i) FW_DrawTextLine(1, 6 + i, m.serviceLines[i]);
    m.serviceDrawn = 1;
  }
}

void stoppedState() {
  FwMainState& m = g_fwMain;
  uint8_t* img = image();
  // A switch to run mode first saves the engineering; a failed save puts the device back into
  // stop, stores stop in the image and marks a cold start with the engineering faulty.
  if (g_fwRunMode == FW_RUN_MODE_RUN) {
    if (FW_SaveEngineering() != 0) {
      g_fwEng.status |= kStatusStopped;
      g_fwRunMode = FW_RUN_MODE_STOP;
      img[FW_OFS_RUN_MODE] = FW_RUN_MODE_STOP;
      queueImage(FW_OFS_RUN_MODE, 1);
      g_fwEng.startFlags |= kStartCold;
      g_fwEng.errors |= kErrorFaulty;
      g_fwEng.warmStart = 0;
      return;
    }
    FW_SelectPalette(0);
    g_fwEng.status |= kStatusRunOk;
    g_fwSys.startupDone = 0;   // datum 561 says "start-up not finished" until settling ends
    // A successful save starts the pass; the stop rule in FW_Cycle applies from here on.
    m.runState = FW_STATE_STARTUP_PASS;
    return;
  }
  OP_InitKeyMap();
  if (FW_GetU16(img + FW_OFS_STATUS_WORD) != 0) {
    // A non-zero status word is cleared on the 21st consecutive stopped cycle; a zero word
    // restarts the count.
    if (++m.statusCount > FW_STATUS_CLEAR_CYCLES) {
      img[FW_OFS_STATUS_WORD] = img[FW_OFS_STATUS_WORD + 1] = 0;
      queueImage(FW_OFS_STATUS_WORD, 2);
      m.statusCount = 0;
    }
  } else {
    m.statusCount = 0;
  }
}

void runStateStep(const OpCycleInput& input) {
  FwMainState& m = g_fwMain;
  switch (m.runState) {
    case FW_STATE_STOPPED:
      stoppedState();
      break;
    case FW_STATE_RUNNING:
      // Inputs are read in every running cycle; the schedule and outputs run, and the status word
      // clears at once, only in run mode.
      FB_RunInputIo();
      if (g_fwRunMode == FW_RUN_MODE_RUN) {
        FB_RunSchedule();
        FB_RunOutputIo();
        uint8_t* img = image();
        if (FW_GetU16(img + FW_OFS_STATUS_WORD) != 0) {
          img[FW_OFS_STATUS_WORD] = img[FW_OFS_STATUS_WORD + 1] = 0;
          queueImage(FW_OFS_STATUS_WORD, 2);
        }
      }
      break;
    case FW_STATE_STARTUP_PASS:
      // The pass waits as long as any of the four boards is not ready.
      if (!(m.boardReady[0] && m.boardReady[1] && m.boardReady[2] && m.boardReady[3])) break;
      // A failed read can leave the record untouched, so it is zeroed here.
      if (!readDeviceIdent(m.identRecord, sizeof m.identRecord)) {
        std::memset(m.identRecord, 0, sizeof m.identRecord);
      }
      FB_RunStartupPass();
      g_fwEng.startFlags |= FW_START_PASS;
      OP_ClearDisplayCounters();
      m.runState = FW_STATE_WAIT_INPUTS;
      break;
    case FW_STATE_WAIT_INPUTS:
      if (m.inputReady) {
        FB_RunInputIo();
        // The first settling cycle follows on the next call, after the wait for inputs ends.
        m.countdown = FW_SETTLING_CYCLES;
        OP_InitKeyMap();
        m.runState = FW_STATE_SETTLING;
      }
      break;
    case FW_STATE_SETTLING:
      FB_RunInputIo();
      FB_RunSchedule();
      // The old value is compared: starting from 16, the state ends on the 16th settling cycle; a
      // countdown already at 0 ends it on the first.
      if (m.countdown-- <= 1) {
        // Only a cold start takes the host clock; a warm start keeps its time.
        if (!g_fwEng.warmStart) FW_ReadHostClock();
        g_fwEng.startFlags &= static_cast<uint8_t>(~FW_START_PASS);
        g_fbSchedule.phase = FB_PHASE_COUNT - 1;   // the cycle's end makes it phase 0
        g_fwSys.startupDone = 1;
        m.runState = FW_STATE_RUNNING;
      }
      break;
    case FW_STATE_SERVICE:
      serviceScreen(input);
      break;
    case FW_STATE_PICTURE_DELAY:
      // Colours are checked and applied only on the first delay cycle, while the countdown is
      // still at its start value.
      if (m.countdown == FW_PICTURE_DELAY_CYCLES) {
        FW_CheckColours();
        FW_SelectPalette(0);
      }
      // From 10 the pictures start after 10 cycles; a zero countdown moves on at once without
      // decrementing.
      if (m.countdown == 0 || --m.countdown == 0) m.runState = FW_STATE_PICTURES;
      break;
    case FW_STATE_PICTURES:
      loadNextPicture();
      break;
    default:
      m.runState = FW_STATE_STOPPED;
      break;
  }
}

}  // namespace

void FW_ResetMain() {
  g_fwMain = FwMainState{};
  g_fwMain.runState = FW_STATE_STOPPED;
  g_fwMain.deviceMode = FW_DEVICE_SERVICE;
}

void FW_SetUserPictures(const uint8_t* data, uint32_t size) {
  g_fwMain.userPictures = data;
  // Null data forces size 0, so the size check alone bounds every later read.
  g_fwMain.userPictureSize = data ? size : 0;
}

void FW_EepromFault(const char* text) {
  FW_DrawTextLine(1, 5, text);
  g_fwMain.halted = 1;
}

void FW_EngineeringCleared() {
  OP_PageLeave();
  OP_CloseOverlays();
  OP_InitKeyMap();
  OP_PageEnter(0);
  FW_OptionCardClearRecords();
}

// -1 keeps the current palette index and applies it again.
void FW_RefreshPalette() { FW_SelectPalette(-1); }

int FW_Init() {
  FwMainState& m = g_fwMain;
  m.halted = 0;
  m.serviceShown = 0;
  m.serviceDrawn = 0;
  for (int i = 0; i < 3; ++i) std::memcpy(m.serviceLines[i], kServiceLines[i], FW_SERVICE_LINE_LEN + 1);
  // The window is created on the first call only and reused by later starts.
  if (!m.displayWindow) m.displayWindow = WM_CreateWindow(0, 0, LCD_XSIZE, LCD_YSIZE, 0, OP_FullScreenProc, 0);
  m.fullScreen = 0;
  WM_Activate();
  GUI_MEMDEV_Select(m.memdev[0]);

  // Every FW_Init is a cold start: the block store, internal ring, deferred calls and display list
  // are cleared before the tags are checked.
  g_fwEng.startFlags |= kStartCold;
  g_fwEng.warmStart = 0;
  FB_ClearStore();
  FW_ClearInternalRing();
  FW_ClearDeferredCalls();
  OP_ClearDisplayList();
  FW_RegisterSystemType();

  // The simulator's start-mode hook always answers a normal start, and EEPROM 1 is there;
  // the internal EEPROM must carry its tag.
  if (std::memcmp(g_fwInternalEeprom + FW_IEE_TAG, kTag, sizeof kTag) != 0) {
    failStart(FW_START_INTERNAL);
    return FW_START_INTERNAL;
  }
  if (std::memcmp(image(), kTag, sizeof kTag) == 0) {
    OP_ShowStartupLogo();
    // Returns before finishStart; FW_Cycle runs loadEngineering and finishStart once key code 8
    // arrives.
    if (image()[FW_OFS_PICTURE_FLAGS] & FW_PICTURE_WAIT_KEY) {
      // The rest of the start-up follows the key with code 8 (FW_Cycle).
      m.runState = FW_STATE_WAIT_KEY;
      return FW_START_OK;
    }
    loadEngineering();
  } else {
    showServiceStart();
  }
  finishStart();
  return FW_START_OK;
}

void FW_Cycle(const OpCycleInput& input) {
  FwMainState& m = g_fwMain;
  if (m.halted) return;
  m.cycleRunning = 1;
  // During the key wait only the keys are read; other key codes keep waiting and nothing else of
  // the cycle runs.
  if (m.runState == FW_STATE_WAIT_KEY) {
    OP_ReadKeysAndPointer(input);
    FW_PostStepCode(kStepKeyWait);
    if (input.keyCode == kRunCode8) {
      loadEngineering();
      finishStart();
    }
    m.cycleRunning = 0;
    return;
  }
  // A pending stop request switches to stop mode before this cycle's state step, so the stop rule
  // below applies to it.
  if (m.stopRequest == FW_STOP_REQUESTED) {
    g_fwRunMode = FW_RUN_MODE_STOP;
    m.stopRequest = 0;
  }
  const OpInputState& keys = OP_ReadKeysAndPointer(input);
  FW_CopyHostIo();

  if (m.deviceMode == FW_DEVICE_ENGINEERING) {
    if (m.runState == FW_STATE_SERVICE) m.runState = FW_STATE_STOPPED;
    // The pop-up is invalidated every 255 cycles while its window exists; once the window is gone,
    // the countdown stays at 0 and the redraws stop.
    if (m.popupCountdown && --m.popupCountdown == 0 && WM_IsWindow(m.popupWindow)) {
      m.popupCountdown = kPopupRedrawTicks;
      WM_InvalidateWindow(m.popupWindow);
    }
    OP_RunPageManager(keys);
    FW_SystemCycle();
    if (m.commOption > FW_COMM_NONE) COM_BusCycle();
  } else if (!m.serviceShown) {
    m.serviceShown = 1;
    m.runState = FW_STATE_SERVICE;
    g_fwRunMode = FW_RUN_MODE_RUN;
    std::memset(m.boardState, 0, sizeof m.boardState);
    if (!m.suppressServiceScreen) {
      FW_SelectPalette(0);
      m.fullScreen = 1;
      GUI_Clear();
      FW_ShowStartScreen();
    }
  }

  runStateStep(input);

  // Stop rule.
  if (g_fwRunMode == FW_RUN_MODE_STOP && m.runState >= FW_STATE_RUNNING &&
      m.runState <= FW_STATE_SETTLING) {
    m.runState = FW_STATE_STOPPED;
    if (g_fwSys.shadow[FW_SH_BYTE50]) {
      g_fwEng.warmStart = 1;
      g_fwEng.startFlags &= static_cast<uint8_t>(~kStartCold);
    } else {
      g_fwEng.warmStart = 0;
      g_fwEng.startFlags |= kStartCold;
    }
  }

  // Rebuilt every cycle, so a source that clears drops its bit on the next cycle.
  m.statusBits =
      static_cast<uint16_t>((g_fwAnalogInputFailures ? FW_STATUS_INPUT_FAILED : 0) |
                            (g_fwErrorFlags ? FW_STATUS_ERROR_FLAGS : 0) |
                            (COM_SerialErrorFlags() ? FW_STATUS_SERIAL_ERROR : 0) |
                            (g_fwEng.errors ? FW_STATUS_ENG_FAULTY : 0));
  if (m.commOption == FW_COMM_OPTION_CARD) FW_OptionCardCycle();
  // Advances on every cycle in any state, wrapping at FB_PHASE_COUNT.
  g_fbSchedule.phase = static_cast<uint16_t>((g_fbSchedule.phase + 1) % FB_PHASE_COUNT);
  m.pageState = m.runState == FW_STATE_RUNNING ? FW_PAGE_RUNNING : FW_PAGE_OTHER;

  WM_Activate();
  // A full-screen request shows the display window for this cycle and is consumed; the next cycle
  // without one hides it again.
  if (m.fullScreen) {
    OP_ShowPageWindows(0);
    WM_ShowWindow(m.displayWindow);
    WM_InvalidateWindow(m.displayWindow);
    m.fullScreen = 0;
  } else {
    WM_HideWindow(m.displayWindow);
    OP_ShowPageWindows(1);
  }
  if (!m.holdDisplay) OP_UpdateDisplay();
  m.cycleRunning = 0;
}

void FW_ReturnFromDownload(bool running) {
  FwMainState& m = g_fwMain;
  m.serviceShown = 0;
  m.serviceDrawn = 0;
  // Clearing serviceShown makes the next service-mode cycle redo the service entry; a running
  // device is marked for a warm start.
  if (m.runState == FW_STATE_SERVICE) m.runState = FW_STATE_STOPPED;
  if (running) {
    g_fwEng.warmStart = 1;
    g_fwEng.startFlags &= static_cast<uint8_t>(~kStartCold);
  }
}

// Walks the records with the same header and length rules as loadNextPicture but checks only each
// file's first byte. pos never exceeds size, because each length added is at most size - pos, so
// the subtraction below cannot wrap.
int FW_CheckStoredPictures() {
  const uint8_t* const pictures = g_fwMain.userPictures;
  const uint32_t size = g_fwMain.userPictureSize;
  if (!pictures) return 0;
  uint32_t pos = 0;
  for (int n = 0; n < static_cast<int>(FW_PICTURE_TABLE_SIZE); ++n) {
    if (size - pos < FW_PICTURE_HEADER) {
      GUI_ErrorOut("FW_Main:\nUser pictures without end mark in FW_CheckStoredPictures()");
      return -1;
    }
    const uint8_t* record = pictures + pos;
    const uint32_t length = FW_GetU32(record + 16);
    if (length == 0xFFFFFFFFu) return n;
    // A length that cannot hold a file or runs past the data gives kind 0 and is reported as
    // corrupt, with a 1-based record number.
    const uint8_t kind = length > FW_PICTURE_HEADER && length <= size - pos ? record[FW_PICTURE_HEADER] : 0;
    if (kind != 'B' && kind != 'G') {
      GUI_ErrorOut1("FW_Main:\nCorrupt user picture record in FW_CheckStoredPictures()", n + 1);
      return n;
    }
    pos += length;
  }
  return static_cast<int>(FW_PICTURE_TABLE_SIZE);   // the table is full: the rest is not read
}

// Sets the picture delay of 10 cycles and restarts at record 0; in stop mode it also marks a cold
// start.
void FW_RestartPictures() {
  FwMainState& m = g_fwMain;
  m.runState = FW_STATE_PICTURE_DELAY;
  m.countdown = FW_PICTURE_DELAY_CYCLES;
  m.picturePos = 0;
  // The entries are filled again from the start; their memory devices are reused.
  m.pictureCount = 0;
  if (g_fwRunMode == FW_RUN_MODE_STOP) {
    g_fwEng.startFlags |= kStartCold;
    g_fwEng.warmStart = 0;
  }
}

void FW_SetupDisplay() {
  FwMainState& m = g_fwMain;
  // The graphics library and both display devices are set up once; the page windows are created on
  // every call.
  if (!m.displaySetUp) {
    GUI_Init();
    WM_EnableMultiBuf(1);
    m.memdev[0] = GUI_MEMDEV_Create(0, 0, LCD_XSIZE, LCD_YSIZE);
    m.memdev[1] = GUI_MEMDEV_Create(0, 0, LCD_XSIZE, LCD_YSIZE);
    m.displaySetUp = 1;
  }
  OP_CreateDisplayWindows();
  GUI_Clear();
  // memdev[1] is left selected; FW_Init selects memdev[0] again.
  for (GUI_MEMDEV_Handle h : m.memdev) {
    GUI_MEMDEV_Select(h);
    GUI_SetFont(&GUI_Font8_1);
    GUI_MEMDEV_CopyToLCD(h);
  }
}

void FW_DrawTextLine(int column, int row, const char* text) {
  // Columns start at 1 with 16 pixels each, rows at 24 pixels each, so column 1, row 5 is at (0,
  // 120).
  GUI_DispStringAt(text, (column - 1) * 16, row * 24);
}

void FW_ShowStartScreen() {
  const uint8_t* img = image();
  char code[11] = {};
  // Up to 10 characters, stopping at the first zero byte; the buffer's eleventh byte keeps the
  // string terminated.
  for (int i = 0; i < 10 && img[FW_OFS_ORDER_CODE + i]; ++i) {
    code[i] = static_cast<char>(img[FW_OFS_ORDER_CODE + i]);
  }
  char line[64];
  FW_DrawTextLine(1, 1, img[FW_OFS_OEM] ? "******  OEM-Ger\xE4t  *******" : "********  MX74-2  ********");
  std::snprintf(line, sizeof line, "SW: CSW-%6.6s%02d          ", FW_FIRMWARE_ID, FW_FIRMWARE_VERSION);
  FW_DrawTextLine(1, 2, line);
  // A leading digit 0 to 8 marks a full order code, split 2 + 5 + 3: "0112345ABC" prints the
  // pieces 01, 12345 and ABC, followed by the four serial words.
  if (code[0] >= '0' && code[0] <= '8') {
    std::snprintf(line, sizeof line, "HW: MX74-2%2.2s-%5.5s-%3.3s    ", code, code + 2, code + 7);
    FW_DrawTextLine(1, 3, line);
    std::snprintf(line, sizeof line, "SN: %04d%04d-%03d-%03d      ", FW_GetU16(img + FW_OFS_SERIAL),
                  FW_GetU16(img + FW_OFS_SERIAL + 2), FW_GetU16(img + FW_OFS_SERIAL + 4),
                  FW_GetU16(img + FW_OFS_SERIAL + 6));
    FW_DrawTextLine(1, 4, line);
  } else {
    // Any other order code is shown whole between the stars.
    std::snprintf(line, sizeof line, "******  %-10.10s  ******", code);
    FW_DrawTextLine(1, 3, line);
  }
  for (int row = 6; row <= 8; ++row) FW_DrawTextLine(1, row, kBlankLine);
  OP_ShowTextScreen(kInfoTextScreen, 10);
}

void FW_SelectPalette(int n) {
  FwMainState& m = g_fwMain;
  // An index outside 0 to 3 becomes 0, so n = 5 selects palette 0; a negative n keeps the current
  // index.
  if (n >= 0) m.palette = static_cast<int16_t>(n <= 3 ? n : 0);
  // A device without engineering shows its fixed colours; its stored palettes stay as they are.
  if (m.deviceMode == FW_DEVICE_SERVICE) {
    applyColours(kServiceColours);
    return;
  }
  uint32_t colours[FW_PALETTE_COLOURS];
  // Each stored palette holds FW_PALETTE_COLOURS u32 values, one after another in the internal
  // EEPROM.
  const uint8_t* p = g_fwInternalEeprom + FW_IEE_PALETTES + m.palette * FW_PALETTE_COLOURS * 4;
  for (uint32_t i = 0; i < FW_PALETTE_COLOURS; ++i) colours[i] = FW_GetU32(p + 4 * i);
  applyColours(colours);
}

void FW_CheckColours() {
  bool reset = false;
  for (uint32_t palette = 0; palette < 4; ++palette) {
    for (uint32_t i = 0; i < FW_PALETTE_COLOURS; ++i) {
      uint8_t* p = g_fwInternalEeprom + FW_IEE_PALETTES + (palette * FW_PALETTE_COLOURS + i) * 4;
      // Any value above 0xFFFFFF, such as an erased 0xFFFFFFFF, is replaced: entries 1, 3 and 5
      // become white, all others black, low byte first.
      if (FW_GetU32(p) <= 0xFFFFFF) continue;
      const uint32_t v = (i == 1 || i == 3 || i == 5) ? 0xFFFFFF : 0;
      for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
      reset = true;
    }
  }
  // The whole palette area is queued once, and only if a value was replaced.
  if (reset) {
    FW_QueueInternalEepromWrite(g_fwInternalEeprom + FW_IEE_PALETTES, FW_IEE_PALETTES,
                                FW_IEE_PALETTE_BYTES);
  }
}

int FW_DisplayHookZero() { return 0; }
void FW_DisplayHookNop() {}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the start-up and cycle
// state as before a start.
const StateReset g_stateReset(FW_ResetMain);
}  // namespace
