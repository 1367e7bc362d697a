// GIF pictures (87a and 89a, LZW coded): drawn image by image into the current window, with
// size, image and comment queries. All input comes through a read callback that must
// deliver every byte asked for; the memory forms are bounded by the data's length.
#include <algorithm>
#include <cstring>

#include "base/state_reset.h"
#include "gui/bitmap/GUI_Bitmap.h"

namespace {

// The context is looked up through GUI_pContext on every call, so each use sees the context
// current at that moment.
GUI_CONTEXT& Ctx() { return *GUI_pContext; }

// ReadScreen rejects any header whose logical screen width or height is larger than this.
constexpr int kMaxScreen = 2000;
// Twelve-bit LZW codes give 4096 table entries. The code size never grows past 12 because the
// limit stops doubling at this value.
constexpr int kMaxCodes = 4096;
// Cap on how many bytes of one chain NextIndex pushes onto the stack.
constexpr int kStackGuard = 3000;

// Nonzero when an image with disposal 2 paints its transparent pixels, and the uncovered rest of
// the previous image, with the background colour. It is set only through GUI_GIF_SetRestoreBkFill,
// as 0 or 1.
int g_restoreBkFill;

// Decoder state for one call, allocated from the GUI heap by WithWork. off is the read position
// handed to the callback, and only Read advances it.
struct Work {
  GUI_GET_DATA_FUNC* pf;
  void* pParam;
  uint32_t off;
  // LZW state
  int minCodeSize, codeSize, clearCode, endCode, nextFree, limit, prevCode, firstChar;
  // Bit accumulator: codes are taken from its low end, and numBits counts the valid bits in it.
  uint32_t acc;
  int numBits;
  int blockLeft;                   // bytes left in the current data sub-block
  // Set at the zero-length sub-block that ends an image's data. After that NextDataByte only
  // returns -1.
  bool dataEnded;
  // prefix[i] is the code that entry i extends and suffix[i] is its last byte. Roots below
  // clearCode have prefix 0 and themselves as suffix.
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  // Holds the bytes of a chain in reverse order. The chain walk stops at kStackGuard, and the one
  // push before it and the one after it fit in the extra slots.
  uint8_t stack[kStackGuard + 2];
  int sp;
  // Active palette as 0xBBGGRR values: the global table after ReadScreen, replaced by a local
  // table just before an image that has one.
  GUI_COLOR colors[256];
  // Zero when no table has been read, in which case DrawImage draws nothing and fails.
  int numColors;
};

// The logical screen from the 13-byte header. globalSize is 0 when there is no global colour
// table.
struct Screen {
  int width, height, globalSize;
};

// Graphic control of the next image. Without an extension before it an image has no
// transparent index (-1), whatever an earlier image had.
struct Control {
  int disposal = 0, transIndex = -1, delay = 0;
  bool valid = false;
};

// Image descriptor. left and top are offsets within the logical screen.
struct Desc {
  int left, top, width, height;
  bool local, interlaced;
  int localSize;
};


// Reads exactly n bytes at w->off. The callback may fill out or point p at its own data, which is
// then copied. A short count or a null pointer fails and leaves off unchanged.
bool Read(Work* w, uint8_t* out, uint32_t n) {
  const uint8_t* p = out;
  int got = w->pf(w->pParam, &p, n, w->off);
  if (got < 0 || static_cast<uint32_t>(got) != n || !p) return false;
  if (p != out) std::memcpy(out, p, n);
  w->off += n;
  return true;
}
bool ReadByte(Work* w, int* v) {
  uint8_t b;
  if (!Read(w, &b, 1)) return false;
  *v = b;
  return true;
}

// n is at most 256, since every table size is 2 << (flags & 7). Red, green and blue are packed
// with red in the low byte, so FF 80 00 gives 0x0080FF.
bool ReadColors(Work* w, int n) {
  uint8_t rgb[3 * 256];
  if (!Read(w, rgb, static_cast<uint32_t>(3 * n))) return false;
  for (int i = 0; i < n; ++i) w->colors[i] = rgb[3 * i] | (rgb[3 * i + 1] << 8) | (rgb[3 * i + 2] << 16);
  w->numColors = n;
  return true;
}
// Reads and drops n bytes in chunks of up to 256.
bool SkipBytes(Work* w, uint32_t n) {
  uint8_t buf[256];
  while (n) {
    uint32_t k = std::min<uint32_t>(n, sizeof buf);
    if (!Read(w, buf, k)) return false;
    n -= k;
  }
  return true;
}
// Skips sub-blocks (a length byte, then that many bytes) up to and including the zero length byte.
bool SkipSubBlocks(Work* w) {
  for (;;) {
    int len;
    if (!ReadByte(w, &len)) return false;
    if (len == 0) return true;
    if (!SkipBytes(w, static_cast<uint32_t>(len))) return false;
  }
}

// Layout: six signature bytes, width and height as little-endian 16-bit values, a flags byte and
// two further bytes. With withColors false only these 13 bytes are read, which is all the memory
// forms without a known length may touch.
bool ReadScreen(Work* w, Screen* s, bool withColors = true) {
  uint8_t h[13];
  if (!Read(w, h, 13)) return false;
  if (h[0] != 'G' || h[1] != 'I' || h[2] != 'F' || h[3] != '8' || (h[4] != '7' && h[4] != '9') || h[5] != 'a')
    return false;
  s->width = static_cast<int>(GUI__LE16(h + 6));
  s->height = static_cast<int>(GUI__LE16(h + 8));
  if (s->width > kMaxScreen || s->height > kMaxScreen) return false;
  // A size field of 7 gives 2 << 7 = 256 entries, and 0 gives 2.
  s->globalSize = (h[10] & 0x80) ? (2 << (h[10] & 7)) : 0;
  w->numColors = 0;
  return !withColors || !s->globalSize || ReadColors(w, s->globalSize);
}

bool ReadControl(Work* w, Control* c) {
  uint8_t b[4];
  int len, term;
  // The graphic control extension must have block size 4 and a zero terminator. Anything else
  // fails the whole walk.
  if (!ReadByte(w, &len) || len != 4 || !Read(w, b, 4) || !ReadByte(w, &term) || term != 0) return false;
  c->disposal = (b[0] >> 2) & 7;
  // Bit 0 of the packed byte says whether byte 3 holds a transparent index. The delay is in
  // hundredths of a second, as GIF defines it.
  c->transIndex = (b[0] & 1) ? b[3] : -1;
  c->delay = static_cast<int>(GUI__LE16(b + 1));
  c->valid = true;
  return true;
}

// Nine bytes: left, top, width and height as little-endian 16-bit values, then a flags byte with
// the local-table, interlace and size bits.
bool ReadDesc(Work* w, Desc* d) {
  uint8_t b[9];
  if (!Read(w, b, 9)) return false;
  d->left = static_cast<int>(GUI__LE16(b));
  d->top = static_cast<int>(GUI__LE16(b + 2));
  d->width = static_cast<int>(GUI__LE16(b + 4));
  d->height = static_cast<int>(GUI__LE16(b + 6));
  d->local = b[8] & 0x80;
  d->interlaced = b[8] & 0x40;
  d->localSize = d->local ? (2 << (b[8] & 7)) : 0;
  return true;
}

// --- LZW ----------------------------------------------------------------------------------------
bool InitLZW(Work* w) {
  // Reads the minimum code size that opens the image data. For size 8 the clear code is 256, the
  // end code 257, the first free entry 258, and codes start 9 bits wide, widening when entry 512
  // is reached.
  int s;
  if (!ReadByte(w, &s) || s < 1 || s > 11) return false;
  w->minCodeSize = s;
  w->clearCode = 1 << s;
  w->endCode = w->clearCode + 1;
  w->nextFree = w->clearCode + 2;
  w->codeSize = s + 1;
  w->limit = 2 * w->clearCode;
  w->prevCode = -1;
  w->firstChar = 0;
  w->acc = 0;
  w->numBits = 0;
  w->blockLeft = 0;
  w->dataEnded = false;
  w->sp = 0;
  for (int i = 0; i < w->clearCode; ++i) {
    w->prefix[i] = 0;
    w->suffix[i] = static_cast<uint8_t>(i);
  }
  return true;
}

// Returns the next byte of image data across sub-block boundaries, or -1 at the terminating empty
// sub-block or on a failed read.
int NextDataByte(Work* w) {
  if (w->blockLeft == 0) {
    int len;
    if (w->dataEnded || !ReadByte(w, &len)) return -1;
    if (len == 0) {
      w->dataEnded = true;
      return -1;
    }
    w->blockLeft = len;
  }
  int b;
  if (!ReadByte(w, &b)) return -1;
  --w->blockLeft;
  return b;
}

// Codes are packed least significant bit first. With 9-bit codes the first byte gives bits 0 to 7,
// so a second byte is needed, and its 7 leftover bits start the next code.
int GetCode(Work* w) {
  while (w->numBits < w->codeSize) {
    int b = NextDataByte(w);
    if (b < 0) return -1;
    w->acc |= static_cast<uint32_t>(b) << w->numBits;
    w->numBits += 8;
  }
  int code = static_cast<int>(w->acc & ((1u << w->codeSize) - 1));
  w->acc >>= w->codeSize;
  w->numBits -= w->codeSize;
  return code;
}

// The next pixel index: -1 at the end code, -2 on an error.
int NextIndex(Work* w) {
  // Bytes still stacked from an earlier chain are returned first, one per call.
  if (w->sp > 0) return w->stack[--w->sp];
  for (;;) {
    int code = GetCode(w);
    if (code < 0) return -2;
    // A clear code restores the initial code size and limit. Older entries are unreachable
    // afterwards until rebuilt, since any code above nextFree fails.
    if (code == w->clearCode) {
      w->codeSize = w->minCodeSize + 1;
      w->nextFree = w->clearCode + 2;
      w->limit = 2 * w->clearCode;
      w->prevCode = -1;
      continue;
    }
    if (code == w->endCode) return -1;
    // The first code after a clear must be a root, and it adds no table entry.
    if (w->prevCode < 0) {
      if (code >= w->clearCode) return -2;
      w->prevCode = code;
      w->firstChar = code;
      return code;
    }
    int in = code;
    // A code equal to nextFree is the entry about to be made: prevCode's chain followed by that
    // chain's first byte. Any larger code fails.
    if (code >= w->nextFree) {
      if (code > w->nextFree) return -2;
      w->stack[w->sp++] = static_cast<uint8_t>(w->firstChar);
      code = w->prevCode;
    }
    // Walks the chain to its root, stacking suffix bytes last first so that the pops come out in
    // image order.
    while (code >= w->clearCode && w->sp < kStackGuard) {
      w->stack[w->sp++] = w->suffix[code];
      code = w->prefix[code];
    }
    w->firstChar = w->suffix[code & (kMaxCodes - 1)];
    w->stack[w->sp++] = static_cast<uint8_t>(w->firstChar);
    // The new entry is prevCode's chain extended by this chain's first byte. Once 4096 entries
    // exist the table stops growing and codes stay 12 bits wide.
    if (w->nextFree < kMaxCodes) {
      w->prefix[w->nextFree] = static_cast<uint16_t>(w->prevCode);
      w->suffix[w->nextFree] = static_cast<uint8_t>(w->firstChar);
      ++w->nextFree;
      // With minimum size 8, making entry 511 raises nextFree to 512. Codes then become 10 bits
      // wide, and the next widening is at 1024.
      if (w->nextFree >= w->limit && w->limit < kMaxCodes) {
        ++w->codeSize;
        w->limit *= 2;
      }
    }
    w->prevCode = in;
    return w->stack[--w->sp];
  }
}

// Row of the k-th decoded line: plain, or the four passes of an interlaced image.
int RowOf(int k, int height, bool interlaced) {
  // k counts rows in decoding order. For height 10 the passes hold rows 0,8; 4; 2,6; and
  // 1,3,5,7,9, so k = 3 gives row 2. An out-of-range k gives height.
  if (!interlaced) return k;
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    int n = start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
    if (k < n) return start[pass] + k * step[pass];
    k -= n;
  }
  return height;
}

