// The built-in demo project running: firmware ticks per second with the demo's engineering
// (its control loop on the built-in plant, the programmer) and the display update drawn
// through the display driver into the LCD memory: the Turbo path without the desktop window.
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

// A press of the hard keys `mask` (held one cycle) and the cycles after it.
void Press(uint32_t mask) {
  FW_SetKeyMask(mask);
  FW_SimCycle();
  FW_SetKeyMask(0);
  for (int i = 0; i < 10; ++i) FW_SimCycle();
}

// The demo's operating page of `block` shown: after the controller's page has opened by
// itself, ◀ goes back to the list, ▲ moves to the row before and ▶ opens its page, until the
// block's page is open.
bool ShowPage(uint16_t block) {
  enum : uint32_t { kExit = 2, kUp = 8, kEnter = 16 };
  for (int i = 0; i < 100 && g_opUi.page.pageId != OP_PAGE_BLOCK; ++i) FW_SimCycle();
  for (int row = 0; row < 4; ++row) {
    if (g_opUi.page.pageId == OP_PAGE_BLOCK && g_opUi.page.currentBlock == block) return true;
    Press(kExit);
    if (row > 0) Press(kUp);
    Press(kEnter);
  }
  return g_opUi.page.pageId == OP_PAGE_BLOCK && g_opUi.page.currentBlock == block;
}

// The demo's pages the tick shows: the controller's and the user page with its trend.
constexpr uint16_t kPageBlocks[] = {100, 116};

// The tick on the controller's page (range 1: 0) or the user page (1); with range 0 at 1
// the display update draws and copies the top bar and the body whole every cycle (the way
// before it painted only what changed), for comparison in one run.
void BM_DemoTick(benchmark::State& state) {
  static Demo demo;
  if (g_fwMain.runState != FW_STATE_RUNNING) {
    state.SkipWithError("the demo does not run");
    return;
  }
  if (!ShowPage(kPageBlocks[state.range(1)])) {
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
BENCHMARK(BM_DemoTick)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"repaintAll", "userPage"});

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
  SIM_SetKeyMaskHook(FW_SetKeyMask);
  uint64_t n = 0;
  const uint64_t before = BenchAllocations();
  for (auto _ : state) {
    if (n++ % 16 == 0) {
      for (int i = 0; i < 4; ++i) {
        SIM_HardkeyCallback(2, 1);
        SIM_HardkeyCallback(2, 0);
      }
    }
    SIM_InputBeforeCycle();
    FW_SimCycle();
    SIM_InputAfterCycle();
  }
  state.counters["allocations"] = static_cast<double>(BenchAllocations() - before);
  SIM_InitKeys();
  SIM_SetKeyMaskHook(nullptr);
}
BENCHMARK(BM_DemoTickWithQuickTaps);

}  // namespace
