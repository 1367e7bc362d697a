// Memory devices: creation and its failures, the usage bitmap, the copy to the display, the
// pixel formats and banded drawing.
#include <gtest/gtest.h>

#include "gui/WM.h"
#include "gui/draw/GUI_Draw.h"
#include "gui/memdev/GUI_Memdev.h"
#include "picture_fixture.h"

namespace {

using pictest::PictureTest;

class MemdevTest : public PictureTest {};

// A zero height is refused: the create answers handle 0 and reports the message below, and both
// the free-byte count and the used-block count must equal the values read before, so a refused
// create keeps no block on the heap.
TEST_F(MemdevTest, RefusedSizeReportsAndLeavesTheHeapAsItWas) {
  uint32_t before = GUI_ALLOC_GetNumFreeBytes();
  int32_t blocks = GUI_ALLOC_GetNumUsedBlocks();
  EXPECT_EQ(GUI_MEMDEV_Create(0, 0, 100, 0), 0);
  EXPECT_TRUE(Reported("GUIDEV:\nToo little memory in GUI_MEMDEV__CreateFixed()"));
  EXPECT_EQ(GUI_ALLOC_GetNumFreeBytes(), before);
  EXPECT_EQ(GUI_ALLOC_GetNumUsedBlocks(), blocks);
}

// A negative height asks for up to that many lines. -40 fits and gives exactly 40. -30000 lines of
// 320 pixels cannot fit, so the device gets as many as the heap allows: more than the display's
// 240 rows, yet fewer than asked.
TEST_F(MemdevTest, NegativeSizeMeansThatManyLinesOrAsManyAsFit) {
  GUI_MEMDEV_Handle h = GUI_MEMDEV_Create(0, 0, 100, -40);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GUI_MEMDEV_GetYSize(h), 40);
  GUI_MEMDEV_Delete(h);
  h = GUI_MEMDEV_Create(0, 0, 320, -30000);
  ASSERT_NE(h, 0);
  EXPECT_GT(GUI_MEMDEV_GetYSize(h), 240);
  EXPECT_LT(GUI_MEMDEV_GetYSize(h), 30000);
  GUI_MEMDEV_Delete(h);
}

// With the device selected, a fill of the whole display lands only in the device's 50 x 30 pixels
// at 10, 20. After the write, exactly x 10..59 and y 20..49 are red (10 + 50 - 1 = 59, 20 + 30 - 1
// = 49), and every other frame pixel stays 0.
TEST_F(MemdevTest, WriteOfAFilledDeviceChangesExactlyItsRectangle) {
  GUI_MEMDEV_Handle h = GUI_MEMDEV_Create(10, 20, 50, 30);
  ASSERT_NE(h, 0);
  GUI_MEMDEV_Select(h);
  GUI_SetColor(0x0000FF);
  LCD_FillRect(0, 0, 319, 239);    // clipped to the device
  GUI_MEMDEV_Select(0);
  GUI_MEMDEV_Write(h);
  const uint32_t red = Index(0x0000FF);
  std::vector<uint32_t> f = Frame();
  for (int y = 0; y < LCD_YSIZE; ++y)
    for (int x = 0; x < LCD_XSIZE; ++x) {
      bool inside = x >= 10 && x <= 59 && y >= 20 && y <= 49;
      ASSERT_EQ(f[static_cast<size_t>(y * LCD_XSIZE + x)], inside ? red : 0u) << x << "," << y;
    }
  EXPECT_TRUE(errors.empty()) << errors.front();
  GUI_MEMDEV_Delete(h);
}

