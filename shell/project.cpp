/*
 * Loads and saves the simulator's project: the engineering and data images, the device
 * configuration and two picture blocks with their paths, all kept in the host state that State()
 * returns. Reading goes through a Source, either a file or a memory buffer, which refuses any read
 * past its size and keeps the first fault. LoadFrom tries the current length-prefixed layout first
 * and, when the first word is not the total size, the older fixed-size layout. Every load ends in
 * Finish, which clears the change flag and asks the firmware to reload, and a failed load puts the
 * demo project in place. Saving writes the sections in the order loading reads them, and the
 * picture files are read and written on their own, asking the user before a project's path
 * replaces a file there.
 */
#include "shell/project.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "host/regular_file.h"
#include "runtime/fw_image.h"
#include "shell/demo_project.h"
#include "shell/project_state.h"
#include "shell/settings.h"
#include "simlayer/SIM.h"

// The state this file shares with its callers: the buffers the host state points at, the hooks,
// the demo and restart flags, the companion name, the older layout's trend blocks, the trusted
// picture paths and the last read and write errors.
SimProjectState g_simProject;

namespace {

// Four bytes as FW_PutU32 lays them out, so Source::readU32 reads the same word back.
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  FW_PutU32(b, v);
  out.insert(out.end(), b, b + 4);
}
// Low byte first.
void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The 34 bytes of the device configuration: nine u16, then the sixteen module bytes.
void EncodeDevice(const SimDeviceConfig& d, std::vector<uint8_t>& out) {
  // The order must match the field list in DecodeDevice, since neither side stores field names.
  for (uint16_t v : {d.ksx, d.anschluss, d.power, d.commOpt, d.unused1, d.slotB, d.slotC, d.relais, d.unused2})
    AppendU16(out, v);
  out.insert(out.end(), d.modules, d.modules + sizeof d.modules);
}
// p must point at a whole device section. The nine words are read in EncodeDevice's order, then
// the module bytes that follow are copied.
SimDeviceConfig DecodeDevice(const uint8_t* p) {
  SimDeviceConfig d{};
  uint16_t* fields[] = {&d.ksx,   &d.anschluss, &d.power,  &d.commOpt, &d.unused1,
                        &d.slotB, &d.slotC,     &d.relais, &d.unused2};
  for (uint16_t* f : fields) {
    *f = FW_GetU16(p);
    p += 2;
  }
  std::memcpy(d.modules, p, sizeof d.modules);
  return d;
}

// --- Where the bytes come from ------------------------------------------------------------
// Every read names its length and is refused when the source holds fewer bytes.

class Source {
 public:
  virtual ~Source() = default;
  uint64_t size() const { return size_; }
  uint64_t remaining() const { return size_ - pos_; }
  // The length is checked before any byte is read, so a source that is too short fails with
  // FILE_FAULT_CUT_SHORT and the position does not move. errno is cleared first so a failed raw
  // read that sets none is recorded as EIO. pos_ advances only on success.
  bool read(void* out, uint64_t n) {
    if (n > remaining()) return failed(host::FILE_FAULT_CUT_SHORT);
    errno = 0;
    if (!readRaw(out, static_cast<size_t>(n))) return failed(errno != 0 ? errno : EIO);
    pos_ += n;
    return true;
  }
  // Why the first read that failed failed (an errno value or a host::FileFault), else 0.
  int fault() const { return fault_; }
  void forgetFault() { fault_ = 0; }
  // Keeps only the first reason, so a later failure cannot hide the cause. It always returns
  // false, so callers can return its result directly.
  bool failed(int reason) {
    if (fault_ == 0) fault_ = reason;
    return false;
  }
  // Fails without moving when n runs past the end.
  bool skip(uint64_t n) { return n <= remaining() && seek(pos_ + n); }
  // The end itself (pos == size_) is a valid position. A position beyond it is refused without
  // recording a fault.
  bool seek(uint64_t pos) {
    if (pos > size_ || !seekRaw(pos)) return false;
    pos_ = pos;
    return true;
  }
  bool readU32(uint32_t* v) {
    uint8_t b[4];
    if (!read(b, 4)) return false;
    *v = FW_GetU32(b);
    return true;
  }

 protected:
  virtual bool readRaw(void* out, size_t n) = 0;
  virtual bool seekRaw(uint64_t pos) = 0;
  // Stays 0 when the size cannot be known, and every nonzero read is then refused as cut short.
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  int fault_ = 0;
};

