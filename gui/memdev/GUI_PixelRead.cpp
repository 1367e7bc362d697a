// The user-alpha device (every pixel drawn on a layer made translucent by one alpha value
// per layer), the default pixel writer and the reading of pixels back from a device chain.
#include <algorithm>
#include <cstring>

#include "base/state_reset.h"
#include "gui/memdev/GUI_Memdev.h"

namespace {

GUI_CONTEXT& Ctx() { return *GUI_pContext; }

// --- reading and packing ------------------------------------------------------------------------
int LayerBits(int layer) {
  // Bits per pixel of the layer's head device, taken from the index mask of its colour conversion;
  // 16 when the layer has no device. 24 counts as 32, so packing and expanding give such pixels 4
  // bytes.
  GUI_DEVICE* d = GUI_DEVICE__GetHead(layer);
  int bpp = d ? LCD__GetBPP(d->pColorConvAPI->pfGetIndexMask()) : 16;
  return bpp == 24 ? 32 : bpp;
}

// The device that holds the pixels below `d`: the first memory device or the driver.
GUI_DEVICE* StorageBelow(GUI_DEVICE* d, bool driverOnly) {
  // The walk starts at d itself and follows pNext. With driverOnly, memory devices are passed
  // over. Null when the chain ends without a match.
  while (d) {
    int cls = d->pDeviceAPI->DeviceClassIndex;
    if (cls == DEVICE_CLASS_DRIVER || (!driverOnly && cls == DEVICE_CLASS_MEMDEV)) return d;
    d = d->pNext;
  }
  return nullptr;
}

// Depths up to 4 are rounded up to 1, 2 or 4 bits, and the leftmost pixel goes into the most
// significant bits. For example, at 2 bits pixel 1 is shifted by 8 - 2*2 = 4. The bytes are zeroed
// first because the pixels are ORed in.
void PackLine(uint8_t* out, const uint32_t* idx, int n, int bpp) {
  if (bpp <= 4) {
    int b = bpp <= 1 ? 1 : bpp <= 2 ? 2 : 4;
    int perByte = 8 / b;
    std::memset(out, 0, static_cast<size_t>((n + perByte - 1) / perByte));
    for (int i = 0; i < n; ++i)
      out[i / perByte] |= static_cast<uint8_t>((idx[i] & ((1u << b) - 1)) << (8 - b * (i % perByte + 1)));
  } else if (bpp <= 8) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(idx[i]);
  } else if (bpp <= 16) {
    for (int i = 0; i < n; ++i) {
      uint16_t v = static_cast<uint16_t>(idx[i]);
      std::memcpy(out + 2 * i, &v, 2);
    }
  } else {
    std::memcpy(out, idx, static_cast<size_t>(n) * 4);
  }
}
// The byte count PackLine writes for n pixels. For example, 10 pixels at 1 bit take 2 bytes and 3
// pixels at 4 bits take 2 bytes.
int PackedBytes(int n, int bpp) {
  if (bpp <= 1) return (n + 7) / 8;
  if (bpp <= 2) return (n + 3) / 4;
  if (bpp <= 4) return (n + 1) / 2;
  if (bpp <= 8) return n;
  if (bpp <= 16) return 2 * n;
  return 4 * n;
}

