#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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

bool ReplaceFileContents(const std::string& path, const void* data, size_t size, FileError* error,
                         FileWriteFn write) {
  // The temporary name is this process's own; its threads take turns with it.
  static std::mutex replacing;
  std::lock_guard<std::mutex> turn(replacing);
  const std::string target = WriteTargetOf(path);
  const std::string tmp = ReplacementNameOf(target);
  FileError tmpError;
  std::FILE* f = CreateRegularFile(tmp, false, &tmpError);
  if (!f) {
    // Told of the file the caller named; a temporary name held by something else is named.
    Fail(error, path, tmpError.reason,
         tmpError.reason < 0 ? "could not be written: " + tmpError.text : Why("could not be written", tmpError.reason));
    return false;
  }
  int why = 0;  // the first failure's reason
  auto check = [&](bool ok) {
    if (!ok && why == 0) why = errno != 0 ? errno : EIO;
  };
  const char* bytes = static_cast<const char*>(data);
  errno = 0;
  check(size == 0 || (write ? write(bytes, size, f) : std::fwrite(bytes, 1, size, f)) == size);
  check(std::fflush(f) == 0);
  check(::fsync(::fileno(f)) == 0);
  check(std::fclose(f) == 0);
  struct stat st {};
  if (why == 0 && stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::remove(tmp.c_str());
    Fail(error, path, S_ISDIR(st.st_mode) ? FILE_FAULT_FOLDER : FILE_FAULT_NOT_REGULAR,
         S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file");
    return false;
  }
  if (why == 0) check(std::rename(tmp.c_str(), target.c_str()) == 0);
  if (why == 0) return true;
  std::remove(tmp.c_str());
  Fail(error, path, why, Why("could not be written", why));
  return false;
}

}  // namespace host
