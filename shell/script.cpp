#include "shell/script.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "firmware/sim_host.h"
#include "host/process.h"
#include "host/regular_file.h"
#include "shell/com_channel.h"
#include "shell/script_text.h"
#include "shell/shell_texts.h"
#include "shell/shell_util.h"
#include "simlayer/SIM.h"

namespace {

constexpr int kMaxFiles = 8;            // the playing file and up to 7 files that include it
constexpr int kMaxLinesPerStep = 1000;  // a loop without waits still gives the cycle back
constexpr size_t kInputText = sizeof(SimHostState::inputKp);
constexpr uint32_t kCountMax = 0x7FFFFFFF;  // the largest count a script line carries

struct ScriptState {
  SimScriptHooks hooks;
  std::string inputPath, outputPath;

  // Player.
  FILE* files[kMaxFiles] = {};
  std::string paths[kMaxFiles];   // as named, for notices
  long lineNumbers[kMaxFiles] = {};  // of the line read last in each file
  int depth = 0;
  int32_t wait = 0;
  long loopPosition = 0;
  long loopLine = 0;
  bool skipAnswer = false;    // the continuation lines of an answer line are skipped as well
  bool lineTold = false;      // a recording's line not understood was told in a notice (once a script)
  // A touch line's press that waits for the next cycle (the touch before it is not shown
  // yet), and its point.
  bool touchHeld = false;
  int16_t heldX = 0, heldY = 0;
  // The operator's time as the last optime line gives it: the counts, the one in force and
  // the cycles left of it.
  uint32_t optime[SIM_SCRIPT_OPTIME_RUNS] = {};
  uint16_t optimeCount = 0, optimeAt = 0;
  uint32_t optimeLeft = 0;
  int32_t idleCount = 0;      // ONIDLE n while active, else 0
  int32_t idleProgress = 0;   // cycles without a press so far
  bool parked = false;        // reading suspended by ONIDLE
  bool readOnly = false;      // what the communication view was last told
  bool appStarted = false;
  std::vector<pid_t> stopped;  // of the children: those APPSTOP has asked to end
  std::vector<pid_t> children;  // started programs not yet reaped
  std::string unplayable;       // the script last told as not playable (a loop tells it once)

  // Recorder: the recording goes to a file beside its target, which it replaces when the
  // recording ends (out is that file while recording).
  host::Replacement recording;
  FILE* out = nullptr;
  bool waitPending = false;
  bool written = false;       // something to flush
  bool inCycle = false;       // between the player's step and the recorder's step of a cycle
  // The cycle that the line after the last wait line belongs to; the first line of a
  // recording begun between two cycles belongs to the next one, which a player's first step
  // matches.
  uint32_t lastWaitCycle = 0;
  uint16_t recordedTurbo = 0;  // Turbo as the recording last said
  // The touch as the recording last said: pressed at a point, or let go.
  bool touchDown = false;
  int16_t touchX = 0, touchY = 0;
  // The operator's time in the cycles since the last wait line, as optime counts (advancing
  // first), and the current cycle's, told by the cycle loop.
  uint32_t runs[SIM_SCRIPT_OPTIME_RUNS] = {};
  uint16_t runCount = 0;
  bool cycleNoted = false, cycleAdvances = true;
  char lastKp[kInputText] = {}, lastTu[kInputText] = {}, lastTg[kInputText] = {};
  char request[SIM_TEXT_SIZE] = {};
  uint16_t requestLength = 0;
  bool requestNoted = false;