// The rectangle is inclusive; an empty one, a null device or a null buffer reads nothing. Function
// 1 of the device, when it has one, reads the whole rectangle, called on whichever device the
// lookup leaves in dev. Otherwise the pixels are read one at a time.
void ReadRectFrom(GUI_DEVICE* d, int x0, int y0, int x1, int y1, void* pBuffer) {
  if (!d || x1 < x0 || y1 < y0 || !pBuffer) return;
  typedef void READRECT(GUI_DEVICE*, int, int, int, int, void*);
  GUI_DEVICE* dev = d;
  auto* pf = reinterpret_cast<READRECT*>(d->pDeviceAPI->pfGetDevFunc(&dev, 1));
  if (pf) {
    pf(dev, x0, y0, x1, y1, pBuffer);
    return;
  }
  // The packing depth is that of the layer's head device, not of d.
  int bpp = LayerBits(d->LayerIndex);
  auto* out = static_cast<uint8_t*>(pBuffer);
  uint32_t line[64];
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; x += 64) {
      int n = std::min(64, x1 - x + 1);
      for (int i = 0; i < n; ++i) line[i] = d->pDeviceAPI->pfGetPixelIndex(d, x + i, y);
      // Chunks of 64 pixels keep byte alignment at every depth.
      PackLine(out, line, n, bpp);
      out += PackedBytes(n, bpp);
    }
  }
}

// Intersects the rectangle in place with the context's clip rectangle. When it returns false the
// caller reads nothing and the buffer is left untouched.
bool ClipToContext(int* x0, int* y0, int* x1, int* y1) {
  const GUI_RECT& c = Ctx().ClipRect;
  *x0 = std::max<int>(*x0, c.x0);
  *y0 = std::max<int>(*y0, c.y0);
  *x1 = std::min<int>(*x1, c.x1);
  *y1 = std::min<int>(*y1, c.y1);
  return *x0 <= *x1 && *y0 <= *y1;
}

}  // namespace

// Reads from the first memory device or driver at or below pDevice, after clipping.
void GUI__ReadRect(int x0, int y0, int x1, int y1, void* pBuffer, GUI_DEVICE* pDevice) {
  if (!ClipToContext(&x0, &y0, &x1, &y1)) return;
  ReadRectFrom(StorageBelow(pDevice, false), x0, y0, x1, y1, pBuffer);
}
// Memory devices are passed over, so this reads what the driver holds. The NoClip variant below
// skips the clip as well.
void GUI__ReadRectDriver(int x0, int y0, int x1, int y1, void* pBuffer) {
  if (!ClipToContext(&x0, &y0, &x1, &y1)) return;
  ReadRectFrom(StorageBelow(LCD__GetTopDevice(), true), x0, y0, x1, y1, pBuffer);
}
void GUI__ReadRectNoClip(int x0, int y0, int x1, int y1, void* pBuffer) {
  ReadRectFrom(StorageBelow(LCD__GetTopDevice(), true), x0, y0, x1, y1, pBuffer);
}
// Reads one line at a time and widens it in place to n 32-bit values. The buffer needs n words per
// line, and pBuffer += n steps one line of words.
void GUI__ReadRectExpanded(int x0, int y0, int x1, int y1, uint32_t* pBuffer, GUI_DEVICE* pDevice) {
  if (!ClipToContext(&x0, &y0, &x1, &y1)) return;
  GUI_DEVICE* d = StorageBelow(pDevice, false);
  if (!d) return;
  int n = x1 - x0 + 1;
  for (int y = y0; y <= y1; ++y) {
    ReadRectFrom(d, x0, y, x1, y, pBuffer);
    GUI__ExpandPixelIndices(pBuffer, n, LayerBits(d->LayerIndex));
    pBuffer += n;
  }
}

// Walks from the last pixel back so that the in-place widening never overwrites packed bytes not
// yet read: out[i] fills bytes 4i to 4i+3, which lie at or after pixel i's packed byte. Depths
// above 16 are already 32-bit words and are left as they are.
void GUI__ExpandPixelIndices(void* pBuffer, int n, int bpp) {
  if (!pBuffer || n <= 0 || bpp > 16) return;
  auto* b = static_cast<uint8_t*>(pBuffer);
  auto* out = static_cast<uint32_t*>(pBuffer);
  for (int i = n - 1; i >= 0; --i) {
    uint32_t v;
    if (bpp == 16) {
      uint16_t w;
      std::memcpy(&w, b + 2 * i, 2);
      v = w;
    } else if (bpp == 8) {
      v = b[i];
    } else {
      int bits = bpp <= 1 ? 1 : bpp <= 2 ? 2 : 4;
      int perByte = 8 / bits;
      v = (b[i / perByte] >> (8 - bits * (i % perByte + 1))) & ((1u << bits) - 1);
    }
    std::memcpy(&out[i], &v, 4);
  }
}

