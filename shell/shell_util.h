// Small services of the shell: the command-line option scan, the window-placement text and a
// few text conversions. No desktop toolkit here; the menu, the dialogs and the window
// placement itself are in shell_ui.h. The recent-file list is part of the settings
// (settings.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "host/regular_file.h"
#include "host/window_placement.h"

// --- Command line --------------------------------------------------------------------------
// The command line as the state record keeps it: " %s ", at most 255 characters, in the case
// it was typed (paths keep theirs).
std::string SimFrameCommandLine(const std::string& args);
// Finds " /option " or " /option=" in the framed command line, the name in any case, and
// blanks it out (with its value). Not found: 0 and an empty value. With '=' and a value buffer: the value (up to the
// next blank, at most 259 characters) and 1; with '=' and none: the value as a decimal number.
long SimFindOption(std::string& commandLine, const std::string& option, std::string* value);

// --- Window placement ----------------------------------------------------------------------
// The ten-number placement text (host/window_placement.h).
using SimWindowPlacement = host::WindowPlacement;
inline bool SimParseWindowPlacement(const std::string& text, SimWindowPlacement* out) {
  return host::ParseWindowPlacement(text, out);
}
inline std::string SimFormatWindowPlacement(const SimWindowPlacement& p) { return host::FormatWindowPlacement(p); }

// --- Text conversions ----------------------------------------------------------------------
std::string SimCommaToPoint(std::string text);
// A path as the shell keeps it: at most 259 characters.
inline std::string SimLimitPath(std::string path) {
  if (path.size() > 259) path.resize(259);
  return path;
}
// Folder up to the last '/' (with '/' appended when longer than one character) and the name
// after it (the whole path when there is none); both at most 259 characters.
void SimSplitPath(const std::string& path, std::string* folder, std::string* name);
// The value with as many decimals as leave `digits` digits in all; a text without a decimal
// point gets "." appended. Locale-free.
std::string SimFormatValue(double value, int digits);
// "dd.mm.yyyy", "hh:mm:ss" or both joined by a blank, of the local time now (seconds < 0) or
// now plus the seconds; a time before the epoch reads as 0.
std::string SimFormatDateTime(long seconds, bool withDate, bool withTime);
// Opens a script file (the path as given: file names here need no code-page conversion); a
// path that names no regular file, or cannot be opened, gives null with the reason in *error.
FILE* SimOpenScriptFile(const std::string& path, const char* mode, host::FileError* error = nullptr);
// Writes the value as "%d".
bool SimWriteIniInt(const std::string& section, const std::string& key, long value, const std::string& file);
