#include "shell/settings.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/ini_file.h"
#include "host/regular_file.h"
#include "shell/device_config.h"
#include "shell/module_tables.h"
#include "shell/peers.h"
#include "shell/shell_texts.h"
#include "shell/shell_util.h"
#include "simlayer/SIM.h"

namespace {

// The recent-file list: the settings file's [Recent File List], the file it was read from
// and the current folder at the read, with '/' appended (the menu leaves it out).
struct RecentList {
  std::string entries[SIM_RECENT_COUNT];
  std::string file;
  std::string folder;
};

// The settings' state, one record: the paths SimInitIni makes (the settings file, the OEM
// project), the [Settings] values the program read at its start and writes back at its end,
// the recent-file list, and what runs after the device keys were written.
struct Settings {
  std::string iniPath;
  std::string oemPath;
  SimSettings values;
  RecentList recent;
  void (*deviceWritten)() = nullptr;
};
Settings g_settings;

// The folders from the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config) down to
// the settings folder, which is the last.
std::vector<std::string> SettingsFolders() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string path;
  if (xdg && *xdg) {
    path = xdg;
  } else {
    const char* home = std::getenv("HOME");
    path = std::string(home ? home : ".") + "/.config";
  }
  std::vector<std::string> folders = {path};
  for (const char* folder : {"/Orvant Tools", "/SIM_MX74-2"}) folders.push_back(path += folder);
  return folders;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool MakeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// A path longer than its field is not shortened (that would name another file): none.
void CopyPath(char* out, const std::string& path) {
  if (path.size() >= SIM_PATH_SIZE) {
    SIM_LogText(("The path " + path + " is too long; it is not used.").c_str());
    out[0] = 0;
    return;
  }
  std::snprintf(out, SIM_PATH_SIZE, "%s", path.c_str());
}

// What is kept for the user beside a file gets a name of its own: "<file>.<what>", or
// "<file>.<what>.2", ".3" ... when earlier ones are there, so that no copy kept is ever
// replaced.
constexpr int kAsideNames = 999;
std::string AsideName(const std::string& file, const char* what, int n) {
  return file + "." + what + (n == 1 ? std::string() : "." + std::to_string(n));
}

// What a step did with a name of the kind: took it, found it in use, or failed (errno set).
enum class NameStep { Taken, InUse, Failed };
// Runs `step` on the names of the kind in turn (AsideName), the next one while it finds the
// name in use. The name taken; empty when the step failed, or with errno EEXIST when every
// name was in use.
template <class Step>
std::string TakeFreeName(const std::string& file, const char* what, Step step) {
  for (int n = 1; n <= kAsideNames; ++n) {
    std::string aside = AsideName(file, what, n);
    switch (step(aside)) {
      case NameStep::Taken: return aside;
      case NameStep::Failed: return {};
      case NameStep::InUse: break;
    }
  }
  errno = EEXIST;
  return {};
}

// The window placement of the first run: the normal rectangle is left, top, right, bottom:
// 300..769 wide, 200..723 high.
constexpr char kFirstRunWindowPos[] = "0,1,-1,-1,-1,-1,300,200,769,723";

// The first-run values; false with the reason in *error when they could not be written.
bool FirstRun(host::FileError* error) {
  for (const std::string& folder : SettingsFolders()) {
    if (!MakeFolder(folder)) {
      *error = host::FileError{folder, errno, "\"" + folder + "\" could not be made: " + std::strerror(errno)};
      return false;
    }
  }
  const std::string& f = g_settings.iniPath;
  const std::vector<host::IniEntry> device = {
      {"CommOpt", "0"},  {"SlotB", "1"},    {"ModulB1", "22"}, {"ModulB2", "22"}, {"ModulB3", "22"},
      {"ModulB4", "41"}, {"SlotC", "0"},    {"ModulC1", "0"},  {"ModulC2", "0"},  {"ModulC3", "0"},
      {"ModulC4", "0"},  {"ModulA1", "21"}, {"ModulA2", "0"},  {"ModulA3", "0"},  {"ModulA4", "1"},
      {"ModulP1", "43"}, {"ModulP2", "43"}, {"ModulP3", "0"},  {"ModulP4", "0"},  {"Relais", "0"}};
  const std::vector<host::IniEntry> settings = {{"Valid", "1"},       {"WindowPos", kFirstRunWindowPos},
                                                {"LastFileName", ""}, {"Topmost", "0"},
                                                {"ViewIO", "0"},      {"StartupLogo", ""},
                                                {"VuserData", ""}};
  return host::IniWriteKeys(f, SIM_INI_DEVICE, device, error) && host::IniWriteKeys(f, SIM_INI_SETTINGS, settings, error);
}

// The settings file's message in the state record's language: the text, then the file and
// the reason.
std::string Message(const SimHostState& state, const char* SimTextSet::*text, const host::FileError& why) {
  const std::string path = why.path.empty() ? g_settings.iniPath : why.path;
  return SimFileMessage(SimTextsOf(state.language).*text, path, why.reason, state.language);
}
void Report(const SimHostState& state, const char* SimTextSet::*text, const host::FileError& why) {
  SIM_Error(Message(state, text, why).c_str());
}

// The sections a reset takes away. Their mark [Settings] "Valid" is no setting of the user's.
constexpr const char* kResetSections[] = {SIM_INI_SETTINGS, SIM_INI_RECENT};
constexpr char kMarkKey[] = "Valid";

// The [Settings] keys that read as a value when they are missing, with that value (the
// first-run window placement is the program's own, not the user's): a key that holds it
// loses nothing when a reset takes it away.
struct KeyValue {
  const char* key;
  const char* value;
};
constexpr KeyValue kResetLeaves[] = {
    {"Topmost", "0"},        {"AutoLoad", "1"},   {"LastFileName", ""}, {"Language", "0"},
    {"ViewIO", "0"},         {"ViewCOM", "0"},    {"ViewTrend", "0"},   {"StartupLogo", ""},
    {"VuserData", ""},       {"PlantLimit", "10.0"}, {"WindowPos", kFirstRunWindowPos}};

bool ResetLeavesAsIs(const char* section, const host::IniEntry& e) {
  if (strcasecmp(section, SIM_INI_SETTINGS) != 0) return false;
  for (const KeyValue& d : kResetLeaves)
    if (strcasecmp(e.key.c_str(), d.key) == 0) return e.value == d.value;
  return false;
}

// The lines of what a reset takes away from the settings file, "[section]" then "key=value":
// every key of the two sections but the mark. Empty when there are none.
std::string ResetSectionsText() {
  std::string text;
  for (const char* section : kResetSections) {
    std::string lines;
    for (const host::IniEntry& e : host::IniSectionEntries(g_settings.iniPath, section))
      if (strcasecmp(e.key.c_str(), kMarkKey) != 0) lines += e.key + "=" + e.value + "\n";
    if (!lines.empty()) text += "[" + std::string(section) + "]\n" + lines;
  }
  return text;
}

// What of the two sections of a settings file (the settings file, or a copy kept of it) a
// reset loses: the keys but the mark that do not hold what they read as when missing
// (ResetLeavesAsIs), each as "section/key=value" with the names in lower case, sorted, so
// that files that hold the same in another order or case compare equal. None: nothing.
std::vector<std::string> UsersSettings(const std::string& file) {
  std::vector<std::string> lines;
  auto lower = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  };
  for (const char* section : kResetSections)
    for (const host::IniEntry& e : host::IniSectionEntries(file, section))
      if (strcasecmp(e.key.c_str(), kMarkKey) != 0 && !ResetLeavesAsIs(section, e))
        lines.push_back(lower(section) + "/" + lower(e.key) + "=" + e.value);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Writes a new file under the first free name of the kind (AsideName), never over another;
// a file written in part (a full disk) is removed again. The name; empty with the reason in
// *error when it could not be written.
std::string WriteAside(const std::string& file, const char* what, const std::string& text, host::FileError* error) {
  bool failed = false;
  std::string aside = TakeFreeName(file, what, [&](const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) return NameStep::InUse;
    int why = fd < 0 ? errno : 0;
    for (size_t done = 0; why == 0 && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else if (n < 0 && errno != EINTR) why = errno;
    }
    if (fd >= 0 && why == 0 && ::fsync(fd) != 0) why = errno;
    if (fd >= 0 && ::close(fd) != 0 && why == 0) why = errno;
    if (why == 0) return NameStep::Taken;
    if (fd >= 0) ::unlink(name.c_str());
    *error = host::FileError{name, why, "\"" + name + "\" could not be written: " + std::strerror(why)};
    failed = true;
    return NameStep::Failed;
  });
  if (aside.empty() && !failed)
    *error = host::FileError{AsideName(file, what, kAsideNames), EEXIST, "no free name beside " + file};
  return aside;
}

