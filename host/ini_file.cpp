#include "host/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/regular_file.h"

namespace host {

namespace {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A settings file holds a few sections of short lines: anything much larger is not one.
constexpr off_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 4096;

// The lines of a file as last read, kept while the file stays as it was, so that the many
// keys read at start parse the file once.
struct ParsedFile {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  bool fits = false;                 // within the bounds above
  bool written = false;              // written here: the lines are what was written
  std::vector<std::string> lines;
};

std::mutex g_parsedLock;
ParsedFile g_parsed;

// The file's times have a coarse grain: a file changed in the last moments may have changed
// again without a new time, so only an older one (or one this process wrote) is taken as
// known.
bool Settled(const struct stat& st) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - st.st_mtim.tv_sec >= 2;
}

bool Same(const ParsedFile& p, const std::string& file, const struct stat& st) {
  return p.path == file && p.dev == st.st_dev && p.ino == st.st_ino && p.size == st.st_size &&
         p.mtime.tv_sec == st.st_mtim.tv_sec && p.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

void Remember(ParsedFile p, const struct stat& st) {
  p.dev = st.st_dev;
  p.ino = st.st_ino;
  p.size = st.st_size;
  p.mtime = st.st_mtim;
  std::lock_guard<std::mutex> lock(g_parsedLock);
  g_parsed = std::move(p);
}


// A line that is "key=value" with its key within the line bound.
bool LongKeyLine(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq > kMaxLineBytes) return false;
  return line.find_first_not_of(" \t", 0) < eq && line[line.find_first_not_of(" \t")] != '[';
}

// The file's lines (without their line ends); false when it cannot be read, is no regular
// file or is larger than a settings file can be (then without lines). `fresh` reads the file
// itself even when it looks unchanged (a write starts from what is on the disk).
bool Parse(const std::string& file, ParsedFile* out, bool fresh = false, FileError* error = nullptr) {
  std::FILE* f = OpenRegularFile(file, "rb", error);
  if (!f) return false;
  struct stat st {};
  fstat(fileno(f), &st);
  if (!fresh) {
    std::lock_guard<std::mutex> lock(g_parsedLock);
    if (Same(g_parsed, file, st) && (g_parsed.written || Settled(st))) {
      *out = g_parsed;
      std::fclose(f);
      return true;
    }
  }
  ParsedFile p;
  p.path = file;
  p.fits = st.st_size <= kMaxFileBytes;
  if (p.fits) {
    std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), f);
    p.fits = got <= static_cast<size_t>(st.st_size);  // it did not grow while read
    text.resize(got);
    for (size_t at = 0; p.fits && at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A long "key=value" line is kept whole (its value is cut when read); any other long
      // line is no settings file.
      p.fits = line.size() <= kMaxLineBytes || LongKeyLine(line);
      p.lines.push_back(std::move(line));
      at = end + 1;
    }
    if (!p.fits) p.lines.clear();
  }
  std::fclose(f);
  Remember(p, st);
  *out = std::move(p);
  return true;
}

std::vector<std::string> ReadLines(const std::string& file) {
  ParsedFile p;
  return Parse(file, &p) ? std::move(p.lines) : std::vector<std::string>();
}

// Writers in several processes take turns on the files of a folder: each read-modify-write
// holds an exclusive lock on the folder that holds the file (no lock file is left behind).
// A lock that cannot be had (a file system without locks) or that another program holds for
// longer than kLockWaitMs is done without: the write still replaces the file whole.
class FolderLock {
 public:
  static constexpr int kLockWaitMs = 10000;
  explicit FolderLock(const std::string& file) {
    const std::string target = WriteTargetOf(file);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= end) {
        ::close(fd_);
        fd_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // which ends the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// The lines a write starts from, read from the disk. False when the file is there but could
// not be read whole (no regular file, no permission, over the size bound, a line that is no
// settings line over the line bound): such a file is never written over, since its keys are
// not known. A missing file gives no lines.
bool LinesToRewrite(const std::string& file, std::vector<std::string>* lines, FileError* error) {
  ParsedFile p;
  FileError why;
  if (Parse(file, &p, true, &why)) {
    if (!p.fits) {
      if (error) *error = FileError{file, FILE_FAULT_NOT_SETTINGS, "\"" + file + "\" is no settings file; it is not written over"};
      return false;
    }
    *lines = std::move(p.lines);
    return true;
  }
  lines->clear();
  if (why.reason == ENOENT) return true;
  if (error) *error = why;
  return false;
}

bool WriteLines(const std::string& file, const std::vector<std::string>& lines, FileError* error) {
  {
    std::lock_guard<std::mutex> lock(g_parsedLock);
    if (g_parsed.path == file) g_parsed = ParsedFile{};
  }
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += '\n';
  }
  if (!ReplaceFileContents(file, text.data(), text.size(), error)) return false;
  struct stat st {};
  if (stat(file.c_str(), &st) == 0) {
    ParsedFile p;
    p.path = file;
    p.fits = true;
    p.written = true;
    p.lines = lines;
    Remember(std::move(p), st);
  }
  return true;
}

// "[name]" gives name; any other line gives false.
bool SectionName(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t end = t.find(']');
  if (end == std::string::npos) return false;
  *name = Trim(t.substr(1, end - 1));
  return true;
}

// "key=value" gives key and value; a line without '=' gives false.
bool KeyValue(const std::string& line, std::string* key, std::string* value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.substr(0, eq));
  if (value) *value = Trim(line.substr(eq + 1));
  return !key->empty();
}