// CopyToLCD takes only the pixels drawn into the device. An untouched device leaves the white
// display white. After the line from x 5 to 9 on row 7 and the pixel at 40, 41, those pixels turn
// green while their neighbours 10, 7 and 41, 41 stay white.
TEST_F(MemdevTest, OnlyDrawnPixelsAreCopiedAndAnUntouchedDeviceCopiesNothing) {
  GUI_SetColor(0xFFFFFF);
  LCD_FillRect(0, 0, 319, 239);
  GUI_MEMDEV_Handle h = GUI_MEMDEV_Create(0, 0, 100, 100);
  GUI_MEMDEV_CopyToLCD(h);
  EXPECT_EQ(At(50, 50), Index(0xFFFFFF));
  GUI_MEMDEV_Select(h);
  GUI_SetColor(0x00FF00);
  LCD_DrawHLine(5, 7, 9);
  LCD_DrawPixel(40, 41);
  GUI_MEMDEV_CopyToLCD(h);         // copies while selected, and stays selected
  // Select(0) answers the device that was selected before, so getting h back shows that the copy
  // left h selected.
  EXPECT_EQ(GUI_MEMDEV_Select(0), h);
  EXPECT_EQ(At(5, 7), Index(0x00FF00));
  EXPECT_EQ(At(9, 7), Index(0x00FF00));
  EXPECT_EQ(At(10, 7), Index(0xFFFFFF));
  EXPECT_EQ(At(40, 41), Index(0x00FF00));
  EXPECT_EQ(At(41, 41), Index(0xFFFFFF));
  GUI_MEMDEV_Delete(h);
}

// A device keeps the rectangle written since it was last taken (each kind of write counts, a
// move of the device or a taker of its pixels counts as all of it), and a write of a part of
// it changes that part of the display alone. The case holds the rectangle written.
TEST_F(MemdevTest, TheWrittenRectangleIsKeptUntilTakenAndAPartWritesAlone) {
  struct Case {
    const char* what;
    void (*write)(GUI_MEMDEV_Handle h);
    GUI_RECT written;   // screen coordinates; the device lies at 10, 20, 100 x 60
  } cases[] = {
      {"a fill", [](GUI_MEMDEV_Handle) { LCD_FillRect(30, 30, 40, 35); }, {30, 30, 40, 35}},
      {"a pixel and a line", [](GUI_MEMDEV_Handle) { LCD_DrawPixel(12, 70); LCD_DrawHLine(50, 25, 60); }, {12, 25, 60, 70}},
      {"a vertical line", [](GUI_MEMDEV_Handle) { LCD_DrawVLine(99, 22, 28); }, {99, 22, 99, 28}},
      {"a glyph", [](GUI_MEMDEV_Handle) { GUI_SetTextMode(GUI_TEXTMODE_TRANS); GUI_DispStringAt("W", 60, 40); }, {60, 40, 0, 0}},
      {"past the edge", [](GUI_MEMDEV_Handle) { LCD_FillRect(100, 70, 200, 200); }, {100, 70, 109, 79}},
      {"the pixels taken", [](GUI_MEMDEV_Handle h) { GUI_MEMDEV_GetDataPtr(h); }, {10, 20, 109, 79}},
  };
  // A new device counts as written everywhere. Its first take answers its whole area, from x 10 to
  // y 79 (20 + 60 - 1), and a second take answers false.
  GUI_MEMDEV_Handle h = GUI_MEMDEV_CreateEx(10, 20, 100, 60, GUI_MEMDEV_NOTRANS);
  ASSERT_NE(h, 0);
  GUI_RECT r{};
  ASSERT_TRUE(GUI_MEMDEV_TakeDirtyRect(h, &r)) << "a new device shows anew";
  EXPECT_EQ(r.x0, 10);
  EXPECT_EQ(r.y1, 79);
  EXPECT_FALSE(GUI_MEMDEV_TakeDirtyRect(h, &r)) << "taken";
  // The glyph case draws with this font, and the cases run in table order.
  GUI_SetFont(&GUI_Font8_1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GUI_MEMDEV_Select(h);
    GUI_SetColor(0x00FF00);
    c.write(h);
    GUI_MEMDEV_Select(0);
    // Each case must leave a rectangle to take. Its x0 and y0 are checked against the union the
    // case names: a pixel at 12, 70 and a line on row 25 from 50 to 60 give 12, 25, 60, 70. The
    // fill past the edge is cut at 109, 79.
    ASSERT_TRUE(GUI_MEMDEV_TakeDirtyRect(h, &r));
    EXPECT_EQ(r.x0, c.written.x0);
    EXPECT_EQ(r.y0, c.written.y0);
    // An x1 of 0 marks the glyph case, whose right and bottom edges depend on the font, so only
    // its top-left corner is compared.
    if (c.written.x1 > 0) {
      EXPECT_EQ(r.x1, c.written.x1);
      EXPECT_EQ(r.y1, c.written.y1);
    }
    // Right after a take there is nothing left, so the answer is false even with a null rectangle
    // pointer.
    EXPECT_FALSE(GUI_MEMDEV_TakeDirtyRect(h, nullptr));
  }
  // Moving the origin marks the whole device as written. At 0, 0 its right edge is 0 + 100 - 1 =
  // 99.
  GUI_MEMDEV_SetOrg(h, 0, 0);
  ASSERT_TRUE(GUI_MEMDEV_TakeDirtyRect(h, &r)) << "moved";
  EXPECT_EQ(r.x1, 99);
  // The whole device green, the display white: a part goes out alone.
  GUI_SetColor(0xFFFFFF);
  LCD_FillRect(0, 0, 319, 239);
  GUI_MEMDEV_Select(h);
  GUI_SetColor(0x00FF00);
  LCD_FillRect(0, 0, 99, 59);
  GUI_MEMDEV_Select(0);
  // The part spans columns 20..29 and rows 10..14. That is 10 x 5 = 50 pixels, and only those may
  // turn green inside the device's 100 x 60 area on the display.
  const GUI_RECT part{20, 10, 29, 14};
  GUI_MEMDEV_WriteRect(h, &part);
  int green = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) green += At(x, y) == Index(0x00FF00);
  EXPECT_EQ(green, 10 * 5);
  EXPECT_EQ(At(20, 10), Index(0x00FF00));
  EXPECT_EQ(At(29, 14), Index(0x00FF00));
  GUI_MEMDEV_Delete(h);
  EXPECT_TRUE(errors.empty());
}

