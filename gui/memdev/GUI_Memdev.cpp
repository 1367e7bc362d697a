// Memory devices: the usage bitmap, creation, selection and deletion, the copy to the
// current target and banded drawing.
#include "gui/memdev/GUI_Memdev.h"

#include "base/state_reset.h"
#include "gui/WM.h"
#include "gui/draw/GUI_Draw.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

GUI_CONTEXT& Ctx() { return *GUI_pContext; }

// The header size rounded up to a multiple of 8; the pixel bits start right after it.
constexpr int kUsageHeader = static_cast<int>((sizeof(GUI_USAGE) + 7) & ~size_t{7});

// A handle of 0 gives null, which each usage function treats as nothing to do.
GUI_USAGE* Usage(GUI_HMEM h) { return h ? static_cast<GUI_USAGE*>(GUI_ALLOC__h2p(h)) : nullptr; }
uint8_t* UsageBits(GUI_USAGE* p) { return reinterpret_cast<uint8_t*>(p) + kUsageHeader; }

// Called with 0 after each band of GUI_MEMDEV_Draw; null means no hook.
int (*g_pfAfterBand)(int);

// The handle that an argument of 0 stands for: the selected device.
GUI_MEMDEV_Handle OrSelected(GUI_MEMDEV_Handle h) { return h ? h : Ctx().hDevData; }

}  // namespace


// --- usage bitmap ------------------------------------------------------------------------
static const GUI_USAGE_API kUsageAPI = {GUI_USAGE_BM_AddPixel, GUI_USAGE_BM_AddHLine, GUI_USAGE_BM_Clear};

// Builds one bit per pixel, first pixel in the top bit, in zero-filled memory with a use count of
// 1. GUI_USAGE_DecUseCnt frees it. The last argument is not used.
GUI_HMEM GUI_USAGE_BM_Create(int x0, int y0, int xSize, int ySize, int) {
  if (xSize < 0 || ySize < 0) return 0;
  // Rounds to an even number of bytes. xSize 10 gives 25/8=3, which rounds down to 2; xSize 17
  // gives 4. An xSize of 0 gives 0.
  int32_t bpl = ((xSize + 15) / 8) & ~1;
  int64_t size = kUsageHeader + static_cast<int64_t>(bpl) * ySize;
  GUI_HMEM h = size <= INT32_MAX ? GUI_ALLOC_AllocZero(static_cast<int32_t>(size)) : 0;
  if (!h) {
    GUI_DebugErrorOut("GUIDEV_UsageBM:\nToo little memory in GUI_USAGE_BM_Create()");
    return 0;
  }
  GUI_USAGE* p = Usage(h);
  p->x0 = static_cast<int16_t>(x0);
  p->y0 = static_cast<int16_t>(y0);
  p->XSize = static_cast<int16_t>(xSize);
  p->YSize = static_cast<int16_t>(ySize);
  p->pAPI = &kUsageAPI;
  p->UseCnt = 1;
  p->BytesPerLine = bpl;
  return h;
}

GUI_USAGE* GUI_USAGE__h2p(GUI_HMEM h) { return Usage(h); }

void GUI_USAGE__AddPixel(GUI_USAGE* p, int x, int y) {
  if (!p) return;
  int xr = x - p->x0, yr = y - p->y0;
  if (xr < 0 || xr >= p->XSize || yr < 0 || yr >= p->YSize) {
    GUI_DebugErrorOut2("GUIDEV_UsageBM:\nparameters out of bounds in GUI_USAGE_BM_AddPixel()", x, y);
    return;
  }
  // For example, xr=10 sets bit 0x20 of byte 1.
  UsageBits(p)[yr * p->BytesPerLine + (xr >> 3)] |= static_cast<uint8_t>(0x80 >> (xr & 7));
}
void GUI_USAGE_BM_AddPixel(GUI_HMEM h, int x, int y) { GUI_USAGE__AddPixel(Usage(h), x, y); }

// Rows outside the bitmap are ignored and the run is clipped to it.
void GUI_USAGE__AddHLine(GUI_USAGE* p, int x, int y, int len) { GUI_USAGE__AddRect(p, x, y, len, 1); }

