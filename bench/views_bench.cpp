// The I/O views beside the cycle: the pre- and post-cycle messages of the main window to its
// four views (inputs taken, outputs shown) with the plant writing A4 and an output module's
// values, relays and card outputs changing every cycle, and a turn of the event loop (the
// views' paints) every 64 cycles in Turbo, every cycle at the normal pace (the pre-cycle of a
// turn's later cycles takes only the requests the simulator hands in). With the views shown
// and hidden. Offscreen Qt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/io_views.h"
#include "shell/main_window.h"
#include "shell/sim_main.h"
#include "shell/sim_loop.h"

namespace {

QApplication* App() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "views_bench";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);
}

// The demo's device with an output module in slot C: A4 the plant's process value, the slot B
// card, C1 an I-Output, the relays at P3 and P4.
void DeviceWithOutputs() {
  SimHostState& s = SimState();
  std::memset(&s, 0, sizeof s);
  s.language = 1;
  s.cycleCount = 100;
  SimDeviceConfig& d = s.device;
  const uint8_t modules[16] = {21, 0, 0, 1, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 43, 43};
  std::memcpy(d.modules, modules, sizeof modules);
  d.slotB = 1;
  d.slotC = 2;
  d.relais = 1;
  s.plant.inputs = 1u << 6;
}

// One cycle's values: the plant's process value, the output module's values and the relays.
void NextValues(uint64_t n) {
  SimIoImage& io = SimState().io;
  const float x = 4.0f + static_cast<float>(n % 1600) / 100.0f;
  std::snprintf(io.analogIn[6].text, sizeof io.analogIn[6].text, "#%.3f", static_cast<double>(x));
  io.analogIn[6].value = x;
  io.analogIn[6].electrical = 1;
  io.analogOut[16] = x * 2.0f;
  io.analogOut[17] = 100.0f - x;
  io.digitalOut[56] = static_cast<uint16_t>(n / 7 % 2);
  io.digitalOut[16 + 12] = static_cast<uint16_t>(n / 5 % 2);
}

void BM_IoViewsCycle(benchmark::State& state) {
  App();
  const bool turbo = state.range(0) != 0, shown = state.range(1) != 0;
  DeviceWithOutputs();
  SimState().turbo = turbo ? 1 : 0;
  {
    SimMainWindow w;
    SimSetTheMainWindow(&w);
    SimCreateIoViews();
    for (int slot = 0; slot < 4; ++slot) {
      if (SimIoView* v = SimIoViewOf(slot)) v->setVisible(shown && v->hasControls());
    }
    QApplication::processEvents();
    uint64_t n = 0;
    const uint64_t turnEvery = turbo ? 64 : 1;
    for (auto _ : state) {
      NextValues(n);
      // In Turbo only a turn's first cycle asks the PC-tool channel's ways.
      w.send(SIM_MSG_PRECYCLE, n % turnEvery ? SIM_PRECYCLE_IN_TURN : 0, 0);
      w.send(SIM_MSG_POSTCYCLE, 0, 0);
      if (++n % turnEvery == 0) QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
  }
  SimState().turbo = 0;
}
BENCHMARK(BM_IoViewsCycle)->ArgsProduct({{1, 0}, {1, 0}})->ArgNames({"turbo", "shown"});

}  // namespace