// Handle 0 names the selected device; with none selected the accessors answer none.
TEST_F(MemdevTest, WithoutASelectedDeviceTheAccessorsAnswerNone) {
  // Each reader widens its answer to int64_t, so sizes, positions and whether a pixel pointer
  // exists fit one table and one comparison with 0.
  struct Case {
    const char* what;
    int64_t (*read)();
  };
  const Case cases[] = {
      {"x size", [] { return int64_t{GUI_MEMDEV_GetXSize(0)}; }},
      {"y size", [] { return int64_t{GUI_MEMDEV_GetYSize(0)}; }},
      {"x position", [] { return int64_t{GUI_MEMDEV_GetXPos(0)}; }},
      {"y position", [] { return int64_t{GUI_MEMDEV_GetYPos(0)}; }},
      {"pixels", [] { return int64_t{GUI_MEMDEV_GetDataPtr(0) != nullptr}; }},
  };
  // Before any device has been selected, handle 0 names none, and every accessor answers 0.
  for (const Case& c : cases) EXPECT_EQ(c.read(), 0) << c.what;
  GUI_MEMDEV_Handle h = GUI_MEMDEV_Create(3, 4, 20, 40);
  GUI_MEMDEV_Select(h);
  GUI_MEMDEV_Delete(h);  // the selected one: the drawing goes back to the display
  // Deleting the selected device leaves none selected again. The fill below must then reach the
  // display itself.
  for (const Case& c : cases) EXPECT_EQ(c.read(), 0) << c.what << " after the delete";
  GUI_SetColor(0x0000FF);
  LCD_FillRect(100, 100, 109, 109);
  EXPECT_EQ(At(105, 105), Index(0x0000FF));
}

