/*
 * Implements the toolkit-free helpers of shell_util.h: the command-line option scan, path and
 * number text conversions, a date and time stamp, and thin wrappers over the host INI and file
 * functions. SimFrameCommandLine prepares the line that SimFindOption then searches and blanks
 * option by option, so each option found is consumed and the same line goes to the next call.
 */
#include "shell/shell_util.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "host/ini_file.h"
#include "host/regular_file.h"

// --- Command line --------------------------------------------------------------------------
std::string SimFrameCommandLine(const std::string& args) {
  // The blanks at both ends give the first and the last option the same framing blank as the
  // others; the cut to 255 can drop the closing one.
  std::string s = " " + args + " ";
  if (s.size() > 255) s.resize(255);
  return s;
}

namespace {
// Where the option name stands in the line, its letters matched in any case.
size_t FindNoCase(const std::string& line, const std::string& option) {
  // The cast keeps characters above 127 from reaching tolower as negative values.
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  auto it = std::search(line.begin(), line.end(), option.begin(), option.end(),
                        [&](char a, char b) { return lower(a) == lower(b); });
  return it == line.end() ? std::string::npos : static_cast<size_t>(it - line.begin());
}
}  // namespace

long SimFindOption(std::string& line, const std::string& option, std::string* value) {
  if (value) value->clear();
  size_t at = FindNoCase(line, option);
  // An empty option also reports not found, although the search would match it at the start.
  if (option.empty() || at == std::string::npos) return 0;
  if (option.back() != '=') {
    // The framing blanks stay: the next option needs its leading one.
    for (size_t i = at + 1; i + 1 < at + option.size(); ++i) line[i] = ' ';
    return 1;
  }
  size_t start = at + option.size();
  size_t end = line.find(' ', start);
  if (end == std::string::npos) end = line.size();
  std::string text = line.substr(start, end - start);
  // The leading blank and the blank ending the value stay, so " /f=abc /x " becomes eight blanks
  // followed by "/x ".
  for (size_t i = at + 1; i < end; ++i) line[i] = ' ';
  if (value) {
    *value = SimLimitPath(text);
    return 1;
  }
  long n = 0;
  bool negative = !text.empty() && text[0] == '-';
  for (size_t i = negative ? 1 : 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Reading stops once the number passes 214748364, so a long run of digits cannot make it grow
    // further; any character that is not a digit also ends it.
    if (n > 214748364) break;
    n = n * 10 + (text[i] - '0');
  }
  return negative ? -n : n;
}

// --- Text conversions ----------------------------------------------------------------------
std::string SimCommaToPoint(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return text;
}

void SimSplitPath(const std::string& path, std::string* folder, std::string* name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder->clear();
    *name = SimLimitPath(path);
    return;
  }
  // The folder keeps its '/' when it is longer than one character; the root's is "/".
  *folder = SimLimitPath(slash == 0 ? std::string("/") : path.substr(0, slash > 1 ? slash + 1 : slash));
  *name = SimLimitPath(path.substr(slash + 1));
}

std::string SimFormatValue(double value, int digits) {
  // %f does not depend on the locale's decimal point here: the programs keep LC_NUMERIC "C".
  char full[400];
  std::snprintf(full, sizeof full, "%-.20f", value);
  // Every character before the point counts, a minus sign too.
  int before = 0;
  for (const char* p = full; *p && *p != '.'; ++p) ++before;
  // For -1.5 with 3 digits, "-1" counts two characters and one decimal is left: "-1.5". When the
  // whole part alone fills the digits, no decimals remain: 12345.6 with 4 digits gives "12346",
  // then "12346.".
  int decimals = before >= digits ? 0 : digits - before;
  char out[400];
  std::snprintf(out, sizeof out, "%.*f", decimals, value);
  std::string text = out;
  if (text.find('.') == std::string::npos) text += '.';
  return text;
}

std::string SimFormatDateTime(long seconds, bool withDate, bool withTime) {
  std::time_t t = std::time(nullptr);
  // A negative count means now; the check against 0 catches a sum that overflows to a negative
  // time.
  if (seconds >= 0) t += seconds;
  if (t < 0) t = 0;
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[32], time[32];
  // tm_mon counts from 0 and tm_year from 1900, hence the corrections.
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (withDate && withTime) return std::string(date) + " " + time;
  if (withDate) return date;
  if (withTime) return time;
  return {};
}

bool SimWriteIniInt(const std::string& section, const std::string& key, long value, const std::string& file) {
  return host::IniWriteInt(file, section, key, value);
}

FILE* SimOpenScriptFile(const std::string& path, const char* mode, host::FileError* error) {
  return host::OpenRegularFile(path, mode, error);
}
