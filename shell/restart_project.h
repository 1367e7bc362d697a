// The restart project: what a run saves before it starts itself again after a download, and
// the notes beside it, so that the restarted run (the same process) takes up the engineering,
// the project and the language it had. Loading and saving the project itself is project.h's.
#pragma once

#include <string>
#include <vector>

#include "host/regular_file.h"

// This run's restart project, "Restart.<process id>.sdg" in the settings folder (the restart
// keeps the process, so the restarted run finds its own; instances of one user restarting at
// the same moment never take each other's). Beside it its note ("Restart.<id>.ini") and its
// trend settings ("Restart.<id>.dat").
std::string SimRestartProjectPath();
// Beside it the samples of its trends ("Restart.<id>.trends"), which the trend binding writes
// at the restart and takes after it.
std::string SimRestartTrendsPath();
// Saves the project as the restart project (before the program starts itself again). Its note
// names this run first (its process and when that began) and the language it runs in; a file
// already under the name is moved aside first ("Restart.<id>.<n>.sdg"), never written over. It counts as holding changes
// that are in no file of the user's until the ending run notes otherwise. 0 when the project
// could not be written: no restart follows, and its note is removed again.
int SimSaveRestartProject();
// The ending run's notes, once its save prompt is through: the project the restart project
// holds (its file; none for an unnamed project), whether it holds changes that are in no file
// of the user's, and, when the save into the project's file failed, the file and the reason.
void SimNoteRestartChanges(bool changed, const host::FileError* failedSave = nullptr);
// The language this run had before its restart (its own, whatever the settings say: other
// instances write theirs there), as its restart project's note keeps it; -1 when there is no
// note of this run's or it names none.
int SimRestartLanguage();
// Loads this run's restart project, checked by the firmware's own rule (it holds only what
// this firmware took: an identification of zeros is taken), and deletes it with its note. The
// project is then the one the run before the restart had open (unnamed when it noted none),
// and counts as changed when that run noted changes (or noted nothing). A save that failed
// there is told now. The demo runs in place of a restart project that is missing, does not
// load or was left by another run under this name (an earlier process of the same id): the
// user is told which file and why, and the file is kept.
int SimLoadRestartProject();
// The restart projects in the settings folder that runs which have ended left (a run killed
// in its restart's pause, one that could not start itself again, one of an earlier version),
// sorted, each by the first file of its set that is there: the project, or, when the user
// deleted only that, its note, trend settings or trends' samples (a set whose project is
// gone). Not those of instances that are restarting now, nor, at a restarted start
// (`restartStart`), this run's own. Each is kept until the user deletes it.
std::vector<std::string> SimLeftRestartProjects(bool restartStart);
// The files of a restart project's set that are there, named by any of them: the project
// itself, then beside it its note (".ini"), its trend settings (".dat") and its trends'
// samples (".trends"). What the user deletes of a left restart project is this whole set.
std::vector<std::string> SimRestartFileSet(const std::string& file);
// Whether the file is a restart project itself (not another file of its set).
bool SimIsRestartProject(const std::string& file);
