// Engineering builder: the text description, and images that load as described.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/fb_store.h"
#include "runtime/fb_param.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_text.h"
#include "runtime/fw_image.h"
#include "runtime/fw_mode.h"
#include "support/image_types.h"
#include "tools/engbuild/eng_builder.h"

namespace {

// Each test starts from the registered test block types, a blank engineering state and a reset
// EEPROM, so no block, parameter record or run mode survives from an earlier test.
class EngBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IMG_RegisterTestTypes();
    g_fwEng = FwEngineeringState{};
    FW_ResetEeprom();
  }

  // Unbinds the main EEPROM, the language byte and the save hook, so none of them is left set for
  // the next test.
  void TearDown() override {
    FW_ResetEeprom();
    FW_BindMainEeprom(nullptr, 0);
    FW_BindLanguageByte(nullptr);
    FB_SetSaveHook(nullptr);
  }

  // Builds the description and loads it as the firmware does.
  static void load(const std::string& text) {
    // Parses, builds and loads the image: a parse fault, a build fault, an image of the wrong size
    // or a load that reports an error fails the test at that step, with the builder's message
    // where there is one.
    EngBuilder b;
    std::string error;
    ASSERT_TRUE(EngParseDescription(text, b, &error)) << error;
    std::vector<uint8_t> image;
    ASSERT_TRUE(b.build(image)) << b.error();
    ASSERT_EQ(image.size(), FW_IMAGE_SIZE);
    // The image is copied into the firmware's image buffer and loaded from there, the way the
    // firmware itself loads one.
    std::memcpy(g_fwImage, image.data(), image.size());
    ASSERT_EQ(FW_LoadEngineering(), 0);
    ASSERT_EQ(g_fwEng.lastError, FwImageError::None);
  }
};

TEST_F(EngBuilderTest, DescriptionGivesAnImageThatLoadsAsDescribed) {
  load(R"(# a small engineering
run 2
language 2
order 2210000123
block 100 ABSV group 2          # by name
  float 1 -0.25
  float 2 1e3
block 120 200 group 2 after 100 # by number
  in 2 100.1
  din 1 120.3
  word 1 300
  long 2 -1
  value 3 65535
  text 2 "Tank 1 left"
  state 1 4
param 120 1 -2 3
param 1955
)");
  EXPECT_EQ(g_fwRunMode, 2);
  EXPECT_EQ(g_fwImage[FW_IMG_LANGUAGE], 2);
  // The order code is compared as exactly 10 raw bytes, with no terminator in the image.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(g_fwImage + FW_IMG_ORDER_CODE), 10), "2210000123");
  EXPECT_EQ(std::memcmp(g_fwImage + FW_IMG_IDENT, FW_FIRMWARE_IDENT, FW_IMG_IDENT_LEN), 0);

  FbLayout a, b;
  ASSERT_TRUE(FB_GetLayout(100, &a));
  ASSERT_TRUE(FB_GetLayout(120, &b));
  EXPECT_EQ(a.type, BLK_TYPE_ABSV);
  // Block 120 is given by its type number rather than a name and still reaches the layout with the
  // registered test type.
  EXPECT_EQ(b.type, IMG_TYPE_ALL);
  EXPECT_EQ(a.fp[0].get(), -0.25f);
  EXPECT_EQ(a.fp[1].get(), 1000.0f);
  EXPECT_EQ(FB_GetWiring(120)[FB_WIRE_GROUP], 2);
  EXPECT_EQ(FB_GetWiring(120)[FB_WIRE_AFTER], 100);
  // The word value 300 keeps only its low byte: 300 - 256 = 44.
  EXPECT_EQ(b.wp[0], 44) << "a word parameter is stored as its low byte";
  EXPECT_EQ(b.wp[1], 8) << "untouched parameters keep the type's defaults";
  // The long value -1 is stored as its 32-bit pattern, 0xFFFFFFFF.
  EXPECT_EQ(b.lv[1].get(), 0xFFFFFFFFu);
  EXPECT_EQ(b.wv[2], 65535);
  // Text 1 was never given, so it keeps the type's default; both texts are padded with spaces to
  // 16 characters.
  EXPECT_EQ(std::string(b.text, 16), "ALLG            ");
  EXPECT_EQ(std::string(b.text + 16, 16), "Tank 1 left     ");
  EXPECT_EQ(b.state[0], 4);
  uint32_t handle = 0;
  // The line "in 2 100.1" lands in ai[1], which is zero-based, and holds the same handle the store
  // gives for output 1 of block 100.
  ASSERT_EQ(FB_AnalogOutputHandle(100, 1, &handle), 1);
  EXPECT_EQ(b.ai[1].get(), handle);
  ASSERT_NE(FW_GetParamRecord(120), nullptr);
  // The -2 of "param 120 1 -2 3" reads back as the 16-bit word 0xFFFE.
  EXPECT_EQ(FW_GetParamRecord(120)[3], 0xFFFE);
  ASSERT_NE(FW_GetParamRecord(FW_PARAM_SYSTEM_BLOCK), nullptr);
}

