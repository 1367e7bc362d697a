#include "tools/pctool/pc_channel_transport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/end_signals.h"
#include "host/ipc.h"
#include "host/named_event.h"
#include "host/shared_block.h"
#include "shell/com_restart.h"
#include "shell/com_text.h"
#include "tools/pctool/pc_way_diagnostics.h"
#include "tools/pctool/pc_way_turns.h"

namespace {

constexpr size_t kAnswerBytes = 512;   // more than any answer of the device

bool DecodeAnswer(const char* text, size_t n, std::vector<uint8_t>* answer, std::string* error) {
  uint8_t bytes[kAnswerBytes];
  uint16_t length = 0;
  if (!SimComDecodeText(text, n, bytes, sizeof bytes, &length)) {
    *error = "the answer text is too long";
    return false;
  }
  answer->assign(bytes, bytes + (length & 0x7FFFu));
  return true;
}

bool EncodeRequest(const std::vector<uint8_t>& request, bool binary, size_t maxChars, std::string* text,
                   std::string* error) {
  char buf[SIM_COM_SHARE_SIZE];
  size_t n = 0;
  if (!SimComEncodeText(request.data(), request.size(), binary, buf, sizeof buf, &n) || n > maxChars) {
    *error = "request of " + std::to_string(request.size()) + " bytes is too long for this way";
    return false;
  }
  text->assign(buf, n);
  return true;
}

// Holds the way's turn for one exchange (or on, for the next one).
class TurnHeld {
 public:
  explicit TurnHeld(PcWayTurns& turns) : turns_(turns) {}
  ~TurnHeld() {
    if (!keep_) turns_.release();
  }
  TurnHeld(const TurnHeld&) = delete;
  TurnHeld& operator=(const TurnHeld&) = delete;
  void keep() { keep_ = true; }

 private:
  PcWayTurns& turns_;
  bool keep_ = false;
};

// What a wait for an answer came to: the answer, nothing yet, the way's turn lost to another
// tool (this one was held up), the simulator gone (it ended or restarted), or the tool told to
// end (host/end_signals.h).
enum class Awaited { kAnswer, kNone, kLost, kGone, kEnded };

// A wait for an answer is made in steps of this length, looking in between whether the turn
// and the simulator are still there.
constexpr int kStepMs = 50;

// Waits up to ms in steps: `step(ms)` waits at most ms for the answer (true when it came);
// `lost()` and `gone()` end the wait early, and so does an end signal. An answer that came to a
// tool whose turn was lost is the next tool's: `giveBack` hands it back.
template <typename Step, typename Lost, typename Gone, typename GiveBack>
Awaited WaitInSteps(int ms, Step step, Lost lost, Gone gone, GiveBack giveBack) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const bool got = step(static_cast<int>(std::clamp<long long>(left.count(), 0, kStepMs)));
    if (lost()) {
      if (got) giveBack();
      return Awaited::kLost;
    }
    if (got) return Awaited::kAnswer;
    if (host::EndSignalReceived() != 0) return Awaited::kEnded;
    if (gone()) return Awaited::kGone;
    if (left.count() <= 0) return Awaited::kNone;
  }
}

// Why an exchange ended without its answer: the turn lost (or its record cut short), or the
// simulator gone.
std::string LostText(const std::string& way, const PcWayTurns& turns) {
  if (!turns.broken().empty()) return turns.broken();
  return "the turn on \"" + host::SharedNamePrefix() + way +
         "\" passed to another PC tool while this one was held up (" + std::to_string(turns.heldMs()) +
         " ms into its turn), before its answer came: send the request again";
}
const char kGoneText[] = "the simulator ended or restarted before it answered: send the request again";
const char kEndedText[] = "the tool was told to end";

// What a wait for an answer came to: true when the answer is there; else false with the
// reason (a wait in vain gives its own). A request out to a simulator that has gone is done
// with: nothing of it can come from another simulator.
bool Answered(Awaited a, PcWayTurns& turns, const std::string& way, std::string* error) {
  switch (a) {
    case Awaited::kAnswer:
      return true;
    case Awaited::kNone:
      return false;
    case Awaited::kLost:
      *error = LostText(way, turns);
      return false;
    case Awaited::kGone:
      turns.clearOutstanding();
      *error = kGoneText;
      return false;
    case Awaited::kEnded:
      *error = kEndedText;
      return false;
  }
  return false;
}

