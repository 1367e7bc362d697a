// The operating interface with the firmware's start-up and main cycle linked: what the
// firmware draws reaches the display through the windows of the operating interface.
#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "base/state_reset.h"
#include "fakes/fake_shell.h"
#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "gui/picture_builders.h"
#include "opui_fixture.h"
#include "opui/op_display.h"
#include "opui/op_state.h"
#include "runtime/fw_sysdata.h"

namespace {

class FirmwareDisplayTest : public OpuiTest {
 protected:
  void SetUp() override {
    OpuiTest::SetUp();
    TheFakeShell().reset();
    ResetAllState();
    std::memcpy(g_fwInternalEeprom + FW_IEE_TAG, FW_IMAGE_TAG, 4);
    FW_SetupDisplay();
  }
};

// Without engineering the service screen shows; its full screen is the firmware's device,
// shown by the full-screen window once that window runs the full-screen procedure. It stays
// for as long as the device has no engineering: the page windows stay hidden.
TEST_F(FirmwareDisplayTest, ServiceScreenThroughTheFullScreenWindow) {
  ASSERT_EQ(FW_Init(), FW_START_OK);
  WM_SetCallback(g_fwMain.displayWindow, OP_FullScreenProc);
  for (int n = 0; n < 30; ++n) {
    FW_Cycle({});
    ASSERT_TRUE(WM_IsVisible(g_fwMain.displayWindow)) << "cycle " << n;
    ASSERT_FALSE(WM_IsVisible(g_opUi.display.topBar)) << "cycle " << n;
    ASSERT_FALSE(WM_IsVisible(g_opUi.display.body)) << "cycle " << n;
  }
  EXPECT_EQ(g_fwMain.runState, FW_STATE_SERVICE);
  int lit = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 320; ++x) lit += pixel(x, y) != 0;
  EXPECT_GT(lit, 200);  // the first two lines of the start screen
}

// The key test of the service screen: each key fills the screen in its colour with its text
// in white (black on the white of key 4), and the test counter the screen is drawn with climbs
// by 3 with every cycle of a key. Without a key the counter starts again, a touch draws its
// mark where the pointer is, and once the touch ends the screen says "No key".
TEST_F(FirmwareDisplayTest, TheKeyTestShowsEachKey) {
  ASSERT_EQ(FW_Init(), FW_START_OK);
  FW_Cycle({});
  ASSERT_EQ(g_fwMain.runState, FW_STATE_SERVICE);
  g_fwSys.keyTest = 1;
  // Pixels of a colour in the place of the key's text.
  auto textInk = [](GUI_COLOR colour) {
    int n = 0;
    for (int y = 100; y < 132; ++y)
      for (int x = 100; x < 320; ++x) n += pixel(x, y) == LCD_Color2Index(colour);
    return n;
  };
  struct Case {
    uint8_t code;
    GUI_COLOR fill, text;
  };
  const Case cases[] = {{1, 0xFF0000, 0xFFFFFF},
                        {2, 0x0000FF, 0xFFFFFF},
                        {4, 0xFFFFFF, 0x000000},
                        {8, 0x00FFFF, 0xFFFFFF},
                        {16, 0x00FF00, 0xFFFFFF}};
  int counter = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key code " << int{c.code});
    FW_Cycle(OpCycleInput{.keyCode = c.code});
    EXPECT_EQ(pixel(5, 5), LCD_Color2Index(c.fill));
    EXPECT_EQ(pixel(315, 235), LCD_Color2Index(c.fill));
    EXPECT_GT(textInk(c.text), 50);
    counter += 3;
    EXPECT_EQ(g_fwMain.keyTestCounter, counter);
  }
  FW_Cycle({});
  EXPECT_EQ(g_fwMain.keyTestCounter, 0);
  const uint32_t red = LCD_Color2Index(0x0000FF), black = LCD_Color2Index(0);
  const uint32_t white = LCD_Color2Index(0xFFFFFF);
  SIM_POINTER_STATE touch{123, 45, OP_POINTER_PRESSED};
  FW_Cycle(FW_CycleInput({0, touch}));
  EXPECT_EQ(pixel(123, 45), red);
  EXPECT_EQ(pixel(123 + 25, 45), red);
  EXPECT_EQ(pixel(123 + 35, 45), black);
  EXPECT_EQ(pixel(5, 5), black);
  touch.state = 0;
  FW_Cycle(FW_CycleInput({0, touch}));
  EXPECT_EQ(pixel(123, 45), black) << "the mark is gone";
  EXPECT_EQ(pixel(0, 0), white) << "the frame of the screen";
  EXPECT_GT(textInk(0xFFFFFF), 50) << "No key";
}