// A device comes to the display at the place and in the size it was made with; a reduction
// keeps its top rows (0 names the selected device) and never makes it larger. Its pixels are
// there to read.
TEST_F(MemdevTest, ADeviceShowsAtItsPlaceAndAReductionKeepsItsTopRows) {
  // The device spans x 3..22 and y 4..43. Every case below selects it, so in each case handle 0
  // names it.
  GUI_MEMDEV_Handle h = GUI_MEMDEV_Create(3, 4, 20, 40);
  ASSERT_NE(h, 0);
  struct Case {
    const char* what;
    void (*change)(GUI_MEMDEV_Handle);
    int rows;
  };
  // The cases run in order, and each reduction stays in effect for the cases after it. The last
  // one shrinks the device from 40 rows to 10.
  const Case cases[] = {
      {"as made", [](GUI_MEMDEV_Handle) {}, 40},
      {"reduced to more rows than it has", [](GUI_MEMDEV_Handle d) { GUI_MEMDEV_ReduceYSize(d, 100); }, 40},
      {"the selected one reduced", [](GUI_MEMDEV_Handle) { GUI_MEMDEV_ReduceYSize(0, 10); }, 10},
  };
  const uint32_t green = Index(0x00FF00);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The display is cleared to black each round, so only this round's write can be green.
    GUI_SetColor(0);
    LCD_FillRect(0, 0, 319, 239);
    GUI_MEMDEV_Select(h);
    c.change(h);
    GUI_SetColor(0x00FF00);
    LCD_FillRect(0, 0, 319, 239);  // clipped to the device
    GUI_MEMDEV_Select(0);
    GUI_MEMDEV_Write(h);
    const std::vector<uint32_t> f = Frame();
    int wrong = 0;
    for (int y = 0; y < LCD_YSIZE; ++y)
      for (int x = 0; x < LCD_XSIZE; ++x) {
        // A pixel should be green exactly when it lies in the device's columns and in its first
        // `rows` rows. `wrong` counts the pixels where the frame disagrees.
        const bool inside = x >= 3 && x < 23 && y >= 4 && y < 4 + c.rows;
        wrong += (f[static_cast<size_t>(y * LCD_XSIZE + x)] == green) != inside;
      }
    EXPECT_EQ(wrong, 0);
  }
  // The stored pixels are read as 16-bit values. The first one must equal the display's index for
  // green, so this device keeps display indices.
  const auto* pixels = static_cast<const uint16_t*>(GUI_MEMDEV_GetDataPtr(h));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], green);
  GUI_MEMDEV_Delete(h);
}

TEST_F(MemdevTest, UsageBitmapRunsAndBounds) {
  GUI_HMEM u = GUI_USAGE_BM_Create(10, 0, 40, 4, 0);
  ASSERT_NE(u, 0);
  GUI_USAGE_BM_AddHLine(u, 13, 1, 12);     // bits 3..14
  GUI_USAGE_BM_AddHLine(u, 45, 1, 100);    // clipped at the right edge: 35..39
  GUI_USAGE_BM_AddHLine(u, 10, 9, 5);      // a row outside: ignored
  GUI_USAGE_BM_AddPixel(u, 60, 1);         // outside: reported, not written
  EXPECT_TRUE(Reported("GUIDEV_UsageBM:\nparameters out of bounds in GUI_USAGE_BM_AddPixel()"));
  int x = 0;
  // GetNextDirty scans one row from *x, moves *x to the start of the next run and answers its
  // length. Row 1 from x 0 gives bits 3..14: start 3, length 12. From 15 it gives 35..39: start
  // 35, length 5. Empty row 0 and outside row 9 answer 0.
  EXPECT_EQ(GUI_USAGE_GetNextDirty(u, &x, 1), 12);
  EXPECT_EQ(x, 3);
  x = 15;
  EXPECT_EQ(GUI_USAGE_GetNextDirty(u, &x, 1), 5);
  EXPECT_EQ(x, 35);
  x = 0;
  EXPECT_EQ(GUI_USAGE_GetNextDirty(u, &x, 0), 0);
  EXPECT_EQ(GUI_USAGE_GetNextDirty(u, &x, 9), 0);
  GUI_USAGE_BM_AddHLine(u, 5, 2, 10);      // left of the origin: reported, then clipped
  x = 0;
  // Only the clipped part of the line from x 5 remains: bits 0..4, which is 5 bits starting at 0.
  EXPECT_EQ(GUI_USAGE_GetNextDirty(u, &x, 2), 5);
  EXPECT_EQ(x, 0);
  // Dropping the use count releases the bitmap.
  GUI_USAGE_DecUseCnt(u);
}

