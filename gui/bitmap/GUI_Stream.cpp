// Streamed bitmaps: a 16-byte header, an optional palette and the pixel data of one of the
// pixel formats, drawn from memory or read piece by piece through a get-data callback.
#include <algorithm>
#include <cstring>

#include "base/state_reset.h"
#include "gui/bitmap/GUI_Bitmap.h"

namespace {

// Every use here reads the current drawing context through this: its clip rectangle in LinePass
// and its offsets in DrawThroughCallback.
GUI_CONTEXT& Ctx() { return *GUI_pContext; }


// Holds the seven 16-bit little-endian values at bytes 2 to 15 of the stream header, widened to 32
// bits; bytes 0 and 1 are not read.
struct Header {
  uint32_t format, xSize, ySize, bytesPerLine, bitsPerPixel, numColors, hasTrans;
};
// Needs at least 16 readable bytes at p and checks nothing, so an unknown format only shows up in
// FindFormat.
Header ParseHeader(const uint8_t* p) {
  return Header{GUI__LE16(p + 2), GUI__LE16(p + 4), GUI__LE16(p + 6), GUI__LE16(p + 8), GUI__LE16(p + 10), GUI__LE16(p + 12), GUI__LE16(p + 14)};
}

// What each format id is: its methods (null for palette pictures), the bits of one pixel in
// the data and whether the data are run-length coded.
struct FormatInfo {
  // Matched against the header's format field by FindFormat; each id appears once in the table, so
  // the first match is the only one.
  int id;
  // Null only for id 100, the palette pictures, which are drawn through GUI__DrawBitmap with their
  // palette instead.
  const GUI_BITMAP_METHODS* pMethods;
  const GUI_BITMAP_METHODS* pMethodsEx;  // run-length formats read through a callback
  int bitsPerPixel;                // 0: taken from the header (palette pictures)
  // Chooses between the coded-size check and the lines-times-bytes check in
  // GUI_CreateBitmapFromStreamSized, and between the decoder and LinePass when reading through a
  // callback.
  bool rle;
};
// Id 18 is run-length coded but has no callback drawer, so GUI_DrawStreamedBitmapExAuto refuses it
// and only the in-memory functions accept it.
const FormatInfo kFormats[] = {
    {100, nullptr, nullptr, 0, false},
    {6, &GUI_DRAW_RLE4, &GUI_DRAW_RLE4_EX, 4, true},
    {7, &GUI_DRAW_RLE8, &GUI_DRAW_RLE8_EX, 8, true},
    {8, &GUI_DRAW_BMP565, nullptr, 16, false},
    {9, &GUI_DRAW_BMPM565, nullptr, 16, false},
    {10, &GUI_DRAW_BMP555, nullptr, 16, false},
    {11, &GUI_DRAW_BMPM555, nullptr, 16, false},
    {12, &GUI_DRAW_RLE16, &GUI_DRAW_RLE16_EX, 16, true},
    {13, &GUI_DRAW_RLEM16, &GUI_DRAW_RLEM16_EX, 16, true},
    {15, &GUI_DRAW_RLE32, &GUI_DRAW_RLE32_EX, 32, true},
    {16, &GUI_DRAW_BMP8888, nullptr, 32, false},
    {17, &GUI_DRAW_BMP24, nullptr, 24, false},
    {18, &GUI_DRAW_RLEALPHA, nullptr, 8, true},
    {19, &GUI_DRAW_BMP444_12, nullptr, 16, false},
    {20, &GUI_DRAW_BMPM444_12, nullptr, 16, false},
    {21, &GUI_DRAW_BMP444_16, nullptr, 16, false},
    {22, &GUI_DRAW_BMPM444_16, nullptr, 16, false},
    {23, &GUI_DRAW_BMP444_12_1, nullptr, 16, false},
    {24, &GUI_DRAW_BMPM444_12_1, nullptr, 16, false},
    {25, &GUI_DRAW_BMPA555, nullptr, 24, false},
    {26, &GUI_DRAW_BMPAM555, nullptr, 24, false},
    {27, &GUI_DRAW_BMPA565, nullptr, 24, false},
    {28, &GUI_DRAW_BMPAM565, nullptr, 24, false},
    {29, &GUI_DRAW_BMPM8888I, nullptr, 32, false},
};

// Linear search; an unknown id gives null, which every caller turns into a return of 1.
const FormatInfo* FindFormat(uint32_t id) {
  for (const FormatInfo& f : kFormats)
    if (static_cast<uint32_t>(f.id) == id) return &f;
  return nullptr;
}

// Null means palettes read through a callback go on the GUI heap; otherwise the hook is asked for
// a buffer first (see PaletteBuffer).
GUI_STREAM_PALETTE_HOOK* g_pfPaletteHook;

// Copies nothing: pData and the palette entries point into the stream itself, so the stream must
// stay valid as long as the bitmap is drawn. With 16 colours the pixels start 64 bytes after the
// header.
void Fill(GUI_BITMAP* pBMP, GUI_LOGPALETTE* pPAL, const uint8_t* p, const Header& h, const FormatInfo& f) {
  pBMP->XSize = static_cast<uint16_t>(h.xSize);
  pBMP->YSize = static_cast<uint16_t>(h.ySize);
  pBMP->BytesPerLine = static_cast<uint16_t>(h.bytesPerLine);
  pBMP->BitsPerPixel = static_cast<uint16_t>(h.bitsPerPixel);
  pBMP->pData = p + GUI_STREAM_HEADER_BYTES + 4 * h.numColors;
  pBMP->pPal = pPAL;
  pBMP->pMethods = f.pMethods;
  // The palette is optional; without one the bitmap's pPal is null and no entries are recorded.
  if (pPAL) {
    pPAL->NumEntries = static_cast<int>(h.numColors);
    pPAL->HasTrans = static_cast<char>(h.hasTrans ? 1 : 0);
    // A header with no colours leaves the entry pointer null rather than pointing at the pixel
    // data.
    pPAL->pPalEntries = h.numColors ? reinterpret_cast<const GUI_COLOR*>(p + GUI_STREAM_HEADER_BYTES) : nullptr;
  }
}

// Bytes the pixel lines of a format need at least: 0 when the header cannot be drawn.
uint32_t MinBytesPerLine(const Header& h, const FormatInfo& f) {
  // Fixed-depth formats use their own bits per pixel; palette pictures take it from the header and
  // accept only 1, 2, 4 or 8. Example: 10 pixels at 4 bits gives (40 + 7) / 8 = 5 bytes; at 16
  // bits, 20; a palette header with 3 bits gives 0.
  int bpp = f.bitsPerPixel ? f.bitsPerPixel : static_cast<int>(h.bitsPerPixel);
  if (!f.bitsPerPixel && bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return 0;
  return (h.xSize * static_cast<uint32_t>(bpp) + 7) / 8;
}

// Reads n bytes at off through the callback: the pointer to them, or null on a short read.
const uint8_t* ReadAt(GUI_GET_DATA_FUNC* pf, void* pParam, uint8_t* buf, uint32_t n, uint32_t off) {
  // buf is only the default target; a callback may point p at memory of its own (GUI__GetDataMem
  // points into the source), so callers must use the returned pointer, not buf.
  const uint8_t* p = buf;
  int got = pf(pParam, &p, n, off);
  // Fewer bytes than asked, a negative count or a null pointer all count as failure; partial reads
  // are not retried.
  if (got < 0 || static_cast<uint32_t>(got) < n || !p) return nullptr;
  return p;
}

}  // namespace

int GUI__GetDataMem(void* pParam, const uint8_t** ppData, unsigned numBytes, uint32_t off) {
  auto* src = static_cast<const GUI_MEM_SOURCE*>(pParam);
  // A missing source or an offset at or past the end returns 0 bytes, which ReadAt treats as a
  // short read.
  if (!src || !src->pData || off >= src->NumBytes) return 0;
  *ppData = src->pData + off;
  // Near the end it returns only what is left: 100 bytes, offset 90, 16 asked gives 10, again a
  // short read for ReadAt.
  return static_cast<int>(std::min<uint32_t>(numBytes, src->NumBytes - off));
}

// Null makes later palette reads through a callback use the GUI heap.
void GUI_STREAM_SetPaletteHook(GUI_STREAM_PALETTE_HOOK* pfHook) { g_pfPaletteHook = pfHook; }

// Checks the format but not the sizes: the header's dimensions are taken as given. Returns 0 on
// success, 1 on null arguments or an unknown format.
int GUI_CreateBitmapFromStream(GUI_BITMAP* pBMP, GUI_LOGPALETTE* pPAL, const void* pStream) {
  if (!pBMP || !pStream) return 1;
  auto* p = static_cast<const uint8_t*>(pStream);
  Header h = ParseHeader(p);
  const FormatInfo* f = FindFormat(h.format);
  if (!f) {
    GUI_DebugErrorOut("GUI_StreamCreate:\nFormat of streamed bitmap not supported in GUI_CreateBitmapFromStream()!");
    return 1;
  }
  Fill(pBMP, pPAL, p, h, *f);
  return 0;
}

int GUI_CreateBitmapFromStreamFormat(GUI_BITMAP* pBMP, GUI_LOGPALETTE* pPAL, const void* pStream, int format) {
  if (!pBMP || !pStream) return 1;
  auto* p = static_cast<const uint8_t*>(pStream);
  Header h = ParseHeader(p);
  const FormatInfo* f = FindFormat(static_cast<uint32_t>(format));
  // Also fails when the id is known but the header names another one, e.g. asking for 8 on a
  // stream whose header says 9.
  if (!f || h.format != static_cast<uint32_t>(format)) {
    GUI_DebugErrorOut("GUI_StreamCreate:\nFormat of streamed bitmap does not match in _CreateBitmapFromStream()!");
    return 1;
  }
  Fill(pBMP, pPAL, p, h, *f);
  return 0;
}

int GUI_CreateBitmapFromStreamSized(GUI_BITMAP* pBMP, GUI_LOGPALETTE* pPAL, const void* pStream, uint32_t numBytes) {
  // A stream shorter than the header is refused before any header byte is read.
  if (!pBMP || !pStream || numBytes < GUI_STREAM_HEADER_BYTES) return 1;
  auto* p = static_cast<const uint8_t*>(pStream);
  Header h = ParseHeader(p);
  const FormatInfo* f = FindFormat(h.format);
  if (!f) {
    GUI_DebugErrorOut("GUI_StreamCreate:\nFormat of streamed bitmap not supported in GUI_CreateBitmapFromStream()!");
    return 1;
  }
  // Computed in 64 bits so that 4 * numColors cannot wrap before the limit check below.
  uint64_t dataStart = GUI_STREAM_HEADER_BYTES + 4ull * h.numColors;
  if (h.numColors > 256 || dataStart > numBytes) return 1;
  uint32_t rest = numBytes - static_cast<uint32_t>(dataStart);
  if (f->rle) {
    // The decoder measures the coded data against the remaining bytes for xSize * ySize pixels; a
    // negative result rejects the stream.
    if (GUI__RLE_GetDataSize(f->bitsPerPixel, p + dataStart, rest, h.xSize * h.ySize) < 0) return 1;
  } else {
    // Example: format 8 at 10 pixels wide needs 20 bytes a line; with 20 bytes per line and 5
    // lines, 100 bytes must follow the palette. Padded lines, with bytesPerLine above need, are
    // accepted.
    uint32_t need = MinBytesPerLine(h, *f);
    // The drawers of the high-colour formats step through the data by the picture's width.
    if (need == 0 || h.bytesPerLine < need || static_cast<uint64_t>(h.ySize) * h.bytesPerLine > rest) return 1;
  }
  Fill(pBMP, pPAL, p, h, *f);
  return 0;
}

void GUI_DrawStreamedBitmapAuto(const void* pStream, int x, int y) {
  // The lock covers parsing and drawing; bmp and pal live on the stack and point into pStream, so
  // nothing outlives the call.
  GUI_LockGuard lock;
  GUI_BITMAP bmp;
  GUI_LOGPALETTE pal;
  // No length is checked and the caller gets no result; a failure is only logged.
  if (GUI_CreateBitmapFromStream(&bmp, &pal, pStream)) {
    GUI_DebugErrorOut("GUI_Stream:\nError on initializing bitmap and palette structure in GUI_DrawStreamedBitmapAuto()!");
    return;
  }
  GUI_DrawBitmap(&bmp, x, y);
}

int GUI_DrawStreamedBitmapAutoSized(const void* pStream, uint32_t numBytes, int x, int y) {
  GUI_LockGuard lock;
  GUI_BITMAP bmp;
  GUI_LOGPALETTE pal;
  // Same as GUI_DrawStreamedBitmapAuto but with the stream length checked first; returns 1 on
  // failure, 0 after drawing.
  if (GUI_CreateBitmapFromStreamSized(&bmp, &pal, pStream, numBytes)) {
    GUI_DebugErrorOut("GUI_Stream:\nError on initializing bitmap and palette structure in GUI_DrawStreamedBitmapAuto()!");
    return 1;
  }
  GUI_DrawBitmap(&bmp, x, y);
  return 0;
}

// --- reading through a callback --------------------------------------------------------------------
namespace {

// One pass of the line reader for the current clip rectangle.
int LinePass(GUI_GET_DATA_FUNC* pf, void* pParam, const Header& h, const FormatInfo& f,
             const GUI_LOGPALETTE* pPal, int x, int y) {
  uint32_t bpl = h.bytesPerLine;
  const GUI_RECT& c = Ctx().ClipRect;
  // first and last are picture rows inside the clip rectangle, last exclusive. Example: y 10, clip
  // rows 15 to 20, 30 rows tall: first 5, last min(30, 11) = 11, so rows 5 to 10 are read.
  int first = std::max(0, c.y0 - y);
  int last = std::min<int>(static_cast<int>(h.ySize), c.y1 - y + 1);
  // Nothing of the picture lies in this clip rectangle: success without reading.
  if (first >= last) return 0;
  uint32_t avail = GUI_ALLOC_GetMaxSize();
  // 4 bytes per pixel of one line plus 64 are kept back from the largest free block; the rest is
  // split into whole lines.
  uint32_t reserve = 4 * h.xSize + 64;
  // Example: 10000 bytes free, 100 pixels wide, 200 bytes a line: (10000 - 464) / 200 = 47 lines a
  // chunk, then capped at the rows to draw.
  int64_t chunkLines = avail > reserve ? (avail - reserve) / bpl : 0;
  chunkLines = std::min<int64_t>(chunkLines, last - first);
  // Not even one line fits in the heap: the pass fails.
  if (chunkLines <= 0) return 1;
  GUI_HMEM hChunk = GUI_ALLOC_AllocNoInit(static_cast<int32_t>(chunkLines * bpl));
  if (!hChunk) return 1;
  auto* chunk = static_cast<uint8_t*>(GUI_ALLOC_LockH(hChunk));
  // Starts at the first visible row, after header and palette; each chunk then moves off on by n
  // lines.
  uint32_t off = GUI_STREAM_HEADER_BYTES + 4 * h.numColors + static_cast<uint32_t>(first) * bpl;
  int result = 0;
  for (int line = first; line < last;) {
    int n = static_cast<int>(std::min<int64_t>(chunkLines, last - line));
    // data may be the chunk or the callback's own memory; either way n whole lines are drawn per
    // read.
    const uint8_t* data = ReadAt(pf, pParam, chunk, static_cast<uint32_t>(n) * bpl, off);
    if (!data) {
      result = 1;
      break;
    }
    // Formats with methods hand the raw lines straight to their drawer; palette pictures become a
    // bitmap of n lines drawn through GUI__DrawBitmap, with the palette only when it has entries.
    if (f.pMethods) {
      f.pMethods->pfDraw(x, y + line, static_cast<int>(h.xSize), n, data, nullptr, 1, 1);
    } else {
      GUI_BITMAP bmp{static_cast<uint16_t>(h.xSize), static_cast<uint16_t>(n), static_cast<uint16_t>(bpl),
                     static_cast<uint16_t>(h.bitsPerPixel), data, pPal->pPalEntries ? pPal : nullptr, nullptr};
      GUI__DrawBitmap(&bmp, x, y + line);
    }
    off += static_cast<uint32_t>(n) * bpl;
    line += n;
  }
  // Reached on every path, including a failed read, which breaks out of the loop rather than
  // returning.
  GUI_ALLOC_UnlockH(&chunk);
  GUI_ALLOC_Free(hChunk);
  return result;
}

// Reads the palette of a stream into a buffer (from the hook or the heap): 0 = done.
struct PaletteBuffer {
  // Heap handle, 0 when the hook supplied the buffer or nothing was read.
  GUI_HMEM h = 0;
  uint8_t* p = nullptr;
  // Chooses in the destructor between handing the buffer back to the hook and freeing it on the
  // heap.
  bool fromHook = false;
  uint32_t bytes = 0;
  // Runs on every return of DrawThroughCallback once palBuf exists, so a hook buffer goes back
  // with command 2 and a heap buffer is freed even when reading failed.
  ~PaletteBuffer() {
    if (fromHook) {
      g_pfPaletteHook(2, static_cast<int>(bytes), p);
    } else if (h) {
      GUI_ALLOC_UnlockH(&p);
      GUI_ALLOC_Free(h);
    }
  }
  // The hook is asked with command 1; a null answer falls back to the heap. After reading, each
  // colour is turned from little-endian into native order in p and a hook buffer is reported with
  // command 3. Returns 1 on a failed allocation or short read.
  int Read(GUI_GET_DATA_FUNC* pf, void* pParam, uint32_t numColors) {
    bytes = 4 * numColors;
    // No colours: no buffer, p stays null, so the palette entries stay null.
    if (bytes == 0) return 0;
    if (g_pfPaletteHook) p = static_cast<uint8_t*>(g_pfPaletteHook(1, static_cast<int>(bytes), nullptr));
    if (p) {
      fromHook = true;
    } else {
      h = GUI_ALLOC_AllocNoInit(static_cast<int32_t>(bytes));
      if (!h) return 1;
      p = static_cast<uint8_t*>(GUI_ALLOC_LockH(h));
    }
    const uint8_t* src = ReadAt(pf, pParam, p, bytes, GUI_STREAM_HEADER_BYTES);
    if (!src) return 1;
    // Also works when src is p itself: each entry is read fully before its own 4 bytes are
    // written.
    for (uint32_t i = 0; i < numColors; ++i) {
      GUI_COLOR c = GUI__LE32(src + 4 * i);
      std::memcpy(p + 4 * i, &c, 4);
    }
    if (fromHook) g_pfPaletteHook(3, static_cast<int>(bytes), p);
    return 0;
  }
};

int DrawThroughCallback(GUI_GET_DATA_FUNC* pf, void* pParam, int x, int y, const Header& h, const FormatInfo& f) {
  // The context's offsets are added once here; LinePass and the rectangle below use the shifted
  // position.
  x += Ctx().xOff;
  y += Ctx().yOff;
  // Caps the palette at 1024 bytes, so the 4 * numColors offsets below cannot wrap.
  if (h.numColors > 256) return 1;
  PaletteBuffer palBuf;
  GUI_LOGPALETTE pal{static_cast<int>(h.numColors), static_cast<char>(h.hasTrans ? 1 : 0), nullptr};
  // Only palette pictures and run-length formats use the colours; the others read none.
  if (!f.pMethods || f.rle) {
    if (palBuf.Read(pf, pParam, h.numColors)) return 1;
    pal.pPalEntries = reinterpret_cast<const GUI_COLOR*>(palBuf.p);
  }
  // The picture's area on screen for the window manager's iteration; coordinates are cut to 16
  // bits.
  GUI_RECT r{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + static_cast<int>(h.xSize) - 1),
             static_cast<int16_t>(y + static_cast<int>(h.ySize) - 1)};
  int result = 0;
  if (f.rle) {
    uint32_t off = GUI_STREAM_HEADER_BYTES + 4 * h.numColors;
    int set = 1;
    // Ids 6, 7, 12 and 13 pick their decoder; default serves 15, the only other run-length id
    // either entry point lets through.
    switch (f.id) {
      case 6: set = LCD__RLE4_SetFunc(pf, pParam, off, &pal); break;
      case 7: set = LCD__RLE8_SetFunc(pf, pParam, off, &pal); break;
      case 12:
      case 13: set = LCD__RLE16_SetFunc(pf, pParam, off, &pal); break;
      default: set = LCD__RLE32_SetFunc(pf, pParam, off, &pal); break;
    }
    // A non-zero answer from the decoder setup fails the draw before anything is drawn.
    if (set) return 1;
    // pData stays null: the EX methods take their bytes through the callback set up above.
    GUI_BITMAP bmp{static_cast<uint16_t>(h.xSize), static_cast<uint16_t>(h.ySize), static_cast<uint16_t>(h.bytesPerLine),
                   static_cast<uint16_t>(f.bitsPerPixel), nullptr, h.numColors ? &pal : nullptr, f.pMethodsEx};
    if (WM__IterateStart(&r)) {
      do {
        GUI__DrawBitmap(&bmp, x, y);
        // Each pass's decoder result is ORed in, so one failing rectangle gives 1 while the others
        // still draw.
        result |= GUI__RLE_GetLastResult();
      } while (WM__IterateNext());
    }
    return result;
  }
  uint32_t need = MinBytesPerLine(h, f);
  // Same line-size rule as for memory streams, without a total size since short reads are caught
  // by ReadAt.
  if (need == 0 || h.bytesPerLine < need) return 1;
  if (WM__IterateStart(&r)) {
    do {
      // Results are ORed as above; without a window manager the loop runs once with the context's
      // own clip.
      result |= LinePass(pf, pParam, h, f, &pal, x, y);
    } while (WM__IterateNext());
  }
  return result;
}

}  // namespace

