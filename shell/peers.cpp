#include "shell/peers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/shared_block.h"
#include "shell/settings.h"
#include "simlayer/SIM.h"

namespace {

constexpr size_t kInboxLimit = 256;  // frames waiting for the UI thread; more are dropped
constexpr int kServeWaitMs = 50;     // how soon the endpoint's thread sees the stop flag

}  // namespace

uint32_t SimRegisterMessage(const char* name) {
  // FNV-1a over the name, folded into the registered-message range.
  uint32_t h = 2166136261u;
  for (const char* p = name ? name : ""; *p; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
  return 0xC000u + (h & 0x3FFFu);
}

SimInstancePeers::SimInstancePeers() = default;
SimInstancePeers::~SimInstancePeers() {
  close();
  releaseMark();
}

std::string SimInstancePeers::nameOf(SimWindowId window) {
  return std::string(SIM_HIDDEN_WINDOW_NAME) + "." + std::to_string(window);
}

bool SimInstancePeers::open(SimWindowId self, std::string* error) {
  close();
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_[0] = wake_[1] = -1;
    if (error) *error = std::string("no pipe: ") + std::strerror(errno);
    return false;
  }
  endpoint_ = host::IpcEndpoint::Create(
      nameOf(self), [this](const host::IpcFrame& f, std::string*) { return answer(f); }, error);
  if (!endpoint_) {
    close();
    return false;
  }
  self_ = self;
  stop_ = false;
  thread_ = std::thread([this] {
    while (!stop_) endpoint_->serve(kServeWaitMs);
  });
  broadcast(SimRegisterMessage(SIM_WMR_NEW), 0);
  return true;
}

void SimInstancePeers::close() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  endpoint_.reset();
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  inbox_.clear();
}

// On the endpoint's thread: the probe is answered at once, everything else waits for the UI
// thread.
int32_t SimInstancePeers::answer(const host::IpcFrame& frame) {
  if (frame.message == SIM_WM_NULL) return 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inbox_.size() >= kInboxLimit) return 0;
    inbox_.push_back(frame);
  }
  const char c = 1;
  const ssize_t n = write(wake_[1], &c, 1);  // a full pipe is awake already
  (void)n;
  return 1;
}

int SimInstancePeers::serve() {
  if (wake_[0] < 0) return 0;
  char buf[64];
  while (read(wake_[0], buf, sizeof buf) > 0) {
  }
  std::deque<host::IpcFrame> frames;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames.swap(inbox_);
  }
  for (const host::IpcFrame& f : frames) handle(f);
  return static_cast<int>(frames.size());
}

void SimInstancePeers::handle(const host::IpcFrame& frame) {
  if (frame.message == SIM_WM_COPYDATA) {
    if (frame.payload.size() == SIM_COPY_DATA_SIZE)
      std::memcpy(copyData_.data(), frame.payload.data(), SIM_COPY_DATA_SIZE);
    else
      copyData_.fill(0);
  } else if (frame.message == SimRegisterMessage(SIM_WMR_NEW)) {
    broadcast(SimRegisterMessage(SIM_WMR_NOTIFY), self_);
  } else if (frame.message == SimRegisterMessage(SIM_WMR_NOTIFY)) {
    if (frame.wParam != self_) addPeer(frame.wParam);
  }
}

bool SimInstancePeers::isWindow(SimWindowId window) const {
  if (window == 0) return false;
  host::IpcFrame probe;
  probe.message = SIM_WM_NULL;
  return host::IpcSendFull(host::SharedNamePrefix() + nameOf(window), probe, nullptr, timeoutMs_) == 1;
}

void SimInstancePeers::addPeer(SimWindowId window) {
  int candidate = -1;  // whether the new window answers: asked once, when first needed
  for (SimWindowId& entry : peers_) {
    if (entry != 0 && isWindow(entry)) continue;
    entry = 0;
    if (candidate < 0) candidate = isWindow(window) ? 1 : 0;
    if (candidate == 1 && std::find(peers_.begin(), peers_.end(), window) == peers_.end()) {
      entry = window;
      return;
    }
  }
}

