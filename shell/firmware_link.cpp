#include "shell/firmware_link.h"

#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "opui/op_links.h"
#include "shell/com_text.h"
#include "shell/project.h"
#include "simlayer/SIM.h"

namespace {

SimHostState g_state;
SimHostState g_shadow;
const SimFirmwareAdapter* g_adapter;
const SimRestartHooks* g_hooks;
bool g_processRestart;
bool g_downloadBroken;  // the firmware was started again in the middle of a download

// The device is taking a download: it has left its engineering for the service state, in
// which the download's frames are taken (not the service state it starts in).
bool TakingDownload() { return g_fwMain.deviceMode == FW_DEVICE_SERVICE && g_fwMain.runState == FW_STATE_SERVICE; }

const SimFirmwareAdapter kDevice = {FW_SimInit, FW_SimStart, FW_SimCycle, FW_HoldDisplay, FW_SetOperatorClock};

// Before a tick that restarts the firmware: the restarted firmware has not seen the keys.
void keysBeforeTick() {
  if (SimFirmwareRestartDue(g_state)) SIM_KeysAtFirmwareRestart();
}

}  // namespace

SimHostState& SimState() { return g_state; }
SimHostState& SimShadowState() { return g_shadow; }

const SimFirmwareAdapter& SimDeviceFirmware() { return kDevice; }
const SimFirmwareAdapter& SimFirmware() { return g_adapter ? *g_adapter : SimDeviceFirmware(); }
void SimSetFirmware(const SimFirmwareAdapter* adapter) { g_adapter = adapter; }

SIM_CYCLE_INPUT SimInputBeforeTick() {
  keysBeforeTick();
  return SIM_InputBeforeCycle();
}

void SimTakeImagesBack() {
  g_state.saveRequest = 1;
  keysBeforeTick();
  SimFirmware().cycle(SIM_InputShownNow());
}

void SimTakeImagesForReload() {
  SimTakeImagesBack();
  if (g_state.engineering) FW_DigitsFromConfig(g_state.device, g_state.engineering + FW_OFS_ORDER_CODE);
}

void SimSetRestartHooks(const SimRestartHooks* hooks) { g_hooks = hooks; }
bool SimProcessRestartRequested() { return g_processRestart; }
void SimClearProcessRestart() { g_processRestart = false; }

void SimRestartFirmware() {
  // A start of the firmware drops a download that is not whole (the program's own restart at
  // the end of a download is none of these: it runs what the download sent).
  if (TakingDownload() && !g_processRestart) g_downloadBroken = true;
  if (g_hooks && g_hooks->beforeFirmwareRestart) g_hooks->beforeFirmwareRestart();
  SimFirmware().init();
  if (g_hooks && g_hooks->afterFirmwareInit) g_hooks->afterFirmwareInit();
  SimFirmware().start();
}

void SimRequestRestart() {
  // Both images go back to the shell for the restart project: the engineering too, since a
  // PC tool's download that ends in this restart is only in the firmware's image.
  FW_CopyImagesToHost();
  g_state.endFlag = 1;
  g_state.restartFlag = 1;
  g_processRestart = true;
  if (g_hooks && g_hooks->requestProcessRestart) g_hooks->requestProcessRestart();
}

void SimHandPicturesToFirmware() {
  uint32_t size = 0;
  const uint8_t* logo = SimLogoData(&size);
  OP_SetStartPicture(logo, size);
  const uint8_t* user = SimUserData(&size);
  FW_SetUserPictures(user, size);
}

void SimNoteDeviceDownload() {
  if (g_downloadBroken && TakingDownload()) g_downloadBroken = false;
}

int32_t SimDeviceDownloadState() {
  if (TakingDownload()) return SIM_COM_DOWNLOAD_TAKING;
  return g_downloadBroken ? SIM_COM_DOWNLOAD_BROKEN_BY_RESTART : SIM_COM_DOWNLOAD_NONE;
}