// Reads the 16-byte header through the callback into a stack buffer and draws with the format it
// names; returns 0 after drawing, 1 on any failure.
int GUI_DrawStreamedBitmapExAuto(GUI_GET_DATA_FUNC* pf, void* pParam, int x, int y) {
  if (!pf) return 1;
  GUI_LockGuard lock;
  uint8_t buf[GUI_STREAM_HEADER_BYTES];
  const uint8_t* p = ReadAt(pf, pParam, buf, GUI_STREAM_HEADER_BYTES, 0);
  if (!p) return 1;
  Header h = ParseHeader(p);
  const FormatInfo* f = FindFormat(h.format);
  // Refuses unknown formats and run-length formats lacking a callback drawer (id 18).
  if (!f || (f->rle && !f->pMethodsEx)) {
    GUI_DebugErrorOut("GUI_Stream:\nFormat of streamed bitmap not supported in GUI_DrawStreamedBitmapExAuto()!");
    return 1;
  }
  return DrawThroughCallback(pf, pParam, x, y, h, *f);
}

int GUI_DrawStreamedBitmapFormatEx(GUI_GET_DATA_FUNC* pf, void* pParam, int x, int y, int format) {
  if (!pf) return 1;
  GUI_LockGuard lock;
  const FormatInfo* f = FindFormat(static_cast<uint32_t>(format));
  // The format comes from the caller and must be fixed-depth with a drawer: run-length formats and
  // palette pictures are refused, and the header's own format id is not compared with it.
  if (!f || f->rle || !f->pMethods) return 1;
  uint8_t buf[GUI_STREAM_HEADER_BYTES];
  const uint8_t* p = ReadAt(pf, pParam, buf, GUI_STREAM_HEADER_BYTES, 0);
  if (!p) return 1;
  return DrawThroughCallback(pf, pParam, x, y, ParseHeader(p), *f);
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no palette
// hook.
const StateReset g_stateReset([] { RenewState(g_pfPaletteHook); });
}  // namespace
