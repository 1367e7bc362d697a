#include "shell/restart_project.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/ini_file.h"
#include "host/process.h"
#include "shell/project_state.h"
#include "shell/settings.h"
#include "shell/shell_texts.h"
#include "simlayer/SIM.h"

// The note beside a restart project: the run that wrote it (its process and when that began),
// the project it holds, whether it holds changes that are in no file of the user's, and a
// save into the project's file that failed.
constexpr char kNoteSection[] = "Restart";
constexpr char kNoteProcess[] = "Process";
constexpr char kNoteStarted[] = "Started";
constexpr char kNoteProject[] = "Project";
constexpr char kNoteChanged[] = "Changed";
constexpr char kNoteFailedFile[] = "SaveFailedFile";
constexpr char kNoteFailedReason[] = "SaveFailedReason";
constexpr char kNoteLanguage[] = "Language";

std::string SimRestartProjectPath() {
  return SimSettingsFolder() + "/Restart." + std::to_string(static_cast<long>(getpid())) + ".sdg";
}

std::string SimRestartTrendsPath() {
  const std::string project = SimRestartProjectPath();
  return project.substr(0, project.size() - 4) + ".trends";
}

namespace {

// The project's name as the state record holds it (a 260-byte field).
std::string ProjectName() {
  const char* name = SimState().projectName;
  return std::string(name, strnlen(name, SIM_PATH_SIZE - 1));
}

std::string NoteOf(const std::string& project) { return project.substr(0, project.size() - 4) + ".ini"; }

bool Exists(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The run that left a restart project, as its note names it (pid 0: the note names none).
struct RestartOwner {
  long pid = 0;
  unsigned long long started = 0;
};

RestartOwner OwnerOf(const std::string& project) {
  const std::string note = NoteOf(project);
  RestartOwner o;
  o.pid = host::IniGetInt(note, kNoteSection, kNoteProcess, 0);
  o.started = std::strtoull(host::IniGetString(note, kNoteSection, kNoteStarted, "0").c_str(), nullptr, 10);
  return o;
}

bool IsThisRun(const RestartOwner& o) {
  return o.pid == static_cast<long>(getpid()) && o.started == host::ProcessStartTicks(getpid());
}

// Whether the run that left the file still runs (another instance in its restart's pause).
// Without a note that names it: the process of the id in the file's name.
bool OwnerRuns(const RestartOwner& o, long idInName) {
  if (o.pid > 0) return o.started != 0 && host::ProcessStartTicks(static_cast<pid_t>(o.pid)) == o.started;
  return idInName > 0 && host::ProcessStartTicks(static_cast<pid_t>(idInName)) != 0;
}

// The files of a restart project's set: the project, its note, its trend settings and its
// trends' samples.
constexpr std::string_view kSetExtensions[] = {".sdg", ".ini", ".dat", ".trends"};

// A file of a restart project's set: its path without the extension (the set's base); empty
// for another file.
std::string SetBaseOf(const std::string& file) {
  for (const std::string_view ext : kSetExtensions)
    if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0)
      return file.substr(0, file.size() - ext.size());
  return {};
}

// "Restart" (of an earlier version), "Restart.<id>" and "Restart.<id>.<n>" (moved aside), the
// names of a set's base: the process id in the name, 0 for none, -1 for a name of no restart
// project.
long RestartIdOfBase(const std::string& name) {
  constexpr std::string_view kHead = "Restart.";
  if (name == "Restart") return 0;
  if (name.size() <= kHead.size() || name.compare(0, kHead.size(), kHead) != 0) return -1;
  const std::string middle = name.substr(kHead.size());
  const size_t dot = middle.find('.');
  const std::string id = middle.substr(0, dot);
  const std::string more = dot == std::string::npos ? std::string("1") : middle.substr(dot + 1);
  auto digits = [](const std::string& t) {
    return !t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos;
  };
  return digits(id) && digits(more) ? std::atol(id.c_str()) : -1;
}

// A file under this run's restart name before this run wrote one (a run of an earlier process
// with the same id left it, or this run's own that did not load): nothing of it is dropped.
// It moves aside as "Restart.<id>.<n>.sdg" with its note and its trend settings; a note or
// trend settings without a project hold nothing and go.
void MoveAsideRestartFiles(const std::string& project) {
  // The trends' samples are only for the run that wrote them, which has ended.
  std::remove(SimRestartTrendsPath().c_str());
  const std::string note = NoteOf(project), trend = SimCompanionOf(project);
  // What is no file (a folder under the name) is left alone: the save then says why it fails.
  if (Exists(project) && !IsFile(project)) return;
  if (!Exists(project)) {
    std::remove(note.c_str());
    std::remove(trend.c_str());
    return;
  }
  const std::string base = project.substr(0, project.size() - 4);
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = base + "." + std::to_string(n);
    if (Exists(aside + ".sdg")) continue;
    if (std::rename(project.c_str(), (aside + ".sdg").c_str()) != 0) break;
    std::rename(note.c_str(), (aside + ".ini").c_str());
    std::rename(trend.c_str(), (aside + ".dat").c_str());
    SIM_LogText(("A restart project left under this run's name is kept as " + aside + ".sdg").c_str());
    return;
  }
  SIM_LogText(("A restart project left under this run's name could not be moved aside: " + project).c_str());
}

}  // namespace

