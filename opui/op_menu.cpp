/*
 * Holds the operator panel's constant menu tree, the current-menu state with its push/pop stack,
 * the item handlers, and the touch listbox that mirrors the current menu. OP_MenuShow points
 * g_opUi.menu at a header's items and cursor, and OP_MenuPush/OP_MenuPop save and restore that
 * position around submenus. Handlers read the cursor item. They check link state before opening
 * block lists, or rebuild a run-time menu into a static buffer that each later call overwrites.
 * OP_MenuConfirm turns a chosen item into picture-flag changes and service requests, then shows a
 * progress menu. A released touch entry moves the cursor through OP_TouchListSelect and acts as an
 * Enter key.
 */
#include "opui/op_menu.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>

#include "base/state_reset.h"
#include "gui/draw/GUI_Font.h"
#include "gui/widgets/WIDGET.h"
#include "opui/op_dialogs.h"
#include "opui/op_editor.h"
#include "opui/op_input.h"
#include "opui/op_keys.h"
#include "opui/op_links.h"
#include "opui/op_menu_build.h"
#include "opui/op_pages_prog.h"
#include "opui/op_services.h"
#include "opui/op_state.h"
#include "runtime/fw_clock.h"
#include "runtime/fw_defer.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_image.h"
#include "runtime/fw_sysdata.h"
#include "runtime/fw_sysimage.h"
#include "runtime/fw_text.h"
#include "runtime/fw_text_ids.h"

using namespace opmenu;

namespace {

constexpr uint8_t kEngineeringEditBit = 0x02; // bit 1: the engineering may be changed offline
constexpr int16_t kOnlineDatum = 500;         // system datum of the online/offline request
constexpr uint8_t kSlotFailed = OP_SLOT_FAILED;
// The start logo owns the low nibble of the picture-flags byte and the custom logo the high one.
// The Use bit selects the new logo, and the Bits mask wipes the whole nibble on deletion.
constexpr uint8_t kStartLogoUse = 0x04, kStartLogoBits = 0x0F;
constexpr uint8_t kCustomLogoUse = 0x40, kCustomLogoBits = 0xF0;

// A reference into the linked image, so changes made through it reach EEPROM only once
// queuePictureFlags is called.
uint8_t& pictureFlags() { return OP_LinkImage()[FW_IMG_PICTURE_FLAGS]; }
void queuePictureFlags() { FW_QueueEepromWrite(&pictureFlags(), FW_IMG_PICTURE_FLAGS, 1); }

// The state goes out low byte first, so state 2 becomes {0x02, 0x00}. The deferred
// FW_WriteSystemData call stores its answer in g_opUi.onlineAnswer, and every caller here ignores
// the return value.
uint8_t postOnlineState(uint16_t state) {
  const uint8_t data[2] = {static_cast<uint8_t>(state & 0xFF), static_cast<uint8_t>(state >> 8)};
  return FW_PostDeferredCall(0, kOnlineDatum, data, sizeof data, FW_WriteSystemData, &g_opUi.onlineAnswer);
}

}  // namespace

// --- The constant tree ------------------------------------------------------------------------