// After the widening, each index becomes a colour through pCC. Above 16 bits the buffer is taken
// to hold 32-bit indices already.
void GUI__ExpandPixelColors(void* pBuffer, int n, int bpp, const GUICC* pCC) {
  if (!pBuffer || !pCC || n <= 0) return;
  if (bpp <= 16) GUI__ExpandPixelIndices(pBuffer, n, bpp);
  auto* p = static_cast<uint32_t*>(pBuffer);
  for (int i = 0; i < n; ++i) p[i] = pCC->pfIndex2Color(p[i]);
}

GUI_COLOR GUI__GetPixelColor(int x, int y) { return LCD_Index2Color(GUI_GetPixelIndex(x, y)); }

// Only inside the clip rectangle. The pixel is read from the top device, the colour is mixed over
// it with the intensity, and the result is written back to the same device.
void GUI__MixPixel(int x, int y, uint8_t intensity, GUI_COLOR color) {
  const GUI_RECT& c = Ctx().ClipRect;
  if (x < c.x0 || x > c.x1 || y < c.y0 || y > c.y1) return;
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (!d) return;
  GUI_COLOR bg = d->pColorConvAPI->pfIndex2Color(d->pDeviceAPI->pfGetPixelIndex(d, x, y));
  d->pDeviceAPI->pfSetPixelIndex(d, x, y, d->pColorConvAPI->pfColor2Index(GUI__MixColors(color, bg, intensity)));
}

// --- default pixel writer --------------------------------------------------------------------------
namespace {

// The state of the one default pixel writer. x0 is the first column of every line, x the column of
// the next flush, cap the pixels the buffer holds, and n the pixels buffered.
struct Writer {
  GUI_HMEM h;
  uint8_t* p;
  int x0, x, y, bpp, cap, n;
} g_w;

// The buffered pixels go to the top device as a bitmap one line high at (x, y). x then steps past
// them, so the next flush continues on the same line.
void WriterFlush() {
  if (g_w.n == 0 || !g_w.p) return;
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (d)
    d->pDeviceAPI->pfDrawBitmap(d, g_w.x, g_w.y, g_w.n, 1, g_w.bpp, PackedBytes(g_w.n, g_w.bpp), g_w.p, 0, nullptr);
  g_w.x += g_w.n;
  g_w.n = 0;
}

// Returns 1 when no buffer could be had and 0 on success. The buffer covers the line but no more
// than the largest allocation, rounded down to whole pixels.
int WriterBegin(int x0, int y, int x1) {
  int bpp = LayerBits(Ctx().SelLayer);
  int bytesPerPixel = bpp <= 8 ? 1 : bpp <= 16 ? 2 : 4;
  int want = bytesPerPixel * (x1 - x0 + 1);
  int avail = static_cast<int>(std::min<uint32_t>(GUI_ALLOC_GetMaxSize(), 0x7FFFFFF)) / bytesPerPixel * bytesPerPixel;
  int size = std::min(want, avail);
  if (size <= 0) return 1;
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(size);
  if (!h) return 1;
  g_w = Writer{h, static_cast<uint8_t*>(GUI_ALLOC_LockH(h)), x0, x0, y, bpp, size / bytesPerPixel, 0};
  // Below 8 bits the capacity counts pixels per byte. For example, 10 bytes at 1 bit hold 80
  // pixels.
  if (bpp < 8) g_w.cap = size * (8 / (bpp <= 1 ? 1 : bpp <= 2 ? 2 : 4));
  return 0;
}
// Ignored without a buffer. A byte of sub-byte pixels is cleared when its first pixel arrives. A
// full buffer is flushed, so a line longer than cap goes out as several bitmaps.
void WriterWrite(uint32_t index) {
  if (!g_w.p) return;
  int bpp = g_w.bpp;
  if (bpp < 8) {
    int bits = bpp <= 1 ? 1 : bpp <= 2 ? 2 : 4;
    int perByte = 8 / bits;
    uint8_t& b = g_w.p[g_w.n / perByte];
    int shift = 8 - bits * (g_w.n % perByte + 1);
    if (g_w.n % perByte == 0) b = 0;
    b = static_cast<uint8_t>(b | ((index & ((1u << bits) - 1)) << shift));
  } else {
    PackLine(g_w.p + PackedBytes(g_w.n, bpp), &index, 1, bpp);
  }
  if (++g_w.n >= g_w.cap) WriterFlush();
}
void WriterNextLine() {
  WriterFlush();
  ++g_w.y;
  g_w.x = g_w.x0;
}
// After the flush the buffer is freed and the state cleared, so later writes do nothing until the
// next begin.
void WriterEnd() {
  WriterFlush();
  if (g_w.h) {
    GUI_ALLOC_UnlockH(&g_w.p);
    GUI_ALLOC_Free(g_w.h);
  }
  g_w = Writer{};
}

const GUI_PIXELWRITER kDefaultWriter = {WriterBegin, WriterWrite, WriterNextLine, WriterEnd};

}  // namespace

