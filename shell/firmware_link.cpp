#include "shell/firmware_link.h"

#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "opui/op_links.h"
#include "shell/com_text.h"
#include "shell/project.h"
#include "simlayer/SIM.h"

namespace {

// The link's state, one record: the state record the firmware is handed and its copy of the
// last cycle's, what the program installs (the adapter, the restart hooks), and what the link
// keeps across the firmware's starts.
struct FirmwareLink {
  SimHostState state;
  SimHostState shadow;
  const SimFirmwareAdapter* adapter = nullptr;
  const SimRestartHooks* hooks = nullptr;
  bool processRestart = false;  // the program is to start again at its end
  bool downloadBroken = false;  // the firmware was started again in the middle of a download
};
FirmwareLink g_fwLink;

// The device is taking a download: it has left its engineering for the service state, in
// which the download's frames are taken (not the service state it starts in).
bool TakingDownload() { return g_fwMain.deviceMode == FW_DEVICE_SERVICE && g_fwMain.runState == FW_STATE_SERVICE; }

const SimFirmwareAdapter kDevice = {FW_SimInit, FW_SimStart, FW_SimCycle, FW_HoldDisplay, FW_SetOperatorClock};

// Before a tick that restarts the firmware: the restarted firmware has not seen the keys.
void keysBeforeTick() {
  if (SimFirmwareRestartDue(g_fwLink.state)) SIM_KeysAtFirmwareRestart();
}

}  // namespace

SimHostState& SimState() { return g_fwLink.state; }
SimHostState& SimShadowState() { return g_fwLink.shadow; }

const SimFirmwareAdapter& SimDeviceFirmware() { return kDevice; }
const SimFirmwareAdapter& SimFirmware() { return g_fwLink.adapter ? *g_fwLink.adapter : SimDeviceFirmware(); }
void SimSetFirmware(const SimFirmwareAdapter* adapter) { g_fwLink.adapter = adapter; }

SIM_CYCLE_INPUT SimInputBeforeTick() {
  keysBeforeTick();
  return SIM_InputBeforeCycle();
}

void SimTakeImagesBack() {
  g_fwLink.state.saveRequest = 1;
  keysBeforeTick();
  SimFirmware().cycle(SIM_InputShownNow());
}

void SimTakeImagesForReload() {
  SimTakeImagesBack();
  if (g_fwLink.state.engineering) FW_DigitsFromConfig(g_fwLink.state.device, g_fwLink.state.engineering + FW_OFS_ORDER_CODE);
}

void SimSetRestartHooks(const SimRestartHooks* hooks) { g_fwLink.hooks = hooks; }
bool SimProcessRestartRequested() { return g_fwLink.processRestart; }
void SimClearProcessRestart() { g_fwLink.processRestart = false; }

void SimRestartFirmware() {
  // A start of the firmware drops a download that is not whole (the program's own restart at
  // the end of a download is none of these: it runs what the download sent).
  if (TakingDownload() && !g_fwLink.processRestart) g_fwLink.downloadBroken = true;
  if (g_fwLink.hooks && g_fwLink.hooks->beforeFirmwareRestart) g_fwLink.hooks->beforeFirmwareRestart();
  SimFirmware().init();
  if (g_fwLink.hooks && g_fwLink.hooks->afterFirmwareInit) g_fwLink.hooks->afterFirmwareInit();
  SimFirmware().start();
}

void SimRequestRestart() {
  // Both images go back to the shell for the restart project: the engineering too, since a
  // PC tool's download that ends in this restart is only in the firmware's image.
  FW_CopyImagesToHost();
  g_fwLink.state.endFlag = 1;
  g_fwLink.state.restartFlag = 1;
  g_fwLink.processRestart = true;
  if (g_fwLink.hooks && g_fwLink.hooks->requestProcessRestart) g_fwLink.hooks->requestProcessRestart();
}

void SimHandPicturesToFirmware() {
  uint32_t size = 0;
  const uint8_t* logo = SimLogoData(&size);
  OP_SetStartPicture(logo, size);
  const uint8_t* user = SimUserData(&size);
  FW_SetUserPictures(user, size);
}

void SimNoteDeviceDownload() {
  if (g_fwLink.downloadBroken && TakingDownload()) g_fwLink.downloadBroken = false;
}

int32_t SimDeviceDownloadState() {
  if (TakingDownload()) return SIM_COM_DOWNLOAD_TAKING;
  return g_fwLink.downloadBroken ? SIM_COM_DOWNLOAD_BROKEN_BY_RESTART : SIM_COM_DOWNLOAD_NONE;
}