namespace {

// Each table ends with an OP_MENU_LAST item, which bounds the menu in OP_MenuShow. An item's first
// value is its sub, which OP_MenuOpenList uses as the page id to open.
const OpMenuItem kMainItems[] = {
    handlerItem(OP_PAGE_OPERATING, FW_TXT_OPERATING_PAGES, OP_MenuOpenList),
    handlerItem(OP_PAGE_PARAMETER, FW_TXT_PARAMETER, OP_MenuOpenList),
    handlerItem(OP_PAGE_SIGNALS, FW_TXT_SIGNALS, OP_MenuOpenList),
    handlerItem(OP_PAGE_CONFIGURATION, FW_TXT_CONFIGURATION, OP_MenuOpenList),
    handlerItem(0, FW_TXT_DEVICE_SETTINGS, OP_MenuDeviceSettings, OP_MENU_LAST),
};

// All device-settings entries, in display order; OP_BuildDeviceSettingsMenu drops the ones that
// are unavailable.
const OpMenuItem kDeviceSettingsItems[] = {
    handlerItem(OP_PAGE_DATE_TIME, FW_TXT_DATE_TIME, OP_MenuDateTime),
    handlerItem(OP_PAGE_DEVICE_DATA, FW_TXT_DEVICE_DATA, OP_MenuDeviceData),
    subItem(OP_PAGE_ONLINE, FW_TXT_ONLINE_OFFLINE, &g_opOnlineMenu),
    handlerItem(OP_PAGE_CALIBRATION, FW_TXT_CALIBRATION, OP_MenuOpenList),
    subItem(OP_PAGE_INFO, FW_TXT_INFO, &g_opInfoMenu),
    handlerItem(OP_PAGE_STATUS_IO, FW_TXT_STATUS_IO, OP_MenuStatusIo),
    handlerItem(OP_PAGE_STATUS_CAN, FW_TXT_STATUS_CAN, OP_MenuStatusCan),
    handlerItem(OP_PAGE_PROFINET, FW_TXT_STATUS_PROFINET, OP_MenuStatusProfinet),
    subItem(OP_PAGE_PROFIBUS, FW_TXT_STATUS_PROFIBUS, &g_opProfibusMenu),
    handlerItem(OP_PAGE_LOGO, FW_TXT_LOGO, OP_MenuLogo),
    handlerItem(OP_PAGE_SD, FW_TXT_SD_MENU, OP_MenuSd),
    handlerItem(OP_PAGE_USB, FW_TXT_USB_MENU, OP_MenuUsb, OP_MENU_LAST),
};

// The last entry carries OP_PAGE_OPERATING, so choosing it opens the operating-page list through
// OP_MenuOpenList, which accepts only while online.
const OpMenuItem kSettingsItems[] = {
    subItem(OP_PAGE_INFO, FW_TXT_INFO, &g_opInfoMenu),
    handlerItem(OP_PAGE_DATE_TIME, FW_TXT_DATE_TIME, OP_MenuDateTime),
    handlerItem(OP_PAGE_STATUS_IO, FW_TXT_STATUS_IO, OP_MenuStatusIo),
    handlerItem(OP_PAGE_STATUS_CAN, FW_TXT_STATUS_CAN, OP_MenuStatusCan),
    subItem(OP_PAGE_PROFIBUS, FW_TXT_STATUS_PROFIBUS, &g_opProfibusMenu),
    handlerItem(OP_PAGE_PROFINET, FW_TXT_STATUS_PROFINET, OP_MenuStatusProfinet),
    handlerItem(OP_PAGE_OPERATING, FW_TXT_END, OP_MenuOpenList, OP_MENU_LAST),
};

// OP_MenuOnlineOffline maps these subs 0, 1, 2 to the posted states 1, 0, 2.
const OpMenuItem kOnlineItems[] = {
    handlerItem(0, FW_TXT_OFFLINE, OP_MenuOnlineOffline),
    handlerItem(1, FW_TXT_ONLINE_APPLY, OP_MenuOnlineOffline),
    handlerItem(2, FW_TXT_ONLINE_REJECT, OP_MenuOnlineOffline, OP_MENU_LAST),
};

// Inert rows have no handler, and the FW_TXT_EMPTY rows serve as blank lines. Only the last row
// leads on, to the second info page.
const OpMenuItem kInfoItems[] = {
    inertItem(1, FW_TXT_INFO_DEVICE),     inertItem(2, FW_TXT_INFO_VERSION),
    inertItem(3, FW_TXT_INFO_DATE),       inertItem(4, FW_TXT_EMPTY),
    inertItem(5, FW_TXT_INFO_PROJECT),    inertItem(6, FW_TXT_INFO_OP_VERSION),
    inertItem(7, FW_TXT_EMPTY),           subItem(8, FW_TXT_MORE, &g_opInfo2Menu, OP_MENU_LAST),
};

const OpMenuItem kInfo2Items[] = {
    inertItem(1, FW_TXT_INFO_HW_ACT), inertItem(2, FW_TXT_INFO_HW_ORG),
    inertItem(3, FW_TXT_INFO_SERIAL), inertItem(4, FW_TXT_EMPTY),
    inertItem(5, FW_TXT_INFO_CPU),    inertItem(6, FW_TXT_INFO_SW_FW),
    inertItem(7, FW_TXT_INFO_SW_EE),  inertItem(8, FW_TXT_INFO_EE_VERSION, OP_MENU_LAST),
};

const OpMenuItem kProfibusItems[] = {
    inertItem(1, FW_TXT_BUS_ACCESS),
    inertItem(2, FW_TXT_PB_PARAMETER),
    inertItem(3, FW_TXT_PB_CONFIG),
    inertItem(4, FW_TXT_PB_DATA, OP_MENU_LAST),
};

// The Yes row runs OP_MenuConfirm, which takes the node address from the list item the
// confirmation was opened from.
const OpMenuItem kCanResetItems[] = {
    inertItem(1, FW_TXT_ARE_YOU_SURE),
    handlerItem(2, FW_TXT_YES, OP_MenuConfirm, OP_MENU_LAST),
};

}  // namespace

constinit const OpMenuHeader g_opMainMenu = menuHeader(OP_PAGE_MAIN_MENU, FW_TXT_MAIN_MENU, kMainItems);
constinit const OpMenuHeader g_opDeviceSettingsMenu =
    menuHeader(OP_PAGE_DEVICE_SETTINGS, FW_TXT_DEVICE_SETTINGS, kDeviceSettingsItems);
// Shares OP_PAGE_MAIN_MENU with the main menu, so OP_MenuShow's start-at-last rule for that id
// applies here as well.
constinit const OpMenuHeader g_opSettingsMenu =
    menuHeader(OP_PAGE_MAIN_MENU, FW_TXT_SETTINGS, kSettingsItems);
constinit const OpMenuHeader g_opOnlineMenu = menuHeader(OP_PAGE_ONLINE, FW_TXT_ONLINE_OFFLINE, kOnlineItems);
constinit const OpMenuHeader g_opInfoMenu = menuHeader(OP_PAGE_INFO, FW_TXT_INFO, kInfoItems);
constinit const OpMenuHeader g_opInfo2Menu = menuHeader(OP_PAGE_INFO2, FW_TXT_INFO, kInfo2Items);
constinit const OpMenuHeader g_opProfibusMenu =
    menuHeader(OP_PAGE_PROFIBUS, FW_TXT_STATUS_PROFIBUS, kProfibusItems);
constinit const OpMenuHeader g_opCanResetMenu =
    menuHeader(OP_PAGE_CAN_RESET, FW_TXT_CAN_NODE_RESET, kCanResetItems);
