#include "opui/op_links.h"

#include <cstring>

#include "base/link_hooks.h"
#include "base/state_reset.h"
#include "gui/bitmap/GUI_Bitmap.h"
#include "gui/core/GUI_Input.h"
#include "gui/memdev/GUI_Memdev.h"
#include "opui/op_state.h"
#include "runtime/fw_clock.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_image.h"
#include "runtime/fw_login.h"
#include "runtime/fw_main_state.h"
#include "runtime/fw_sysimage.h"

// The fallback and own-state record; its defaults come from the member initialisers.
OpDeviceState g_opDeviceState;

namespace {
LinkHooks<OpLinkHooks> g_links;
// Null while no main-cycle link is installed; each reader below then falls back to
// g_opDeviceState.
const FwMainState* Main() { return g_links.get(&OpLinkHooks::main); }
}  // namespace

void OP_InstallLinks(const OpLinkHooks& hooks) { g_links.install(hooks); }

bool OP_LinksStandInUsed() { return g_links.standInUsed(); }

// --- Firmware state ----------------------------------------------------------------------

uint16_t OP_LinkOperatingState() {
  const FwMainState* main = Main();
  return main ? main->pageState : g_opDeviceState.operatingState;
}
// Always the image byte, whether or not links are installed.
uint8_t OP_LinkEngineeringState() { return OP_LinkImage()[FW_SYS_FLAGS38]; }
uint8_t* OP_LinkImage() { return g_fwImage; }
// Compares only the image's first four bytes with FW_IMAGE_TAG.
bool OP_LinkEngineeringLoaded() { return std::memcmp(OP_LinkImage(), FW_IMAGE_TAG, 4) == 0; }
const GUI_COLOR* OP_LinkScreenColors() {
  const FwMainState* main = Main();
  return main ? main->screenColors : g_opDeviceState.screenColors;
}
GUI_MEMDEV_Handle OP_LinkFullScreenDevice() {
  const FwMainState* main = Main();
  // Without the main link this is 0, which the graphics wrappers treat as no device.
  return main ? main->memdev[0] : 0;
}
// Read from the firmware clock whether or not links are installed; both pointers must be valid.
void OP_LinkClock(int* hours, int* minutes) {
  *hours = g_fwClock.now.hour;
  *minutes = g_fwClock.now.minute;
}
uint8_t OP_LinkClockSet() { return g_fwClock.wasSet ? 1 : 0; }
// The display state is the main cycle's run state (above 3 while it starts up, settles or
// loads pictures); the service state is the device without engineering.
uint16_t OP_LinkDisplayState() {
  const FwMainState* main = Main();
  return main ? main->runState : g_opDeviceState.displayState;
}
uint8_t OP_LinkServiceState() {
  const FwMainState* main = Main();
  // Any device mode other than FW_DEVICE_SERVICE reads as 0.
  return main ? (main->deviceMode == FW_DEVICE_SERVICE ? 1 : 0) : g_opDeviceState.serviceState;
}

uint8_t OP_LinkCommOption() { return OP_LinkImage()[FW_SYS_ORDER_DIGITS + 2]; }
bool OP_LinkEngineeringLocked() {
  constexpr uint8_t kWriteLock = 0x10;
  // Either condition alone locks; 0x10 is bit 4 of the engineering-state byte.
  return g_fwLogin.access == FW_ACCESS_LOCKED || (OP_LinkEngineeringState() & kWriteLock) != 0;
}
bool OP_LinkConfigTransfer() { return g_opDeviceState.configTransfer != 0; }
bool OP_LinkLoadRunning() { return g_opDeviceState.loadRunning != 0; }
bool OP_LinkSdCardPresent() { return g_opDeviceState.sdCard != 0; }
bool OP_LinkUsbStickPresent() { return g_opDeviceState.usbStick != 0; }
bool OP_LinkUsbLogoFile() { return g_opDeviceState.usbLogoFile != 0; }
bool OP_LinkUsbUpdateFile() { return g_opDeviceState.usbUpdateFile != 0; }
bool OP_LinkCustomLogoPresent() { return g_opDeviceState.customLogo != 0; }
bool OP_LinkPictureLock() { return g_opDeviceState.pictureLock != 0; }
uint8_t OP_LinkSlotModule(int slot) { return OP_LinkSlot(slot).moduleType; }
const OpSlotRecord& OP_LinkSlot(int slot) {
  // A value-initialised record shared by every out-of-range slot, so callers always receive a
  // reference (slot -1 or OP_SLOTS alike).
  static const OpSlotRecord kUnused{};
  if (slot < 0 || slot >= OP_SLOTS) return kUnused;
  auto record = g_links.get(&OpLinkHooks::slot);
  return record ? record(slot) : g_opDeviceState.slots[slot];
}
uint8_t OP_LinkStartStatus() { return g_opDeviceState.startStatus; }
// Any n other than 0 or 1 reads as 0.
uint8_t OP_LinkAccessLock(int n) { return n >= 0 && n < 2 ? g_opDeviceState.accessLock[n] : 0; }
void OP_LinkOpenBlockView(uint16_t block) { g_opDeviceState.viewOpened = block; }

