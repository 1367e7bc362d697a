// The built-in demo project running: firmware ticks per second with the demo's engineering
// (its control loop on the built-in plant, the programmer) and the display update drawn
// through the display driver into the LCD memory, on each kind of page: the Turbo path without
// the desktop window.
// The shell around the firmware is the headless one of the tools (no panels, no plug-in).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include "blocks/register_all.h"
#include "firmware/fw_adapter.h"
#include "firmware/fw_main.h"
#include "firmware/sim_host.h"
#include "links/sim_links.h"
#include "opui/op_blocktypes.h"
#include "opui/op_display.h"
#include "opui/op_input.h"
#include "opui/op_menu.h"
#include "opui/op_pages.h"
#include "opui/op_state.h"
#include "shell/project.h"
#include "simlayer/SIM.h"
#include "tools/headless/headless.h"

namespace {

// The firmware started as the simulator starts it without a project: the demo.
struct Demo {
  Demo() {
    if (!SimHeadlessStartDisplay("simdemobench")) return;
    BLK_RegisterAllTypes();
    OP_RegisterBlockTypes();
    SimAttachProjectBuffers(SimState());
    SimLoadProject(nullptr);
    SimState().imagesValid = 1;
    SIM_InstallLinks();
    SimRestartFirmware();
    for (int i = 0; i < 100 && g_fwMain.runState != FW_STATE_RUNNING; ++i) FW_SimCycle();
  }
  ~Demo() { SimHeadlessStopDisplay(); }
};

enum : uint32_t { kExit = 2, kDown = 4, kUp = 8, kEnter = 16 };

// A press of the hard keys `mask` (held one cycle) and the cycles after it.
void Press(uint32_t mask) {
  FW_SimCycle({mask, {}});
  for (int i = 0; i < 10; ++i) FW_SimCycle();
}

// The main menu: the exit key held for three seconds.
bool ShowMainMenu() {
  for (int i = 0; i < 32; ++i) FW_SimCycle({kExit, {}});
  for (int i = 0; i < 20; ++i) FW_SimCycle();
  return g_opUi.page.pageId == OP_PAGE_MAIN_MENU;
}

// On a menu or list: ▼ to the item that `is` accepts, then ▶.
template <typename F>
bool EnterItem(F is) {
  for (int i = 0; i < 40; ++i) {
    const OpMenuItem* item = OP_MenuItemAt(g_opUi.menu.index);
    if (item && is(*item)) {
      Press(kEnter);
      for (int k = 0; k < 20; ++k) FW_SimCycle();
      return true;
    }
    Press(kDown);
  }
  return false;
}
bool IsSub(const OpMenuItem& item, uint16_t sub) { return item.sub == sub; }
bool IsBlock(const OpMenuItem& item, uint16_t block) { return (item.flags & OP_MENU_BLOCK) && item.sub == block; }

// The demo's operating page of `block` shown: from the main menu, the operating pages' list,
// ▼ to the block's row and ▶.
bool ShowPage(uint16_t block) {
  return ShowMainMenu() && EnterItem([](const OpMenuItem& i) { return IsSub(i, OP_PAGE_OPERATING); }) &&
         EnterItem([block](const OpMenuItem& i) { return IsBlock(i, block); }) &&
         g_opUi.page.pageId == OP_PAGE_BLOCK && g_opUi.page.currentBlock == block;
}

// The controller's parameter list: from the main menu, the parameter menu and its row.
bool ShowParameterList() {
  return ShowMainMenu() && EnterItem([](const OpMenuItem& i) { return IsSub(i, OP_PAGE_PARAMETER); }) &&
         EnterItem([](const OpMenuItem& i) { return IsBlock(i, 100); }) && g_opUi.page.pageId == OP_PAGE_PARAM_LIST;
}

// The kinds of page the tick is measured on: the controller's page (the page that opens by
// itself), the programmer's, the controller's parameter list, the user page with its trend
// and the main menu.
struct BenchPage {
  const char* name;
  bool (*show)();
};
const BenchPage kPages[] = {
    {"controller", [] { return ShowPage(100); }},
    {"programmer", [] { return ShowPage(103); }},
    {"parameterList", ShowParameterList},
    {"userPage", [] { return ShowPage(116); }},
    {"mainMenu", ShowMainMenu},
};

// The tick on a kind of page (range 1: the index in kPages); with range 0 at 1 the display
// update draws and copies the top bar and the body whole every cycle, and every row the page
// marks changed (the way before it drew only what changed), for comparison in one run.
void BM_DemoTick(benchmark::State& state) {
  static Demo demo;
  if (g_fwMain.runState != FW_STATE_RUNNING) {
    state.SkipWithError("the demo does not run");
    return;
  }
  const BenchPage& page = kPages[state.range(1)];
  state.SetLabel(page.name);
  if (!page.show()) {
    state.SkipWithError("the page does not open");
    return;
  }
  OP_SetRepaintAll(state.range(0) != 0);
  const uint64_t before = BenchAllocations();
  for (auto _ : state) FW_SimCycle();
  state.counters["allocations"] = static_cast<double>(BenchAllocations() - before);
  OP_SetRepaintAll(false);
  state.SetItemsProcessed(state.iterations());
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoTick)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})
    ->ArgNames({"repaintAll", "page"});

// The tick with the simulation layer's key input around it, as the program's cycle runs it,
// while ▼ is tapped four times between every eighth pair of ticks: the queued presses move
// the demo's cursor one a cycle pair, and neither the queue nor the tick allocates.
void BM_DemoTickWithQuickTaps(benchmark::State& state) {
  static Demo demo;
  if (g_fwMain.runState != FW_STATE_RUNNING) {
    state.SkipWithError("the demo does not run");
    return;
  }
  SIM_InitKeys();
  uint64_t n = 0;
  const uint64_t before = BenchAllocations();
  for (auto _ : state) {
    if (n++ % 16 == 0) {
      for (int i = 0; i < 4; ++i) {
        SIM_HardkeyCallback(2, 1);
        SIM_HardkeyCallback(2, 0);
      }
    }
    FW_SimCycle(SIM_InputBeforeCycle());
    SIM_InputAfterCycle();
  }
  state.counters["allocations"] = static_cast<double>(BenchAllocations() - before);
  SIM_InitKeys();
}
BENCHMARK(BM_DemoTickWithQuickTaps);

}  // namespace
