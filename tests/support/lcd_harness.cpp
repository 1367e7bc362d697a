/*
 * Drives the graphics library on the emulated LCD and reads the result back from the LCD's shared
 * memory. SetUp moves the process into a fresh folder, starts the simulation layer and GUI_Init,
 * and sends library errors to the fixture's list; TearDown undoes this in reverse. The pixel
 * readers decode little-endian frame words, and MarkFrame and WrittenSinceMark use the unused high
 * byte to tell new writes from old. TextReader matches font bitmaps against non-background pixels
 * by backtracking, and MatchesGolden compares the frame with PNG files through libpng.
 */
#include "support/lcd_harness.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "gui/GUI.h"
#include "gui/draw/GUI_Font.h"
#include "host/shared_block.h"
#include "simlayer/LCDSIM.h"
#include "simlayer/SIM.h"
#include "support/test_env.h"

namespace lcdtest {

namespace {
// Points at the running test's errors list only between SetUp and TearDown. It is null otherwise,
// so reports outside a test are dropped.
std::vector<std::string>* g_errors;
std::filesystem::path g_startDir;
std::filesystem::path g_workDir;
void CollectError(const char* s) {
  if (g_errors) g_errors->push_back(s ? s : "");
}
}  // namespace

void UsePrivateSharedNames() { host::SetSharedNamePrefix(testenv::SharedNamePrefix()); }

void LcdTest::SetUp() {
  UsePrivateSharedNames();
  // Error texts go to "SimError.log" in the current directory: keep it out of the sources.
  const std::filesystem::path dir = testenv::FreshFolder("lcd");
  // Saved first so that TearDown can return here before deleting the folder.
  g_startDir = std::filesystem::current_path();
  g_workDir = dir;
  std::filesystem::current_path(dir);
  g_errors = &errors;
  ASSERT_EQ(SIM_InitHost(), 0);
  SIM_ShowErrorBoxes(0);
  SIM_SetDelayCallback([](int) {});
  GUI_SetErrorHook(CollectError);
  initResult = GUI_Init();
  ASSERT_EQ(LCDSIM_InitServerData(), nullptr);
}

void LcdTest::TearDown() {
  GUI_Exit();
  GUI_SetErrorHook(nullptr);
  g_errors = nullptr;
  SIM_ExitHost();
  std::error_code ec;
  std::filesystem::current_path(g_startDir, ec);
  std::filesystem::remove_all(g_workDir, ec);
}

uint32_t PixelOffset(int x, int y) {
  // Four bytes per pixel, in rows of LCD_XSIZE pixels after the frame's start. For example, pixel
  // (2, 1) is at LCDSIM_FRAME_OFFSET + 4 * LCD_XSIZE + 8.
  return LCDSIM_FRAME_OFFSET + static_cast<uint32_t>(y) * LCD_XSIZE * 4 + static_cast<uint32_t>(x) * 4;
}

namespace {
// Byte 3 is widened before its shift so that a set top bit never shifts into the sign of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
}  // namespace

uint32_t HeaderWord(uint32_t offset) { return Le32(LCDSIM_GetBlock(0) + offset); }
uint32_t ReadRaw(int x, int y) { return Le32(LCDSIM_GetBlock(0) + PixelOffset(x, y)); }

namespace {
constexpr uint32_t kMark = 0x5A000000u;
}  // namespace

void MarkFrame() {
  uint8_t* block = LCDSIM_GetBlock(0);
  for (int y = 0; y < LCD_YSIZE; ++y)
    for (int x = 0; x < LCD_XSIZE; ++x) {
      uint8_t* p = block + PixelOffset(x, y);
      // Only the high byte of each little-endian word is set. The colour bytes stay, so ReadFrame
      // still shows the image.
      p[3] = static_cast<uint8_t>(kMark >> 24);
    }
}

WrittenPixels WrittenSinceMark(int x0, int y0, int x1, int y1) {
  if (x1 < 0) x1 = LCD_XSIZE - 1;
  if (y1 < 0) y1 = LCD_YSIZE - 1;
  WrittenPixels w;
  // The bounds start past the search area (x0, y0) and at -1 (x1, y1), so the first written pixel
  // sets all four.
  w.x0 = x1 + 1;
  w.y0 = y1 + 1;
  for (int y = std::max(0, y0); y <= std::min(y1, LCD_YSIZE - 1); ++y)
    for (int x = std::max(0, x0); x <= std::min(x1, LCD_XSIZE - 1); ++x) {
      // A pixel whose high byte still holds the mark has not been written since MarkFrame; its
      // colour bytes don't matter.
      if ((ReadRaw(x, y) & 0xFF000000u) == kMark) continue;
      ++w.count;
      w.x0 = std::min(w.x0, x);
      w.y0 = std::min(w.y0, y);
      w.x1 = std::max(w.x1, x);
      w.y1 = std::max(w.y1, y);
    }
  if (w.count == 0) w = WrittenPixels{};
  return w;
}

std::vector<uint32_t> ReadFrame() {
  std::vector<uint32_t> out;
  out.reserve(LCD_XSIZE * LCD_YSIZE);
  for (int y = 0; y < LCD_YSIZE; ++y)
    for (int x = 0; x < LCD_XSIZE; ++x) out.push_back(ReadRaw(x, y) & 0x00FFFFFFu);
  return out;
}

uint32_t Background(int x0, int y0, int x1, int y1) {
  std::map<uint32_t, int> count;
  for (int y = std::max(0, y0); y <= std::min(y1, LCD_YSIZE - 1); ++y)
    for (int x = std::max(0, x0); x <= std::min(x1, LCD_XSIZE - 1); ++x) {
      ++count[ReadRaw(x, y) & 0x00FFFFFFu];
    }
  uint32_t most = 0;
  int n = -1;
  for (const auto& [colour, k] : count) {
    // The map visits colours in ascending order, and only a strictly larger count replaces the
    // current pick. So on a tie the smallest colour wins, and an empty rectangle gives 0.
    if (k > n) most = colour, n = k;
  }
  return most;
}

namespace {

// Reads a text of a font off the pixels of a rectangle, trying the glyphs at each place and
// going back where a choice leads nowhere. A glyph drawn at x takes its bitmap's columns up to
// its advance (the columns past the bitmap are blank); a bitmap wider than its advance reaches
// into the next glyph's place, where the next glyph may draw over it.
class TextReader {
 public:
  TextReader(const GUI_FONT& font, int x0, int y0, int x1, int y1)
      : font_(font), x0_(std::max(0, x0)), y0_(std::max(0, y0)), x1_(std::min(x1, LCD_XSIZE - 1)),
        y1_(std::min(y1, LCD_YSIZE - 1)) {
    // ink_ holds, row by row over the clipped rectangle, whether each pixel differs from the
    // rectangle's most common colour.
    const uint32_t bg = Background(x0_, y0_, x1_, y1_);
    for (int y = y0_; y <= y1_; ++y)
      for (int x = x0_; x <= x1_; ++x) ink_.push_back((ReadRaw(x, y) & 0x00FFFFFFu) != bg);
    if (font.pfDispChar == GUIPROP_DispChar) {
      for (auto* r = static_cast<const GUI_FONT_RANGE*>(font.pData); r; r = r->pNext) {
        for (uint16_t c = r->First; c <= r->Last; ++c) add(c, &r->paChar[c - r->First]);
      }
    } else {
      // A fixed-width font's main range, each glyph as a proportional one of the cell's width.
      const auto* m = static_cast<const GUI_FONT_FIXED*>(font.pData);
      // Reserved up front so that push_back never reallocates, because add keeps pointers into
      // fixed_.
      fixed_.reserve(static_cast<size_t>(m->Last - m->First + 1));
      for (uint16_t c = m->First; c <= m->Last; ++c) {
        fixed_.push_back({m->XSize, m->XDist, m->BytesPerLine,
                          m->pData + static_cast<size_t>(c - m->First) * m->BytesPerLine * font.YSize});
        add(c, &fixed_.back());
      }
    }
  }

