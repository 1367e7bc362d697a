/*
 * Writes, reads and checks the restart mark, a small text file whose path is built from the
 * endpoints' folder, this process's name prefix and the main name. The writer formats a process
 * line and, when a request was taken, a taken line, then replaces the file's contents in one call
 * made through IpcMakeInFolder. The reader parses the same lines back strictly and refuses
 * anything out of form. SimComRestartMarkLive then checks the parsed mark against the start time
 * that the caller's function reports for the mark's id.
 */
#include "shell/com_restart.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/ipc.h"
#include "host/regular_file.h"
#include "host/shared_block.h"
#include "shell/com_text.h"

// The mark's text: "process <pid> <start>", and for a request taken "taken <number> <way>" (the
// way last: a name prefix may hold blanks).
namespace {

constexpr char kProcess[] = "process ";
constexpr char kTaken[] = "taken ";
// The reader reads at most this many bytes, so a taken line cut off here has no newline and fails
// the parse.
constexpr size_t kMarkMax = 1024;  // more than any mark

}  // namespace

std::string SimComRestartMarkPath() {
  const std::string& folder = host::IpcFolder();
  return folder.empty() ? std::string() : folder + "/" + host::SharedNamePrefix() + SIM_COM_MAIN_NAME + ".restarting";
}

bool SimComWriteRestartMark(const SimComRestartMark& mark) {
  const std::string path = SimComRestartMarkPath();
  if (path.empty()) return false;
  std::string text = kProcess + std::to_string(mark.pid) + " " + std::to_string(mark.started) + "\n";
  // The taken line is written only when a way is named, so an empty way stands for no request
  // taken.
  if (!mark.takenWay.empty()) text += kTaken + std::to_string(mark.takenNumber) + " " + mark.takenWay + "\n";
  return host::IpcMakeInFolder([&] { return host::ReplaceFileContents(path, text.data(), text.size()); });
}

bool SimComReadRestartMark(SimComRestartMark* mark) {
  const std::string path = SimComRestartMarkPath();
  std::FILE* f = path.empty() ? nullptr : host::OpenRegularFile(path, "rb");
  if (!f) return false;
  char text[kMarkMax + 1];
  const size_t n = std::fread(text, 1, kMarkMax, f);
  std::fclose(f);
  // fread may stop short, and the terminator at n bounds every strncmp, strtol and strchr below.
  text[n] = '\0';
  *mark = {};
  char* end = nullptr;
  if (std::strncmp(text, kProcess, sizeof kProcess - 1) != 0) return false;
  const char* at = text + sizeof kProcess - 1;
  mark->pid = std::strtol(at, &end, 10);
  if (end == at || *end != ' ' || mark->pid <= 0) return false;
  at = end + 1;
  mark->started = std::strtoull(at, &end, 10);
  if (end == at || *end != '\n') return false;
  at = end + 1;
  if (std::strncmp(at, kTaken, sizeof kTaken - 1) == 0) {
    at += sizeof kTaken - 1;
    const unsigned long number = std::strtoul(at, &end, 10);
    const char* line = std::strchr(end, '\n');
    // The number must be 1..UINT32_MAX, followed by one blank, and the line must end in a newline.
    // The way is everything between that blank and the newline, blanks included: "taken 7
    // Share::SimComRequest.Com10\n" gives number 7 and that share name.
    if (end == at || *end != ' ' || !line || number == 0 || number > UINT32_MAX) return false;
    mark->takenNumber = static_cast<uint32_t>(number);
    mark->takenWay.assign(end + 1, static_cast<size_t>(line - end - 1));
  }
  return true;
}

bool SimComRestartMarkLive(const SimComRestartMark& mark, unsigned long long (*startOf)(pid_t)) {
  // A start of 0 never counts as live, because startOf gives 0 for a process that does not run. An
  // exec keeps both the id and the start, so the restarted process still matches.
  return mark.pid > 0 && mark.started != 0 && startOf(static_cast<pid_t>(mark.pid)) == mark.started;
}
