// The records the operating pages share with the blocks and the firmware.
#include "blocks/page_records.h"

#include "base/state_reset.h"

uint8_t OpAlarmDisplayFlags[2];
OpDisplaySwitchRecord OpDisplaySwitches;
uint8_t OpIdleShown;
uint16_t OpPageRequest;
uint16_t OpShownPageBlock;
uint32_t OpTouchPressed;
int16_t OpTouchX, OpTouchY;

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no page
// requested or shown, no touch, the display switches and alarm flags clear.
const StateReset g_stateReset([] {
  RenewState(OpAlarmDisplayFlags);
  RenewState(OpDisplaySwitches);
  OpIdleShown = 0;
  OpPageRequest = 0;
  OpShownPageBlock = 0;
  OpTouchPressed = 0;
  OpTouchX = OpTouchY = 0;
});
}  // namespace