// A copy of the file written under a free name of the kind (WriteAside), the file then
// removed. The copy's name; empty (errno set) when it could not be made.
std::string CopyAside(const std::string& file, const char* what) {
  std::string text;
  host::FileError unread;
  if (std::FILE* f = host::OpenRegularFile(file, "rb", &unread)) {
    char buffer[8192];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
    const bool whole = !std::ferror(f);
    std::fclose(f);
    if (!whole) {
      errno = EIO;
      return {};
    }
  } else {
    errno = unread.reason > 0 ? unread.reason : EINVAL;
    return {};
  }
  host::FileError why;
  const std::string aside = WriteAside(file, what, text, &why);
  if (aside.empty()) {
    errno = why.reason;
    return {};
  }
  if (::unlink(file.c_str()) == 0) return aside;
  const int e = errno;
  ::unlink(aside.c_str());
  errno = e;
  return {};
}

// Moves a file that cannot be used aside as "<file>.corrupt" (see AsideName). The name it
// got; empty (errno set) when it could not be moved. A file made under a name meanwhile
// (another start's) is never replaced: the rename takes only a free name; where the file
// system does not offer that, a hard link does (the old name then removed), and where links
// are not offered either, a copy written under a free name.
std::string MoveAside(const std::string& file) {
  bool renameOffered = true, copyInstead = false;
  std::string aside = TakeFreeName(file, "corrupt", [&](const std::string& name) {
    if (renameOffered) {
      if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return NameStep::Taken;
      if (errno == EEXIST) return NameStep::InUse;
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return NameStep::Failed;
      renameOffered = false;
    }
    if (::link(file.c_str(), name.c_str()) == 0) {
      if (::unlink(file.c_str()) == 0) return NameStep::Taken;
      const int why = errno;
      ::unlink(name.c_str());
      errno = why;
      return NameStep::Failed;
    }
    if (errno == EEXIST) return NameStep::InUse;
    copyInstead = errno == EPERM || errno == EOPNOTSUPP;
    return NameStep::Failed;
  });
  return copyInstead ? CopyAside(file, "corrupt") : aside;
}

