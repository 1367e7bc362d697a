#include "shell/sim_main.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blocks/register_all.h"
#include "firmware/fw_adapter.h"
#include "host/end_signals.h"
#include "host/ini_file.h"
#include "host/ipc.h"
#include "host/process.h"
#include "host/program_guard.h"
#include "host/shared_block.h"
#include "links/sim_links.h"
#include "opui/op_blocktypes.h"
#include "shell/com_channel.h"
#include "shell/device_dialog.h"
#include "shell/firmware_link.h"
#include "shell/front_panel.h"
#include "shell/io_views.h"
#include "shell/main_window.h"
#include "shell/module_panels.h"
#include "shell/peers.h"
#include "shell/plant_plugin.h"
#include "shell/project.h"
#include "shell/restart_project.h"
#include "shell/script.h"
#include "shell/settings.h"
#include "shell/shell_dialogs.h"
#include "shell/shell_texts.h"
#include "shell/shell_ui.h"
#include "shell/shell_util.h"
#include "shell/sim_loop.h"
#include "shell/trend_dialogs.h"
#include "simlayer/LCDSIM.h"
#include "simlayer/SIM.h"

namespace {

// The program's state, one record: its main window, how an end signal reaches it, and the
// window that was active (with its focus) before a configuration pass of the module panels.
//
// The main window is the program's once it has its front (SimInitInstance) and until
// SimExitInstance deletes it. SIGTERM, SIGINT and SIGHUP end the program as its Exit command
// does, so that the names it shares with other programs are removed. They are taken from the
// very start: a signal that comes while a box is open closes the box (nobody is there to
// answer it), and one that comes before the window is ready ends the program as soon as it is.
struct Program {
  QPointer<SimMainWindow> main;
  bool endRequested = false;     // an end signal came
  bool closesOnSignal = false;   // the main window is ready to be closed by one
  QPointer<QWidget> activeBeforePanels;
  QPointer<QWidget> focusBeforePanels;
};
Program g_program;

// Without a display nobody could close a box: the error stands on the standard error output
// once, as the error log wrote it there (it is in "SimError.log" too), and the program goes
// on. With one the error is a notice that waits for nobody: it may come inside a firmware
// cycle, and the device and its PC tools go on while it is open. Errors are UTF-8 (file
// names as the system gives them).
void ErrorBox(const char* text, const char* caption) {
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") return;
  SimShowNotice(g_program.main, QString::fromUtf8(caption), QString::fromUtf8(text));
}

// What the channel tells a PC tool that waits for an answer: the device has not begun its
// first run (no cycle yet, or the firmware's wait after its start or a restart), or it runs,
// or it is paused (a Pause holds the waits too).
int32_t ChannelState() {
  const SimHostState& s = SimState();
  if (s.pauseCount != 0) return SIM_COM_STATE_PAUSED;
  return s.cycleCount == 0 || SimFirmwareWaitCycles() > 0 ? SIM_COM_STATE_STARTING : SIM_COM_STATE_RUNNING;
}

bool ShiftHeld() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

void BeforeFirmwareRestart() {
  SimMainWindow* main = g_program.main;
  if (!main) return;
  main->update();
  if (main->front()) main->front()->show();
}

// The display exists once the firmware has started the graphics library.
void AfterFirmwareInit() {
  LCDSIM_VIEW v{};
  if (LCDSIM_GetView(0, &v) != 0) LCDSIM_InitServerData();
  if (SimMainWindow* main = g_program.main; main && main->front()) main->front()->update();
}

void RequestProcessRestart() {
  if (g_program.main) g_program.main->restartProcess();
}

const SimRestartHooks kHooks = {BeforeFirmwareRestart, AfterFirmwareInit, RequestProcessRestart};

// Around a configuration pass of the module panels: the window that was active (and its
// focus) is active again afterwards, also when panels were started and shown.
void RememberActiveWindow() {
  g_program.activeBeforePanels = QApplication::activeWindow();
  g_program.focusBeforePanels = QApplication::focusWidget();
}

void RestoreActiveWindow() {
  QWidget* active = g_program.activeBeforePanels;
  if (!active) return;
  active->activateWindow();
  if (QWidget* focus = g_program.focusBeforePanels)
    focus->setFocus();
  else
    active->setFocus();
}

const SimModulePanelWindowHooks kPanelWindowHooks = {RememberActiveWindow, RestoreActiveWindow};

// SIM74_2_SCREENSHOT=file: after two seconds of running (SIM74_2_SCREENSHOT_DELAY=ms to wait
// longer or shorter), the screen is saved as a PNG file and the program ends (used by the
// tests to see what a user sees).
void ArmScreenshot(SimMainWindow* w) {
  const char* path = std::getenv("SIM74_2_SCREENSHOT");
  if (!path || !*path) return;
  std::string file = path;
  int delay = 2000;
  if (const char* ms = std::getenv("SIM74_2_SCREENSHOT_DELAY")) delay = std::clamp(std::atoi(ms), 0, 600000);
  QTimer::singleShot(delay, w, [w, file] {
    QPixmap shot = SimGrabScreen(w);
    if (!shot.save(QString::fromLocal8Bit(file.c_str()), "PNG")) std::fprintf(stderr, "SIM74_2: cannot write %s\n", file.c_str());
    w->closeUnasked();
  });
}

void CloseModalBoxes() {
  for (int n = 0; n < 16; ++n) {  // a box may have opened another
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    box->reject();
  }
}

void CatchEndSignals(QObject* owner) {
  const int fd = host::CatchEndSignals();
  if (fd < 0) return;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    host::DrainEndSignals();
    g_program.endRequested = true;
    CloseModalBoxes();
    // Nobody to ask at a signal: the program ends without the save prompt.
    if (g_program.closesOnSignal && g_program.main) g_program.main->closeUnasked();
  });
}

