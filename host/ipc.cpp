#include "host/ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/byte_order.h"
#include "host/process.h"
#include "host/shared_block.h"

namespace host {

namespace {

constexpr int kBacklog = 16;
constexpr size_t kMaxPeers = 16;        // the oldest peer is dropped for a newer one
constexpr int kFramesPerServe = 64;     // per peer and call, so that one peer cannot hold the caller
constexpr size_t kPacketBytes = IPC_HEADER_BYTES + IPC_MAX_PAYLOAD;

uint32_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Milliseconds left until `deadline` (never negative).
int Left(uint32_t deadline) {
  const int32_t d = static_cast<int32_t>(deadline - NowMs());
  return d > 0 ? d : 0;
}

bool Address(const std::string& path, sockaddr_un* addr) {
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Waits for `events` on fd until the deadline; true when they came.
bool WaitFor(int fd, short events, uint32_t deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = poll(&p, 1, Left(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

void SleepMs(int ms) {
  timespec ts{0, ms * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Connects a new socket to path. Returns the descriptor, or -1 with *err set: ENOENT (no
// endpoint), ECONNREFUSED (a stale socket), ETIMEDOUT (busy until the deadline), or another.
int Connect(const std::string& path, int timeoutMs, int* err) {
  sockaddr_un addr;
  if (!Address(path, &addr)) {
    *err = ENAMETOOLONG;
    return -1;
  }
  const int fd = NewSocket();
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  const uint32_t deadline = NowMs() + static_cast<uint32_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    const int e = errno;
    if (e == EINTR) continue;
    if (e == EINPROGRESS) {
      int soErr = 0;
      socklen_t len = sizeof soErr;
      if (WaitFor(fd, POLLOUT, deadline) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) == 0 && soErr == 0)
        return fd;
      *err = soErr ? soErr : ETIMEDOUT;
    } else if (e == EAGAIN) {
      // The peer's backlog is full: it lives but is busy.
      if (Left(deadline) > 0) {
        SleepMs(1);
        continue;
      }
      *err = ETIMEDOUT;
    } else {
      *err = e;
    }
    ::close(fd);
    return -1;
  }
}

// Sends one frame on a connected socket before the deadline.
bool SendFrame(int fd, const IpcFrame& frame, uint32_t deadline) {
  if (frame.payload.size() > IPC_MAX_PAYLOAD) return false;
  uint8_t header[IPC_HEADER_BYTES];
  IpcEncodeHeader(frame, header);
  iovec iov[2] = {{header, sizeof header}, {const_cast<char*>(frame.payload.data()), frame.payload.size()}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = frame.payload.empty() ? 1 : 2;
  for (;;) {
    if (sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || !WaitFor(fd, POLLOUT, deadline)) return false;
  }
}

// Why `dir` cannot be this user's folder of endpoints ("" when it can, or is not there yet);
// one of ours that is open to others is closed again, so that nobody else can reach the
// endpoints.
std::string FolderFault(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0)
    return errno == ENOENT ? std::string() : "\"" + dir + "\" cannot be looked at: " + std::strerror(errno);
  const std::string remove = ": remove it, and the folder is made there at the next start";
  if (S_ISLNK(st.st_mode)) return "\"" + dir + "\" is a link, not a folder" + remove;
  if (!S_ISDIR(st.st_mode)) return "\"" + dir + "\" is not a folder" + remove;
  if (st.st_uid != getuid())
    return "\"" + dir + "\" belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
    return "\"" + dir + "\" is open to other users and cannot be closed: " + std::strerror(errno);
  return {};
}

bool OwnFolder(const std::string& dir) { return FolderFault(dir).empty() && access(dir.c_str(), F_OK) == 0; }

// Where the folder of the endpoints is, and why it cannot be had ("" when it can). It is
// looked at once; it is made only when something is made in it (IpcMakeInFolder), so that a
// program that only looks for others' endpoints leaves no folder behind.
struct Folder {
  std::string path;
  std::string fault;
};

const Folder& TheFolder() {
  static const Folder folder = [] {
    Folder f;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (run && *run && stat(run, &st) == 0 && S_ISDIR(st.st_mode)) {
      f.path = std::string(run) + "/sim74_2";
    } else {
      const char* tmp = std::getenv("TMPDIR");
      f.path = std::string(tmp && *tmp ? tmp : "/tmp") + "/sim74_2-" + std::to_string(getuid());
    }
    f.fault = FolderFault(f.path);
    return f;
  }();
  return folder;
}

// True when a live endpoint answers at the path; a stale socket there is removed.
bool SocketInUse(const std::string& path) {
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISSOCK(st.st_mode)) return true;  // not ours to remove
  int err = 0;
  const int fd = Connect(path, 0, &err);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (err == ECONNREFUSED) {
    unlink(path.c_str());  // nobody listens: its process has gone
    return false;
  }
  return err != ENOENT;
}

}  // namespace

const std::string& IpcFolder() {
  static const std::string usable = TheFolder().fault.empty() ? TheFolder().path : std::string();
  return usable;
}

const std::string& IpcFolderFault() { return TheFolder().fault; }

bool IpcMakeInFolder(const std::function<bool()>& make) {
  const std::string& folder = IpcFolder();
  if (folder.empty()) {
    errno = ENOENT;
    return false;
  }
  // A few rounds: each finds the folder gone only when a program ended in between. The folder
  // is made where it is not, and is this user's before anything is made in it.
  constexpr int kRounds = 8;
  for (int round = 1;; ++round) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (!OwnFolder(folder)) {
      errno = EACCES;
      return false;
    }
    if (make()) return true;
    if (errno != ENOENT || round == kRounds) return false;
  }
}

void IpcRemoveFolderIfEmpty() {
  const std::string& folder = IpcFolder();
  if (!folder.empty()) rmdir(folder.c_str());  // refused while anything is in it
}

std::string IpcPathOf(const std::string& fullName) {
  const std::string& folder = IpcFolder();
  if (folder.empty() || fullName.empty() || fullName.find('/') != std::string::npos) return {};
  std::string path = folder + "/" + fullName;
  return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : std::string();
}

bool IpcNamePrefixFits(const std::string& prefix, std::string* why) {
  const std::string named = "the name prefix \"" + prefix + "\" cannot be used: ";
  if (prefix.find('/') != std::string::npos) {
    if (why) *why = named + "a prefix may not hold \"/\" (the shared names are file names)";
    return false;
  }
  // A semaphore's name is "sem." and the name in the shared-memory folder (255 bytes a name).
  constexpr size_t kSharedMax = 255 - 4 - IPC_LONGEST_SHARED_NAME;
  if (prefix.size() > kSharedMax) {
    if (why)
      *why = named + "it has " + std::to_string(prefix.size()) + " characters, and a prefix may have at most " +
             std::to_string(kSharedMax) + " (every shared block's name must fit 251 bytes)";
    return false;
  }
  const std::string& folder = IpcFolder();
  const size_t socketMax = sizeof(sockaddr_un{}.sun_path) - 1;
  const size_t room = socketMax > folder.size() + 1 + IPC_LONGEST_NAME ? socketMax - folder.size() - 1 - IPC_LONGEST_NAME : 0;
  if (!folder.empty() && prefix.size() > room) {
    if (why)
      *why = named + "it has " + std::to_string(prefix.size()) + " characters, and a prefix may have at most " +
             std::to_string(room) + " here (every endpoint in \"" + folder + "\" must fit a socket path of " +
             std::to_string(socketMax) + " bytes)";
    return false;
  }
  return true;
}

void IpcEncodeHeader(const IpcFrame& frame, uint8_t out[IPC_HEADER_BYTES]) {
  FW_PutU32(out, frame.message);
  FW_PutU32(out + 4, frame.wParam);
  FW_PutU32(out + 8, static_cast<uint32_t>(frame.lParam));
}

bool IpcDecode(const uint8_t* bytes, size_t n, IpcFrame* frame) {
  if (n < IPC_HEADER_BYTES || n - IPC_HEADER_BYTES > IPC_MAX_PAYLOAD) return false;
  frame->message = FW_GetU32(bytes);
  frame->wParam = FW_GetU32(bytes + 4);
  frame->lParam = static_cast<int32_t>(FW_GetU32(bytes + 8));
  frame->payload.assign(reinterpret_cast<const char*>(bytes) + IPC_HEADER_BYTES, n - IPC_HEADER_BYTES);
  return true;
}

// --- Endpoint ------------------------------------------------------------------------------

namespace {

// The name under which an endpoint is bound until it listens: its maker's process id and
// start, so that what a maker killed meanwhile leaves is known for its own (hexadecimal, to
// fit the room of a name).
constexpr char kStarting[] = ".new.";
std::string StartingName() {
  // Read at each call: a forked child is a process of its own.
  const unsigned long long started = ProcessStartTicks(getpid());
  static std::atomic<unsigned> serial{0};
  char name[64];
  std::snprintf(name, sizeof name, "%s%lx.%llx.%x", kStarting, static_cast<unsigned long>(getpid()), started,
                serial++);
  return name;
}

}  // namespace

bool IpcEndpoint::InUse(const std::string& name) { return SocketInUse(IpcPathOf(SharedNamePrefix() + name)); }

void IpcRemoveStaleFull(const std::string& start) {
  const std::string& folder = IpcFolder();
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names, starting;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, start.size(), start) == 0) names.push_back(name);
    if (name.compare(0, sizeof kStarting - 1, kStarting) == 0) starting.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) SocketInUse(IpcPathOf(name));
  // An endpoint whose maker was killed before it had its name: gone with its maker.
  for (const std::string& name : starting) {
    unsigned long pid = 0;
    unsigned long long ticks = 0;
    if (std::sscanf(name.c_str() + sizeof kStarting - 1, "%lx.%llx.", &pid, &ticks) == 2 &&
        StateOfProcess(static_cast<pid_t>(pid), ticks) == ProcessState::kGone)
      unlink((folder + "/" + name).c_str());
  }
}

std::unique_ptr<IpcEndpoint> IpcEndpoint::Create(const std::string& name, IpcHandler handler,
                                                 std::string* error) {
  const std::string full = SharedNamePrefix() + name;
  const std::string path = IpcPathOf(full);
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return nullptr;
  };
  if (path.empty()) {
    const std::string where = "no place for the endpoint \"" + full + "\": ";
    if (!IpcFolderFault().empty()) return fail(where + IpcFolderFault());
    if (full.find('/') != std::string::npos) return fail(where + "a name may not hold \"/\"");
    return fail(where + "its path in \"" + IpcFolder() + "\" is longer than a socket's " +
                std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " bytes");
  }
  if (InUse(name)) return fail("endpoint \"" + path + "\" is in use");
  std::unique_ptr<IpcEndpoint> e(new IpcEndpoint);
  e->name_ = name;
  e->full_ = full;
  e->path_ = path;
  e->handler_ = std::move(handler);
  e->creatorPid_ = static_cast<int>(getpid());
  // The socket is bound under a name of its own and takes its name only once it listens: a
  // socket that refuses a connection is a gone program's, which the sweeps of stale endpoints
  // remove, and one bound at its name before it listens would refuse them for that moment.
  const std::string starting = IpcFolder() + "/" + StartingName();
  sockaddr_un startingAddr;
  const bool fits = Address(starting, &startingAddr);
  if (!fits) errno = ENAMETOOLONG;
  e->listener_ = fits ? NewSocket() : -1;
  if (e->listener_ < 0 || !IpcMakeInFolder([&] {
        unlink(starting.c_str());  // a name of this process's id that a killed one left
        return bind(e->listener_, reinterpret_cast<const sockaddr*>(&startingAddr), sizeof startingAddr) == 0;
      })) {
    const std::string why = std::strerror(errno);
    e->path_.clear();  // not ours: nothing to remove
    return fail("cannot create endpoint \"" + path + "\": " + why);
  }
  chmod(starting.c_str(), 0600);
  e->epoll_ = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = e->listener_;
  if (listen(e->listener_, kBacklog) != 0 || e->epoll_ < 0 ||
      epoll_ctl(e->epoll_, EPOLL_CTL_ADD, e->listener_, &ev) != 0) {
    const std::string why = std::strerror(errno);
    unlink(starting.c_str());
    e->path_.clear();
    return fail("cannot listen at \"" + path + "\": " + why);
  }
  // Named without replacing what another program made there meanwhile.
  int named = ::renameat2(AT_FDCWD, starting.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (named != 0 && (errno == EINVAL || errno == ENOSYS)) {
    named = ::link(starting.c_str(), path.c_str());
    if (named == 0) unlink(starting.c_str());
  }
  if (named != 0) {
    const int why = errno;
    unlink(starting.c_str());
    e->path_.clear();
    // Something there already: told as a bind at the name would tell it.
    return fail("cannot create endpoint \"" + path + "\": " + std::strerror(why == EEXIST ? EADDRINUSE : why));
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) e->inode_ = static_cast<unsigned long>(st.st_ino);
  return e;
}

IpcEndpoint::~IpcEndpoint() {
  for (int fd : peers_) ::close(fd);
  if (listener_ >= 0) ::close(listener_);
  if (epoll_ >= 0) ::close(epoll_);
  // Only the creating process removes the name, and only while it is still its own socket.
  struct stat st {};
  if (!path_.empty() && creatorPid_ == static_cast<int>(getpid()) && lstat(path_.c_str(), &st) == 0 &&
      static_cast<unsigned long>(st.st_ino) == inode_)
    unlink(path_.c_str());
}

// Takes every waiting peer and answers what it has sent already.
int IpcEndpoint::accept() {
  int served = 0;
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return served;
    }
    if (peers_.size() >= kMaxPeers) dropIdlest();
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      ::close(fd);
      continue;
    }
    peers_.push_back(fd);
    active_.push_back(++activity_);
    served += answerAll(fd);
  }
}