// Every format keeps what is drawn into it and brings it to the display in its colours.
TEST_F(MemdevTest, FormatsStoreReadBackAndCopy) {
  struct Case {
    const GUI_DEVICE_API* pAPI;
    const GUICC* pCC;
    int bpp;
  } cases[] = {
      {&GUI_MEMDEV_DEVICE_16, &GUICC_565R, 16},
      {&GUI_MEMDEV_DEVICE_32, &GUICC_8888, 32},
  };
  for (const Case& c : cases) {
    GUI_SetColor(0);
    LCD_FillRect(0, 0, 319, 239);
    // Each device is 16 x 16 at the origin, with no flags, using the case's device functions and
    // colour conversion.
    GUI_MEMDEV_Handle h = GUI_MEMDEV_CreateFixedLocked(0, 0, 16, 16, 0, c.pAPI, c.pCC);
    ASSERT_NE(h, 0);
    GUI_MEMDEV_Select(h);
    // While the device is selected, layer 0 reports the device's depth, not the display's.
    EXPECT_EQ(LCD_GetBitsPerPixel_L0(), c.bpp);
    GUI_SetColor(0x00FF00);
    LCD_FillRect(2, 2, 5, 5);
    // Inside the device, green is stored in the case's own index format, which need not be the
    // display's.
    EXPECT_EQ(LCD_GetPixelIndex(3, 3), c.pCC->pfColor2Index(0x00FF00));
    GUI_MEMDEV_Select(0);
    GUI_MEMDEV_CopyToLCD(h);
    // The copy converts the stored index to the display's index for green. Pixel 6, 6 lies outside
    // the 2..5 fill and stays black.
    EXPECT_EQ(At(3, 3), Index(0x00FF00)) << c.bpp;
    EXPECT_EQ(At(6, 6), 0u) << c.bpp;
    GUI_MEMDEV_Delete(h);
  }
}

// Formats with colours of their own go out through a conversion to the display's colours.
uint32_t GreyIndex(GUI_COLOR c) { return c & 0xFF; }
// Index i is repeated into all three channels: 0xFF gives white and 1 gives 0x010101.
GUI_COLOR GreyColor(uint32_t i) { return (i & 0xFF) * 0x010101u; }
uint32_t GreyMask() { return 0xFF; }
// Only the lowest colour byte is tested, against a threshold of 0x80.
uint32_t MonoIndex(GUI_COLOR c) { return (c & 0xFF) >= 0x80 ? 1 : 0; }
GUI_COLOR MonoColor(uint32_t i) { return i & 1 ? 0xFFFFFF : 0; }
uint32_t MonoMask() { return 1; }
// The three functions are given in the order index from colour, colour from index, and index mask.
const GUICC kGrey = {GreyIndex, GreyColor, GreyMask};
const GUICC kMono = {MonoIndex, MonoColor, MonoMask};