// Shared paging rows with sub 0; their handlers step through g_opUi.listPages.
constinit const OpMenuItem g_opMenuPrevPageItem = handlerItem(0, FW_TXT_PREV_PAGE, OP_MenuPrevPage);
constinit const OpMenuItem g_opMenuNextPageItem = handlerItem(0, FW_TXT_NEXT_PAGE, OP_MenuNextPage);

// --- Menu state ---------------------------------------------------------------------------------

const OpMenuItem* OP_MenuShow(const OpMenuHeader* header) {
  // A null or empty header is refused with nullptr, and the current menu state stays as it was.
  if (!header || !header->items || header->capacity == 0) return nullptr;
  OpMenuState& m = g_opUi.menu;
  const OpMenuItem* first = header->items;
  // With no OP_MENU_LAST flag the whole capacity counts. Otherwise the first flagged item ends the
  // menu: capacity 8 with the flag at index 3 gives 4 items.
  uint16_t lastIndex = static_cast<uint16_t>(header->capacity - 1);
  for (uint16_t i = 0; i < header->capacity; ++i) {
    if (first[i].flags & OP_MENU_LAST) {
      lastIndex = i;
      break;
    }
  }
  m.header = header;
  m.last = first + lastIndex;
  m.pageId = header->value;
  // The info and Profibus menus, and the main-menu id while noEngineering() holds, open on their
  // last item. The info menu thus lands on its More row at index 7.
  const bool startAtLast = header->value == OP_PAGE_INFO || header->value == OP_PAGE_PROFIBUS ||
                           (header->value == OP_PAGE_MAIN_MENU && noEngineering());
  m.index = startAtLast ? lastIndex : 0;
  m.cursor = first + m.index;
  // Marks the cursor as moved and restarts the build from step 0. The push stack and its depth are
  // left alone, so a caller that wants to come back must push first.
  m.cursorMoved = 1;
  m.buildStep = 0;
  return m.cursor;
}

int OP_MenuPush() {
  OpMenuState& m = g_opUi.menu;
  // A full stack refuses the push and returns 0, leaving the stack as it was.
  if (m.depth >= OP_MENU_DEPTH) return 0;
  m.stack[m.depth++] = OpMenuLevel{m.cursor, m.header, m.last, m.index};
  // Records whether the push happened on the publish page; each push overwrites it.
  m.fromPage20 = g_opUi.page.pageId == OP_PAGE_PUBLISH ? 1 : 0;
  return 1;
}

int OP_MenuPop() {
  OpMenuState& m = g_opUi.menu;
  // An empty stack returns 0 with nothing restored.
  if (m.depth == 0) return 0;
  const OpMenuLevel& l = m.stack[--m.depth];
  m.cursor = l.cursor;
  m.header = l.header;
  m.last = l.last;
  m.index = l.index;
  // pageId is derived again from the restored header. Unlike OP_MenuShow, buildStep is not reset
  // here.
  m.pageId = l.header ? l.header->value : 0;
  m.cursorMoved = 1;
  return 1;
}

int OP_MenuItemCount() {
  const OpMenuState& m = g_opUi.menu;
  // The count is the distance from the first item to the last, plus one: last at items+4 gives 5.
  // With no menu shown it is 0.
  return m.header && m.last ? static_cast<int>(m.last - m.header->items) + 1 : 0;
}

const OpMenuItem* OP_MenuItemAt(int index) {
  const int n = OP_MenuItemCount();
  if (n == 0) return nullptr;
  // Out-of-range indexes are clamped: -3 gives item 0, and n+2 gives item n-1.
  return g_opUi.menu.header->items + (index < 0 ? 0 : index >= n ? n - 1 : index);
}

void OP_MenuResetState() { g_opUi.menu = OpMenuState{}; }

void OP_SetPageTitle(OpTextRow* row, const char* text) {
  if (!text) text = "";
  if (row) {
    // The row gets at most OP_ROW_CHARS-1 characters and is flagged as changed. The page title
    // keeps its own copy and the row pointer even when row is null.
    std::snprintf(row->text, OP_ROW_CHARS, "%s", text);
    row->changed = 1;
  }
  g_opUi.pageTitle.row = row;
  std::snprintf(g_opUi.pageTitle.text, sizeof g_opUi.pageTitle.text, "%s", text);
}

// --- Handlers -----------------------------------------------------------------------------------

int OP_MenuOpenList() {
  const OpMenuItem* item = g_opUi.menu.cursor;
  if (!item) return 0;
  const uint16_t id = item->sub;
  const uint16_t state = OP_LinkOperatingState();
  const bool online = state == kOnline;
  const bool locked = OP_LinkEngineeringLocked();
  const bool transfer = OP_LinkConfigTransfer();
  // Editing is allowed online, or offline when engineering-state bit 1 is set. Offline with state
  // 0x03 is editable; with 0x01 it is not.
  const bool editable = online || (state == kOffline && (OP_LinkEngineeringState() & kEngineeringEditBit));
  bool accepted = true;
  uint16_t title = 0;
  // Any other id is accepted without a title, so its block list is requested without the text
  // screen.
  switch (id) {
    case OP_PAGE_OPERATING:
      accepted = online;
      title = FW_TXT_LIST_PAGES;
      break;
    case OP_PAGE_CALIBRATION:
      accepted = online;
      title = FW_TXT_LIST_CALIBRATION;
      break;
    case OP_PAGE_PARAMETER:
      accepted = !locked && !transfer && editable;
      title = FW_TXT_LIST_PARAMS;
      break;
    case OP_PAGE_CONFIGURATION:
      accepted = !locked && !transfer && !OP_LinkLoadRunning() && editable;
      title = FW_TXT_LIST_CONFIG;
      break;
    case OP_PAGE_SIGNALS:
      accepted = online && !locked && !transfer;
      title = FW_TXT_LIST_SIGNALS;
      break;
    default:
      break;
  }
  // A refused item returns 0 before the page id is touched.
  if (!accepted) return 0;
  g_opUi.page.pageId = id;
  if (title) {
    OP_SetPageTitle(&g_opUi.menuRows.title, FW_GetText(title));
    OP_ShowTextScreen(7, 1);
  }
  // The block list is built later, by the requested page action, not here.
  OP_RequestPageAction(OP_BuildBlockList);
  return 1;
}