// Decodes and draws one image at x, y (the logical screen's top-left): 0 = done.
int DrawImage(Work* w, const Desc& d, const Control& c, int x, int y) {
  // Without a global or local table there is nothing to map indices to.
  if (w->numColors == 0) return 1;
  uint32_t trans[256];
  // Palette entries are converted to device indices once for the whole image.
  for (int i = 0; i < w->numColors; ++i) trans[i] = LCD_Color2Index(w->colors[i]);
  if (!InitLZW(w)) return 1;
  // Transparent pixels are normally left untouched. With disposal 2 and the fill switched on they
  // are painted in the background colour instead.
  bool restoreBk = c.disposal == 2 && g_restoreBkFill;
  uint32_t bkIndex = LCD_GetBkColorIndex();
  int result = 0;
  // Pixels of equal index are gathered into runs within a row, and each run is drawn as one line
  // or pixel. A run never spans two rows.
  for (int k = 0; k < d.height && result == 0; ++k) {
    int y1 = y + d.top + RowOf(k, d.height, d.interlaced);
    int runStart = 0, runIndex = -1;
    auto flush = [&](int end) {
      if (runIndex < 0 || end <= runStart) return;
      if (runIndex == c.transIndex && !restoreBk) return;
      LCD_SetColorIndex(runIndex == c.transIndex ? bkIndex : trans[runIndex]);
      if (end - runStart == 1)
        LCD_DrawPixel(x + d.left + runStart, y1);
      else
        LCD_DrawHLine(x + d.left + runStart, y1, x + d.left + end - 1);
    };
    for (int i = 0; i < d.width; ++i) {
      int index = NextIndex(w);
      // The end code ends the image early with success; only the pixels decoded before it are
      // drawn.
      if (index == -1) {
        flush(i);
        return 0;
      }
      // A decoding error, or an index beyond the palette, draws the run so far and then ends with
      // 1.
      if (index < 0 || index >= w->numColors) {
        flush(i);
        result = 1;
        break;
      }
      if (index != runIndex) {
        flush(i);
        runStart = i;
        runIndex = index;
      }
    }
    if (result == 0) flush(d.width);
  }
  return result;
}