TEST_F(MemdevTest, EightAndOneBitFormatsConvertWhenCopied) {
  struct Case {
    const GUI_DEVICE_API* pAPI;
    const GUICC* pCC;
    int flags;
  } cases[] = {{&GUI_MEMDEV_DEVICE_8, &kGrey, 0},
               {&GUI_MEMDEV_DEVICE_8, &kGrey, GUI_MEMDEV_NOTRANS},
               {&GUI_MEMDEV_DEVICE_1, &kMono, 0}};
  for (const Case& c : cases) {
    GUI_SetColor(0x0000FF);
    LCD_FillRect(0, 0, 319, 239);
    // The device spans x 3..15 and y 2..6. Without NOTRANS, undrawn pixels are not copied, which
    // keeps 13, 3 red. With NOTRANS, the index-0 fill makes it black.
    GUI_MEMDEV_Handle h = GUI_MEMDEV_CreateFixedLocked(3, 2, 13, 5, c.flags, c.pAPI, c.pCC);
    ASSERT_NE(h, 0);
    GUI_MEMDEV_Select(h);
    if (c.flags & GUI_MEMDEV_NOTRANS) {
      GUI_SetColorIndex(0);
      LCD_FillRect(0, 0, 319, 239);
    }
    // Index 0xFF is white in both formats: grey turns it into 0xFF * 0x010101, and mono keeps bit
    // 0, which is 1.
    GUI_SetColorIndex(0xFF);
    LCD_FillRect(5, 3, 12, 3);
    LCD_SetPixelIndex(15, 6, 0xFF);
    const uint8_t bits[2] = {0xA5, 0x80};     // 1-bit source with the default table {0, 1}
    // The 1-bit source has 9 pixels on row 5 from x 4 and 2 bytes per line. As the checks below
    // show, its first bits put 1 at x 4 and 0 at x 5.
    LCD_DrawBitmap(4, 5, 9, 1, 1, 1, 1, 2, bits, nullptr);
    GUI_MEMDEV_Select(0);
    GUI_MEMDEV_CopyToLCD(h);
    GUI_MEMDEV_Delete(h);
    const uint32_t white = Index(0xFFFFFF), red = Index(0x0000FF), black = 0;
    EXPECT_EQ(At(5, 3), white);
    EXPECT_EQ(At(12, 3), white);
    EXPECT_EQ(At(13, 3), (c.flags & GUI_MEMDEV_NOTRANS) ? black : red);
    EXPECT_EQ(At(15, 6), white);
    EXPECT_EQ(At(2, 2), red);                  // outside the device
    // The 1-bit source wrote index 1: white for the mono format, nearly black for grey.
    EXPECT_EQ(At(4, 5), c.pCC == &kMono ? white : Index(0x010101));
    EXPECT_EQ(At(5, 5), c.pCC == &kMono ? black : Index(0));
  }
}

// The 16-bit device is filled with one colour. Under XOR, source pixels 1..3 invert all 16 bits of
// the stored index, while source 0 at x 0 and the zero pixels from x 4 onwards leave it as it was.
TEST_F(MemdevTest, XorOfATwoBitSourceInvertsNonZeroPixels) {
  GUI_MEMDEV_Handle h = GUI_MEMDEV_CreateFixedLocked(0, 0, 8, 1, GUI_MEMDEV_NOTRANS, &GUI_MEMDEV_DEVICE_16, &GUICC_565R);
  GUI_MEMDEV_Select(h);
  GUI_SetColor(0x123456);
  LCD_FillRect(0, 0, 7, 0);
  const uint32_t before = LCD_GetPixelIndex(0, 0);
  const uint8_t line[2] = {0x1B, 0x00};    // 0, 1, 2, 3, 0, 0, 0, 0
  GUI_SetDrawMode(GUI_DRAWMODE_XOR);
  LCD_DrawBitmap(0, 0, 8, 1, 1, 1, 2, 2, line, nullptr);
  // Mode 0 is restored before the reads, so later drawing is not XORed.
  GUI_SetDrawMode(0);
  EXPECT_EQ(LCD_GetPixelIndex(0, 0), before);
  for (int x = 1; x <= 3; ++x) EXPECT_EQ(LCD_GetPixelIndex(x, 0), before ^ 0xFFFF) << x;
  EXPECT_EQ(LCD_GetPixelIndex(4, 0), before);
  GUI_MEMDEV_Select(0);
  GUI_MEMDEV_Delete(h);
}

// The source has 4 pixels of 32 bits on 16 bytes a line. Top byte 0xFF is skipped, as pixels 0 and
// 3 show. Top byte 0x00 is copied as it stands. 0x80 is only required to change the background.
TEST_F(MemdevTest, ThirtyTwoBitDeviceSkipsTransparentSourcePixelsAndAnswersOnlyItsDepth) {
  GUI_MEMDEV_Handle h = GUI_MEMDEV_CreateFixedLocked(0, 0, 4, 1, GUI_MEMDEV_NOTRANS, &GUI_MEMDEV_DEVICE_32, &GUICC_8888);
  GUI_MEMDEV_Select(h);
  GUI_SetColor(0x112233);
  LCD_FillRect(0, 0, 3, 0);
  const uint32_t src[4] = {0xFF00FF00u, 0x0000FF00u, 0x80FFFFFFu, 0xFF000000u};
  LCD_DrawBitmap(0, 0, 4, 1, 1, 1, 32, 16, reinterpret_cast<const uint8_t*>(src), nullptr);
  EXPECT_EQ(LCD_GetPixelIndex(0, 0), 0x112233u);
  EXPECT_EQ(LCD_GetPixelIndex(1, 0), 0x00FF00u);
  EXPECT_NE(LCD_GetPixelIndex(2, 0), 0x112233u);
  EXPECT_EQ(LCD_GetPixelIndex(3, 0), 0x112233u);
  // The top device is the selected memory device. It answers 32 for the depth and 0 for the x
  // size.
  GUI_DEVICE* d = LCD__GetTopDevice();
  EXPECT_EQ(d->pDeviceAPI->pfGetDevProp(d, LCD_DEVCAP_BITSPERPIXEL), 32);
  EXPECT_EQ(d->pDeviceAPI->pfGetDevProp(d, LCD_DEVCAP_XSIZE), 0);
  GUI_MEMDEV_Select(0);
  GUI_MEMDEV_Delete(h);
}

