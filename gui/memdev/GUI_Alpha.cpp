// Alpha colours (colours with a transparency byte drawn through the user-alpha device) and the
// alpha write of a 32-bit memory device into the current target.
#include <algorithm>
#include <cstring>

#include "base/state_reset.h"
#include "gui/memdev/GUI_Memdev.h"

namespace {

GUI_CONTEXT& Ctx() { return *GUI_pContext; }

// --- alpha colours ------------------------------------------------------------------------------
struct AlphaState {
  // Set while kAlphaColorAPI is installed as LCD__pSetColorAPI; the other functions test it before
  // they touch the colour API.
  bool enabled;
  // The colour API that GUI_EnableAlpha replaced. Every colour call is forwarded to it with the
  // transparency byte cleared, and it is put back on disable or exit.
  const LCD_SET_COLOR_API* pSaved;
  // Full colours, transparency byte included. A change of the REV draw mode swaps them, so color
  // always holds the colour that is drawn as foreground.
  GUI_COLOR color, bkColor;
  // The user alpha set through GUI_SetUserAlphaEx, kept in 0..255.
  unsigned globalAlpha;
  unsigned savedGlobalAlpha;
  // The last value passed to GUI__SetUserAlpha. Evaluate compares against it, so the call is made
  // only when the value changes.
  unsigned applied;
  // Created the first time it is needed. It is then linked and unlinked as colours change, and
  // deleted only by ExitAlpha.
  GUI_DEVICE* pDevice;
} g_alpha;

// Declared ahead so that the exit record below can name it.
void ExitAlpha();
GUI_REGISTER_EXIT g_exitAlpha = {nullptr, ExitAlpha};
// Puts the colour API back only if alpha was on, deletes the device, clears all state and restores
// the full alpha mask.
void ExitAlpha() {
  if (g_alpha.enabled) LCD__pSetColorAPI = g_alpha.pSaved;
  GUI_DEVICE_Delete(g_alpha.pDevice);
  g_alpha = AlphaState{};
  GUI_SetAlphaMask(0xFFFFFFFFu);
}

void Evaluate();

// The alpha device passes everything on to the device below it, except 1-bit pictures drawn
// in the context's two colours: their background pixels are drawn a second time with the
// background colour and its own transparency.
void ADrawBitmap(GUI_DEVICE* d, int x0, int y0, int xSize, int ySize, int bpp, int bytesPerLine,
                 const uint8_t* pData, int diff, const uint32_t* pTrans) {
  GUI_DEVICE* n = d->pNext;
  if (!n) return;
  GUI_CONTEXT& c = Ctx();
  // A 1-bit picture counts as two-coloured only when bit 0 maps to the background index and bit 1
  // to the foreground index.
  bool twoColours = bpp == 1 && pTrans && pTrans[0] == *c.LCD_pBkColorIndex && pTrans[1] == *c.LCD_pColorIndex;
  // XOR and TRANS modes, and rows wider than the 512-byte line buffer, go straight through. For
  // example, diff 3 with xSize 4094 needs 4097 bits and passes through, while xSize 4093 fits
  // exactly.
  if (!twoColours || (c.DrawMode & (GUI_DRAWMODE_XOR | GUI_DRAWMODE_TRANS)) || diff + xSize > 8 * 512) {
    n->pDeviceAPI->pfDrawBitmap(n, x0, y0, xSize, ySize, bpp, bytesPerLine, pData, diff, pTrans);
    return;
  }
  uint8_t savedMode = c.DrawMode;
  // With TRANS set, the first pass draws only the 1 bits, which are the foreground pixels, using
  // the foreground's alpha.
  c.DrawMode = static_cast<uint8_t>(savedMode | GUI_DRAWMODE_TRANS);
  n->pDeviceAPI->pfDrawBitmap(n, x0, y0, xSize, ySize, 1, bytesPerLine, pData, diff, pTrans);
  // After the swap, Evaluate works out the alpha from the background colour for the second pass.
  std::swap(g_alpha.color, g_alpha.bkColor);
  Evaluate();
  // With the bits inverted, a 1 bit now marks a background pixel and is mapped to the background
  // index.
  const uint32_t inverted[2] = {pTrans[1], pTrans[0]};
  uint8_t line[512];
  // Counts the leading diff bits as well. For example, diff 3 with xSize 10 is 13 bits, which
  // takes 2 bytes.
  int bytes = (diff + xSize + 7) / 8;
  for (int i = 0; i < ySize; ++i) {
    const uint8_t* src = pData + static_cast<ptrdiff_t>(i) * bytesPerLine;
    for (int k = 0; k < bytes; ++k) line[k] = static_cast<uint8_t>(~src[k]);
    GUI_DEVICE* below = d->pNext;   // the user-alpha device may have been linked in between
    below->pDeviceAPI->pfDrawBitmap(below, x0, y0 + i, xSize, 1, 1, bytes, line, diff, inverted);
  }
  // Swapped back and evaluated again so that later drawing uses the foreground alpha. The draw
  // mode is restored last.
  std::swap(g_alpha.color, g_alpha.bkColor);
  Evaluate();
  c.DrawMode = savedMode;
}

// Only DrawBitmap is intercepted; every other operation is passed to the next device.
const GUI_DEVICE_API kAlphaAPI = {
    DEVICE_CLASS_ALPHA,
    ADrawBitmap,
    GUI_DEVICE__PassDrawHLine,
    GUI_DEVICE__PassDrawVLine,
    GUI_DEVICE__PassFillRect,
    GUI_DEVICE__PassGetPixelIndex,
    GUI_DEVICE__PassSetPixelIndex,
    GUI_DEVICE__PassXorPixel,
    GUI_DEVICE__PassSetOrg,
    GUI_DEVICE__PassGetDevFunc,
    GUI_DEVICE__PassGetDevProp,
    GUI_DEVICE__PassGetDevData,
    GUI_DEVICE__PassGetRect,
};

// Links the alpha device while a colour is not opaque and hands the combined alpha on.
void Evaluate() {
  int layer = Ctx().SelLayer;
  // A non-zero top byte in either colour means that colour is transparent, so the device must be
  // linked.
  bool translucent = (g_alpha.color >> 24) || (g_alpha.bkColor >> 24);
  GUI_DEVICE* linked = GUI_DEVICE_GetpDevice(layer, DEVICE_CLASS_ALPHA);
  if (translucent && !linked) {
    // Made once and reused on every later link. If creation fails, the colours are still handled,
    // but without the device.
    if (!g_alpha.pDevice) g_alpha.pDevice = GUI_DEVICE_Create(&kAlphaAPI, nullptr, 0, layer);
    if (g_alpha.pDevice) {
      g_alpha.pDevice->LayerIndex = layer;
      GUI_DEVICE_Link(g_alpha.pDevice);
    }
  } else if (!translucent && linked) {
    GUI_DEVICE_Unlink(linked);
  }
  unsigned c = g_alpha.color >> 24;
  // Combines the colour's alpha with the user alpha. For example, c=128 and global 64 give 128 +
  // 127*64/255 = 128 + 31 = 159. With c=255 the result is always 255.
  unsigned a = c + (255 - c) * g_alpha.globalAlpha / 255;
  if (a != g_alpha.applied) {
    g_alpha.applied = a;
    GUI__SetUserAlpha(a);
  }
}

void AlphaSetColor(GUI_COLOR color) {
  // Under REV the requested foreground is the one drawn as background, so it is stored in bkColor.
  if (Ctx().DrawMode & GUI_DRAWMODE_REV)
    g_alpha.bkColor = color;
  else
    g_alpha.color = color;
  Evaluate();
  // Evaluate runs first so the device is linked before the lower API sees the colour, which is
  // passed on with its transparency byte stripped.
  g_alpha.pSaved->pfSetColor(color & 0x00FFFFFFu);
}
void AlphaSetBkColor(GUI_COLOR color) {
  if (Ctx().DrawMode & GUI_DRAWMODE_REV)
    g_alpha.color = color;
  else
    g_alpha.bkColor = color;
  Evaluate();
  g_alpha.pSaved->pfSetBkColor(color & 0x00FFFFFFu);
}
int AlphaSetDrawMode(int mode) {
  // Compares against the context's mode before the lower API changes it, and swaps only when the
  // REV bit flips.
  if ((Ctx().DrawMode ^ mode) & GUI_DRAWMODE_REV) std::swap(g_alpha.color, g_alpha.bkColor);
  Evaluate();
  return g_alpha.pSaved->pfSetDrawMode(mode);
}
const LCD_SET_COLOR_API kAlphaColorAPI = {AlphaSetColor, AlphaSetBkColor, AlphaSetDrawMode};

}  // namespace