// The masks of the run are worked out once and set on every line of the rectangle.
void GUI_USAGE__AddRect(GUI_USAGE* p, int x, int y, int len, int rows) {
  if (!p || len <= 0 || rows <= 0) return;
  int yr = y - p->y0;
  if (yr < 0) {
    rows += yr;
    yr = 0;
  }
  rows = std::min(rows, p->YSize - yr);
  if (rows <= 0) return;
  int xr = x - p->x0;
  // A negative x is reported but still clipped, so the part inside the bitmap is kept.
  if (xr < 0) {
    GUI_DebugErrorOut3("GUIDEV_UsageBM:\nNegative x offset, Act= %d, Border= %d, Clip= %d in GUI_USAGE_BM_AddHLine()",
                       x, p->x0, Ctx().ClipRect.x0);
    len += xr;
    xr = 0;
  }
  if (xr >= p->XSize || len <= 0) return;
  len = std::min(len, p->XSize - xr);
  uint8_t* row = UsageBits(p) + yr * p->BytesPerLine;
  const int end = xr + len;              // exclusive
  // With xr=3 and len=10, end is 13, b0=0 and b1=1. That gives first=0x1F and last=0xF8: pixels
  // 3..7 in byte 0 and pixels 8..12 in byte 1.
  const int b0 = xr >> 3, b1 = (end - 1) >> 3;
  const uint8_t first = static_cast<uint8_t>(0xFF >> (xr & 7));
  const uint8_t last = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
  for (int i = 0; i < rows; ++i, row += p->BytesPerLine) {
    // When start and end fall in one byte, only the bits common to both masks are set.
    if (b0 == b1) {
      row[b0] |= first & last;
      continue;
    }
    row[b0] |= first;
    for (int b = b0 + 1; b < b1; ++b) row[b] = 0xFF;
    row[b1] |= last;
  }
}
void GUI_USAGE_BM_AddHLine(GUI_HMEM h, int x, int y, int len) { GUI_USAGE__AddHLine(Usage(h), x, y, len); }

void GUI_USAGE_BM_Clear(GUI_HMEM h) {
  GUI_USAGE* p = Usage(h);
  // Clears only the bits; the header keeps its place and size.
  if (p) std::memset(UsageBits(p), 0, static_cast<size_t>(p->BytesPerLine) * p->YSize);
}

namespace {

// 64 bits of a usage line from byte b on, the first pixel in the top bit; bytes past the
// line read as 0.
inline uint64_t UsageWord(const uint8_t* row, int b, int bytesPerLine) {
  uint64_t v = 0;
  // The fast path reads the word in one go; on little-endian hosts it is byte-swapped so the first
  // pixel lands in the top bit.
  if (b + 8 <= bytesPerLine) {
    std::memcpy(&v, row + b, 8);
#if defined(__GNUC__)
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    if constexpr (std::endian::native == std::endian::big) return v;
#endif
    // Where no fast return applies, the word is rebuilt byte by byte instead.
    v = 0;
  }
  for (int i = 0; i < 8; ++i) v = (v << 8) | (b + i < bytesPerLine ? row[b + i] : 0u);
  return v;
}

// The first pixel from x on whose bit equals `set`, or `end` when there is none before it.
// A word of 64 pixels is tested at a time.
int FindBit(const uint8_t* row, int bytesPerLine, int x, int end, bool set) {
  // XOR with all ones turns a search for clear bits into a search for set bits.
  const uint64_t flip = set ? 0 : ~uint64_t{0};
  int base = x & ~7;
  // The first word starts at the byte that holds x, with earlier pixels masked off. For example,
  // x=10 gives base 8, and the mask drops pixels 8 and 9.
  uint64_t w = (UsageWord(row, base >> 3, bytesPerLine) ^ flip) & (~uint64_t{0} >> (x & 7));
  while (!w) {
    base += 64;
    if (base >= end) return end;
    w = UsageWord(row, base >> 3, bytesPerLine) ^ flip;
  }
  // Clamped to end because padding bits and bytes past the line read as 0, and these match when
  // clear bits are sought.
  return std::min(base + std::countl_zero(w), end);
}

}  // namespace

// Moves *px to the first set pixel at or after it and returns the run length of set pixels from
// there. For example, with pixels 5..9 set and *px=0, *px becomes 5 and the result is 5. Returns 0
// when nothing is found or the position is outside the bitmap.
int GUI_USAGE__GetNextDirty(const GUI_USAGE* p, int* px, int y) {
  if (!p) return 0;
  int x = *px;
  if (y < 0 || y >= p->YSize || x < 0 || x >= p->XSize) return 0;
  const uint8_t* row = reinterpret_cast<const uint8_t*>(p) + kUsageHeader + y * p->BytesPerLine;
  const int start = FindBit(row, p->BytesPerLine, x, p->XSize, true);
  if (start >= p->XSize) return 0;
  *px = start;
  return FindBit(row, p->BytesPerLine, start, p->XSize, false) - start;
}
int GUI_USAGE_GetNextDirty(GUI_HMEM h, int* px, int y) { return GUI_USAGE__GetNextDirty(Usage(h), px, y); }

void GUI_USAGE_DecUseCnt(GUI_HMEM h) {
  GUI_USAGE* p = Usage(h);
  if (!p) return;
  // Freed when the count drops to zero or below.
  if (--p->UseCnt <= 0) GUI_ALLOC_Free(h);
}

// --- record access ---------------------------------------------------------------------------
GUI_MEMDEV* GUI_MEMDEV__h2p(GUI_MEMDEV_Handle h) {
  return h ? static_cast<GUI_MEMDEV*>(GUI_ALLOC__h2p(h)) : nullptr;
}
uint8_t* GUI_MEMDEV__Pixels(GUI_MEMDEV* p) { return reinterpret_cast<uint8_t*>(p) + GUI_MEMDEV_HEADER_BYTES; }

