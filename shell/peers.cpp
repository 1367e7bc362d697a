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
#include <string_view>

#include "host/shared_block.h"
#include "shell/settings.h"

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
SimInstancePeers::~SimInstancePeers() { close(); }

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

SimInstancePeers& SimPeers() {
  static SimInstancePeers peers;
  return peers;
}

namespace {

int g_instanceMark = -1;        // this process's running mark, kept open to its end
std::string g_instanceFiles;     // the mark's files without their ending ("run", "gate")
constexpr int kGateWaitMs = 3000;
constexpr int kGateStepMs = 5;

int OpenLockFile(const std::string& path) {
  return path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
}

// The instances that meet here are those of one settings folder, whatever name prefix each
// runs under: the files carry the folder's identity (its device and inode, the same however
// its path is spelled), not a prefix. Empty without an endpoints' folder or a settings folder.
std::string InstanceFiles() {
  const std::string& folder = host::IpcFolder();
  struct stat st {};
  if (folder.empty() || ::stat(SimSettingsFolder().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  char key[48];
  std::snprintf(key, sizeof key, "%llx.%llx.", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return folder + "/Sim74Instances." + key;
}

std::string InstanceFile(const std::string& files, const char* what) { return files.empty() ? files : files + what; }

// Whether the locked file is still the one under its name (the last instance to end, or a
// start that clears what a crashed run left, removes it while holding it).
bool StillNamed(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

// The gate taken, or -1. Bounded: an instance stopped inside the gate must not hold every
// later start. `waitMs` 0: only when it is free now.
int TakeGate(const std::string& path, int waitMs) {
  for (int waited = 0;;) {
    const int gate = OpenLockFile(path);
    if (gate < 0) return -1;
    while (::flock(gate, LOCK_EX | LOCK_NB) != 0) {
      if (waited >= waitMs) {
        ::close(gate);
        return -1;
      }
      ::usleep(kGateStepMs * 1000);
      waited += kGateStepMs;
    }
    if (StillNamed(gate, path)) return gate;
    ::close(gate);  // removed meanwhile: the gate is the file under the name now
  }
}

// Removes the mark and the gate of a settings folder that no instance runs on (a run that was
// killed left them): under the gate, and only when nobody holds the mark.
void RemoveUnheldMark(const std::string& files) {
  const std::string mark = InstanceFile(files, "run"), gatePath = InstanceFile(files, "gate");
  const int gate = TakeGate(gatePath, 0);
  if (gate < 0) return;
  const int fd = ::open(mark.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(mark.c_str());
    ::unlink(gatePath.c_str());
  }
  if (fd >= 0) ::close(fd);
  ::close(gate);
}

// At a start: the marks that runs which have ended left, of any settings folder.
void RemoveMarksLeft(const std::string& own) {
  const std::string& folder = host::IpcFolder();
  if (folder.empty()) return;
  constexpr std::string_view kHead = "Sim74Instances.", kTail = ".run";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() <= kHead.size() + kTail.size() || name.compare(0, kHead.size(), kHead) != 0 ||
        name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
      continue;
    const std::string files = folder + "/" + name.substr(0, name.size() - (kTail.size() - 1));
    if (files != own) RemoveUnheldMark(files);
  }
}

}  // namespace

std::string SimInstanceMarkPath() { return InstanceFile(InstanceFiles(), "run"); }

SimInstanceGate::SimInstanceGate() {
  const std::string files = InstanceFiles();
  RemoveMarksLeft(files);
  gate_ = TakeGate(InstanceFile(files, "gate"), kGateWaitMs);
  // A process marks one settings folder (a test that starts instances on several folders one
  // after the other moves its mark along).
  if (g_instanceMark >= 0 && files != g_instanceFiles) SimInstanceMarkRelease();
  if (g_instanceMark < 0) {
    g_instanceMark = OpenLockFile(InstanceFile(files, "run"));
    g_instanceFiles = g_instanceMark >= 0 ? files : std::string();
    // Any end of the process through exit() is a clean end (a child forked after this, which
    // shares the lock, leaves the mark to its parent).
    static const pid_t markedBy = getpid();
    static const bool atEnd = std::atexit([] {
      if (getpid() == markedBy) SimInstanceMarkRelease();
    }) == 0;
    (void)atEnd;
  }
  if (g_instanceMark < 0) return;  // no folder to meet in: nobody else can be seen
  // Alone when the mark can be taken exclusively (this process's own shared lock converts);
  // then shared again, which others see. The gate keeps the change between the two unseen.
  othersRun_ = ::flock(g_instanceMark, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::flock(g_instanceMark, LOCK_SH);
}

SimInstanceGate::~SimInstanceGate() {
  if (gate_ >= 0) ::close(gate_);
}

void SimInstanceMarkRelease() {
  if (g_instanceMark < 0) return;
  const std::string mark = InstanceFile(g_instanceFiles, "run"), gatePath = InstanceFile(g_instanceFiles, "gate");
  const int gate = TakeGate(gatePath, kGateWaitMs);
  // The last one: nobody else holds the mark (a start waits at the gate meanwhile).
  if (::flock(g_instanceMark, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(mark.c_str());
    if (gate >= 0) ::unlink(gatePath.c_str());
  }
  ::close(g_instanceMark);
  g_instanceMark = -1;
  g_instanceFiles.clear();
  if (gate >= 0) ::close(gate);
}
