#include "opui/op_display.h"
#include "base/state_reset.h"
#include "opui/op_userpage.h"

#include <cstdlib>
#include <cstring>

#include "gui/draw/GUI_Draw.h"
#include "gui/draw/GUI_Font.h"
#include "opui/op_dialogs.h"
#include "opui/op_display_internal.h"
#include "opui/op_input.h"
#include "opui/op_links.h"
#include "opui/op_services.h"
#include "opui/op_state.h"
#include "runtime/fw_eeprom.h"

bool opdisplay::g_inPaint;
opdisplay::Painted opdisplay::g_painted;
bool opdisplay::g_repaintAll;

using namespace opdisplay;

namespace {

// Device procedures of the body and the full-screen window.
void deviceProc(WM_MESSAGE* msg, GUI_MEMDEV_Handle* dev, int y0, int ySize) {
  switch (msg->MsgId) {
    case OP_MSG_CREATE:
      if (*dev < 1) *dev = OP_GfxCreateDevice(0, y0, 320, ySize);
      break;
    case OP_MSG_DELETE:
      deleteDevice(dev);
      break;
    case OP_MSG_PAINT:
      if (*dev < 1) *dev = OP_GfxCreateDevice(0, y0, 320, ySize);
      if (*dev > 0) OP_GfxWriteDevice(*dev);
      break;
    default:
      OP_WinDefaultProc(msg);
      break;
  }
}

// The body: its paint copies the device over the part the window manager asks for, which is
// what was written into the device since the last copy (the display update asks for it) and
// whatever a window that closed or moved uncovered.
void bodyProc(WM_MESSAGE* msg) {
  GUI_MEMDEV_Handle& dev = g_opUi.display.bodyDev;
  switch (msg->MsgId) {
    case WM_MSG_PRE_PAINT: {
      // What was written since the update asked (by the exec pass's input) is copied with it.
      GUI_RECT written;
      if (OP_GfxTakeWritten(dev, &written)) OP_WinInvalidateScreenRect(g_opUi.display.body, written);
      break;
    }
    default:
      deviceProc(msg, &dev, OP_BODY_Y, OP_BODY_HEIGHT);
      break;
  }
}

void sendDirect(WM_CALLBACK* cb, int msgId) {
  WM_MESSAGE msg{};
  msg.MsgId = msgId;
  cb(&msg);
}

}  // namespace

// --- Colour codes -----------------------------------------------------------------------------