class FileSource : public Source {
 public:
  // Only a regular file gets its size, and other streams stay empty. The stream is rewound so that
  // its position agrees with pos_ = 0, whatever the caller left it at.
  explicit FileSource(std::FILE* f) : f_(f) {
    struct stat st {};
    if (f_ && ::fstat(::fileno(f_), &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
    if (f_) seekRaw(0);
  }

 protected:
  // A short read is a failure. Source::read turns it into EIO when fread set no errno.
  bool readRaw(void* out, size_t n) override { return std::fread(out, 1, n, f_) == n; }
  bool seekRaw(uint64_t pos) override {
    // Positions above INT64_MAX are refused before the cast to off_t.
    return pos <= static_cast<uint64_t>(INT64_MAX) && ::fseeko(f_, static_cast<off_t>(pos), SEEK_SET) == 0;
  }

 private:
  std::FILE* f_;
};

class MemorySource : public Source {
 public:
  // A null buffer is an empty source, whatever size is given.
  MemorySource(const uint8_t* data, size_t size) : data_(data) { size_ = data ? size : 0; }

 protected:
  // read() has already checked n against remaining(), so the copy stays inside the buffer.
  bool readRaw(void* out, size_t n) override {
    if (n) std::memcpy(out, data_ + pos_, n);
    return true;
  }
  // Nothing to move, because readRaw reads at pos_.
  bool seekRaw(uint64_t) override { return true; }

 private:
  const uint8_t* data_;
};

// --- The shell's buffers ------------------------------------------------------------------

SimHostState& State() {
  SimHostState& s = SimState();
  // Attaches the project buffers whenever any of the four image pointers is still null, so every
  // function below can use the host state's pointers directly.
  if (!s.engineering || !s.engineeringRef || !s.data || !s.dataRef) SimAttachProjectBuffers(s);
  // The picture pointers are filled on their own when missing, even if the images are already
  // attached.
  if (!s.logo || !s.userData) {
    s.logo = g_simProject.logo;
    s.userData = g_simProject.userData;
  }
  return s;
}

// The two kinds of picture block: the start-up logo and the user data.
struct PictureKind {
  // Member pointers into SimHostState, so one loop serves both kinds through s.*kind->buffer and
  // s.*kind->path.
  uint8_t* SimHostState::*buffer;
  uint32_t capacity;
  char (SimHostState::*path)[SIM_PATH_SIZE];
  const char* defaultFile;
};
constexpr PictureKind kLogo{&SimHostState::logo, SIM_LOGO_CAPACITY, &SimHostState::logoPath, "startuplogo.dat"};
constexpr PictureKind kUserData{&SimHostState::userData, SIM_USER_DATA_CAPACITY, &SimHostState::userDataPath,
                                "vuserdata.dat"};
// File order: the logo's path and block come before the user data's. trustedPath and the have
// flags use the same indexes.
constexpr const PictureKind* kPictureKinds[] = {&kLogo, &kUserData};

// An empty block has a length word of 0, so PictureLength gives 0 and a save writes a zero word
// for it.
void ClearPicture(uint8_t* buffer, uint32_t capacity) {
  std::memset(buffer, 0xFF, capacity);
  FW_PutU32(buffer, 0);
}
// The block's length when it holds one (4..capacity), else 0.
uint32_t PictureLength(const uint8_t* buffer, uint32_t capacity) {
  // Example: a word of 3, or a word above the capacity, counts as no block.
  const uint32_t n = buffer ? FW_GetU32(buffer) : 0;
  return n >= 4 && n <= capacity ? n : 0;
}
// length must not exceed capacity. Bytes past the block keep the 0xFF fill.
void SetPicture(uint8_t* buffer, uint32_t capacity, const uint8_t* block, uint32_t length) {
  ClearPicture(buffer, capacity);
  std::memcpy(buffer, block, length);
}

// Stops at the first zero or after SIM_PATH_SIZE - 1 bytes, so a field with no terminator still
// gives a bounded text.
std::string PathText(const char (&field)[SIM_PATH_SIZE]) { return std::string(field, strnlen(field, SIM_PATH_SIZE - 1)); }
// Longer texts are cut to SIM_PATH_SIZE - 1 bytes, and the zero fill keeps the field terminated.
void SetPath(char (&field)[SIM_PATH_SIZE], const std::string& path) {
  std::memset(field, 0, SIM_PATH_SIZE);
  std::memcpy(field, path.data(), std::min<size_t>(path.size(), SIM_PATH_SIZE - 1));
}

void PicturesChanged() {
  if (g_simProject.hooks.picturesChanged) g_simProject.hooks.picturesChanged();
}

// --- Loading --------------------------------------------------------------------------------

bool CheckId(Source& src, uint64_t offset, SimIdRule rule) {
  // Reads 32 bytes at offset. The firmware rule leaves the judgment to FW_CheckImageIdentity. The
  // project rule compares header bytes 14..17, 18..19 and 20 with the first seven identification
  // bytes. A read that falls short leaves a fault in the source, which LoadCurrent uses to tell a
  // cut file from another firmware.
  uint8_t header[32];
  if (!src.seek(offset) || !src.read(header, sizeof header)) return false;
  if (rule == SimIdRule::Firmware) return FW_CheckImageIdentity(header);
  const uint8_t* id = State().firmwareId;
  return std::memcmp(header + 14, id, 4) == 0 && std::memcmp(header + 18, id + 4, 2) == 0 && header[20] == id[6];
}

// A section: its length word, which must be `expected`, then that many bytes.
bool ReadSection(Source& src, uint32_t expected, uint8_t* out) {
  uint32_t n = 0;
  if (!src.readU32(&n)) return false;
  // A length word that differs from expected fails with FILE_FAULT_DAMAGED before any of the
  // section's bytes are read.
  return n == expected ? src.read(out, expected) : src.failed(host::FILE_FAULT_DAMAGED);
}

// A picture block. Taken (into the buffer) only when whole; false when loading stops here.
// Length 0: none. 4..capacity: the block. Above the capacity: skipped, none. 1..3, or fewer
// bytes than it names: the loading stops and the buffer keeps what it had.
bool ReadPictureBlock(Source& src, uint8_t* buffer, uint32_t capacity) {
  uint32_t length = 0;
  if (!src.readU32(&length)) return false;
  if (length == 0) {
    ClearPicture(buffer, capacity);
    return true;
  }
  // A length of 1..3 cannot cover its own word, so loading stops here without recording a fault.
  if (length < 4) return false;
  if (length > capacity) {
    // The block's length word has already been read, so length - 4 bytes remain to skip. A block
    // that runs past the end stops loading.
    if (!src.skip(length - 4)) return false;
    ClearPicture(buffer, capacity);
    return true;
  }
  // The block is built in its own vector with its length word restored, so the buffer changes only
  // after the whole block has been read.
  std::vector<uint8_t> block(length);
  FW_PutU32(block.data(), length);
  if (!src.read(block.data() + 4, length - 4)) return false;
  SetPicture(buffer, capacity, block.data(), length);
  return true;
}

// A path field: 260 bytes that must hold their terminator (a field without one is no path we
// can keep: the path in effect stays).
bool ReadPathSection(Source& src, char (&field)[SIM_PATH_SIZE]) {
  char text[SIM_PROJECT_PATH_LEN];
  // Read into a local first, so a field without a terminator leaves the path in effect untouched.
  // A wrong length word stops loading like any section.
  if (!ReadSection(src, SIM_PROJECT_PATH_LEN, reinterpret_cast<uint8_t*>(text))) return false;
  // Example: a field with no zero byte is only logged. The section still counts as read, so
  // loading goes on with the picture block.
  if (std::memchr(text, 0, sizeof text)) {
    SetPath(field, std::string(text));
  } else {
    SIM_LogText("A project's path field has no end; the path in effect is kept.");
  }
  return true;
}

// The working and reference copies get the same bytes, so SimProjectChanged reports no change
// right after a load.
void CommitImages(const uint8_t* engineering, const uint8_t* data) {
  SimHostState& s = State();
  std::memcpy(s.engineering, engineering, SIM_ENGINEERING_SIZE);
  std::memcpy(s.engineeringRef, engineering, SIM_ENGINEERING_SIZE);
  std::memcpy(s.data, data, SIM_DATA_SIZE);
  std::memcpy(s.dataRef, data, SIM_DATA_SIZE);
}

// Records a successful load under name (empty when name is null), clears the demo and restart
// flags, derives the companion name and calls the trend hook.
void Named(const char* name) {
  SimHostState& s = State();
  SetPath(s.projectName, name ? name : "");
  g_simProject.isDemo = false;
  g_simProject.restartLoaded = false;
  g_simProject.companion = SimCompanionOf(PathText(s.projectName));
  if (g_simProject.hooks.trendLoaded) g_simProject.hooks.trendLoaded();
}

// kOlderLayout stays inside this file: LoadFrom turns it into kLoaded or kFailed, so callers see
// 1, 0 or -1.
enum LoadResult { kFailed = 0, kLoaded = 1, kOtherFirmware = -1, kOlderLayout = 2 };

// The current layout. Nothing is taken until both images are read; after that each further
// section is taken when it is whole, and the first fault ends the loading.
int LoadCurrent(Source& src, SimIdRule rule) {
  SimHostState& s = State();
  uint32_t total = 0;
  // The current layout starts with the file's total size. Any other first word, or a source too
  // short to hold one, sends the caller to the older layout. Example: a 40000-byte file is read
  // here only when its first word is 40000.
  if (!src.readU32(&total) || total != src.size()) return kOlderLayout;
  // A header that cannot be read is a file cut short, not one of another firmware.
  if (!CheckId(src, 8, rule)) return src.fault() != 0 ? kFailed : kOtherFirmware;
  // CheckId moved the position. The sections begin right after the total word.
  if (!src.seek(4)) return kFailed;
  std::vector<uint8_t> engineering(SIM_PROJECT_ENGINEERING_LEN), data(SIM_PROJECT_DATA_LEN);
  if (!ReadSection(src, SIM_PROJECT_ENGINEERING_LEN, engineering.data())) return kFailed;
  if (!ReadSection(src, SIM_PROJECT_DATA_LEN, data.data())) return kFailed;
  // The images are now in place, so any later stop still counts as loaded and keeps what was read
  // so far.
  CommitImages(engineering.data(), data.data());

  uint8_t device[SIM_PROJECT_DEVICE_LEN];
  if (!ReadSection(src, SIM_PROJECT_DEVICE_LEN, device)) return kLoaded;
  s.device = DecodeDevice(device);
  // For each kind, its path section comes first, then its picture block, logo before user data.
  for (const PictureKind* kind : kPictureKinds) {
    if (!ReadPathSection(src, s.*kind->path)) return kLoaded;
    if (!ReadPictureBlock(src, s.*kind->buffer, kind->capacity)) return kLoaded;
  }
  return kLoaded;
}

bool LoadOld(Source& src, SimIdRule rule) {
  SimHostState& s = State();
  // plantSetting is reset before any check, so a failed older-layout load never leaves a previous
  // project's value there.
  s.plantSetting = -32000.0f;
  // Only a source of exactly SIM_OLD_PROJECT_SIZE bytes is read in this layout.
  if (src.size() != SIM_OLD_PROJECT_SIZE) return src.failed(host::FILE_FAULT_WRONG_SIZE);
  // The identification is checked at byte 0, then the position returns there, because the images
  // start at the beginning with no length words.
  if (!CheckId(src, 0, rule) || !src.seek(0)) return src.failed(host::FILE_FAULT_DAMAGED);
  std::vector<uint8_t> engineering(SIM_PROJECT_ENGINEERING_LEN), data(SIM_PROJECT_DATA_LEN);
  uint8_t plant[16];
  SimOldProjectTrend trend;
  // The images, the sixteen plant bytes, the trend settings and the channels follow each other
  // directly. All of them are read before anything is taken.
  if (!src.read(engineering.data(), engineering.size()) || !src.read(data.data(), data.size()) ||
      !src.read(plant, sizeof plant) || !src.read(trend.settings, sizeof trend.settings) ||
      !src.read(trend.channels, sizeof trend.channels))
    return false;
  CommitImages(engineering.data(), data.data());
  // Each of the four words is taken as float bits: three for plantSettings and the fourth for
  // plantSetting.
  for (int i = 0; i < 3; ++i) s.plantSettings[i] = std::bit_cast<float>(FW_GetU32(plant + 4 * i));
  s.plantSetting = std::bit_cast<float>(FW_GetU32(plant + 12));
  trend.loaded = true;
  // The settings count as valid only when their first four bytes equal the text compared here.
  trend.settingsValid = std::memcmp(trend.settings, "Sbsu", 4) == 0;
  g_simProject.oldTrend = trend;
  return true;
}

// After every load: the firmware takes the project at its next tick.
void Finish() {
  SimHostState& s = State();
  // Bytes that have just been loaded are no unsaved change.
  s.changed = 0;
  s.reloadRequest = 1;
  PicturesChanged();
}

void Failed() {
  SimLoadDemoProject();
  // The settings stop naming a file that did not load.
  SimTheSettings().lastFileName.clear();
}

// A file named by the user or the settings, opened for reading only when it is a regular
// file: anything else (a FIFO would block the start) is refused with a message.
std::FILE* OpenToRead(const std::string& path) {
  // error starts as ENOENT, so an empty path, which opens nothing, is recorded as not found.
  host::FileError error{path, ENOENT, {}};
  std::FILE* f = path.empty() ? nullptr : host::OpenRegularFile(path, "rb", &error);
  // Only a file that is not a regular file gets a message. Other failures are only recorded in
  // lastReadError.
  if (!f && error.reason == host::FILE_FAULT_NOT_REGULAR) SIM_Error(("Not read: " + error.text + ".").c_str());
  if (!f) g_simProject.lastReadError = host::FileError{path, error.reason, error.text};
  return f;
}

bool PathFits(const char* path) {
  // A path of SIM_PATH_SIZE characters or more cannot fit a path field with its terminator. It is
  // recorded as ENAMETOOLONG and logged. A null path passes.
  if (path && std::strlen(path) >= SIM_PATH_SIZE) {
    g_simProject.lastReadError = host::FileError{path, ENAMETOOLONG, {}};
    const std::string text = std::string("The path is too long (at most ") + std::to_string(SIM_PATH_SIZE - 1) +
                             " characters): " + path;
    SIM_LogText(text.c_str());
    return false;
  }
  return true;
}

int LoadFrom(Source& src, const char* name, SimIdRule rule) {
  // Cleared first, so only a load in the older layout leaves trend blocks behind.
  g_simProject.oldTrend = SimOldProjectTrend{};
  int result = LoadCurrent(src, rule);
  if (result == kOlderLayout) {
    src.forgetFault();  // of the first word, which the older layout does not have
    result = LoadOld(src, rule) ? kLoaded : kFailed;
  }
  if (result == kLoaded) {
    Named(name);
  } else {
    // The reason is another firmware; otherwise the source's first fault; otherwise damaged, for a
    // stop that recorded no fault.
    const int reason = result == kOtherFirmware ? host::FILE_FAULT_OTHER_FIRMWARE
                       : src.fault() != 0       ? src.fault()
                                                : host::FILE_FAULT_DAMAGED;
    g_simProject.lastReadError = host::FileError{name ? name : "", reason, {}};
    Failed();
  }
  // Runs on success and on failure alike, so the firmware reloads either the project or the demo.
  Finish();
  return result;
}

int LoadFile(const char* path, SimIdRule rule) {
  // A null path loads the demo and counts as loaded. An empty path, a path that is too long or a
  // file that does not open fails and also loads the demo.
  if (!path) {
    SimLoadDemoProject();
    Finish();
    return kLoaded;
  }
  std::FILE* f = *path && PathFits(path) ? OpenToRead(path) : nullptr;
  if (!f) {
    Failed();
    Finish();
    return kFailed;
  }
  FileSource src(f);
  const int result = LoadFrom(src, path, rule);
  // The Source does not own the stream, so it is closed here once loading is done.
  std::fclose(f);
  return result;
}

}  // namespace

// Points the host state at this file's buffers. State() calls it while any image pointer is still
// null.
void SimAttachProjectBuffers(SimHostState& s) {
  s.engineering = g_simProject.engineering;
  s.engineeringRef = g_simProject.engineeringRef;
  s.data = g_simProject.data;
  s.dataRef = g_simProject.dataRef;
  s.logo = g_simProject.logo;
  s.userData = g_simProject.userData;
  // The firmware's identification before the firmware has started.
  static_assert(sizeof s.firmwareId == sizeof FW_FIRMWARE_IDENT);
  std::memcpy(s.firmwareId, FW_FIRMWARE_IDENT, sizeof s.firmwareId);
}

int SimLoadProject(const char* path) { return LoadFile(path, SimIdRule::Project); }
int SimLoadProjectFile(const char* path, SimIdRule rule) { return LoadFile(path, rule); }

void SimLoadDemoInstead() {
  Failed();
  Finish();
}

// Replaces the last extension with .dat, or appends .dat when there is no dot or the last dot
// belongs to a folder. Example: /a.b/proj gives /a.b/proj.dat, and /a/proj.x gives /a/proj.dat.
std::string SimCompanionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".dat";
  return path.substr(0, dot) + ".dat";
}