// WriteCnt counts every call, even one whose rectangle falls outside the device. The dirty
// rectangle grows to the union of the clipped rectangles; x1 < x0 marks it empty.
void GUI_MEMDEV__Touch(GUI_MEMDEV* p, int x0, int y0, int x1, int y1) {
  ++p->WriteCnt;
  x0 = std::max<int>(x0, p->x0);
  y0 = std::max<int>(y0, p->y0);
  x1 = std::min<int>(x1, p->x0 + p->XSize - 1);
  y1 = std::min<int>(y1, p->y0 + p->YSize - 1);
  if (x1 < x0 || y1 < y0) return;
  GUI_RECT& d = p->Dirty;
  if (d.x1 < d.x0) {
    d = GUI_RECT{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1), static_cast<int16_t>(y1)};
    return;
  }
  d.x0 = static_cast<int16_t>(std::min<int>(d.x0, x0));
  d.y0 = static_cast<int16_t>(std::min<int>(d.y0, y0));
  d.x1 = static_cast<int16_t>(std::max<int>(d.x1, x1));
  d.y1 = static_cast<int16_t>(std::max<int>(d.y1, y1));
}

void GUI_MEMDEV__TouchAll(GUI_MEMDEV* p) {
  GUI_MEMDEV__Touch(p, p->x0, p->y0, p->x0 + p->XSize - 1, p->y0 + p->YSize - 1);
}

// --- creation and deletion ---------------------------------------------------------------------
GUI_MEMDEV_Handle GUI_MEMDEV__CreateFixed(int x0, int y0, int xSize, int ySize, int flags,
                                          const GUI_DEVICE_API* pAPI, const GUICC* pCC) {
  if (!pAPI || !pCC) return 0;
  // The depth follows from the converter's index mask.
  int bpp = LCD__GetBPPDevice(pCC->pfGetIndexMask());
  // Bytes per line, rounded up. For example, 1 bpp with xSize 10 gives 17/8 = 2.
  int64_t bpl64 = (static_cast<int64_t>(bpp) * std::max(xSize, 0) + 7) / 8;
  int32_t bpl = bpl64 <= INT32_MAX ? static_cast<int32_t>(bpl64) : 0;
  // A size of zero or less means as many lines as the free memory holds, at most -ySize. Unless
  // NOTRANS is set, only three quarters of the free bytes are counted. A ySize of 0 ends as 0 and
  // is refused.
  if (ySize <= 0) {
    int64_t free = GUI_ALLOC_GetNumFreeBytes();
    if (!(flags & GUI_MEMDEV_NOTRANS)) free = free / 4 * 3;
    int64_t lines = 0;
    if (bpl == 0)
      GUI_DebugErrorOut("GUIDEV:\nIllegal value for 'BytesPerLine' in function GUI_MEMDEV__CreateFixed().");
    else
      lines = (free - GUI_MEMDEV_HEADER_BYTES) / bpl;
    ySize = static_cast<int>(std::min<int64_t>(-static_cast<int64_t>(ySize), std::max<int64_t>(lines, 0)));
  }
  // Checked before anything is made, so that a refused size leaves the heap as it was.
  if (ySize <= 0 || bpl <= 0 || xSize > 0x7FFF || ySize > 0x7FFF) {
    GUI_DebugErrorOut("GUIDEV:\nToo little memory in GUI_MEMDEV__CreateFixed()");
    return 0;
  }
  // The device, then the usage bitmap, then the pixels are made; each failure frees whatever was
  // made before it.
  GUI_DEVICE* pDevice = GUI_DEVICE_Create(pAPI, pCC, 0, Ctx().SelLayer);
  if (!pDevice) return 0;
  GUI_HMEM hUsage = 0;
  if (!(flags & GUI_MEMDEV_NOTRANS)) {
    hUsage = GUI_USAGE_BM_Create(x0, y0, xSize, ySize, 0);
    if (!hUsage) {
      GUI_DEVICE_Delete(pDevice);
      return 0;
    }
  }
  int64_t size = GUI_MEMDEV_HEADER_BYTES + static_cast<int64_t>(bpl) * ySize;
  GUI_MEMDEV_Handle h = 0;
  // Without usage the pixels are left uninitialised; with usage they start zeroed.
  if (size <= INT32_MAX)
    h = (flags & GUI_MEMDEV_NOTRANS) ? GUI_ALLOC_AllocNoInit(static_cast<int32_t>(size))
                                     : GUI_ALLOC_AllocZero(static_cast<int32_t>(size));
  if (!h) {
    GUI_DEVICE_Delete(pDevice);
    if (hUsage) GUI_ALLOC_Free(hUsage);
    GUI_DebugErrorOut("GUIDEV:\nAlloc failed in GUI_MEMDEV__CreateFixed()");
    return 0;
  }
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  p->pDevice = pDevice;
  p->x0 = static_cast<int16_t>(x0);
  p->y0 = static_cast<int16_t>(y0);
  p->XSize = static_cast<int16_t>(xSize);
  p->YSize = static_cast<int16_t>(ySize);
  p->BytesPerLine = bpl;
  p->BitsPerPixel = bpp;
  p->hUsage = hUsage;
  p->WriteCnt = 0;
  // Reset to empty so that TouchAll makes the whole device dirty, and WriteCnt starts at 1.
  p->Dirty = GUI_RECT{0, 0, -1, -1};
  GUI_MEMDEV__TouchAll(p);          // a new device shows what its memory holds
  // The handle is stored in the device's context so the device functions can reach the record.
  pDevice->pContext = reinterpret_cast<void*>(static_cast<intptr_t>(h));
  return h;
}

