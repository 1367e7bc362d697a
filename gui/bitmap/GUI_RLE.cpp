// Run-length coded bitmaps: 4- and 8-bit palette indices, 16-bit 5-6-5 colours, 32-bit
// colours with transparency, and 8-bit transparency values applied to the current colour.
// Runs continue across line ends. Each coding decodes from memory or through a get-data
// callback; decoding stops cleanly when the data end.
#include <algorithm>
#include <cstring>

#include "base/state_reset.h"
#include "gui/bitmap/GUI_Bitmap.h"
#include "gui/memdev/GUI_Memdev.h"

namespace {

GUI_CONTEXT& Ctx() { return *GUI_pContext; }

// Where the coded bytes come from: memory (bounded when `end` is set) or the callback.
struct Source {
  // Memory reading: p advances through the data, and end bounds it when set; without end the reads
  // are not bounded.
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  GUI_GET_DATA_FUNC* pfGetData = nullptr;
  void* pParam = nullptr;
  uint32_t off = 0;
  // Callback reading: buf (bufSize bytes) is offered to the callback, rp and left walk what it
  // delivered, and off is the offset of the next fill.
  uint8_t* buf = nullptr;
  uint32_t bufSize = 0;
  const uint8_t* rp = nullptr;
  uint32_t left = 0;

