// The one reset that the fixtures call puts back the state of every module of the runtime and
// the firmware: state set in each module is gone afterwards, as the firmware's first start
// finds it, whichever module set it.
#include <gtest/gtest.h>

#include "base/state_reset.h"
#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "firmware/fw_plant.h"
#include "runtime/fb_param.h"
#include "runtime/fb_schedule.h"
#include "runtime/fb_store.h"
#include "runtime/fw_busdriver.h"
#include "runtime/fw_clock.h"
#include "runtime/fw_defer.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_image.h"
#include "runtime/fw_io.h"
#include "runtime/fw_login.h"
#include "runtime/fw_mode.h"
#include "runtime/fw_sysdata.h"
#include "runtime/fw_text.h"

namespace {

uint8_t SaveAnswersOne(FbSaveGroup, uint16_t, uint16_t, uint16_t) { return 1; }
// The save hook in place, left in place.
FbSaveHook CurrentSaveHook() {
  // Reads the hook by swapping in nullptr and putting back whatever FB_SetSaveHook returned, so
  // checking the hook leaves it as it was.
  const FbSaveHook hook = FB_SetSaveHook(nullptr);
  FB_SetSaveHook(hook);
  return hook;
}
// Sixteen bytes bound as the main EEPROM in the EEPROM case; the check then expects the size to be
// back at FW_MAIN_EEPROM_SIZE.
uint8_t g_otherMemory[16];
// Static storage, so the bound pointer stays valid after the case's lambda returns.
const uint8_t kThirdLanguage = 2;

// One module per case: set must change at least one value that fresh reads, or the loop below
// fails the case.
struct Case {
  const char* module;
  void (*set)();      // sets some of the module's state
  bool (*fresh)();    // the module's state is as the first start finds it
};
// Each case is reset before and after it runs, so no case depends on another's state.
const Case kCases[] = {
    {"block store", [] { g_fbStore.instanceFill = 100; g_fbStore.list[5].next = 7; },
     [] { return g_fbStore.instanceFill == 1 && g_fbStore.list[5].next == 0; }},
    {"schedule", [] { g_fbSchedule.phase = 5; g_fbSchedule.ctrlBlocks[0] = 100; },
     [] { return g_fbSchedule.phase == 0 && g_fbSchedule.ctrlBlocks[0] == FB_LIST_UNUSED; }},
    {"parameter requests",
     [] {
       g_fbPending.floats[0] = 1;
       // Any hook other than nullptr would do; SaveAnswersOne is only compared by address.
       FB_SetSaveHook(SaveAnswersOne);
     },
     [] { return g_fbPending.floats[0] == 0 && CurrentSaveHook() != SaveAnswersOne; }},
    {"EEPROMs",
     [] {
       g_fwEeprom.stopped = 1;
       g_fwInternalEeprom[100] = 7;
       g_fwErrorFlags = 3;
       FW_BindMainEeprom(g_otherMemory, sizeof g_otherMemory);
     },
     [] {
       // The idle flag is never set here but is still part of the fresh state the reset must give.
       return g_fwEeprom.stopped == 0 && g_fwEeprom.idle == 1 && g_fwInternalEeprom[100] == 0 &&
              g_fwErrorFlags == 0 && FW_MainEepromSize() == FW_MAIN_EEPROM_SIZE;
     }},
    {"deferred calls and step codes", [] { FW_PostStepCode(71); g_fwDeferredCalls.postPos = 2; },
     [] { return g_fwStepCodes.writeIndex == 0 && g_fwDeferredCalls.postPos == 0; }},
    {"engineering image", [] { g_fwImage[300] = 1; g_fwEng.status = FW_ENG_LOADED; },
     [] { return g_fwImage[300] == 0 && g_fwEng.status == 0; }},
    {"clock", [] { g_fwClock.now.year = 1999; g_fwClockTimerPresent = 1; },
     [] { return g_fwClock.now.year == FwClockFields{}.year && g_fwClockTimerPresent == 0; }},
    {"I/O boards", [] { g_fwIoBoards[1].type = FW_BOARD_DIGITAL_CARD; g_fwAnalogInputFailures = 1; },
     [] { return g_fwIoBoards[1].type == FW_BOARD_NONE && g_fwAnalogInputFailures == 0; }},
    {"login", [] { g_fwLogin.access = FW_ACCESS_LOGGED_IN; g_fwLogin.wrongTries = 2; },
     [] { return g_fwLogin.access == FW_ACCESS_OPEN && g_fwLogin.wrongTries == 0; }},
    {"run mode", [] { g_fwRunMode = FW_RUN_MODE_RUN; }, [] { return g_fwRunMode == FW_RUN_MODE_STOP; }},
    {"system data", [] { g_fwSys.keyTest = 1; g_fwDhSwitchCopy = 1; },
     [] { return g_fwSys.keyTest == 0 && g_fwDhSwitchCopy == 0; }},
    {"texts", [] { FW_BindLanguageByte(&kThirdLanguage); },
     [] {
       // Selection runs inside the check, so a reset that left the third language's byte bound
       // would select language 2 and fail.
       FW_SelectTextLanguage();   // as the start selects it, from the bound byte
       return FW_CurrentTextLanguage() == 0;
     }},
    {"bus driver", [] { g_fwBusIdentityLocked = 1; }, [] { return g_fwBusIdentityLocked == 0; }},
    {"main cycle", [] { g_fwMain.runState = FW_STATE_RUNNING; g_fwMain.halted = 1; },
     [] {
       // The device mode is not set by the case, yet the check also holds it to the service mode.
       return g_fwMain.runState == FW_STATE_STOPPED && g_fwMain.deviceMode == FW_DEVICE_SERVICE &&
              g_fwMain.halted == 0;
     }},
    {"hardware adapter", [] { g_fwAdapter.firstStart = 0; g_fwAdapter.tickCounter = 5; },
     [] { return g_fwAdapter.firstStart == 1 && g_fwAdapter.tickCounter == 0; }},
    {"plant link", [] { g_fwPlant.active = 1; }, [] { return g_fwPlant.active == 0; }},
};

TEST(StateReset, TheOneResetPutsBackTheStateOfEveryModule) {
  for (const Case& c : kCases) {
    ResetAllState();
    // First reset proves the fresh check holds at all before anything is set.
    ASSERT_TRUE(c.fresh()) << c.module;
    c.set();
    // Guards against a case whose set writes nothing fresh observes, which would let a broken
    // reset pass.
    ASSERT_FALSE(c.fresh()) << c.module << ": the case sets nothing the check sees";
    ResetAllState();
    EXPECT_TRUE(c.fresh()) << c.module << " keeps its state through the reset";
  }
  // Leaves every module fresh for whatever test runs next.
  ResetAllState();
}

}  // namespace