// The top device's function 8 when it supplies one, otherwise the default writer above.
const GUI_PIXELWRITER* GUI__GetPixelWriter() {
  GUI_DEVICE* d = LCD__GetTopDevice();
  if (d) {
    GUI_DEVICE* dev = d;
    auto* p = reinterpret_cast<const GUI_PIXELWRITER*>(d->pDeviceAPI->pfGetDevFunc(&dev, 8));
    if (p) return p;
  }
  return &kDefaultWriter;
}

// --- user-alpha device ------------------------------------------------------------------------------
namespace {

// The alpha of each layer, where 0 means that layer's device is not linked. One user-alpha device
// per layer, all made together.
uint8_t g_userAlpha[GUI_NUM_LAYERS];
GUI_DEVICE* g_apUserAlpha[GUI_NUM_LAYERS];
bool g_keepAlpha;

void ExitUserAlpha();
GUI_REGISTER_EXIT g_exitUserAlpha = {nullptr, ExitUserAlpha};
// Also undoes a MakeDevices that failed partway. Deletes every device, clears the alphas and the
// band hook, and turns off keeping the alpha byte.
void ExitUserAlpha() {
  for (GUI_DEVICE*& d : g_apUserAlpha) {
    GUI_DEVICE_Delete(d);
    d = nullptr;
  }
  std::memset(g_userAlpha, 0, sizeof g_userAlpha);
  GUI_MEMDEV_SetAfterBandHook(nullptr);
  g_keepAlpha = false;
}

GUI_DEVICE* Below(GUI_DEVICE* d) { return d->pNext; }

GUI_COLOR BelowColor(GUI_DEVICE* d, int x, int y) {
  GUI_DEVICE* b = Below(d);
  return b->pColorConvAPI->pfIndex2Color(b->pDeviceAPI->pfGetPixelIndex(b, x, y));
}

// The index is taken in the colour conversion of the device below. It is mixed with the colour
// already there by the user alpha and written back converted by that same device.
void UASetPixelIndex(GUI_DEVICE* d, int x, int y, uint32_t index) {
  GUI_DEVICE* b = Below(d);
  if (!b) return;
  GUI_COLOR c = GUI__UserAlphaMix(b->pColorConvAPI->pfIndex2Color(index), BelowColor(d, x, y));
  b->pDeviceAPI->pfSetPixelIndex(b, x, y, b->pColorConvAPI->pfColor2Index(c));
}
// The pixel below XORed with its index mask is then mixed like any other set.
void UAXorPixel(GUI_DEVICE* d, int x, int y) {
  GUI_DEVICE* b = Below(d);
  if (!b) return;
  UASetPixelIndex(d, x, y, b->pDeviceAPI->pfGetPixelIndex(b, x, y) ^ b->pColorConvAPI->pfGetIndexMask());
}
// Draws each pixel in turn with the context's colour index, or XORs it in XOR mode.
void UADrawHLine(GUI_DEVICE* d, int x0, int y, int x1) {
  if (!Below(d)) return;
  uint32_t index = *Ctx().LCD_pColorIndex;
  bool xorMode = Ctx().DrawMode & GUI_DRAWMODE_XOR;
  for (int x = x0; x <= x1; ++x) {
    if (xorMode)
      UAXorPixel(d, x, y);
    else
      UASetPixelIndex(d, x, y, index);
  }
}
void UADrawVLine(GUI_DEVICE* d, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) UADrawHLine(d, x, y, x);
}
void UAFillRect(GUI_DEVICE* d, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y) UADrawHLine(d, x0, y, x1);
}
// For up to 8 bits, diff is the pixel offset into the first byte and shifts x as well. In XOR mode
// only set pixels of a 1-bit bitmap are drawn. In transparent mode index 0 is skipped. pTrans maps
// indices. 16-bit and 24/32-bit data, the latter 4 bytes per pixel, give the index directly,
// without diff. Any other depth stops the draw.
void UADrawBitmap(GUI_DEVICE* d, int x0, int y0, int xSize, int ySize, int bpp, int bytesPerLine,
                  const uint8_t* pData, int diff, const uint32_t* pTrans) {
  GUI_DEVICE* b = Below(d);
  if (!b || !pData) return;
  int mode = Ctx().DrawMode & (GUI_DRAWMODE_XOR | GUI_DRAWMODE_TRANS);
  for (int i = 0; i < ySize; ++i, pData += bytesPerLine) {
    int y = y0 + i;
    for (int k = 0; k < xSize; ++k) {
      int x = x0 + diff + k;
      if (bpp <= 8) {
        uint32_t v;
        if (bpp == 8) {
          v = pData[k];
        } else {
          int pos = diff + k, perByte = 8 / bpp;
          v = (pData[pos / perByte] >> (8 - bpp * (pos % perByte + 1))) & ((1u << bpp) - 1);
        }
        if (mode & GUI_DRAWMODE_XOR) {
          if (bpp == 1 && v) UAXorPixel(d, x, y);
          continue;
        }
        if (v == 0 && (mode & GUI_DRAWMODE_TRANS)) continue;
        UASetPixelIndex(d, x, y, pTrans ? pTrans[v] : v);
      } else if (bpp == 16) {
        uint16_t v;
        std::memcpy(&v, pData + 2 * k, 2);
        UASetPixelIndex(d, x0 + k, y, v);
      } else if (bpp == 24 || bpp == 32) {
        uint32_t v;
        std::memcpy(&v, pData + 4 * k, 4);
        UASetPixelIndex(d, x0 + k, y, v);
      } else {
        return;
      }
    }
  }
}
void* UAGetDevData(GUI_DEVICE*, int) { return nullptr; }