// Fills the part of the previous image's rectangle outside the current one with the
// background colour.
void RestoreBackground(const Desc& prev, const Desc& cur, int x, int y) {
  // Fills the rows of prev above and below cur across prev's full width, then the parts left and
  // right of cur in the shared rows. Example: prev 0..9 by 0..9 and cur x 2..5, y 3..6 give rows
  // 0-2 and 7-9, then columns 0-1 and 6-9 in rows 3-6. fill skips any empty strip.
  uint32_t saved = LCD_GetColorIndex();
  LCD_SetColorIndex(LCD_GetBkColorIndex());
  int px0 = prev.left, py0 = prev.top, px1 = prev.left + prev.width - 1, py1 = prev.top + prev.height - 1;
  int cx0 = cur.left, cy0 = cur.top, cx1 = cur.left + cur.width - 1, cy1 = cur.top + cur.height - 1;
  auto fill = [&](int a, int b, int c, int e) {
    if (a <= c && b <= e) LCD_FillRect(x + a, y + b, x + c, y + e);
  };
  fill(px0, py0, px1, std::min(py1, cy0 - 1));                    // above
  fill(px0, std::max(py0, cy1 + 1), px1, py1);                    // below
  int my0 = std::max(py0, cy0), my1 = std::min(py1, cy1);
  fill(px0, my0, std::min(px1, cx0 - 1), my1);                    // left
  fill(std::max(px0, cx1 + 1), my0, px1, my1);                    // right
  LCD_SetColorIndex(saved);
}