int SimLoadProjectBytes(const uint8_t* data, size_t size, const char* name) {
  // A null data gives an empty source, which fails both layouts and loads the demo.
  MemorySource src(data, size);
  return LoadFrom(src, name, SimIdRule::Project);
}

bool SimLoadProjectOld(const char* path) {
  g_simProject.oldTrend = SimOldProjectTrend{};
  // Reads only the older layout. A failed read is not written to lastReadError here, and
  // lastFileName is kept.
  std::FILE* f = path && *path && PathFits(path) ? OpenToRead(path) : nullptr;
  bool ok = false;
  if (f) {
    FileSource src(f);
    ok = LoadOld(src, SimIdRule::Project);
    std::fclose(f);
  }
  if (ok) {
    Named(path);
  } else {
    SimLoadDemoProject();
  }
  Finish();
  return ok;
}

bool SimCheckFirmwareId(std::FILE* file, long offset) {
  if (!file || offset < 0) return false;
  // Only a regular file can pass, because other streams get size 0. After a successful check the
  // stream stands 32 bytes past offset.
  FileSource src(file);
  return CheckId(src, static_cast<uint64_t>(offset), SimIdRule::Project);
}

int SimSaveProject(const char* path) {
  if (!path || !*path) return 0;
  SimHostState& s = State();
  std::vector<uint8_t> out;
  out.reserve(0x24200 + SIM_LOGO_CAPACITY);
  AppendU32(out, 0);  // the total, once it is known
  AppendU32(out, SIM_PROJECT_ENGINEERING_LEN);
  out.insert(out.end(), s.engineering, s.engineering + SIM_ENGINEERING_SIZE);
  // An image whose identification is zeros (the device takes one) goes into the file with
  // this firmware's identification: a project file written here opens here again (File >
  // Open takes only a project of this firmware).
  uint8_t* id = out.data() + 8 + FW_IMG_IDENT;
  if (id[0] == 0 && id[1] == 0 && id[2] == 0 && id[3] == 0) std::memcpy(id, s.firmwareId, FW_IMG_IDENT_LEN);
  AppendU32(out, SIM_PROJECT_DATA_LEN);
  out.insert(out.end(), s.data, s.data + SIM_DATA_SIZE);
  // The data section is padded with zeros up to the section length that ReadSection expects back.
  out.resize(out.size() + (SIM_PROJECT_DATA_LEN - SIM_DATA_SIZE), 0);
  AppendU32(out, SIM_PROJECT_DEVICE_LEN);
  EncodeDevice(s.device, out);
  // Each kind writes its path, zero-padded to the section length, then its block as stored (its
  // first word is its length) or a single zero word.
  for (const PictureKind* kind : kPictureKinds) {
    AppendU32(out, SIM_PROJECT_PATH_LEN);
    const std::string p = PathText(s.*kind->path);
    out.insert(out.end(), p.begin(), p.end());
    out.resize(out.size() + (SIM_PROJECT_PATH_LEN - p.size()), 0);
    const uint8_t* block = s.*kind->buffer;
    const uint32_t length = PictureLength(block, kind->capacity);
    if (length) {
      out.insert(out.end(), block, block + length);
    } else {
      AppendU32(out, 0);
    }
  }
  // The total goes into the first word only now, matching the comparison with the file size in
  // LoadCurrent.
  FW_PutU32(out.data(), static_cast<uint32_t>(out.size()));
  if (!SimWriteFileAtomic(path, out.data(), out.size())) return 0;
  // The companion name and the trend hook are updated only after the write has succeeded.
  g_simProject.companion = SimCompanionOf(path);
  if (g_simProject.hooks.trendSaved) g_simProject.hooks.trendSaved();
  return 1;
}