OpDeviceData OP_LinkDeviceData() {
  OpDeviceData d = g_opDeviceState.device;
  const uint8_t* img = OP_LinkImage();
  // The serial number always comes from the image, overwriting the record's: word i is read at
  // FW_IMG_SERIAL + 2*i, so word 3 is at offset 6.
  for (int i = 0; i < 4; ++i) d.serial[i] = FW_GetU16(img + FW_IMG_SERIAL + 2 * i);
  return d;
}
const char* OP_LinkProjectName() { return g_opDeviceState.projectName; }
OpEthernetData& OP_LinkEthernet() { return g_opDeviceState.ethernet; }
void OP_LinkSetAddressByte(int address, int byte, uint8_t value) {
  // Out-of-range indices, such as byte 4, are ignored without a write.
  if (address < 0 || address >= OP_ADDRESSES || byte < 0 || byte > 3) return;
  g_opDeviceState.ethernet.address[address][byte] = value;
}
uint8_t OP_LinkProfibusStatus() { return g_opDeviceState.profibusStatus; }
uint8_t OP_LinkProfinetState() { return g_opDeviceState.profinetState; }
OpSdFile* OP_LinkSdFiles() { return g_opDeviceState.sdFiles; }

const ComCanNodeTable& OP_LinkCanNodeTable() {
  // Returned whenever the node-table hook is missing, so pages iterate an all-empty table.
  static const ComCanNodeTable kEmpty{};
  auto table = g_links.get(&OpLinkHooks::canNodeTable);
  return table ? table() : kEmpty;
}
void OP_LinkBusSetAddress(uint16_t node) {
  // Does nothing while no hook is installed.
  if (auto setAddress = g_links.get(&OpLinkHooks::busSetAddress)) setAddress(node);
}

void OP_SetStartPicture(const uint8_t* data, uint32_t size) {
  g_opUi.linkState.startPicture = data;
  // Null data forces the size to 0, so OP_LinkStartLogoPresent does not count a stale size.
  g_opUi.linkState.startPictureSize = data ? size : 0;
}
const uint8_t* OP_LinkStartPicture(uint32_t* size) {
  *size = g_opUi.linkState.startPictureSize;
  return g_opUi.linkState.startPicture;
}
bool OP_LinkStartLogoPresent() {
  return g_opDeviceState.startLogo != 0 || g_opUi.linkState.startPictureSize > 0;
}

const FwPicture* OP_LinkUserPictures(uint32_t* count) {
  if (const FwMainState* main = Main()) {
    *count = main->pictureCount < FW_PICTURE_TABLE_SIZE ? main->pictureCount : FW_PICTURE_TABLE_SIZE;
    return main->pictures;
  }
  *count = g_opDeviceState.pictures ? g_opDeviceState.pictureCount : 0;
  return g_opDeviceState.pictures;
}

const uint8_t* OP_LinkUiArea() { return g_fwInternalEeprom + FW_IEE_PICTURE; }
// The area runs from FW_IEE_PICTURE up to FW_IEE_TAG.
uint32_t OP_LinkUiAreaSize() { return FW_IEE_TAG - FW_IEE_PICTURE; }

// --- Graphics library parts ---------------------------------------------------------------

