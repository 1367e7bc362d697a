// Colour conversion between 0x00BBGGRR colours and 16-bit 5-6-5 indices, with red (565R,
// the display format) or blue (565B) in the high bits; pixel packing helpers.
#include <bit>
#include <cstring>

#include "gui/GUI_Private.h"
#include "host/cpu_features.h"

namespace {

// Lookup for the 5-bit channels in Index2Color; Expand5 must give the same value for every entry.
constexpr uint8_t k5To8[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,
                               91,  99,  107, 115, 123, 132, 140, 148, 156, 165, 173,
                               181, 189, 197, 206, 214, 222, 230, 239, 247, 255};

// Both round to the nearest level: To5(255) = 8033 / 255 = 31 and To5(128) = 4096 / 255 = 16, and
// To6(255) = 16192 / 255 = 63.
constexpr uint32_t To5(uint32_t v) { return (v * 31 + 128) / 255; }
constexpr uint32_t To6(uint32_t v) { return (v * 63 + 127) / 255; }
// Rounds the 6-bit green back to 8 bits: From6(63) = 16096 / 63 = 255, and From6(32) = 8191 / 63 =
// 130.
constexpr uint32_t From6(uint32_t i) { return (i * 255 + 31) / 63; }

// The expansions as arithmetic, so that whole rows convert in vector registers: exact for
// every 5- and 6-bit value (checked here at compile time).
constexpr uint32_t Expand5(uint32_t i) { return (i * 1053 + 65) >> 7; }
// Expand6(32) = 8321 >> 6 = 130, the same as From6(32); Expand5(31) = 32708 >> 7 = 255.
constexpr uint32_t Expand6(uint32_t i) { return (i * 259 + 33) >> 6; }
constexpr bool ExpansionsExact() {
  for (uint32_t i = 0; i < 32; ++i)
    if (Expand5(i) != k5To8[i]) return false;
  for (uint32_t i = 0; i < 64; ++i)
    if (Expand6(i) != From6(i)) return false;
  return true;
}
// The build fails if the vector arithmetic and the table ever disagree for any value.
static_assert(ExpansionsExact());

// Puts the high field in bits 16..23 and the low field in bits 0..7, the reverse of
// GUICC_565R_Index2Color: index 0xF800 becomes 0x00FF0000 here but 0x000000FF there.
uint32_t FrameWord565R(uint32_t i) {
  return (Expand5((i >> 11) & 31) << 16) | (Expand6((i >> 5) & 63) << 8) | Expand5(i & 31);
}

// The first argument fills the top 5 bits: Pack(255, 0, 0) = 31 << 11 = 0xF800.
uint32_t Pack(uint32_t high, uint32_t green, uint32_t low) {
  return (To5(high) << 11) | (To6(green) << 5) | To5(low);
}

// Null means the software loops below are used; the hooks are set only by GUICC_565R_SetBulkHooks,
// and 565B never reads them.
void (*g_pfBulkC2I)(const GUI_COLOR*, void*, int, int);
void (*g_pfBulkI2C)(void*, GUI_COLOR*, int, int);

// Step is the byte distance between index slots; memcpy stores the low 16 bits in native order at
// any alignment.
void StoreIndex(void* p, int i, int step, uint32_t index) {
  uint16_t v = static_cast<uint16_t>(index);
  std::memcpy(static_cast<uint8_t*>(p) + static_cast<ptrdiff_t>(i) * step, &v, 2);
}
uint32_t LoadIndex(const void* p, int i, int step) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + static_cast<ptrdiff_t>(i) * step, 2);
  return v;
}

