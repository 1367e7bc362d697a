#include "shell/com_channel.h"

#include <sys/epoll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
static_assert(SIM_COM_INJECTED < COM_PC_WAYS, "every way of the channel needs a context of its own");

namespace {

// The hidden windows and the shares with their events, in a fixed order.
enum Window { kMainRequest, kMainResponse, kPortRequest, kPortResponse, kAddressRequest, kAddressResponse, kWindows };
enum Share { kPortRequestShare, kPortResponseShare, kAddressRequestShare, kAddressResponseShare, kShares };
// The main pair (windows 0, 1), the port's (windows 2, 3, shares 0, 1) and the address's
// (windows 4, 5, shares 2, 3) names, opened and closed together.
enum Group { kMainGroup, kPortGroup, kAddressGroup, kGroups };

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
      c.notify[window / 2] = f.payload;
      return f.payload.empty() ? 0 : 1;
    case SIM_COM_CLIENT_REQUEST:   // 16-bit clients do not exist here
    case SIM_COM_CLIENT_RESPONSE:
    default:
      return 0;
  }
}

// The tools' turn record of a request way served here (com_text.h): removed when the way is
// made (what a run that was killed left, or tools that found no simulator) and when it closes.
void RemoveTurns(Window w) {
  const auto& endpoint = C().windows[w].endpoint;
  if (w % 2 != 0 || !endpoint) return;
  const std::string path = SimComWindowTurnPath(endpoint->fullName());
  if (!path.empty()) unlink(path.c_str());
}
void RemoveTurns(Share s) {
  const auto& share = C().shares[s];
  if (s % 2 == 0 && share && share->owner()) shm_unlink(SimComShareTurnPath(share->fullName()).c_str());
}

void MakeWindow(Window w, const std::string& name, int* failures) {
  Channel& c = C();
  std::string error;
  c.windows[w].endpoint = host::IpcEndpoint::Create(
      name, [w](const host::IpcFrame& f, std::string* reply) { return WindowProc(w, f, reply); }, &error);
  if (!c.windows[w].endpoint) {
    Failed(error, failures);
    return;
  }
  RemoveTurns(w);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u32 = static_cast<uint32_t>(w);
  epoll_ctl(c.hub, EPOLL_CTL_ADD, c.windows[w].endpoint->fd(), &ev);
}

void MakeShare(Share s, bool response, const char* way, unsigned number, int* failures) {
  Channel& c = C();
  std::string error;
  c.shares[s] = host::SharedBlock::Create(SimComChannelName("Share", response, way, number), SIM_COM_SHARE_SIZE, 0,
                                          &error);
  if (!c.shares[s]) {
    Failed(error, failures);
  }
  RemoveTurns(s);
  c.events[s] = host::NamedEvent::Create(SimComChannelName("Event", response, way, number), &error);
  if (!c.events[s]) {
    Failed(error, failures);
  }
}

char* ShareText(Share s) {
  const auto& b = C().shares[s];
  return b ? static_cast<char*>(b->data()) : nullptr;
}

// Ends the take of a share's request: its text cleared (`bytes` of it), then its number's
// word, last, which lets a tool write the next request (com_text.h).
void EndShareTake(Share s, size_t bytes) {
  char* text = ShareText(s);
  std::memset(text, 0, bytes);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  SimComSetShareNumber(text, 0);
}

// Takes a share way's event and claims the request in the share (com_text.h), with its number:
// false when nothing waits there. An event without a request to take (its tool is writing one
// or withdrew it, or the event was set twice) hands nothing in; so does one without its share
// (the share's name was in use).
bool TakeShareRequest(Share s, uint32_t* number) {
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
  for (int w = 2 * g; w < 2 * g + 2; ++w)
    if (!c.windows[w].endpoint) return false;
  if (g == kMainGroup) return true;
  for (int i = 2 * (g - 1); i < 2 * g; ++i)
    if (!c.shares[i] || !c.events[i]) return false;
  return true;
}

int GroupOf(int source) {
  switch (source) {
    case SIM_COM_MAIN_WINDOW:
      return kMainGroup;
    case SIM_COM_PORT_WINDOW:
    case SIM_COM_PORT_SHARE:
      return kPortGroup;
    case SIM_COM_ADDRESS_WINDOW:
    case SIM_COM_ADDRESS_SHARE:
      return kAddressGroup;
    default:
      return -1;
  }
}

