#include "host/regular_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace host {

namespace {

// The reason in *error (if given); always null, for the callers' returns.
std::FILE* Fail(FileError* error, const std::string& path, int reason, const std::string& why) {
  if (error) *error = FileError{path, reason, "\"" + path + "\" " + why};
  return nullptr;
}

std::string Why(const char* what, int reason) { return std::string(what) + ": " + std::strerror(reason); }

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, const char* mode, FileError* error) {
  auto fail = [&](int reason, const std::string& why) { return Fail(error, path, reason, why); };
  auto failed = [&](int reason) { return fail(reason, Why("cannot be opened", reason)); };
  if (path.empty() || !mode || !*mode) return fail(ENOENT, "cannot be opened");
  const bool readOnly = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
  struct stat st {};
  if (!readOnly) {
    // Writing or appending: opened without waiting (see CreateRegularFile).
    if ((mode[0] == 'w' || mode[0] == 'a') && std::strchr(mode, '+') == nullptr)
      return CreateRegularFile(path, mode[0] == 'a', error);
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(FILE_FAULT_NOT_REGULAR, "is not a regular file");
    std::FILE* f = std::fopen(path.c_str(), mode);
    return f ? f : failed(errno);
  }
  // Opened without waiting (a FIFO would wait for a writer), then checked on the open file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? fail(FILE_FAULT_FOLDER, "is a folder, not a file")
                               : fail(FILE_FAULT_NOT_REGULAR, "is not a regular file");
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, mode);
  if (!f) {
    const int why = errno;
    ::close(fd);
    return failed(why);
  }
  return f;
}

}  // namespace host

namespace host {

std::FILE* CreateRegularFile(const std::string& path, bool append, FileError* error) {
  auto fail = [&](int reason, const std::string& why) { return Fail(error, path, reason, why); };
  auto notRegular = [&] { return fail(FILE_FAULT_NOT_REGULAR, "is not a regular file"); };
  if (path.empty()) return fail(ENOENT, "cannot be written");
  struct stat st {};
  // Refused before the open can empty it; checked again on what was opened.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return S_ISDIR(st.st_mode) ? fail(FILE_FAULT_FOLDER, "is a folder, not a file") : notRegular();
  const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    if (errno == ENXIO) return notRegular();  // a FIFO without a reader
    return fail(errno, Why("cannot be written", errno));
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return notRegular();
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, append ? "ab" : "wb");
  if (!f) {
    const int why = errno;
    ::close(fd);
    return fail(why, Why("cannot be written", why));
  }
  return f;
}

std::string WriteTargetOf(const std::string& path) {
  std::string at = path;
  for (int depth = 0; depth < 40; ++depth) {  // the system's own limit on chained links
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return at;
    link.resize(static_cast<size_t>(n));
    if (link[0] != '/') {
      const size_t slash = at.rfind('/');
      if (slash != std::string::npos) link = at.substr(0, slash + 1) + link;
    }
    at = link;
  }
  return at;
}

std::string ReplacementNameOf(const std::string& target) {
  return target + "." + std::to_string(static_cast<long>(::getpid())) + ".tmp";
}