  bool Get(uint8_t* b) {
    if (!pfGetData) {
      if (!p || (end && p >= end)) return false;
      *b = *p++;
      return true;
    }
    // Refills once the delivered bytes are used up. The callback may fill buf or point q at its
    // own data. A count above bufSize is cut to bufSize, but off advances by the full count. Zero,
    // a negative count or a null q ends the data.
    if (left == 0) {
      const uint8_t* q = buf;
      int n = pfGetData(pParam, &q, bufSize, off);
      if (n <= 0 || !q) return false;
      left = std::min<uint32_t>(static_cast<uint32_t>(n), bufSize);
      rp = q;
      off += static_cast<uint32_t>(n);
    }
    *b = *rp++;
    --left;
    return true;
  }
  // Little-endian: bytes 34 12 give 0x1234.
  bool Get16(uint32_t* v) {
    uint8_t a, b;
    if (!Get(&a) || !Get(&b)) return false;
    *v = a | (b << 8);
    return true;
  }
  bool Get32(uint32_t* v) {
    uint32_t lo, hi;
    if (!Get16(&lo) || !Get16(&hi)) return false;
    *v = lo | (hi << 16);
    return true;
  }
};

// The callback context of one coding, made on first use.
struct CallbackContext {
  // What one SetFunc call stored: the reader, its parameter, the byte offset where the coded data
  // start and the default palette.
  GUI_GET_DATA_FUNC* pfGetData;
  void* pParam;
  uint32_t off;
  const GUI_LOGPALETTE* pPal;
};
// Filled by SetFunc and indexed by CtxSlot. The blocks stay allocated until the exit hook frees
// them.
CallbackContext* g_apCtx[5];       // 4, 8, 16, 32 bpp and 16 bpp red high (shares 16's)
// 0 when the last decode through a method table completed; 1 when the data ended early or no
// context or buffer was available.
int g_lastResult;

void ExitRLE();
GUI_REGISTER_EXIT g_exitRLE = {nullptr, ExitRLE};
// Frees each context block and clears its slot, so the next SetFunc allocates again.
void ExitRLE() {
  for (CallbackContext*& p : g_apCtx) {
    GUI_ALLOC_FreeFixedBlock(p);
    p = nullptr;
  }
}

// Writes pixels that carry a transparency byte; opaque and blended pixels of one line go out
// together as one line bitmap at the depth of the target.
struct AlphaLine {
  // x0, y and n describe the pending run and cap is the line buffer's capacity. bpp is the device
  // depth, which chooses the colour mask in Put.
  int x0 = 0, y = 0, n = 0;
  uint32_t* buf = nullptr;
  int cap = 0;
  const GUICC* pCC = nullptr;
  int bpp = 16;
  // Fails without a colour conversion or a line buffer; Decode then draws nothing for the
  // transparency codings.
  bool Init() {
    buf = GUI__GetLineBuffer(1, &cap);
    pCC = LCD__GetpCC();
    if (!pCC) return false;
    bpp = LCD__GetBPPDevice(pCC->pfGetIndexMask());
    return buf != nullptr;
  }
  void Flush() {
    if (n == 0) return;
    GUI__DrawIndexLine(x0, y, n, buf, bpp);
    n = 0;
  }
  void Put(int x, int yy, GUI_COLOR c) {
    // The top byte is transparency: 0 is opaque, 0xFF invisible, and anything between is blended
    // with the pixel already on screen.
    uint32_t t = c >> 24;
    const GUI_RECT& r = Ctx().ClipRect;
    // An invisible or clipped pixel is not drawn, and it ends the pending run so that runs stay
    // contiguous.
    if (t == 0xFF || x < r.x0 || x > r.x1 || yy < r.y0 || yy > r.y1) {
      Flush();
      return;
    }
    // A run breaks at a new line, at a gap or when the buffer is full.
    if (n && (yy != y || x != x0 + n || n == cap)) Flush();
    if (n == 0) {
      x0 = x;
      y = yy;
    }
    if (t) c = GUI__AlphaBlend(c, LCD_Index2Color(LCD_GetPixelIndex(x, yy)));
    // At 32 bpp the alpha byte goes to the conversion as well; at other depths only the colour
    // bits do.
    buf[n++] = pCC->pfColor2Index(c & (bpp == 32 ? 0xFFFFFFFFu : 0x00FFFFFFu));
  }
};

enum class Coding { Rle4, Rle8, Rle16, RleM16, Rle32, Alpha8 };

// Where decoding of a picture in memory may resume: the last run packet that began on a line
// above the clip rectangle, so that the next clip rectangle of the same picture need not
// decode from the start.
struct Resume {
  // pData identifies the picture and pPacket the packet to restart at; line and x are where that
  // packet begins.
  const uint8_t* pData;
  Coding coding;
  int line, x;
  const uint8_t* pPacket;
};
// One mark is shared by all memory pictures, so a different picture or coding overwrites it.
Resume g_resume;

int BitsOf(Coding c) {
  switch (c) {
    case Coding::Rle4: return 4;
    case Coding::Rle8:
    case Coding::Alpha8: return 8;
    case Coding::Rle16:
    case Coding::RleM16: return 16;
    default: return 32;
  }
}

// Decodes one picture; 0 = complete, 1 = the data ended early.
int Decode(Coding coding, Source& src, int x0, int y0, int xSize, int ySize, const GUI_LOGPALETTE* pPal, int xMag,
           int yMag, const uint8_t* pData = nullptr) {
  // An empty size draws nothing and counts as complete. Magnifications below 1 act as 1.
  if (xSize <= 0 || ySize <= 0) return 0;
  if (xMag < 1) xMag = 1;
  if (yMag < 1) yMag = 1;
  const int bpp = BitsOf(coding);
  const bool alpha = coding == Coding::Rle32 || coding == Coding::Alpha8;
  const bool trans = (Ctx().DrawMode & GUI_DRAWMODE_TRANS) != 0;
  const GUI_RECT& clip = Ctx().ClipRect;
  int lines = ySize;
  // Without vertical magnification, lines below the clip bottom are never decoded. For example, y0
  // = 10, clip.y1 = 19 and ySize = 50 give 10 lines, and the rest of the data is not read.
  if (yMag == 1) lines = std::min(ySize, std::max(0, clip.y1 - y0 + 1));
  const uint32_t* pTrans = nullptr;
  // Palettes of the 4- and 8-bit codings become a device index table once.
  if (bpp <= 8 && coding != Coding::Alpha8 && pPal) pTrans = LCD_GetpPalConvTable(pPal);
  const GUICC* pCC = LCD__GetpCC();
  GUI_COLOR fgColor = LCD_Index2Color(LCD_GetColorIndex());
  AlphaLine out;
  if (alpha && !out.Init()) return 0;
  // The colour indices are changed while drawing and restored at the end.
  const uint32_t savedFg = *Ctx().LCD_pColorIndex, savedBg = *Ctx().LCD_pBkColorIndex;
  int x = 0, y = 0;
  // Memory pictures of the 8- and 16-bit codings resume where an earlier pass left a mark.
  const bool resumable = pData && yMag == 1 && (coding == Coding::Rle8 || coding == Coding::Rle16 ||
                                                coding == Coding::RleM16);
  // Resumes only when the mark is for this picture and coding and its line still lies above the
  // clip top, so no visible line is skipped.
  if (resumable && g_resume.pData == pData && g_resume.coding == coding && y0 + g_resume.line < clip.y0) {
    src.p = g_resume.pPacket;
    x = g_resume.x;
    y = g_resume.line;
  }
  // 16-bit values are 5-6-5 colours in the coding's colour order, converted by the device. Palette
  // codings map through pTrans, or pass the index unchanged without one.
  auto toIndex = [&](uint32_t v) -> uint32_t {
    if (coding == Coding::Rle16) return pCC ? pCC->pfColor2Index(GUICC_565B_Index2Color(v)) : v;
    if (coding == Coding::RleM16) return pCC ? pCC->pfColor2Index(GUICC_565R_Index2Color(v)) : v;
    return pTrans ? pTrans[v & 0xFF] : v;
  };
  auto colorOf = [&](uint32_t v) -> GUI_COLOR {
    // For Alpha8 the byte becomes the top byte of the current colour, and so acts as that colour's
    // transparency.
    return coding == Coding::Alpha8 ? ((v << 24) | (fgColor & 0x00FFFFFFu)) : v;
  };
  // In transparent draw mode, index 0 of the palette codings is not drawn.
  auto skip = [&](uint32_t v) { return !alpha && trans && v == 0 && bpp <= 8; };
  // Callers never pass n beyond the line end, so one wrap to the next line is enough.
  auto advance = [&](int n) {
    x += n;
    if (x >= xSize) {
      x = 0;
      ++y;
    }
  };
  // One run of n equal pixels within a line.
  auto drawRun = [&](int n, uint32_t v) {
    if (alpha) {
      GUI_COLOR c = colorOf(v);
      for (int k = 0; k < n; ++k) out.Put(x0 + x + k, y0 + y, c);
      return;
    }
    if (skip(v)) return;
    *Ctx().LCD_pColorIndex = toIndex(v);
    // With magnification each pixel becomes an xMag by yMag block.
    if (xMag == 1 && yMag == 1)
      LCD_DrawHLine(x0 + x, y0 + y, x0 + x + n - 1);
    else
      LCD_FillRect(x0 + x * xMag, y0 + y * yMag, x0 + (x + n) * xMag - 1, y0 + (y + 1) * yMag - 1);
  };
  auto drawOne = [&](uint32_t v) {
    if (alpha) {
      out.Put(x0 + x, y0 + y, colorOf(v));
    } else if (!skip(v)) {
      if (xMag == 1 && yMag == 1) {
        LCD_SetPixelIndex(x0 + x, y0 + y, toIndex(v));
      } else {
        *Ctx().LCD_pColorIndex = toIndex(v);
        LCD_FillRect(x0 + x * xMag, y0 + y * yMag, x0 + (x + 1) * xMag - 1, y0 + (y + 1) * yMag - 1);
      }
    }
    advance(1);
  };
  auto getValue = [&](uint32_t* v) -> bool {
    if (bpp <= 8) {
      uint8_t b;
      if (!src.Get(&b)) return false;
      *v = b;
      return true;
    }
    return bpp == 16 ? src.Get16(v) : src.Get32(v);
  };
  int result = 0;
  // A nonzero count c is followed by one value repeated c times. A zero is followed by a byte n
  // and then n literal values. Both kinds may run across line ends.
  while (y < lines) {
    const uint8_t* packet = src.p;
    uint8_t c;
    if (!src.Get(&c)) {
      result = 1;
      break;
    }
    if (c) {
      // The last run packet starting above the clip top is kept as the resume mark.
      if (resumable && y0 + y < clip.y0) g_resume = Resume{pData, coding, y, x, packet};
      uint32_t v;
      if (!getValue(&v)) {
        result = 1;
        break;
      }
      // 4-bit runs use the low nibble of their byte.
      if (bpp == 4) v &= 15;
      int count = c;
      // A long run is split at line ends: 10 pixels at x = 6 of a 12-wide line give 6 pixels here
      // and 4 on the next line.
      while (count > 0 && y < lines) {
        int n = std::min(count, xSize - x);
        drawRun(n, v);
        count -= n;
        advance(n);
      }
      continue;
    }
    uint8_t nb;
    if (!src.Get(&nb)) {
      result = 1;
      break;
    }
    int n = nb;
    // At 16 bits a literal count of 0 stands for 256.
    if (n == 0 && bpp == 16) n = 256;
    bool ok = true;
    if (bpp == 4) {
      // Two 4-bit literals share a byte, high nibble first. With an odd n the last byte's low
      // nibble is unused.
      for (int k = 0; k < n; k += 2) {
        uint8_t b;
        if (!src.Get(&b)) {
          ok = false;
          break;
        }
        // Literals past the last visible line are still read but not drawn.
        if (y < lines) drawOne(b >> 4);
        if (k + 1 < n && y < lines) drawOne(b & 15);
      }
    } else {
      for (int k = 0; k < n; ++k) {
        uint32_t v;
        if (!getValue(&v)) {
          ok = false;
          break;
        }
        if (y < lines) drawOne(v);
      }
    }
    if (!ok) {
      result = 1;
      break;
    }
  }
  // The pending transparency run goes out before the colour indices are restored.
  if (alpha) out.Flush();
  *Ctx().LCD_pColorIndex = savedFg;
  *Ctx().LCD_pBkColorIndex = savedBg;
  return result;
}

template <Coding C>
void DrawMem(int x0, int y0, int xSize, int ySize, const uint8_t* pData, const GUI_LOGPALETTE* pPal, int xMag,
             int yMag) {
  Source src;
  src.p = pData;
  // pData also serves as the key of the resume mark.
  g_lastResult = Decode(C, src, x0, y0, xSize, ySize, pPal, xMag, yMag, pData);
}

int CtxSlot(Coding c) {
  switch (c) {
    case Coding::Rle4: return 0;
    case Coding::Rle8: return 1;
    case Coding::Rle16:
    case Coding::RleM16: return 2;
    default: return 3;
  }
}

// Messages indexed by CtxSlot and reported through GUI_DebugErrorOut.
const char* const kNoContext[4] = {"LCD_RLE4:\nNo context available in _DrawBitmap_RLE4Ex()!",
                                   "LCD_RLE8:\nNo context available in _DrawBitmap_RLE8Ex()!",
                                   "LCD_RLE16:\nNo context available in _DrawBitmap_Ex()!",
                                   "LCD_RLE32:\nNo context available in _DrawBitmap_RLE32Ex()!"};
const char* const kNoMemory[4] = {"LCD_RLE4:\nNo memory available in _DrawBitmap_RLE4Ex()!",
                                  "LCD_RLE8:\nNo memory available in _DrawBitmap_RLE8Ex()!",
                                  "LCD_RLE16:\nMaxNumBytesInBuffer is zero in _DrawBitmap_Ex()!",
                                  "LCD_RLE32:\nNo memory available in _DrawBitmap_RLE32Ex()!"};
const char* const kNoBuffer[4] = {"LCD_RLE4:\nNo buffer available in _DrawBitmap_RLE4Ex()!",
                                  "LCD_RLE8:\nNo buffer available in _DrawBitmap_RLE8Ex()!",
                                  "LCD_RLE16:\nNo buffer available in _DrawBitmap_Ex()!",
                                  "LCD_RLE32:\nNo buffer available in _DrawBitmap_RLE32Ex()!"};
const char* const kNoCtxMemory[4] = {"LCD_RLE4:\nNo memory for context available in LCD__RLE4_SetFunc()!",
                                     "LCD_RLE8:\nNo memory for context available in LCD__RLE8_SetFunc()!",
                                     "LCD_RLE16:\nNo memory for context available in LCD__RLE16_SetFunc()!",
                                     "LCD_RLE32:\nNo memory for context available in LCD__RLE32_SetFunc()!"};

constexpr uint32_t kMaxReadBuffer = 0x10000;

// The callback decoders read through a buffer as large as the heap allows (at most 64 KiB).
template <Coding C>
void DrawEx(int x0, int y0, int xSize, int ySize, const uint8_t*, const GUI_LOGPALETTE* pPal, int xMag, int yMag) {
  // Both 16-bit colour orders share slot 2.
  int slot = CtxSlot(C);
  CallbackContext* pCtx = g_apCtx[slot];
  // Set first, so that every early return leaves 1 as the result.
  g_lastResult = 1;
  if (!pCtx) {
    GUI_DebugErrorOut(kNoContext[slot]);
    return;
  }
  // Half the largest free block, capped at 64 KiB: 40000 bytes free gives 20000, and 200000 gives
  // 65536.
  uint32_t size = std::min(GUI_ALLOC_GetMaxSize() / 2, kMaxReadBuffer);
  if (size == 0) {
    GUI_DebugErrorOut(kNoMemory[slot]);
    return;
  }
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(static_cast<int32_t>(size));
  if (!h) {
    GUI_DebugErrorOut(kNoBuffer[slot]);
    return;
  }
  Source src;
  src.pfGetData = pCtx->pfGetData;
  src.pParam = pCtx->pParam;
  // Each draw starts at the offset stored by SetFunc; that stored offset never moves.
  src.off = pCtx->off;
  src.buf = static_cast<uint8_t*>(GUI_ALLOC_LockH(h));
  src.bufSize = size;
  // A palette given with the bitmap takes precedence over the stored one.
  g_lastResult = Decode(C, src, x0, y0, xSize, ySize, pPal ? pPal : pCtx->pPal, xMag, yMag);
  GUI_ALLOC_UnlockH(&src.buf);
  GUI_ALLOC_Free(h);
}

// Allocates the slot's block and registers the exit hook on first use. Later calls only overwrite
// its contents.
int SetFunc(int slot, GUI_GET_DATA_FUNC* pf, void* pParam, uint32_t off, const GUI_LOGPALETTE* pPal) {
  if (!g_apCtx[slot]) {
    g_apCtx[slot] = static_cast<CallbackContext*>(GUI_ALLOC_GetFixedBlock(sizeof(CallbackContext)));
    if (!g_apCtx[slot]) {
      GUI_DebugErrorOut(kNoCtxMemory[slot]);
      return 1;
    }
    GUI__AddExitHook(&g_exitRLE);
  }
  *g_apCtx[slot] = CallbackContext{pf, pParam, off, pPal};
  return 0;
}

}  // namespace

