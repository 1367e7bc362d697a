#include "shell/sim_loop.h"

#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "shell/firmware_link.h"
#include "shell/script.h"
#include "simlayer/SIM.h"

namespace {

SimControl* g_control;
// Cycles to skip for the firmware's waits, apart from the Pause counter.
int32_t g_waitCycles;

uint32_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// "24,0,0=1" from the fifth character on, looked for only within the current text.
constexpr char kTrendReset[] = "24,0,0=1";

bool TakeTrendReset(char* text, size_t size) {
  size_t len = strnlen(text, size);
  if (len < 4 + sizeof kTrendReset - 1) return false;
  if (std::memcmp(text + 4, kTrendReset, sizeof kTrendReset - 1) != 0) return false;
  std::memset(text + 4, 0, sizeof kTrendReset - 1);
  return true;
}

}  // namespace

SimControl* SimTheControl() { return g_control; }
void SimSetTheControl(SimControl* control) { g_control = control; }

SimControl::SimControl(QObject* parent) : QObject(parent), clock_(MonotonicMs) {
  timer_ = new QTimer(this);
  timer_->setInterval(kTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] { onTimer(); });
  // Turbo: a zero-interval timer; the event loop serves waiting events before it fires again.
  turbo_ = new QTimer(this);
  turbo_->setInterval(0);
  connect(turbo_, &QTimer::timeout, this, [this] { runTurn(); });
}

SimControl::~SimControl() {
  if (g_control == this) g_control = nullptr;
}

void SimControl::setClock(std::function<uint32_t()> clock) { clock_ = clock ? std::move(clock) : MonotonicMs; }
uint32_t SimControl::now() const { return clock_(); }
bool SimControl::timerActive() const { return timer_->isActive(); }
bool SimControl::turboActive() const { return turbo_->isActive(); }

void SimControl::begin() {
  g_waitCycles = 0;
  quit_ = false;
  finished_ = false;
  turboCopy_ = 0;
  accumulated_ = 0;
  last_ = now();
}

void SimControl::startFirmware() {
  SimRestartFirmware();
  timer_->start();
  turboChanged();
}

void SimControl::onTimer() {
  uint32_t t = now();
  accumulated_ += t - last_;
  last_ = t;
  if (accumulated_ < kCycleMs) return;
  if (target_) target_->hundredMsPassed();
  accumulated_ %= kCycleMs;
  runCycle(true);
}

bool SimControl::runCycle(bool fromTimer) {
  if (finished_) return false;
  if (quit_) {
    finish();
    return false;
  }
  // A box opened inside a tick runs a nested event loop; its timer messages must not start a
  // second tick inside the first.
  if (inCycle_) return false;
  SimHostState& s = SimState();
  turboCopy_ = s.turbo;
  timeTurbo(turboCopy_ != 0);
  // While the user holds a key or touches the display, and until a cycle has shown the
  // firmware its release, Turbo waits and the timer's cycles run at the normal pace: a click
  // is one press and a key held is held for as many cycles as at the normal pace.
  const bool fast = turboCopy_ && !SIM_UserInputPending();
  if (!fast && turbo_->isActive()) turbo_->stop();
  if (fast && !turbo_->isActive()) turbo_->start();
  if (!fromTimer && !fast) return false;
  if (s.pauseCount != 0) {
    --s.pauseCount;
    return false;
  }
  if (g_waitCycles != 0) {
    --g_waitCycles;
    return false;
  }
  inCycle_ = true;
  if (target_) target_->preCycle(!laterInTurn_);
  const SIM_CYCLE_INPUT input = SimInputBeforeTick();
  const SimFirmwareAdapter& firmware = SimFirmware();
  const bool advances = operatorClockAdvances(fast);
  SimScriptNoteOperatorTime(advances);
  if (firmware.setOperatorClock) firmware.setOperatorClock(advances);
  firmware.cycle(input);
  SIM_InputAfterCycle();
  if (turboCopy_) ++turboCycles_;
  if (TakeTrendReset(s.requestText, sizeof s.requestText) && target_) target_->resetTrends();
  if (target_) target_->postCycle();
  inCycle_ = false;
  // Turbo goes on right after the cycle that showed the release.
  if (turboCopy_ && !turbo_->isActive() && !SIM_UserInputPending()) turbo_->start();
  return true;
}