GUI_MEMDEV_Handle GUI_MEMDEV_CreateFixedLocked(int x0, int y0, int xSize, int ySize, int flags,
                                               const GUI_DEVICE_API* pAPI, const GUICC* pCC) {
  GUI_LockGuard lock;
  if (!pCC) return 0;
  return GUI_MEMDEV__CreateFixed(x0, y0, xSize, ySize, flags, pAPI, pCC);
}

GUI_MEMDEV_Handle GUI_MEMDEV_CreateFixedDefault(int x0, int y0, int xSize, int ySize) {
  // A 32-bit device in GUICC_8888 format, with no usage bitmap.
  return GUI_MEMDEV_CreateFixedLocked(x0, y0, xSize, ySize, GUI_MEMDEV_NOTRANS, &GUI_MEMDEV_DEVICE_32, &GUICC_8888);
}

namespace {
// The operations table of a memory device in the format of a device: its own table for a
// memory device, else the one for the driver's depth.
const GUI_DEVICE_API* MemdevAPIFor(GUI_DEVICE* pDevice) {
  // A device that answers data request 1 with a table gets that table back.
  auto* pAPI = static_cast<const GUI_DEVICE_API*>(pDevice->pDeviceAPI->pfGetDevData(pDevice, 1));
  if (pAPI) return pAPI;
  // Depths other than 1, 8 and 16 get the 32-bit table.
  switch (LCD__GetBPPDevice(pDevice->pColorConvAPI->pfGetIndexMask())) {
    case 1: return &GUI_MEMDEV_DEVICE_1;
    case 8: return &GUI_MEMDEV_DEVICE_8;
    case 16: return &GUI_MEMDEV_DEVICE_16;
    default: return &GUI_MEMDEV_DEVICE_32;
  }
}
}  // namespace

GUI_MEMDEV_Handle GUI_MEMDEV_CreateEx(int x0, int y0, int xSize, int ySize, int flags) {
  GUI_LockGuard lock;
  GUI_DEVICE* pDevice = LCD__GetTopDevice();
  // Walks down from the top device to the first memory device or driver, whose format the new
  // device takes.
  while (pDevice && pDevice->pDeviceAPI->DeviceClassIndex != DEVICE_CLASS_MEMDEV &&
         pDevice->pDeviceAPI->DeviceClassIndex != DEVICE_CLASS_DRIVER)
    pDevice = pDevice->pNext;
  if (!pDevice) return 0;
  const GUICC* pCC = pDevice->pColorConvAPI;
  // An index mask using all 32 bits gives a device in the 8888 format with no usage bitmap.
  if (pCC->pfGetIndexMask() == 0xFFFFFFFFu) {
    pCC = &GUICC_8888;
    flags |= GUI_MEMDEV_NOTRANS;
  }
  return GUI_MEMDEV__CreateFixed(x0, y0, xSize, ySize, flags, MemdevAPIFor(pDevice), pCC);
}

GUI_MEMDEV_Handle GUI_MEMDEV_Create(int x0, int y0, int xSize, int ySize) {
  return GUI_MEMDEV_CreateEx(x0, y0, xSize, ySize, GUI_MEMDEV_HASTRANS);
}

// Returns the handle that was selected before. A handle of 0, or a link that fails, leaves nothing
// selected and window-manager clipping on.
GUI_MEMDEV_Handle GUI_MEMDEV_Select(GUI_MEMDEV_Handle h) {
  GUI_LockGuard lock;
  GUI_MEMDEV_Handle old = Ctx().hDevData;
  if (old) {
    if (GUI_MEMDEV* p = GUI_MEMDEV__h2p(old)) GUI_DEVICE_Unlink(p->pDevice);
    Ctx().hDevData = 0;
  }
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  if (p && GUI_DEVICE_Link(p->pDevice) == 0) {
    Ctx().hDevData = h;
    Ctx().WM_IsActive = 0;         // drawing is clipped to the device alone
  } else {
    Ctx().WM_IsActive = 1;
  }
  // The clip is reset to the full extent of whichever target is now in use.
  LCD_SetClipRectMax();
  return old;
}