// Returns the previous state as 1 or 0. A call that asks for the current state changes nothing.
unsigned GUI_EnableAlpha(unsigned onOff) {
  GUI_LockGuard lock;
  unsigned old = g_alpha.enabled ? 1 : 0;
  if (onOff && !g_alpha.enabled) {
    GUI__AddExitHook(&g_exitAlpha);
    g_alpha.pSaved = LCD__pSetColorAPI;
    // The user alpha at enable time is put back on disable.
    g_alpha.savedGlobalAlpha = g_alpha.globalAlpha;
    // An invalid colour starts as 0 instead.
    g_alpha.color = Ctx().Color == GUI_INVALID_COLOR ? 0 : Ctx().Color;
    g_alpha.bkColor = Ctx().BkColor == GUI_INVALID_COLOR ? 0 : Ctx().BkColor;
    LCD__pSetColorAPI = &kAlphaColorAPI;
    g_alpha.enabled = true;
    GUI_SetAlphaMask(0x00FFFFFFu);
  } else if (!onOff && g_alpha.enabled) {
    LCD__pSetColorAPI = g_alpha.pSaved;
    g_alpha.enabled = false;
    g_alpha.globalAlpha = g_alpha.savedGlobalAlpha;
    g_alpha.color &= 0x00FFFFFFu;
    g_alpha.bkColor &= 0x00FFFFFFu;
    // The device is unlinked from the selected layer but kept for reuse.
    if (GUI_DEVICE* d = GUI_DEVICE_GetpDevice(Ctx().SelLayer, DEVICE_CLASS_ALPHA)) GUI_DEVICE_Unlink(d);
    if (g_alpha.applied) {
      g_alpha.applied = 0;
      GUI__SetUserAlpha(0);
    }
    GUI_SetAlphaMask(0xFFFFFFFFu);
  }
  return old;
}