// The copies that resets kept of the settings ("sim_mx74-2.ini.reset", ".reset.2" ...), the
// one written last first (a copy is never written again; of two written in one tick of the
// file system's clock, the later name).
std::vector<std::string> KeptCopies() {
  struct Copy {
    std::string path;
    timespec written;
    int n;
  };
  std::vector<Copy> copies;
  for (int n = 1; n <= kAsideNames; ++n) {
    std::string path = AsideName(g_settings.iniPath, "reset", n);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) copies.push_back({std::move(path), st.st_mtim, n});
  }
  std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
    if (a.written.tv_sec != b.written.tv_sec) return a.written.tv_sec > b.written.tv_sec;
    if (a.written.tv_nsec != b.written.tv_nsec) return a.written.tv_nsec > b.written.tv_nsec;
    return a.n > b.n;
  });
  std::vector<std::string> paths;
  for (Copy& c : copies) paths.push_back(std::move(c.path));
  return paths;
}

// After a run that did not end normally its settings are not read again: [Settings] and
// [Recent File List] are reset. Nothing of them is lost: what they held goes first into a file
// of its own beside the settings file ("sim_mx74-2.ini.reset", AsideName), which a notice and
// the error log name. A copy is made only when the sections hold something of the user's
// that no copy kept earlier holds: sections that hold only what they read as when missing
// (what a run killed just after a reset has written) lose nothing, and the notice names the
// copy written last; sections that a copy kept earlier holds already, that copy. Settings
// that cannot be kept so are not reset either, and the notice says why.
void ResetSettings(const SimHostState& state) {
  const std::vector<std::string> users = UsersSettings(g_settings.iniPath);
  const std::vector<std::string> copies = KeptCopies();
  std::string kept;
  if (users.empty()) {
    if (!copies.empty()) kept = copies.front();
  } else {
    for (const std::string& copy : copies)
      if (UsersSettings(copy) == users) {
        kept = copy;
        break;
      }
  }
  host::FileError why;
  const bool write = !users.empty() && kept.empty();
  if (write) {
    kept = WriteAside(g_settings.iniPath, "reset",
                      "; [Settings] and [Recent File List] of the simulator as they were when a start reset them\n"
                      "; after a run that did not end normally.\n" + ResetSectionsText(),
                      &why);
    if (kept.empty()) {
      Report(state, &SimTextSet::settingsNotReset, why);
      return;
    }
  }
  if (!host::IniDeleteSections(g_settings.iniPath, {std::begin(kResetSections), std::end(kResetSections)}, &why)) {
    if (write) ::unlink(kept.c_str());  // nothing was reset: the file holds what is in use
    Report(state, &SimTextSet::settingsNotReset, why);
    return;
  }
  if (!kept.empty()) SIM_Error((SimUtf8(SimTextsOf(state.language).settingsReset) + "\n" + kept).c_str());
}

}  // namespace