void GUI_MEMDEV_Delete(GUI_MEMDEV_Handle h) {
  if (!h) return;
  GUI_LockGuard lock;
  // Deselected first so the device is unlinked before it is deleted; the handle must not be used
  // afterwards.
  if (Ctx().hDevData == h) GUI_MEMDEV_Select(0);
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  if (!p) return;
  GUI_HMEM hUsage = p->hUsage;
  GUI_DEVICE* pDevice = p->pDevice;
  if (hUsage) GUI_USAGE_DecUseCnt(hUsage);
  GUI_DEVICE_Unlink(pDevice);
  GUI_DEVICE_Delete(pDevice);
  GUI_ALLOC_Free(h);
}

void GUI_MEMDEV_SetOrg(GUI_MEMDEV_Handle h, int x0, int y0) {
  GUI_LockGuard lock;
  h = OrSelected(h);
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  if (!p) return;
  p->x0 = static_cast<int16_t>(x0);
  p->y0 = static_cast<int16_t>(y0);
  // The dirty rectangle is reset to the whole device at its new place. The usage bitmap moves only
  // if it has a size.
  p->Dirty = GUI_RECT{0, 0, -1, -1};
  GUI_MEMDEV__TouchAll(p);          // it shows somewhere else
  if (GUI_USAGE* u = Usage(p->hUsage); u && u->XSize && u->YSize) {
    u->x0 = static_cast<int16_t>(x0);
    u->y0 = static_cast<int16_t>(y0);
  }
  if (h == Ctx().hDevData) LCD_SetClipRectMax();
}

void GUI_MEMDEV_ClearUsage(GUI_MEMDEV_Handle h) {
  GUI_LockGuard lock;
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(OrSelected(h));
  if (!p || !p->hUsage) return;
  // Touched before clearing, since every pixel stops being shown.
  GUI_MEMDEV__TouchAll(p);          // it shows less
  GUI_USAGE* u = Usage(p->hUsage);
  u->pAPI->pfClear(p->hUsage);
}

// --- accessors -------------------------------------------------------------------------------
int GUI_MEMDEV_GetXPos(GUI_MEMDEV_Handle h) {
  GUI_LockGuard lock;
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(OrSelected(h));
  return p ? p->x0 : 0;
}
int GUI_MEMDEV_GetYPos(GUI_MEMDEV_Handle h) {
  GUI_LockGuard lock;
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(OrSelected(h));
  return p ? p->y0 : 0;
}
int GUI_MEMDEV_GetXSize(GUI_MEMDEV_Handle h) {
  GUI_LockGuard lock;
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(OrSelected(h));
  return p ? p->XSize : 0;
}
int GUI_MEMDEV_GetYSize(GUI_MEMDEV_Handle h) {
  GUI_LockGuard lock;
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(OrSelected(h));
  return p ? p->YSize : 0;
}
void GUI_MEMDEV_ReduceYSize(GUI_MEMDEV_Handle h, int ySize) {
  GUI_LockGuard lock;
  h = OrSelected(h);
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  // Only shrinks the device. A size that is equal, larger or negative is ignored, and the memory
  // is kept.
  if (!p || ySize >= p->YSize || ySize < 0) return;
  p->YSize = static_cast<int16_t>(ySize);
  GUI_MEMDEV__TouchAll(p);
  // Clips the dirty rectangle to the new height. For example, y0=100 and ySize 20 limit y1 to 119.
  p->Dirty.y1 = std::min<int16_t>(p->Dirty.y1, static_cast<int16_t>(p->y0 + ySize - 1));
  if (GUI_USAGE* u = Usage(p->hUsage)) u->YSize = static_cast<int16_t>(ySize);
  if (h == Ctx().hDevData) LCD_SetClipRectMax();
}
void* GUI_MEMDEV_GetDataPtr(GUI_MEMDEV_Handle h) {
  if (!h) return nullptr;
  GUI_LockGuard lock;
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  if (!p) return nullptr;
  // The whole device is touched, because writes made through the pointer are not tracked.
  GUI_MEMDEV__TouchAll(p);
  return GUI_MEMDEV__Pixels(p);
}
void GUI_MEMDEV_MoveRect(GUI_MEMDEV_Handle h, const GUI_RECT* pRect, int dx, int dy) {
  if (!h || !pRect) return;
  GUI_LockGuard lock;
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  // Devices below 8 bits per pixel are left unchanged.
  if (!p || p->BitsPerPixel < 8) return;
  // The source, and then the target, inside the device.
  int x0 = std::max<int>(pRect->x0, p->x0), y0 = std::max<int>(pRect->y0, p->y0);
  int x1 = std::min<int>(pRect->x1, p->x0 + p->XSize - 1), y1 = std::min<int>(pRect->y1, p->y0 + p->YSize - 1);
  // Trimmed again so the target also stays inside the device. For example, with device x 0..99, a
  // rectangle 0..99 and dx=10, the source becomes 0..89 and the target 10..99.
  x0 = std::max(x0, p->x0 - dx);
  y0 = std::max(y0, p->y0 - dy);
  x1 = std::min(x1, p->x0 + p->XSize - 1 - dx);
  y1 = std::min(y1, p->y0 + p->YSize - 1 - dy);
  if (x1 < x0 || y1 < y0) return;
  GUI_MEMDEV__Touch(p, x0 + dx, y0 + dy, x1 + dx, y1 + dy);
  const int bytes = p->BitsPerPixel / 8;
  const size_t n = static_cast<size_t>(x1 - x0 + 1) * static_cast<size_t>(bytes);
  auto at = [p, bytes](int x, int y) {
    return GUI_MEMDEV__Pixels(p) + static_cast<ptrdiff_t>(y - p->y0) * p->BytesPerLine + (x - p->x0) * bytes;
  };
  // Rows in the order that reads each one before it is written over.
  if (dy > 0) {
    for (int y = y1; y >= y0; --y) std::memmove(at(x0 + dx, y + dy), at(x0, y), n);
  } else {
    for (int y = y0; y <= y1; ++y) std::memmove(at(x0 + dx, y + dy), at(x0, y), n);
  }
}