// Returns the previous value, and also stores it in pOld when given. Only the low 8 bits are kept,
// so 0x1FF becomes 0xFF. While alpha is off, the value is only stored and takes effect on the next
// Evaluate.
unsigned GUI_SetUserAlphaEx(unsigned* pOld, unsigned alpha) {
  GUI_LockGuard lock;
  unsigned old = g_alpha.globalAlpha;
  if (pOld) *pOld = old;
  g_alpha.globalAlpha = alpha & 0xFF;
  if (g_alpha.enabled) Evaluate();
  return old;
}
// Pairs with the pOld of GUI_SetUserAlphaEx. A null pointer is ignored.
void GUI_RestoreUserAlpha(const unsigned* pOld) {
  if (!pOld) return;
  GUI_SetUserAlphaEx(nullptr, *pOld);
}

// --- alpha write of a 32-bit device --------------------------------------------------------------
void GUI_MEMDEV__WriteToActiveAlpha(GUI_MEMDEV_Handle h, int x, int y, const GUICC* pCC) {
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  // Only 32-bit devices are written this way; anything else returns without drawing.
  if (!p || !pCC || p->BitsPerPixel != 32) return;
  int n = 0;
  uint32_t* buf = GUI__GetLineBuffer(2, &n);
  if (!buf) {
    GUI_DebugErrorOut("GUIDEV_WriteToActiveAlpha:\nNo memory available in GUI_MEMDEV__WriteToActiveAlpha()");
    return;
  }
  // The pointer is fetched again after the line buffer is obtained, the same order the copy
  // function keeps around its allocation.
  p = GUI_MEMDEV__h2p(h);
  GUI_DEVICE* top = LCD__GetTopDevice();
  int bpp = top ? top->pDeviceAPI->pfGetDevProp(top, LCD_DEVCAP_BITSPERPIXEL) : 16;
  // Depths above 23 are drawn as 32 and depth 3 as 8. For example, 24 becomes 32.
  if (bpp > 23) bpp = 32;
  if (bpp == 3) bpp = 8;
  const GUI_RECT& c = Ctx().ClipRect;
  // The device columns inside the clip. With x=10, clip x 0..99 and XSize 200, the range is k0=0,
  // k1=90.
  int k0 = std::max(0, c.x0 - x), k1 = std::min<int>(p->XSize, c.x1 - x + 1);
  int i0 = std::max(0, c.y0 - y), i1 = std::min<int>(p->YSize, c.y1 - y + 1);
  for (int i = i0; i < i1; ++i) {
    const uint8_t* line = GUI_MEMDEV__Pixels(p) + static_cast<ptrdiff_t>(i) * p->BytesPerLine;
    // Works in chunks of at most n pixels, the length of the line buffer.
    for (int k = k0; k < k1; k += n) {
      int m = std::min(n, k1 - k);
      for (int j = 0; j < m; ++j) {
        uint32_t v;
        std::memcpy(&v, line + 4 * (k + j), 4);
        // The pixel already on the target is read back and converted to a colour, to serve as the
        // background of the blend.
        GUI_COLOR bg = pCC->pfIndex2Color(LCD_GetPixelIndex(x + k + j, y + i));
        // Below 32 bits the blend's top byte is cleared before conversion to an index.
        buf[j] = pCC->pfColor2Index(GUI__AlphaBlend(v, bg) & (bpp == 32 ? 0xFFFFFFFFu : 0x00FFFFFFu));
      }
      GUI__DrawIndexLine(x + k, y + i, m, buf, bpp);
    }
  }
}

void GUI_MEMDEV_WriteToActiveAt(GUI_MEMDEV_Handle h, int x, int y) {
  GUI_LockGuard lock;
  GUI_MEMDEV__WriteToActiveAlpha(h, x, y, LCD__GetpCC());
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no alpha state.
const StateReset g_stateReset([] {
  // The exit record's link is cleared as well, so that a later enable can hook it in again.
  RenewState(g_alpha);
  g_exitAlpha.pNext = nullptr;
});
}  // namespace