GUI_MEMDEV_Handle OP_GfxCreateDevice(int x0, int y0, int xSize, int ySize) {
  return GUI_MEMDEV_Create(x0, y0, xSize, ySize);
}
void OP_GfxDeleteDevice(GUI_MEMDEV_Handle h) {
  if (h > 0) GUI_MEMDEV_Delete(h);
}
// Any handle of 0 or below selects 0, which draws straight to the display.
GUI_MEMDEV_Handle OP_GfxSelectDevice(GUI_MEMDEV_Handle h) { return GUI_MEMDEV_Select(h > 0 ? h : 0); }
void OP_GfxCopyToLcd(GUI_MEMDEV_Handle h) {
  if (h > 0) GUI_MEMDEV_CopyToLCD(h);
}
void OP_GfxWriteDevice(GUI_MEMDEV_Handle h) {
  if (h > 0) GUI_MEMDEV_Write(h);
}
uint32_t OP_GfxDeviceWrites(GUI_MEMDEV_Handle h) { return h > 0 ? GUI_MEMDEV_GetWriteCount(h) : 0; }
// Without a device, reports nothing written and leaves rect untouched.
bool OP_GfxTakeWritten(GUI_MEMDEV_Handle h, GUI_RECT* rect) { return h > 0 && GUI_MEMDEV_TakeDirtyRect(h, rect); }
void OP_GfxWriteDeviceAt(GUI_MEMDEV_Handle h, int x, int y) {
  if (h > 0) GUI_MEMDEV_WriteAt(h, x, y);
}

// Must be paired with OP_GfxDirectEnd, which reactivates the window manager and reselects the
// window saved here.
bool OP_GfxDirectBegin() {
  // The desktop: screen coordinates over the whole display.
  g_opUi.linkState.directPrevious = WM_SelectWindow(WM_GetDesktopWindow());
  WM_Deactivate();
  return true;
}
void OP_GfxDirectEnd() {
  WM_Activate();
  WM_SelectWindow(g_opUi.linkState.directPrevious);
}

int OP_GfxDrawGif(const uint8_t* data, uint32_t size, int x, int y) {
  // Null data returns 1 without calling the decoder.
  return data ? GUI_GIF_Draw(data, size, x, y) : 1;
}
int OP_GfxDrawJpeg(const uint8_t* data, uint32_t size, int x, int y) {
  // Sizes above INT_MAX are rejected before the cast to int.
  if (!data || size > 0x7FFFFFFFu) return 1;
  return GUI_JPEG_Draw(data, static_cast<int>(size), x, y);
}
int OP_GfxDrawStreamed(const uint8_t* data, uint32_t size, int x, int y) {
  return data ? GUI_DrawStreamedBitmapAutoSized(data, size, x, y) : 1;
}

WM_HWIN OP_WinCreate(int x0, int y0, int xSize, int ySize, WM_CALLBACK* cb) {
  // A parent of 0 with WM_CF_SHOW makes a visible child of the desktop; no callback extra bytes
  // are reserved.
  return WM_CreateWindowAsChild(x0, y0, xSize, ySize, 0, WM_CF_SHOW, cb, 0);
}
bool OP_WinExists(WM_HWIN h) { return h > 0 && WM_IsWindow(h); }
void OP_WinInvalidate(WM_HWIN h) {
  if (h > 0) WM_InvalidateWindow(h);
}
void OP_WinInvalidateScreenRect(WM_HWIN h, const GUI_RECT& rect) {
  if (h < 1) return;
  const int x = WM_GetWindowOrgX(h), y = WM_GetWindowOrgY(h);
  // Screen to window coordinates by subtracting the window's origin: screen x0 120 in a window at
  // x 100 gives 20.
  const GUI_RECT r{static_cast<int16_t>(rect.x0 - x), static_cast<int16_t>(rect.y0 - y),
                   static_cast<int16_t>(rect.x1 - x), static_cast<int16_t>(rect.y1 - y)};
  WM_InvalidateRect(h, &r);
}
// A nonzero result means the window still holds an invalid rectangle.
bool OP_WinIsInvalid(WM_HWIN h) { return h > 0 && WM_GetInvalidRect(h, nullptr) != 0; }
void OP_WinDefaultProc(WM_MESSAGE* msg) { WM_DefaultProc(msg); }
void OP_GfxExec() {
  // The redraw goes to the display, whatever device the caller had selected.
  const GUI_MEMDEV_Handle previous = GUI_MEMDEV_Select(0);
  WM_Activate();
  GUI_MULTIBUF_Begin();
  GUI_Exec();
  GUI_MULTIBUF_End();
  // Reselects the caller's device only when it was a real one; otherwise drawing stays on the
  // display.
  if (previous > 0) GUI_MEMDEV_Select(previous);
}
void OP_LinkQueuePointer(const GUI_PID_STATE* state) { GUI_PID_QueueState(state); }

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no device state, no
// stand-in used (the installed hooks stay; the start picture and the direct window are the
// pages' record's, op_state.cpp).
const StateReset g_stateReset([] {
  RenewState(g_opDeviceState);
  g_links.forgetStandIns();
});
}  // namespace