namespace {

// Why the rename of a commit could not put a file in the place of `target` (0: it could, or
// nothing stands there yet): something other than a regular file stands under the name, or the
// file may not be replaced: it is marked immutable or append-only, something is mounted on it,
// or its folder lets only the owners of its files replace them (the sticky bit) and neither the
// folder nor the file belongs to this user. Told before anything is written, so that a caller
// writing bit by bit (a recording) is not told at its end only.
int ReplaceFault(const std::string& target) {
  struct stat st {};
  if (stat(target.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return FILE_FAULT_FOLDER;
  if (!S_ISREG(st.st_mode)) return FILE_FAULT_NOT_REGULAR;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  struct stat dir {};
  if (stat(folder.c_str(), &dir) == 0) {
    if (dir.st_dev != st.st_dev) return EBUSY;
    const uid_t me = geteuid();
    if ((dir.st_mode & S_ISVTX) && me != 0 && dir.st_uid != me && st.st_uid != me) return EPERM;
  }
  const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  int flags = 0;
  const bool marked = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
  if (fd >= 0) ::close(fd);
  return marked ? EPERM : 0;
}

}  // namespace

bool BeginReplacement(const std::string& path, Replacement* out, FileError* error) {
  *out = Replacement{nullptr, path, WriteTargetOf(path), {}};
  out->temporary = ReplacementNameOf(out->target);
  if (const int fault = ReplaceFault(out->target)) {
    Fail(error, path, fault,
         fault == FILE_FAULT_FOLDER        ? "is a folder, not a file"
         : fault == FILE_FAULT_NOT_REGULAR ? "is not a regular file"
                                           : Why("cannot be replaced", fault));
    return false;
  }
  FileError tmpError;
  out->file = CreateRegularFile(out->temporary, false, &tmpError);
  if (out->file) return true;
  // Told of the file the caller named; a temporary name held by something else is named, and
  // is the path of the fault, so that a message made of the path and the reason says what is
  // a folder (or no regular file): the temporary name, not the file the caller named.
  Fail(error, path, tmpError.reason,
       tmpError.reason < 0 ? "could not be written: " + tmpError.text : Why("could not be written", tmpError.reason));
  if (error && tmpError.reason < 0) error->path = out->temporary;
  return false;
}

bool CommitReplacement(Replacement* r, FileError* error) {
  if (!r->file) {
    Fail(error, r->path, EBADF, Why("could not be written", EBADF));
    return false;
  }
  int why = 0;  // the first failure's reason
  auto check = [&](bool ok) {
    if (!ok && why == 0) why = errno != 0 ? errno : EIO;
  };
  errno = 0;
  check(std::ferror(r->file) == 0);
  check(std::fflush(r->file) == 0);
  check(::fsync(::fileno(r->file)) == 0);
  check(std::fclose(r->file) == 0);
  r->file = nullptr;
  struct stat st {};
  if (why == 0 && stat(r->target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::remove(r->temporary.c_str());
    Fail(error, r->path, S_ISDIR(st.st_mode) ? FILE_FAULT_FOLDER : FILE_FAULT_NOT_REGULAR,
         S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file");
    return false;
  }
  if (why == 0) check(std::rename(r->temporary.c_str(), r->target.c_str()) == 0);
  if (why == 0) return true;
  std::remove(r->temporary.c_str());
  Fail(error, r->path, why, Why("could not be written", why));
  return false;
}

void AbandonReplacement(Replacement* r) {
  if (!r->file) return;
  std::fclose(r->file);
  r->file = nullptr;
  std::remove(r->temporary.c_str());
}

bool ReplaceFileContents(const std::string& path, const void* data, size_t size, FileError* error,
                         FileWriteFn write) {
  // The temporary name is this process's own; its threads take turns with it.
  static std::mutex replacing;
  std::lock_guard<std::mutex> turn(replacing);
  Replacement r;
  if (!BeginReplacement(path, &r, error)) return false;
  const char* bytes = static_cast<const char*>(data);
  errno = 0;
  if (size != 0 && (write ? write(bytes, size, r.file) : std::fwrite(bytes, 1, size, r.file)) != size) {
    const int why = errno != 0 ? errno : EIO;
    AbandonReplacement(&r);
    Fail(error, path, why, Why("could not be written", why));
    return false;
  }
  return CommitReplacement(&r, error);
}

int OpenSharedLog(const std::string& path, FileError* error, const timespec* keepWrittenSince) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int why = errno;
    Fail(error, path, why == ENXIO ? FILE_FAULT_NOT_REGULAR : why, Why("cannot be written", why));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(error, path, FILE_FAULT_NOT_REGULAR, "is not a regular file");
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Held by nobody else and not written since the given time: an earlier run's log, replaced.
  // The exclusive lock is turned into the shared one at once; a program that opens the log
  // meanwhile waits for that and keeps what this one writes.
  auto writtenSince = [&] {
    if (!keepWrittenSince || fstat(fd, &st) != 0) return false;
    const timespec& t = st.st_mtim;
    return t.tv_sec != keepWrittenSince->tv_sec ? t.tv_sec > keepWrittenSince->tv_sec
                                                : t.tv_nsec >= keepWrittenSince->tv_nsec;
  };
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && !writtenSince() && ftruncate(fd, 0) != 0) {
    // Not emptied: the entries go after the old ones.
  }
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  return fd;
}

bool AppendToSharedLog(int log, std::string_view first, std::string_view second) {
  if (log < 0) return false;
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()}, {const_cast<char*>(second.data()), second.size()}};
  int i = 0;
  // One write for the whole entry; only a short write (a full disk) leaves a remainder.
  while (i < 2) {
    const ssize_t n = ::writev(log, parts + i, 2 - i);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 && parts[i].iov_len + (i == 0 ? parts[1].iov_len : 0) > 0) return false;
    size_t done = n > 0 ? static_cast<size_t>(n) : 0;
    for (; i < 2 && done >= parts[i].iov_len; ++i) done -= parts[i].iov_len;
    if (i < 2) {
      parts[i].iov_base = static_cast<char*>(parts[i].iov_base) + done;
      parts[i].iov_len -= done;
    }
  }
  return true;
}

void CloseSharedLog(int log) {
  if (log >= 0) ::close(log);  // the lock goes with it
}

}  // namespace host
