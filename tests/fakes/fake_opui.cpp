/*
 * Fakes the operating-interface functions. Each one adds its name and arguments to one static
 * CallLog and otherwise does nothing. A few return fixed values, and OP_ResetUi goes through other
 * fakes in this file so their entries land in the log too.
 */
#include "fakes/fake_opui.h"

CallLog& FakeOpuiLog() {
  static CallLog log;
  return log;
}

void OP_ApplyScreenColors() { FakeOpuiLog().add("OP_ApplyScreenColors"); }
void OP_ClearDisplayList() { FakeOpuiLog().add("OP_ClearDisplayList"); }
void OP_CloseBlockDialog() { FakeOpuiLog().add("OP_CloseBlockDialog"); }
void OP_CloseBlockView(uint16_t block) { FakeOpuiLog().add("OP_CloseBlockView", block); }
void OP_CloseOverlays() { FakeOpuiLog().add("OP_CloseOverlays"); }
void OP_CreateDisplayWindows() { FakeOpuiLog().add("OP_CreateDisplayWindows"); }
// The log shows OP_ResetUi, then OP_PageEnter with 0, then OP_CreateDisplayWindows, in that order.
void OP_ResetUi() {
  FakeOpuiLog().add("OP_ResetUi");
  OP_PageEnter(0);
  OP_CreateDisplayWindows();
}
// This one and OP_SetOperatorClock leave nothing in the log.
void OP_FullScreenProc(WM_MESSAGE*) {}
void OP_ClearDisplayCounters() { FakeOpuiLog().add("OP_ClearDisplayCounters"); }
void OP_ResetFieldEditor() { FakeOpuiLog().add("OP_ResetFieldEditor"); }
void OP_ShowPageWindows(int show) { FakeOpuiLog().add("OP_ShowPageWindows", show); }
void OP_InitKeyMap() { FakeOpuiLog().add("OP_InitKeyMap"); }
void OP_SetOperatorClock(bool) {}
int OP_OpenEthernetPage() {
  FakeOpuiLog().add("OP_OpenEthernetPage");
  return 0;
}
void OP_PageEnter(int flag) { FakeOpuiLog().add("OP_PageEnter", flag); }
void OP_PageLeave() { FakeOpuiLog().add("OP_PageLeave"); }
// The key reading hands the cycle's key on as the pages would take it.
const OpInputState& OP_ReadKeysAndPointer(const OpCycleInput& input) {
  FakeOpuiLog().add("OP_ReadKeysAndPointer");
  // One static record is overwritten on each call, so the returned reference holds only the latest
  // cycle's input.
  static OpInputState read;
  read = OpInputState{input.keyCode, {input.touchX, input.touchY, input.touchState, 0}, 0};
  return read;
}
void OP_RunPageManager(const OpInputState& input) {
  // Only the key mask is logged, as an int.
  FakeOpuiLog().add("OP_RunPageManager", static_cast<int>(input.keyMask));
}
void OP_SetIndicator(int n, int code, int on) { FakeOpuiLog().add("OP_SetIndicator", n, code, on); }
void OP_ShowKeyTest(uint32_t colour, uint32_t textColour, const char* text, int length,
                    int counter) {
  FakeOpuiLog().add("OP_ShowKeyTest", colour, textColour, text ? text : "", length, counter);
}
void OP_ShowNoKey() { FakeOpuiLog().add("OP_ShowNoKey"); }
void OP_ShowStartupLogo() { FakeOpuiLog().add("OP_ShowStartupLogo"); }
int OP_ShowTextScreen(int type, int count) {
  FakeOpuiLog().add("OP_ShowTextScreen", type, count);
  // A count of 1 gives 1, and any other count, 0 included, gives 2.
  return count == 1 ? 1 : 2;
}
void OP_ShowTouchPoint(int x, int y) { FakeOpuiLog().add("OP_ShowTouchPoint", x, y); }
// Reads and sets the flag in one step without logging: the first call on a clear flag returns 0
// and sets it, and later calls return 1.
int OP_TestAndSetFlag(uint8_t* flag) {
  if (*flag) return 1;
  *flag = 1;
  return 0;
}
void OP_UpdateDisplay() { FakeOpuiLog().add("OP_UpdateDisplay"); }