int LCD__RLE4_SetFunc(GUI_GET_DATA_FUNC* pf, void* pParam, uint32_t off, const GUI_LOGPALETTE* pPal) {
  return SetFunc(0, pf, pParam, off, pPal);
}
int LCD__RLE8_SetFunc(GUI_GET_DATA_FUNC* pf, void* pParam, uint32_t off, const GUI_LOGPALETTE* pPal) {
  return SetFunc(1, pf, pParam, off, pPal);
}
int LCD__RLE16_SetFunc(GUI_GET_DATA_FUNC* pf, void* pParam, uint32_t off, const GUI_LOGPALETTE* pPal) {
  return SetFunc(2, pf, pParam, off, pPal);
}
int LCD__RLE32_SetFunc(GUI_GET_DATA_FUNC* pf, void* pParam, uint32_t off, const GUI_LOGPALETTE* pPal) {
  return SetFunc(3, pf, pParam, off, pPal);
}

int GUI__RLE_GetLastResult() { return g_lastResult; }
// Drops the resume mark, so the next memory decode starts from the first packet.
void GUI__RLE_ForgetResume() { g_resume = Resume{}; }

// Walks packets until numPixels are covered and returns the bytes they take, or -1 if the data is
// shorter. For 8 bpp bytes 03 20 00 02 A1 B2 and 5 pixels, the run of 3 takes 2 bytes and the 2
// literals take 4, giving 6.
int32_t GUI__RLE_GetDataSize(int bpp, const uint8_t* pData, uint32_t numBytes, uint32_t numPixels) {
  if (!pData && numBytes) return -1;
  uint64_t pos = 0, done = 0;
  const uint32_t valueBytes = bpp <= 8 ? 1 : static_cast<uint32_t>(bpp / 8);
  while (done < numPixels) {
    // Every packet has at least two bytes: a count, then a value or a literal count.
    if (pos + 2 > numBytes) return -1;
    uint32_t c = pData[pos];
    if (c) {
      pos += 1 + valueBytes;
      done += c;
    } else {
      uint32_t n = pData[pos + 1];
      if (n == 0 && bpp == 16) n = 256;
      // 64-bit positions keep this sum from wrapping.
      pos += 2 + (bpp == 4 ? (n + 1) / 2 : static_cast<uint64_t>(n) * valueBytes);
      done += n;
    }
    if (pos > numBytes) return -1;
  }
  return static_cast<int32_t>(pos);
}

