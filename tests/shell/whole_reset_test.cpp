// The one reset against a fresh process. The demo runs with its display as the simulator runs
// it: walked through its pages with the front keys, an engineering downloaded into it over the
// PC-tool way of the hardware adapter, values read and written by the character protocol.
// Then ResetAllState() must leave every variable of the device's libraries (runtime, device
// communication, the block families, the operating interface, the firmware, the display
// simulation and the graphics library) as this process had it at its start, before anything
// ran: each ctest test is a process of its own. The link map of this binary names every such
// variable (each has a section of its own), so a module that keeps state and registers no
// reset, or whose reset leaves a part out, shows here by the variable's name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/state_reset.h"
#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "opui/op_menu.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"
#include "shell/project.h"
#include "simlayer/SIM.h"
#include "support/demo_firmware.h"
#include "support/link_map.h"
#include "support/screen_clock.h"
#include "tools/engbuild/eng_tool.h"
#include "tools/pctool/pc_adapter_transport.h"
#include "tools/pctool/pc_client.h"
#include "tools/pctool/pc_modbus.h"

// A variable of this binary whose run-time address, against the one the link map gives it,
// is where the program was loaded.
extern "C" {
unsigned char sim_whole_reset_anchor;
}

namespace {

// The variables that stay through the reset, and why: nothing the firmware changes as it
// runs. What the program installs once before the firmware starts (the display simulation's
// host and the graphics library's platform, the block types) is there for the whole program.
struct Stay {
  const char* member;    // the object file that defines it
  const char* variable;  // demangled
  const char* why;
};
constexpr const char* kAnon = "(anonymous namespace)::";
const Stay kStays[] = {
    // The block types and what the families register with them: registered once at the
    // program's start (here by the fixture, before the demo).
    {"fb_store.cpp.o", "g_fbTypes", "the block-type table the families fill"},
    {"fw_plant_provider.cpp.o", "g_provider", "the controllers' plant contract, registered with their types"},
    {"fw_plant_provider.cpp.o", "g_reading", "the analog inputs' reading, registered with their types"},
    {"com_remoteio_blocks.cpp.o", "g_access", "the remote I/O blocks' access, registered with their types"},
    // A lookup table ordered in place at its first use; its order changes no lookup.
    {"fw_text_tables.cpp.o", "g_fbFuncCodeMap", "the function-code table, sorted at its first lookup"},
    {"fw_text.cpp.o", "g_funcCodeSorted", "that the function-code table is sorted"},
    {"fw_text.cpp.o", "g_funcCodeCount", "the function-code table's length, counted as it is sorted"},
    // SIM_InitHost, once per program before the firmware starts (SIM_ExitHost undoes it): the
    // emulated LCD in shared memory, the graphics library's platform, the clock's start.
    {"LCDSIM.cpp.o", "g_lcd",
     "the emulated LCD: its layers' shared memory and the driver's registers, their names, the shared header "
     "block, the colour range set as it is mapped"},
    {"GUI_Core.cpp.o", "g_hooks", "the graphics library's platform hooks"},
    {"GUIDRV_Sim.cpp.o", "g_pHooks", "the graphics library's hooks to the LCD memory"},
    {"SIM.cpp.o", "g_host",
     "what the host installs: the clock's start, the delay and idle callbacks the shell sets for its windows' "
     "lifetime, whether errors show a box, the other settings and callbacks of the shell"},
    {"SIM.cpp.o", "g_nextTaskId", "the next thread's task id: threads keep the ids they have"},
    // What the test harness installs for itself.
    {"GUI_Core.cpp.o", "g_pfErrorHook", "the harness's collector of the library's error texts"},
};

bool DeviceLibrary(std::string_view library) {
  for (std::string_view name : {"libsim_runtime.a", "libsim_comm.a", "libsim_page_records.a", "libsim_opui.a",
                                "libsim_firmware.a", "libsim_simlayer.a", "libsim_gui.a"}) {
    if (library == name) return true;
  }
  return library.substr(0, 13) == "libsim_blocks";   // the families and their registration
}

bool StaysThrough(const linkmap::Variable& v) {
  for (const Stay& s : kStays) {
    if (v.member == s.member && (v.name == s.variable || v.name == std::string(kAnon) + s.variable)) return true;
  }
  return false;
}

// Bytes of the variables, read past the sanitizer's poisoned margins that a build with it
// places behind each variable inside its section.
__attribute__((no_sanitize_address)) void CopyBytes(uint8_t* to, const volatile uint8_t* from, size_t n) {
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

class WholeReset : public DemoKeysFirmware {
 protected:
  void SetUp() override {
    variables_ = linkmap::ReadVariables(SIM_TEST_LINK_MAP, DeviceLibrary);
    const uint64_t anchor = linkmap::SymbolAddress(SIM_TEST_LINK_MAP, "sim_whole_reset_anchor");
    ASSERT_NE(anchor, 0u) << SIM_TEST_LINK_MAP;
    bias_ = reinterpret_cast<uintptr_t>(&sim_whole_reset_anchor) - anchor;
    fresh_ = snapshot();
    DemoKeysFirmware::SetUp();
  }

  const uint8_t* at(const linkmap::Variable& v) const {
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(v.address) + bias_);
  }
  std::vector<std::vector<uint8_t>> snapshot() const {
    std::vector<std::vector<uint8_t>> bytes;
    bytes.reserve(variables_.size());
    for (const linkmap::Variable& v : variables_) {
      bytes.emplace_back(v.size);
      CopyBytes(bytes.back().data(), at(v), v.size);
    }
    return bytes;
  }

  // The variables that differ from the fresh process's, each with its library member and
  // the first byte that differs.
  std::vector<std::string> changed() const {
    std::vector<std::string> out;
    const std::vector<std::vector<uint8_t>> now = snapshot();
    for (size_t i = 0; i < variables_.size(); ++i) {
      if (now[i] == fresh_[i] || StaysThrough(variables_[i])) continue;
      size_t first = 0;
      while (now[i][first] == fresh_[i][first]) ++first;
      const linkmap::Variable& v = variables_[i];
      char bytes[64];
      std::snprintf(bytes, sizeof bytes, "byte %zu of %llu: 0x%02X, fresh 0x%02X", first,
                    static_cast<unsigned long long>(v.size), now[i][first], fresh_[i][first]);
      out.push_back((v.name.empty() ? v.section : v.name) + " (" + v.library + "(" + v.member + "), " + bytes + ")");
    }
    return out;
  }

  // The main menu with the home key, then each of its first entries opened with ▶, the first
  // row of what opens opened again, and both left with ◀.
  static void walkPages() {
    holdHome();
    run(10);
    ASSERT_EQ(g_opUi.page.pageId, OP_PAGE_MAIN_MENU);
    for (int entry = 0; entry < 5; ++entry) {
      for (int i = 0; i < entry; ++i) press(kDown);
      press(kEnter);
      run(10);
      press(kEnter);
      run(10);
      press(kDown);
      run(5);
      press(kExit);
      run(5);
      press(kExit);
      run(5);
      holdHome();
      run(10);
    }
  }

  // Keys as the front panel hands them over: through the display simulation's key queue, with
  // its input calls around each cycle of the firmware, and a touch of the display. A press is
  // still held and another waits behind it when the reset comes.
  static void cycleWithInput(int cycles) {
    for (int i = 0; i < cycles; ++i) {
      FW_SimCycle(SIM_InputBeforeCycle());
      SIM_InputAfterCycle();
    }
  }
  static void pressOnPanel() {
    for (int key : {kPanelDown, kPanelEnter, kPanelExit, kPanelDown}) {
      SIM_HardkeyCallback(key, 1);
      cycleWithInput(2);
      SIM_HardkeyCallback(key, 0);
      cycleWithInput(3);
    }
    SIM_POINTER_STATE touch{};
    touch.x = 100;
    touch.y = 120;
    touch.state = 2;
    SIM_StorePointerState(&touch);
    cycleWithInput(2);
    SIM_HardkeyCallback(kPanelDown, 1);
    SIM_HardkeyCallback(kPanelEnter, 1);
    cycleWithInput(1);
  }
  enum { kPanelExit = 1, kPanelDown = 2, kPanelEnter = 4 };

  // A small engineering downloaded as the PC tool downloads it, then reads and writes of its
  // values by the character protocol.
  static void downloadAndTalk() {
    constexpr const char* kDescription = R"(run 2
language 1
block 100 ABSV group 1
  float 2 3.5             # a constant
block 101 INTE group 1 after 100
  in 1 100.1
  float 1 2               # T
  float 4 80              # Max
block 102 VBAR group 1 after 101
  in 1 101.1
  text 1 "Sum"
)";
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(EngBuildChecked(kDescription, image, &error)) << error;
    PcAdapterTransport transport(10);
    PcModbusClient modbus(transport);
    ASSERT_TRUE(modbus.download(image, &error)) << error;
    for (int i = 0; i < 100 && g_fwMain.runState != FW_STATE_RUNNING; ++i) FW_SimCycle();
    ASSERT_EQ(g_fwMain.runState, FW_STATE_RUNNING);
    run(20);
    PcClient client(transport);
    std::string value;
    ASSERT_TRUE(client.read({0x01, 100, 0x10}, &value, &error)) << error;
    ASSERT_TRUE(client.write({0x01, 100, 0x10}, "2.75", &error)) << error;
    EXPECT_FALSE(client.read({0x01, 1951, 0x10}, &value, &error));
    PcResults results;
    ASSERT_TRUE(client.results(&results, &error)) << error;
    run(20);
  }