namespace {
// What OP_BuildDeviceSettingsMenu builds at each call.
RuntimeMenu<std::size(kDeviceSettingsItems)> g_deviceSettingsMenu;
}  // namespace

// Builds into one static buffer sized for every device-settings item, so each call overwrites the
// last result, and the returned header points into that buffer.
const OpMenuHeader* OP_BuildDeviceSettingsMenu() {
  // comm is a character code. Profibus appears only for '3' and Profinet only for '4', while CAN
  // appears for any code from '1' up.
  const uint8_t comm = OP_LinkCommOption();
  // The logo entry needs at least one logo present and no picture lock.
  const bool logo = (OP_LinkStartLogoPresent() || OP_LinkCustomLogoPresent()) && !OP_LinkPictureLock();
  MenuBuilder b(g_deviceSettingsMenu, OP_PAGE_DEVICE_SETTINGS, g_opDeviceSettingsMenu.textId);
  for (const OpMenuItem& item : kDeviceSettingsItems) {
    switch (item.sub) {
      // continue skips the item; break falls through to b.add.
      case OP_PAGE_PROFIBUS: if (comm != '3') continue; break;
      case OP_PAGE_STATUS_CAN: if (comm < '1') continue; break;
      case OP_PAGE_PROFINET: if (comm != '4') continue; break;
      case OP_PAGE_LOGO: if (!logo) continue; break;
      case OP_PAGE_SD: if (!OP_LinkSdCardPresent()) continue; break;
      case OP_PAGE_USB: if (!OP_LinkUsbStickPresent()) continue; break;
      default: break;
    }
    b.add(item);
  }
  return b.finish();
}

int OP_MenuDeviceSettings() { return openMenu(OP_BuildDeviceSettingsMenu(), OP_PAGE_DEVICE_SETTINGS); }

namespace {
// What OP_MenuStatusIo builds at each call.
RuntimeMenu<4> g_statusIoMenu;
}  // namespace

// Four slots with ids 1 to 4 (slot + 1). An empty slot (module 0) or a failed one becomes an inert
// row; any other slot opens OP_BuildSlotPage.
int OP_MenuStatusIo() {
  static constexpr uint16_t kSlotTexts[4] = {FW_TXT_SLOT_A, FW_TXT_SLOT_B, FW_TXT_SLOT_C, FW_TXT_SLOT_P};
  MenuBuilder b(g_statusIoMenu, OP_PAGE_STATUS_IO, FW_TXT_STATUS_IO);
  for (uint16_t slot = 0; slot < 4; ++slot) {
    const uint8_t module = OP_LinkSlotModule(slot);
    const uint16_t id = static_cast<uint16_t>(slot + 1);
    if (module == 0 || module == kSlotFailed) {
      b.add(inertItem(id, kSlotTexts[slot]));
    } else {
      b.add(handlerItem(id, kSlotTexts[slot], OP_BuildSlotPage));
    }
  }
  return openMenu(b.finish(), OP_PAGE_STATUS_IO);
}

namespace {
// What OP_MenuStatusCan builds at each call.
RuntimeMenu<COM_CAN_NODES + 1> g_statusCanMenu;
}  // namespace

int OP_MenuStatusCan() {
  MenuBuilder b(g_statusCanMenu, OP_PAGE_STATUS_CAN, FW_TXT_STATUS_CAN);
  // One inert row per node, with ids 1 to COM_CAN_NODES. The reset row takes id COM_CAN_NODES+1,
  // which is why the buffer has one extra place.
  for (uint16_t node = 1; node <= COM_CAN_NODES; ++node) b.add(inertItem(node, FW_TXT_ITS_ME));
  if (!OP_LinkEngineeringLocked() && !OP_LinkServiceState()) {
    b.add(handlerItem(COM_CAN_NODES + 1, FW_TXT_NODE_RESET, OP_ShowCanResetList));
  }
  return openMenu(b.finish(), OP_PAGE_STATUS_CAN);
}

namespace {
// What OP_MenuStatusProfinet builds at each call.
RuntimeMenu<1> g_statusProfinetMenu;
}  // namespace

int OP_MenuStatusProfinet() {
  MenuBuilder b(g_statusProfinetMenu, OP_PAGE_PROFINET, FW_TXT_STATUS_PROFINET);
  b.add(inertItem(1, FW_TXT_STATUS));
  return openMenu(b.finish(), OP_PAGE_PROFINET);
}

namespace {
// What OP_MenuLogo builds at each call.
RuntimeMenu<6> g_logoMenu;
}  // namespace