// What the simulator says of itself at the window of that name (SIM_COM_GETSTATE, or another
// question of its windows); 0 when it cannot tell, is not there or does not answer within the
// time-out.
int32_t SimulatorState(const std::string& window, int timeoutMs, uint32_t message = SIM_COM_GETSTATE) {
  host::IpcFrame ask;
  ask.message = message;
  return host::IpcSendFull(host::SharedNamePrefix() + window, ask, nullptr, timeoutMs);
}

// The mark of the simulator of this tool's prefix that restarts (shell/com_restart.h), when its
// process runs.
bool RestartMark(const PcChannelWaits& waits, SimComRestartMark* mark) {
  return SimComReadRestartMark(mark) && SimComRestartMarkLive(*mark, waits.processStart);
}

// The wait for one answer: the time-out; then, while the simulator says it is starting (its
// device has not begun to run, or its firmware restarts) or it restarts after a download, the
// start allowance, and once it runs the time-out again. A simulator that runs but has not even
// taken the request gets the time-out once more: its device began to run only as the time-out
// ran out (a request handed in during the device's start is taken at its first cycle), and the
// request, taken now, is carried out. A paused simulator, or one that cannot tell, gets the
// time-out only. The allowance is one for the whole exchange (a restart's wait for the ways and
// the device's start after it), begun where it is first needed; one spent in vain is not given
// again by this transport.
class AnswerWait {
 public:
  using Clock = std::chrono::steady_clock;
  explicit AnswerWait(const PcChannelWaits& waits) : waits_(waits) {}

  // A new exchange, with an allowance of its own.
  void begin() { begun_ = false; }
  // A new try of the exchange: no restart seen in it yet.
  void beginTry() { seen_ = false; }
  // Whether the simulator restarts (its mark names a process that runs), and the mark.
  bool restarting(SimComRestartMark* mark) {
    if (!RestartMark(waits_, mark)) return false;
    seen_ = true;
    seenMark_ = *mark;
    return true;
  }
  bool restarting() {
    SimComRestartMark mark;
    return restarting(&mark);
  }
  // The mark of a restart seen in this try (the simulator may have come back since): false
  // when none was.
  bool seenRestart(SimComRestartMark* mark) const {
    if (seen_) *mark = seenMark_;
    return seen_;
  }
  // The end of the exchange's allowance, begun now (and told, as a restart or a start) unless it
  // was; false when there is none. Begun before the time-out was waited (a way gone as the
  // simulator restarts), it holds the time-out too.
  bool allowance(bool restart, Clock::time_point* end, bool afterTimeout = true) {
    if (waits_.startMs <= 0 || startSpent_) return false;
    if (!begun_) {
      begun_ = true;
      allowanceMs_ = waits_.startMs + (afterTimeout ? 0 : waits_.timeoutMs);
      end_ = Clock::now() + std::chrono::milliseconds(allowanceMs_);
      const std::function<void()>& tell = restart ? waits_.restarting : waits_.starting;
      if (tell) tell();
    }
    *end = end_;
    return true;
  }
  // The allowance ran out in vain: none is given again.
  void spend() { startSpent_ = true; }
  // How long the exchange's allowance lasts.
  int allowanceMs() const { return allowanceMs_; }

