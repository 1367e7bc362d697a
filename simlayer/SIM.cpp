// The simulation layer.
#include "simlayer/SIM.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "base/state_reset.h"
#include "gui/LCD.h"
#include "host/process.h"
#include "host/regular_file.h"
#include "simlayer/LCDSIM.h"

namespace {

constexpr size_t kLogMax = 5000;
constexpr int kMaxDelayStep = 10;

// --- clock ----------------------------------------------------------------------------------
uint32_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// --- the records -----------------------------------------------------------------------------
// The firmware reads the keys once a cycle and knows a press only from a cycle with the key
// down after one without it. Presses therefore reach it one at a time through a short queue:
// each press is shown for as many cycles as the key was held (at least one), then one cycle
// shows no key, then the next press follows. A key pressed while another is down waits
// behind it, so the firmware never sees two keys at once. At most SIM_KEY_QUEUE_PRESSES
// presses wait to be shown; a press beyond them is dropped with its release (not merged
// with another), and a key still held once there is room again is queued then.
struct KeyPress {
  uint8_t key;
  uint8_t up;         // released
  uint8_t played;     // pressed by a script's key line, not by the user
  uint16_t held;      // cycles begun while the key was down (counting stops at the release)
};
constexpr int kKeyRing = 16;
static_assert(kKeyRing > SIM_KEY_QUEUE_PRESSES, "the ring holds the waiting presses and the shown one");

// The key queue, one record: the keys held, the presses on their way to the cycles, and the
// touch of the display, which waits behind them. A touch pressed while no key was held is
// kept (the last one, and whether a cycle has yet to see it): one pressed and lifted between
// two cycles is handed to the next cycle the firmware takes touches in, its release to the
// one after.
struct KeyQueue {
  uint32_t keyMask;           // the keys held, bit n for key n
  KeyPress ring[kKeyRing];
  int head, count;
  bool showing;               // the press at the head is shown to the firmware
  uint16_t shown;             // cycles it has been shown (0: handed over, no cycle has begun yet)
  bool gap;                   // the next cycle shows no key (a press ended between two cycles)
  bool releasing;             // this cycle shows the release of a press
  bool inCycle;               // between SIM_InputBeforeCycle and SIM_InputAfterCycle
  uint32_t dropped;           // keys held whose press found the queue full
  uint32_t heldOver;          // keys held through a firmware restart: their release is not queued
  bool playing;               // the key change being handled is a script's
  uint32_t played;            // keys held that a script pressed
  bool gapPlayed;             // the release the gap shows is of a key a script pressed
  SIM_POINTER_STATE pointer;  // the touch as the firmware gets it (stored by the LCD window)
  SIM_POINTER_STATE pointerPress;
  bool pressSinceCycle;
  bool latchGiven;            // this cycle is given a touch held over: the live one comes back after it
  SIM_POINTER_STATE pointerLive;
  bool releaseUnseen;         // the display was let go and no cycle has seen it untouched yet
  bool pointerPlayed;         // the touch is a script's (its touch lines), not the user's
  SIM_POINTER_STATE cyclePointer;  // the touch the last cycle was given
  bool cyclePlayed;           // and whether it was a script's
};
// Each application thread has flags of its own, made before the thread starts and kept by
// the thread itself: one left behind by a stop keeps its stop flag set and ends on its own,
// whatever thread is started after it.
struct AppThreadFlags {
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
};

// What the host installs once and keeps for the program: the clock and its start, the time
// scale, the LCD window's scale and place and its transparent colour, the callbacks of the
// shell's windows (delay, idle, error box, key repaint, the LCD hook), the keys' handlers,
// whether errors show a box, the run's start as a test gives it, and the application thread.
// The one reset leaves it. It is constant-initialised: the clock and the time scale hold as a
// fresh process has them before any initialiser of another file runs. (The run's record holds
// a string, which not every compiler's library can make at compile time, so it is not.)
struct SimHost {
  uint32_t (*pfClock)() = MonotonicMs;
  uint32_t startTime = 0;
  int timeScale = 1;
  int scaleX = 1, scaleY = 1;
  int lcdX = 0, lcdY = 0;
  uint32_t transColor = 0;
  bool showBoxes = true;
  void (*pfDelay)(int) = nullptr;
  void (*pfIdle)() = nullptr;
  void (*pfBox)(const char*, const char*) = nullptr;
  void (*pfKeyRepaint)(int) = nullptr;
  void* pLCDHook = nullptr;
  SIM_HARDKEY_CB* keyCallback[SIM_NUM_HARDKEYS] = {};
  // When this run began, as the file system's times count (set by a test; else the process's
  // start).
  bool runStartSet = false;
  timespec runStart{};
  // The application thread while it runs (held by pointer: the record has a constant
  // initialiser, which a thread object lacks) and its flags.
  std::unique_ptr<std::thread> appThread;
  std::shared_ptr<AppThreadFlags> app;
};
constinit SimHost g_host;

// A run's state, renewed by the one reset: the hard keys' states and modes, the key queue with
// the touch, the pending key, the error boxes shown, the log and "SimError.log" as this run
// has it open.
struct SimRun {
  struct Hardkey {
    uint8_t pressed;
    int mode;
  };
  Hardkey keys[SIM_NUM_HARDKEYS] = {};
  KeyQueue queue = {};
  int pendingKey = 0;
  int numBoxes = 0;
  std::string log;
  // "SimError.log" in the current folder, shared with the other instances started there.
  int errorLog = -1;
};
SimRun g_run;

// The graphics library's lock, beside the records: a mutex is neither copied nor renewed, and
// its count belongs to it (changed only by the thread that holds it, 0 whenever it is free).
struct GuiLock {
  std::recursive_mutex mutex;
  int count = 0;
};
constinit GuiLock g_lock;
// Task ids go by thread and stay with it: each thread keeps its own (thread-local, which no
// record can hold) and the next one is shared by the threads (atomic); both stay, as the
// threads keep the ids they have.
std::atomic<uint32_t> g_nextTaskId{1};
thread_local uint32_t t_taskId;

uint32_t TaskId() {
  if (t_taskId == 0) t_taskId = g_nextTaskId++;
  return t_taskId;
}
int32_t TimeHook() { return SIM_GetTime(); }

// --- log ------------------------------------------------------------------------------------
// The process's start on the wall clock: the run's, also across a download's restart, which
// keeps the process (the messages before it stay in the log). Now when it cannot be told.
timespec ProcessStart() {
  timespec real{}, boot{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const unsigned long long ticks = host::ProcessStartTicks(getpid());
  const long hz = sysconf(_SC_CLK_TCK);
  if (ticks == 0 || hz <= 0) return real;
  constexpr int64_t kNs = 1000000000;
  const int64_t sinceStart = (boot.tv_sec * kNs + boot.tv_nsec) - static_cast<int64_t>(ticks * kNs / hz);
  const int64_t start = real.tv_sec * kNs + real.tv_nsec - sinceStart;
  return timespec{static_cast<time_t>(start / kNs), static_cast<long>(start % kNs)};
}

void LogEntry(const char* text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "\n%d:   ", static_cast<int>(SIM_GetTime()));
  std::string entry = std::string(stamp) + (text ? text : "");
  while (!g_run.log.empty() && g_run.log.size() + entry.size() > kLogMax) {
    size_t next = g_run.log.find('\n', 1);
    if (next == std::string::npos)
      g_run.log.clear();
    else
      g_run.log.erase(0, next);
  }
  if (entry.size() > kLogMax) entry.erase(0, entry.size() - kLogMax);
  g_run.log += entry;
}

// --- keys -----------------------------------------------------------------------------------

KeyPress& KeyAt(int i) { return g_run.queue.ring[(g_run.queue.head + i) % kKeyRing]; }
// Presses no cycle has shown yet.
int KeysWaiting() { return g_run.queue.count - (g_run.queue.showing && g_run.queue.shown > 0 ? 1 : 0); }
// Presses are being shown: one is down, released in this cycle or waiting.
bool KeysBusy() { return g_run.queue.count > 0 || g_run.queue.gap || g_run.queue.releasing; }

bool QueueKeyPress(int key) {
  if (KeysWaiting() >= SIM_KEY_QUEUE_PRESSES) return false;
  const auto played = static_cast<uint8_t>((g_run.queue.played >> key) & 1u);
  KeyAt(g_run.queue.count++) = KeyPress{static_cast<uint8_t>(key), 0, played, 0};
  return true;
}
// The head press shown from now on (before a cycle begins, or at its start).
void ShowHead(uint16_t shown) {
  g_run.queue.showing = true;
  g_run.queue.shown = shown;
}
// The head press done: the firmware sees no key.
void EndHead() {
  g_run.queue.gapPlayed = KeyAt(0).played != 0;
  g_run.queue.head = (g_run.queue.head + 1) % kKeyRing;
  --g_run.queue.count;
  g_run.queue.showing = false;
  g_run.queue.shown = 0;
}
bool HeadDone() {
  const KeyPress& h = KeyAt(0);
  return h.up && g_run.queue.shown >= (h.held > 1 ? h.held : 1);
}
// A key dropped from a full queue and still held is queued once there is room.
void QueueDroppedKeys() {
  for (int key = 0; key < 32 && g_run.queue.dropped; ++key) {
    const uint32_t bit = 1u << key;
    if (!(g_run.queue.dropped & bit)) continue;
    if (!QueueKeyPress(key)) return;
    g_run.queue.dropped &= ~bit;
  }
}

// The key shown to the firmware now.
uint32_t ShownKeyMask() { return g_run.queue.showing ? 1u << KeyAt(0).key : 0; }

// At the start of a cycle: what the firmware sees in it.
void KeysForCycle() {
  for (int i = 0; i < g_run.queue.count; ++i) {
    KeyPress& p = KeyAt(i);
    if (!p.up && p.held < 0xFFFF) ++p.held;
  }
  g_run.queue.releasing = false;
  if (g_run.queue.gap) {
    g_run.queue.gap = false;
    g_run.queue.releasing = true;
  } else if (g_run.queue.showing) {
    if (HeadDone()) {
      EndHead();
      g_run.queue.releasing = true;
    } else if (g_run.queue.shown < 0xFFFF) {
      ++g_run.queue.shown;
    }
  } else if (g_run.queue.count > 0) {
    ShowHead(1);
  }
  QueueDroppedKeys();
}

// --- application thread ---------------------------------------------------------------------
thread_local AppThreadFlags* t_app;   // set in the application thread: its own flags

// Installed delay callback: waits in steps of at most 10 ms; the application thread ends
// its wait as soon as it is asked to stop.
void AppDelay(int ms) {
  while (ms > 0) {
    if (t_app && t_app->stop) return;
    int step = ms < kMaxDelayStep ? ms : kMaxDelayStep;
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    ms -= step;
  }
}
void AppIdle() { AppDelay(1); }

void AppBody(std::shared_ptr<AppThreadFlags> flags) {
  t_app = flags.get();
  while (!flags->stop) SIM_Delay(1);
  flags->done = true;
  t_app = nullptr;
}

const GUI_PLATFORM_HOOKS kGuiHooks = {
    SIM_CreateGUIMutex, SIM_LockGUI,      SIM_UnlockGUI, TaskId, TimeHook, SIM_DelayHook,
    SIM_IdleHook,       SIM_ErrorOutHook, SIM_Log,       SIM_InitHook,
};

}  // namespace