int SimSaveRestartProject() {
  const std::string path = SimRestartProjectPath();
  MoveAsideRestartFiles(path);
  // The note names this run before the project is there, so that no start takes the project
  // for one whose run has ended while this run is in its restart's pause.
  const std::string note = NoteOf(path);
  const bool noteBefore = Exists(note);  // of a set that could not be moved aside
  host::FileError why;
  if (!host::IniWriteKeys(note, kNoteSection,
                          {{kNoteProcess, std::to_string(static_cast<long>(getpid()))},
                           {kNoteStarted, std::to_string(host::ProcessStartTicks(getpid()))},
                           {kNoteLanguage, std::to_string(SimState().language)}},
                          &why))
    SIM_LogText(("The restart project's note could not be written: " + why.text).c_str());
  const std::string companion = g_simProject.companion;
  const int result = SimSaveProject(path.c_str());
  g_simProject.companion = companion;  // the restart file is no project of the user's
  if (result) {
    SimNoteRestartChanges(true);
  } else if (!noteBefore) {
    // No restart follows: nothing of it stays for a later start to take for a run that ended
    // in its restart.
    std::remove(note.c_str());
  }
  return result;
}

void SimNoteRestartChanges(bool changed, const host::FileError* failedSave) {
  std::vector<host::IniEntry> note = {{kNoteProject, SimProjectHasName() ? ProjectName() : ""},
                                      {kNoteChanged, changed ? "1" : "0"}};
  if (failedSave) {
    note.push_back({kNoteFailedFile, failedSave->path});
    note.push_back({kNoteFailedReason, std::to_string(failedSave->reason)});
  }
  host::FileError why;
  if (!host::IniWriteKeys(NoteOf(SimRestartProjectPath()), kNoteSection, note, &why))
    SIM_LogText(("The restart project's note could not be written: " + why.text).c_str());
}

int SimRestartLanguage() {
  const std::string path = SimRestartProjectPath();
  if (!IsThisRun(OwnerOf(path))) return -1;
  const long language = host::IniGetInt(NoteOf(path), kNoteSection, kNoteLanguage, -1);
  return language >= 0 && language <= 2 ? static_cast<int>(language) : -1;
}

