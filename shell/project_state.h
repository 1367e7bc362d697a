// The project's state between calls, one record: the shell's buffers that the state record
// points at (both images with their saved copies, the logo and the user data), what the
// project is (the demo, one loaded from its restart project), its companion file, the older
// layout's trend blocks, the picture paths the settings gave at start, why the last write and
// the last load failed, and what the program installs for it (hooks, the file writer). The
// project files (project.cpp) and the restart project (restart_project.cpp) work on its
// members; nothing of the project's state lies beside it.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/sim_host.h"
#include "host/regular_file.h"
#include "shell/project.h"

// What the program installs for the project (null: nothing, fwrite for the writer).
struct SimProjectHooks {
  void (*picturesChanged)() = nullptr;  // after a load and after the picture files were read
  void (*trendLoaded)() = nullptr;      // once a project is in place
  bool (*trendSaved)() = nullptr;       // after a project file was written
  bool (*shiftHeld)() = nullptr;        // the demo loads empty images while Shift is held
  SimFileWriter writer = nullptr;       // the write of the file functions (tests)
};

struct SimProjectState {
  uint8_t engineering[SIM_ENGINEERING_SIZE];     // the images the firmware is handed
  uint8_t engineeringRef[SIM_ENGINEERING_SIZE];  // as loaded or saved last
  uint8_t data[SIM_DATA_SIZE];
  uint8_t dataRef[SIM_DATA_SIZE];
  uint8_t logo[SIM_LOGO_CAPACITY];               // length word (counting itself), then the data
  uint8_t userData[SIM_USER_DATA_CAPACITY];
  bool isDemo = false;             // the demo runs: it counts as unnamed
  bool restartLoaded = false;      // from the restart project: changed until saved
  std::string companion;           // the companion file of the project loaded or saved last
  SimOldProjectTrend oldTrend;     // the older layout's trend blocks of the project loaded last
  std::string trustedPath[2];      // the logo's and the user data's paths the settings gave at start
  host::FileError lastWriteError;  // why the last write failed
  host::FileError lastReadError;   // why the last load failed
  SimProjectHooks hooks;
};
extern SimProjectState g_simProject;

// Whose rule the identification at 14..20 of the engineering image's header must pass: a
// project's, which names this firmware's identification, or the firmware's own, which also
// takes an identification of zeros (the restart project holds only what this firmware took).
enum class SimIdRule { Project, Firmware };
// Loads a project file by the rule; the results of SimLoadProject (which is this with the
// project's rule).
int SimLoadProjectFile(const char* path, SimIdRule rule);
// In place of a project that is not loaded: the demo, the settings' last file cleared, and
// the firmware takes it at its next tick.
void SimLoadDemoInstead();
// A project's companion file: its name with the extension replaced by ".dat" (added when it
// has none).
std::string SimCompanionOf(const std::string& path);