// Returns 1 and hands out the dirty rectangle, then empties it. Returns 0 when it is already
// empty.
int GUI_MEMDEV_TakeDirtyRect(GUI_MEMDEV_Handle h, GUI_RECT* pRect) {
  if (!h) return 0;
  GUI_LockGuard lock;
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  if (!p || p->Dirty.x1 < p->Dirty.x0) return 0;
  if (pRect) *pRect = p->Dirty;
  p->Dirty = GUI_RECT{0, 0, -1, -1};
  return 1;
}

uint32_t GUI_MEMDEV_GetWriteCount(GUI_MEMDEV_Handle h) {
  if (!h) return 0;
  GUI_LockGuard lock;
  const GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  return p ? p->WriteCnt : 0;
}

// --- copy to the current target ------------------------------------------------------------------
namespace {

// Draws `len` pixels of device line `yRel` from `xRel` on (and `numLines` lines below it)
// at x, y of the current target; converts through colours when the formats differ.
void PutRun(GUI_MEMDEV_Handle h, int x, int y, int xRel, int yRel, int len, int numLines, uint32_t* pConv) {
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  const uint8_t* line = GUI_MEMDEV__Pixels(p) + static_cast<ptrdiff_t>(yRel) * p->BytesPerLine;
  const GUICC* pSrc = p->pDevice->pColorConvAPI;
  const GUICC* pDst = LCD__GetpCC();
  int bpp = p->BitsPerPixel;
  if (!pDst) return;
  // With the same converter, the raw pixels are drawn directly. A 1-bit line starts at its byte
  // and passes the bit offset as diff, and all numLines rows go in one call.
  if (pSrc == pDst) {
    int bytesPerPixel = bpp / 8;
    if (bpp == 1)
      LCD_DrawBitmapEx(x, y, len, numLines, 1, 1, 1, p->BytesPerLine, line + (xRel >> 3), xRel & 7, nullptr);
    else
      LCD_DrawBitmapEx(x, y, len, numLines, 1, 1, bpp, p->BytesPerLine, line + xRel * bytesPerPixel, 0, nullptr);
    return;
  }
  // Conversion needs the caller's buffer and draws one line at a time.
  if (!pConv) return;
  int dstBpp = LCD__GetBPPDevice(pDst->pfGetIndexMask());
  for (int k = 0; k < numLines; ++k, line += p->BytesPerLine) {
    for (int i = 0; i < len; ++i) {
      int xi = xRel + i;
      uint32_t v;
      switch (bpp) {
        // The top bit holds the first pixel.
        case 1: v = (line[xi >> 3] >> (7 - (xi & 7))) & 1; break;
        case 8: v = line[xi]; break;
        case 16: {
          uint16_t w;
          std::memcpy(&w, line + 2 * xi, 2);
          v = w;
          break;
        }
        default: std::memcpy(&v, line + 4 * xi, 4); break;
      }
      pConv[i] = pDst->pfColor2Index(pSrc->pfIndex2Color(v));
    }
    GUI__DrawIndexLine(x, y + k, len, pConv, dstBpp);
  }
}

}  // namespace