bool SimControl::operatorClockAdvances(bool fast) {
  // After the user's own key or touch, or the user's own switch to Turbo, a cycle of Turbo
  // advances the operator's time only once
  // 100 ms of the PC's time have passed since it last did: what waits for the operator (the
  // cursor parked after a minute without a key, a touch window closed after half a minute, a
  // field left alone) then waits as long as at the normal pace, and a click after a few seconds
  // of Turbo moves the cursor as it would without Turbo. A script's keys are tied to its
  // cycles, and so is the time that waits for them, except where a recording made in Turbo
  // says where that time advanced in the session: the replay follows it, and when the replay
  // ends in such a stretch the operator's time goes on at the operator's pace, as it did.
  if (SIM_UserInputPending()) operatorActive_ = true;
  if (const int recorded = SimScriptOperatorTime(); recorded >= 0) {
    operatorActive_ = true;
    operatorMs_ = now();
    return recorded != 0;
  }
  if (SimScriptPlaying()) operatorActive_ = false;
  if (!fast) {
    operatorMs_ = now();
    return true;
  }
  if (!operatorActive_) return true;
  if (now() - operatorMs_ < kCycleMs) return false;
  operatorMs_ += kCycleMs;
  return true;
}

void SimControl::runTurn() {
  // Not inside a cycle or a turn (a box's own event loop may deliver the Turbo timer).
  if (inCycle_ || inTurn_) return;
  inTurn_ = true;
  const SimFirmwareAdapter& firmware = SimFirmware();
  if (firmware.holdDisplay) firmware.holdDisplay(true);
  const uint32_t start = now();
  laterInTurn_ = false;
  while (runCycle(false) && now() - start < kTurboTurnMs) laterInTurn_ = true;
  laterInTurn_ = false;
  if (firmware.holdDisplay) firmware.holdDisplay(false);
  inTurn_ = false;
}

void SimFirmwareDelay(int ms) {
  if (ms <= 0) return;
  const int32_t cycles = (ms + 99) / 100;
  if (g_waitCycles < 0x7FFFFFFF - cycles) g_waitCycles += cycles;
}

int32_t SimFirmwareWaitCycles() { return g_waitCycles; }
void SimClearFirmwareWaits() { g_waitCycles = 0; }

void SimControl::tick() {
  const SIM_CYCLE_INPUT input = SimInputBeforeTick();
  const SimFirmwareAdapter& firmware = SimFirmware();
  if (firmware.setOperatorClock) firmware.setOperatorClock(true);
  firmware.cycle(input);
  SIM_InputAfterCycle();
  if (SimState().endFlag) {
    quit_ = true;
    finish();
  }
}

void SimControl::turboChanged() {
  if (finished_) return;
  timeTurbo(SimState().turbo != 0);
  // The user who turns Turbo on is the operator: the time that waits for a key goes on at
  // the operator's pace from here (a script's Turbo line leaves it with the script's cycles).
  if (SimState().turbo && !SimScriptPlaying()) {
    operatorActive_ = true;
    operatorMs_ = now();
  }
  if (SimState().turbo && !SIM_UserInputPending())
    turbo_->start();
  else
    turbo_->stop();
}

void SimControl::finish() {
  if (finished_) return;
  finished_ = true;
  timeTurbo(false);
  timer_->stop();
  turbo_->stop();
  if (onFinished_) onFinished_();
}

void SimControl::timeTurbo(bool on) {
  if (on == turboTimed_) return;
  turboTimed_ = on;
  const uint32_t t = now();
  if (on) {
    turboStartMs_ = t;
    turboCycles_ = 0;
    return;
  }
  const uint32_t ms = t - turboStartMs_;
  char text[96];
  std::snprintf(text, sizeof text, "Turbo: %u cycles in %.1f s, %.0f cycles/s", static_cast<unsigned>(turboCycles_),
                ms / 1000.0, ms ? turboCycles_ * 1000.0 / ms : 0.0);
  turboReport_ = text;
  std::fprintf(stderr, "%s\n", text);
}

// --- Start-up times ----------------------------------------------------------------------------

namespace {

double MonotonicMsExact(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The program's own start: taken as its code is set up, before main. A process that ran
// something else before it became this program (`./dev start` builds first, then becomes the
// simulator) does not count that earlier life.
const double g_programStartMs = MonotonicMsExact(CLOCK_MONOTONIC);

}  // namespace

double SimMsSinceProgramStart() { return MonotonicMsExact(CLOCK_MONOTONIC) - g_programStartMs; }

namespace {

bool g_windowNoted, g_frameArmed, g_frameNoted;
uint32_t g_frameArmCount;

void NoteStartTime(const char* what) {
  std::fprintf(stderr, "%s %.0f ms after the start of the program\n", what, SimMsSinceProgramStart());
}

}  // namespace

void SimNoteWindowShown() {
  if (g_windowNoted) return;
  g_windowNoted = true;
  NoteStartTime("Window shown");
}

void SimArmFirstLcdFrame(uint32_t changeCount) {
  if (g_frameNoted || g_frameArmed) return;
  g_frameArmed = true;
  g_frameArmCount = changeCount;
}

void SimNoteLcdPaint(uint32_t changeCount) {
  if (!g_frameArmed || g_frameNoted || changeCount == g_frameArmCount) return;
  g_frameNoted = true;
  NoteStartTime("First LCD frame painted");
}
