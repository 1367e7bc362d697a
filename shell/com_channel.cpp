#include "shell/com_channel.h"

#include <sys/epoll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "comm/com_services.h"
#include "firmware/sim_host.h"
#include "host/ipc.h"
#include "host/named_event.h"
#include "host/process.h"
#include "host/shared_block.h"
#include "shell/com_restart.h"
#include "shell/com_text.h"
#include "simlayer/SIM.h"

// The firmware serves each way in a context of its own, found by the way's number: a way
// beyond the contexts the protocols keep would share the first one's.
constexpr bool EveryWayHasAContext() {
  for (const SimComWay& way : SIM_COM_WAYS)
    if (way.source >= static_cast<int>(COM_PC_WAYS)) return false;
  return SIM_COM_INJECTED < COM_PC_WAYS;
}
static_assert(EveryWayHasAContext(), "every way of the channel needs a context of its own");

namespace {

// The hidden windows and the shares with their events, in the slots of their ways' rows
// (SIM_COM_WAYS), and the groups of names opened and closed together.
constexpr int kWindows = SimComSlots(false);
constexpr int kShares = SimComSlots(true);
constexpr int kGroups = SimComGroups();

// The group of each window slot: a notify window registered at a window hears of its group's
// answers.
constexpr std::array<int, kWindows> kWindowGroup = [] {
  std::array<int, kWindows> groups{};
  for (const SimComWay& way : SIM_COM_WAYS)
    if (!way.share) groups[way.request] = groups[way.response] = way.group;
  return groups;
}();
// How each group's names are made.
constexpr std::array<SimComWayNaming, kGroups> kGroupNaming = [] {
  std::array<SimComWayNaming, kGroups> naming{};
  for (const SimComWay& way : SIM_COM_WAYS) naming[way.group] = way.naming;
  return naming;
}();

constexpr size_t kNotifyNameMax = 200;
constexpr int kNotifyTimeoutMs = 20;   // a busy notify window must not hold the cycle up

struct HiddenWindow {
  std::unique_ptr<host::IpcEndpoint> endpoint;
  std::string text;
  uint32_t number = 0;   // the request number that came with the text (com_text.h)
};

struct Channel {
  bool open = false;
  unsigned port = 0;
  unsigned address = 0;
  HiddenWindow windows[kWindows];
  std::unique_ptr<host::SharedBlock> shares[kShares];
  std::unique_ptr<host::NamedEvent> events[kShares];   // the event of each share
  int state = SIM_COM_NONE;
  bool requestBinary = false;
  uint32_t requestNumber = 0;                          // the number of the request in flight
  std::string notify[kGroups];                         // full endpoint name of each notify window
  // Requests handed in by the simulator itself, taken one a cycle in the order they came.
  struct Injected {
    uint8_t frame[SIM_TEXT_SIZE];
    uint16_t length;
  } injected[SIM_COM_INJECTED_MAX] = {};
  int injectedFirst = 0, injectedCount = 0;
  SimComView requestView;
  SimComView responseView;
  int hub = -1;                                        // epoll set of the windows' endpoints
  std::string keys[kGroups];                           // what each group is open for ("Com10")
  std::string openFailures;                            // what the last open could not make
  int nextWay = 0;                                     // where the next poll starts looking
  int32_t (*stateProbe)() = nullptr;                   // SIM_COM_GETSTATE's answer
  int32_t (*downloadProbe)() = nullptr;                // SIM_COM_GETDOWNLOAD's answer
};

Channel& C() {
  static Channel channel;
  return channel;
}

void Log(const std::string& text) { SIM_LogText(text.c_str()); }

void Failed(const std::string& error, int* failures) {
  Log("Communication channel: " + error);
  Channel& c = C();
  if (!c.openFailures.empty()) c.openFailures += "\n";
  c.openFailures += error;
  ++*failures;
}

// The window procedure of the hidden windows.
int32_t WindowProc(int window, const host::IpcFrame& f, std::string* reply) {
  Channel& c = C();
  std::string& text = c.windows[window].text;
  switch (f.message) {
    case SIM_COM_SETTEXT: {
      const size_t n = std::min(f.payload.find('\0'), f.payload.size());
      if (n > SIM_COM_WINDOW_TEXT_MAX) return 0;
      text.assign(f.payload.data(), n);
      c.windows[window].number = f.wParam;
      return 1;
    }
    case SIM_COM_GETTEXT:
    case SIM_COM_GETANSWER: {
      if (f.wParam == 0) return 0;
      const size_t n = std::min<size_t>(text.size(), f.wParam - 1);
      reply->assign(text, 0, n);
      if (f.message == SIM_COM_GETANSWER) return static_cast<int32_t>(c.windows[window].number & 0x7FFFFFFFu);
      return static_cast<int32_t>(n);
    }
    case SIM_COM_GETTEXTLENGTH:
      return static_cast<int32_t>(text.size());
    case SIM_COM_GETSTATE:
      return c.stateProbe ? c.stateProbe() : SIM_COM_STATE_UNKNOWN;
    case SIM_COM_GETDOWNLOAD:
      return c.downloadProbe ? c.downloadProbe() : SIM_COM_DOWNLOAD_UNKNOWN;
    case SIM_COM_REGISTER_NOTIFY:
      if (f.payload.size() > kNotifyNameMax || f.payload.find('/') != std::string::npos ||
          f.payload.find('\0') != std::string::npos)
        return 0;
      // Registered at a window of one way, it hears only of that way's answers.
      c.notify[kWindowGroup[window]] = f.payload;
      return f.payload.empty() ? 0 : 1;
    case SIM_COM_CLIENT_REQUEST:   // 16-bit clients do not exist here
    case SIM_COM_CLIENT_RESPONSE:
    default:
      return 0;
  }
}

// The tools' turn record of a way served here, beside its request (com_text.h): removed when
// the way is made (what a run that was killed left, or tools that found no simulator) and when
// it closes.
void RemoveTurns(const SimComWay& way) {
  if (way.share) {
    const auto& share = C().shares[way.request];
    if (share && share->owner()) shm_unlink(SimComShareTurnPath(share->fullName()).c_str());
    return;
  }
  const auto& endpoint = C().windows[way.request].endpoint;
  if (!endpoint) return;
  const std::string path = SimComWindowTurnPath(endpoint->fullName());
  if (!path.empty()) unlink(path.c_str());
}

void MakeWindow(int w, const std::string& name, int* failures) {
  Channel& c = C();
  std::string error;
  c.windows[w].endpoint = host::IpcEndpoint::Create(
      name, [w](const host::IpcFrame& f, std::string* reply) { return WindowProc(w, f, reply); }, &error);
  if (!c.windows[w].endpoint) {
    Failed(error, failures);
    return;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u32 = static_cast<uint32_t>(w);
  epoll_ctl(c.hub, EPOLL_CTL_ADD, c.windows[w].endpoint->fd(), &ev);
}

void MakeShare(int s, const std::string& name, const std::string& eventName, int* failures) {
  Channel& c = C();
  std::string error;
  c.shares[s] = host::SharedBlock::Create(name, SIM_COM_SHARE_SIZE, 0, &error);
  if (!c.shares[s]) {
    Failed(error, failures);
  }
  c.events[s] = host::NamedEvent::Create(eventName, &error);
  if (!c.events[s]) {
    Failed(error, failures);
  }
}

// Makes a way's request, then its response, under its names (`number` for a way named by a
// number, `mainName` for the main pair); the tools' turns record of a way made anew goes once
// its request is there.
void MakeWay(const SimComWay& way, unsigned number, const std::string& mainName, int* failures) {
  for (const bool response : {false, true}) {
    const int slot = response ? way.response : way.request;
    if (way.share)
      MakeShare(slot, SimComWayName(way, "Share", response, number), SimComWayName(way, "Event", response, number),
                failures);
    else
      MakeWindow(slot, SimComWayName(way, "Class", response, number, mainName), failures);
    if (!response) RemoveTurns(way);
  }
}

char* ShareText(int s) {
  const auto& b = C().shares[s];
  return b ? static_cast<char*>(b->data()) : nullptr;
}

// Ends the take of a share's request: its text cleared (`bytes` of it), then its number's
// word, last, which lets a tool write the next request (com_text.h).
void EndShareTake(int s, size_t bytes) {
  char* text = ShareText(s);
  std::memset(text, 0, bytes);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  SimComSetShareNumber(text, 0);
}

// Takes a share way's event and claims the request in the share (com_text.h), with its number:
// false when nothing waits there. An event without a request to take (its tool is writing one
// or withdrew it, or the event was set twice) hands nothing in; so does one without its share
// (the share's name was in use).
bool TakeShareRequest(int s, uint32_t* number) {
  Channel& c = C();
  if (!c.events[s] || !c.events[s]->take()) return false;
  char* text = ShareText(s);
  if (!text || !SimComClaimShare(text, number)) return false;
  if (text[0] != '\0') return true;
  EndShareTake(s, 1);
  return false;
}

bool Complete(int g) {
  const Channel& c = C();
  for (const SimComWay& way : SIM_COM_WAYS) {
    if (way.group != g) continue;
    for (const int slot : {way.request, way.response}) {
      if (way.share ? !c.shares[slot] || !c.events[slot] : !c.windows[slot].endpoint) return false;
    }
  }
  return true;
}

int GroupOf(int source) {
  const SimComWay* way = SimComWayOf(source);
  return way ? way->group : -1;
}

void CloseGroup(int g) {
  Channel& c = C();
  for (const SimComWay& way : SIM_COM_WAYS)
    if (way.group == g) RemoveTurns(way);
  for (const SimComWay& way : SIM_COM_WAYS) {
    if (way.group != g) continue;
    for (const int slot : {way.request, way.response}) {
      if (way.share) {
        c.shares[slot].reset();
        c.events[slot].reset();
      } else {
        c.windows[slot].endpoint.reset();  // its descriptors leave the hub as they close
        c.windows[slot].text.clear();
        c.windows[slot].number = 0;
      }
    }
  }
  c.keys[g].clear();
  c.notify[g].clear();
  if (GroupOf(c.state) == g) c.state = SIM_COM_NONE;  // its answer has nowhere to go
}

// A new request in the view: the answer shown beside it belonged to the one before, and is
// cleared until this request's answer comes.
void ShowRequest(const uint8_t* frame, uint16_t length) {
  if (C().requestView) C().requestView(SimComViewText(frame, length));
  if (C().responseView) C().responseView(std::string());
}

}  // namespace

int SimComOpen(unsigned port, unsigned address, const std::string& mainName) {
  Channel& c = C();
  if (c.hub < 0) c.hub = epoll_create1(EPOLL_CLOEXEC);
  int failures = 0;
  c.openFailures.clear();
  for (int g = 0; g < kGroups; ++g) {
    // What the group is open for: the main name, "Com10" or "Adr01" (none for address 0).
    const SimComWayNaming naming = kGroupNaming[g];
    const unsigned n = naming == SIM_COM_BY_PORT ? port : naming == SIM_COM_BY_ADDRESS ? address : 0;
    std::string key = mainName;
    if (naming != SIM_COM_BY_MAIN_NAME) {
      char number[16];
      std::snprintf(number, sizeof number, "%02u", n);
      key = naming == SIM_COM_BY_ADDRESS && address == 0 ? std::string() : SimComWayKey(naming) + std::string(number);
    }
    // A group whose names stay is kept whole, with the texts and answers it holds.
    if (!key.empty() && c.keys[g] == key && Complete(g)) continue;
    CloseGroup(g);
    if (key.empty()) continue;
    c.keys[g] = key;
    // Its windows first, then its shares.
    for (const bool share : {false, true})
      for (const SimComWay& way : SIM_COM_WAYS)
        if (way.group == g && way.share == share) MakeWay(way, n, mainName, &failures);
  }
  c.open = true;
  c.port = port;
  c.address = address;
  return failures;
}

void SimComClose() {
  Channel& c = C();
  for (int g = 0; g < kGroups; ++g) CloseGroup(g);
  c.open = false;
  c.nextWay = 0;
  c.state = SIM_COM_NONE;
  c.injectedCount = 0;
}

bool SimComIsOpen() { return C().open; }

bool SimComBeginRestart() {
  const Channel& c = C();
  SimComRestartMark mark;
  mark.pid = static_cast<long>(getpid());
  mark.started = host::ProcessStartTicks(getpid());
  // The request in flight was taken and is not answered: its tool must not send it again. It
  // came through its group's request share or request window.
  if (const SimComWay* way = SimComWayOf(c.state)) {
    if (way->share) {
      if (const auto& share = c.shares[way->request]) mark.takenWay = share->fullName();
    } else if (const auto& window = c.windows[way->request].endpoint) {
      mark.takenWay = window->fullName();
    }
  }
  mark.takenNumber = c.requestNumber;
  if (mark.takenNumber == 0) mark.takenWay.clear();  // a request without a number names none
  if (SimComWriteRestartMark(mark)) return true;
  Log("Communication channel: the mark of the restart could not be written; PC tools that ask meanwhile are "
      "told that the simulator does not run");
  return false;
}

void SimComEndRestart(unsigned long long (*startOf)(pid_t)) {
  SimComRestartMark mark;
  if (!SimComReadRestartMark(&mark)) return;
  // This process's own mark, or a stale one: one of an earlier process with this id is not live.
  if (mark.pid == static_cast<long>(getpid()) || !SimComRestartMarkLive(mark, startOf))
    unlink(SimComRestartMarkPath().c_str());
}

void SimComSetStateProbe(int32_t (*probe)()) { C().stateProbe = probe; }
void SimComSetDownloadProbe(int32_t (*probe)()) { C().downloadProbe = probe; }

const std::string& SimComOpenFailures() { return C().openFailures; }

int SimComState() { return C().state; }

int SimComFd() { return C().hub; }

int SimComServe() {
  Channel& c = C();
  if (c.hub < 0) return 0;
  epoll_event ready[kWindows];
  const int n = epoll_wait(c.hub, ready, kWindows, 0);
  int served = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t w = ready[i].data.u32;
    if (w < kWindows && c.windows[w].endpoint) served += c.windows[w].endpoint->serve(0);
  }
  return served;
}