void SimLoadDemoProject() {
  SimHostState& s = State();
  std::copy(std::begin(kSimDemoPlantSettings), std::end(kSimDemoPlantSettings), s.plantSettings);
  // When the hook reports true, both images stay all zeros.
  const bool blank = g_simProject.hooks.shiftHeld && g_simProject.hooks.shiftHeld();
  // The image begins with its tag; an image stored behind an 8-byte prefix is taken too.
  const uint8_t* image = kSimDemoEngineering;
  size_t size = kSimDemoEngineering_size;
  if (std::memcmp(image, "MX7N", 4) != 0 && size >= 8 + SIM_ENGINEERING_SIZE) {
    image += 8;
    size -= 8;
  }
  std::vector<uint8_t> engineering(SIM_ENGINEERING_SIZE, 0), data(SIM_DATA_SIZE, 0);
  // The device configuration and the name below are set whether or not the images stay blank.
  if (!blank) {
    std::memcpy(engineering.data(), image, std::min<size_t>(size, SIM_ENGINEERING_SIZE));
    SimDemoDataImage(data.data(), data.size());
  }
  CommitImages(engineering.data(), data.data());
  s.device = SimDemoDeviceConfig();
  SetPath(s.projectName, "demo");
  g_simProject.isDemo = true;
  g_simProject.restartLoaded = false;
  g_simProject.companion.clear();
  g_simProject.oldTrend = SimOldProjectTrend{};
  if (g_simProject.hooks.trendLoaded) g_simProject.hooks.trendLoaded();
}