  // `wait(ms)` waits up to ms for the answer; `state()` asks the simulator's state;
  // `untaken()` tells whether the request still waits in the simulator's way, not taken.
  template <typename Wait, typename State, typename Untaken>
  Awaited await(Wait wait, State state, Untaken untaken, std::string* error) {
    Awaited a = wait(waits_.timeoutMs);
    if (a != Awaited::kNone) return a;
    *error = "no answer within " + std::to_string(waits_.timeoutMs) + " ms";
    if (waits_.startMs <= 0 || startSpent_) return a;
    // A simulator that restarts answers no question (its channel closes): the request is
    // awaited until its way goes, which ends the wait.
    bool restart = restarting();
    // Whether the request still waits is looked at before the state is asked: a simulator
    // that has begun to run takes it at its next cycle.
    const bool waiting = !restart && untaken();
    const int32_t now = restart ? SIM_COM_STATE_STARTING : state();
    if (now == SIM_COM_STATE_RUNNING && waiting) {
      a = wait(waits_.timeoutMs);
      if (a != Awaited::kNone) return a;
      *error += ", nor in " + std::to_string(waits_.timeoutMs) + " ms more: the simulator runs but " +
                (untaken() ? "has not taken the request" : "did not answer it");
      return a;
    }
    Clock::time_point end;
    if (now != SIM_COM_STATE_STARTING || !allowance(restart, &end)) return a;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) break;
      a = wait(static_cast<int>(std::min<long long>(left, 4 * kStepMs)));
      if (a != Awaited::kNone) return a;
      restart = restarting();
      if (!restart && state() != SIM_COM_STATE_STARTING) {
        a = wait(waits_.timeoutMs);
        if (a != Awaited::kNone) return a;
        *error += " after the device's start";
        return a;
      }
    }
    spend();
    *error += ", nor in " + std::to_string(allowanceMs_) + " ms more while the " +
              (restart ? "simulator restarted" : "device was starting");
    return a;
  }

 private:
  PcChannelWaits waits_;
  bool startSpent_ = false;
  bool begun_ = false;      // the allowance of this exchange has begun ...
  Clock::time_point end_;   // ... and ends then, lasting
  int allowanceMs_ = 0;
  bool seen_ = false;       // a restart was seen in this try, with this mark
  SimComRestartMark seenMark_;
};

// What both transports do with the way's turn: take it in the way's line for each exchange,
// keep it on to the next exchange when asked (PcTransport::keepTurn), and give it back.
class TurnTakingTransport : public PcTransport {
 public:
  TurnTakingTransport(std::string way, PcWayTurns::Place place, const PcChannelWaits& waits)
      : timeoutMs_(waits.timeoutMs), wait_(waits), way_(std::move(way)), turns_(way_, place) {}

  void keepTurn() override { keep_ = true; }
  void endTurn() override {
    keep_ = false;
    if (kept_) turns_.release();
    kept_ = false;
  }
  void waitForTurnUpTo(int ms) override { turnWaitMs_ = ms; }

  // One exchange; when it failed as the simulator restarts (its ways gone or going) and its
  // request was not carried out, made again once the ways are back, within the allowance.
  bool exchange(const std::vector<uint8_t>& request, bool binary, std::vector<uint8_t>* answer,
                std::string* error) final {
    wait_.begin();
    for (;;) {
      again_ = handedIn_ = answered_ = false;
      wait_.beginTry();
      if (exchangeOnce(request, binary, answer, error)) return true;
      if (!again_ || !awaitWays(error)) return false;
    }
  }

 protected:
  // One try of an exchange (the turn taken, the request handed in and its answer awaited).
  virtual bool exchangeOnce(const std::vector<uint8_t>& request, bool binary, std::vector<uint8_t>* answer,
                            std::string* error) = 0;