// A start resets the block page's field editor: no field is being edited, the first one is
// current. The clock of the top bar, blank three minutes after a start while it was never set,
// shows again once the change to run has passed the start-up of the blocks: the start-up pass
// starts the display's uptime anew, and nothing else does.
TEST_F(FirmwareDisplayTest, AStartResetsTheFieldEditorAndTheStartUpPassTheUptime) {
  g_opUi.fieldEditor.currentField = 3;
  g_opUi.fieldEditor.editing = 1;
  std::memcpy(g_fwImage, FW_IMAGE_TAG, 4);
  ASSERT_EQ(FW_Init(), FW_START_OK);
  ASSERT_EQ(g_fwMain.deviceMode, FW_DEVICE_ENGINEERING);
  EXPECT_EQ(g_fwMain.runState, FW_STATE_PICTURE_DELAY);
  EXPECT_EQ(g_opUi.fieldEditor.currentField, 0);
  EXPECT_EQ(g_opUi.fieldEditor.editing, 0);
  auto cycleUntil = [](uint16_t state) {
    for (int n = 0; n < 100 && g_fwMain.runState != state; ++n) FW_Cycle({});
    return g_fwMain.runState == state;
  };
  ASSERT_TRUE(cycleUntil(FW_STATE_STOPPED));
  for (int n = 0; n <= OP_UPTIME_LIMIT; ++n) FW_Cycle({});
  EXPECT_TRUE(OP_ClockBlank()) << "three minutes stopped, the clock never set";
  g_fwRunMode = FW_RUN_MODE_RUN;
  ASSERT_TRUE(cycleUntil(FW_STATE_RUNNING));
  EXPECT_FALSE(OP_ClockBlank());
  g_fwRunMode = FW_RUN_MODE_STOP;
}

// The key the cycle is given reaches the key state as the hardware adapter codes it.
TEST_F(FirmwareDisplayTest, KeysFromTheAdapter) {
  OP_ResetUi();
  for (int n = 0; n < 3; ++n) {
    OP_RunPageManager(OP_ReadKeysAndPointer(FW_CycleInput({1u << 4, {}})));  // the fifth key: code 8
  }
  EXPECT_EQ(g_opUi.keys.holdEnter, 3);
}

// With the firmware linked, the top bar's clock follows the firmware's states, not the
// stand-in values of the device-state record.
TEST_F(FirmwareDisplayTest, DisplayAndServiceStatesAreTheFirmwares) {
  g_opDeviceState.displayState = 0;
  g_opDeviceState.serviceState = 0;
  g_fwMain.runState = FW_STATE_SETTLING;
  g_fwMain.deviceMode = FW_DEVICE_ENGINEERING;
  EXPECT_EQ(OP_LinkDisplayState(), FW_STATE_SETTLING);
  EXPECT_EQ(OP_LinkServiceState(), 0);
  g_fwMain.runState = FW_STATE_SERVICE;
  g_fwMain.deviceMode = FW_DEVICE_SERVICE;
  EXPECT_EQ(OP_LinkServiceState(), 1);
}

// User-picture data: one record (20-byte header, u32 length at 16) per BMP of these sizes,
// then the end mark -1.
std::vector<uint8_t> userPictures(std::initializer_list<std::pair<int, int>> sizes) {
  std::vector<uint8_t> data;
  for (auto [w, h] : sizes) {
    const int line = (w * 3 + 3) & ~3;
    const pictest::Bytes bmp = pictest::Bmp(w, h, 24, 0, {}, pictest::Bytes(static_cast<size_t>(line * h), 0x40));
    pictest::Bytes header(16, 0);
    pictest::Put32(header, static_cast<uint32_t>(FW_PICTURE_HEADER + bmp.size()));
    data.insert(data.end(), header.begin(), header.end());
    data.insert(data.end(), bmp.begin(), bmp.end());
  }
  pictest::Bytes end(16, 0);
  pictest::Put32(end, 0xFFFFFFFFu);
  data.insert(data.end(), end.begin(), end.end());
  return data;
}

// Reloading pictures of other sizes frees the memory devices it does not reuse: over repeated
// restarts the graphics heap comes back to where it was.
TEST_F(FirmwareDisplayTest, RestartedPicturesGiveTheirMemoryBack) {
  const std::vector<uint8_t> first = userPictures({{10, 12}, {30, 4}});
  const std::vector<uint8_t> other = userPictures({{20, 8}});
  g_fwMain.deviceMode = FW_DEVICE_ENGINEERING;
  auto load = [](const std::vector<uint8_t>& data, uint32_t count) {
    FW_SetUserPictures(data.data(), static_cast<uint32_t>(data.size()));
    FW_RestartPictures();
    for (int n = 0; n < 20 && g_fwMain.runState != FW_STATE_STOPPED; ++n) FW_Cycle({});
    ASSERT_EQ(g_fwMain.runState, FW_STATE_STOPPED);
    ASSERT_EQ(g_fwMain.pictureCount, count);
  };
  load(first, 2);
  const uint32_t freeBytes = GUI_ALLOC_GetNumFreeBytes();
  for (int round = 0; round < 3; ++round) {
    load(other, 1);
    load(first, 2);
    EXPECT_EQ(GUI_ALLOC_GetNumFreeBytes(), freeBytes) << round;
  }
  EXPECT_EQ(g_fwMain.pictures[0].xSize, 10);
  EXPECT_EQ(g_fwMain.pictures[1].xSize, 30);
  FW_SetUserPictures(nullptr, 0);
}

}  // namespace
