#include "firmware/fw_adapter.h"

#include <algorithm>
#include <cstring>

#include "base/link_hooks.h"
#include "base/state_reset.h"
#include "comm/com_services.h"
#include "firmware/fw_main.h"
#include "firmware/fw_plant.h"
#include "gui/GUI.h"
#include "opui/op_keys.h"
#include "opui/op_services.h"
#include "runtime/fb_types.h"
#include "runtime/fw_defer.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_image.h"
#include "runtime/fw_login.h"
#include "runtime/fw_mode.h"
#include "runtime/fw_sysdata.h"

FwAdapterState g_fwAdapter = {0, 0, 1, FW_RUN_MODE_NONE, 0, {}, false};
FwTrendReaders g_fwTrendReaders;

namespace {

LinkHooks<FwAdapterLinkHooks> g_links;

void delay(int ms) {
  if (const auto wait = g_links.get(&FwAdapterLinkHooks::delay)) wait(ms);
}

uint8_t* image() { return g_fwImage; }

void queueRunModeByte() {
  FW_QueueEepromWrite(image() + FW_OFS_RUN_MODE, FW_OFS_RUN_MODE, 1);
}

// The firmware's images into the shell's project buffers (and their reference copies).
void imagesToHost() {
  SimHostState& s = SimState();
  for (uint8_t* b : {s.engineering, s.engineeringRef}) {
    if (b) std::memcpy(b, image(), SIM_ENGINEERING_SIZE);
  }
  for (uint8_t* b : {s.data, s.dataRef}) {
    if (b) std::memcpy(b, g_fwInternalEeprom, SIM_DATA_SIZE);
  }
}

// The device's language is the simulator's, not the project's: the shell's saved copy takes
// the byte as well, so that a project opened in another language than it was saved in counts
// as unchanged.
void applyLanguage(SimHostState& s, uint8_t* img) {
  img[FW_OFS_LANGUAGE] = static_cast<uint8_t>(s.language);
  if (s.engineeringRef) s.engineeringRef[FW_OFS_LANGUAGE] = img[FW_OFS_LANGUAGE];
}

uint16_t digitValue(uint8_t c) { return c >= '0' && c <= '9' ? static_cast<uint16_t>(c - '0') : 0; }
uint8_t digitChar(uint16_t v) { return static_cast<uint8_t>('0' + (v <= 9 ? v : 0)); }

// The tick's PC-tool step: a request of the PC-tool channel, received and answered. The request
// is taken at once, so that it never runs twice; a frame that does not fit the buffers is
// not served but still answered (empty), so that the shell's exchange completes.
// False when the tick ends here (the request loaded an engineering: the shell restarts).
bool serveRequest() {
  SimHostState& s = SimState();
  if (!s.requestPending) {
    // A download that broke off: the device runs the engineering it ran before, which stayed
    // in memory, as after a power return. Nothing restarts: the shell's trends go on.
    if (g_fwMain.deviceMode == FW_DEVICE_SERVICE && COM_DownloadBrokenOff()) {
      FW_ReturnFromDownload(g_fwRunMode == FW_RUN_MODE_RUN);
      g_fwAdapter.lastRunMode = 0;  // the next tick sets the plant link and trend readers up again
    }
    return true;
  }
  s.requestPending = 0;
  // The request is served in the context of the way it came: its frame, its answer and the
  // result registers its error information reads.
  ComContext* way = COM_Context(COM_PC_CHANNEL, s.requestSource);
  const uint32_t length = s.requestLength & 0x7FFFu;
  const bool binary = (s.requestLength & 0x8000u) != 0;
  const bool fits = way && length <= SIM_TEXT_SIZE && length <= COM_RX_SIZE;
  if (fits) {
    std::memcpy(way->rx, s.requestText, length);
    way->rxLength = static_cast<uint16_t>(length);
    way->rxBinary = binary ? 1 : 0;
    way->txLength = 0;
    if (g_fwMain.deviceMode != FW_DEVICE_SERVICE) {
      COM_ReceiveFrame(*way);
    } else {
      // A text frame: EOT, two address digits, then the code; 'Z' loads an engineering.
      if (!binary && length > 3 && s.requestText[3] == 'Z') {
        s.haltFlag = 1;
        s.reloadRequest = 1;
      }
      COM_ReceiveFrame(*way);
      if (g_fwMain.deviceMode != FW_DEVICE_SERVICE) {
        SimRequestRestart();
        return false;
      }
    }
  }
  uint32_t answer = fits ? way->txLength : 0;
  answer = std::min<uint32_t>({answer, COM_TX_SIZE, SIM_TEXT_SIZE - 1});
  if (answer) std::memcpy(s.responseText, way->tx, answer);
  s.responseText[answer] = 0;
  s.responseLength = static_cast<uint16_t>(answer | 0x8000u);
  s.responseReady = 1;
  return true;
}

void tick(const OpCycleInput& input);

}  // namespace

