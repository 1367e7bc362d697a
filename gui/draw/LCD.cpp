// LCD-level drawing: colour and draw-mode setters, primitives clipped to the context's clip
// rectangle, bitmaps, clearing, and the start of the display.
#include <algorithm>

#include "base/state_reset.h"
#include "gui/GUI_Private.h"

namespace {

GUI_CONTEXT& Ctx() { return *GUI_pContext; }

// An unchanged colour skips the conversion. A new colour goes through LCD_SetColorIndex, so under
// REV its index lands in the swapped slot.
void SetColorDefault(GUI_COLOR color) {
  if (color == Ctx().Color) return;
  Ctx().Color = color;
  LCD_SetColorIndex(LCD_Color2Index(color));
}
void SetBkColorDefault(GUI_COLOR color) {
  if (color == Ctx().BkColor) return;
  Ctx().BkColor = color;
  LCD_SetBkColorIndex(LCD_Color2Index(color));
}
// REV is kept by exchanging the two index slots whenever the flag flips. Take foreground 5 and
// background 0: entering REV makes *LCD_pColorIndex 0, and leaving it swaps back to 5. Returns the
// old mode for restoring.
int SetDrawModeDefault(int mode) {
  int old = Ctx().DrawMode;
  if ((old ^ mode) & GUI_DRAWMODE_REV) std::swap(*Ctx().LCD_pColorIndex, *Ctx().LCD_pBkColorIndex);
  Ctx().DrawMode = static_cast<uint8_t>(mode);
  return old;
}

bool Inside(int x, int y) {
  const GUI_RECT& c = Ctx().ClipRect;
  return x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
}

// Draws each source pixel as an xMag by yMag block through LCD_FillRect, which clips it. Rows
// whose whole block lies above or below the clip rectangle are skipped. The foreground index is
// overwritten per pixel and restored afterwards, so pTrans must not point at the context's own
// index slot.
void DrawMagnified(int x0, int y0, int xSize, int ySize, int xMag, int yMag, int bpp,
                   int bytesPerLine, const uint8_t* pData, int diff, const uint32_t* pTrans) {
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return;
  const GUI_RECT& c = Ctx().ClipRect;
  const uint32_t mask = (1u << bpp) - 1;
  const int perByte = 8 / bpp;
  const bool trans = Ctx().DrawMode & GUI_DRAWMODE_TRANS;
  uint32_t* pIndex = Ctx().LCD_pColorIndex;
  const uint32_t saved = *pIndex;
  for (int row = 0; row < ySize; ++row, pData += bytesPerLine) {
    int yTop = y0 + row * yMag;
    if (yTop + yMag - 1 < c.y0 || yTop > c.y1) continue;
    for (int k = 0; k < xSize; ++k) {
      int pos = diff + k;
      // Values are packed from the most significant bits. With bpp 2 (four per byte), pos 5 reads
      // byte 1 at shift 8 - 2*2 = 4.
      uint32_t v = (static_cast<uint32_t>(pData[pos / perByte]) >> (8 - bpp * (pos % perByte + 1))) & mask;
      // In transparent mode a zero value leaves the screen pixel untouched.
      if (v == 0 && trans) continue;
      *pIndex = pTrans ? pTrans[v] : v;
      int x = x0 + k * xMag;
      LCD_FillRect(x, yTop, x + xMag - 1, yTop + yMag - 1);
    }
  }
  *pIndex = saved;
}

}  // namespace

const LCD_SET_COLOR_API LCD_SetColorAPI_Default = {SetColorDefault, SetBkColorDefault, SetDrawModeDefault};
const LCD_SET_COLOR_API* LCD__pSetColorAPI = &LCD_SetColorAPI_Default;
LCD_DRAWBITMAP_FUNC* LCD__pfDrawBitmapOverride;

// All drawing goes to the head of the selected layer's device chain; a null head makes every
// primitive draw nothing.
GUI_DEVICE* LCD__GetTopDevice() { return GUI_DEVICE__GetHead(Ctx().SelLayer); }

const GUICC* LCD__GetpCC() {
  GUI_DEVICE* d = LCD__GetTopDevice();
  return d ? d->pColorConvAPI : nullptr;
}

// --- colours and modes ------------------------------------------------------------------
void LCD_SetColor(GUI_COLOR color) { SetColorDefault(color); }
void LCD_SetBkColor(GUI_COLOR color) { SetBkColorDefault(color); }