  // Work buffers: nothing is allocated per cycle.
  char line[SIM_SCRIPT_LINE_MAX] = {};
  char comm[SIM_SCRIPT_COMM_MAX + 1] = {};
  char record[SIM_SCRIPT_RECORD_MAX] = {};
  SimScriptLine parsed;
};

ScriptState& S() {
  static ScriptState state;
  return state;
}

void Log(const char* what, std::string_view detail) {
  char text[160];
  const int n = static_cast<int>(std::min<size_t>(detail.size(), 80));
  std::snprintf(text, sizeof text, "Script: %s: %.*s", what, n, detail.data());
  SIM_LogText(text);
}

intptr_t Front(int id, intptr_t wParam = 0, intptr_t lParam = 0) {
  return S().hooks.front ? S().hooks.front(id, wParam, lParam) : 0;
}

void Beep() {
  if (S().hooks.beep) S().hooks.beep();
}

// Tells the communication view on a change (always with force).
void SetReadOnly(bool readOnly, bool force = false) {
  ScriptState& st = S();
  if (st.readOnly == readOnly && !force) return;
  st.readOnly = readOnly;
  if (st.hooks.requestReadOnly) st.hooks.requestReadOnly(readOnly);
}

// A file whose first bytes (where text tools look) are more than 30 % control codes or bytes
// above 127 holds no script: a program, a picture or a project given by mistake. A script
// with an odd byte here and there is still one (its odd lines are echoed as they are).
constexpr size_t kTextProbeBytes = 8000;

bool HoldsText(FILE* f) {
  unsigned char head[kTextProbeBytes];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::rewind(f);
  size_t odd = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = head[i];
    const bool space = c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    odd += (c < 0x20 && !space) || c >= 0x7F;
  }
  return odd * 10 <= n * 3;
}

// A script to play (from the command line, the menu or an infile line): one that cannot be
// played is told in a notice with the file and the reason, and in "SimError.log".
// An infile line in a loop names the same file again and again: while a script plays, it is
// told once.
FILE* OpenScript(const std::string& path) {
  ScriptState& st = S();
  const int language = SimState().language;
  host::FileError why;
  FILE* f = SimOpenScriptFile(path, "r", &why);
  const char* text = SimTextsOf(language).scriptUnplayable;
  if (f && !HoldsText(f)) {
    std::fclose(f);
    f = nullptr;
    text = SimTextsOf(language).scriptNotText;
    why.reason = host::FILE_FAULT_NOT_TEXT;
  }
  if (f || (st.depth > 0 && path == st.unplayable)) return f;
  st.unplayable = path;
  SIM_Error(SimFileMessage(text, path, why.reason, language).c_str());
  return nullptr;
}

// --- Recorder output ----------------------------------------------------------------------
// A write of the recording failed (a full disk, a file too large): said once, in a notice
// with the file and the reason, and the recording stops; the file keeps its old contents
// and the part written is dropped.
void RecordingFailed(const std::string& path, int reason) {
  ScriptState& st = S();
  host::AbandonReplacement(&st.recording);
  st.out = nullptr;
  st.written = false;
  const int language = SimState().language;
  SIM_Error(SimFileMessage(SimTextsOf(language).recordingUnwritable, path, reason, language).c_str());
}

void Put(const void* data, size_t n) {
  ScriptState& st = S();
  if (!st.out || n == 0) return;
  errno = 0;
  if (std::fwrite(data, 1, n, st.out) == n) {
    st.written = true;
    return;
  }
  RecordingFailed(st.recording.path, errno != 0 ? errno : EIO);
}

// The wait line up to `cycle` (the one the next line belongs to), after the optime line of the
// cycles it lets pass when the operator's time did not follow each of them. No line for no
// cycle; a wait longer than a line's count goes into several.
void WriteWait(uint32_t cycle) {
  ScriptState& st = S();
  // The counts of the cycles the wait lets pass, no more (at the close the last cycle run is
  // counted already: the closing lines stand after it, as lines of its end do).
  uint64_t counted = 0;
  for (uint16_t i = 0; i < st.runCount; ++i) counted += st.runs[i];
  const uint32_t waited = cycle - st.lastWaitCycle;
  while (counted > waited && st.runCount > 0) {
    uint32_t& last = st.runs[st.runCount - 1];
    const uint32_t cut = static_cast<uint32_t>(std::min<uint64_t>(last, counted - waited));
    last -= cut;
    counted -= cut;
    if (last == 0) --st.runCount;
  }
  if (st.runCount > 1) {
    char text[SIM_SCRIPT_OPTIME_RUNS * 12 + 16];
    Put(text, SimFormatOptimeLine(st.runs, st.runCount, text, sizeof text));
  }
  st.runCount = 0;
  uint32_t cycles = cycle - st.lastWaitCycle;
  st.lastWaitCycle = cycle;
  while (cycles > 0) {
    const uint32_t n = std::min<uint32_t>(cycles, kCountMax);
    cycles -= n;
    char text[80];
    Put(text, SimFormatWaitLine(n, cycle - cycles, text, sizeof text));
  }
}