void IpcEndpoint::drop(size_t i) {
  epoll_ctl(epoll_, EPOLL_CTL_DEL, peers_[i], nullptr);
  ::close(peers_[i]);
  peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
  active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Makes room for a new peer: the one that has been quiet longest goes (peers that connect and
// send nothing must not push out one whose frame is on its way), after what it has sent
// already is answered.
void IpcEndpoint::dropIdlest() {
  size_t idlest = 0;
  for (size_t i = 1; i < peers_.size(); ++i)
    if (active_[i] < active_[idlest]) idlest = i;
  const int fd = peers_[idlest];
  const size_t before = peers_.size();
  answerAll(fd);
  if (peers_.size() == before) {
    for (size_t i = 0; i < peers_.size(); ++i) {
      if (peers_[i] == fd) {
        drop(i);
        break;
      }
    }
  }
}

// Answers the next frame of a peer: 1 answered, 0 nothing waits, -1 the peer is gone.
int IpcEndpoint::answer(int fd) {
  static thread_local std::vector<uint8_t> packet(kPacketBytes);
  ssize_t n;
  do {
    n = recv(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return -1;
  if (n < 0) return errno == EAGAIN ? 0 : -1;
  IpcFrame in, out;
  // A frame too short or too long is refused: its sender gets 0 and need not wait.
  if (static_cast<size_t>(n) <= packet.size() && IpcDecode(packet.data(), static_cast<size_t>(n), &in)) {
    out.message = in.message;
    if (handler_) out.lParam = handler_(in, &out.payload);
    if (out.payload.size() > IPC_MAX_PAYLOAD) {  // never cut: a reply too long is none
      out.payload.clear();
      out.lParam = 0;
    }
  } else if (n >= 4) {
    out.message = FW_GetU32(packet.data());
  }
  // A posted frame's sender has gone already; the next read finds that out.
  SendFrame(fd, out, NowMs());
  return 1;
}

// Answers the frames a peer has sent (a bounded number); a peer that has gone is dropped.
int IpcEndpoint::answerAll(int fd) {
  int served = 0;
  for (int k = 0; k < kFramesPerServe; ++k) {
    const int r = answer(fd);
    if (r > 0) {
      ++served;
      for (size_t j = 0; j < peers_.size(); ++j)
        if (peers_[j] == fd) active_[j] = ++activity_;
      continue;
    }
    if (r < 0) {
      for (size_t j = 0; j < peers_.size(); ++j) {
        if (peers_[j] == fd) {
          drop(j);
          break;
        }
      }
    }
    break;
  }
  return served;
}

int IpcEndpoint::serve(int waitMs) {
  const uint32_t deadline = NowMs() + static_cast<uint32_t>(waitMs > 0 ? waitMs : 0);
  epoll_event events[kMaxPeers + 1];
  int served = 0;
  do {
    const int ready = epoll_wait(epoll_, events, static_cast<int>(kMaxPeers + 1), Left(deadline));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < ready; ++i) {
      const int fd = events[i].data.fd;
      served += fd == listener_ ? accept() : answerAll(fd);
    }
  } while (served == 0 && Left(deadline) > 0);
  return served;
}

// --- Connection ----------------------------------------------------------------------------

std::unique_ptr<IpcConnection> IpcConnection::OpenFull(const std::string& fullName, int timeoutMs,
                                                       std::string* error) {
  const std::string path = IpcPathOf(fullName);
  int err = ENOENT;
  const int fd = path.empty() ? -1 : Connect(path, timeoutMs, &err);
  if (fd < 0) {
    if (error) *error = "no endpoint \"" + fullName + "\": " + std::strerror(err);
    return nullptr;
  }
  std::unique_ptr<IpcConnection> c(new IpcConnection);
  c->fd_ = fd;
  c->timeoutMs_ = timeoutMs;
  c->buffer_.resize(kPacketBytes);
  return c;
}

std::unique_ptr<IpcConnection> IpcConnection::Open(const std::string& name, int timeoutMs, std::string* error) {
  return OpenFull(SharedNamePrefix() + name, timeoutMs, error);
}

IpcConnection::~IpcConnection() { close(); }

void IpcConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int32_t IpcConnection::send(const IpcFrame& frame, std::string* reply) {
  if (reply) reply->clear();
  return put(frame) ? this->reply(frame.message, reply) : 0;
}

bool IpcConnection::put(const IpcFrame& frame) {
  if (fd_ < 0) return false;
  deadline_ = NowMs() + static_cast<uint32_t>(timeoutMs_ > 0 ? timeoutMs_ : 0);
  if (SendFrame(fd_, frame, deadline_)) return true;
  close();
  return false;
}

int32_t IpcConnection::reply(uint32_t message, std::string* reply) {
  if (reply) reply->clear();
  if (fd_ < 0) return 0;
  for (;;) {
    if (!WaitFor(fd_, POLLIN, deadline_)) break;
    const ssize_t n = recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    IpcFrame in;
    if (n <= 0 || static_cast<size_t>(n) > buffer_.size() || !IpcDecode(buffer_.data(), static_cast<size_t>(n), &in) ||
        in.message != message)
      break;
    if (reply) *reply = std::move(in.payload);
    return in.lParam;
  }
  // Dead, refused or silent: a late reply must never be taken for the answer to a later call.
  close();
  return 0;
}

int32_t IpcSendFull(const std::string& fullName, const IpcFrame& frame, std::string* reply, int timeoutMs) {
  if (reply) reply->clear();
  std::unique_ptr<IpcConnection> c = IpcConnection::OpenFull(fullName, timeoutMs, nullptr);
  return c ? c->send(frame, reply) : 0;
}

bool IpcPostFull(const std::string& fullName, const IpcFrame& frame, int timeoutMs) {
  const std::string path = IpcPathOf(fullName);
  int err = 0;
  const int fd = path.empty() ? -1 : Connect(path, timeoutMs, &err);
  if (fd < 0) return false;
  const bool sent = SendFrame(fd, frame, NowMs() + static_cast<uint32_t>(timeoutMs > 0 ? timeoutMs : 0));
  ::close(fd);
  return sent;
}

bool IpcExistsFull(const std::string& fullName) {
  const std::string path = IpcPathOf(fullName);
  int err = 0;
  const int fd = path.empty() ? -1 : Connect(path, 0, &err);
  if (fd >= 0) ::close(fd);
  return fd >= 0 || err == ETIMEDOUT;
}

}  // namespace host