int SimInstancePeers::broadcast(uint32_t message, uint32_t wParam) {
  const std::string& folder = host::IpcFolder();
  if (folder.empty()) return 0;
  const std::string prefix = host::SharedNamePrefix() + SIM_HIDDEN_WINDOW_NAME + ".";
  host::IpcFrame frame;
  frame.message = message;
  frame.wParam = wParam;
  int reached = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    SimWindowId id = 0;
    const char* digits = name.c_str() + prefix.size();
    const char* end = name.c_str() + name.size();
    const auto [ptr, err] = std::from_chars(digits, end, id);
    if (err != std::errc() || ptr != end || id == 0 || id == self_) continue;
    if (host::IpcPostFull(name, frame, timeoutMs_))
      ++reached;
    else
      host::IpcEndpoint::InUse(name.substr(host::SharedNamePrefix().size()));  // removes a dead one's name
  }
  return reached;
}

int SimInstancePeers::holdMark(const std::string& folder) {
  if (mark_ >= 0 && folder != markFolder_) releaseMark();
  if (mark_ < 0 && !folder.empty()) {
    mark_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    markFolder_ = mark_ >= 0 ? folder : std::string();
  }
  return mark_;
}

void SimInstancePeers::releaseMark() {
  if (mark_ < 0) return;
  ::close(mark_);
  mark_ = -1;
  markFolder_.clear();
}

SimInstancePeers& SimPeers() {
  static SimInstancePeers peers;
  return peers;
}

namespace {

constexpr int kGateStepMs = 5;

// The folder whose shared lock marks the running instances of a settings folder: the one it
// lies in ("Orvant Tools", which holds nothing else of the program's). Not the settings folder
// itself, whose lock the settings file's writes take in turns (host/ini_file.h).
std::string MarkedFolder() {
  const std::string settings = SimSettingsFolder();
  const size_t slash = settings.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : settings.substr(0, slash);
}

// The gate of the marked folder: a file in the endpoints' folder named after the folder's
// identity (its device and inode, the same whatever name prefix an instance runs under and
// however the path is spelled), there only while a start holds it. Empty without either.
std::string GatePath(int marked) {
  const std::string& folder = host::IpcFolder();
  struct stat st {};
  if (folder.empty() || marked < 0 || ::fstat(marked, &st) != 0) return {};
  char name[64];
  std::snprintf(name, sizeof name, "/Sim74Instances.%llx.%llx.gate", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return folder + name;
}

// The gate taken (its file's descriptor), or -1. Bounded: an instance stopped inside the gate
// must not hold every later start. A gate file removed or replaced while this start waited
// for its lock is no gate any more: the one under the name is taken.
int TakeGate(const std::string& path, int waitMs) {
  if (path.empty()) return -1;
  for (int waited = 0;;) {
    int gate = -1;
    host::IpcMakeInFolder([&] {
      gate = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      return gate >= 0;
    });
    if (gate < 0) return -1;
    while (::flock(gate, LOCK_EX | LOCK_NB) != 0) {
      if (waited >= waitMs) {
        ::close(gate);
        return -1;
      }
      ::usleep(kGateStepMs * 1000);
      waited += kGateStepMs;
    }
    struct stat held {}, named {};
    if (::fstat(gate, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
      return gate;
    ::close(gate);
  }
}

}  // namespace

std::string SimInstanceMarkPath() { return MarkedFolder(); }

std::string SimInstanceGatePath() {
  const int marked = ::open(MarkedFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string path = GatePath(marked);
  if (marked >= 0) ::close(marked);
  return path;
}

SimInstanceGate::SimInstanceGate() {
  SimInstancePeers& peers = SimPeers();
  const int mark = peers.holdMark(MarkedFolder());
  if (mark < 0) return;  // no folder to meet in: nobody else can be seen
  gatePath_ = GatePath(mark);
  gate_ = TakeGate(gatePath_, peers.gateWaitMs());
  // Alone when the mark can be taken exclusively (this process's own shared lock converts);
  // then shared again, which others see. The gate keeps the change between the two unseen:
  // without it another start may be between the two, so others are taken to run.
  othersRun_ = gate_ < 0 || ::flock(mark, LOCK_EX | LOCK_NB) != 0;
  int marked;
  while ((marked = ::flock(mark, LOCK_SH)) != 0 && errno == EINTR) {
  }
  if (marked != 0) {
    // Unmarked, this run could be taken for a crashed one by the next start.
    const int why = errno;
    const std::string text = "This instance cannot mark itself as running on " + peers.markFolder() + ": " +
                             std::strerror(why) + "; a start beside it may reset the settings.";
    SIM_LogError(text.c_str());
  }
}

SimInstanceGate::~SimInstanceGate() {
  if (gate_ < 0) return;
  // Nothing is left of the gate; a start that waits for it takes the file made anew.
  ::unlink(gatePath_.c_str());
  ::close(gate_);
}

