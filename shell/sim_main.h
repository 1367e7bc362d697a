// The program: simulation layer, instance initialisation, the control object with its
// timer, and the message loop.
#pragma once

#include <string>

class SimMainWindow;
struct SimMainWindowHooks;
struct SimModulePanelWindowHooks;

// Runs the simulator with the command line's arguments (joined by blanks); the exit code.
int SimMain(const std::string& args);

// The instance initialisation: the state record, the settings, the command line (" /restart ",
// " /inpfile=", " /outfile=", " /german ", " /english ", " /french "), the project, the splash
// (its time from QM2911; none on a restart), the main window with its menu, front and views,
// the window placement and the channel for PC tools. Null when no main window could be made.
// The simulation layer (SIM_InitHost) must be up.
SimMainWindow* SimInitInstance(const std::string& commandLine);

// What the later parts of the shell plug into the program's main window: the trend binding,
// the device and module dialogs, the plant plug-in's language. A dialog of the menu that needs
// a part of its own gets its hook here.
SimMainWindowHooks SimProgramWindowHooks(SimMainWindow* w);

// What the program does around a configuration pass of the module panels: the active window
// and its focus are remembered and restored.
const SimModulePanelWindowHooks& SimQtPanelWindowHooks();
// Deletes the main window that SimInitInstance made.
void SimExitInstance(SimMainWindow* w);

// The program's main window: the one SimInitInstance made, from the moment it has its front
// until SimExitInstance; null outside that time (or once the window is gone). Tests that
// build a main window of their own set it.
SimMainWindow* SimTheMainWindow();
void SimSetTheMainWindow(SimMainWindow* w);