// Reading a pixel, the origin, device functions, properties and the rectangle pass to the device
// below; every drawing operation goes through the mix.
const GUI_DEVICE_API kUserAlphaAPI = {
    DEVICE_CLASS_USER_ALPHA, UADrawBitmap, UADrawHLine, UADrawVLine,  UAFillRect,   GUI_DEVICE__PassGetPixelIndex, UASetPixelIndex,
    UAXorPixel,              GUI_DEVICE__PassSetOrg,     GUI_DEVICE__PassGetDevFunc, GUI_DEVICE__PassGetDevProp,
    UAGetDevData,            GUI_DEVICE__PassGetRect,
};

// The conversion of the user-alpha device is that of the driver of its layer.
const GUICC* LayerCC(int layer) {
  // Falls back to GUICC_565R when the layer has no driver.
  GUI_DEVICE* d = GUI_DEVICE_GetDriver(layer);
  return d ? d->pColorConvAPI : &GUICC_565R;
}

// The band hook: sets the user alpha to v and returns the previous one.
int AfterBand(int v) { return static_cast<int>(GUI__SetUserAlpha(static_cast<unsigned>(v))); }

// Layer 0's device standing there means all were made. When any creation fails, those already made
// are deleted and false is returned.
bool MakeDevices() {
  if (g_apUserAlpha[0]) return true;
  for (int layer = 0; layer < GUI_NUM_LAYERS; ++layer) {
    g_apUserAlpha[layer] = GUI_DEVICE_Create(&kUserAlphaAPI, LayerCC(layer), 0, layer);
    if (!g_apUserAlpha[layer]) {
      ExitUserAlpha();
      return false;
    }
  }
  GUI__AddExitHook(&g_exitUserAlpha);
  return true;
}

}  // namespace