void SimComSetViewWindows(SimComView request, SimComView response) {
  C().requestView = std::move(request);
  C().responseView = std::move(response);
}

bool SimComInject(const char* text) {
  Channel& c = C();
  if (!text || c.injectedCount >= SIM_COM_INJECTED_MAX) return false;
  Channel::Injected& in = c.injected[(c.injectedFirst + c.injectedCount) % SIM_COM_INJECTED_MAX];
  uint16_t length = 0;
  if (!SimComBuildInjected(text, in.frame, sizeof in.frame, &length)) return false;
  in.length = length;
  ++c.injectedCount;
  return true;
}

bool SimComInjectRoom() { return C().injectedCount < SIM_COM_INJECTED_MAX; }

SimComSource SimComPollInjected(char* buffer, size_t capacity, uint16_t* length) {
  Channel& c = C();
  uint8_t* out = reinterpret_cast<uint8_t*>(buffer);
  while (c.injectedCount > 0) {
    const Channel::Injected& in = c.injected[c.injectedFirst];
    c.injectedFirst = (c.injectedFirst + 1) % SIM_COM_INJECTED_MAX;
    --c.injectedCount;
    const size_t n = in.length & 0x7FFFu;
    if (n > capacity) continue;
    std::memcpy(out, in.frame, n);
    std::memset(out + n, 0, capacity - n);
    *length = in.length;
    c.state = SIM_COM_INJECTED;
    c.requestNumber = 0;
    c.requestBinary = (in.length & SIM_COM_BINARY) != 0;
    ShowRequest(out, *length);
    return SIM_COM_INJECTED;
  }
  return SIM_COM_NONE;
}

