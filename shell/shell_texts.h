// The texts that the shell's own windows carry, in the three languages of the program
// (0 German, 1 English, 2 French): the title, the captions and labels of the dialogs and
// views, the main window's file dialogs and message boxes, and the program's version text.
// The firmware's display texts are not among them. Texts are Latin-1 bytes; the windows turn
// them into QStrings with fromLatin1.
#pragma once

#include <cstdint>
#include <string>

constexpr int SIM_LANGUAGES = 3;

struct SimTextSet {
  const char* titleFormat;          // "%d": the firmware's operating version
  const char* languageCaption;      // of the language-selection dialog
  const char* deviceCaption;        // of the device dialog
  const char* infoCaption;
  const char* deviceWord;
  const char* versionFormats[3];    // "%d.%d", "%d.%d.%03d %-4.4s", "%d.%d %-4.4s"
  const char* operatingVersionFormat;
  const char* simulationWord;
  const char* orderCodeLabel;
  const char* betaMarker;
  const char* viewCaptions[4];      // the I/O views of slots A, P, B, C
  const char* relayLabel;           // outputs P1 and P2
  const char* digitalCardGroup;     // slots B and C
  const char* plantButtons[2];      // plant, disturbance
  const char* helpDocument;         // beside the program
  const char* helpError;

  // The main window's own texts.
  const char* newProjectName;       // in the title and the save prompt of an unnamed project
  const char* openTitle;            // of the open dialog
  const char* saveTitle;            // of the save dialogs
  const char* projectFilter;        // "name|pattern|..." (shell_ui.h)
  const char* otherFirmware;        // "%s": the file
  const char* unreadable;           // "%s": the file
  const char* unwritable;
  const char* savePrompt;           // "%s": the project's name
  const char* recentPlaceholder;    // the greyed entry of an empty recent-file list
  const char* commCaption;          // of the communication view
  const char* commSend;             // its send button

  // Messages about files; SimFileMessage puts the file and the reason after them.
  const char* settingsUnwritable;   // at start
  const char* settingsUnusable;     // a folder or a FIFO under the settings file's name
  const char* settingsReset;        // after a run that did not end normally (the file that keeps them follows)
  const char* settingsNotReset;     // the same, when what they held could not be kept
  const char* settingsUnwrittenAtExit;
  const char* restartUnwritable;    // the restart project before a restart of the device
  const char* restartSaveFailed;    // the project's save at a restart (told after it)
  const char* restartUnreadable;    // the restart project at the restarted start (kept)
  const char* restartMissing;       // the restarted start found no restart project of its own
  const char* restartsLeft;         // restart projects of runs that ended in their restart (listed below)
  const char* restartRestsLeft;     // files of such a run's restart project whose project is gone (listed below)
  const char* programGone;          // the program cannot run itself again for a restart
  const char* scriptNotText;        // a script file that holds binary bytes
  const char* scriptUnplayable;     // a script file that cannot be opened (missing, a folder, a FIFO)
  const char* recordingUnwritable;  // the script recorder's output (its old contents are kept)
  const char* scriptLineUnread;     // a line of a recording that does not read (the file and line follow)
};

// The text set of a language; a language outside 0..2 reads as German (the program's first).
const SimTextSet& SimTextsOf(int language);
// The text set of the state record's language, as the windows show it now.
const SimTextSet& SimTexts();

// A text of the tables in UTF-8, as the error log, the standard error output and the
// messages that carry file names (in the system's encoding) are written.
std::string SimUtf8(const char* latin1);
// Why a file could not be used (an errno value or a host::FileFault), in the language, in
// UTF-8; a reason without a text of its own reads as the system describes it.
std::string SimReasonText(int reason, int language);
// A message about a file, in UTF-8: the text as it stands, then on a line of its own the file
// and the reason in the language ("<text>\n<path>: <reason>").
std::string SimFileMessage(const char* text, const std::string& path, int reason, int language);

// The caption of every message box of the main window.
inline constexpr char SIM_BOX_CAPTION[] = "Simulation SIM/MX74-2";
// The filter and default name of the EEPROM export (the same in every language).
inline constexpr char SIM_EEPROM_FILTER[] = "EEPROM MX74-2 (*.ebin)|*.ebin|";

// The program's version from a file version "a.b.c.d" (numbers 0..255): the text
// "a.b.c Beta" when d is 0, else "a.b SRd", and the number a << 24 | b << 16 | c << 8 | d.
// A missing or malformed version gives 0 and leaves the text alone; a null text pointer only
// skips the text.
uint32_t SimProgramVersionOf(const char* fileVersion, std::string* text);
// The same for this program's version, set at build time.
uint32_t SimProgramVersion(std::string* text);
// The two lines under the splash's version and the info box's address lines.
inline constexpr const char* SIM_SPLASH_LINES[2] = {"Desktop simulator of the MX74-2 process controller",
                                                    "The device firmware running on the PC"};
inline constexpr const char* SIM_INFO_ADDRESS_LINES[3] = {"MX74-2 simulator", "Engineering and training tool",
                                                          "Multi-function process controller"};