  // The request of this try is in (its number is turns_.sent()): the simulator may take it.
  void handedIn() { handedIn_ = true; }
  // After a try that failed on the simulator's ways (gone, not there or not answering): the
  // try is made again when the simulator restarts, or was seen restarting in this try (it may
  // be back already), and did not carry the request out. It takes none after its decision to
  // restart, and its mark names the one it took then and will not answer; a request not handed
  // in was carried out by nobody. `answered` tells that the simulator said it answered the
  // request (its answer was lost with the way): not again.
  void againIfRestarting(bool answered = false) {
    SimComRestartMark mark;
    if (answered || (!wait_.restarting(&mark) && !wait_.seenRestart(&mark))) return;
    again_ = !handedIn_ || mark.takenWay != host::SharedNamePrefix() + way_ || mark.takenNumber != turns_.sent();
  }
  // Out of the way's turn (the try gave it back): waits until the restarting simulator has
  // opened its ways again (its mark is gone), within the exchange's allowance. False with the
  // reason when it did not in that time, or when there is no allowance (the error of the try
  // stays).
  bool awaitWays(std::string* error) {
    AnswerWait::Clock::time_point end;
    if (!wait_.allowance(true, &end, false)) return false;
    while (wait_.restarting()) {
      if (host::EndSignalReceived() != 0) return *error = kEndedText, false;
      if (AnswerWait::Clock::now() >= end) {
        wait_.spend();
        *error = "the simulator began to restart and did not open its ways again within " +
                 std::to_string(wait_.allowanceMs()) + " ms: send the request again once it runs";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
    return true;
  }

  // Takes the way's turn for an exchange (unless the turn kept from the exchange before is
  // still held), then `open(error)` opens what the exchange reaches of the simulator. The turn
  // is taken in the record that stands under the way's name: a simulator that ended or started
  // since removed the record this tool may hold a turn of, and the turn is taken again in the
  // record of that name, so that this tool takes turns with the tools that came since.
  template <typename Open>
  bool takeTurn(Open open, std::string* error) {
    bool held = kept_ && turns_.holds();
    kept_ = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs_, turnWaitMs_));
    for (;; held = false) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (!held && !turns_.take(static_cast<int>(std::max<long long>(left.count(), 1)), error)) return false;
      if (!open(error)) return false;
      if (turns_.current()) return true;
      turns_.reopen();
      if (left.count() <= 0) {
        *error = "the turns of \"" + host::SharedNamePrefix() + way_ +
                 "\" were made anew while this tool took its turn: send the request again";
        return false;
      }
    }
  }
  // Why an exchange ends early: the turn passed to another tool while this one was held up.
  bool lost(std::string* error) const {
    *error = LostText(way_, turns_);
    return false;
  }
  // The end of an exchange whose request is in: waits for its answer (`wait`, `state` and
  // `untaken` as AnswerWait::await takes them), which `wait` leaves in `text`, and takes it when
  // it came while this tool held the turn throughout; the turn then goes on to the next
  // exchange when asked. With no answer the request is still out, and the next tool withdraws
  // it or passes its answer over.
  template <typename Wait, typename State, typename Untaken>
  bool takeAnswer(Wait wait, State state, Untaken untaken, const std::string& text, TurnHeld& turn,
                  std::vector<uint8_t>* answer, std::string* error) {
    const Awaited a = wait_.await(wait, state, untaken, error);
    if (!Answered(a, turns_, way_, error)) {
      if (a == Awaited::kGone) againIfRestarting(answered_);
      return false;
    }
    if (!turns_.clearOutstanding()) return lost(error);
    if (!DecodeAnswer(text.data(), text.size(), answer, error)) return false;
    if (keep_) {
      turn.keep();
      kept_ = true;
    }
    return true;
  }

  int timeoutMs_;
  AnswerWait wait_;
  const std::string way_;  // the request share or window, without the prefix
  PcWayTurns turns_;
  bool answered_ = false;  // the simulator said it answered this try's request

 private:
  int turnWaitMs_ = 0;  // the wait in the turns' line, when longer than timeoutMs_
  bool keep_ = false;   // the turn is to go on to the next exchange
  bool kept_ = false;   // ... and went on from the last one
  bool again_ = false;     // the try is to be made again once the ways are back
  bool handedIn_ = false;  // the try's request was handed in
};

// A request share with its event, and the response share with its event.
class ShareTransport : public TurnTakingTransport {
 public:
  ShareTransport(const SimComWay& way, unsigned number, const PcChannelWaits& waits)
      : TurnTakingTransport(SimComWayName(way, "Share", false, number), PcWayTurns::kBesideShares, waits),
        row_(way), number_(number) {}