// Under REV the slots are exchanged, so the logical foreground index is kept in the background
// slot, and vice versa for LCD_SetBkColorIndex.
void LCD_SetColorIndex(uint32_t index) {
  if (Ctx().DrawMode & GUI_DRAWMODE_REV)
    *Ctx().LCD_pBkColorIndex = index;
  else
    *Ctx().LCD_pColorIndex = index;
}
void LCD_SetBkColorIndex(uint32_t index) {
  if (Ctx().DrawMode & GUI_DRAWMODE_REV)
    *Ctx().LCD_pColorIndex = index;
  else
    *Ctx().LCD_pBkColorIndex = index;
}
uint32_t LCD_GetColorIndex() { return *Ctx().LCD_pColorIndex; }
uint32_t LCD_GetBkColorIndex() { return *Ctx().LCD_pBkColorIndex; }
int LCD_SetDrawMode(int mode) { return SetDrawModeDefault(mode); }

// Without a device or colour converter, both directions of conversion give 0.
uint32_t LCD_Color2Index(GUI_COLOR color) {
  const GUICC* cc = LCD__GetpCC();
  return cc ? cc->pfColor2Index(color) : 0;
}
GUI_COLOR LCD_Index2Color(uint32_t index) {
  const GUICC* cc = LCD__GetpCC();
  return cc ? cc->pfIndex2Color(index) : 0;
}
// Uses the layer driver's converter directly, independent of the selected layer and of any memory
// device in front of it. A layer outside 0..GUI_NUM_LAYERS-1 gives 0.
GUI_COLOR LCD_Index2ColorEx(uint32_t index, int layer) {
  if (layer < 0 || layer >= GUI_NUM_LAYERS) return 0;
  GUI_DEVICE* d = GUI_DEVICE_GetDriver(layer);
  return d ? d->pColorConvAPI->pfIndex2Color(index) : 0;
}

// --- clipped primitives --------------------------------------------------------------------
void LCD_DrawPixel(int x, int y) {
  // The clip test is in screen coordinates. In XOR mode the device inverts the pixel instead of
  // writing the foreground index.
  if (!Inside(x, y)) return;
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (!d) return;
  if (Ctx().DrawMode & GUI_DRAWMODE_XOR)
    d->pDeviceAPI->pfXorPixel(d, x, y);
  else
    d->pDeviceAPI->pfSetPixelIndex(d, x, y, *Ctx().LCD_pColorIndex);
}

void LCD_SetPixelIndex(int x, int y, uint32_t index) {
  if (!Inside(x, y)) return;
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (d) d->pDeviceAPI->pfSetPixelIndex(d, x, y, index);
}

// The line is trimmed to the clip rectangle at both ends and dropped if nothing is left.
void LCD_DrawHLine(int x0, int y, int x1) {
  const GUI_RECT& c = Ctx().ClipRect;
  if (y < c.y0 || y > c.y1) return;
  x0 = std::max<int>(x0, c.x0);
  x1 = std::min<int>(x1, c.x1);
  if (x0 > x1) return;
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (d) d->pDeviceAPI->pfDrawHLine(d, x0, y, x1);
}

void LCD_DrawVLine(int x, int y0, int y1) {
  const GUI_RECT& c = Ctx().ClipRect;
  if (x < c.x0 || x > c.x1) return;
  y0 = std::max<int>(y0, c.y0);
  y1 = std::min<int>(y1, c.y1);
  if (y0 > y1) return;
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (d) d->pDeviceAPI->pfDrawVLine(d, x, y0, y1);
}

void LCD_FillRect(int x0, int y0, int x1, int y1) {
  const GUI_RECT& c = Ctx().ClipRect;
  x0 = std::max<int>(x0, c.x0);
  y0 = std::max<int>(y0, c.y0);
  x1 = std::min<int>(x1, c.x1);
  y1 = std::min<int>(y1, c.y1);
  if (x0 > x1 || y0 > y1) return;
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (d) d->pDeviceAPI->pfFillRect(d, x0, y0, x1, y1);
}

// Without a device, the clip rectangle keeps its previous value.
void LCD_SetClipRectMax() {
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (d) d->pDeviceAPI->pfGetRect(d, &Ctx().ClipRect);
}

// Null means the whole device. Otherwise the clip rectangle becomes the intersection of pRect and
// the device rectangle, and it can end up empty.
void LCD_SetClipRectEx(const GUI_RECT* pRect) {
  if (!pRect) {
    LCD_SetClipRectMax();
    return;
  }
  GUI_RECT max{};
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (d) d->pDeviceAPI->pfGetRect(d, &max);
  GUI_RECT& c = Ctx().ClipRect;
  c.x0 = std::max(pRect->x0, max.x0);
  c.y0 = std::max(pRect->y0, max.y0);
  c.x1 = std::min(pRect->x1, max.x1);
  c.y1 = std::min(pRect->y1, max.y1);
}