// The main window is ready to be closed by a signal (one that came before closes it now).
void EndSignalsReach(SimMainWindow* w) {
  g_program.closesOnSignal = true;
  if (g_program.endRequested) QTimer::singleShot(0, w, [w] { w->closeUnasked(); });
}

// Runs this program again with " /restart" in this process: the process the user started
// (from a shell, a script, an IDE) is the simulator for as long as it runs, across any number
// of restarts, so that its signals reach it and whoever waits on it sees its real end.
// The program was found runnable before its window closed; should it fail now, the restart
// project stays, and the next start of the simulator names it.
void StartAgain() {
  const std::string self = SimProgramFile().toLocal8Bit().toStdString();
  host::ReplaceProcess({self, "/restart"});
  const std::string why = std::strerror(errno);
  std::fprintf(stderr, "SIM74_2: the program could not be started again (%s): %s; its restart project is kept: %s\n",
               self.c_str(), why.c_str(), SimRestartProjectPath().c_str());
}

constexpr const char* kLanguageOptions[SIM_LANGUAGES] = {" /german ", " /english ", " /french "};

// The language of the command line's options, else the one this run had before its restart,
// else the settings' language.
int StartLanguage(const std::string& commandLine) {
  std::string line = SimFrameCommandLine(commandLine);
  int found = -1;
  for (int language = 0; language < SIM_LANGUAGES; ++language)
    if (SimFindOption(line, kLanguageOptions[language], nullptr)) found = language;
  if (found >= 0) return found;
  if (SimFindOption(line, " /restart ", nullptr) && (found = SimRestartLanguage()) >= 0) return found;
  const long language = host::IniGetInt(SimSettingsFolder() + "/sim_mx74-2.ini", SIM_INI_SETTINGS, "Language", 0);
  return language >= 0 && language < SIM_LANGUAGES ? static_cast<int>(language) : 0;
}

// The hidden window's part: the other instances are told of this one, and their messages are
// handled on the UI thread.
void OpenPeers(QObject* owner) {
  std::string error;
  if (!SimPeers().open(static_cast<SimWindowId>(getpid()), &error)) {
    SIM_LogText(("The other simulators cannot reach this one: " + error).c_str());
    return;
  }
  auto* notifier = new QSocketNotifier(SimPeers().fd(), QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] { SimPeers().serve(); });
}

}  // namespace

const SimModulePanelWindowHooks& SimQtPanelWindowHooks() { return kPanelWindowHooks; }

