#include "host/shared_block.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>


namespace host {

namespace {

constexpr size_t kPage = 4096;
constexpr uint32_t kOwnerMagic = 0x4F574E52;  // "RNWO"
constexpr int kMakeAttempts = 3;
constexpr size_t kCallersBytes = static_cast<size_t>(-1);  // all bytes of a block before its owner page
constexpr const char* kSharedFolder = "/dev/shm";  // where the system keeps the blocks' names

// Behind the caller's bytes: the maker's process id, as every version of the programs has
// written it (and as others may read it); a block is judged by its maker's lock, not by it.
struct OwnerRecord {
  uint32_t magic;
  uint32_t pid;
};

std::string& Prefix() {
  static std::string prefix;
  return prefix;
}

std::string PathOf(const std::string& name) { return "/" + Prefix() + name; }

size_t MapBytes(size_t size, size_t mapBytes) { return (mapBytes == 0 || mapBytes > size) ? size : mapBytes; }

size_t OwnerOffset(size_t size) { return (size + kPage - 1) / kPage * kPage; }

// Reads the owner record of an open block; false when there is none (yet).
bool ReadOwner(int fd, OwnerRecord* rec) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kPage)) return false;
  return pread(fd, rec, sizeof *rec, st.st_size - static_cast<off_t>(kPage)) == static_cast<ssize_t>(sizeof *rec) &&
         rec->magic == kOwnerMagic;
}

// The lock the maker of a block holds for as long as it has the block open: a lock of the open
// file (not of the process), released when the maker closes the block, ends, is killed, or
// runs another program in its place (an exec closes the block). It names the maker for
// certain, where a process id may have been given to another program since. Others only ask
// for it, and take nothing.
struct flock MakersLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  return lock;
}

bool HoldMakersLock(int fd) {
  struct flock lock = MakersLock();
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether the maker of the block open at `fd` holds its lock (asked through an open of its
// own, as every lock but the caller's own open's is seen there). A question the system cannot
// answer counts as held: nothing is removed on a doubt.
bool MakersLockHeld(int fd) {
  struct flock lock = MakersLock();
  return fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// Another user's block (or one that other users may write) is never taken for ours: it could
// read what a tool sends or answer in the simulator's place.
bool ForeignFd(int fd, const std::string& path, std::string* error) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (st.st_uid != geteuid()) {
    if (error) *error = "shared block \"" + path + "\" belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return true;
  }
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (error) *error = "shared block \"" + path + "\" is open to other users (mode " + mode + ")";
    return true;
  }
  return false;
}

std::string ErrText(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

// True while `path` names the block open at `fd` (and not another made under the name since).
bool NamesBlock(const std::string& path, int fd) {
  const int named = shm_open(path.c_str(), O_RDONLY, 0);
  if (named < 0) return false;
  struct stat a {}, b {};
  const bool same = fstat(named, &a) == 0 && fstat(fd, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
  close(named);
  return same;
}

// True when the block at `path` exists and its maker holds it; a stale block is removed. A
// block whose maker no longer holds its lock was left by a run that ended without removing
// its name (killed, or by an older version of the programs, which held no such lock): its
// owner record names a process that is gone or, when the id was given again, another one. A
// block without an owner record (empty, or short of its size) is being made while its maker
// holds the making lock; once that is free too its maker died before the block was whole
// (killed, or ended by a file-size limit), and the block is as stale.
bool PathInUse(const std::string& path) {
  int fd = shm_open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  OwnerRecord rec{};
  bool inUse = MakersLockHeld(fd);
  if (!inUse && !ReadOwner(fd, &rec) && flock(fd, LOCK_EX | LOCK_NB) != 0) inUse = true;
  // The maker may have taken its lock between the two looks.
  if (!inUse) inUse = MakersLockHeld(fd);
  if (!inUse && NamesBlock(path, fd)) shm_unlink(path.c_str());
  close(fd);
  return inUse;
}

}  // namespace

bool SharedBlock::Foreign(const std::string& path, std::string* error) {
  const int fd = shm_open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  const bool foreign = ForeignFd(fd, path, error);
  close(fd);
  return foreign;
}

void SetSharedNamePrefix(const std::string& prefix) { Prefix() = prefix; }
const std::string& SharedNamePrefix() { return Prefix(); }

bool SharedBlock::InUse(const std::string& name) { return PathInUse(PathOf(name)); }

void SharedBlock::RemoveStaleOfRuns(const std::string& start, const std::vector<std::string>& names) {
  // "<digits>" after `start`, then "." and a name of the list, then nothing or "_<digits>".
  const auto ofRun = [&](const std::string& full) {
    if (full.compare(0, start.size(), start) != 0) return false;
    const size_t dot = full.find_first_not_of("0123456789", start.size());
    if (dot == start.size() || dot == std::string::npos || full[dot] != '.') return false;
    for (const std::string& name : names) {
      if (full.compare(dot + 1, name.size(), name) != 0) continue;
      const size_t after = dot + 1 + name.size();
      if (after == full.size() ||
          (full[after] == '_' && after + 1 < full.size() &&
           full.find_first_not_of("0123456789", after + 1) == std::string::npos))
        return true;
    }
    return false;
  };
  DIR* dir = opendir(kSharedFolder);
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* e = readdir(dir)) {
    if (ofRun(e->d_name)) found.push_back(e->d_name);
  }
  closedir(dir);
  for (const std::string& full : found) {
    const std::string path = "/" + full;
    if (!Foreign(path, nullptr)) PathInUse(path);
  }
}

std::unique_ptr<SharedBlock> SharedBlock::Create(const std::string& name, size_t size,
                                                 size_t mapBytes, std::string* error) {
  return Create(name, size, mapBytes, error, 0);
}

std::unique_ptr<SharedBlock> SharedBlock::Create(const std::string& name, size_t size, size_t mapBytes,
                                                 std::string* error, int attempt) {
  std::string path = PathOf(name);
  if (SharedBlock::Foreign(path, error)) return nullptr;
  if (InUse(name)) {
    if (error) *error = "shared block \"" + path + "\" is in use";
    return nullptr;
  }
  int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    if (error) *error = ErrText("cannot create shared block", path);
    return nullptr;
  }
  // The making lock, held until the owner record is written, then the maker's lock, held for
  // the block's life. A prober that looked at the new block before they were taken may have
  // removed it as a dead start's: then it is made anew (a maker with either lock is never
  // taken for dead).
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  if (!HoldMakersLock(fd)) {
    if (error) *error = ErrText("cannot lock shared block", path);
    if (NamesBlock(path, fd)) shm_unlink(path.c_str());
    close(fd);
    return nullptr;
  }
  if (!NamesBlock(path, fd)) {
    close(fd);
    if (attempt < kMakeAttempts) return Create(name, size, mapBytes, error, attempt + 1);
    if (error) *error = "shared block \"" + path + "\" is in use";
    return nullptr;
  }
  size_t ownerOff = OwnerOffset(size);
  OwnerRecord rec{kOwnerMagic, static_cast<uint32_t>(getpid())};
  if (ftruncate(fd, static_cast<off_t>(ownerOff + kPage)) != 0 ||
      pwrite(fd, &rec, sizeof rec, static_cast<off_t>(ownerOff)) != static_cast<ssize_t>(sizeof rec)) {
    if (error) *error = ErrText("cannot size shared block", path);
    shm_unlink(path.c_str());  // still this block's name: its lock holds it
    close(fd);
    return nullptr;
  }
  flock(fd, LOCK_UN);
  return Map(name, fd, MapBytes(size, mapBytes), true, error);
}