  std::string read() {
    // left and top are separate minima: the leftmost inked column and the topmost inked row need
    // not belong to the same pixel.
    int left = x1_ + 1, top = y1_ + 1;
    for (int y = y0_; y <= y1_; ++y)
      for (int x = x0_; x <= x1_; ++x) {
        if (inkAt(x, y)) left = std::min(left, x), top = std::min(top, y);
      }
    if (left > x1_) return "";
    // The first ink may lie below a glyph's top row or to the right of its origin. So origins up
    // to YSize - 1 rows higher and 7 columns further left are tried, nearest first.
    for (int oy = top; oy > top - font_.YSize; --oy)
      for (int ox = left; ox > left - 8; --ox) {
        oy_ = oy;
        // failed_ only holds for one origin row oy_, so it is emptied before each try.
        failed_.clear();
        std::string out;
        if (readFrom(ox, nullptr, 0, out)) return out;
      }
    return "?";
  }

 private:
  struct Glyph {
    char code;
    const GUI_FONT_CHAR* c;
  };
  // Each bitmap once, under the first code that has it: a no-break space reads as a blank.
  void add(uint16_t code, const GUI_FONT_CHAR* g) {
    // Characters with no advance are left out, since the read could never move past them.
    if (g->XDist == 0) return;
    for (const Glyph& k : glyphs_) {
      if (sameGlyph(*k.c, *g)) return;
    }
    glyphs_.push_back({static_cast<char>(code), g});
  }
  bool sameGlyph(const GUI_FONT_CHAR& a, const GUI_FONT_CHAR& b) const {
    if (a.XSize != b.XSize || a.XDist != b.XDist || a.BytesPerLine != b.BytesPerLine) return false;
    return std::memcmp(a.pData, b.pData, static_cast<size_t>(a.BytesPerLine) * font_.YSize) == 0;
  }
  static bool bit(const GUI_FONT_CHAR& g, int col, int row) {
    // Bits are packed from the top bit down, so column 9 is byte 1, mask 0x40. Columns at or past
    // XSize read as blank.
    return col < g.XSize && (g.pData[row * g.BytesPerLine + col / 8] & (0x80 >> (col % 8))) != 0;
  }
  bool inside(int x, int y) const { return x >= x0_ && x <= x1_ && y >= y0_ && y <= y1_; }
  bool inkAt(int x, int y) const { return ink_[static_cast<size_t>((y - y0_) * (x1_ - x0_ + 1) + (x - x0_))]; }
  // Ink the previous glyph's bitmap may leave past its advance.
  bool overhang(const GUI_FONT_CHAR* prev, int prevX, int x, int y) const {
    const int col = x - prevX;
    // Only columns at or past the previous glyph's advance count. Rows are measured from the same
    // origin row oy_.
    return prev && col >= prev->XDist && bit(*prev, col, y - oy_);
  }
  bool fits(const GUI_FONT_CHAR& g, int x, const GUI_FONT_CHAR* prev, int prevX) const {
    // Checks the glyph's advance columns over the font's full height. Pixels outside the rectangle
    // are skipped, so a clipped glyph still matches. A mismatch is forgiven only on inked pixels
    // that the previous glyph's overhang explains.
    for (int col = 0; col < g.XDist; ++col)
      for (int row = 0; row < font_.YSize; ++row) {
        const int sx = x + col, sy = oy_ + row;
        if (!inside(sx, sy)) continue;
        const bool want = bit(g, col, row), have = inkAt(sx, sy);
        if (want != have && !(have && overhang(prev, prevX, sx, sy))) return false;
      }
    return true;
  }
  bool blankFrom(int x, const GUI_FONT_CHAR* prev, int prevX) const {
    // This is the end of the text: every row of the rectangle, not only the glyph rows, must be
    // blank from x on, apart from the previous glyph's overhang.
    for (int y = y0_; y <= y1_; ++y)
      for (int sx = std::max(x, x0_); sx <= x1_; ++sx) {
        if (inkAt(sx, y) && !overhang(prev, prevX, sx, y)) return false;
      }
    return true;
  }
  bool readFrom(int x, const GUI_FONT_CHAR* prev, int prevX, std::string& out) {
    if (blankFrom(x, prev, prevX)) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      return true;
    }
    // Past the right edge with ink still left, nothing can match. A place's outcome depends only
    // on x and the reaching glyph, so a pair that already failed fails again at once instead of
    // being searched again.
    if (x > x1_ || !failed_.insert({x, prev}).second) return false;
    for (const Glyph& g : glyphs_) {
      if (!fits(*g.c, x, prev, prevX)) continue;
      out.push_back(g.code);
      // Only a bitmap wider than its advance reaches the next glyph's place.
      const GUI_FONT_CHAR* reaching = g.c->XSize > g.c->XDist ? g.c : nullptr;
      // The first glyph, in glyphs_ order, that leads to a complete read wins. Otherwise its code
      // is taken back and the next glyph is tried.
      if (readFrom(x + g.c->XDist, reaching, x, out)) return true;
      out.pop_back();
    }
    return false;
  }