SimComSource SimComPollRequest(char* buffer, size_t capacity, uint16_t* length) {
  Channel& c = C();
  uint8_t* out = reinterpret_cast<uint8_t*>(buffer);
  if (SimComPollInjected(buffer, capacity, length) == SIM_COM_INJECTED) return SIM_COM_INJECTED;
  if (!c.open) return SIM_COM_NONE;
  SimComServe();

  // The first way that has something wins, in the order of the ways' rows (the shares'
  // events, then the window texts). The order starts after the way served last, so that a busy
  // way cannot keep the others waiting.
  SimComSource source = SIM_COM_NONE;
  const char* text = nullptr;
  size_t n = 0;
  int share = kShares;   // kShares: not a share way
  HiddenWindow* window = nullptr;
  uint32_t number = 0;
  for (int i = 0; i < SIM_COM_WAY_COUNT && source == SIM_COM_NONE; ++i) {
    const int k = (c.nextWay + i) % SIM_COM_WAY_COUNT;
    const SimComWay& way = SIM_COM_WAYS[k];
    const bool waiting = way.share ? TakeShareRequest(way.request, &number) : !c.windows[way.request].text.empty();
    if (!waiting) continue;
    source = way.source;
    if (way.share)
      share = way.request;
    else
      window = &c.windows[way.request];
    c.nextWay = (k + 1) % SIM_COM_WAY_COUNT;
  }
  // Every text is bounded by its share or window before it is decoded.
  bool bounded;
  if (share != kShares) {
    text = ShareText(share);
    n = strnlen(text, SIM_COM_SHARE_SIZE);
    bounded = n < SIM_COM_SHARE_SIZE;
  } else if (window) {
    text = window->text.data();
    n = window->text.size();
    bounded = n <= SIM_COM_REQUEST_TEXT_MAX;
    number = window->number;
    window->number = 0;
  } else {
    return SIM_COM_NONE;
  }

  const bool fits = bounded && SimComDecodeText(text, n, out, capacity, length);
  // The request is taken: the share or the window text is cleared.
  if (share != kShares) {
    EndShareTake(share, bounded ? n + 1 : SIM_COM_SHARE_SIZE);
  } else {
    window->text.clear();
  }
  c.state = source;
  c.requestNumber = number;
  if (!fits) {
    // Refused whole; the sender learns it at once from an empty answer.
    Log("Communication channel: a request text of " + std::string(bounded ? "" : "at least ") + std::to_string(n) +
        " characters does not fit the request buffer and was refused.");
    c.requestBinary = false;
    SimComPostResponse("", 0);
    return SIM_COM_NONE;
  }
  const size_t bytes = *length & 0x7FFFu;
  std::memset(out + bytes, 0, capacity - bytes);
  c.requestBinary = (*length & SIM_COM_BINARY) != 0;
  ShowRequest(out, *length);
  return source;
}