// Without keeping, the colour is mixed over bk with weight 255 - a and the top byte cleared. With
// keeping, the colour takes a as its top byte. When its own top byte t is 0 it is returned
// unmixed, for example a = 0x80 and 0x00FF0000 give 0x80FF0000. Otherwise it is mixed over bk with
// 255 - t.
GUI_COLOR GUI__UserAlphaMix(GUI_COLOR color, GUI_COLOR bk) {
  uint32_t a = g_userAlpha[Ctx().SelLayer];
  if (g_keepAlpha) {
    uint32_t t = color >> 24;
    uint32_t v = (a << 24) | (color & 0xFFFFFFu);
    return t == 0 ? v : GUI__MixColors(v, bk, static_cast<uint8_t>(255 - t));
  }
  return GUI__MixColors(color, bk, static_cast<uint8_t>(255 - a)) & 0x00FFFFFFu;
}

// Acts on the selected layer and returns its previous alpha. Alpha 0 unlinks the device and drops
// the band hook. Any other value makes the devices when missing, links this layer's device and
// hook once, and keeps the low 8 bits. When the devices cannot be made, nothing changes.
unsigned GUI__SetUserAlpha(unsigned alpha) {
  int layer = Ctx().SelLayer;
  unsigned old = g_userAlpha[layer];
  GUI_DEVICE* linked = GUI_DEVICE_GetpDevice(layer, DEVICE_CLASS_USER_ALPHA);
  if (alpha == 0) {
    if (linked) {
      GUI_MEMDEV_SetAfterBandHook(nullptr);
      GUI_DEVICE_Unlink(linked);
    }
    g_userAlpha[layer] = 0;
    return old;
  }
  if (!MakeDevices()) return old;
  if (!linked) {
    GUI_MEMDEV_SetAfterBandHook(AfterBand);
    GUI_DEVICE_Link(g_apUserAlpha[layer]);
  }
  g_userAlpha[layer] = static_cast<uint8_t>(alpha);
  return old;
}

// Switches the alpha mask between all 32 bits and the colour bits only, and returns the previous
// setting as 0 or 1.
int GUI__KeepAlphaByte(int onOff) {
  int old = g_keepAlpha ? 1 : 0;
  g_keepAlpha = onOff != 0;
  GUI_SetAlphaMask(g_keepAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu);
  return old;
}
int GUI_KeepAlphaByte(int onOff) {
  GUI_LockGuard lock;
  return GUI__KeepAlphaByte(onOff);
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no user
// alpha, no pixel writer.
const StateReset g_stateReset([] {
  RenewState(g_apUserAlpha);
  RenewState(g_userAlpha);
  RenewState(g_keepAlpha);
  RenewState(g_w);
  g_exitUserAlpha.pNext = nullptr;
});
}  // namespace
