// The fills that have a path for the processor's 256-bit vector instructions give what their
// plain path gives: the masked rows of a glyph written into the LCD memory, over a table of
// masks, places and widths, and the display format's rows turned into LCD words, over a table
// of sizes and alignments. On a processor that has the instructions both paths run (the
// features' test switch turns them off for the plain one) and each is held to the expected
// pixels; elsewhere the plain path alone runs, and the test says that it skipped the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/LCD.h"
#include "host/cpu_features.h"
#include "simlayer/LCDSIM.h"
#include "support/lcd_harness.h"

namespace {

// The LCD word of a display index: the colour with red and blue exchanged (0x00RRGGBB).
uint32_t WordOf(uint32_t index) {
  const GUI_COLOR c = GUICC_565R_Index2Color(index);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

class FillPaths : public lcdtest::LcdTest {
 protected:
  void TearDown() override {
    host::UseCpuFeatures(host::ProcessorCpuFeatures());
    LcdTest::TearDown();
  }
  // Runs `fill` along each path this processor can take (the plain one, and the 256-bit one
  // where it has it), holds what each gave to `check`, and the second path's to the first's.
  template <class Fill, class Check>
  static void alongEachPath(Fill fill, Check check) {
    struct Path {
      const char* name;
      host::CpuFeatures features;
    };
    std::vector<Path> paths{{"plain", host::CpuFeatures{}}};
    if (host::ProcessorCpuFeatures().avx2) paths.push_back({"AVX2", host::CpuFeatures{.avx2 = true}});
    std::vector<decltype(fill())> results;
    for (const Path& p : paths) {
      SCOPED_TRACE(p.name);
      host::UseCpuFeatures(p.features);
      ASSERT_EQ(host::g_cpuFeatures.avx2, p.features.avx2) << "the switch turns the kept answer";
      results.push_back(fill());
      check(results.back());
    }
    if (results.size() == 2) {
      EXPECT_TRUE(results[0] == results[1]) << "the two paths differ";
    }
  }
  static void sayWhenSkipped() {
    if (!host::ProcessorCpuFeatures().avx2) {
      GTEST_SKIP() << "no AVX2 on this processor: the plain path alone ran";
    }
  }
};

// Rows of a 1-bit mask: of the n pixels from x0 on in row y0 + i, those whose bit is set in
// bits[i] (the first pixel in the top bit) take the index; bits beyond n are left out. A row
// whose set pixels reach out of the frame is reported and left out whole.
struct MaskCase {
  const char* what;
  int x0, y0, n, rows;
  uint64_t bits[4];
};
constexpr uint64_t kAll = ~uint64_t{0};
const MaskCase kMasks[] = {
    {"one pixel", 0, 0, 1, 1, {uint64_t{1} << 63}},
    {"a whole row of 64", 5, 3, 64, 1, {kAll}},
    {"every other pixel, both phases", 17, 20, 64, 2, {0xAAAAAAAAAAAAAAAAu, 0x5555555555555555u}},
    {"bits beyond the width left out", 3, 9, 9, 2, {kAll, 0x00FF000000000000u}},
    {"width seven", 40, 40, 7, 4, {kAll, 0xFE00000000000000u, 0x8200000000000000u, 0x1000000000000000u}},
    {"width eight", 41, 50, 8, 2, {0xF000000000000000u, 0x0F00000000000000u}},
    {"width seventeen", 42, 60, 17, 3, {kAll, 0x8000800000000000u, 0x0000FF8000000000u}},
    {"width thirty-three", 43, 70, 33, 2, {0x8000000080000000u, 0xFFFFFFFF80000000u}},
    {"the first and the last of 64", 100, 80, 64, 1, {0x8000000000000001u}},
    {"rows without a set pixel", 10, 100, 16, 3, {0, 0, 0}},
    {"a glyph", 200, 110, 12, 4, {0x0F00000000000000u, 0x3FC0000000000000u, 0x6060000000000000u, 0xFFF0000000000000u}},
    {"to the frame's right edge", 320 - 24, 130, 24, 2, {0xFFFFFF0000000000u, 0x8000010000000000u}},
    {"in the frame's last row", 150, 239, 40, 1, {0xF0F0F0F0F0000000u}},
    {"reaching out of the frame on the right", 310, 150, 16, 2, {kAll, 0xFFC0000000000000u}},
};
constexpr uint32_t kBackground = 0x0841, kInk = 0xF81F;

struct MaskResult {
  std::vector<uint32_t> frame;
  uint32_t bumps;
  bool operator==(const MaskResult&) const = default;
};

TEST_F(FillPaths, MaskedRowsGiveThePixelsOfTheirSetBits) {
  for (const MaskCase& c : kMasks) {
    SCOPED_TRACE(c.what);
    // Whether row i writes its pixel k, and whether any pixel is written.
    auto inRow = [&](int i, int k) { return k < c.n && (c.bits[i] >> (63 - k)) & 1; };
    auto rowWrites = [&](int i) {
      for (int k = 0; k < c.n; ++k)
        if (inRow(i, k) && c.x0 + k >= 320) return false;
      return true;
    };
    bool any = false;
    for (int i = 0; i < c.rows; ++i)
      for (int k = 0; k < c.n; ++k) any |= inRow(i, k) && rowWrites(i);
    alongEachPath(
        [&] {
          LCDSIM_FillRect(0, 0, 319, 239, kBackground, 0);
          const uint32_t before = LCDSIM_GetChangeCount(0);
          LCDSIM_FillMask(c.x0, c.y0, c.n, c.rows, c.bits, kInk, 0);
          return MaskResult{lcdtest::ReadFrame(), LCDSIM_GetChangeCount(0) - before};
        },
        [&](const MaskResult& r) {
          for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
              const int i = y - c.y0, k = x - c.x0;
              const bool set = i >= 0 && i < c.rows && k >= 0 && inRow(i, k) && rowWrites(i);
              ASSERT_EQ(r.frame[y * 320 + x], WordOf(set ? kInk : kBackground)) << x << "," << y;
            }
          }
          EXPECT_EQ(r.bumps, any ? 1u : 0u) << "the change counter moves once for a fill that writes";
        });
  }
  sayWhenSkipped();
}