void FW_InstallAdapterLinks(const FwAdapterLinkHooks& hooks) { g_links.install(hooks); }

bool FW_AdapterLinksStandInUsed() { return g_links.standInUsed(); }

void FW_ResetAdapter() {
  g_fwAdapter = FwAdapterState{};
  g_fwAdapter.firstStart = 1;
  g_fwAdapter.lastRunMode = FW_RUN_MODE_NONE;
  g_fwTrendReaders = FwTrendReaders{};
}

uint8_t FW_KeyCodeOfMask(uint32_t mask) {
  switch (mask) {
    case 1: return 1;
    case 2: return 16;
    case 4: return 2;
    case 8: return 4;
    case 16: return 8;
    default: return 0;
  }
}

OpCycleInput FW_CycleInput(const SIM_CYCLE_INPUT& input) {
  const SIM_POINTER_STATE& p = input.pointer;
  return OpCycleInput{FW_KeyCodeOfMask(input.keyMask), p.x, p.y, p.state};
}

void FW_SetOperatorClock(bool advances) { OP_SetOperatorClock(advances); }

void FW_DigitsFromConfig(const SimDeviceConfig& c, uint8_t d[6]) {
  d[0] = digitChar(c.anschluss);
  d[1] = digitChar(static_cast<uint16_t>((c.relais ? 2 : 0) + (c.power ? 1 : 0)));
  d[2] = digitChar(c.commOpt);
  d[3] = digitChar(c.ksx);
  d[4] = digitChar(c.slotB);
  d[5] = digitChar(c.slotC);
}

void FW_ConfigFromDigits(const uint8_t d[6], SimDeviceConfig* c) {
  c->anschluss = digitValue(d[0]);
  c->relais = (d[1] == '2' || d[1] == '3') ? 1 : 0;
  c->power = (d[1] == '1' || d[1] == '3') ? 1 : 0;
  c->commOpt = digitValue(d[2]);
  c->ksx = digitValue(d[3]);
  c->slotB = digitValue(d[4]);
  c->slotC = digitValue(d[5]);
  c->unused1 = 0;
  c->unused2 = 0;
}

void FW_SimInit() {
  FW_SetupDisplay();
  for (int n = 3; n <= 6; ++n) OP_SetIndicator(n, 11, 0);
}