void WritePendingWait() {
  ScriptState& st = S();
  if (!st.out || !st.waitPending) return;
  st.waitPending = false;
  WriteWait(SimState().cycleCount);
}

// The operator's time of the cycle that ends, into the counts (advancing ones at even places).
// When they are full, the cycles so far get their wait line here and the next cycle starts
// the next: a recorded line stays short however long nothing else happens.
void CountOperatorTime(bool advances) {
  ScriptState& st = S();
  const bool same = st.runCount > 0 && ((st.runCount - 1) % 2 == 0) == advances;
  if (same && st.runs[st.runCount - 1] < kCountMax) {
    ++st.runs[st.runCount - 1];
    return;
  }
  if (same || st.runCount == SIM_SCRIPT_OPTIME_RUNS) WriteWait(SimState().cycleCount);
  if (st.runCount == 0 && !advances) st.runs[st.runCount++] = 0;
  st.runs[st.runCount++] = 1;
}

// One recorded line (without its line break), after the pending wait line.
void Record(std::string_view text) {
  ScriptState& st = S();
  if (!st.out) return;
  WritePendingWait();
  Put(text.data(), text.size());
  Put("\n", 1);
}

void RecordKeys(uint16_t bits, uint16_t before) {
  char text[16];
  const size_t n = SimFormatKeyLine(bits, before, text, sizeof text);
  Record(std::string_view(text, n));
}

// A touch line when the touch differs from what the recording said last: pressed, moved to
// another point, or let go.
void RecordTouch(bool down, int16_t x, int16_t y) {
  ScriptState& st = S();
  if (down == st.touchDown && (!down || (x == st.touchX && y == st.touchY))) return;
  st.touchDown = down;
  st.touchX = x;
  st.touchY = y;
  char text[32];
  const size_t n = SimFormatTouchLine(down, x, y, text, sizeof text);
  Record(std::string_view(text, n));
}

void RecordComm(const char* prefix, const char* frame, uint16_t length) {
  ScriptState& st = S();
  if (!st.out) return;
  const uint16_t bytes = std::min<uint16_t>(length & 0x7FFFu, SIM_TEXT_SIZE);
  const size_t n = SimFormatCommLine(prefix, reinterpret_cast<const uint8_t*>(frame),
                                     static_cast<uint16_t>(bytes | (length & 0x8000u)), st.record, sizeof st.record);
  if (n == 0) return;
  WritePendingWait();
  Put(st.record, n);
}

void RecordInput(const char* prefix, const char* text, char* last) {
  const size_t n = strnlen(text, kInputText);
  if (n == strnlen(last, kInputText) && std::memcmp(text, last, n) == 0) return;
  char line[16 + kInputText];
  std::snprintf(line, sizeof line, "%s%.*s", prefix, static_cast<int>(n), text);
  Record(line);
}

// Once a cycle: what a cycle recorded is on the disk even if the program is killed.
void Flush() {
  ScriptState& st = S();
  errno = 0;
  if (st.out && st.written && std::fflush(st.out) != 0) RecordingFailed(st.recording.path, errno != 0 ? errno : EIO);
  st.written = false;
}

void WriteHeader() {
  ScriptState& st = S();
  std::string shown = st.outputPath;  // upper case for the reader only
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string project = st.hooks.projectName ? st.hooks.projectName() : std::string();
  const std::string header = ";;;\n;;; Dateiname   : " + shown + "\n;;; Aufzeichnung: " +
                             SimFormatDateTime(-1, true, true) + "\n;;; EEPROM-Datei: " + project + "\n;;;\n";
  Put(header.data(), header.size());
}

// The recording ends: it replaces its file, whole.
void CloseOutput() {
  ScriptState& st = S();
  st.written = false;
  if (!st.out) return;
  st.out = nullptr;
  host::FileError error;
  if (!host::CommitReplacement(&st.recording, &error)) RecordingFailed(st.recording.path, error.reason);
}