// Each group of three rows is added only when its logo is present, so with neither logo the menu
// is finished with no items. All six rows go to OP_MenuConfirm, which tells them apart by text id.
int OP_MenuLogo() {
  MenuBuilder b(g_logoMenu, OP_PAGE_LOGO, FW_TXT_LOGO);
  if (OP_LinkStartLogoPresent()) {
    b.add(handlerItem(1, FW_TXT_USE_DEF_START_LOGO, OP_MenuConfirm));
    b.add(handlerItem(2, FW_TXT_USE_NEW_START_LOGO, OP_MenuConfirm));
    b.add(handlerItem(3, FW_TXT_DELETE_START_LOGO, OP_MenuConfirm));
  }
  if (OP_LinkCustomLogoPresent()) {
    b.add(handlerItem(4, FW_TXT_USE_DEF_CUSTOM_LOGO, OP_MenuConfirm));
    b.add(handlerItem(5, FW_TXT_USE_NEW_CUSTOM_LOGO, OP_MenuConfirm));
    b.add(handlerItem(6, FW_TXT_DELETE_CUSTOM_LOGO, OP_MenuConfirm));
  }
  return openMenu(b.finish(), OP_PAGE_LOGO);
}

namespace {
// What OP_MenuSd builds at each call.
RuntimeMenu<1> g_sdMenu;
}  // namespace

int OP_MenuSd() {
  MenuBuilder b(g_sdMenu, OP_PAGE_SD, FW_TXT_SD_MENU);
  b.add(handlerItem(1, FW_TXT_SD_ENGINEERING, OP_ShowSdEngineering));
  return openMenu(b.finish(), OP_PAGE_SD);
}

namespace {
// What OP_MenuUsb builds at each call.
RuntimeMenu<3> g_usbMenu;
}  // namespace

// Disconnect is always added. The ids stay 1 to 3 even when rows are skipped, so id 3 can sit at
// index 0.
int OP_MenuUsb() {
  MenuBuilder b(g_usbMenu, OP_PAGE_USB, FW_TXT_USB_MENU);
  if (OP_LinkUsbLogoFile()) b.add(handlerItem(1, FW_TXT_USB_LOGO, OP_ShowUsbLogo));
  if (OP_LinkUsbUpdateFile()) b.add(handlerItem(2, FW_TXT_USB_UPDATE, OP_ShowUsbUpdate));
  b.add(handlerItem(3, FW_TXT_DISCONNECT, OP_MenuConfirm));
  return openMenu(b.finish(), OP_PAGE_USB);
}

namespace {

// Whether a service item belongs to the USB stick: the nearest SD or USB menu of the way
// back (the current menu first) decides; the SD card without one.
bool onUsbStick() {
  // Example: a load list opened from the USB menu is not itself SD or USB, so the stack's top
  // entry decides and the result is the USB stick.
  const OpMenuState& m = g_opUi.menu;
  if (m.header && (m.header->value == OP_PAGE_USB || m.header->value == OP_PAGE_SD)) {
    return m.header->value == OP_PAGE_USB;
  }
  for (int i = m.depth - 1; i >= 0; --i) {
    const OpMenuHeader* h = m.stack[i].header;
    if (h && (h->value == OP_PAGE_USB || h->value == OP_PAGE_SD)) return h->value == OP_PAGE_USB;
  }
  return false;
}

namespace {
// What showProgress builds at each call.
RuntimeMenu<1> g_progressMenu;
}  // namespace

// The progress menu of a confirmed item: titled with its text, one item that the progress
// row shows the request's state in (its id: the request + 1, 0 for none).
int showProgress(uint16_t title, int request) {
  // Request -1 gives item id 0.
  MenuBuilder b(g_progressMenu, OP_PAGE_PROGRESS, title);
  b.add(inertItem(static_cast<uint16_t>(request + 1), FW_TXT_IN_PROGRESS));
  return openMenu(b.finish(), OP_PAGE_PROGRESS);
}

}  // namespace