void LCD_DrawBitmap(int x0, int y0, int xSize, int ySize, int xMag, int yMag, int bpp,
                    int bytesPerLine, const uint8_t* pData, const uint32_t* pTrans) {
  LCD_DrawBitmapEx(x0, y0, xSize, ySize, xMag, yMag, bpp, bytesPerLine, pData, 0, pTrans);
}

// x0 is the x of the bitmap's first pixel, which is pixel `diff` of the first data byte.
void LCD_DrawBitmapEx(int x0, int y0, int xSize, int ySize, int xMag, int yMag, int bpp,
                      int bytesPerLine, const uint8_t* pData, int diff, const uint32_t* pTrans) {
  // An installed override (GUI_SetRotation sets one) takes every bitmap before any validation or
  // clipping.
  if (LCD__pfDrawBitmapOverride) {
    LCD__pfDrawBitmapOverride(x0, y0, xSize, ySize, xMag, yMag, bpp, bytesPerLine, pData, diff, pTrans);
    return;
  }
  if (!pData || xSize <= 0 || ySize <= 0) return;
  // Magnified bitmaps take the per-pixel block path, which clips on its own.
  if (xMag != 1 || yMag != 1) {
    DrawMagnified(x0, y0, xSize, ySize, xMag, yMag, bpp, bytesPerLine, pData, diff, pTrans);
    return;
  }
  const GUI_RECT& c = Ctx().ClipRect;
  // Rows above the clip rectangle are dropped by advancing the data by whole lines.
  if (y0 < c.y0) {
    int skip = c.y0 - y0;
    if (skip >= ySize) return;
    ySize -= skip;
    y0 = c.y0;
    pData += static_cast<ptrdiff_t>(skip) * bytesPerLine;
  }
  if (y0 + ySize - 1 > c.y1) ySize = c.y1 - y0 + 1;
  if (x0 + xSize - 1 > c.x1) xSize = c.x1 - x0 + 1;
  if (ySize <= 0 || xSize <= 0) return;
  // t counts the pixels cut off at the left edge. If the whole remaining width is cut, nothing is
  // drawn.
  int t = c.x0 > x0 ? c.x0 - x0 : 0;
  if (t >= xSize) return;
  int xDev;                        // x of the first pixel of the first data byte
  switch (bpp) {
    case 1:
    case 2:
    // The left cut becomes whole bytes plus a pixel offset. xDev is where the first pixel of the
    // new first byte would sit. Example: bpp 1, diff 3, t 10 gives pos 13, so pData advances 1
    // byte, diff becomes 5 and xDev = x0 + 5, putting pixel 5 of that byte at x0 + 10.
    case 4: {
      int perByte = 8 / bpp;
      int pos = diff + t;
      pData += pos / perByte;
      diff = pos % perByte;
      xDev = x0 + t - diff;
      break;
    }
    case 8:
      pData += t;
      xDev = x0 + t;
      diff = 0;
      break;
    case 16:
      pData += 2 * t;
      xDev = x0 + t;
      diff = 0;
      break;
    // 24-bit data is stepped as four bytes per pixel, the same as 32-bit.
    case 24:
    case 32:
      pData += 4 * t;
      xDev = x0 + t;
      diff = 0;
      break;
    default:
      return;
  }
  xSize -= t;
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (d) d->pDeviceAPI->pfDrawBitmap(d, xDev, y0, xSize, ySize, bpp, bytesPerLine, pData, diff, pTrans);
}

// Bounds are checked against the device rectangle, not the clip rectangle, so clipped-away pixels
// can still be read. Points off the device read as 0.
uint32_t LCD_GetPixelIndex(int x, int y) {
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (!d) return 0;
  GUI_RECT r;
  d->pDeviceAPI->pfGetRect(d, &r);
  if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1) return 0;
  return d->pDeviceAPI->pfGetPixelIndex(d, x, y);
}

const LCD_API_LINE_PIXEL LCD_APIListClipped = {LCD_DrawHLine, LCD_DrawPixel};