bool SimProjectIsDemo() { return g_simProject.isDemo; }
bool SimProjectHasName() { return !g_simProject.isDemo && State().projectName[0] != 0; }

bool SimSetProjectName(const std::string& name) {
  // A name that does not fit the field with its terminator is refused rather than cut.
  if (name.size() >= SIM_PATH_SIZE) return false;
  SetPath(State().projectName, name);
  g_simProject.isDemo = false;
  return true;
}

bool SimProjectChanged() {
  const SimHostState& s = State();
  // Changed when either image differs from its reference copy, when the change flag is set or when
  // a restart state was loaded.
  return std::memcmp(s.engineering, s.engineeringRef, SIM_ENGINEERING_SIZE) != 0 ||
         std::memcmp(s.data, s.dataRef, SIM_DATA_SIZE) != 0 || s.changed != 0 || g_simProject.restartLoaded;
}

void SimMarkProjectSaved() {
  SimHostState& s = State();
  std::memcpy(s.engineeringRef, s.engineering, SIM_ENGINEERING_SIZE);
  std::memcpy(s.dataRef, s.data, SIM_DATA_SIZE);
  s.changed = 0;
  g_simProject.restartLoaded = false;
}

const std::string& SimProjectCompanionName() { return g_simProject.companion; }
const SimOldProjectTrend& SimOldProjectTrendBlocks() { return g_simProject.oldTrend; }