std::unique_ptr<SharedBlock> SharedBlock::OpenFull(const std::string& fullName, std::string* error) {
  std::string path = "/" + fullName;
  const bool named = !fullName.empty() && fullName.find('/') == std::string::npos;
  if (named && Foreign(path, error)) return nullptr;
  if (!named || !PathInUse(path)) {
    if (error) *error = "no shared block \"" + path + "\"";
    return nullptr;
  }
  std::unique_ptr<SharedBlock> b = OpenLive(fullName, path, kCallersBytes, error);
  if (b) b->path_ = path;
  return b;
}

std::unique_ptr<SharedBlock> SharedBlock::OpenOrCreate(const std::string& name, size_t size,
                                                       size_t mapBytes, std::string* error) {
  if (!InUse(name)) return Create(name, size, mapBytes, error);
  return OpenLive(name, PathOf(name), MapBytes(size, mapBytes), error);
}

// Opens the live block at `path` for reading and writing and maps its first `map` bytes
// (kCallersBytes: all of the caller's bytes, everything before the owner page at the end).
// Another user's block, or one open to others, is refused; so is one too small for what is
// mapped.
std::unique_ptr<SharedBlock> SharedBlock::OpenLive(const std::string& name, const std::string& path, size_t map,
                                                   std::string* error) {
  int fd = shm_open(path.c_str(), O_RDWR, 0);
  if (fd < 0) {
    if (error) *error = ErrText("cannot open shared block", path);
    return nullptr;
  }
  if (ForeignFd(fd, path, error)) {
    close(fd);
    return nullptr;
  }
  const bool all = map == kCallersBytes;
  struct stat st {};
  if (fstat(fd, &st) != 0 || (all ? st.st_size <= static_cast<off_t>(kPage) : static_cast<size_t>(st.st_size) < map)) {
    if (error) *error = "shared block \"" + path + (all ? "\" has no usable size" : "\" is smaller than expected");
    close(fd);
    return nullptr;
  }
  return Map(name, fd, all ? static_cast<size_t>(st.st_size) - kPage : map, false, error);
}

// Maps the first `map` bytes of an open block; the block takes over the descriptor. A
// failed map of a block made here removes its name again.
std::unique_ptr<SharedBlock> SharedBlock::Map(const std::string& name, int fd, size_t map, bool owner,
                                              std::string* error) {
  std::string path = PathOf(name);
  void* p = mmap(nullptr, map, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    if (error) *error = ErrText("cannot map shared block", path);
    if (owner) shm_unlink(path.c_str());
    close(fd);
    return nullptr;
  }
  std::unique_ptr<SharedBlock> b(new SharedBlock);
  b->name_ = name;
  b->path_ = path;
  b->fd_ = fd;
  b->data_ = p;
  b->mapped_ = map;
  b->owner_ = owner;
  b->creatorPid_ = static_cast<int>(getpid());
  return b;
}

// The maker's own lock does not show through its own open of the block (nor a child's, which
// shares it): the maker holds it for certain.
bool SharedBlock::current() const { return NamesBlock(path_, fd_) && (owner_ || MakersLockHeld(fd_)); }

unsigned long SharedBlock::identity() const {
  struct stat st {};
  return fd_ >= 0 && fstat(fd_, &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
}

SharedBlock::~SharedBlock() {
  if (data_) munmap(data_, mapped_);
  // The name goes while the maker's lock still holds it: once the lock is given up, another
  // may remove the stale name and make a new block under it, which is not this one's to remove.
  if (owner_ && creatorPid_ == static_cast<int>(getpid()) && NamesBlock(path_, fd_)) shm_unlink(path_.c_str());
  if (fd_ >= 0) close(fd_);
}

}  // namespace host