// --- Other programs -----------------------------------------------------------------------
// A program counts as running while anything of its process group runs (a script that has
// ended may leave the programs it started).
void ReapChildren() {
  ScriptState& st = S();
  for (size_t i = 0; i < st.children.size();) {
    if (!host::ProcessGroupAlive(st.children[i])) {
      st.stopped.erase(std::remove(st.stopped.begin(), st.stopped.end(), st.children[i]), st.stopped.end());
      st.children.erase(st.children.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

// The words of a command line; double quotes group words with blanks.
std::vector<std::string> SplitCommand(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

void StartApp(std::string_view command) {
  ScriptState& st = S();
  const pid_t pid = host::StartProcessGroup(SplitCommand(command));
  st.appStarted = pid > 0;
  if (pid > 0)
    st.children.push_back(pid);
  else
    Log("the program could not be started", command);
}

// While the started flag is set, ends the most recent program the scripts started that still
// runs (the one a user would see in front), and no program of anyone else; then sets the
// flag, so that the next APPSTOP ends the one started before it.
void StopApp() {
  ScriptState& st = S();
  ReapChildren();
  if (st.appStarted) {
    for (auto it = st.children.rbegin(); it != st.children.rend(); ++it) {
      if (std::find(st.stopped.begin(), st.stopped.end(), *it) != st.stopped.end()) continue;
      kill(-*it, SIGTERM);  // with what it started
      st.stopped.push_back(*it);
      break;
    }
  }
  st.appStarted = true;
}

// --- Player -------------------------------------------------------------------------------
bool CommandLineHas(const char* word) {
  const SimHostState& s = SimState();
  const std::string_view line(s.commandLine, strnlen(s.commandLine, sizeof s.commandLine));
  const size_t n = std::strlen(word);
  for (size_t i = 0; i + n <= line.size(); ++i) {
    size_t k = 0;
    while (k < n && std::tolower(static_cast<unsigned char>(line[i + k])) == word[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

FILE* Top() { return S().files[S().depth - 1]; }

void CloseInputs() {
  ScriptState& st = S();
  while (st.depth > 0) std::fclose(st.files[--st.depth]);
  st.idleCount = st.idleProgress = 0;
  st.parked = false;
  st.skipAnswer = false;
  st.touchHeld = false;
  st.optimeCount = st.optimeAt = 0;
  st.optimeLeft = 0;
}

// Past this many characters a line is no script line at all: the rest of the file is left
// unread (a file without line breaks must not hold the program up).
constexpr size_t kLineSkipMax = 16 * SIM_SCRIPT_LINE_MAX;

// The next line of the current file into st.line; false at its end. A line longer than the
// buffer is read to its end and reported as too long; one longer than kLineSkipMax ends the
// file.
bool ReadLine(size_t* length, bool* tooLong) {
  ScriptState& st = S();
  FILE* f = Top();
  size_t n = 0, skipped = 0;
  bool any = false;
  *tooLong = false;
  int c;
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (n < sizeof st.line) {
      st.line[n++] = static_cast<char>(c);
    } else if (++skipped > kLineSkipMax) {
      Log("script line without end; the rest of the file is not read", std::string_view(st.line, 40));
      *length = 0;
      return false;
    } else {
      *tooLong = true;
    }
  }
  while (n > 0 && st.line[n - 1] == '\r') --n;
  *length = n;
  if (any) ++st.lineNumbers[st.depth - 1];
  return any;
}

void SetKeys(uint16_t bits) {
  SimHostState& s = SimState();
  const uint16_t old = s.hardKeys;
  s.hardKeys = bits;
  Front(SIM_FRONT_SET_KEYS, bits, old);
  if (bits != old) RecordKeys(bits, old);
}

// A touch line: the display pressed at the line's point (or the press moved there) or let go,
// as the mouse on the display does, but as the script's touch (see SIM_PlayPointerState). A
// press or a move that finds the touch before it not yet shown to a cycle waits for the next
// cycle, with the lines after it, so that every touch of a script reaches the device once
// (touches held while a key is held count for nothing, as on the device, and wait for
// nothing). False when it waits.
bool PlayTouch(bool down, int16_t x, int16_t y) {
  ScriptState& st = S();
  st.touchHeld = down && SIM_GetKeyMask() == 0 && SIM_TouchUnseen();
  if (st.touchHeld) {
    st.heldX = x;
    st.heldY = y;
    return false;
  }
  SIM_POINTER_STATE p{};
  SIM_GetPointerState(&p);  // a release keeps the point
  p.state = down ? 2 : 0;
  if (down) {
    p.x = x;
    p.y = y;
  }
  SIM_PlayPointerState(&p);
  RecordTouch(down, p.x, p.y);
  return true;
}

// INPUT COMM: the quoted text, joined with the quoted texts of its continuation lines, is
// handed to the channel; a text that gives no frame fitting the request text is refused.
void InputComm(const SimScriptLine& first) {
  ScriptState& st = S();
  size_t length = 0;
  bool ok = first.quoted && SimScriptAppend(first.text, st.comm, SIM_SCRIPT_COMM_MAX, &length);
  bool more = first.quoted && first.continued;
  while (more) {
    size_t n = 0;
    bool tooLong = false;
    std::string_view text;
    if (!ReadLine(&n, &tooLong)) {
      ok = false;
      break;
    }
    if (tooLong || !SimScriptQuoted(std::string_view(st.line, n), &text, &more)) {
      ok = false;
      break;
    }
    ok = ok && SimScriptAppend(text, st.comm, SIM_SCRIPT_COMM_MAX, &length);
  }
  ok = ok && std::memchr(st.comm, 0, length) == nullptr;
  st.comm[ok ? length : 0] = 0;
  if (!ok || !SimComInject(st.comm)) {
    Beep();
    Log("communication request refused (no frame that fits the request text)",
        std::string_view(st.comm, ok ? length : 0));
  }
}

void EepromWrite(const SimScriptLine& l) {
  SimHostState& s = SimState();
  if (l.valueCount == 0 || !s.engineering) return;
  // The firmware's images first (save request and one tick): the reload below would
  // otherwise start it with the project as it was loaded, and what the device took since
  // would be lost.
  s.saveRequest = 1;
  if (ScriptState& st = S(); st.hooks.tick) st.hooks.tick();
  for (uint16_t i = 0; i < l.valueCount; ++i) {
    const uint32_t at = l.address + 2u * i;
    s.engineering[at] = static_cast<uint8_t>(l.values[i]);
    s.engineering[at + 1] = static_cast<uint8_t>(l.values[i] >> 8);
  }
  // The firmware takes the shell's images at its next tick.
  s.reloadRequest = 1;
  s.imagesValid = 1;
}

void Include(std::string_view path) {
  ScriptState& st = S();
  if (st.depth >= kMaxFiles) {
    Log("files nested too deep, not played", path);
    return;
  }
  if (FILE* f = OpenScript(std::string(path))) {
    st.paths[st.depth] = std::string(path);
    st.lineNumbers[st.depth] = 0;
    st.files[st.depth++] = f;
  }
}

// Whether the line's first word is `word` (lower case), in any case.
bool FirstWordIs(std::string_view line, std::string_view word) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (line.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(line[i + k])) != word[k]) return false;
  return i + word.size() == line.size() || line[i + word.size()] == ' ' || line[i + word.size()] == '\t';
}

// An optime or touch line that does not read: what the session did there is not done, so the
// replay may part from the session. The first such line of a script is told in a notice with
// the file and the line; each one goes into the log.
void LineNotUnderstood(std::string_view line) {
  ScriptState& st = S();
  char where[48];
  std::snprintf(where, sizeof where, ":%ld: ", st.lineNumbers[st.depth - 1]);
  const std::string shown(line.substr(0, 80));
  Log("line not understood", st.paths[st.depth - 1] + where + shown);
  if (st.lineTold) return;
  st.lineTold = true;
  SIM_Error((SimUtf8(SimTextsOf(SimState().language).scriptLineUnread) + "\n" + st.paths[st.depth - 1] + where +
             shown)
                .c_str());
}

void SwitchOutput(std::string_view line, std::string_view path) {
  Record(line);
  CloseOutput();
  if (!path.empty()) SimScriptRecord(std::string(path));
}

// Handles one line; false when the step ends with it.
bool Handle(std::string_view line) {
  ScriptState& st = S();
  SimHostState& s = SimState();
  SimScriptLine& l = st.parsed;
  SimParseScriptLine(line, &l);
  switch (l.kind) {
    case SimScriptKind::Empty:
    case SimScriptKind::Comment:
    case SimScriptKind::InputIgnored:
      return true;
    case SimScriptKind::Bad:
      if (FirstWordIs(line, "optime") || FirstWordIs(line, "touch"))
        LineNotUnderstood(line);
      else
        Log("line ignored", line);
      return true;
    case SimScriptKind::Optime:
      std::copy(l.runs, l.runs + l.runCount, st.optime);
      st.optimeCount = l.runCount;
      st.optimeAt = 0;
      st.optimeLeft = l.runs[0];
      return true;
    case SimScriptKind::OutputComm:
      // An answer the recording holds: a recording made now writes the answer the device gives.
      st.skipAnswer = l.quoted && l.continued;
      return true;
    case SimScriptKind::Other:
      Record(line);
      return true;
    case SimScriptKind::Wait:
      if (l.number == 0) return true;
      st.wait = l.number - 1;
      return false;
    case SimScriptKind::Pause:
      Record(line);
      s.pauseCount = l.number;
      return l.number == 0;
    case SimScriptKind::Turbo:
      Record(line);
      if (CommandLineHas(" turbo ")) s.turbo = s.turbo ? 0 : 1;
      return true;
    case SimScriptKind::Loop:
      Record(line);
      st.loopPosition = std::ftell(Top());
      st.loopLine = st.lineNumbers[st.depth - 1];
      return true;
    case SimScriptKind::EndLoop:
      Record(line);
      std::fseek(Top(), std::max(0L, st.loopPosition), SEEK_SET);
      st.lineNumbers[st.depth - 1] = st.loopPosition > 0 ? st.loopLine : 0;
      return true;
    case SimScriptKind::AppStart:
      Record(line);
      StartApp(l.text);
      return true;
    case SimScriptKind::AppStop:
      Record(line);
      StopApp();
      return true;
    case SimScriptKind::Key:
      SetKeys(l.keyBits);
      return true;
    case SimScriptKind::Touch:
      return PlayTouch(l.touchDown, l.touchX, l.touchY);
    case SimScriptKind::OnIdle:
      if (l.number == 0) return true;
      st.idleCount = l.number;
      st.idleProgress = 0;
      st.parked = true;
      SetReadOnly(false);
      return false;
    case SimScriptKind::OutFile:
      SwitchOutput(line, l.text);
      return true;
    case SimScriptKind::InputComm:
      InputComm(l);
      return true;
    case SimScriptKind::EepromWrite:
      EepromWrite(l);
      return true;
    case SimScriptKind::EepromDump:
      if (!st.out) return true;
      Record(line);
      s.saveRequest = 1;
      if (st.hooks.tick) st.hooks.tick();
      return true;
    case SimScriptKind::InFile:
      Include(l.text);
      return true;
  }
  return true;
}

void EndOfScript() {
  Beep();
  SetReadOnly(false);
  Front(SIM_FRONT_POINTER_MODE, 0);
  SimState().playing = 0;
}

// A continuation line of an answer line (blanks, then the quoted text) is skipped with it.
bool SkipsAsAnswer(std::string_view line) {
  ScriptState& st = S();
  const size_t first = line.find_first_not_of(" \t");
  std::string_view text;
  bool more = false;
  st.skipAnswer = false;
  if (first == std::string_view::npos || line[first] != '"' || !SimScriptQuoted(line, &text, &more)) return false;
  st.skipAnswer = more;
  return true;
}

// Reads and handles lines until one ends the step or the script ends.
void Play() {
  ScriptState& st = S();
  if (st.touchHeld && !PlayTouch(true, st.heldX, st.heldY)) return;
  for (int lines = 0; lines < kMaxLinesPerStep && st.depth > 0; ++lines) {
    // While the requests handed in fill the channel's queue, the script waits for the next
    // cycle: none of them is lost.
    if (!SimComInjectRoom()) return;
    size_t n = 0;
    bool tooLong = false;
    if (!ReadLine(&n, &tooLong)) {
      std::fclose(st.files[--st.depth]);
      if (st.depth == 0) {
        CloseInputs();
        EndOfScript();
      }
      continue;
    }
    if (tooLong) {
      Log("line too long, ignored", std::string_view(st.line, n));
      continue;
    }
    if (st.skipAnswer && SkipsAsAnswer(std::string_view(st.line, n))) continue;
    if (!Handle(std::string_view(st.line, n))) return;
  }
}

// ONIDLE: the script waits until nobody has pressed anything on the front for n cycles;
// meanwhile the user may type requests in the communication view.
void IdleStep() {
  ScriptState& st = S();
  if (st.idleCount == 0) return;
  if (Front(SIM_FRONT_PRESSED) != 0) {
    if (SimState().reloadRequest) SimState().imagesValid = 1;
    st.idleProgress = 0;
    st.parked = true;
    return;
  }
  if (++st.idleProgress < st.idleCount) {
    SetReadOnly(false);
    return;
  }
  SetReadOnly(true);
  st.idleCount = st.idleProgress = 0;
  st.parked = false;
}

// While no script is read, the keys held on the front are recorded as they change.
void TakeFrontKeys() {
  SimHostState& s = SimState();
  const uint16_t bits = SimScriptKeyBits(static_cast<uint32_t>(Front(SIM_FRONT_GET_KEYS)));
  if (bits == s.hardKeys) return;
  const uint16_t before = s.hardKeys;
  s.hardKeys = bits;
  RecordKeys(bits, before);
}

void ResetCounters() {
  ScriptState& st = S();
  const SimHostState& s = SimState();
  st.wait = 0;
  st.loopPosition = 0;
  st.idleCount = st.idleProgress = 0;
  st.parked = false;
  st.appStarted = false;
  st.waitPending = false;
  st.requestNoted = false;
  st.inCycle = false;
  st.lastWaitCycle = s.cycleCount;
  std::memcpy(st.lastKp, s.inputKp, kInputText);
  std::memcpy(st.lastTu, s.inputTu, kInputText);
  std::memcpy(st.lastTg, s.inputTg, kInputText);
}

void StartPlaying(FILE* f, const std::string& path) {
  ScriptState& st = S();
  st.unplayable.clear();
  st.lineTold = false;
  st.files[0] = f;
  st.paths[0] = path;
  st.lineNumbers[0] = 0;
  st.loopLine = 0;
  st.depth = 1;
  SimState().playing = 1;
  SetReadOnly(true, true);
  Front(SIM_FRONT_POINTER_MODE, 1);
}

}  // namespace

void SimScriptSetHooks(SimScriptHooks hooks) { S().hooks = std::move(hooks); }

void SimScriptTakeOptions(std::string& commandLine) {
  ScriptState& st = S();
  // A line cut at its 255 characters may have cut its last path: such a path is not used, so
  // that no file is read or made at a place nobody named.
  const bool cut = commandLine.size() >= SIM_COMMAND_LINE_SIZE - 1 && commandLine.back() != ' ';
  auto take = [&](const char* option, std::string* path) {
    if (!SimFindOption(commandLine, option, path)) return;
    if (cut && commandLine.back() == ' ') {
      Log("the command line ends inside this path, not used", *path);
      path->clear();
    }
  };
  take(" /inpfile=", &st.inputPath);
  take(" /outfile=", &st.outputPath);
}

void SimScriptSetPaths(const std::string& input, const std::string& output) {
  S().inputPath = input;
  S().outputPath = output;
}

void SimScriptOpen() {
  ScriptState& st = S();
  CloseInputs();
  CloseOutput();
  ResetCounters();
  SimState().playing = 0;
  FILE* in = st.inputPath.empty() ? nullptr : OpenScript(st.inputPath);
  if (in) {
    StartPlaying(in, st.inputPath);
  } else {
    // The view and the front learn the state either way.
    SetReadOnly(false, true);
    Front(SIM_FRONT_POINTER_MODE, 0);
  }
  if (!st.outputPath.empty()) SimScriptRecord(st.outputPath);
}

void SimScriptStep() {
  ScriptState& st = S();
  SimHostState& s = SimState();
  if (!st.children.empty()) ReapChildren();
  st.waitPending = true;
  st.inCycle = true;
  st.cycleNoted = false;
  // Turbo switched since the last cycle (the Simulation menu, Ctrl+T): a turbo line in this
  // cycle, so that the recording replays at the pace it was made at.
  if (st.out && s.turbo != st.recordedTurbo) Record("turbo");
  st.recordedTurbo = s.turbo;
  IdleStep();
  if (st.depth > 0 && !st.parked) {
    if (st.wait > 0)
      --st.wait;
    else
      Play();
  }
  // A turbo line played is in the recording already (it was echoed).
  st.recordedTurbo = s.turbo;
  if (st.depth == 0 || st.parked) TakeFrontKeys();
  Flush();
}

void SimScriptNoteRequest(const char* frame, uint16_t length) {
  ScriptState& st = S();
  const size_t n = std::min<size_t>(length & 0x7FFFu, sizeof st.request);
  std::memcpy(st.request, frame, n);
  st.requestLength = static_cast<uint16_t>(n | (length & 0x8000u));
  st.requestNoted = true;
}

void SimRecordStep() {
  ScriptState& st = S();
  const SimHostState& s = SimState();
  if (st.out) {
    if (s.ioViewsShown) {
      RecordInput("input kp ", s.inputKp, st.lastKp);
      RecordInput("input tu ", s.inputTu, st.lastTu);
      RecordInput("input tg ", s.inputTg, st.lastTg);
    }
    // The touch the cycle was given, while no script is read (a script's touch lines are in
    // the recording as they are played).
    bool played = false;
    const SIM_POINTER_STATE touch = SIM_LastCyclePointer(&played);
    if ((st.depth == 0 || st.parked) && !played) RecordTouch(touch.state == 2, touch.x, touch.y);
    if (st.requestNoted) RecordComm("input comm  ", st.request, st.requestLength);
    if (s.responseReady) RecordComm("output comm ", s.responseText, s.responseLength);
    CountOperatorTime(!st.cycleNoted || st.cycleAdvances);
    Flush();
  }
  st.cycleNoted = false;
  st.inCycle = false;
  std::memcpy(st.lastKp, s.inputKp, kInputText);
  std::memcpy(st.lastTu, s.inputTu, kInputText);
  std::memcpy(st.lastTg, s.inputTg, kInputText);
  st.requestNoted = false;
  st.waitPending = false;
}

void SimScriptClose() {
  ScriptState& st = S();
  SimHostState& s = SimState();
  if (st.out) {
    // The closing lines stand after the last cycle run, as lines recorded at its end do; the
    // closing wait line counts at least one cycle, its time that of the cycle in which a
    // replay reads them.
    st.waitPending = false;
    WriteWait(std::max(s.cycleCount, st.lastWaitCycle + 1));
    if (!s.playing) Record("eeprom dump");
    Record("outfile");
  }
  CloseOutput();
  CloseInputs();
  s.playing = 0;
}

void SimScriptEndPrograms() {
  ScriptState& st = S();
  ReapChildren();
  // Each program with what it started: all are asked at once, and what is left after 2 s is
  // killed.
  for (pid_t pid : st.children) kill(-pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (pid_t pid : st.children) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    host::EndProcessGroup(pid, static_cast<int>(std::max<long long>(left.count(), 0)));
  }
  st.children.clear();
  st.stopped.clear();
}

bool SimScriptPlay(const std::string& path) {
  ScriptState& st = S();
  if (st.depth > 0) return false;
  FILE* f = OpenScript(path);
  if (!f) return false;
  st.wait = 0;
  st.loopPosition = 0;
  st.idleCount = st.idleProgress = 0;
  st.parked = false;
  StartPlaying(f, path);
  return true;
}

bool SimScriptRecord(const std::string& path) {
  ScriptState& st = S();
  if (st.out) return false;
  st.outputPath = path;
  host::FileError error;
  if (!host::BeginReplacement(path, &st.recording, &error)) {
    RecordingFailed(path, error.reason);
    return false;
  }
  st.out = st.recording.file;
  const SimHostState& s = SimState();
  st.lastWaitCycle = s.cycleCount + (st.inCycle ? 0 : 1);
  st.waitPending = false;
  st.runCount = 0;
  st.touchDown = false;
  if (!s.playing) WriteHeader();
  // A recording begun in Turbo starts it, as a replay starts without.
  st.recordedTurbo = s.turbo;
  if (s.turbo) Put("turbo\n", 6);
  Flush();
  return st.out != nullptr;
}

bool SimScriptPlaying() { return S().depth > 0; }
bool SimScriptRecording() { return S().out != nullptr; }

void SimScriptNoteOperatorTime(bool advances) {
  ScriptState& st = S();
  st.cycleNoted = true;
  st.cycleAdvances = advances;
}

int SimScriptOperatorTime() {
  ScriptState& st = S();
  while (st.optimeAt < st.optimeCount && st.optimeLeft == 0)
    if (++st.optimeAt < st.optimeCount) st.optimeLeft = st.optime[st.optimeAt];
  if (st.optimeAt >= st.optimeCount) return -1;
  --st.optimeLeft;
  return st.optimeAt % 2 == 0 ? 1 : 0;
}