void CloseGroup(int g) {
  Channel& c = C();
  RemoveTurns(static_cast<Window>(2 * g));
  if (g != kMainGroup) RemoveTurns(static_cast<Share>(2 * (g - 1)));
  for (int w = 2 * g; w < 2 * g + 2; ++w) {
    c.windows[w].endpoint.reset();  // its descriptors leave the hub as they close
    c.windows[w].text.clear();
    c.windows[w].number = 0;
  }
  if (g != kMainGroup) {
    for (int i = 2 * (g - 1); i < 2 * g; ++i) {
      c.shares[i].reset();
      c.events[i].reset();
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
  char number[16];
  std::snprintf(number, sizeof number, "%02u", port);
  const std::string portKey = std::string("Com") + number;
  std::snprintf(number, sizeof number, "%02u", address);
  const std::string keys[kGroups] = {mainName, portKey, address == 0 ? std::string() : std::string("Adr") + number};
  int failures = 0;
  c.openFailures.clear();
  for (int g = 0; g < kGroups; ++g) {
    // A group whose names stay is kept whole, with the texts and answers it holds.
    if (!keys[g].empty() && c.keys[g] == keys[g] && Complete(g)) continue;
    CloseGroup(g);
    if (keys[g].empty()) continue;
    c.keys[g] = keys[g];
    const Window first = static_cast<Window>(2 * g);
    if (g == kMainGroup) {
      MakeWindow(first, mainName, &failures);
      MakeWindow(static_cast<Window>(first + 1), SimComResponseName(mainName), &failures);
      continue;
    }
    const char* way = g == kPortGroup ? "Com" : "Adr";
    const unsigned n = g == kPortGroup ? port : address;
    const Share share = static_cast<Share>(2 * (g - 1));
    MakeWindow(first, SimComChannelName("Class", false, way, n), &failures);
    MakeWindow(static_cast<Window>(first + 1), SimComChannelName("Class", true, way, n), &failures);
    MakeShare(share, false, way, n, &failures);
    MakeShare(static_cast<Share>(share + 1), true, way, n, &failures);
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
  const int g = GroupOf(c.state);
  if (c.state == SIM_COM_PORT_SHARE || c.state == SIM_COM_ADDRESS_SHARE) {
    if (const auto& share = c.shares[2 * (g - 1)]) mark.takenWay = share->fullName();
  } else if (g >= 0) {
    if (const auto& window = c.windows[2 * g].endpoint) mark.takenWay = window->fullName();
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
  const bool own = mark.pid == static_cast<long>(getpid()) && mark.started == startOf(getpid());
  if (own || !SimComRestartMarkLive(mark, startOf)) unlink(SimComRestartMarkPath().c_str());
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

  // The first way that has something wins, in the order the events, then the window texts.
  // The order starts after the way served last, so that a busy way cannot keep the others
  // waiting: with nothing served before, the port's share comes first.
  struct Way {
    SimComSource source;
    Share share;     // kShares: a window way
    Window window;
  };
  static const Way kWays[] = {{SIM_COM_PORT_SHARE, kPortRequestShare, kWindows},
                              {SIM_COM_ADDRESS_SHARE, kAddressRequestShare, kWindows},
                              {SIM_COM_MAIN_WINDOW, kShares, kMainRequest},
                              {SIM_COM_PORT_WINDOW, kShares, kPortRequest},
                              {SIM_COM_ADDRESS_WINDOW, kShares, kAddressRequest}};
  constexpr int kWayCount = static_cast<int>(sizeof kWays / sizeof kWays[0]);
  SimComSource source = SIM_COM_NONE;
  const char* text = nullptr;
  size_t n = 0;
  Share share = kShares;
  HiddenWindow* window = nullptr;
  uint32_t number = 0;
  for (int i = 0; i < kWayCount && source == SIM_COM_NONE; ++i) {
    const int k = (c.nextWay + i) % kWayCount;
    const Way& way = kWays[k];
    const bool waiting = way.share != kShares ? TakeShareRequest(way.share, &number)
                                              : !c.windows[way.window].text.empty();
    if (!waiting) continue;
    source = way.source;
    if (way.share != kShares)
      share = way.share;
    else
      window = &c.windows[way.window];
    c.nextWay = (k + 1) % kWayCount;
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
  auto toShare = [&](Share s) {
    if (char* p = ShareText(s)) {
      SimComSetShareNumber(p, 0);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      std::memcpy(p, text, textLength + 1);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      SimComSetShareNumber(p, c.requestNumber);
    }
    if (c.events[s]) c.events[s]->set();
  };
  auto toWindow = [&](Window w) {
    c.windows[w].text.assign(text, textLength);
    c.windows[w].number = c.requestNumber;
  };
  switch (c.state) {
    case SIM_COM_MAIN_WINDOW:
      toWindow(kMainResponse);
      break;
    case SIM_COM_PORT_WINDOW:
      toWindow(kPortResponse);
      break;
    case SIM_COM_PORT_SHARE:
      toShare(kPortResponseShare);
      break;
    case SIM_COM_ADDRESS_WINDOW:
      toWindow(kAddressResponse);
      break;
    case SIM_COM_ADDRESS_SHARE:
      toShare(kAddressResponseShare);
      break;
    default:  // an injected request is answered only in the view
      break;
  }
  if (c.responseView) c.responseView(SimComViewText(frame, static_cast<uint16_t>(n | (binary ? SIM_COM_BINARY : 0))));
  // Only the window way that asked is told: a client of another way, or of a share, would
  // otherwise read its own response window before its answer is there.
  const bool byWindow =
      c.state == SIM_COM_MAIN_WINDOW || c.state == SIM_COM_PORT_WINDOW || c.state == SIM_COM_ADDRESS_WINDOW;
  const int group = GroupOf(c.state);
  if (byWindow && !c.notify[group].empty()) {
    host::IpcFrame note;
    note.message = SIM_COM_NOTIFY;
    note.wParam = c.port;
    note.lParam = static_cast<int32_t>(c.address);
    host::IpcPostFull(c.notify[group], note, kNotifyTimeoutMs);
  }
  c.state = SIM_COM_NONE;
  return 1;
}