int SimLoadRestartProject() {
  const std::string path = SimRestartProjectPath(), notePath = NoteOf(path);
  const int language = SimState().language;
  const std::string lastFile = SimReadSettings().lastFileName;
  const SimTextSet& t = SimTextsOf(language);
  // Only what this run saved: a file another run left under this name (an earlier process
  // of the same id) is not this run's engineering.
  const RestartOwner owner = OwnerOf(path);
  const bool exists = Exists(path);
  const bool othersRun = exists && owner.pid != 0 && !IsThisRun(owner);
  const int result = exists && !othersRun ? SimLoadProjectFile(path.c_str(), SimIdRule::Firmware) : SIM_PROJECT_FAILED;
  if (!exists || othersRun) {
    g_simProject.lastReadError = host::FileError{path, exists ? host::FILE_FAULT_OTHER_RUN : ENOENT, {}};
    SimLoadDemoInstead();
  }
  // The settings' last file stays what it was (a failed load clears it).
  SimTheSettings().lastFileName = lastFile;
  const std::string failedFile = othersRun ? "" : host::IniGetString(notePath, kNoteSection, kNoteFailedFile, "");
  if (!failedFile.empty()) {
    const int reason = static_cast<int>(host::IniGetInt(notePath, kNoteSection, kNoteFailedReason, EIO));
    SIM_Error(SimFileMessage(t.restartSaveFailed, failedFile, reason, language).c_str());
  }
  if (result != SIM_PROJECT_LOADED) {
    // Kept, with its note and its trend settings: what it holds is nowhere else.
    const int reason = g_simProject.lastReadError.reason;
    SIM_Error(SimFileMessage(exists ? t.restartUnreadable : t.restartMissing, path, reason, language).c_str());
    return result;
  }
  // The project the user had open, as the run before the restart noted it (without a note:
  // unnamed, so that a save asks for a file rather than writing into another project's). The
  // project may differ from its file unless that run saved it (or had nothing to save);
  // without that note it counts as changed.
  const std::string name = host::IniGetString(notePath, kNoteSection, kNoteProject, "");
  const bool changed = host::IniGetInt(notePath, kNoteSection, kNoteChanged, 1) != 0;
  std::remove(path.c_str());
  std::remove(SimCompanionOf(path).c_str());  // its trend settings, taken by the load
  std::remove(notePath.c_str());
  if (!name.empty() && SimSetProjectName(name)) {
    g_simProject.companion = SimCompanionOf(name);
  } else {
    SimSetProjectName("");
    g_simProject.companion.clear();
  }
  g_simProject.restartLoaded = changed;
  return result;
}

std::vector<std::string> SimLeftRestartProjects(bool restartStart) {
  std::vector<std::string> left;
  const std::string folder = SimSettingsFolder(), own = SetBaseOf(SimRestartProjectPath());
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!dir) return left;
  // Each set once, whichever of its files are there.
  std::vector<std::string> bases;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name, base = SetBaseOf(name);
    if (base.empty() || RestartIdOfBase(base) < 0 || !IsFile(folder + "/" + name)) continue;
    bases.push_back(folder + "/" + base);
  }
  ::closedir(dir);
  std::sort(bases.begin(), bases.end());
  bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
  for (const std::string& base : bases) {
    // This run's own at its restarted start was loaded, or told when it was not.
    if (restartStart && base == own) continue;
    const std::string project = base + ".sdg";
    const RestartOwner owner = OwnerOf(project);
    const long id = RestartIdOfBase(base.substr(folder.size() + 1));
    if (IsThisRun(owner) || OwnerRuns(owner, id)) continue;
    const std::vector<std::string> set = SimRestartFileSet(project);
    if (!set.empty()) left.push_back(set.front());
  }
  std::sort(left.begin(), left.end());
  return left;
}

std::vector<std::string> SimRestartFileSet(const std::string& file) {
  std::vector<std::string> set;
  const std::string base = SetBaseOf(file);
  if (base.empty()) return set;
  for (const std::string_view ext : kSetExtensions)
    if (IsFile(base + std::string(ext))) set.push_back(base + std::string(ext));
  return set;
}

bool SimIsRestartProject(const std::string& file) { return SetBaseOf(file) + ".sdg" == file; }