// n indices of the display format into words at an alignment, with guard bytes around them.
struct RowResult {
  std::vector<uint8_t> words;
  bool operator==(const RowResult&) const = default;
};
constexpr int kSizes[] = {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 47, 63, 64, 65, 319, 320};
constexpr int kAlignments[] = {0, 1, 3};
constexpr int kGuard = 8;
constexpr uint8_t kGuardByte = 0xCD;

TEST_F(FillPaths, DisplayFormatRowsGiveTheWordsOfTheColourConversion) {
  for (const int n : kSizes) {
    for (const int at : kAlignments) {
      SCOPED_TRACE(testing::Message() << n << " indices, words at +" << at);
      auto indexOf = [n](int k) { return (static_cast<uint32_t>(k) * 40503u + static_cast<uint32_t>(n)) & 0xFFFF; };
      std::vector<uint8_t> indices(2 * static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) {
        indices[2 * k] = static_cast<uint8_t>(indexOf(k));
        indices[2 * k + 1] = static_cast<uint8_t>(indexOf(k) >> 8);
      }
      alongEachPath(
          [&] {
            RowResult r{std::vector<uint8_t>(static_cast<size_t>(at + 4 * n + kGuard), kGuardByte)};
            GUICC_565R_IndexToFrameWords(indices.data(), r.words.data() + at, n);
            return r;
          },
          [&](const RowResult& r) {
            for (int k = 0; k < n; ++k) {
              const uint8_t* w = r.words.data() + at + 4 * k;
              ASSERT_EQ(w[0] | (w[1] << 8) | (w[2] << 16) | (static_cast<uint32_t>(w[3]) << 24), WordOf(indexOf(k)))
                  << k;
            }
            for (int b = 0; b < at; ++b) EXPECT_EQ(r.words[b], kGuardByte) << "before the words";
            for (int b = 0; b < kGuard; ++b) EXPECT_EQ(r.words[at + 4 * n + b], kGuardByte) << "after the words";
          });
    }
  }
  sayWhenSkipped();
}

}  // namespace