SimMainWindow* SimInitInstance(const std::string& commandLine) {
  // The links between the libraries (the protocols, the blocks and the operating interface
  // reach the main cycle, the operating interface's records and the state record).
  if (!SIM_InstallLinks()) std::fprintf(stderr, "SIM74_2: a link between the libraries is not installed\n");
  // 1. The state record and its shadow; the project's buffers (both images with their saved
  // copies, the logo and the user data).
  SimHostState& s = SimState();
  std::memset(&s, 0, sizeof s);
  std::memset(&SimShadowState(), 0, sizeof s);
  SimAttachProjectBuffers(s);
  s.imagesValid = 1;
  // 2. The settings file (its messages in the language the user will see: the command line's,
  // else the one the settings name).
  s.language = static_cast<uint16_t>(StartLanguage(commandLine));
  SimInitIni(s);
  // 3. The program's folder (the help documents are beside it); the recent-file list keeps
  // the folder at start for its menu texts.
  SimSetProgramFolder(QCoreApplication::applicationDirPath());
  // 4. The command line as typed (its paths keep their case) and the instance.
  std::string line = SimFrameCommandLine(commandLine);
  std::snprintf(s.commandLine, sizeof s.commandLine, "%s", line.c_str());
  s.instance = static_cast<int32_t>(getpid());
  // 5. The views shown and the language of the settings.
  SimTheSettings() = SimReadSettings();
  SimSettings& settings = SimTheSettings();
  s.ioViewsShown = static_cast<uint16_t>(settings.viewIO);
  s.commViewShown = static_cast<uint16_t>(settings.viewCOM);
  settings.viewTrend = 0;
  s.language = static_cast<uint16_t>(settings.language);
  // 6. A restart start.
  const bool restart = SimFindOption(line, " /restart ", nullptr) != 0;
  // 7. The scripts, the recent files and the language of the command line (the last one
  // given wins).
  SimScriptTakeOptions(line);
  SimRecentLoad(SimIniPath());
  for (int language = 0; language < SIM_LANGUAGES; ++language)
    if (SimFindOption(line, kLanguageOptions[language], nullptr)) s.language = static_cast<uint16_t>(language);
  // A restarted run goes on in its own language, which the settings may no longer hold: every
  // instance of the user writes its language there.
  if (restart && SimRestartLanguage() >= 0) s.language = static_cast<uint16_t>(SimRestartLanguage());
  SimSetShiftHeldHook(ShiftHeld);
  SimSetPicturesChangedHook(SimHandPicturesToFirmware);
  // The trends, whose channel settings follow every project loaded from here on.
  SimTrendBegin(s.instance);
  // 8. The start-up logo and the user data; every load hands the pictures to the firmware.
  SimReadPictureFiles();
  // 9. The demo project in the buffers, unnamed, until the main window loads the start
  // project.
  SimLoadProject(nullptr);
  SimSetProjectName("");

  // 11. The splash, unless this is a restart or its time is 0; a splash that cannot be shown
  // is left out.
  const long splashTime = SimSplashTime();
  bool splash = false;
  if (splashTime > 0 && !restart) {
    std::string version;
    SimProgramVersion(&version);
    splash = SimSplash(SIM_SPLASH_BITMAP, splashTime, QString::fromStdString(version), true);
  }

  // 12. The main window with the menu of the language; the project it starts with (the script
  // recorder's header names it) and the front.
  auto* w = new SimMainWindow();
  w->loadStartProject(restart);
  // The trends of the run before the restart, with their viewers.
  if (restart) SimTrendTakeRestart(SimRestartTrendsPath());
  if (w->createFront() != 0) {
    delete w;
    if (splash) SimSplash(SIM_SPLASH_BITMAP, 0, QString(), false);
    return nullptr;
  }
  g_program.main = w;
  // 13. The views: the four I/O views and the communication view.
  SimCreateIoViews();
  w->createCommView();
  // 14. The placement, the title and the language's texts; the views as the settings say.
  SimReadWindowPos(w, SIM_SHOW_NORMAL, SIM_INI_SETTINGS, "WindowPos", SimIniPath());
  SimLanguageTexts(w);
  SimShowViews(w);
  // 15. The channel for PC tools (the view shows its traffic); its way by the device address
  // once that is known, after the firmware's start.
  w->openChannel();
  // 16. The splash ends.
  if (splash) SimSplash(SIM_SPLASH_BITMAP, splashTime, QString(), false);
  return w;
}

SimMainWindowHooks SimProgramWindowHooks(SimMainWindow* w) {
  SimMainWindowHooks hooks;
  SimTrendBindWindow(w, &hooks);
  SimSetDeviceDialogHooks(&hooks);
  // The plant plug-in's edition and the trends follow the language.
  hooks.languageChanged = [w] {
    SimPlantLoad(SimState().language);
    SimTrendWindowLanguageChanged(w);
  };
  return hooks;
}

SimMainWindow* SimTheMainWindow() { return g_program.main; }
void SimSetTheMainWindow(SimMainWindow* w) { g_program.main = w; }

void SimExitInstance(SimMainWindow* w) {
  if (g_program.main == w) g_program.main = nullptr;
  delete w;
}