enum class Walk { Draw, Count, Info, Comment };

// count is the number of images walked past. found says whether the requested image or comment was
// reached.
struct WalkResult {
  int count = 0;
  GUI_GIF_IMAGE_INFO info{};
  bool found = false;
};

// Walks the blocks of the picture. Draw: image n at x, y; Count: all images; Info: image n;
// Comment: the first comment into pBuffer. 0 = ok.
int WalkBlocks(Work* w, Walk mode, int n, int x, int y, uint8_t* pBuffer, int maxSize, WalkResult* r) {
  // Every walk restarts at the header, so DrawEx can repeat it once per clip rectangle.
  w->off = 0;
  Screen s;
  if (!ReadScreen(w, &s)) return 1;
  Control c{};
  Desc prev{};
  bool havePrev = false;
  int image = 0;
  for (;;) {
    int b;
    if (!ReadByte(w, &b)) return 1;
    // The trailer counts as success for Draw and Count, even for a Draw index past the last image.
    // It counts as failure for Info and Comment, which did not find their target.
    if (b == ';') return mode == Walk::Info || mode == Walk::Comment ? 1 : 0;
    if (b == '!') {
      int label;
      if (!ReadByte(w, &label)) return 1;
      // 0xF9 is graphic control, 0xFE comment, 0x01 plain text and 0xFF application. Any other
      // label fails.
      if (label == 0xF9) {
        if (!ReadControl(w, &c)) return 1;
      } else if (label == 0xFE && mode == Walk::Comment && n == 0) {
        // Only the first sub-block of the first comment is read. At most maxSize of its bytes
        // reach pBuffer, and nothing else is written there.
        int len;
        if (!ReadByte(w, &len)) return 1;
        uint8_t buf[256];
        if (!Read(w, buf, static_cast<uint32_t>(len))) return 1;
        if (pBuffer && maxSize > 0) std::memcpy(pBuffer, buf, static_cast<size_t>(std::min(len, maxSize)));
        r->found = true;
        return 0;
      } else if (label == 0x01 || label == 0xFE || label == 0xFF) {
        if (!SkipSubBlocks(w)) return 1;
      } else {
        return 1;
      }
      continue;
    }
    if (b != ',') return 1;
    Desc d;
    if (!ReadDesc(w, &d)) return 1;
    // The control read since the previous image belongs to this one.
    if ((mode == Walk::Draw || mode == Walk::Info) && image == n) {
      if (mode == Walk::Info) {
        r->info = GUI_GIF_IMAGE_INFO{d.left, d.top, d.width, d.height, c.valid ? c.delay : 0};
        r->found = true;
        return 0;
      }
      if (d.local && !ReadColors(w, d.localSize)) return 1;
      // The caller's clip rectangle is put back after drawing, so narrowing it to the logical
      // screen has no lasting effect.
      GUI_RECT saved = Ctx().ClipRect;
      // Nothing outside the logical screen is drawn.
      GUI_RECT& clip = Ctx().ClipRect;
      clip.x0 = static_cast<int16_t>(std::max<int>(clip.x0, x));
      clip.y0 = static_cast<int16_t>(std::max<int>(clip.y0, y));
      clip.x1 = static_cast<int16_t>(std::min<int>(clip.x1, x + s.width - 1));
      clip.y1 = static_cast<int16_t>(std::min<int>(clip.y1, y + s.height - 1));
      // Runs only when an earlier image exists and this image's control says disposal 2.
      if (havePrev && c.disposal == 2 && g_restoreBkFill) RestoreBackground(prev, d, x, y);
      int result = DrawImage(w, d, c, x, y);
      Ctx().ClipRect = saved;
      r->found = true;
      return result;
    }
    // Images passed over are still read past: their local table, the minimum code size byte and
    // the data sub-blocks.
    if (d.local && !SkipBytes(w, static_cast<uint32_t>(3 * d.localSize))) return 1;
    int codeSize;
    if (!ReadByte(w, &codeSize) || !SkipSubBlocks(w)) return 1;
    ++image;
    r->count = image;
    prev = d;
    havePrev = true;
    // A control applies to one image only, so the next image starts with no transparency and no
    // delay.
    c = Control{};
  }
}