int OP_MenuConfirm() {
  OpMenuState& m = g_opUi.menu;
  const OpMenuItem* item = m.cursor;
  if (!item) return 0;
  // The item chosen in the menu below, saved by the last push.
  const OpMenuItem* parent = m.depth > 0 ? m.stack[m.depth - 1].cursor : nullptr;
  const bool usb = onUsbStick();
  uint8_t& flags = pictureFlags();
  int request = -1;
  bool queue = false, topBar = false;
  // The logo, SD and USB rows all share this handler, so their text id picks the action.
  switch (item->textId) {
    case FW_TXT_DISCONNECT: request = usb ? OP_REQ_USB_EJECT : OP_REQ_SD_EJECT; break;
    case FW_TXT_SAVE_ENGINEERING: request = usb ? OP_REQ_USB_SAVE : OP_REQ_SD_SAVE; break;
    // Example: flags 0x45 become 0x41 here, and deleting the start logo clears 0x0F to leave 0x40.
    case FW_TXT_USE_DEF_START_LOGO: flags &= static_cast<uint8_t>(~kStartLogoUse); queue = true; break;
    case FW_TXT_USE_NEW_START_LOGO: flags |= kStartLogoUse; queue = true; break;
    // The deletion queues the byte itself.
    case FW_TXT_DELETE_START_LOGO:
      flags &= static_cast<uint8_t>(~kStartLogoBits);
      request = OP_REQ_DELETE_START_LOGO;
      break;
    case FW_TXT_USE_DEF_CUSTOM_LOGO:
      flags &= static_cast<uint8_t>(~kCustomLogoUse);
      // Custom-logo changes also clear the top bar once the flags have been queued.
      queue = topBar = true;
      break;
    case FW_TXT_USE_NEW_CUSTOM_LOGO: flags |= kCustomLogoUse; queue = topBar = true; break;
    case FW_TXT_DELETE_CUSTOM_LOGO:
      flags &= static_cast<uint8_t>(~kCustomLogoBits);
      queue = topBar = true;
      request = OP_REQ_DELETE_CUSTOM_LOGO;
      break;
    case FW_TXT_LOAD_START_LOGO: request = OP_REQ_LOAD_START_LOGO; break;
    case FW_TXT_LOAD_CUSTOM_LOGO: request = OP_REQ_LOAD_CUSTOM_LOGO; break;
    default:
      // Rows of a list opened from a Format, Load or CAN-reset item are told apart by their
      // parent's text. CAN reset sets no request, so the progress id stays 0.
      if (!parent) break;
      if (parent->textId == FW_TXT_FORMAT) {
        request = usb ? OP_REQ_USB_FORMAT : OP_REQ_SD_FORMAT;
      } else if (parent->textId == FW_TXT_LOAD_ENGINEERING) {
        request = usb ? OP_REQ_USB_LOAD : OP_REQ_SD_LOAD;
        // The chosen file is the item's sub.
        g_opUi.serviceRequests.loadFile = item->sub;
      } else if (parent->textId == FW_TXT_CAN_RESET) {
        // The node of the list item the confirmation was opened from.
        OP_LinkBusSetAddress(parent->sub);
        // After the pop, m.cursor is the parent item again.
        OP_MenuPop();
      }
      break;
  }
  if (queue) queuePictureFlags();
  // 1 marks a request as pending. The two delete requests are then carried out at once and
  // overwritten with OP_REQ_DONE.
  if (request >= 0) g_opUi.serviceRequests.state[request] = 1;
  if (request == OP_REQ_DELETE_START_LOGO) OP_DeleteStartLogo();
  if (request == OP_REQ_DELETE_CUSTOM_LOGO) OP_DeleteCustomLogo();
  if (topBar) OP_ClearTopBar();
  // Reads m.cursor after any pop, so a CAN reset shows the parent's text as the progress title.
  return showProgress(m.cursor ? m.cursor->textId : 0, request);
}

// Clears the whole start nibble, queues the byte, and empties the stored start picture. It can run
// without OP_MenuConfirm, which is why it queues for itself.
void OP_DeleteStartLogo() {
  uint8_t& flags = pictureFlags();
  flags &= static_cast<uint8_t>(~kStartLogoBits);
  queuePictureFlags();
  g_opUi.display.userPictureFlag = 0;
  // The stored start picture is gone: its length is 0.
  OP_SetStartPicture(nullptr, 0);
  g_opDeviceState.startLogo = 0;
  g_opUi.serviceRequests.state[OP_REQ_DELETE_START_LOGO] = OP_REQ_DONE;
}

// Does not queue the byte. In OP_MenuConfirm the queue at the end of the switch runs before this
// call, on flags already cleared the same way.
void OP_DeleteCustomLogo() {
  // Only the custom logo's nibble: the start logo's state stays as it is.
  uint8_t& flags = pictureFlags();
  flags &= static_cast<uint8_t>(~kCustomLogoBits);
  g_opUi.display.userPictureFlag = 0;
  g_opDeviceState.customLogo = 0;
  g_opUi.serviceRequests.state[OP_REQ_DELETE_CUSTOM_LOGO] = OP_REQ_DONE;
}

int OP_MenuOnlineOffline() {
  const OpMenuItem* item = g_opUi.menu.cursor;
  if (!item) return 0;
  uint16_t state;
  // Offline posts 1 and is refused while locked or during a configuration transfer. Apply posts 0
  // and reject posts 2.
  switch (item->sub) {
    case 0:
      if (OP_LinkEngineeringLocked() || OP_LinkConfigTransfer()) return 0;
      state = 1;
      break;
    case 1: state = 0; break;
    case 2: state = 2; break;
    default: return 0;
  }
  postOnlineState(state);
  // The page is entered without waiting for the deferred write's answer.
  OP_PageEnter(0);
  return 1;
}

// Posts state 0, as the apply item does, but without the lock and transfer check.
int OP_RequestOffline() {
  postOnlineState(0);
  OP_PageEnter(0);
  return 1;
}

namespace {
// What OP_MenuDateTime builds at each call.
FbValueEntry g_dateTimeEntries[5];
// The value items point into g_dateTimeEntries, so both buffers are static, and each call rewrites
// both.
RuntimeMenu<5> g_dateTimeMenu;
}  // namespace

