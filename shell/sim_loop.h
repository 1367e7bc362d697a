// The clock of the simulation: the hidden control object with the 50 ms timer that runs one
// cycle per 100 ms of elapsed time, the Pause counter and Turbo (cycles back to back between
// the events). A cycle is framed by the main window's pre- and post-cycle calls around one
// firmware tick.
//
// Turbo runs its cycles in turns of the event loop: each turn runs cycles back to back for
// kTurboTurnMs, holding the firmware's display lock once, then the loop serves what waits
// (the window, the keys, the PC-tool channel's sockets, the views' timer) before the next
// turn. A tool's request waits at most one turn. While the user holds a key of the front or
// touches the display, and until a cycle has shown the firmware its release, Turbo waits and
// the timer runs the cycles at the normal pace (a script's keys do not slow it); after that,
// Turbo's cycles advance the operator's time (what waits for a key or a touch) once per 100 ms
// of the PC's time.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/firmware_link.h"

class QTimer;

// The main window's private messages, by which scripts and tests drive it (SimMessageTarget);
// the shell calls the members they stand for.
enum SimMessage : int {
  SIM_MSG_STATE = 2028,        // returns the address of the state record
  SIM_MSG_TICK = 2029,         // (to the control object) one firmware tick; ends when asked
  SIM_MSG_PRECYCLE = 2030,
  SIM_MSG_POSTCYCLE = 2031,
  SIM_MSG_INFO = 2034,
  SIM_MSG_IO_TAKE = 2035,
  SIM_MSG_IO_REFRESH = 2036,
  SIM_MSG_100MS = 2041,        // one 100 ms tick has passed
  SIM_MSG_TREND_RESET = 2042,  // wParam 1, lParam 2
  SIM_MSG_RESTART = 2043,      // wParam 1: save the restart project and close
};

// wParam of the pre-cycle message 2030: a later cycle of a Turbo turn (the turn's first cycle
// asked the PC-tool channel for a request already).
constexpr intptr_t SIM_PRECYCLE_IN_TURN = 1;

// A window that scripts and tests drive by message number (the main window, the I/O views).
class SimMessageTarget {
 public:
  virtual ~SimMessageTarget() = default;
  virtual intptr_t send(int id, intptr_t wParam, intptr_t lParam) = 0;
};

// What the cycle loop calls around each firmware tick (the main window), in this order; the
// message each call stands for is named beside it.
class SimCycleTarget {
 public:
  virtual ~SimCycleTarget() = default;
  // One 100 ms tick has passed (2041).
  virtual void hundredMsPassed() {}
  // Before the tick (2030): `poll` false for a later cycle of a Turbo turn, whose first cycle
  // asked the PC-tool channel for a request already.
  virtual void preCycle(bool poll) = 0;
  // After the tick, when the request it served asked for the trends to be reset (2042).
  virtual void resetTrends() {}
  // After the tick (2031).
  virtual void postCycle() = 0;
};

class SimControl : public QObject {
 public:
  static constexpr int kTimerMs = 50;
  static constexpr uint32_t kCycleMs = 100;
  // The length of a Turbo turn (ms of the PC's time).
  static constexpr uint32_t kTurboTurnMs = 4;

  explicit SimControl(QObject* parent = nullptr);
  ~SimControl() override;

  // The millisecond counter (tests install a fake one); null = the monotonic clock.
  void setClock(std::function<uint32_t()> clock);
  void setTarget(SimCycleTarget* target) { target_ = target; }

  // Clears the loop state and takes the current tick count (start of the creation).
  void begin();
  // With a main window: firmware init and start, then the 50 ms timer (end of the creation).
  void startFirmware();

  // One timer message.
  void onTimer();
  // One cycle unless paused; fromTimer false is the idle loop of Turbo. True when the
  // firmware ticked.
  bool runCycle(bool fromTimer);
  // One turn of Turbo: cycles back to back until kTurboTurnMs have passed, or until a cycle
  // does not tick (Turbo went off, a pause or a firmware wait skips it, the program ends).
  void runTurn();
  // Message 2029: one firmware tick; ends the program when the end flag is set.
  void tick();
  // Starts or stops the idle cycles after the state record's Turbo flag changed.
  void turboChanged();

  // The rate of the last Turbo stretch, "Turbo: N cycles in T s, R cycles/s" (written to
  // stderr when Turbo goes off or the program ends); empty before the first one ended.
  const std::string& turboReport() const { return turboReport_; }

  bool quit() const { return quit_; }
  bool finished() const { return finished_; }
  bool timerActive() const;
  bool turboActive() const;
  // Called once when the control object ends (the program's message loop then ends).
  void setOnFinished(std::function<void()> f) { onFinished_ = std::move(f); }

 private:
  void finish();
  // Starts or ends the timing of a Turbo stretch.
  void timeTurbo(bool on);
  uint32_t now() const;
  // Whether the operator's time advances in this cycle (`fast`: a cycle of Turbo).
  bool operatorClockAdvances(bool fast);
  std::function<uint32_t()> clock_;
  std::function<void()> onFinished_;
  SimCycleTarget* target_ = nullptr;
  QTimer* timer_;
  QTimer* turbo_;
  bool quit_ = false;
  bool finished_ = false;
  bool inCycle_ = false;
  bool inTurn_ = false;       // a Turbo turn runs
  bool laterInTurn_ = false;  // the cycle is not the first of its turn
  uint16_t turboCopy_ = 0;
  uint32_t last_ = 0;
  uint32_t accumulated_ = 0;
  bool turboTimed_ = false;
  uint32_t turboStartMs_ = 0;
  uint32_t turboCycles_ = 0;
  std::string turboReport_;
  bool operatorActive_ = false;  // the last key or touch was the user's, not a script's
  uint32_t operatorMs_ = 0;      // the PC's time the operator's time last advanced
};

// The control object of the process (the hidden window), null before the program started.
SimControl* SimTheControl();
void SimSetTheControl(SimControl* control);

// The start-up times, each written once to stderr in milliseconds from the start of the
// program: the main window shown, and the first picture the firmware drew painted on the
// display. The first frame is armed with the LCD memory's change count before the firmware
// starts; a paint of the display then notes it once the count differs.
void SimNoteWindowShown();
void SimArmFirstLcdFrame(uint32_t changeCount);
void SimNoteLcdPaint(uint32_t changeCount);
// Milliseconds since the program started (its code set up, before main).
double SimMsSinceProgramStart();