// Brightness of a colour (0x00BBGGRR), 0..255.
static int brightness(GUI_COLOR c) {
  return static_cast<int>((299 * (c & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * ((c >> 16) & 0xFF)) / 1000);
}

GUI_COLOR OP_ColorReadableOn(GUI_COLOR background, GUI_COLOR preferred, int least) {
  const int b = brightness(background);
  if (std::abs(brightness(preferred) - b) >= least) return preferred;
  return b >= 128 ? kBlack : kWhite;
}

GUI_COLOR OP_ColorFromCode(int code) {
  const GUI_COLOR* palette = OP_LinkScreenColors();
  switch (code) {
    case OP_CC_BLACK:
      return kBlack;
    case OP_CC_WHITE:
      return kWhite;
    case OP_CC_SCREEN:
      return g_opUi.display.screenBackground;
    case OP_CC_STATUS:
      return g_opUi.display.statusColor;
    default:
      break;
  }
  if ((code >= 246 && code <= 250) || (code >= 252 && code <= 255)) return palette[code - 246];
  return palette[5];
}

// --- Indicators ---------------------------------------------------------------------------------

void OP_SetIndicator(int n, int code, int on) {
  if (n < 0 || n >= OP_INDICATORS) return;
  g_opUi.indicators[n].code = static_cast<uint16_t>(code);
  g_opUi.indicators[n].state = on;
}

void OP_InitKeyMap() {
  for (int n = 0; n < 2; ++n) OP_SetIndicator(OP_KEY_ASSIGN_FIRST + n, OP_ICON_NONE, 0);
  for (int n = 0; n < 4; ++n) OP_SetIndicator(OP_KEY_INDICATOR_FIRST + n, OP_ICON_KEY1 + n, 0);
}

void OP_EnableKeyMap() {
  for (int n = 0; n < 4; ++n) OP_SetIndicator(OP_KEY_INDICATOR_FIRST + n, OP_ICON_KEY1 + n, 1);
}

// --- Windows and their procedures ---------------------------------------------------------------

void OP_CreateDisplayWindows() {
  OpDisplayState& d = g_opUi.display;
  if (!OP_WinExists(d.topBar)) d.topBar = OP_WinCreate(0, 0, 320, OP_TOPBAR_HEIGHT, OP_TopBarProc);
  if (!OP_WinExists(d.body)) d.body = OP_WinCreate(0, OP_BODY_Y, 320, OP_BODY_HEIGHT, OP_BodyProc);
  d.rendererBusy = 0;
}

void OP_ShowPageWindows(int show) {
  const OpDisplayState& d = g_opUi.display;
  for (WM_HWIN h : {d.topBar, d.body}) {
    if (!OP_WinExists(h)) continue;
    if (show) {
      WM_ShowWindow(h);
    } else {
      WM_HideWindow(h);
    }
  }
}

void OP_TopBarProc(WM_MESSAGE* msg) {
  switch (msg->MsgId) {
    case OP_MSG_CREATE:
      topBarCreate();
      break;
    case OP_MSG_DELETE:
      topBarDelete();
      break;
    case OP_MSG_PAINT:
      g_inPaint = true;
      topBarPaint();
      g_inPaint = false;
      break;
    case WM_MSG_POST_PAINT:
      g_painted.topBarCopied = OP_GfxDeviceWrites(g_opUi.display.topBarDev);
      break;
    default:
      OP_WinDefaultProc(msg);
      break;
  }
}

void OP_BodyProc(WM_MESSAGE* msg) { bodyProc(msg); }
void OP_FullScreenProc(WM_MESSAGE* msg) {
  // The firmware's start-up draws its full screens into a device of its own; while it has one,
  // that is the device this window shows (and it stays the firmware's).
  GUI_MEMDEV_Handle firmwareDev = OP_LinkFullScreenDevice();
  if (firmwareDev > 0) {
    if (msg->MsgId == OP_MSG_PAINT) {
      OP_GfxWriteDevice(firmwareDev);
    } else if (msg->MsgId != OP_MSG_CREATE && msg->MsgId != OP_MSG_DELETE) {
      OP_WinDefaultProc(msg);
    }
    return;
  }
  deviceProc(msg, &g_opUi.display.fullDev, 0, LCD_YSIZE);
}

void OP_ResetDisplay() {
  g_opUi.display = OpDisplayState{};
  g_opUi.display.topBarDev = g_opUi.display.bodyDev = g_opUi.display.fullDev = g_opUi.display.logoDev = -1;
  for (GUI_MEMDEV_Handle& h : g_opUi.display.iconDev) h = -1;
  g_opUi.display.pageColorIndex = 5;
  g_opUi.textScreen = OpTextScreen{};
  g_opUi.menuRows = OpMenuRows{};
  g_opUi.pageRows = OpPageRows{};
  g_opUi.statusIcon = OpStatusIcon{};
  g_opUi.touchList = 0;
  std::memset(g_opUi.indicators, 0, sizeof g_opUi.indicators);
  g_painted = Painted{};
  OP_ForgetTouchDialogs();
  OP_ForgetDisplayList();
}

// --- Drawing helpers ------------------------------------------------------------------------------

void OP_FillRowRect(int x, int y, int xSize, int ySize, int highlighted, const OpRowTemplate* row) {
  GUI_SetColor(OP_ColorFromCode(highlighted ? row->bgHi : row->bg));
  GUI_FillRect(x, y, x + xSize - 1, y + ySize - 1);
}

void OP_SetRepaintAll(bool on) { g_repaintAll = on; }
bool OP_RepaintAll() { return g_repaintAll; }

void OP_MarkSoftkey(int n, int on) {
  if (n < 0 || n > 4) return;
  const GUI_COLOR c = on ? static_cast<GUI_COLOR>(OP_SOFTKEY_COLOR) : g_opUi.display.screenBackground;
  // A mark the body's device holds already in its colour is not drawn again.
  const bool kept = g_opUi.display.bodyDev > 0 && !g_repaintAll;
  if (kept && g_painted.marksValid && g_painted.marks[n] == c) {
    GUI_SetColor(c);  // the drawing colour as the mark's drawing leaves it
    return;
  }
  const Target target(g_opUi.display.bodyDev);
  fill(c, n * 58 + 30, OP_SOFTKEY_MARK_Y, n * 58 + 87, OP_SOFTKEY_MARK_Y + 1);
  if (!kept) return;
  if (!g_painted.marksValid) {
    // The other marks are not known: drawn again when asked for.
    for (GUI_COLOR& m : g_painted.marks) m = ~GUI_COLOR{0};
    g_painted.marksValid = true;
  }
  g_painted.marks[n] = c;
}

namespace opdisplay {

void fillScreenColors() {
  OpDisplayState& d = g_opUi.display;
  const GUI_COLOR* palette = OP_LinkScreenColors();
  const int slot = d.pageColorIndex >= 1 && d.pageColorIndex <= 10 ? d.pageColorIndex : 5;
  d.screenBackground = g_opUi.textScreen.type == 9 ? d.pageColor : palette[slot - 1];
  {
    const Target target(d.bodyDev);
    fill(d.screenBackground, 0, OP_BODY_Y, 319, LCD_YSIZE - 1);
    fill(OP_ColorFromCode(OP_CC_TITLE), 0, OP_TITLE_Y0, 319, OP_TITLE_Y1);
    GUI_SetColor(OP_ColorFromCode(OP_CC_FOREGROUND));
    GUI_DrawHLine(OP_TITLE_LINE_Y, 0, 320);
  }
  forgetDrawnRows();
  // The marks went under the background.
  for (GUI_COLOR& m : g_painted.marks) m = d.screenBackground;
  g_painted.marksValid = d.bodyDev > 0;
  if (g_opUi.touchList) OP_TouchListColors();
  if (d.bodyDev > 0) OP_GfxCopyToLcd(d.bodyDev);
}

}  // namespace opdisplay

// New colours cover the rows drawn on the body (the title among them): the text screen is
// drawn whole again with the next display update.
void OP_ApplyScreenColors() {
  fillScreenColors();
  g_opUi.textScreen.redrawState = 0;
  g_opUi.textScreen.request = 1;
}

void OP_ClearTopBar() {
  OpDisplayState& d = g_opUi.display;
  g_painted.topBarValid = g_painted.clockValid = false;
  {
    const Target target(d.topBarDev);
    fill(OP_ColorFromCode(OP_CC_TOPBAR_BG), 0, 0, 319, OP_TOPBAR_HEIGHT - 1);
  }
  if (OP_WinExists(d.topBar)) {
    OP_WinInvalidate(d.topBar);
  } else {
    topBarPaint();
  }
}

void OP_RedrawDisplay() {
  OP_ClearTopBar();
  fillScreenColors();
  g_opUi.textScreen.redrawState = 0;
  OP_ShowTextScreen(g_opUi.textScreen.type, 0);
}

// --- Per-cycle update ---------------------------------------------------------------------------

namespace {

// The clock field of the top bar, drawn when its text or colours changed since the device got
// them.
void drawClock(const char* text) {
  OpDisplayState& d = g_opUi.display;
  Painted& p = g_painted;
  const GUI_COLOR colors[2] = {OP_ColorFromCode(OP_CC_TOPBAR_BG), OP_ColorFromCode(OP_CC_TOPBAR_TEXT)};
  const bool kept = d.topBarDev > 0 && !g_repaintAll;
  if (kept && p.clockValid && std::memcmp(p.clock, text, sizeof p.clock) == 0 && p.clockColors[0] == colors[0] &&
      p.clockColors[1] == colors[1]) {
    // The drawing colours stay as the clock's drawing leaves them for what follows.
    GUI_SetColor(colors[1]);
    GUI_SetBkColor(colors[0]);
    return;
  }
  const Target target(d.topBarDev);
  const GUI_FONT* previousFont = GUI_SetFont(&GUI_FontProp22);
  fill(colors[0], OP_CLOCK_X, 0, OP_STATUS_ICON_X - 1, OP_TOPBAR_HEIGHT - 1);
  GUI_SetColor(colors[1]);
  GUI_SetBkColor(colors[0]);
  GUI_DispStringAt(text, OP_CLOCK_X + 4, OP_CLOCK_Y);
  GUI_SetFont(previousFont);
  std::memcpy(p.clock, text, sizeof p.clock);
  p.clockColors[0] = colors[0];
  p.clockColors[1] = colors[1];
  p.clockValid = kept;
}

}  // namespace

bool OP_ClockBlank() {
  return (OP_LinkDisplayState() > 3 || (g_opUi.display.uptimeFlag && OP_LinkClockSet() != 1)) &&
         OP_LinkServiceState() != 1;
}

void OP_UpdateDisplay() {
  OpDisplayState& d = g_opUi.display;
  OpTextScreen& s = g_opUi.textScreen;
  if (s.request) {
    s.request = 0;
    OP_ShowTextScreen(s.type, 0);
  }
  // Clock field.
  {
    char text[8];
    if (OP_ClockBlank()) {
      std::memcpy(text, "     ", 6);
    } else {
      int h = 0, m = 0;
      OP_LinkClock(&h, &m);
      h = h < 0 ? 0 : h > 99 ? 99 : h;
      m = m < 0 ? 0 : m > 99 ? 99 : m;
      text[0] = static_cast<char>('0' + h / 10);
      text[1] = static_cast<char>('0' + h % 10);
      text[2] = ':';
      text[3] = static_cast<char>('0' + m / 10);
      text[4] = static_cast<char>('0' + m % 10);
      text[5] = 0;
    }
    drawClock(text);
  }
  // Uptime.
  if (d.uptime > OP_UPTIME_LIMIT) {
    d.uptimeFlag = 1;
  } else {
    ++d.uptime;
  }
  // Redraw of the two page windows.
  d.heapFree = GUI_ALLOC_GetNumFreeBytes();
  d.heapUsedBlocks = static_cast<uint32_t>(GUI_ALLOC_GetNumUsedBlocks());
  d.heapPeak = GUI_ALLOC_GetMaxUsedBytes();
  if (OP_WinExists(d.topBar) || OP_WinExists(d.body)) {
    // A top bar that nothing else asked to redraw shows its device as it was; it goes out
    // again only when the device changed. Its picture steps as its paint would step it, here,
    // and it is painted only when its device changed since its last copy; a top bar covered
    // whole gets no paint (the window manager would send it none).
    g_painted.topBarRepeat = !g_repaintAll && !OP_WinIsInvalid(d.topBar);
    if (!g_painted.topBarRepeat || !OP_WinExists(d.topBar)) {
      OP_WinInvalidate(d.topBar);
    } else if (!WM_IsCovered(d.topBar)) {
      topBarStep();
      if (OP_GfxDeviceWrites(d.topBarDev) != g_painted.topBarCopied) {
        g_painted.topBarStepped = true;
        OP_WinInvalidate(d.topBar);
      }
    }
    // Of the body goes out what was written into its device since its last copy, besides
    // what anything else asks for (a window closed now or in the exec pass below).
    GUI_RECT written;
    if (g_repaintAll) {
      // The whole repaint draws every window anew: the page's, the lists, the dialogs and the
      // user page's objects, whether they changed or not.
      WM__InvalidateTree(WM_GetDesktopWindow());
    } else if (OP_GfxTakeWritten(d.bodyDev, &written)) {
      OP_WinInvalidateScreenRect(d.body, written);
    }
    if (g_opUi.touchList && g_opUi.overlay.nesting) OP_RepaintTouchDialogs();
    OP_UserViewStandAlone();
    OP_GfxExec();
    g_painted.topBarRepeat = false;
    g_painted.topBarStepped = false;
    return;
  }
  if (!g_opUi.display.directCreated) {
    g_opUi.display.directCreated = true;
    sendDirect(OP_TopBarProc, OP_MSG_CREATE);
    sendDirect(OP_BodyProc, OP_MSG_CREATE);
  }
  sendDirect(OP_TopBarProc, OP_MSG_PAINT);
  sendDirect(OP_BodyProc, OP_MSG_PAINT);
}

void OP_ClearDisplayCounters() {
  g_opUi.display.uptime = 0;
  g_opUi.display.uptimeFlag = 0;
}

void OP_QueueUiAreaWrite() {
  FW_QueueInternalEepromWrite(g_fwInternalEeprom + FW_IEE_PALETTES, FW_IEE_PALETTES, FW_IEE_PALETTE_BYTES);
}

void OP_OpenTouchList() {
  OP_CloseTouchList();
  g_opUi.touchList = FW_OpenTouchDialog();
  // The list is the menu screen's base: the touch dialogs open over it, also those opened
  // before the list was made anew.
  if (g_opUi.touchList) WM_BringToBottom(g_opUi.touchList);
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): nothing painted,
// no paint running, no whole repaint asked for (the windows, memory devices, indicators and
// status icon are the pages' record's, op_state.cpp).
const StateReset g_stateReset([] {
  RenewState(g_inPaint);
  RenewState(g_painted);
  RenewState(g_repaintAll);
});
}  // namespace