// --- banded drawing -------------------------------------------------------------------------------
// Takes all of the heap but about `leave` bytes.
GUI_HMEM Hog(uint32_t leave) {
  // The allocation limit is raised to 100 percent so that a single block can take nearly all free
  // bytes. The old limit is put back afterwards. The handle is 0 when the allocation fails.
  int old = GUI_ALLOC_SetMaxPercentage(100);
  GUI_HMEM h = GUI_ALLOC_AllocNoInit(static_cast<int32_t>(GUI_ALLOC_GetNumFreeBytes() - leave));
  GUI_ALLOC_SetMaxPercentage(old);
  return h;
}

// g_calls counts the runs of Scene, so a banded draw shows up as more than one call.
int g_calls;
// Scene draws the same picture on every call, in display coordinates. Each band therefore gets its
// slice of one picture, and the banded result can be compared with the direct frame. The line at
// row y runs from x y to 319 - y / 2; at row 14 that is x 14..312.
void Scene(void*) {
  ++g_calls;
  GUI_SetColor(0x203040);
  GUI_ClearRect(0, 0, 319, 239);
  GUI_SetColor(0x00FFFF);
  LCD_FillRect(20, 10, 300, 200);
  GUI_SetColor(0xFF0000);
  for (int y = 0; y < 240; y += 7) LCD_DrawHLine(y, y, 319 - y / 2);
  GUI_SetColor(0x00FF00);
  LCD_DrawVLine(160, 0, 239);
  static const uint8_t glyph[8] = {0x18, 0x3C, 0x66, 0xC3, 0xC3, 0x66, 0x3C, 0x18};
  for (int i = 0; i < 20; ++i) LCD_DrawBitmap(10 + 15 * i, 30 + 9 * i, 8, 8, 1, 1, 1, 1, glyph, nullptr);
}

TEST_F(MemdevTest, BandedDrawingWithLittleHeapGivesTheDirectPicture) {
  g_calls = 0;
  Scene(nullptr);
  // The direct picture is kept as the reference, and the display is cleared to black before the
  // banded draw.
  std::vector<uint32_t> direct = Frame();
  GUI_SetBkColor(0);
  GUI_Clear();
  // Leave about 40 KiB of heap: the 150 KiB screen device cannot be had whole.
  GUI_HMEM big = Hog(40000);
  ASSERT_NE(big, 0);
  g_calls = 0;
  // Draw answers 0 when it drew through devices. More than one call of Scene means it used bands.
  EXPECT_EQ(GUI_MEMDEV_Draw(nullptr, Scene, nullptr, 0, 0), 0);
  EXPECT_GT(g_calls, 1);
  EXPECT_EQ(Frame(), direct);
  EXPECT_TRUE(errors.empty()) << errors.front();
  GUI_ALLOC_Free(big);
  // This rectangle lies wholly right of the 320 columns, so nothing is drawn and Scene is never
  // called, though Draw still answers 0.
  const GUI_RECT off{400, 10, 500, 20};
  g_calls = 0;
  EXPECT_EQ(GUI_MEMDEV_Draw(&off, Scene, nullptr, 0, 0), 0);
  EXPECT_EQ(g_calls, 0);
}