void FW_SimStart() {
  SimHostState& s = SimState();
  FwAdapterState& a = g_fwAdapter;
  uint8_t* img = image();
  FW_ConnectImage();

  delay(FW_DELAY_START);
  for (GUI_MEMDEV_Handle h : g_fwMain.memdev) GUI_MEMDEV_CopyToLCD(h);

  g_fwRunMode = FW_RUN_MODE_STOP;
  img[FW_OFS_RUN_MODE] = FW_RUN_MODE_STOP;
  g_fwEeprom.present = 1;

  if (s.reloadRequest) {
    s.reloadRequest = 0;
    std::memset(a.startPictureState, 0, sizeof a.startPictureState);
    if (s.imagesValid && s.engineering && s.data) {
      std::memcpy(img, s.engineering, SIM_ENGINEERING_SIZE);
      std::memcpy(g_fwInternalEeprom, s.data, SIM_DATA_SIZE);
      applyLanguage(s, img);
    } else {
      imagesToHost();
    }
    if (!a.firstStart) FW_ConfigFromDigits(img + FW_OFS_ORDER_CODE, &s.device);
  }

  // Size-test pattern in the last 4097 bytes: 1 at 0, 2 at 1, k + 2 at 2^k. It is the
  // device's own, written at every start: the shell's saved copy takes it as well, so that a
  // project opened later in the run does not count as changed by it.
  for (uint8_t* b : {img, s.engineeringRef}) {
    if (!b) continue;
    uint8_t* pattern = b + FW_SIZE_TEST_ADDRESS;
    pattern[0] = 1;
    pattern[1] = 2;
    for (int k = 1; k <= 12; ++k) pattern[1u << k] = static_cast<uint8_t>(k + 2);
  }

  img[FW_OFS_PRESENT] = 1;
  img[FW_OFS_ADDRESS] = 1;
  FW_DigitsFromConfig(s.device, img + FW_OFS_ORDER_CODE);

  FW_SetupIoBoards();
  std::memcpy(s.firmwareId, FW_FIRMWARE_IDENT, sizeof s.firmwareId);
  s.firmwareMajor = FW_FIRMWARE_IDENT[6];
  s.firmwareMinor = FW_FIRMWARE_IDENT[7];

  if (a.firstStart) {
    a.firstStart = 0;
    imagesToHost();
    s.imagesValid = 1;
  }

  FW_Init();
  // An image of another firmware was refused: the device stays stopped after the reload.
  if (g_fwEng.stayStopped) {
    g_fwEng.stayStopped = 0;
    s.stayStopped = 1;
  }

  g_fwPlant.active = 0;
  s.requestPending = 0;
  s.responseReady = 0;
  a.deviceModeCopy = 0;
  a.moduleScanDone = 0;
  s.haltFlag = 0;
  s.restartFlag = 0;
  // The device's address as its start-up set it (still 0 in a first start that waits for a
  // key before it loads), so that the shell knows it before the first tick.
  s.deviceAddress = g_fwSys.shadow[FW_SH_ADDRESS];
}

void FW_HoldDisplay(bool hold) {
  if (hold) {
    GUI_Lock();
  } else {
    GUI_Unlock();
  }
}

void FW_SimCycle(const SIM_CYCLE_INPUT& in) {
  // A tick never starts inside another one (a modal box of the shell may deliver the cycle
  // timer while a tick runs): the firmware state would be changed half-way.
  FwAdapterState& a = g_fwAdapter;
  if (a.inTick) return;
  a.inTick = true;
  const OpCycleInput input = FW_CycleInput(in);
  // What the runtime reads of the key (a PC tool's read of datum 522 served before the
  // cycle, the STATUS block within it) is this tick's key, and no key outside a tick.
  g_fwSys.keyCode = input.keyCode;
  tick(input);
  g_fwSys.keyCode = 0;
  a.inTick = false;
}