int OP_MenuDateTime() {
  // Years run from 1970 to 2069. The day also carries FW_LimitMaxDay beyond its 1 to 31 range.
  static const FwShortLimit kLimits[5] = {
      {1970, 2069}, {1, 12}, {1, 31, nullptr, FW_LimitMaxDay}, {0, 23}, {0, 59},
  };
  static constexpr uint16_t kTexts[5] = {FW_TXT_YEAR, FW_TXT_MONTH, FW_TXT_DAY, FW_TXT_HOUR, FW_TXT_MINUTE};
  // The fields show the clock, or the values of a set that is still pending.
  if (!g_fwClock.setPending) FW_ClockEditFromClock();
  MenuBuilder b(g_dateTimeMenu, OP_PAGE_DATE_TIME, FW_TXT_DATE_TIME);
  for (uint16_t i = 0; i < 5; ++i) {
    // Each field is a word that points at its own g_fwClock.edit slot and is written through
    // FW_SetClockField. Item ids run from FW_CLOCK_YEAR, so the minute is FW_CLOCK_YEAR+4.
    g_dateTimeEntries[i] = FbValueEntry{FB_KIND_WORD, 0, &g_fwClock.edit[i], FW_SetClockField, &kLimits[i], 0, 0};
    b.add(valueItem(static_cast<uint16_t>(FW_CLOCK_YEAR + i), kTexts[i], &g_dateTimeEntries[i]));
  }
  return openMenu(b.finish(), OP_PAGE_DATE_TIME);
}

int OP_MenuDeviceData() {
  // Like OP_MenuOpenList, but with no state check and a fixed page.
  g_opUi.page.pageId = OP_PAGE_DEVICE_DATA;
  // The device data are the values of the system-data block.
  g_opUi.page.currentBlock = 0;
  OP_SetPageTitle(&g_opUi.menuRows.title, FW_GetText(FW_TXT_DEVICE_DATA));
  OP_ShowTextScreen(7, 1);
  OP_RequestPageAction(OP_BuildDeviceDataList);
  return 1;
}

int OP_MenuPrevPage() {
  OpListPages& l = g_opUi.listPages;
  // A stale index at or past count is refused, as is the first page.
  if (l.index == 0 || l.index >= l.count) return 0;
  --l.index;
  return OP_MenuShow(l.pages[l.index]) ? 1 : 0;
}

int OP_MenuNextPage() {
  OpListPages& l = g_opUi.listPages;
  // A count above OP_LIST_PAGES is refused so pages[] is never read beyond its size. With count 3
  // and index 2 there is no next page.
  if (l.count > OP_LIST_PAGES || l.index + 1 >= l.count) return 0;
  ++l.index;
  return OP_MenuShow(l.pages[l.index]) ? 1 : 0;
}

// These pages only show values; the Profibus-to-Profinet test follows the order of the page ids.
bool OP_IsDisplayOnlyPage() {
  const uint16_t p = g_opUi.page.pageId;
  return p == OP_PAGE_PUBLISH || p == OP_PAGE_DATE_TIME || p == 1803 ||
         (p >= OP_PAGE_PROFIBUS && p <= OP_PAGE_PROFINET) || (p >= 2332 && p <= 2336) ||
         p == OP_PAGE_PROGRESS;
}

// --- Touch list ---------------------------------------------------------------------------------

namespace {

// An indirect dialog item with empty text and zero flags and parameters; coordinates are narrowed
// to int16_t.
constexpr GUI_DIALOG_ITEM touchItem(GUI_CREATE_INDIRECT* create, int id, int x, int y, int w, int h) {
  return GUI_DIALOG_ITEM{create, "", int16_t(id), int16_t(x), int16_t(y), int16_t(w), int16_t(h), 0, 0, 0};
}
// Over the item rows of the menu screen, below the title line and above the soft-key marks
// in the last two rows (screen positions).
constexpr int kTouchListHeight = 240 - OP_TITLE_LINE_Y - 1 - 2;
// A window just below the title line, with the listbox filling it from its own origin.
const GUI_DIALOG_ITEM kTouchListItems[] = {
    touchItem(WINDOW_CreateIndirect, 2048, 0, OP_TITLE_LINE_Y + 1, 320, kTouchListHeight),
    touchItem(LISTBOX_CreateIndirect, OP_TOUCH_LIST_ID, 0, 0, 320, kTouchListHeight),
};

// The list in the screen's colours; the selected entry inverted.
void touchListColors(WM_HWIN box) {
  // Selected entries, focused or not, swap foreground and background.
  const GUI_COLOR bg = OP_ColorFromCode(OP_CC_SCREEN), fg = OP_ColorFromCode(OP_CC_FOREGROUND);
  LISTBOX_SetBkColor(box, LISTBOX_CI_UNSEL, bg);
  LISTBOX_SetTextColor(box, LISTBOX_CI_UNSEL, fg);
  for (unsigned i : {LISTBOX_CI_SEL, LISTBOX_CI_SELFOCUS}) {
    LISTBOX_SetBkColor(box, i, fg);
    LISTBOX_SetTextColor(box, i, bg);
  }
}

}  // namespace

WM_HWIN FW_OpenTouchDialog() {
  const WM_HWIN parent = OP_WinExists(g_opUi.display.body) ? g_opUi.display.body : 0;
  // Negating the parent's window origin lets the dialog's item positions stand as screen
  // positions.
  const int x0 = parent ? -WM_GetWindowOrgX(parent) : 0;
  const int y0 = parent ? -WM_GetWindowOrgY(parent) : 0;
  return GUI_CreateDialogBox(kTouchListItems, static_cast<int>(std::size(kTouchListItems)),
                             OP_TouchListProc, parent, x0, y0);
}

WM_HWIN OP_TouchListBox() {
  const WM_HWIN h = g_opUi.touchList;
  // Returns 0 when no dialog is open or it has already been deleted.
  return h && WM_IsWindow(h) ? WM_GetDialogItem(h, OP_TOUCH_LIST_ID) : 0;
}