std::vector<int> g_bandMessages;
// Only the band begin and end messages are recorded, in the order they arrive.
void BandWindow(WM_MESSAGE* pMsg) {
  if (pMsg->MsgId == GUI_MEMDEV_MSG_BANDS_BEGIN || pMsg->MsgId == GUI_MEMDEV_MSG_BANDS_END)
    g_bandMessages.push_back(pMsg->MsgId);
}

TEST_F(MemdevTest, TheWindowBeingDrawnHearsOfBands) {
  WM_HWIN hWin = WM_CreateWindow(0, 0, 320, 240, WM_CF_SHOW, BandWindow, 0);
  ASSERT_NE(hWin, 0);
  WM_SelectWindow(hWin);
  g_bandMessages.clear();
  EXPECT_EQ(GUI_MEMDEV_Draw(nullptr, Scene, nullptr, 0, 0), 0);     // one band: no messages
  EXPECT_TRUE(g_bandMessages.empty());
  EXPECT_EQ(GUI_MEMDEV_Draw(nullptr, Scene, nullptr, 50, 0), 0);    // bands of 50 lines
  // Many bands still bring exactly one begin and one end message.
  EXPECT_EQ(g_bandMessages, (std::vector<int>{GUI_MEMDEV_MSG_BANDS_BEGIN, GUI_MEMDEV_MSG_BANDS_END}));
  WM_SelectWindow(0);
  WM_DeleteWindow(hWin);
}

TEST_F(MemdevTest, BandedDrawingWithoutAnyDeviceDrawsDirectly) {
  // With about 200 bytes left, no device fits. Draw answers 1, calls Scene once straight onto the
  // display and reports the shortage. Pixel 100, 100 then shows Scene's cyan fill.
  GUI_HMEM big = Hog(200);
  ASSERT_NE(big, 0);
  g_calls = 0;
  EXPECT_EQ(GUI_MEMDEV_Draw(nullptr, Scene, nullptr, 0, 0), 1);
  EXPECT_EQ(g_calls, 1);
  EXPECT_TRUE(Reported("GUIDEV_Banding:\nNot enough memory in GUI_MEMDEV_Draw()"));
  EXPECT_EQ(At(100, 100), Index(0x00FFFF));
  GUI_ALLOC_Free(big);
}

TEST_F(MemdevTest, SelectLCDLeavesTheDeviceAndRecomputesTheColourIndices) {
  const uint32_t red = Index(0x0000FF), green = Index(0x00FF00);  // on the display
  // A 32-bit device is selected, so the current colour indices are in its format, not the
  // display's.
  GUI_MEMDEV_Handle h = GUI_MEMDEV__CreateFixed(10, 10, 20, 20, 0, &GUI_MEMDEV_DEVICE_32, &GUICC_8888);
  ASSERT_NE(h, 0);
  GUI_MEMDEV_Select(h);
  GUI_SetColor(0x0000FF);
  GUI_SetBkColor(0x00FF00);
  ASSERT_NE(LCD_GetColorIndex(), red);  // an index of the device's 32-bit format
  // SelectLCD clears the device data, removes the memory device from the layer, points the clip
  // back at the context's own rectangle and sets the window manager active. It then recomputes
  // both colour indices for the display.
  GUI_SelectLCD();
  EXPECT_EQ(GUI_pContext->hDevData, 0);
  EXPECT_EQ(GUI_DEVICE_GetpDevice(GUI_pContext->SelLayer, DEVICE_CLASS_MEMDEV), nullptr);
  EXPECT_EQ(GUI_pContext->pClipRect_HL, &GUI_pContext->ClipRect);
  EXPECT_EQ(GUI_pContext->WM_IsActive, 1);
  EXPECT_EQ(LCD_GetColorIndex(), red);
  EXPECT_EQ(LCD_GetBkColorIndex(), green);
  // Drawing reaches the whole display again, not just the device's rectangle.
  GUI_FillRect(0, 0, 319, 239);
  EXPECT_EQ(At(0, 0), red);
  EXPECT_EQ(At(319, 239), red);
  // The device is deleted only after SelectLCD has already left it.
  GUI_MEMDEV_Delete(h);
}

}  // namespace