// --- EEPROM export --------------------------------------------------------------------------

int SimWriteEepromFile(const char* path) {
  if (!path || !*path) return 0;
  const SimHostState& s = State();
  // The file holds the firmware identification followed by SIM_EBIN_IMAGE_LEN bytes of the
  // engineering image, starting at SIM_EBIN_IMAGE_OFFSET.
  std::vector<uint8_t> out(s.firmwareId, s.firmwareId + sizeof s.firmwareId);
  out.insert(out.end(), s.engineering + SIM_EBIN_IMAGE_OFFSET,
             s.engineering + SIM_EBIN_IMAGE_OFFSET + SIM_EBIN_IMAGE_LEN);
  return SimWriteFileAtomic(path, out.data(), out.size()) ? 1 : 0;
}

// --- Start-up logo and user data ------------------------------------------------------------

void SimReadPictureFiles() {
  SimHostState& s = State();
  for (int k = 0; k < 2; ++k) {
    const PictureKind& kind = *kPictureKinds[k];
    uint8_t* buffer = s.*kind.buffer;
    // Each buffer is emptied first, so a missing or unreadable file leaves no block.
    ClearPicture(buffer, kind.capacity);
    const std::string path = PathText(s.*kind.path);
    // The path read here becomes trusted, and SimWritePictureFiles writes back to it without
    // asking.
    g_simProject.trustedPath[k] = path;
    std::FILE* f = OpenToRead(path);
    if (!f) continue;
    std::vector<uint8_t> block(kind.capacity);
    // At most capacity bytes are read. The block is taken only when its length word fits in what
    // was read. Example: a word of 5000 in a 3000-byte file leaves the buffer empty.
    const size_t got = std::fread(block.data(), 1, block.size(), f);
    std::fclose(f);
    const uint32_t length = got >= 4 ? FW_GetU32(block.data()) : 0;
    if (length >= 4 && length <= got) SetPicture(buffer, kind.capacity, block.data(), length);
  }
  PicturesChanged();
}