namespace {

void tick(const OpCycleInput& input) {
  SimHostState& s = SimState();
  FwAdapterState& a = g_fwAdapter;

  // 1. Reload: a new project, a restart or a halt starts the firmware again.
  if (SimFirmwareRestartDue(s)) {
    applyLanguage(s, image());
    SimRestartFirmware();
    a.tickCounter = 0;
    COM_BusReset();
    // A device whose load failed stays stopped: switched to run it would save its empty
    // store over the project.
    if (!s.stayStopped && g_fwEng.lastError == FwImageError::None) {
      g_fwEng.status &= static_cast<uint8_t>(~FW_ENG_STOPPED);
      g_fwRunMode = FW_RUN_MODE_RUN;
      image()[FW_OFS_RUN_MODE] = FW_RUN_MODE_RUN;
      queueRunModeByte();
    }
    // Neither stop, run nor "first tick": the next step always sees a change.
    a.lastRunMode = 0;
  }

  // 2. Save request: the images go back to the shell whatever the save reported.
  if (s.saveRequest) {
    s.saveRequest = 0;
    FW_SaveEngineering();
    if (s.engineering) std::memcpy(s.engineering, image(), SIM_ENGINEERING_SIZE);
    if (s.data) std::memcpy(s.data, g_fwInternalEeprom, SIM_DATA_SIZE);
  }

  // 3. Module panels to be closed.
  if (s.closePanelsRequest) {
    s.closePanelsRequest = 0;
    SimModulePanelCloseAll();
  }

  // 4. Run-mode change.
  if (g_fwRunMode != a.lastRunMode) {
    if (a.lastRunMode == FW_RUN_MODE_NONE) delay(FW_DELAY_FIRST_RUN);
    s.runMode = g_fwRunMode;
    g_fwPlant.active = 0;
    a.moduleScanDone = 0;
    if (g_fwRunMode == FW_RUN_MODE_RUN) {
      s.plant.status = 0;
      FW_PlantEnterRun();
      FW_CollectTrendReaders();
    }
    a.lastRunMode = g_fwRunMode;
  }

  // 5. Ticks in the run mode; the remote modules are scanned on the 19th.
  if (g_fwRunMode == FW_RUN_MODE_RUN) {
    if (a.tickCounter < FW_TICK_COUNTER_MAX) {
      ++a.tickCounter;
      if (a.tickCounter == FW_MODULE_SCAN_TICK) {
        COM_ScanIoModules(s.instance);
        a.moduleScanDone = 1;
      }
    }
  } else {
    a.tickCounter = 0;
  }

  // 6. EEPROM write-back.
  FW_EepromWriteBack();

  // 7. PC-tool request.
  if (!serveRequest()) return;

  // 8. Plant cycle.
  if (!s.plantOff && g_fwPlant.active) FW_PlantCycle();

  // 9. Firmware cycle, on the tick's key and touch.
  if (!s.haltFlag) FW_Cycle(input);

  // 10. Deferred calls until the ring is empty or one fails.
  FW_RunDeferredCalls();

  // 11. Plant values back to the shell.
  if (g_fwPlant.active) {
    FW_PlantValuesToHost();
  } else {
    for (float& v : s.plant.outputs) v = 0.0f;
    for (float& v : s.plant.trend) v = 0.0f;
  }

  // 12. Device address, the device mode's copy, module exchange.
  s.deviceAddress = g_fwSys.shadow[FW_SH_ADDRESS];
  a.deviceModeCopy = g_fwMain.deviceMode;
  if (a.moduleScanDone) COM_ExchangeIoModules();
}

}  // namespace

void FW_PrepareProjectLoad() {
  OP_PageLeave();
  FW_PasswordClear();
  FW_RestartPictures();
  delay(FW_DELAY_PROJECT_LOAD);
}

void FW_CopyDataAreaToHost() {
  SimHostState& s = SimState();
  if (s.data) std::memcpy(s.data, g_fwInternalEeprom, SIM_DATA_SIZE);
}

void FW_CopyImagesToHost() {
  SimHostState& s = SimState();
  if (s.engineering) std::memcpy(s.engineering, image(), SIM_ENGINEERING_SIZE);
  FW_CopyDataAreaToHost();
}

void FW_CollectTrendReaders() {
  FwTrendReaders& t = g_fwTrendReaders;
  t = FwTrendReaders{};
  t.first = -1;
  for (uint16_t block = 1; block <= FW_TREND_BLOCKS; ++block) {
    FbLayout l;
    if (!FB_GetLayout(block, &l) || l.type != BLK_TYPE_L1READ) continue;
    t.marked[block] = 1;
    ++t.count;
    if (t.first < 0) t.first = static_cast<int16_t>(block);
    for (uint16_t i = 0; i < 7 && i < l.analogInputs; ++i) t.analog[block][i] = l.ai[i];
    for (uint16_t i = 0; i < 12 && i < l.digitalInputs; ++i) t.digital[block][i] = l.di[i];
    if (l.texts) {
      std::memcpy(t.title[block], l.text, FB_TEXT_LEN);
      int n = FB_TEXT_LEN;
      while (n > 0 && (t.title[block][n - 1] == ' ' || t.title[block][n - 1] == 0)) --n;
      t.title[block][n] = 0;
    }
  }
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the adapter as before the
// first start: first start pending.
const StateReset g_stateReset([] {
  FW_ResetAdapter();
  g_links.forgetStandIns();
});
}  // namespace