int SimComPostResponse(const char* answer, uint16_t length) {
  Channel& c = C();
  if (c.state == SIM_COM_NONE) return 0;
  size_t n = length & 0x7FFFu;
  if (n > SIM_COM_ANSWER_MAX) {
    Log("Communication channel: an answer of " + std::to_string(n) + " bytes was not published.");
    n = 0;
  }
  // The firmware marks every answer binary; a text request gets a text answer.
  const bool binary = (length & SIM_COM_BINARY) != 0 && c.requestBinary;
  const uint8_t* frame = reinterpret_cast<const uint8_t*>(answer);
  char text[1 + 2 * SIM_COM_ANSWER_MAX + 1];
  size_t textLength = 0;
  SimComEncodeText(frame, n, binary, text, sizeof text, &textLength);

  // The answer carries the number of its request: its number is cleared first and written
  // last, so that a tool reading the share meanwhile never sees a number with another text.
  auto toShare = [&](int s) {
    if (char* p = ShareText(s)) {
      SimComSetShareNumber(p, 0);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      std::memcpy(p, text, textLength + 1);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      SimComSetShareNumber(p, c.requestNumber);
    }
    if (c.events[s]) c.events[s]->set();
  };
  auto toWindow = [&](int w) {
    c.windows[w].text.assign(text, textLength);
    c.windows[w].number = c.requestNumber;
  };
  // An injected request (no way's) is answered only in the view.
  const SimComWay* way = SimComWayOf(c.state);
  if (way && way->share) toShare(way->response);
  if (way && !way->share) toWindow(way->response);
  if (c.responseView) c.responseView(SimComViewText(frame, static_cast<uint16_t>(n | (binary ? SIM_COM_BINARY : 0))));
  // Only the window way that asked is told: a client of another way, or of a share, would
  // otherwise read its own response window before its answer is there.
  if (way && !way->share && !c.notify[way->group].empty()) {
    host::IpcFrame note;
    note.message = SIM_COM_NOTIFY;
    note.wParam = c.port;
    note.lParam = static_cast<int32_t>(c.address);
    host::IpcPostFull(c.notify[way->group], note, kNotifyTimeoutMs);
  }
  c.state = SIM_COM_NONE;
  return 1;
}