int SimMain(const std::string& args) {
  // Whatever way the program ends, the runtime folder of the endpoints goes with the last
  // program that used it (it is kept while anything is left in it).
  host::IpcFolderTidy tidy;
  // The mark of a restart goes with the run's end, unless the run starts itself again (the
  // program run again in this process finds it, and removes it once its channel is open).
  struct RestartMarkEnd {
    ~RestartMarkEnd() { SimComEndRestart(); }
  } restartMarkEnd;
  host::CatchEndSignals();
  std::string commandLine = args.substr(0, 255);
  // SIM74_2_NAME_PREFIX=text: every name shared with other programs begins with it (tests keep
  // their simulators apart with it).
  if (const char* prefix = std::getenv("SIM74_2_NAME_PREFIX")) {
    // A prefix the names cannot carry is refused before any name is made with it.
    if (std::string why; !host::IpcNamePrefixFits(prefix, &why)) {
      std::fprintf(stderr, "SIM74_2: SIM74_2_NAME_PREFIX: %s\n", why.c_str());
      return 1;
    }
    host::SetSharedNamePrefix(prefix);
  }
  SimModulePanelRemoveStale();
  if (SIM_InitHost() != 0) {
    std::fprintf(stderr, "SIM74_2: the emulated display could not be set up\n");
    return 1;
  }
  SIM_InitKeys();
  SIM_SetErrorBoxHandler(ErrorBox);
  SimComSetStateProbe(ChannelState);
  SimSetRestartHooks(&kHooks);
  SimSetModulePanelWindowHooks(&kPanelWindowHooks);
  // The hardware adapter's waits become skipped cycles of this program's cycle loop.
  if (!SIM_InstallAdapterLinks()) std::fprintf(stderr, "SIM74_2: the hardware adapter's link is not installed\n");

  // Every block family's types and those of the operating interface, so that the firmware
  // can load any engineering. A row refused (its number taken by another type) is reported as
  // a link left out is: the program runs on without that type.
  bool typesEntered = BLK_RegisterAllTypes();
  typesEntered &= OP_RegisterBlockTypes();
  if (!typesEntered) {
    std::fprintf(stderr, "SIM74_2: a block type is not registered (its number is taken or its template unsound)\n");
  }

  SimControl control;
  SimSetTheControl(&control);
  control.begin();
  CatchEndSignals(&control);
  // The programs started from here (the trend viewer, the module panels, those of scripts)
  // are reaped as soon as they end, whoever started them.
  auto* reaper = new QTimer(&control);
  QObject::connect(reaper, &QTimer::timeout, [] { host::ReapEndedProcesses(); });
  reaper->start(200);
  // The hidden window: the other running simulators hear of this one.
  OpenPeers(&control);
  SimMainWindow* w = SimInitInstance(commandLine);
  if (!w) {
    QApplication::beep();
    SimTrendEnd();
    SimPeers().close();
    SIM_ExitHost();
    return 1;
  }
  if (w->isVisible()) SimNoteWindowShown();
  // The plant plug-in of the language, beside the program; without it the firmware runs its
  // own plant model.
  SimPlantLoad(SimState().language);
  w->setHooks(SimProgramWindowHooks(w));
  control.setTarget(w);
  control.setOnFinished([] { QCoreApplication::quit(); });
  w->activateWindow();
  if (w->front()) w->front()->setFocus();
  // What the start could not do (a script, a recording, the settings) was told before the main
  // window came up: its notices stay in front of it.
  for (QWidget* notice : SimOpenNotices()) notice->raise();
  SimArmFirstLcdFrame(LCDSIM_GetChangeCount(0));
  control.startFirmware();
  // The device's address is known once its firmware has started: the channel's way by
  // address opens under it now, before the first cycle (never under an address 0).
  w->openChannel();
  SimComEndRestart();  // the ways are back: tools that wait for them after a restart go on
  ArmScreenshot(w);
  EndSignalsReach(w);

  int rc = QApplication::exec();
  g_program.closesOnSignal = false;
  control.setTarget(nullptr);
  SimSetRestartHooks(nullptr);
  SimSetModulePanelWindowHooks(nullptr);
  SimExitInstance(w);
  SimScriptEndPrograms();
  SimTrendEnd();
  SimPlantUnload();
  SimSetTheControl(nullptr);
  SimPeers().close();
  SimInstanceMarkRelease();
  SIM_ExitHost();
  // What is left of the programs started here (one that left its process group, an orphan
  // that came back) ends before this program does.
  host::EndGuardedPrograms(2 * host::kGuardEndMs);
  // A restart request: the program starts again after a second and loads the restart project,
  // unless an end signal came meanwhile (the user ends it).
  if (SimProcessRestartRequested()) {
    SimClearProcessRestart();
    if (!g_program.endRequested && !host::WaitForEndSignal(1000)) {
      StartAgain();
      return 1;
    }
  }
  return rc;
}