int SIM_InitHost() {
  g_host.startTime = g_host.pfClock();
  g_host.pfDelay = AppDelay;
  g_host.pfIdle = AppIdle;
  GUI_SetPlatformHooks(&kGuiHooks);
  return LCDSIM_Init();
}

void SIM_ExitHost() {
  SIM_StopApplication();
  LCDSIM_Exit();
  SIM_CloseErrorLog();
  GUI_SetPlatformHooks(nullptr);
}

// --- hooks ----------------------------------------------------------------------------------
void SIM_DelayHook(int ms) { SIM_Delay(ms); }
void SIM_ErrorOutHook(const char* s) { SIM_Error(s); }
void SIM_IdleHook() {
  if (g_host.pfIdle)
    g_host.pfIdle();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void SIM_InitHook() {}
// The lock is process-local: a lock of the whole machine would outlive a crashed run.
void SIM_CreateGUIMutex() {}
void SIM_LockGUI() {
  g_lock.mutex.lock();
  if (++g_lock.count > 1) SIM_Error("Error in GUITASK module ...");
}
void SIM_UnlockGUI() {
  --g_lock.count;
  g_lock.mutex.unlock();
}
void SIM_Log(const char* s) { SIM_LogText(s); }
void SIM_ReportError(const char* s) {
  LogEntry("*** Error ***");
  LogEntry(s);
}
const char* SIM_GetTitle() { return "Simulation MX74-2"; }
const char* SIM_GetShortTitle() { return "Sim MX74-2"; }

// --- time -----------------------------------------------------------------------------------
void SIM_Delay(int ms) {
  int scaled = ms / g_host.timeScale;
  if (g_host.pfDelay)
    g_host.pfDelay(scaled);
  else if (scaled > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}
int32_t SIM_GetTime() {
  return static_cast<int32_t>((g_host.pfClock() - g_host.startTime) * static_cast<uint32_t>(g_host.timeScale));
}
void SIM_SetTimeScale(int n) {
  if (n > 0) g_host.timeScale = n;
}
int SIM_GetTimeScale() { return g_host.timeScale; }
void SIM_SetClockSource(uint32_t (*pf)()) {
  g_host.pfClock = pf ? pf : MonotonicMs;
  g_host.startTime = g_host.pfClock();
}

// --- errors and log -------------------------------------------------------------------------
// The error is in the log and "SimError.log" when it happens, before any box is shown (the box
// may stay open for as long as nobody is there to close it).
void SIM_Error(const char* s) {
  if (!s) s = "";
  SIM_LogError(s);
  if (g_host.showBoxes && g_host.pfBox) {
    g_host.pfBox(s, SIM_GetShortTitle());
    ++g_run.numBoxes;
  }
}
void SIM_LogError(const char* s) {
  if (!s) s = "";
  SIM_ReportError(s);
  std::fprintf(stderr, "%s\n", s);
  // The run's first error replaces the log of an earlier run, not one that instances that ran
  // beside this one wrote since it started (and have ended meanwhile).
  if (g_run.errorLog < 0) {
    const timespec since = g_host.runStartSet ? g_host.runStart : ProcessStart();
    g_run.errorLog = host::OpenSharedLog("SimError.log", nullptr, &since);
  }
  host::AppendToSharedLog(g_run.errorLog, "\r\n", s);
}
void SIM_SetRunStart(const timespec* start) {
  g_host.runStartSet = start != nullptr;
  if (start) g_host.runStart = *start;
}
void SIM_CloseErrorLog() {
  host::CloseSharedLog(g_run.errorLog);
  g_run.errorLog = -1;
}
// The debugger output of this platform is the standard error.
void SIM_LogText(const char* s) {
  LogEntry(s);
  std::fprintf(stderr, "%s\n", s ? s : "");
}
void SIM_ClearLog() { g_run.log.clear(); }
const std::string& SIM_GetLog() { return g_run.log; }
void SIM_ShowErrorBoxes(int on) { g_host.showBoxes = on != 0; }
int SIM_GetShowErrorBoxes() { return g_host.showBoxes ? 1 : 0; }
int SIM_GetNumErrorBoxes() { return g_run.numBoxes; }
void SIM_SetErrorBoxHandler(void (*pf)(const char*, const char*)) { g_host.pfBox = pf; }

// --- keys -----------------------------------------------------------------------------------
void SIM_HardkeyCallback(int key, int state) {
  if (key < 0 || key > 31) return;
  const uint32_t bit = 1u << key;
  const bool down = state != 0;
  if (down == ((g_run.queue.keyMask & bit) != 0)) return;  // no change (a move off a key held)
  if (down) {
    g_run.queue.keyMask |= bit;
    g_run.queue.played = g_run.queue.playing ? g_run.queue.played | bit : g_run.queue.played & ~bit;
    if (!QueueKeyPress(key)) {
      g_run.queue.dropped |= bit;
      return;
    }
    // Nothing shown or waiting: the key is shown from now on (a tick between two cycles is
    // given it too).
    if (g_run.queue.count == 1 && !g_run.queue.showing && !g_run.queue.gap && !g_run.queue.inCycle) ShowHead(0);
    return;
  }
  g_run.queue.keyMask &= ~bit;
  g_run.queue.played &= ~bit;
  if (g_run.queue.dropped & bit) {
    g_run.queue.dropped &= ~bit;
    return;
  }
  if (g_run.queue.heldOver & bit) {
    g_run.queue.heldOver &= ~bit;
    return;
  }
  for (int i = 0; i < g_run.queue.count; ++i) {
    KeyPress& p = KeyAt(i);
    if (p.key != key || p.up) continue;
    p.up = 1;
    // A press shown for as long as it was held ends at once; the next cycle sees no key.
    if (i == 0 && g_run.queue.showing && !g_run.queue.inCycle && HeadDone()) {
      EndHead();
      g_run.queue.gap = true;
    }
    return;
  }
}
void SIM_PlayHardkey(int key, int state) {
  g_run.queue.playing = true;
  SIM_HardkeyCallback(key, state);
  g_run.queue.playing = false;
}
void SIM_InitKeys() {
  for (int k = 0; k < 5; ++k) g_host.keyCallback[k] = SIM_HardkeyCallback;
  RenewState(g_run.queue);
  g_host.lcdX = 59;
  g_host.lcdY = 44;
  g_host.transColor = 0xFF0000;
}
int SIM_HARDKEY_GetState(int index) {
  return index >= 0 && index < SIM_NUM_HARDKEYS ? g_run.keys[index].pressed : 0;
}
SIM_HARDKEY_CB* SIM_HARDKEY_SetCallback(int index, SIM_HARDKEY_CB* pf) {
  if (index < 0 || index >= SIM_NUM_HARDKEYS) return nullptr;
  SIM_HARDKEY_CB* old = g_host.keyCallback[index];
  g_host.keyCallback[index] = pf;
  return old;
}
int SIM_HARDKEY_SetMode(int index, int mode) {
  if (index < 0 || index >= SIM_NUM_HARDKEYS) return 0;
  int old = g_run.keys[index].mode;
  g_run.keys[index].mode = mode;
  if (g_host.pfKeyRepaint) g_host.pfKeyRepaint(index);
  return old;
}
int SIM_HARDKEY_GetMode(int index) { return index >= 0 && index < SIM_NUM_HARDKEYS ? g_run.keys[index].mode : 0; }
int SIM_HARDKEY_SetState(int index, int state) {
  if (index < 0 || index >= SIM_NUM_HARDKEYS) return 0;
  int old = g_run.keys[index].pressed;
  g_run.keys[index].pressed = static_cast<uint8_t>(state != 0);
  if (g_host.pfKeyRepaint) g_host.pfKeyRepaint(index);
  return old;
}
uint32_t SIM_GetKeyMask() { return g_run.queue.keyMask; }
uint32_t SIM_GetCycleKeyMask() {
  if (g_run.queue.gap) return 0;
  if (g_run.queue.showing) return HeadDone() ? 0 : 1u << KeyAt(0).key;
  return g_run.queue.count > 0 ? 1u << KeyAt(0).key : 0;
}
int SIM_GetKeysWaiting() { return KeysWaiting(); }

bool SIM_UserInputPending() {
  if (g_run.queue.keyMask & ~g_run.queue.played) return true;
  for (int i = 0; i < g_run.queue.count; ++i) {
    if (!KeyAt(i).played) return true;
  }
  if (g_run.queue.gap && !g_run.queue.gapPlayed) return true;
  return !g_run.queue.pointerPlayed && (g_run.queue.pointer.state == 2 || SIM_TouchUnseen());
}

bool SIM_TouchUnseen() { return g_run.queue.pressSinceCycle || g_run.queue.releaseUnseen; }

// The restarted firmware has forgotten the keys: a press it was shown before is over (a key
// still held stays unseen until it is let go and pressed again), and the cycle of the restart
// shows no key; one that no cycle of the old firmware saw yet is shown to the new one.
void SIM_KeysAtFirmwareRestart() {
  if (!g_run.queue.showing || g_run.queue.shown == 0) return;
  const KeyPress& h = KeyAt(0);
  if (!h.up) g_run.queue.heldOver |= 1u << h.key;
  EndHead();
  g_run.queue.gap = true;
}
void SIM_SetKeyRepaintHook(void (*pf)(int)) { g_host.pfKeyRepaint = pf; }

void SIM_GetPointerState(SIM_POINTER_STATE* p) {
  if (p) *p = g_run.queue.pointer;
}
namespace {
void StorePointer(const SIM_POINTER_STATE* p) {
  if (g_run.queue.pointer.state == 2 && p->state != 2) g_run.queue.releaseUnseen = true;
  g_run.queue.pointer = *p;
  g_run.queue.latchGiven = false;
  // A touch while a key is held does not count, as on the device.
  if (p->state == 2 && g_run.queue.keyMask == 0) {
    g_run.queue.pointerPress = *p;
    g_run.queue.pressSinceCycle = true;
  }
}
}  // namespace

// A script's touch stays the script's until the user presses the display: the mouse moved
// over it or leaving it meanwhile neither moves nor lifts that touch.
void SIM_StorePointerState(const SIM_POINTER_STATE* p) {
  if (!p) return;
  if (g_run.queue.pointerPlayed) {
    if (p->state != 2) return;
    g_run.queue.pointerPlayed = false;
  }
  StorePointer(p);
}
void SIM_PlayPointerState(const SIM_POINTER_STATE* p) {
  if (!p) return;
  g_run.queue.pointerPlayed = true;
  StorePointer(p);
}
SIM_POINTER_STATE SIM_LastCyclePointer(bool* played) {
  if (played) *played = g_run.queue.cyclePlayed;
  return g_run.queue.cyclePointer;
}

// The keys of the queue for this cycle. A touch pressed and lifted since the last cycle is
// held for this one; while presses are still being shown the touch waits for them and the
// firmware sees the display untouched, so that touches come after the keys pressed before.
SIM_CYCLE_INPUT SIM_InputBeforeCycle() {
  KeysForCycle();
  g_run.queue.inCycle = true;
  g_run.queue.pointerLive = g_run.queue.pointer;
  if (KeysBusy()) {
    g_run.queue.pointer = SIM_POINTER_STATE{};
    g_run.queue.latchGiven = true;
  } else {
    const bool touched = g_run.queue.pressSinceCycle;
    g_run.queue.pressSinceCycle = false;
    if (touched && g_run.queue.pointer.state != 2) {
      g_run.queue.pointer = g_run.queue.pointerPress;
      g_run.queue.latchGiven = true;
    } else if (g_run.queue.pointer.state != 2) {
      g_run.queue.releaseUnseen = false;  // this cycle sees the display untouched
    }
  }
  g_run.queue.cyclePointer = g_run.queue.pointer;
  g_run.queue.cyclePlayed = g_run.queue.pointerPlayed;
  return SIM_CYCLE_INPUT{ShownKeyMask(), g_run.queue.pointer};
}

SIM_CYCLE_INPUT SIM_InputShownNow() { return SIM_CYCLE_INPUT{ShownKeyMask(), g_run.queue.pointer}; }

// After the cycle the pointer is the live one again (the release of a touch held over),
// unless a new pointer state came in meanwhile.
void SIM_InputAfterCycle() {
  g_run.queue.inCycle = false;
  if (g_run.queue.latchGiven) {
    g_run.queue.latchGiven = false;
    g_run.queue.pointer = g_run.queue.pointerLive;
  }
  // A press shown for as long as it was held ends here, so that the firmware has the release
  // before the next cycle.
  if (g_run.queue.showing && HeadDone()) {
    EndHead();
    g_run.queue.gap = true;
  }
}

// --- settings -------------------------------------------------------------------------------
void SIM_SetLCDPos(int x, int y) {
  g_host.lcdX = x;
  g_host.lcdY = y;
}
void SIM_GetLCDPos(int* px, int* py) {
  if (px) *px = g_host.lcdX;
  if (py) *py = g_host.lcdY;
}
void SIM_SetScale(int x, int y) {
  if (x > 0) g_host.scaleX = x;
  if (y > 0) g_host.scaleY = y;
}
void SIM_GetScale(int* px, int* py) {
  if (px) *px = g_host.scaleX;
  if (py) *py = g_host.scaleY;
}
uint32_t SIM_SetTransColor(uint32_t color) {
  uint32_t old = g_host.transColor;
  g_host.transColor = color;
  return old;
}
uint32_t SIM_GetTransColor() { return g_host.transColor; }
void SIM_SetColorRange(int layer, GUI_COLOR a, GUI_COLOR b) { LCDSIM_SetColorRange(layer, a, b); }
void SIM_SetLayerValue(int layer, int value) { LCDSIM_SetLayerValue(layer, value); }
void SIM_SetCompositeColor(GUI_COLOR color) { LCDSIM_SetCompositeColor(color); }
void SIM_SetCompositeSize(int x, int y) { LCDSIM_SetCompositeSize(x, y); }
void SIM_SetDelayCallback(void (*pf)(int)) { g_host.pfDelay = pf; }
void SIM_SetIdleCallback(void (*pf)()) { g_host.pfIdle = pf; }
void SIM_SetLCDHook(void* p) { g_host.pLCDHook = p; }
void* SIM_GetLCDHook() { return g_host.pLCDHook; }
void SIM_SetPendingKey(int key) {
  if (g_run.pendingKey == 0) g_run.pendingKey = key;
}
int SIM_GetPendingKey() {
  int k = g_run.pendingKey;
  g_run.pendingKey = 0;
  return k;
}

// --- application thread ---------------------------------------------------------------------
void SIM_StartApplication() {
  SIM_ClearLog();
  SIM_LogText("Application started");
  SIM_StopApplication();
  // A process that ends through exit() with the thread running (the display's connection
  // lost, say) stops it first: a running thread left to its destructor ends the process with
  // an abort instead of its exit status.
  static const bool stopsAtExit = std::atexit(SIM_StopApplication) == 0;
  (void)stopsAtExit;
  g_host.app = std::make_shared<AppThreadFlags>();
  g_host.appThread = std::make_unique<std::thread>(AppBody, g_host.app);
}

void SIM_StopApplication() {
  if (!g_host.appThread) return;
  g_host.app->stop = true;
  for (int i = 0; i < 20 && !g_host.app->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A thread that did not end in time is left to end on its own; its flag stays set.
  if (g_host.app->done)
    g_host.appThread->join();
  else
    g_host.appThread->detach();
  g_host.appThread.reset();
  g_host.app.reset();
}

int SIM_IsApplicationRunning() { return g_host.appThread ? 1 : 0; }

namespace {
// The one reset of the tests' fixtures (base/state_reset.h) renews the run's record: no key
// pressed, queued or shown, no pointer state, no pending key, an empty log, no error box
// counted and the error log closed. The host's record (the callbacks, the keys' handlers, the
// scale, place and time settings, the application thread) stays, as does the lock.
const StateReset g_stateReset([] {
  SIM_CloseErrorLog();
  RenewState(g_run);
});
}  // namespace