// Runs fn with a work block from the GUI heap; 1 when there is none.
template <class F>
int WithWork(GUI_GET_DATA_FUNC* pf, void* pParam, F fn) {
  // Returns 1 without a callback or when the heap has no room for a Work.
  if (!pf) return 1;
  GUI_LockGuard lock;
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(static_cast<int32_t>(sizeof(Work)));
  if (!h) return 1;
  auto* w = static_cast<Work*>(GUI_ALLOC_LockH(h));
  w->pf = pf;
  w->pParam = pParam;
  w->off = 0;
  int r = fn(w);
  // w is not valid after the unlock.
  GUI_ALLOC_UnlockH(&w);
  GUI_ALLOC_Free(h);
  return r;
}

int DrawEx(GUI_GET_DATA_FUNC* pf, void* pParam, int x, int y, int n) {
  return WithWork(pf, pParam, [&](Work* w) {
    Screen s;
    // The header's size only bounds the window iteration; WalkBlocks reads the header again for
    // each rectangle.
    if (!ReadScreen(w, &s)) return 1;
    x += Ctx().xOff;
    y += Ctx().yOff;
    GUI_RECT r{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + s.width - 1),
               static_cast<int16_t>(y + s.height - 1)};
    uint32_t saved = LCD_GetColorIndex();
    int result = 0;
    // Nothing visible is no error: only decoding faults give 1.
    if (WM__IterateStart(&r)) {
      do {
        WalkResult wr;
        // Results are ORed, so one failing rectangle makes the whole call return 1.
        result |= WalkBlocks(w, Walk::Draw, n, x, y, nullptr, 0, &wr);
      } while (WM__IterateNext());
    }
    LCD_SetColorIndex(saved);
    return result;
  });
}