 private:
  bool exchangeOnce(const std::vector<uint8_t>& request, bool binary, std::vector<uint8_t>* answer,
                    std::string* error) override {
    std::string text;
    if (!EncodeRequest(request, binary, SIM_COM_SHARE_TEXT_MAX, &text, error)) return false;
    TurnHeld held(turns_);
    if (!takeTurn([this](std::string* e) { return openShares(e); }, error)) return false;
    if (shares_.request->mappedBytes() < SIM_COM_SHARE_SIZE || shares_.response->mappedBytes() < SIM_COM_SHARE_SIZE) {
      *error = "the simulator's shares are too small";
      return false;
    }
    // An answer counts when it carries the number of this tool's request; any other (the
    // late answer to a request of a tool that gave up or died) is passed over.
    std::string taken;
    auto ownAnswer = [&] {
      const void* reply = shares_.response->data();
      const uint32_t before = SimComShareNumber(reply);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      taken.assign(static_cast<const char*>(reply), strnlen(static_cast<const char*>(reply), SIM_COM_SHARE_SIZE));
      std::atomic_thread_fence(std::memory_order_seq_cst);
      return before == turns_.sent() && SimComShareNumber(reply) == before;
    };
    auto waitForResponse = [&](int ms) {
      return WaitInSteps(
          ms, [&](int step) { return shares_.responseEvent->wait(step) && ownAnswer(); },
          [&] { return !turns_.holds(); }, [&] { return !shares_.request->current(); },
          [&] { shares_.responseEvent->set(); });
    };
    const bool outstanding = turns_.outstanding();
    // The tool before gave up, died or lost its turn after its request. Not yet taken: it is
    // withdrawn. Taken: its answer may still come, and is passed over by its number.
    if (outstanding && turns_.outstandingShare() == shares_.request->identity()) shares_.requestEvent->take();
    if (!putWhenTaken(error)) return false;
    if (outstanding && !turns_.clearOutstanding()) return lost(error);
    shares_.responseEvent->take();  // an answer nobody took
    if (!turns_.beginSend(shares_.request->identity())) return lost(error);
    handedIn();
    std::memcpy(shares_.request->data(), text.c_str(), text.size() + 1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    SimComSetShareNumber(shares_.request->data(), turns_.sent());  // the request is whole
    shares_.requestEvent->set();    // last: the simulator may read the share from now on
    turns_.endSend();
    const std::string window = SimComWayName(row_, "Class", false, number_);  // tells the state
    const auto state = [&] { return SimulatorState(window, timeoutMs_); };
    const auto untaken = [&] { return SimComShareNumber(shares_.request->data()) == turns_.sent(); };
    return takeAnswer(waitForResponse, state, untaken, taken, held, answer, error);
  }

  struct Shares {
    std::unique_ptr<host::SharedBlock> request, response;
    std::unique_ptr<host::NamedEvent> requestEvent, responseEvent;
  };

  // Makes the request share this tool's to write (com_text.h): a request handed in before and
  // not taken is withdrawn; one the simulator is taking is written over only once its take has
  // ended, awaited up to the time-out. Else nothing is written and the caller is told to send
  // again.
  bool putWhenTaken(std::string* error) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    while (!SimComBeginSharePut(shares_.request->data())) {
      if (!turns_.holds()) return lost(error);
      if (host::EndSignalReceived() != 0) return *error = kEndedText, false;
      if (!shares_.request->current()) {
        turns_.clearOutstanding();
        againIfRestarting();
        return *error = kGoneText, false;
      }
      if (std::chrono::steady_clock::now() >= end) {
        *error = "the simulator did not finish taking the request before within " + std::to_string(timeoutMs_) +
                 " ms: send the request again";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Opens the simulator's shares (for each exchange: a simulator that reopened its channel has
  // new ones).
  bool openShares(std::string* error) {
    const std::string prefix = host::SharedNamePrefix();
    auto name = [&](const char* what, bool response) { return prefix + SimComWayName(row_, what, response, number_); };
    shares_ = {};
    shares_.request = host::SharedBlock::OpenFull(name("Share", false), error);
    if (!shares_.request && error->rfind("no shared block", 0) == 0)
      *error += PcWayNotServed(way_, SimComWayName(row_, "Class", false, number_), true);
    shares_.response = shares_.request ? host::SharedBlock::OpenFull(name("Share", true), error) : nullptr;
    shares_.requestEvent = shares_.response ? host::NamedEvent::OpenFull(name("Event", false), error) : nullptr;
    shares_.responseEvent = shares_.requestEvent ? host::NamedEvent::OpenFull(name("Event", true), error) : nullptr;
    if (!shares_.responseEvent) againIfRestarting();
    return shares_.responseEvent != nullptr;
  }

  const SimComWay& row_;  // the way's row in SIM_COM_WAYS
  unsigned number_;
  Shares shares_;
};

// The notification endpoints of tools that were killed ("<prefix>pctool.<pid>.<n>") stay in
// the endpoint folder; each new one clears away those nobody listens at any more (whatever
// process has the id in their name now).
void RemoveEndpointsOfGoneTools() { host::IpcRemoveStaleFull(host::SharedNamePrefix() + "pctool."); }

// The socket file of a window: tells a window from the one a restarted simulator makes under
// the same name (0: there is none).
unsigned long WindowIdentity(const std::string& fullName) {
  struct stat st {};
  const std::string path = host::IpcPathOf(fullName);
  return !path.empty() && stat(path.c_str(), &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
}

// A request window and its response window; the simulator's notification tells that the
// answer is there.
class WindowTransport : public TurnTakingTransport {
 public:
  WindowTransport(const std::string& request, std::string response, const PcChannelWaits& waits)
      : TurnTakingTransport(request, PcWayTurns::kBesideEndpoints, waits), response_(std::move(response)) {}

  ~WindowTransport() override {
    // No longer there; unless another tool has the way now (and is registered itself).
    if (endpoint_ && turns_.tryTake()) {
      call(way_, SIM_COM_REGISTER_NOTIFY, "", nullptr);
      turns_.release();
    }
  }

 private:
  bool exchangeOnce(const std::vector<uint8_t>& request, bool binary, std::vector<uint8_t>* answer,
                    std::string* error) override {
    std::string text;
    if (!EncodeRequest(request, binary, SIM_COM_REQUEST_TEXT_MAX, &text, error)) return false;
    TurnHeld held(turns_);
    if (!takeTurn([](std::string*) { return true; }, error)) return false;
    if (!endpoint_) {
      RemoveEndpointsOfGoneTools();
      static std::atomic<unsigned> serial{0};
      endpoint_ = host::IpcEndpoint::Create(
          "pctool." + std::to_string(getpid()) + "." + std::to_string(serial++),
          [this](const host::IpcFrame& f, std::string*) {
            if (f.message == SIM_COM_NOTIFY) notified_ = true;
            return 0;
          },
          error);
      if (!endpoint_) return false;
    }
    // Each step below is made only while this tool holds the turn: a tool held up (stopped)
    // and continued after its turn passed stops at the next one.
    if (!turns_.holds()) return lost(error);
    if (call(way_, SIM_COM_REGISTER_NOTIFY, endpoint_->fullName(), nullptr) != 1) {
      *error = unreachable(way_);
      return false;
    }
    if (turns_.outstanding()) {
      // The tool before gave up, died or lost its turn after its request: a request not yet
      // taken is withdrawn. The answer to one taken before may still come (the simulator may
      // serve these calls between taking a request and answering it, while a box it shows
      // waits): it is passed over by its number.
      if (!turns_.holds()) return lost(error);
      if (call(way_, SIM_COM_SETTEXT, "", nullptr) != 1) {
        *error = unreachable(way_);
        return false;
      }
      if (!turns_.clearOutstanding()) return lost(error);
    }
    if (!turns_.holds()) return lost(error);
    if (call(response_, SIM_COM_SETTEXT, "", nullptr) != 1) {
      *error = unreachable(response_);
      return false;
    }
    endpoint_->serve(0);  // a notification that came too late for an earlier request
    notified_ = false;
    const unsigned long window = WindowIdentity(host::SharedNamePrefix() + way_);
    if (call(way_, SIM_COM_SETTEXT, text, nullptr, 0, true) != 1) {
      if (lost_) return lost(error);
      if (busy_) return *error = unreachable(way_), false;  // it may have taken the request after all
      turns_.clearOutstanding();
      *error = "the simulator did not take the request";
      againIfRestarting(answered_);  // the window went with the restart
      return false;
    }
    // An answer counts when it carries the number of this tool's request; any other (the late
    // answer to a request of a tool that gave up or died) is passed over.
    std::string reply;
    auto notified = [&](int ms) {
      return WaitInSteps(
          ms,
          [&](int step) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step);
            for (;;) {
              if (notified_) {
                notified_ = false;
                const int32_t number =
                    call(response_, SIM_COM_GETANSWER, "", &reply, SIM_COM_WINDOW_TEXT_MAX + 1);
                if (number != 0 && static_cast<uint32_t>(number) == turns_.sent()) return true;
                // An answer came whose window went before it was read: perhaps this request's.
                if (number == 0 && !host::IpcExistsFull(host::SharedNamePrefix() + response_)) answered_ = true;
              }
              using std::chrono::milliseconds;
              const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
              if (left.count() <= 0) return false;
              endpoint_->serve(static_cast<int>(left.count()));
            }
          },
          [&] { return !turns_.holds(); },
          [&] { return WindowIdentity(host::SharedNamePrefix() + way_) != window; }, [] {});
    };
    const auto state = [&] { return SimulatorState(way_, timeoutMs_); };
    // The request window holds the number of a request handed in and not taken.
    const auto untaken = [&] {
      std::string none;
      const int32_t number = call(way_, SIM_COM_GETANSWER, "", &none, 1);
      return number != 0 && static_cast<uint32_t>(number) == turns_.sent();
    };
    return takeAnswer(notified, state, untaken, reply, held, answer, error);
  }

 private:
  // One call to a window; 0 when there is no such window or it did not answer in time (busy_
  // tells which). A simulator flooded with connections may drop one before it has read the
  // frame: the call is made again (every call here may be repeated) until the time-out. A
  // call that hands the request in (`sends`) marks that instant in the turns, and is not made
  // once the turn was lost (lost_).
  int32_t call(const std::string& window, uint32_t message, const std::string& payload, std::string* reply,
               uint32_t wParam = 0, bool sends = false) {
    host::IpcFrame f;
    f.message = message;
    f.wParam = wParam;
    f.payload = payload;
    const std::string full = host::SharedNamePrefix() + window;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    busy_ = false;
    lost_ = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      auto c = host::IpcConnection::OpenFull(full, static_cast<int>(std::max<long long>(left.count(), 1)), nullptr);
      if (c) {
        if (sends && !turns_.beginSend()) {
          lost_ = true;
          return 0;
        }
        if (sends) {
          f.wParam = turns_.sent();  // the request's number
          handedIn();
        }
        const bool put = c->put(f);
        if (sends) turns_.endSend();
        const int32_t result = put ? c->reply(f.message, reply) : 0;
        if (c->alive()) return result;  // answered (with whatever result)
      } else if (!host::IpcExistsFull(full)) {
        return 0;
      }
      // Told to end, or out of time: a request handed in on a connection that broke may have
      // been taken all the same.
      if (host::EndSignalReceived() != 0 || std::chrono::steady_clock::now() >= end) {
        busy_ = true;
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Why a call to the window failed (and the try made again if the simulator restarts).
  std::string unreachable(const std::string& window) {
    againIfRestarting(answered_);
    const std::string full = host::SharedNamePrefix() + window;
    if (busy_) {
      return "\"" + full + "\" is busy: the simulator did not take the call within " + std::to_string(timeoutMs_) +
             " ms";
    }
    return "no simulator window \"" + full + "\"" + PcWayNotServed(window, window, false);
  }

  std::string response_;
  std::unique_ptr<host::IpcEndpoint> endpoint_;
  bool notified_ = false;
  bool busy_ = false;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<PcTransport> PcOpenChannel(const std::string& way, const PcChannelWaits& waits,
                                           std::string* error) {
  unsigned number = 0;
  const SimComWay* row = SimComParseWay(way, &number);
  if (row && row->share) return std::make_unique<ShareTransport>(*row, number, waits);
  if (row)
    return std::make_unique<WindowTransport>(SimComWayName(*row, "Class", false, number),
                                             SimComWayName(*row, "Class", true, number), waits);
  *error = "unknown way \"" + way + "\" (" + SimComWayList(true) + ", " + SimComWayList(false) + ")";
  return nullptr;
}

int32_t PcSimulatorDownloadState(int timeoutMs) {
  return SimulatorState(SIM_COM_MAIN_NAME, timeoutMs, SIM_COM_GETDOWNLOAD);
}