// Memory codings. The 16-bit tables also carry the 5-6-5 conversion for their colour order.
const GUI_BITMAP_METHODS GUI_DRAW_RLE4 = {DrawMem<Coding::Rle4>, nullptr, nullptr, nullptr};
const GUI_BITMAP_METHODS GUI_DRAW_RLE8 = {DrawMem<Coding::Rle8>, nullptr, nullptr, nullptr};
const GUI_BITMAP_METHODS GUI_DRAW_RLE16 = {DrawMem<Coding::Rle16>, GUICC_565B_Index2Color, nullptr, nullptr};
const GUI_BITMAP_METHODS GUI_DRAW_RLEM16 = {DrawMem<Coding::RleM16>, GUICC_565R_Index2Color, nullptr, nullptr};
const GUI_BITMAP_METHODS GUI_DRAW_RLE32 = {DrawMem<Coding::Rle32>, nullptr, nullptr, nullptr};
const GUI_BITMAP_METHODS GUI_DRAW_RLEALPHA = {DrawMem<Coding::Alpha8>, nullptr, nullptr, nullptr};
// These decode through the reader stored by the matching SetFunc and ignore the data pointer.
const GUI_BITMAP_METHODS GUI_DRAW_RLE4_EX = {DrawEx<Coding::Rle4>, nullptr, nullptr, nullptr};
const GUI_BITMAP_METHODS GUI_DRAW_RLE8_EX = {DrawEx<Coding::Rle8>, nullptr, nullptr, nullptr};
const GUI_BITMAP_METHODS GUI_DRAW_RLE16_EX = {DrawEx<Coding::Rle16>, GUICC_565B_Index2Color, nullptr, nullptr};
const GUI_BITMAP_METHODS GUI_DRAW_RLEM16_EX = {DrawEx<Coding::RleM16>, GUICC_565R_Index2Color, nullptr, nullptr};
const GUI_BITMAP_METHODS GUI_DRAW_RLE32_EX = {DrawEx<Coding::Rle32>, nullptr, nullptr, nullptr};

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no contexts,
// nothing to resume.
const StateReset g_stateReset([] {
  RenewState(g_apCtx);
  RenewState(g_resume);
  RenewState(g_lastResult);
  // The exit hook's list link is cleared too, because SetFunc registers the hook again once
  // contexts are made anew.
  g_exitRLE.pNext = nullptr;
});
}  // namespace