// --- window-level operations -------------------------------------------------------------
void GUI_ClearRect(int x0, int y0, int x1, int y1) {
  GUI_LockGuard lock;
  // REV makes the fill paint the background colour. Coordinates move to screen space and are
  // clamped to int16_t, so large arguments such as GUI_Clear's cannot wrap.
  int oldMode = LCD__pSetColorAPI->pfSetDrawMode(GUI_DRAWMODE_REV);
  GUI_RECT r{static_cast<int16_t>(std::clamp(x0 + Ctx().xOff, -32768, 32767)),
             static_cast<int16_t>(std::clamp(y0 + Ctx().yOff, -32768, 32767)),
             static_cast<int16_t>(std::clamp(x1 + Ctx().xOff, -32768, 32767)),
             static_cast<int16_t>(std::clamp(y1 + Ctx().yOff, -32768, 32767))};
  // The fill is repeated for each rectangle the window manager's iteration yields; if the start
  // reports none, nothing is drawn.
  if (WM__IterateStart(&r)) {
    do {
      LCD_FillRect(r.x0, r.y0, r.x1, r.y1);
    } while (WM__IterateNext());
  }
  LCD__pSetColorAPI->pfSetDrawMode(oldMode);
}

void GUI_ClearRectEx(const GUI_RECT* pRect) {
  if (pRect) GUI_ClearRect(pRect->x0, pRect->y0, pRect->x1, pRect->y1);
}

void GUI_Clear() {
  GUI_LockGuard lock;
  // Resets the text position, then clears a range larger than any display; the fill clips it to
  // what is drawable.
  GUI_GotoXY(0, 0);
  GUI_ClearRect(-16383, -16383, 16383, 16383);
}

// Clipping up front keeps the loops inside the clip rectangle; an empty overlap runs no
// iterations. Each pixel goes index to colour, has its 24 colour bits flipped with ^0x00FFFFFF,
// then goes back to an index on the device.
void GUI_InvertRect(int x0, int y0, int x1, int y1) {
  GUI_LockGuard lock;
  x0 += Ctx().xOff;
  x1 += Ctx().xOff;
  y0 += Ctx().yOff;
  y1 += Ctx().yOff;
  // Pixels outside the clip rectangle are not written: only the overlap is walked.
  const GUI_RECT& c = Ctx().ClipRect;
  x0 = std::max<int>(x0, c.x0);
  y0 = std::max<int>(y0, c.y0);
  x1 = std::min<int>(x1, c.x1);
  y1 = std::min<int>(y1, c.y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      LCD_SetPixelIndex(x, y, LCD_Color2Index(LCD_Index2Color(LCD_GetPixelIndex(x, y)) ^ 0x00FFFFFFu));
}

// Window coordinates become screen coordinates before the device read.
uint32_t GUI_GetPixelIndex(int x, int y) {
  GUI_LockGuard lock;
  return LCD_GetPixelIndex(x + Ctx().xOff, y + Ctx().yOff);
}

// --- start of the display ----------------------------------------------------------------------
int LCD_Init() {
  // Returns 0 on success. A failing palette setup returns 1 immediately, and the drivers' own init
  // results are ORed together.
  LCD_SetClipRectMax();
  if (LCD_InitPalConv()) return 1;
  int r = 0;
  for (int layer = 0; layer < GUI_NUM_LAYERS; ++layer) {
    GUI_DEVICE* d = GUI_DEVICE_GetDriver(layer);
    if (!d) continue;
    GUI_DEVICE* dev = d;
    // The init function is fetched through the driver's device-function lookup, which receives dev
    // by address, and it is called on dev.
    auto* init = reinterpret_cast<int (*)(GUI_DEVICE*)>(d->pDeviceAPI->pfGetDevFunc(&dev, LCD_DEVFUNC_INIT));
    if (init) r |= init(dev);
  }
  // Only when every driver started are the LUTs loaded. Then, if a default background colour is
  // set, each present layer from the highest down to 0 is filled with background and switched on.
  if (r == 0) {
    LCD_InitLUT();
    if (GUI_GetDefaultBkColor() != GUI_INVALID_COLOR) {
      for (int layer = GUI_NUM_LAYERS - 1; layer >= 0; --layer) {
        if (!GUI_DEVICE_GetDriver(layer)) continue;
        Ctx().SelLayer = static_cast<uint8_t>(layer);
        LCD_SetClipRectMax();
        LCD_SetDrawMode(GUI_DRAWMODE_REV);
        // 0x3FFF reaches past any display size; LCD_FillRect clips it to the layer's device
        // rectangle.
        LCD_FillRect(0, 0, 0x3FFF, 0x3FFF);
        LCD_SetDrawMode(0);
        LCD_OnEx(layer);
      }
    }
  }
  // Whatever layer the loop ended on, layer 0 is left selected with its full device clip.
  Ctx().SelLayer = 0;
  LCD_SetClipRectMax();
  return r;
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the default
// colour calls, no bitmap override.
const StateReset g_stateReset([] {
  // Clears any bitmap override left behind, such as one from an unfinished rotation.
  RenewState(LCD__pfDrawBitmapOverride);
  LCD__pSetColorAPI = &LCD_SetColorAPI_Default;
});
}  // namespace