void OP_CloseTouchList() {
  const WM_HWIN h = g_opUi.touchList;
  // Cleared before deletion, so the WM_MSG_DELETE branch in OP_TouchListProc finds nothing left to
  // clear.
  g_opUi.touchList = 0;
  if (h && WM_IsWindow(h)) WM_DeleteWindow(h);
}

void OP_TouchListProc(WM_MESSAGE* msg) {
  switch (msg->MsgId) {
    case WM_MSG_INIT_DIALOG: {
      const WM_HWIN box = WM_GetDialogItem(msg->hWin, OP_TOUCH_LIST_ID);
      LISTBOX_SetFont(box, &GUI_FontProp22);
      LISTBOX_SetItemSpacing(box, OP_TOUCH_LIST_SPACING);
      touchListColors(box);
      return;
    }
    case WM_MSG_NOTIFY_PARENT:
      // Only release notes from the listbox act here; other notes go to the default procedure.
      if (msg->Data.v == WM_NOTE_RELEASED && WM_GetId(msg->hWinSrc) == OP_TOUCH_LIST_ID) {
        const int sel = LISTBOX_GetSel(msg->hWinSrc);
        if (sel >= 0) {
          // Moves the cursor and acts as Enter, then passes the same index to the editor's touch
          // key.
          OP_TouchListSelect(sel);
          OP_EditTouchKey(sel);
        }
        return;
      }
      break;
    case WM_MSG_DELETE:
      // Clears the handle only if this is the tracked dialog.
      if (g_opUi.touchList == msg->hWin) g_opUi.touchList = 0;
      return;
    default:
      break;
  }
  WM_DefaultProc(msg);
}

void OP_TouchListSelect(int index) {
  OpMenuState& m = g_opUi.menu;
  const int n = OP_MenuItemCount();
  if (n == 0) return;
  if (index < 0) index = 0;
  if (index >= n) index = n - 1;
  // The clamped index becomes the cursor before OP_KeyEnter acts on it, as a key press would.
  m.cursor = m.header->items + index;
  m.index = static_cast<uint16_t>(index);
  m.cursorMoved = 1;
  OP_KeyEnter(g_opUi.keys);
}

void OP_ListSelectNone() {
  if (const WM_HWIN box = OP_TouchListBox()) LISTBOX_SetSel(box, -1);
}

void OP_ListSelectCurrent() {
  const WM_HWIN box = OP_TouchListBox();
  // The selection is left alone while a touch window is open.
  if (!box || OP_TouchWindowOpen()) return;
  // No cursor clears the selection with -1.
  LISTBOX_SetSel(box, g_opUi.menu.cursor ? g_opUi.menu.index : -1);
}

void OP_FillTouchList(int index, int rows) {
  const WM_HWIN box = OP_TouchListBox();
  if (!box) return;
  const int count = OP_MenuItemCount();
  if (index < 0) index = 0;
  // rows of 0 or less fills to the end. With count 10 and index 4, rows 3 ends at 7 and rows 8
  // ends at 10.
  const int end = rows > 0 && index + rows < count ? index + rows : count;
  int have = LISTBOX_GetNumItems(box);
  for (int i = index; i < end; ++i) {
    const char* text = OP_BuildListRow(i);
    if (i < have) {
      LISTBOX_SetString(box, text, static_cast<unsigned>(i));
      continue;
    }
    // Gaps are padded with blanks so listbox positions equal menu indexes. With have 2 and i 5,
    // blanks go at 2, 3 and 4, then the text at 5.
    for (; have < i; ++have) LISTBOX_AddString(box, "");
    LISTBOX_AddString(box, text);
    ++have;
  }
  // Filled to the end: entries of a longer menu shown before go.
  if (end == count) {
    while (have > count) LISTBOX_DeleteItem(box, static_cast<unsigned>(--have));
  }
}

void OP_TouchListColors() {
  if (const WM_HWIN box = OP_TouchListBox()) touchListColors(box);
}

// --- Overlays -------------------------------------------------------------------------------

void OP_CloseOverlays() {
  // Counts as closed if an edit was active or an overlay was nested; the overlay flag is cleared
  // either way.
  bool closed = OP_EditActive() || g_opUi.overlay.nesting != 0;
  OP_EditAbort();
  OP_ClearPageFlag();
  OP_CloseTouchDialogs();
  g_opUi.overlay.flag = 0;
  g_opUi.overlay.nesting = 0;
  if (g_opUi.touchList) {
    OP_CloseTouchList();
    closed = true;
  }
  // The menu screen is drawn anew, with its touch list.
  if (closed) {
    // The build restarts only when something was really closed.
    g_opUi.menu.buildStep = 0;
    OP_RequestTextScreen();
  }
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no menu, list pages,
// service requests or title, the run-time menus as before any was built.
const StateReset g_stateReset([] {
  // Each run-time menu buffer and the date/time entries are returned to their initial state.
  RenewState(g_deviceSettingsMenu);
  RenewState(g_statusIoMenu);
  RenewState(g_statusCanMenu);
  RenewState(g_statusProfinetMenu);
  RenewState(g_logoMenu);
  RenewState(g_sdMenu);
  RenewState(g_usbMenu);
  RenewState(g_progressMenu);
  RenewState(g_dateTimeEntries);
  RenewState(g_dateTimeMenu);
});
}  // namespace