// Finds the section's header line and the end of its body (the next header or the end).
bool FindSection(const std::vector<std::string>& lines, const std::string& section, size_t* head, size_t* end) {
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!SectionName(lines[i], &name) || !SameName(name, section)) continue;
    size_t j = i + 1;
    while (j < lines.size() && !SectionName(lines[j], &name)) ++j;
    *head = i;
    *end = j;
    return true;
  }
  return false;
}

bool Lookup(const std::string& file, const std::string& section, const std::string& key, std::string* value) {
  std::vector<std::string> lines = ReadLines(file);
  size_t head, end;
  if (!FindSection(lines, section, &head, &end)) return false;
  std::string k;
  for (size_t i = head + 1; i < end; ++i) {
    if (KeyValue(lines[i], &k, value) && SameName(k, key)) {
      if (value && value->size() > kMaxLineBytes) value->resize(kMaxLineBytes);
      return true;
    }
  }
  return false;
}

}  // namespace

bool IniIsWellFormed(const std::string& file) {
  ParsedFile p;
  if (!Parse(file, &p) || !p.fits) return false;
  std::string name, key;
  for (const std::string& line : p.lines) {
    if (line.find('\0') != std::string::npos) return false;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (!SectionName(t, &name) && !KeyValue(t, &key, nullptr)) return false;
  }
  return true;
}

std::string IniGetString(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& fallback) {
  std::string value;
  return Lookup(file, section, key, &value) ? value : fallback;
}

long IniGetInt(const std::string& file, const std::string& section, const std::string& key, long fallback) {
  std::string value;
  if (!Lookup(file, section, key, &value)) return fallback;
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    if (n > 214748364) break;  // stays within 32 bits
    n = n * 10 + (value[i] - '0');
  }
  return negative ? -n : n;
}

bool IniHasKey(const std::string& file, const std::string& section, const std::string& key) {
  std::string value;
  return Lookup(file, section, key, &value);
}

std::vector<IniEntry> IniSectionEntries(const std::string& file, const std::string& section) {
  const std::vector<std::string> lines = ReadLines(file);
  std::vector<IniEntry> entries;
  size_t head, end;
  if (!FindSection(lines, section, &head, &end)) return entries;
  IniEntry e;
  for (size_t i = head + 1; i < end; ++i)
    if (KeyValue(lines[i], &e.key, &e.value)) entries.push_back(e);
  return entries;
}

namespace {

// One read-modify-write under the folder's lock: `change` edits the lines and says whether
// it changed any (unchanged lines are not written).
template <class Change>
bool Rewrite(const std::string& file, FileError* error, Change change) {
  if (file.empty()) {
    if (error) *error = FileError{file, ENOENT, "\"\" cannot be written"};
    return false;
  }
  const FolderLock turn(file);
  std::vector<std::string> lines;
  if (!LinesToRewrite(file, &lines, error)) return false;
  return !change(lines) || WriteLines(file, lines, error);
}

// Sets one key in the lines, adding the section and the key when missing.
void SetKey(std::vector<std::string>& lines, const std::string& section, const std::string& key,
            const std::string& value) {
  std::string entry = key + "=" + value;
  size_t head, end;
  if (!FindSection(lines, section, &head, &end)) {
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
    return;
  }
  std::string k;
  for (size_t i = head + 1; i < end; ++i) {
    if (KeyValue(lines[i], &k, nullptr) && SameName(k, key)) {
      lines[i] = entry;
      return;
    }
  }
  // After the section's last key, before blank lines that separate it from the next one.
  size_t at = end;
  while (at > head + 1 && Trim(lines[at - 1]).empty()) --at;
  lines.insert(lines.begin() + static_cast<long>(at), entry);
}

}  // namespace

bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value, FileError* error) {
  return Rewrite(file, error, [&](std::vector<std::string>& lines) {
    SetKey(lines, section, key, value);
    return true;
  });
}

bool IniWriteInt(const std::string& file, const std::string& section, const std::string& key, long value,
                 FileError* error) {
  return IniWriteString(file, section, key, std::to_string(value), error);
}

bool IniWriteKeys(const std::string& file, const std::string& section, const std::vector<IniEntry>& entries,
                  FileError* error) {
  return Rewrite(file, error, [&](std::vector<std::string>& lines) {
    for (const IniEntry& e : entries) SetKey(lines, section, e.key, e.value);
    return true;
  });
}

bool IniDeleteKey(const std::string& file, const std::string& section, const std::string& key, FileError* error) {
  return Rewrite(file, error, [&](std::vector<std::string>& lines) {
    size_t head, end;
    if (!FindSection(lines, section, &head, &end)) return false;
    std::string k;
    for (size_t i = head + 1; i < end; ++i) {
      if (KeyValue(lines[i], &k, nullptr) && SameName(k, key)) {
        lines.erase(lines.begin() + static_cast<long>(i));
        return true;
      }
    }
    return false;
  });
}

bool IniDeleteSection(const std::string& file, const std::string& section, FileError* error) {
  return IniDeleteSections(file, {section}, error);
}

bool IniDeleteSections(const std::string& file, const std::vector<std::string>& sections, FileError* error) {
  return Rewrite(file, error, [&](std::vector<std::string>& lines) {
    bool changed = false;
    for (const std::string& section : sections) {
      size_t head, end;
      if (!FindSection(lines, section, &head, &end)) continue;
      lines.erase(lines.begin() + static_cast<long>(head), lines.begin() + static_cast<long>(end));
      changed = true;
    }
    return changed;
  });
}

}  // namespace host
