// The simulation display driver: the class-0 device at the bottom of a layer's chain. Every
// pixel goes into the emulated LCD memory through the LCD memory hooks; fills and bitmap rows
// take the bulk row paths, one hook call per row.
#include <cstring>
#include <new>

#include "base/state_reset.h"
#include "gui/GUI_Private.h"

namespace {

struct DriverContext {
  int32_t yOffset;                 // start row of the buffer drawn into
  int32_t xSize, ySize;
  int32_t vxSize, vySize;
  int32_t xPos, yPos;
  int32_t bufferValue;
  int32_t vramAddr;
  int32_t numBuffers;              // frame buffers of the layer, told by its multi-buffering
  int32_t numLUT;
  uint32_t lut[256];
};

const GUI_LCD_MEMORY_HOOKS kNoHooks = {};
const GUI_LCD_MEMORY_HOOKS* g_pHooks = &kNoHooks;

constexpr int kRowChunk = 512;
uint32_t g_row[kRowChunk];         // one row of translated indices for the bulk path

DriverContext* Data(GUI_DEVICE* d) { return static_cast<DriverContext*>(d->pContext); }

// The device data are made by the first optional function that runs.
DriverContext* MakeData(GUI_DEVICE* d) {
  if (d->pContext) return Data(d);
  void* p = GUI_ALLOC_GetFixedBlock(sizeof(DriverContext));
  if (!p) return nullptr;
  auto* c = new (p) DriverContext{};
  int bpp = LCD__GetBPP(d->pColorConvAPI->pfGetIndexMask());
  c->numLUT = bpp <= 23 ? (1 << bpp) : 0;
  c->numBuffers = 1;
  d->pContext = c;
  return c;
}

void SetPixel(GUI_DEVICE* d, int x, int y, uint32_t index) {
  if (g_pHooks->pfSetPixelIndex) g_pHooks->pfSetPixelIndex(x, y + Data(d)->yOffset, index, d->LayerIndex);
}
uint32_t GetPixel(GUI_DEVICE* d, int x, int y) {
  return g_pHooks->pfGetPixelIndex ? g_pHooks->pfGetPixelIndex(x, y + Data(d)->yOffset, d->LayerIndex) : 0;
}

// --- the twelve operations -----------------------------------------------------------------
void XorPixel(GUI_DEVICE* d, int x, int y) {
  if (!Data(d)) return;
  SetPixel(d, x, y, GetPixel(d, x, y) ^ d->pColorConvAPI->pfGetIndexMask());
}

void SetPixelIndex(GUI_DEVICE* d, int x, int y, uint32_t index) {
  if (Data(d)) SetPixel(d, x, y, index);
}

uint32_t GetPixelIndex(GUI_DEVICE* d, int x, int y) { return Data(d) ? GetPixel(d, x, y) : 0; }

void DrawHLine(GUI_DEVICE* d, int x0, int y, int x1) {
  if (!Data(d) || x1 < x0) return;
  if (GUI_pContext->DrawMode & GUI_DRAWMODE_XOR) {
    for (int x = x0; x <= x1; ++x) XorPixel(d, x, y);
  } else if (g_pHooks->pfFillRow) {
    g_pHooks->pfFillRow(x0, x1, y + Data(d)->yOffset, *GUI_pContext->LCD_pColorIndex, d->LayerIndex);
  }
}

void DrawVLine(GUI_DEVICE* d, int x, int y0, int y1) {
  if (!Data(d)) return;
  bool xorMode = GUI_pContext->DrawMode & GUI_DRAWMODE_XOR;
  uint32_t index = *GUI_pContext->LCD_pColorIndex;
  // A line of one colour: a rectangle one pixel wide.
  if (!xorMode && g_pHooks->pfFillRect) {
    if (y1 >= y0) g_pHooks->pfFillRect(x, y0 + Data(d)->yOffset, x, y1 + Data(d)->yOffset, index, d->LayerIndex);
    return;
  }
  for (int y = y0; y <= y1; ++y) {
    if (xorMode)
      XorPixel(d, x, y);
    else
      SetPixel(d, x, y, index);
  }
}

void FillRect(GUI_DEVICE* d, int x0, int y0, int x1, int y1) {
  if (Data(d) && !(GUI_pContext->DrawMode & GUI_DRAWMODE_XOR) && g_pHooks->pfFillRect) {
    if (x1 >= x0 && y1 >= y0) {
      g_pHooks->pfFillRect(x0, y0 + Data(d)->yOffset, x1, y1 + Data(d)->yOffset, *GUI_pContext->LCD_pColorIndex,
                           d->LayerIndex);
    }
    return;
  }
  for (int y = y0; y <= y1; ++y) DrawHLine(d, x0, y, x1);
}

// Writes n translated indices of one row through the bulk path.
void FlushRow(GUI_DEVICE* d, int x, int y, int n) {
  if (g_pHooks->pfWriteRow32)
    g_pHooks->pfWriteRow32(x, y + Data(d)->yOffset, n, g_row, d->LayerIndex);
  else
    for (int i = 0; i < n; ++i) SetPixel(d, x + i, y, g_row[i]);
}

// Pixel `pos` of a row of 1, 2, 4 or 8 bits per pixel, most significant bits first.
template <int BPP>
uint32_t PixelValue(const uint8_t* p, int pos) {
  if constexpr (BPP == 8) {
    return p[pos];
  } else {
    constexpr int kPerByteLog = BPP == 1 ? 3 : BPP == 2 ? 2 : 1;
    constexpr int kMask = (1 << kPerByteLog) - 1;
    return (static_cast<uint32_t>(p[pos >> kPerByteLog]) >> (8 - BPP * ((pos & kMask) + 1))) & ((1u << BPP) - 1);
  }
}

// A 1-bit bitmap in transparent mode (a glyph): its rows go out as masks in the foreground
// index, up to 64 rows a call. False when it is wider than the fast path takes.
bool DrawMono(GUI_DEVICE* d, int x0, int y0, int xSize, int ySize, int bytesPerLine, const uint8_t* p, int diff,
              uint32_t index) {
  if (!g_pHooks->pfFillMask || xSize < 1 || xSize > 64) return false;
  uint64_t rows[64];
  for (int done = 0; done < ySize;) {
    const int n = ySize - done < 64 ? ySize - done : 64;
    for (int i = 0; i < n; ++i) GUI__Bits1Row(p + static_cast<ptrdiff_t>(done + i) * bytesPerLine, diff, xSize, &rows[i]);
    g_pHooks->pfFillMask(x0, y0 + done + Data(d)->yOffset, xSize, n, rows, index, d->LayerIndex);
    done += n;
  }
  return true;
}

// One row of 1, 2, 4 or 8 bits per pixel, starting with pixel `diff` of the data. The
// translated indices go out through the bulk path: the whole row, or in transparent mode
// each run of opaque pixels.
template <int BPP>
void DrawRowIndexed(GUI_DEVICE* d, int x0, int y, int xSize, const uint8_t* p, int diff, const uint32_t* pTrans,
                    int mode) {
  auto translate = [pTrans](uint32_t v) { return pTrans ? pTrans[v] : v; };
  if (mode & GUI_DRAWMODE_XOR) {
    if constexpr (BPP == 1) {      // only 1-bit bitmaps draw in XOR mode
      for (int k = 0; k < xSize; ++k)
        if (PixelValue<1>(p, diff + k)) XorPixel(d, x0 + k, y);
    }
    return;
  }
  if (mode & GUI_DRAWMODE_TRANS) {
    int n = 0, start = 0;
    for (int k = 0; k < xSize; ++k) {
      uint32_t v = PixelValue<BPP>(p, diff + k);
      if (v && n < kRowChunk) {
        if (n == 0) start = k;
        g_row[n++] = translate(v);
        continue;
      }
      if (n) FlushRow(d, x0 + start, y, n);
      n = 0;
      if (v) {
        start = k;
        g_row[n++] = translate(v);
      }
    }
    if (n) FlushRow(d, x0 + start, y, n);
    return;
  }
  for (int k = 0; k < xSize; k += kRowChunk) {
    int n = xSize - k < kRowChunk ? xSize - k : kRowChunk;
    for (int i = 0; i < n; ++i) g_row[i] = translate(PixelValue<BPP>(p, diff + k + i));
    FlushRow(d, x0 + k, y, n);
  }
}

uint16_t Index16(const uint8_t* p, int k) {
  uint16_t v;
  std::memcpy(&v, p + 2 * k, 2);
  return v;
}

// A row of 16-bit indices; in transparent mode each run of non-zero indices goes out alone.
void DrawRow16(GUI_DEVICE* d, int x0, int y, int xSize, const uint8_t* p, int mode) {
  if (mode & GUI_DRAWMODE_TRANS) {
    for (int k = 0; k < xSize;) {
      if (!Index16(p, k)) {
        ++k;
        continue;
      }
      int end = k + 1;
      while (end < xSize && Index16(p, end)) ++end;
      if (g_pHooks->pfWriteRow16)
        g_pHooks->pfWriteRow16(x0 + k, y + Data(d)->yOffset, end - k, p + 2 * k, d->LayerIndex);
      else
        for (int i = k; i < end; ++i) SetPixel(d, x0 + i, y, Index16(p, i));
      k = end;
    }
    return;
  }
  if (g_pHooks->pfWriteRow16) {
    g_pHooks->pfWriteRow16(x0, y + Data(d)->yOffset, xSize, p, d->LayerIndex);
    return;
  }
  for (int k = 0; k < xSize; ++k) SetPixel(d, x0 + k, y, Index16(p, k));
}

void DrawRow32(GUI_DEVICE* d, int x0, int y, int xSize, const uint8_t* p) {
  for (int k = 0; k < xSize; k += kRowChunk) {
    int n = xSize - k < kRowChunk ? xSize - k : kRowChunk;
    std::memcpy(g_row, p + 4 * k, static_cast<size_t>(n) * 4);
    FlushRow(d, x0 + k, y, n);
  }
}

void DrawBitmap(GUI_DEVICE* d, int x0, int y0, int xSize, int ySize, int bpp, int bytesPerLine,
                const uint8_t* pData, int diff, const uint32_t* pTrans) {
  if (!Data(d) || xSize <= 0 || ySize <= 0 || !pData) return;
  int mode = GUI_pContext->DrawMode;
  if (bpp == 1 && (mode & (GUI_DRAWMODE_XOR | GUI_DRAWMODE_TRANS)) == GUI_DRAWMODE_TRANS &&
      DrawMono(d, x0 + diff, y0, xSize, ySize, bytesPerLine, pData, diff, pTrans ? pTrans[1] : 1)) {
    return;
  }
  // Rows of 16-bit indices drawn whole go out in one call.
  if (bpp == 16 && !(mode & GUI_DRAWMODE_TRANS) && g_pHooks->pfWriteRect16) {
    g_pHooks->pfWriteRect16(x0, y0 + Data(d)->yOffset, xSize, ySize, pData, bytesPerLine, d->LayerIndex);
    return;
  }
  for (int row = 0; row < ySize; ++row, pData += bytesPerLine) {
    int y = y0 + row;
    switch (bpp) {
      case 1: DrawRowIndexed<1>(d, x0 + diff, y, xSize, pData, diff, pTrans, mode); break;
      case 2: DrawRowIndexed<2>(d, x0 + diff, y, xSize, pData, diff, pTrans, mode); break;
      case 4: DrawRowIndexed<4>(d, x0 + diff, y, xSize, pData, diff, pTrans, mode); break;
      case 8: DrawRowIndexed<8>(d, x0, y, xSize, pData, 0, pTrans, mode & ~GUI_DRAWMODE_XOR); break;
      case 16:
        DrawRow16(d, x0, y, xSize, pData, mode);
        break;
      case 24:
      case 32:
        DrawRow32(d, x0, y, xSize, pData);
        break;
      default:
        return;
    }
  }
}

void SetOrg(GUI_DEVICE* d, int x, int y) {
  if (g_pHooks->pfCheckOrg) g_pHooks->pfCheckOrg(x, y, d->LayerIndex);
}

// --- optional functions ------------------------------------------------------------------
void FnSetBuffer(GUI_DEVICE* d, int v) {
  if (DriverContext* c = MakeData(d)) c->bufferValue = v;
}
void FnSetPos(GUI_DEVICE* d, int x, int y) {
  if (DriverContext* c = MakeData(d)) {
    c->xPos = x;
    c->yPos = y;
  }
}
void FnGetPos(GUI_DEVICE* d, int* px, int* py) {
  DriverContext* c = MakeData(d);
  if (px) *px = c ? c->xPos : 0;
  if (py) *py = c ? c->yPos : 0;
}
void FnSetVRAMAddr(GUI_DEVICE* d, int v) {
  if (DriverContext* c = MakeData(d)) c->vramAddr = v;
}
void FnSetVSize(GUI_DEVICE* d, int x, int y) {
  if (DriverContext* c = MakeData(d)) {
    c->vxSize = x;
    c->vySize = y;
  }
}
void FnSetSize(GUI_DEVICE* d, int x, int y) {
  if (DriverContext* c = MakeData(d)) {
    c->xSize = x;
    c->ySize = y;
  }
}
void FnSetLUTEntry(GUI_DEVICE* d, int index, GUI_COLOR color) {
  DriverContext* c = MakeData(d);
  if (!c) return;
  index &= 0xFF;
  c->lut[index] = color;
  if (index + 1 > c->numLUT) c->numLUT = index + 1;
}
void FnCopyBuffer(GUI_DEVICE* d, int from, int to) {
  DriverContext* c = MakeData(d);
  if (!c || from == to) return;
  if (g_pHooks->pfCopyBuffer) g_pHooks->pfCopyBuffer(d->LayerIndex, from, to);
  c->yOffset = to * c->ySize;
}
// The LCD memory shows the buffer at once: 0, the buffer is on screen when this returns.
int FnShowBuffer(GUI_DEVICE* d, int index) {
  DriverContext* c = MakeData(d);
  if (!c) return 1;
  if (g_pHooks->pfCheckOrg) g_pHooks->pfCheckOrg(0, index * c->ySize, d->LayerIndex);
  if (g_pHooks->pfSetShowBuffer) g_pHooks->pfSetShowBuffer(index, d->LayerIndex);
  return 0;
}
void FnSetNumBuffers(GUI_DEVICE* d, int n) {
  if (DriverContext* c = MakeData(d)) c->numBuffers = n > 0 ? n : 1;
}

// Moves the pixels of a rectangle in the buffer drawn into, through the LCD memory.
int FnMoveRect(GUI_DEVICE* d, const GUI_RECT* pRect, int dx, int dy) {
  DriverContext* c = Data(d);
  if (!c || !pRect || !g_pHooks->pfMoveRect) return 1;
  return g_pHooks->pfMoveRect(pRect->x0, pRect->y0 + c->yOffset, pRect->x1, pRect->y1 + c->yOffset, dx, dy,
                              d->LayerIndex);
}

tLCDDEV_Func GetDevFunc(GUI_DEVICE** ppDevice, int index) {
  (void)ppDevice;
  switch (index) {
    case LCD_DEVFUNC_SETBUFFER: return reinterpret_cast<tLCDDEV_Func>(FnSetBuffer);
    case LCD_DEVFUNC_SETPOS: return reinterpret_cast<tLCDDEV_Func>(FnSetPos);
    case LCD_DEVFUNC_GETPOS: return reinterpret_cast<tLCDDEV_Func>(FnGetPos);
    case LCD_DEVFUNC_SETVRAMADDR: return reinterpret_cast<tLCDDEV_Func>(FnSetVRAMAddr);
    case LCD_DEVFUNC_SETVSIZE: return reinterpret_cast<tLCDDEV_Func>(FnSetVSize);
    case LCD_DEVFUNC_SETSIZE: return reinterpret_cast<tLCDDEV_Func>(FnSetSize);
    case LCD_DEVFUNC_SETLUTENTRY: return reinterpret_cast<tLCDDEV_Func>(FnSetLUTEntry);
    case LCD_DEVFUNC_COPYBUFFER: return reinterpret_cast<tLCDDEV_Func>(FnCopyBuffer);
    case LCD_DEVFUNC_SHOWBUFFER: return reinterpret_cast<tLCDDEV_Func>(FnShowBuffer);
    case LCD_DEVFUNC_MOVERECT: return reinterpret_cast<tLCDDEV_Func>(FnMoveRect);
    case LCD_DEVFUNC_SETNUMBUFFERS: return reinterpret_cast<tLCDDEV_Func>(FnSetNumBuffers);
    default: return nullptr;
  }
}

int32_t GetDevProp(GUI_DEVICE* d, int index) {
  DriverContext* c = Data(d);
  if (!c) return index >= 1 && index <= 14 ? 0 : -1;
  switch (index) {
    case LCD_DEVCAP_XSIZE: return c->xSize;
    case LCD_DEVCAP_YSIZE: return c->ySize;
    case LCD_DEVCAP_VXSIZE: return c->vxSize;
    case LCD_DEVCAP_VYSIZE: return c->vySize * c->numBuffers;
    case LCD_DEVCAP_BITSPERPIXEL: return LCD__GetBPP(d->pColorConvAPI->pfGetIndexMask());
    case LCD_DEVCAP_NUMCOLORS: return c->numLUT;
    case 10:
    case 11: return 1;
    case 12:
    case 13:
    case 14: return 0;
    default: return -1;
  }
}

void* GetDevData(GUI_DEVICE* d, int index) {
  if (index == 2) return Data(d) ? Data(d)->lut : nullptr;
  // Index 1, the memory-device operations of this depth, belongs to the memory devices.
  return nullptr;
}

void GetRect(GUI_DEVICE* d, GUI_RECT* r) {
  DriverContext* c = Data(d);
  int vx = c ? c->vxSize : 0, vy = c ? c->vySize : 0;
  *r = GUI_RECT{0, 0, static_cast<int16_t>(vx - 1), static_cast<int16_t>(vy - 1)};
}

}  // namespace

const GUI_DEVICE_API GUIDRV_Sim_API = {
    DEVICE_CLASS_DRIVER, DrawBitmap, DrawHLine, DrawVLine, FillRect,   GetPixelIndex, SetPixelIndex,
    XorPixel,            SetOrg,     GetDevFunc, GetDevProp, GetDevData, GetRect,
};

void GUI_SetLCDMemoryHooks(const GUI_LCD_MEMORY_HOOKS* pHooks) { g_pHooks = pHooks ? pHooks : &kNoHooks; }
const GUI_LCD_MEMORY_HOOKS* GUI_GetLCDMemoryHooks() { return g_pHooks; }

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no row
// translated (the LCD memory hooks the display simulation installs stay).
const StateReset g_stateReset([] { RenewState(g_row); });
}  // namespace