std::string SimSettingsFolder() { return SettingsFolders().back(); }

const std::string& SimIniPath() { return g_settings.iniPath; }
const std::string& SimOemProjectPath() { return g_settings.oemPath; }

int SimInitIni(SimHostState& state) {
  std::string folder = SimSettingsFolder();
  g_settings.iniPath = folder + "/sim_mx74-2.ini";
  int result = 0;
  struct stat st {};
  if (stat(g_settings.iniPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A folder, a FIFO, a device or a socket: nothing can be read or written there; it is the
    // user's, left as it is.
    const int reason = S_ISDIR(st.st_mode) ? host::FILE_FAULT_FOLDER : host::FILE_FAULT_NOT_REGULAR;
    Report(state, &SimTextSet::settingsUnusable, host::FileError{g_settings.iniPath, reason, {}});
    CopyPath(state.logoPath, folder + "/startuplogo.dat");
    CopyPath(state.userDataPath, folder + "/vuserdata.dat");
    g_settings.oemPath = folder + "/OEM-Projekt.sdg";
    return 0;
  }
  bool readable = false;
  if (FILE* f = host::OpenRegularFile(g_settings.iniPath, "rb")) {
    std::fclose(f);
    readable = true;
  }
  if (readable && !host::IniIsWellFormed(g_settings.iniPath)) {
    // Kept beside for the user, replaced by the first-run values.
    // Moved aside before the user is told, so that the next start does not meet it again
    // whatever happens to this one.
    const std::string aside = MoveAside(g_settings.iniPath);
    readable = aside.empty();
    const std::string text =
        readable ? "The settings file " + g_settings.iniPath + " is corrupt and could not be moved aside (" +
                       std::strerror(errno) + "); the simulator runs with what can be read of it."
                 : "The settings file " + g_settings.iniPath + " is corrupt; it was kept as " + aside +
                       " and replaced by the default settings.";
    SIM_Error(text.c_str());
  }
  host::FileError why;
  if (!readable && !FirstRun(&why)) result = 1;

  // A path that does not fit its 260-byte field is refused (a shortened one would name
  // another file): the default is used.
  auto picturePath = [&](const char* key, const char* file) {
    std::string path = host::IniGetString(g_settings.iniPath, SIM_INI_SETTINGS, key, "");
    if (path.size() >= SIM_PATH_SIZE) {
      const std::string text = std::string("The path of [Settings] ") + key + " is too long; " + file +
                               " in the settings folder is used.";
      SIM_LogText(text.c_str());
      path.clear();
    }
    return path.empty() ? folder + "/" + file : path;
  };
  CopyPath(state.logoPath, picturePath("StartupLogo", "startuplogo.dat"));
  CopyPath(state.userDataPath, picturePath("VuserData", "vuserdata.dat"));
  g_settings.oemPath = folder + "/OEM-Projekt.sdg";

  // Valid=0 is a crashed run only when no other instance runs: a running one has not yet
  // reached its mark, or is still running.
  const SimInstanceGate gate;
  if (host::IniGetInt(g_settings.iniPath, SIM_INI_SETTINGS, kMarkKey, 0) == 0 && !gate.othersRun()) ResetSettings(state);
  if (result == 0 && !host::IniWriteInt(g_settings.iniPath, SIM_INI_SETTINGS, kMarkKey, 0, &why)) result = 1;
  if (result != 0) Report(state, &SimTextSet::settingsUnwritable, why);
  return result;
}

void SimMarkSettingsValid() {
  if (!g_settings.iniPath.empty()) host::IniWriteInt(g_settings.iniPath, SIM_INI_SETTINGS, kMarkKey, 1);
}

SimSettings& SimTheSettings() { return g_settings.values; }

// --- Recent-file list ------------------------------------------------------------------------
void SimRecentLoad(const std::string& settingsFile) {
  g_settings.recent.file = settingsFile;
  char cwd[4096];
  g_settings.recent.folder = getcwd(cwd, sizeof cwd) ? cwd : "";
  if (g_settings.recent.folder.size() > 1) g_settings.recent.folder += '/';
  for (int i = 0; i < SIM_RECENT_COUNT; ++i)
    g_settings.recent.entries[i] = SimLimitPath(host::IniGetString(settingsFile, "Recent File List", "File" + std::to_string(i + 1), ""));
}

void SimRecentAdd(const std::string& path) {
  std::string* e = g_settings.recent.entries;
  if (!path.empty()) {
    int at = SIM_RECENT_COUNT - 1;
    for (int i = 0; i < SIM_RECENT_COUNT; ++i) {
      if (e[i] == path) {
        at = i;
        break;
      }
    }
    for (int i = at; i > 0; --i) e[i] = e[i - 1];
    e[0] = SimLimitPath(path);
  }
  if (g_settings.recent.file.empty()) return;
  for (int i = 0; i < SIM_RECENT_COUNT; ++i) {
    std::string key = "File" + std::to_string(i + 1);
    if (e[i].empty())
      host::IniDeleteKey(g_settings.recent.file, "Recent File List", key);
    else
      host::IniWriteString(g_settings.recent.file, "Recent File List", key, e[i]);
  }
}

void SimRecentRemove(int menuId) {
  int i = menuId - SIM_RECENT_FIRST_ID;
  if (i < 0 || i >= SIM_RECENT_COUNT) return;
  for (; i < SIM_RECENT_COUNT - 1; ++i) g_settings.recent.entries[i] = g_settings.recent.entries[i + 1];
  g_settings.recent.entries[SIM_RECENT_COUNT - 1].clear();
}

std::string SimRecentGet(int menuId) {
  int i = menuId - SIM_RECENT_FIRST_ID;
  return i >= 0 && i < SIM_RECENT_COUNT ? g_settings.recent.entries[i] : std::string();
}

std::vector<SimRecentMenuItem> SimRecentMenu() {
  std::vector<SimRecentMenuItem> items;
  for (int i = 0; i < SIM_RECENT_COUNT && !g_settings.recent.entries[i].empty(); ++i) {
    std::string folder, name;
    SimSplitPath(g_settings.recent.entries[i], &folder, &name);
    // The entry keeps its case: its folder is the current one only when it is that folder
    // letter for letter (two folders apart in case are two folders here). Only the menu's
    // text is in upper case.
    std::string text = "&" + std::to_string(i + 1) + " ";
    if (folder != g_settings.recent.folder) text += Upper(folder);
    text += Upper(name);
    items.push_back({SIM_RECENT_FIRST_ID + i, text});
  }
  return items;
}

SimSettings SimReadSettings() {
  const std::string& f = g_settings.iniPath;
  auto flag = [&](const char* key, long fallback) {
    return host::IniGetInt(f, SIM_INI_SETTINGS, key, fallback) != 0 ? 1 : 0;
  };
  SimSettings s;
  s.topmost = flag("Topmost", 0);
  s.autoLoad = flag("AutoLoad", 1);
  s.lastFileName = host::IniGetString(f, SIM_INI_SETTINGS, "LastFileName", "");
  if (s.lastFileName.size() >= SIM_PATH_SIZE) s.lastFileName.clear();   // not a path we can keep
  s.language = static_cast<int>(std::clamp(host::IniGetInt(f, SIM_INI_SETTINGS, "Language", 0), 0L, 2L));
  s.viewIO = flag("ViewIO", 0);
  s.viewCOM = s.viewIO ? flag("ViewCOM", 0) : 0;
  // Locale-free: the point is the decimal separator whatever the user's locale.
  const std::string limit = host::IniGetString(f, SIM_INI_SETTINGS, "PlantLimit", "10.0");
  double v = 10.0;
  const auto [end, ec] = std::from_chars(limit.data(), limit.data() + limit.size(), v);
  s.plantLimit = ec == std::errc() && end == limit.data() + limit.size() ? v : 10.0;
  return s;
}

bool SimWriteSettingsAtExit(const SimSettings& s, const SimHostState& state, bool haveLogo, bool haveUserData,
                            host::FileError* error) {
  const std::string& f = g_settings.iniPath;
  if (f.empty()) return false;
  host::FileError why;
  if (!error) error = &why;
  const std::string logo = haveLogo ? std::string(state.logoPath, strnlen(state.logoPath, SIM_PATH_SIZE)) : "";
  const std::string user =
      haveUserData ? std::string(state.userDataPath, strnlen(state.userDataPath, SIM_PATH_SIZE)) : "";
  const bool written = host::IniWriteKeys(f, SIM_INI_SETTINGS,
                                          {{"AutoLoad", std::to_string(s.autoLoad)},
                                           {"LastFileName", s.lastFileName},
                                           {kMarkKey, "1"},
                                           {"Topmost", std::to_string(s.topmost)},
                                           {"StartupLogo", logo},
                                           {"VuserData", user},
                                           {"Language", std::to_string(s.language)},
                                           {"ViewTrend", std::to_string(s.viewTrend)},
                                           {"ViewIO", std::to_string(s.viewIO)}},
                                          error);
  // Nobody is left to read a notice; the error log keeps it beside those of the run.
  if (!written) SIM_LogError(Message(state, &SimTextSet::settingsUnwrittenAtExit, *error).c_str());
  return written;
}

void SimReadDeviceSettings(SimDeviceConfig* d) {
  const std::string& f = g_settings.iniPath;
  // A value outside what the device and module dialogs offer keeps the key's default; one
  // error names every such key.
  std::string refused;
  struct Replaced {
    const char* key;
    long value;
  };
  Replaced replaced[7 + 16];
  int replacedCount = 0;
  auto refuse = [&](const char* key, long value, long fallback) {
    refused += "\r\n  " + std::string(key) + "=" + std::to_string(value) + " (" + std::to_string(fallback) +
               " is used)";
    replaced[replacedCount++] = {key, fallback};
  };
  struct Field {
    const char* key;
    uint16_t* value;
    long last;  // the choices are 0..last
  };
  const Field fields[] = {{"Ksx", &d->ksx, 1},       {"Anschluss", &d->anschluss, 9},
                          {"Power", &d->power, 1},   {"CommOpt", &d->commOpt, SIM_INTERFACE_CHOICES - 1},
                          {"SlotB", &d->slotB, 2},   {"SlotC", &d->slotC, 2},
                          {"Relais", &d->relais, 1}};
  for (const Field& field : fields) {
    const long v = host::IniGetInt(f, SIM_INI_DEVICE, field.key, 0);
    if (v < 0 || v > field.last) refuse(field.key, v, 0);
    *field.value = static_cast<uint16_t>(v < 0 || v > field.last ? 0 : v);
  }
  const bool b = d->slotB == 1, c = d->slotC == 1, r = d->relais == 1;
  const long fallbacks[16] = {21,     0,      0,      1,      b * 22, b * 22, b * 22, b * 41,
                              c * 22, c * 22, c * 22, c * 41, 43,     43,     r * 43, r * 43};
  for (int i = 0; i < 16; ++i) {
    const long v = host::IniGetInt(f, SIM_INI_DEVICE, SIM_MODULE_KEYS[i], fallbacks[i]);
    // Positions A1..P4 run slot by slot (A, B, C, P). A slot without modules holds none;
    // elsewhere the position's option list decides.
    const int set = SimOptionSetOf(i / SIM_POSITIONS, *d);
    const bool listed = v >= 0 && v < SIM_OPTION_END && SimOptionIndex(set, i % SIM_POSITIONS, static_cast<int>(v)) >= 0;
    const bool offered = set < 0 ? v == 0 : listed;
    if (!offered) refuse(SIM_MODULE_KEYS[i], v, fallbacks[i]);
    d->modules[i] = static_cast<uint8_t>(offered ? v : fallbacks[i]);
  }
  if (refused.empty()) return;
  // The values used replace the refused ones in the file, so that the warning comes once
  // (the dialogs write only what the user changes and could not clear it).
  bool rewritten = true;
  for (int i = 0; i < replacedCount; ++i)
    rewritten = host::IniWriteInt(f, SIM_INI_DEVICE, replaced[i].key, replaced[i].value) && rewritten;
  SIM_Error(("The settings file " + f + " holds [Device] values that the device does not offer:" + refused +
             (rewritten ? "\r\nThe values used were written in their place."
                        : "\r\nThe values used could not be written in their place."))
                .c_str());
}

void SimWriteDeviceSettings(const SimDeviceConfig& d) {
  std::vector<host::IniEntry> keys = {{"Ksx", std::to_string(d.ksx)},         {"Anschluss", std::to_string(d.anschluss)},
                                      {"Power", std::to_string(d.power)},     {"CommOpt", std::to_string(d.commOpt)},
                                      {"SlotB", std::to_string(d.slotB)},     {"SlotC", std::to_string(d.slotC)},
                                      {"Relais", std::to_string(d.relais)}};
  for (int i = 0; i < 16; ++i) keys.push_back({SIM_MODULE_KEYS[i], std::to_string(d.modules[i])});
  host::IniWriteKeys(g_settings.iniPath, SIM_INI_DEVICE, keys);
  if (g_settings.deviceWritten) g_settings.deviceWritten();
}

void SimSetDeviceWrittenHook(void (*hook)()) { g_settings.deviceWritten = hook; }

std::string SimReadDemoText(int language, const std::string& fallback) {
  static const char* const kKeys[3] = {"DemoTextG", "DemoTextE", "DemoTextF"};
  if (language < 0 || language > 2) language = 0;
  std::string text = host::IniGetString(g_settings.iniPath, SIM_INI_SETTINGS, kKeys[language], fallback);
  if (text.size() > 1023) text.resize(1023);
  for (char& ch : text) {
    switch (static_cast<unsigned char>(ch)) {
      case 228: ch = static_cast<char>(225); break;
      case 246: ch = static_cast<char>(239); break;
      case 252: ch = static_cast<char>(245); break;
      default: break;
    }
  }
  return text;
}

std::string SimModuleOrderCode(const SimDeviceConfig& d) {
  auto letter = [](int type) {
    switch (type) {
      case 0: case 21: case 22: case 41: case 43: return '0';
      case 1: return 'U';
      case 2: return 'T';
      case 3: return 'P';
      case 11: return 'V';
      case 12: return 'R';
      case 32: return 'L';
      case 33: return 'B';
      case 45: return 'A';
      case 50: return 'D';
      default: return '?';
    }
  };
  const uint8_t* m = d.modules;
  std::string code = "Z74-K-";
  for (int i : {14, 15, 1, 2}) code += letter(m[i]);
  code += '-';
  for (int i = 4; i < 8; ++i) code += letter(m[i]);
  code += '-';
  for (int i = 8; i < 12; ++i) code += letter(m[i]);
  return code;
}

long SimSplashTime() {
  return host::IniGetInt(SimSettingsFolder() + "/sim74-2.ini", "COMPATIBILITY", "QM2911", 2000);
}