template <uint32_t (*C2I)(GUI_COLOR)>
void C2IBulk(const GUI_COLOR* pColor, void* pIndex, int n, int step) {
  for (int i = 0; i < n; ++i) StoreIndex(pIndex, i, step, C2I(pColor[i]));
}
// From the last element down, so that 16-bit indices can become 32-bit colours in place.
template <GUI_COLOR (*I2C)(uint32_t)>
void I2CBulk(void* pIndex, GUI_COLOR* pColor, int n, int step) {
  // With step 2, colour i covers the bytes of indices 2i and 2i+1, which are at or above i and so
  // were already read.
  for (int i = n - 1; i >= 0; --i) {
    GUI_COLOR c = I2C(LoadIndex(pIndex, i, step));
    std::memcpy(reinterpret_cast<uint8_t*>(pColor) + static_cast<ptrdiff_t>(i) * 4, &c, 4);
  }
}

}  // namespace

// The low byte of the colour goes to the high field: 0x000000FF becomes 0xF800.
uint32_t GUICC_565R_Color2Index(GUI_COLOR c) { return Pack(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
GUI_COLOR GUICC_565R_Index2Color(uint32_t i) {
  // The high field returns to the low byte: 0xF800 becomes 0x000000FF.
  return k5To8[(i >> 11) & 31] | (From6((i >> 5) & 63) << 8) | (static_cast<uint32_t>(k5To8[i & 31]) << 16);
}
uint32_t GUICC_565R_GetIndexMask() { return 0xFFFF; }
void GUICC_565R_Color2IndexBulk(const GUI_COLOR* pColor, void* pIndex, int n, int step) {
  // An installed hook replaces the loop entirely, for every n and step.
  if (g_pfBulkC2I)
    g_pfBulkC2I(pColor, pIndex, n, step);
  else
    C2IBulk<GUICC_565R_Color2Index>(pColor, pIndex, n, step);
}
void GUICC_565R_Index2ColorBulk(void* pIndex, GUI_COLOR* pColor, int n, int step) {
  if (g_pfBulkI2C)
    g_pfBulkI2C(pIndex, pColor, n, step);
  else
    I2CBulk<GUICC_565R_Index2Color>(pIndex, pColor, n, step);
}
void GUICC_565R_SetBulkHooks(void (*pfC2I)(const GUI_COLOR*, void*, int, int),
                             void (*pfI2C)(void*, GUI_COLOR*, int, int)) {
  g_pfBulkC2I = pfC2I;
  g_pfBulkI2C = pfI2C;
}

#if defined(__GNUC__)
namespace {

// Vector types of 8 and 16 unsigned 16-bit lanes; arithmetic and shifts act on each lane.
typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef uint16_t U16x16 __attribute__((vector_size(32)));

// The three channels of a vector of indices, expanded to 8 bits: the low halves of the LCD
// words (green, blue) and their high halves (red).
template <typename V>
inline __attribute__((always_inline)) void SplitFrameHalves(const V& v, V* low, V* high) {
  *high = (((v >> 11) & 31) * 1053 + 65) >> 7;
  // The same formulas as Expand6 and Expand5, and they fit in 16 bits: at most 63 * 259 + 33 =
  // 16350 and 31 * 1053 + 65 = 32708.
  const V g = (((v >> 5) & 63) * 259 + 33) >> 6;
  const V b = ((v & 31) * 1053 + 65) >> 7;
  *low = (g << 8) | b;
}

// Eight indices a step; returns the number converted (a multiple of 8).
int IndexToFrameWords8(const uint8_t* pIndices, uint8_t* pWords, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    U16x8 v, low, high;
    std::memcpy(&v, pIndices + 2 * i, 16);
    SplitFrameHalves(v, &low, &high);
    // Interleaves low[k] and high[k], so on a little-endian host each pixel's four bytes are blue,
    // green, red, 0, equal to FrameWord565R.
    const U16x8 w0 = __builtin_shufflevector(low, high, 0, 8, 1, 9, 2, 10, 3, 11);
    const U16x8 w1 = __builtin_shufflevector(low, high, 4, 12, 5, 13, 6, 14, 7, 15);
    std::memcpy(pWords + 4 * i, &w0, 16);
    std::memcpy(pWords + 4 * i + 16, &w1, 16);
  }
  // The count converted; the remaining n - i pixels are left to the caller.
  return i;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen indices a step in the 256-bit registers of processors that have them.
__attribute__((target("avx2"))) int IndexToFrameWords16(const uint8_t* pIndices, uint8_t* pWords, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    U16x16 v, low, high;
    std::memcpy(&v, pIndices + 2 * i, 32);
    SplitFrameHalves(v, &low, &high);
    const U16x16 w0 = __builtin_shufflevector(low, high, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const U16x16 w1 = __builtin_shufflevector(low, high, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    std::memcpy(pWords + 4 * i, &w0, 32);
    std::memcpy(pWords + 4 * i + 32, &w1, 32);
  }
  return i;
}
#endif

}  // namespace
#endif

void GUICC_565R_IndexToFrameWords(const uint8_t* pIndices, uint8_t* pWords, int n) {
  int i = 0;
#if defined(__GNUC__)
  // The lane shuffles rely on little-endian byte order; other hosts use only the scalar loop.
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__x86_64__) || defined(__i386__)
    // Taken only when the processor reports AVX2, because that routine is compiled for it.
    if (host::g_cpuFeatures.avx2) {
      i = IndexToFrameWords16(pIndices, pWords, n);
      // The last pixels as the last sixteen of the row: some are converted twice, to the same.
      if (i < n && n >= 16) i = n - 16 + IndexToFrameWords16(pIndices + 2 * (n - 16), pWords + 4 * (n - 16), 16);
    }
#endif
    i += IndexToFrameWords8(pIndices + 2 * i, pWords + 4 * i, n - i);
    // Example with n = 20 without AVX2: 16 are done here first, then the last eight from pixel 12
    // bring i to 20; for n = 5, all five go to the scalar loop.
    if (i < n && n >= 8) i = n - 8 + IndexToFrameWords8(pIndices + 2 * (n - 8), pWords + 4 * (n - 8), 8);
  }
#endif
  for (; i < n; ++i) {
    // Assembles the index from its bytes explicitly and writes the word's least significant byte
    // first, so this path works on any host byte order.
    const uint32_t w = FrameWord565R(pIndices[2 * i] | (pIndices[2 * i + 1] << 8));
    for (int k = 0; k < 4; ++k) pWords[4 * i + k] = static_cast<uint8_t>(w >> (8 * k));
  }
}

// The third byte of the colour goes to the high field: 0x00FF0000 becomes 0xF800.
uint32_t GUICC_565B_Color2Index(GUI_COLOR c) { return Pack((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }
GUI_COLOR GUICC_565B_Index2Color(uint32_t i) {
  return (static_cast<uint32_t>(k5To8[(i >> 11) & 31]) << 16) | (From6((i >> 5) & 63) << 8) | k5To8[i & 31];
}
uint32_t GUICC_565B_GetIndexMask() { return 0xFFFF; }
// 565B always uses the software loops and has no bulk hooks.
void GUICC_565B_Color2IndexBulk(const GUI_COLOR* pColor, void* pIndex, int n, int step) {
  C2IBulk<GUICC_565B_Color2Index>(pColor, pIndex, n, step);
}
void GUICC_565B_Index2ColorBulk(void* pIndex, GUI_COLOR* pColor, int n, int step) {
  I2CBulk<GUICC_565B_Index2Color>(pIndex, pColor, n, step);
}

const GUICC GUICC_565R = {GUICC_565R_Color2Index, GUICC_565R_Index2Color, GUICC_565R_GetIndexMask};
const GUICC GUICC_565B = {GUICC_565B_Color2Index, GUICC_565B_Index2Color, GUICC_565B_GetIndexMask};
const GUICC_BULK GUICC_565R_BULK = {GUICC_565R_Color2IndexBulk, GUICC_565R_Index2ColorBulk};
const GUICC_BULK GUICC_565B_BULK = {GUICC_565B_Color2IndexBulk, GUICC_565B_Index2ColorBulk};

// --- locked helpers for the selected layer -------------------------------------------------
uint32_t GUI_Color2Index(GUI_COLOR color) {
  GUI_LockGuard lock;
  return LCD_Color2Index(color);
}
GUI_COLOR GUI_Index2Color(uint32_t index) {
  GUI_LockGuard lock;
  return LCD_Index2Color(index);
}
GUI_COLOR GUI_GetColorNearest(GUI_COLOR color) {
  GUI_LockGuard lock;
  // The round trip through an index gives the closest colour the selected layer can show.
  return LCD_Index2Color(LCD_Color2Index(color));
}
// Gives 1 only when the round trip returns the exact colour.
int GUI_ColorIsAvailable(GUI_COLOR color) { return GUI_GetColorNearest(color) == color ? 1 : 0; }
uint32_t GUI_CalcColorDist(GUI_COLOR a, GUI_COLOR b) {
  uint32_t d = 0;
  // Sum of squared differences of the three low bytes, with the top byte ignored: 0x10 against 0
  // gives 256, and the maximum is 3 * 255 * 255.
  for (int shift = 0; shift < 24; shift += 8) {
    int32_t x = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
    d += static_cast<uint32_t>(x * x);
  }
  return d;
}
uint32_t GUI_CalcVisColorError(GUI_COLOR color) { return GUI_CalcColorDist(color, GUI_GetColorNearest(color)); }

// --- pixel packing -------------------------------------------------------------------------
int GUI__CompactPixelIndices(uint32_t* pBuffer, int n, int bpp) {
  // Treats the buffer's values as indices with no conversion and packs them in place.
  return GUI__CompactPixelIndicesEx(reinterpret_cast<const GUI_COLOR*>(pBuffer), n, bpp, nullptr, nullptr);
}

// With a conversion the values are colours, else indices. Reading runs ahead of writing,
// so the packing may work in place.
int GUI__CompactPixelIndicesEx(const GUI_COLOR* pColors, int n, int bpp, const GUICC* pCC, void* pDest) {
  // Nothing is written here: bpp above 16 gives 0, while bpp below 1 or n below 1 gives 1.
  if (bpp > 16 || bpp < 1 || n < 1) return bpp <= 16 ? 1 : 0;
  auto* out = static_cast<uint8_t*>(pDest ? pDest : const_cast<GUI_COLOR*>(pColors));
  auto value = [&](int i) { return pCC ? pCC->pfColor2Index(pColors[i]) : pColors[i]; };
  if (bpp == 1 || bpp == 2 || bpp == 4) {
    int perByte = 8 / bpp;
    // Pixels are packed from the most significant bits: at 2 bpp, pixel k of a byte is shifted by
    // 6, 4, 2, 0, and a short last byte is padded with zeros.
    uint32_t mask = (1u << bpp) - 1;
    for (int i = 0; i < n; i += perByte) {
      uint8_t b = 0;
      for (int k = 0; k < perByte; ++k) {
        uint32_t v = (i + k < n) ? (value(i + k) & mask) : 0;
        b = static_cast<uint8_t>(b | (v << (8 - bpp * (k + 1))));
      }
      // Byte i / perByte never lies past the values still to be read, so packing in place is
      // possible.
      out[i / perByte] = b;
    }
  } else if (bpp <= 8) {
    // Depths 3, 5, 6 and 7 also take a whole byte, truncated to 8 bits rather than masked.
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(value(i));
  } else {
    for (int i = 0; i < n; ++i) {
      // Depths 9 to 16 take two bytes in native order, truncated to 16 bits.
      uint16_t v = static_cast<uint16_t>(value(i));
      std::memcpy(out + i * 2, &v, 2);
    }
  }
  return 1;
}

int GUI__ConvertColorsToIndices(GUI_COLOR* pColors, int n, int bpp, const GUICC* pCC) {
  return GUI__CompactPixelIndicesEx(pColors, n, bpp, pCC, nullptr);
}