  std::vector<linkmap::Variable> variables_;
  std::vector<std::vector<uint8_t>> fresh_;
  uintptr_t bias_ = 0;
};

TEST_F(WholeReset, LeavesEveryVariableOfTheDeviceAsAFreshProcessHasIt) {
  // The map names the variables of every layer of the device.
  for (std::string_view library : {"libsim_runtime.a", "libsim_comm.a", "libsim_blocks_ctrl.a", "libsim_opui.a",
                                   "libsim_firmware.a", "libsim_simlayer.a", "libsim_gui.a"}) {
    bool found = false;
    for (const linkmap::Variable& v : variables_) found = found || v.library == library;
    EXPECT_TRUE(found) << library << " has no variable in " << SIM_TEST_LINK_MAP;
  }

  ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
  startDemo();
  run(50);
  const std::vector<uint32_t> started = lcdtest::ReadFrame();
  ASSERT_NO_FATAL_FAILURE(walkPages());
  ASSERT_NO_FATAL_FAILURE(downloadAndTalk());
  pressOnPanel();

  FW_SetTimeSource(nullptr);  // this test's clock, not the program's
  ResetAllState();
  const std::vector<std::string> differ = changed();
  std::string list;
  for (const std::string& d : differ) list += "\n  " + d;
  EXPECT_TRUE(differ.empty()) << differ.size() << " variables keep state through the reset:" << list;

  // Started again, the firmware shows the demo as at its first start.
  FW_SetTimeSource(ScreenClock0805);
  ClearFirmwareForProject();
  ASSERT_EQ(SimLoadProject(nullptr), SIM_PROJECT_LOADED);
  startDemo();
  run(50);
  EXPECT_TRUE(lcdtest::ReadFrame() == started) << "the screen after the second start";
}

}  // namespace