// Returns 0 both on failure and for a header that stores 0.
int SizeEx(GUI_GET_DATA_FUNC* pf, void* pParam, bool height) {
  int v = 0;
  if (WithWork(pf, pParam, [&](Work* w) {
        Screen s;
        if (!ReadScreen(w, &s, false)) return 1;
        v = height ? s.height : s.width;
        return 0;
      }))
    return 0;
  return v;
}

// Memory without a known length: the header alone is read.
constexpr uint32_t kUnknownLength = 13;

}  // namespace

// Any positive value switches the fill on, and zero or a negative value switches it off. The
// previous setting is returned.
int GUI_GIF_SetRestoreBkFill(int onOff) {
  int old = g_restoreBkFill;
  g_restoreBkFill = onOff > 0 ? 1 : 0;
  return old;
}

int GUI_GIF_DrawEx(GUI_GET_DATA_FUNC* pf, void* pParam, int x0, int y0, int index) {
  return DrawEx(pf, pParam, x0, y0, index);
}
int GUI_GIF_DrawFirstEx(GUI_GET_DATA_FUNC* pf, void* pParam, int x0, int y0) { return DrawEx(pf, pParam, x0, y0, 0); }
int GUI_GIF_DrawSub(const void* pGIF, uint32_t numBytes, int x0, int y0, int index) {
  GUI_MEM_SOURCE src{static_cast<const uint8_t*>(pGIF), numBytes};
  // A null pointer fails with 1, and numBytes bounds every read.
  return pGIF ? DrawEx(GUI__GetDataMem, &src, x0, y0, index) : 1;
}
int GUI_GIF_Draw(const void* pGIF, uint32_t numBytes, int x0, int y0) { return GUI_GIF_DrawSub(pGIF, numBytes, x0, y0, 0); }