namespace {

bool Exists(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

// Whether the file holds exactly these bytes.
bool FileHolds(const std::string& path, const uint8_t* data, uint32_t size) {
  std::FILE* f = host::OpenRegularFile(path, "rb");
  if (!f) return false;
  // One byte more than expected is asked for, so that a longer file fails the got == size test.
  std::vector<uint8_t> content(size + 1u);
  const size_t got = std::fread(content.data(), 1, content.size(), f);
  std::fclose(f);
  return got == size && std::memcmp(content.data(), data, size) == 0;
}

}  // namespace

void SimWritePictureFiles(SimConfirmPathHook confirm, bool* haveLogo, bool* haveUserData) {
  SimHostState& s = State();
  bool* have[2] = {haveLogo, haveUserData};
  for (int k = 0; k < 2; ++k) {
    const PictureKind& kind = *kPictureKinds[k];
    const uint8_t* buffer = s.*kind.buffer;
    const uint32_t length = PictureLength(buffer, kind.capacity);
    std::string path = PathText(s.*kind.path);
    bool kept = false;
    if (!path.empty()) {
      // A path that a project brought: a file of the user's there is deleted or replaced only
      // when the user agrees; else the settings folder's file takes the data.
      const bool changes = length ? !FileHolds(path, buffer, length) : true;
      const bool trusted = path == g_simProject.trustedPath[k];
      // The user is asked only about a path that was not trusted and whose existing file would
      // change. If the user refuses, or there is no hook, the data goes to the settings folder's
      // default file and that path replaces the project's.
      if (!trusted && Exists(path) && changes && !(confirm && confirm(path.c_str(), length == 0))) {
        path = SimSettingsFolder() + "/" + kind.defaultFile;
        SetPath(s.*kind.path, path);
      }
      // An empty block deletes the file at the path, which may have been redirected above.
      if (length == 0) {
        if (Exists(path)) std::remove(path.c_str());
      } else {
        kept = true;
        // A file that already holds the block is not rewritten.
        if (!FileHolds(path, buffer, length) && !SimWriteFileAtomic(path, buffer, length)) {
          const std::string text = "The file " + path + " could not be written.";
          SIM_LogText(text.c_str());
        }
      }
    }
    // kept reports that a block exists for a non-empty path, even when its write failed.
    if (have[k]) *have[k] = kept;
  }
}

const uint8_t* SimLogoData(uint32_t* size) {
  const uint8_t* b = State().logo;
  const uint32_t length = PictureLength(b, SIM_LOGO_CAPACITY);
  *size = length > 4 ? length - 4 : 0;
  return *size ? b + 4 : nullptr;
}

const uint8_t* SimUserData(uint32_t* size) {
  const uint8_t* b = State().userData;
  const uint32_t length = PictureLength(b, SIM_USER_DATA_CAPACITY);
  *size = length > 4 ? length - 4 : 0;
  return *size ? b + 4 : nullptr;
}

void SimSetPicturesChangedHook(void (*hook)()) { g_simProject.hooks.picturesChanged = hook; }
void SimSetShiftHeldHook(bool (*hook)()) { g_simProject.hooks.shiftHeld = hook; }
void SimSetProjectTrendHooks(void (*loaded)(), bool (*saved)()) {
  g_simProject.hooks.trendLoaded = loaded;
  g_simProject.hooks.trendSaved = saved;
}
void SimSetFileWriter(SimFileWriter writer) { g_simProject.hooks.writer = writer; }

bool SimWriteFileAtomic(const std::string& path, const uint8_t* data, size_t size) {
  host::FileError& why = g_simProject.lastWriteError;
  // An empty path fails at once with ENOENT and is not logged.
  if (path.empty()) {
    why = host::FileError{path, ENOENT, "\"\" cannot be written"};
    return false;
  }
  // The writer hook, if one is set, is passed on. On failure the reason is left in lastWriteError
  // and logged.
  if (host::ReplaceFileContents(path, data, size, &why, g_simProject.hooks.writer)) return true;
  SIM_LogText(why.text.c_str());
  return false;
}

const host::FileError& SimLastWriteError() { return g_simProject.lastWriteError; }
const host::FileError& SimLastReadError() { return g_simProject.lastReadError; }
void SimNoteWriteError(const host::FileError& error) { g_simProject.lastWriteError = error; }