  const GUI_FONT& font_;
  int x0_, y0_, x1_, y1_;
  int oy_ = 0;
  std::vector<bool> ink_;
  std::vector<GUI_FONT_CHAR> fixed_;
  std::vector<Glyph> glyphs_;
  // The places a read from has failed, by the glyph before that reaches into them.
  std::set<std::pair<int, const GUI_FONT_CHAR*>> failed_;
};

}  // namespace

std::string ReadText(const GUI_FONT& font, int x0, int y0, int x1, int y1) {
  if (font.pfDispChar != GUIPROP_DispChar && font.pfDispChar != GUIMONO_DispChar) return "?";
  return TextReader(font, x0, y0, x1, y1).read();
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng's errors long-jump back here, and the structures are destroyed and the file closed
  // before returning false.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      row[3 * x] = static_cast<png_byte>(p >> 16);
      row[3 * x + 1] = static_cast<png_byte>(p >> 8);
      row[3 * x + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Asking for RGB has libpng convert other formats to three bytes per pixel, which are packed
  // back into 0x00RRGGBB words.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  pixels->resize(static_cast<size_t>(*width) * *height);
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = (static_cast<uint32_t>(buf[3 * i]) << 16) | (buf[3 * i + 1] << 8) | buf[3 * i + 2];
  return true;
}

::testing::AssertionResult MatchesGolden(const std::string& folder, const std::string& name) {
  const char* src = std::getenv("SIM_SOURCE_DIR");
  std::filesystem::path dir = std::filesystem::path(src ? src : SIM_SOURCE_TOP) / "tests" / folder / "golden";
  std::filesystem::path golden = dir / (name + ".png");
  std::filesystem::path actualPath = dir / (name + ".actual.png");
  std::vector<uint32_t> actual = ReadFrame();
  const char* update = std::getenv("SIM_UPDATE_GOLDEN");
  // Update mode writes the frame as the golden image and succeeds without comparing.
  if (update && std::strcmp(update, "1") == 0) {
    std::filesystem::create_directories(dir);
    if (!WritePng(golden.string(), LCD_XSIZE, LCD_YSIZE, actual))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  int w = 0, h = 0;
  std::vector<uint32_t> expected;
  if (!ReadPng(golden.string(), &w, &h, &expected)) {
    WritePng(actualPath.string(), LCD_XSIZE, LCD_YSIZE, actual);
    return ::testing::AssertionFailure() << "no golden image " << golden << "; actual written to " << actualPath;
  }
  if (w != LCD_XSIZE || h != LCD_YSIZE)
    return ::testing::AssertionFailure() << golden << " is " << w << " x " << h;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      WritePng(actualPath.string(), LCD_XSIZE, LCD_YSIZE, actual);
      char msg[160];
      // Index i maps back to x = i % LCD_XSIZE and y = i / LCD_XSIZE, so i = LCD_XSIZE + 3 is (3,
      // 1).
      std::snprintf(msg, sizeof msg, "first difference at (%zu, %zu): 0x%06X, expected 0x%06X", i % LCD_XSIZE,
                    i / LCD_XSIZE, actual[i], expected[i]);
      return ::testing::AssertionFailure() << msg << "; actual written to " << actualPath;
    }
  }
  std::filesystem::remove(actualPath);
  return ::testing::AssertionSuccess();
}

}  // namespace lcdtest