// Copy function of the 1-, 8- and 16-bit formats: by usage runs, or whole lines.
void GUI_MEMDEV__CopyToLCDFunc(GUI_MEMDEV_Handle h, int x, int y) {
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  if (!p) return;
  // A conversion buffer only when the formats differ (made before the pointers are taken).
  GUI_HMEM hConv = 0;
  // The buffer holds one line of XSize 32-bit entries.
  if (p->pDevice->pColorConvAPI != LCD__GetpCC()) {
    hConv = GUI_ALLOC_AllocNoInit(static_cast<int32_t>(p->XSize) * 4);
    if (!hConv) return;
    p = GUI_MEMDEV__h2p(h);
  }
  auto* pConv = hConv ? static_cast<uint32_t*>(GUI_ALLOC_h2p(hConv)) : nullptr;
  int xSize = p->XSize;
  // The rows the clip lets through.
  const int first = std::max(0, Ctx().ClipRect.y0 - y);
  const int ySize = std::min<int>(p->YSize, Ctx().ClipRect.y1 - y + 1);
  GUI_HMEM hUsage = p->hUsage;
  if (first >= ySize) {
    // Nothing of the device is inside the clip.
  } else if (!hUsage) {
    // Without usage, whole lines are drawn. Unconverted rows go in one call; converted rows go one
    // at a time, since the buffer holds a single line.
    PutRun(h, x, y + first, 0, first, xSize, pConv ? 1 : ySize - first, pConv);
    if (pConv)
      for (int i = first + 1; i < ySize; ++i) PutRun(h, x, y + i, 0, i, xSize, 1, pConv);
  } else {
    for (int i = first; i < ySize;) {
      int xr = 0;
      int len = GUI_USAGE_GetNextDirty(hUsage, &xr, i);
      // A line that is dirty from x 0 to the end starts a block, and the following fully dirty
      // lines join it so that one call draws them all.
      if (len == xSize) {
        int n = 1;
        while (i + n < ySize) {
          int xn = 0;
          if (GUI_USAGE_GetNextDirty(hUsage, &xn, i + n) != xSize) break;
          ++n;
        }
        if (pConv) {
          for (int k = 0; k < n; ++k) PutRun(h, x, y + i + k, 0, i + k, xSize, 1, pConv);
        } else {
          PutRun(h, x, y + i, 0, i, xSize, n, nullptr);
        }
        i += n;
        continue;
      }
      // Otherwise each dirty run of the line is drawn, and the search resumes after it.
      while (len > 0) {
        PutRun(h, x + xr, y + i, xr, i, len, 1, pConv);
        xr += len;
        len = GUI_USAGE_GetNextDirty(hUsage, &xr, i);
      }
      ++i;
    }
  }
  if (hConv) GUI_ALLOC_Free(hConv);
}

namespace {

GUI_MEMDEV_COPYFUNC* CopyFuncOf(GUI_MEMDEV_Handle h) {
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  if (!p) return nullptr;
  GUI_DEVICE* pDevice = p->pDevice;
  // The copy function is looked up through the device's own GetDevFunc.
  return reinterpret_cast<GUI_MEMDEV_COPYFUNC*>(pDevice->pDeviceAPI->pfGetDevFunc(&pDevice, GUI_MEMDEV_DEVFUNC_COPY));
}

// Runs the copy once for each visible rectangle of the target rectangle; with pPart, of that
// part of it only (screen coordinates of the device's own place).
void WriteLoop(GUI_MEMDEV_Handle h, int x, int y, GUI_MEMDEV_COPYFUNC* pf, const GUI_RECT* pPart = nullptr) {
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  if (!p || !pf) return;
  // GUI_POS_AUTO means the device's own origin.
  if (x == GUI_POS_AUTO) {
    x = p->x0;
    y = p->y0;
  }
  GUI_RECT r{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + p->XSize - 1),
             static_cast<int16_t>(y + p->YSize - 1)};
  // With a part given, only the overlap is written; no overlap means nothing is written.
  if (pPart && !GUI__IntersectRects(&r, &r, pPart)) return;
  if (WM__IterateStart(&r)) {
    do {
      if (!pPart) {
        pf(h, x, y);
        continue;
      }
      // Within a paint the clip is the paint's rectangle: the copy is held to the part too.
      const GUI_RECT clip = Ctx().ClipRect;
      GUI_RECT part;
      if (GUI__IntersectRects(&part, &clip, &r)) {
        LCD_SetClipRectEx(&part);
        pf(h, x, y);
        LCD_SetClipRectEx(&clip);
      }
    } while (WM__IterateNext());
  }
}

}  // namespace

void GUI_MEMDEV_WriteAt(GUI_MEMDEV_Handle h, int x, int y) {
  if (!h) return;
  GUI_LockGuard lock;
  WriteLoop(h, x, y, CopyFuncOf(h));
}
void GUI_MEMDEV_Write(GUI_MEMDEV_Handle h) { GUI_MEMDEV_WriteAt(h, GUI_POS_AUTO, GUI_POS_AUTO); }
void GUI_MEMDEV_WriteRect(GUI_MEMDEV_Handle h, const GUI_RECT* pRect) {
  if (!h || !pRect) return;
  GUI_LockGuard lock;
  WriteLoop(h, GUI_POS_AUTO, GUI_POS_AUTO, CopyFuncOf(h), pRect);
}
// Uses the generic copy function instead of the device's own.
void GUI_MEMDEV_WriteAtDirect(GUI_MEMDEV_Handle h, int x, int y) {
  if (!h) return;
  GUI_LockGuard lock;
  WriteLoop(h, x, y, GUI_MEMDEV__CopyToLCDFunc);
}
void GUI_MEMDEV_WriteDirect(GUI_MEMDEV_Handle h) { GUI_MEMDEV_WriteAtDirect(h, GUI_POS_AUTO, GUI_POS_AUTO); }

