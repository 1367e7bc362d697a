// The operating interface reaches the hardware adapter's key code, the main cycle's state and
// the system bus only through the links a program's start installs; without them it reads
// the stand-in values of its device-state record and says so.
#include <gtest/gtest.h>

#include "base/link_hooks.h"
#include "base/state_reset.h"
#include "comm/com_bus.h"
#include "comm/com_card.h"
#include "comm/com_modbus.h"
#include "comm/com_services.h"
#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "links/sim_links.h"
#include "opui/op_links.h"
#include "opui_fixture.h"
#include "runtime/fw_eeprom.h"
#include "runtime/fw_image.h"
#include "runtime/fw_io.h"
#include "runtime/fw_links.h"
#include "runtime/fw_sysimage.h"

namespace {

class OpLinksTest : public testing::Test {
 protected:
  void SetUp() override { ResetAllState(); }
  void TearDown() override {
    SIM_InstallOpuiLinks();
    g_opDeviceState = OpDeviceState{};
  }
};

TEST_F(OpLinksTest, TheFirmwaresStateOnlyThroughTheInstalledLinks) {
  for (const bool installed : {false, true}) {
    if (installed) {
      SIM_InstallOpuiLinks();
    } else {
      OP_InstallLinks({});
    }
    g_fwMain.pageState = 2;
    g_opDeviceState.operatingState = 1;
    g_fwMain.runState = FW_STATE_SETTLING;
    g_opDeviceState.displayState = 0;
    EXPECT_EQ(OP_LinkOperatingState(), installed ? 2 : 1);
    EXPECT_EQ(OP_LinkDisplayState(), installed ? FW_STATE_SETTLING : 0);
    EXPECT_EQ(OP_LinkScreenColors(), installed ? g_fwMain.screenColors : g_opDeviceState.screenColors);
    EXPECT_EQ(&OP_LinkCanNodeTable() == &COM_CanNodeTable(), installed) << "the bus's node table";
    EXPECT_EQ(OP_LinksStandInUsed(), !installed);
  }
}

// The installer fills every member of the operating interface's hook record, and the node the
// bus page shows reaches the system bus through it.
TEST_F(OpLinksTest, TheInstallerSetsEveryLinkAndTheBusNodeReachesTheSystemBus) {
  EXPECT_TRUE(SIM_InstallOpuiLinks());
  for (const uint16_t node : {COM_BUS_FIRST_NODE, uint16_t{17}, COM_BUS_LAST_NODE}) {
    OP_LinkBusSetAddress(node);
    EXPECT_EQ(COM_BusSelectedNode(), node);
  }
  EXPECT_FALSE(OP_LinksStandInUsed());
}

// The runtime reaches the hardware adapter, the main cycle, device communication and the
// display only through the links a program's start installs: with them each call arrives
// where it belongs, seen in what it changes there; without them the runtime answers from its
// stand-ins, nothing changes, and it says so.
class RuntimeLinksTest : public OpuiTest {
 protected:
  void SetUp() override {
    OpuiTest::SetUp();
    ResetAllState();
    FW_SetupDisplay();
  }
  void TearDown() override {
    SIM_InstallRuntimeLinks();
    ResetAllState();
    OpuiTest::TearDown();
  }
};

TEST_F(RuntimeLinksTest, EachCallArrivesOnlyThroughTheInstalledLinks) {
  constexpr uint16_t kOtherNode = 9;
  struct Case {
    const char* link;
    void (*before)();    // what the call is to change, set to something else
    bool (*arrived)();   // makes the call and tells whether it arrived
  };
  static const Case cases[] = {
      {"serialInit",
       [] {
         FW_SysImage()[FW_SYS_ADDRESS] = 7;
         g_comModbus.channel.address = 0;
       },
       [] {
         FW_LinkSerialInit();
         return g_comModbus.channel.address == 7;
       }},
      {"paletteRefresh", [] { g_fwMain.screenColors[1] = 0x123456; },
       [] {
         FW_LinkPaletteRefresh();
         return g_fwMain.screenColors[1] == 0xC08048u;   // the service colours, as the library takes them
       }},
      {"busNodeKnown", [] { COM_BusNode(kOtherNode)->remoteState = COM_REMOTE_KNOWN; },
       [] { return FW_LinkBusNodeKnown(); }},
      {"engineeringCleared",
       [] {
         OP_SetIndicator(OP_KEY_INDICATOR_FIRST, 99, 1);
         g_comFieldbus[COM_FB_FIRST_OUT][0] = 0x55;
       },
       [] {
         FW_ClearEngineering();
         return g_opUi.indicators[OP_KEY_INDICATOR_FIRST].code == OP_ICON_KEY1 &&
                g_comFieldbus[COM_FB_FIRST_OUT][0] == 0;
       }},
      {"eepromFault", [] { g_fwMain.halted = 0; },
       [] {
         FW_LinkEepromFault(FW_IEE_FAULT_TEXT);
         return g_fwMain.halted == 1;
       }},
      {"setIndicator", [] { OP_SetIndicator(3, 11, 0); },
       [] {
         FW_IoSetIndicator(3, 16, 1);
         return g_opUi.indicators[3].code == 16 && g_opUi.indicators[3].state == 1;
       }},
  };
  for (const bool installed : {false, true}) {
    for (const Case& c : cases) {
      if (installed) {
        SIM_InstallRuntimeLinks();
      } else {
        FW_InstallLinks({});
      }
      c.before();
      EXPECT_EQ(c.arrived(), installed) << c.link << (installed ? " installed" : " not installed");
      EXPECT_EQ(FW_LinksStandInUsed(), !installed) << c.link;
    }
  }
}

// The installer fills every member of the runtime's hook record; a record with a member left
// null does not count as complete.
TEST_F(RuntimeLinksTest, TheInstallerSetsEveryLink) {
  EXPECT_TRUE(SIM_InstallRuntimeLinks());
  EXPECT_FALSE(LinkHooksComplete(FwLinkHooks{.serialInit = COM_InitChannel}));
  EXPECT_FALSE(LinkHooksComplete(FwLinkHooks{}));
}

}  // namespace