TEST_F(EngBuilderTest, BadLinesAreReportedWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      {"float 1 2", "line 1: 'float' before any block"},
      {"block 100 ABSV\nfrobnicate 1 2", "line 2: unknown keyword"},
      {"block 100 NOSUCH", "line 1: unknown block type"},
      {"block 100 4", "line 1: type 4 is not in use"},
      {"block 1951 ABSV", "line 1: block number must be 1..1950"},
      {"block 100 ABSV\nblock 100 ABSV", "line 2: block 100 is given twice"},
      {"block 100 ABSV group", "line 1: block NUMBER TYPE"},
      {"block 100 ABSV colour 3", "line 1: unexpected 'colour 3'"},
      {"block 100 ABSV\nin 1 101", "line 2: a source is BLOCK.OUTPUT"},
      {"block 100 ABSV\nin 2 101.1", "line 2: analog input 2 of block 100 is outside 1..1"},
      {"block 100 ABSV\nword 1 3", "line 2: word parameter 1 of block 100: its type has no word parameters"},
      {"block 100 ABSV\nfloat 1 abc", "line 2: bad number 'abc'"},
      {"block 100 ABSV\nstate 1 70000", "line 2: bad word '70000'"},
      {"block 100 ABSV\ntext 1 \"seventeen chars!!\"",
       "line 2: block 100 (ABSV): text 1 \"title\" = \"seventeen chars!!\": a text has at most 16 characters"},
      {"block 100 ABSV\ntext 1 \"open", "line 2: unterminated quoted text"},
      {"param 555 1", "line 1: parameter record for block 555, which does not exist"},
      {"run 256", "line 1: run needs 1 (stopped) or 2 (running)"},
  };
  // Only a substring of the error is checked, so a message may carry more text after the part the
  // test expects.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EngBuilder b;
    std::string error;
    EXPECT_FALSE(EngParseDescription(c.text, b, &error));
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
  }
}

// Numbers as faults and the block reference give them: as short as they read back, small
// fractions without an exponent.
TEST(EngNumberText, NumbersReadAsTheyAreWritten) {
  struct Case {
    float x;
    const char* text;
  } cases[] = {
      {100.0f, "100"},  {-32000.0f, "-32000"}, {0.3f, "0.3"},       {0.0009f, "0.0009"}, {1.9991f, "1.9991"},
      {-0.01f, "-0.01"}, {999999.9f, "999999.9"}, {1.5e37f, "1.5e+37"}, {1e-7f, "1e-07"}, {0.0f, "0"},
  };
  // Each number is written as short as it reads back: 0.0009 gets no exponent, while 1e-07 and
  // 1.5e+37 do.
  for (const Case& c : cases) EXPECT_EQ(EngNumber(c.x), c.text) << c.text;
}

TEST_F(EngBuilderTest, ListsThatDoNotFitTheImageAreRefused) {
  EngBuilder b;
  ASSERT_TRUE(b.addBlock(100, BLK_TYPE_ABSV));
  const std::vector<uint16_t> data(98, 1);
  // 700 records of 98 words each come to 137,200 bytes of data, which the test expects build to
  // refuse with "do not fit".
  for (int i = 0; i < 700; ++i) ASSERT_TRUE(b.addParamRecord(100, data));
  std::vector<uint8_t> image;
  EXPECT_FALSE(b.build(image));
  EXPECT_NE(b.error().find("do not fit"), std::string::npos);
}

}  // namespace