void GUI_MEMDEV_CopyToLCDAt(GUI_MEMDEV_Handle h, int x, int y) {
  if (!h) return;
  GUI_LockGuard lock;
  GUI_MEMDEV* p = GUI_MEMDEV__h2p(h);
  if (!p) return;
  GUI_CONTEXT& c = Ctx();
  GUI_MEMDEV_Handle hSel = c.hDevData;
  // The selected device is unlinked so the copy reaches the layer below it; it is linked again
  // afterwards, and reselected only if the link succeeds.
  if (hSel) {
    GUI_DEVICE_Unlink(GUI_MEMDEV__h2p(hSel)->pDevice);
    c.hDevData = 0;
  }
  GUI_RECT savedClip = c.ClipRect;
  uint8_t savedLayer = c.SelLayer;
  uint8_t savedActive = c.WM_IsActive;
  // Copies on the device's own layer, with the clip at full size and the window manager active;
  // all of these are restored afterwards.
  c.SelLayer = static_cast<uint8_t>(p->pDevice->LayerIndex);
  LCD_SetClipRectMax();
  c.WM_IsActive = 1;
  WriteLoop(h, x, y, CopyFuncOf(h));
  c.WM_IsActive = savedActive;
  c.SelLayer = savedLayer;
  if (hSel && GUI_DEVICE_Link(GUI_MEMDEV__h2p(hSel)->pDevice) == 0) c.hDevData = hSel;
  c.ClipRect = savedClip;
}

void GUI_MEMDEV_CopyToLCD(GUI_MEMDEV_Handle h) { GUI_MEMDEV_CopyToLCDAt(h, GUI_POS_AUTO, GUI_POS_AUTO); }

// --- banded drawing ---------------------------------------------------------------------------
void GUI_MEMDEV_SetAfterBandHook(int (*pfHook)(int)) { g_pfAfterBand = pfHook; }

int GUI_MEMDEV_Draw(const GUI_RECT* pRect, GUI_CALLBACK_VOID_P* pfDraw, void* pData, int numLines, int flags) {
  if (!pfDraw) return 1;
  GUI_LockGuard lock;
  int xMax, yMax;
  // With fewer than two buffers the virtual size limits the area, otherwise the visible size.
  if (GUI_MULTIBUF_GetNumBuffers() < 2) {
    xMax = LCD_GetVXSize();
    yMax = LCD_GetVYSize();
  } else {
    xMax = LCD_GetXSize();
    yMax = LCD_GetYSize();
  }
  GUI_RECT r{0, 0, static_cast<int16_t>(xMax - 1), static_cast<int16_t>(yMax - 1)};
  if (pRect) {
    r.x0 = std::max<int16_t>(pRect->x0, 0);
    r.y0 = std::max<int16_t>(pRect->y0, 0);
    r.x1 = std::min<int16_t>(pRect->x1, static_cast<int16_t>(xMax - 1));
    r.y1 = std::min<int16_t>(pRect->y1, static_cast<int16_t>(yMax - 1));
  }
  int width = r.x1 - r.x0 + 1, height = r.y1 - r.y0 + 1;
  if (width <= 0 || height <= 0) return 0;
  // A numLines of 0 becomes -height, which asks for as many lines as memory allows, up to the
  // height.
  GUI_MEMDEV_Handle h = GUI_MEMDEV_CreateEx(r.x0, r.y0, width, numLines ? numLines : -height, flags);
  // Without a device, the drawing goes directly to the target and the function returns 1.
  if (!h) {
    GUI_DebugErrorOut("GUIDEV_Banding:\nNot enough memory in GUI_MEMDEV_Draw()");
    pfDraw(pData);
    return 1;
  }
  int band = GUI_MEMDEV_GetYSize(h);
  // The window being drawn hears when its drawing is split into bands.
  WM_HWIN hWin = Ctx().hAWin;
  // Messages are sent only when the area takes more than one band.
  bool messages = band < height && hWin && WM_IsWindow(hWin);
  if (messages) WM_SendMessageNoPara(hWin, GUI_MEMDEV_MSG_BANDS_BEGIN);
  GUI_MEMDEV_Select(h);
  // For example, height 100 with band 40 gives bands at 0, 40 and 80; the last one is reduced to
  // 20 lines. Each later band is moved and has its usage cleared before it is drawn and copied.
  for (int done = 0; done < height; done += band) {
    int rest = height - done;
    if (rest < band) GUI_MEMDEV_ReduceYSize(h, rest);
    if (done > 0) {
      GUI_MEMDEV_SetOrg(h, r.x0, r.y0 + done);
      GUI_MEMDEV_ClearUsage(h);
    }
    pfDraw(pData);
    if (g_pfAfterBand) g_pfAfterBand(0);
    GUI_MEMDEV_CopyToLCD(h);
  }
  if (messages && WM_IsWindow(hWin)) WM_SendMessageNoPara(hWin, GUI_MEMDEV_MSG_BANDS_END);
  // Returns 0 after every band has been drawn; 1 comes only from a null pfDraw or the fallback
  // above.
  GUI_MEMDEV_Delete(h);
  GUI_MEMDEV_Select(0);
  return 0;
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no band
// hook.
const StateReset g_stateReset([] { RenewState(g_pfAfterBand); });
}  // namespace