int GUI_GIF_GetXSizeEx(GUI_GET_DATA_FUNC* pf, void* pParam) { return SizeEx(pf, pParam, false); }
int GUI_GIF_GetYSizeEx(GUI_GET_DATA_FUNC* pf, void* pParam) { return SizeEx(pf, pParam, true); }
int GUI_GIF_GetXSize(const void* pGIF) {
  GUI_MEM_SOURCE src{static_cast<const uint8_t*>(pGIF), kUnknownLength};
  return pGIF ? SizeEx(GUI__GetDataMem, &src, false) : 0;
}
int GUI_GIF_GetYSize(const void* pGIF) {
  GUI_MEM_SOURCE src{static_cast<const uint8_t*>(pGIF), kUnknownLength};
  return pGIF ? SizeEx(GUI__GetDataMem, &src, true) : 0;
}

int GUI_GIF_GetInfoEx(GUI_GET_DATA_FUNC* pf, void* pParam, GUI_GIF_INFO* pInfo) {
  return WithWork(pf, pParam, [&](Work* w) {
    WalkResult r;
    // Counting walks on to the trailer. The header is then read again from offset 0 for the size.
    if (WalkBlocks(w, Walk::Count, -1, 0, 0, nullptr, 0, &r)) return 1;
    w->off = 0;
    Screen s;
    if (!ReadScreen(w, &s)) return 1;
    if (pInfo) *pInfo = GUI_GIF_INFO{s.width, s.height, r.count};
    return 0;
  });
}
int GUI_GIF_GetInfo(const void* pGIF, uint32_t numBytes, GUI_GIF_INFO* pInfo) {
  GUI_MEM_SOURCE src{static_cast<const uint8_t*>(pGIF), numBytes};
  return pGIF ? GUI_GIF_GetInfoEx(GUI__GetDataMem, &src, pInfo) : 1;
}

int GUI_GIF_GetImageInfoEx(GUI_GET_DATA_FUNC* pf, void* pParam, GUI_GIF_IMAGE_INFO* pInfo, int index) {
  return WithWork(pf, pParam, [&](Work* w) {
    WalkResult r;
    // The delay is 0 when no graphic control extension came before the image.
    if (WalkBlocks(w, Walk::Info, index, 0, 0, nullptr, 0, &r) || !r.found) return 1;
    if (pInfo) *pInfo = r.info;
    return 0;
  });
}
int GUI_GIF_GetImageInfo(const void* pGIF, uint32_t numBytes, GUI_GIF_IMAGE_INFO* pInfo, int index) {
  GUI_MEM_SOURCE src{static_cast<const uint8_t*>(pGIF), numBytes};
  return pGIF ? GUI_GIF_GetImageInfoEx(GUI__GetDataMem, &src, pInfo, index) : 1;
}

// Only the first comment of a picture is found (index 0).
int GUI_GIF_GetCommentEx(GUI_GET_DATA_FUNC* pf, void* pParam, uint8_t* pBuffer, int maxSize, int index) {
  return WithWork(pf, pParam, [&](Work* w) {
    WalkResult r;
    if (WalkBlocks(w, Walk::Comment, index, 0, 0, pBuffer, maxSize, &r) || !r.found) return 1;
    return 0;
  });
}
int GUI_GIF_GetComment(const void* pGIF, uint32_t numBytes, uint8_t* pBuffer, int maxSize, int index) {
  GUI_MEM_SOURCE src{static_cast<const uint8_t*>(pGIF), numBytes};
  return pGIF ? GUI_GIF_GetCommentEx(GUI__GetDataMem, &src, pBuffer, maxSize, index) : 1;
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no background
// to restore.
const StateReset g_stateReset([] { RenewState(g_restoreBkFill); });
}  // namespace
