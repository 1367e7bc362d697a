// pctool: reads and writes device values over the character protocol by block, code and
// sub-index, and sends Modbus RTU frames, the way a PC tool talks to the device. The device
// is a firmware running in this process (headless, its display drawn in memory), started
// with an engineering from a description, or a running simulator reached through its channel
// for PC tools (-c). A download builds its image as engbuild does, before the device is
// reached.
//
//   pctool [-e DESCRIPTION.eng] [-t TICKS] [-c WAY] [-w MS] [-p PREFIX] REQUEST...
//     read BLOCK CODE [SUB]          CODE and SUB hexadecimal, BLOCK decimal
//     write BLOCK CODE [SUB] VALUE   VALUE as the device takes it: 1.5, 40, a 16-character text
//     ident | version                the identification (code 18), the version text (92)
//     login TEXT | password TEXT     log in / set the password
//     modbus BYTE...                 a Modbus frame in hex bytes: the whole frame (address
//                                    first, CRC last) or the frame from the function code on
//                                    (the address 1 and the CRC are added); prints the whole
//                                    answer frame
//     download DESCRIPTION.eng       loads that engineering into the device and checks that
//                                    the device came back running it
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comm/com_results.h"
#include "firmware/fw_adapter.h"
#include "host/end_signals.h"
#include "host/ipc.h"
#include "host/shared_block.h"
#include "host/size_limit.h"
#include "runtime/fw_image.h"
#include "shell/com_text.h"
#include "tools/engbuild/eng_builder.h"
#include "tools/engbuild/eng_tool.h"
#include "tools/pctool/pc_adapter_transport.h"
#include "tools/pctool/pc_channel_transport.h"
#include "tools/pctool/pc_client.h"
#include "tools/pctool/pc_modbus.h"
#include "tools/pctool/pc_verify.h"
#include "tools/pctool/pc_way_turns.h"
#include "tools/headless/headless.h"

namespace {

// Two ABSV blocks, the second fed by the first, stored running.
constexpr const char* kDescription = R"(run 2
language 1
block 100 ABSV group 1
  float 1 1.5
  float 2 -0.25
block 101 ABSV group 1 after 100
  in 1 100.1
)";

// How long a request over a channel waits on, after its time-out, for a simulator that says
// that it is starting: its first run begins with a delay of 3 s, and a start after a download
// may take longer on a loaded machine.
constexpr int kStartWaitMs = 15000;

// How long the device is awaited after a download without any answer: its restart, and the
// check that follows, as long as a starting device is awaited and twice the time-out.
int RestartWaitMs(int timeoutMs) { return kStartWaitMs + 2 * timeoutMs; }

// The usage, after what was wrong with the command line (when it is known).
int usage(const std::string& wrong = {}) {
  if (!wrong.empty()) std::fprintf(stderr, "pctool: %s\n", wrong.c_str());
  // The ways as SIM_COM_WAYS has them, shares and windows.
  const std::string shares = SimComWayList(true), windows = SimComWayList(false);
  std::fprintf(stderr,
               "usage: pctool [-e DESCRIPTION.eng] [-t TICKS] [-c WAY] [-w MS] [-p PREFIX] REQUEST...\n"
               "  read BLOCK CODE [SUB]          read a value (CODE and SUB in hex)\n"
               "  write BLOCK CODE [SUB] VALUE   write a value\n"
               "  ident | version                identification (code 18), version (code 92)\n"
               "  login TEXT | password TEXT     log in, set the password\n"
               "  modbus BYTE...                 a Modbus frame (hex): whole, or from the function code on\n"
               "  download DESCRIPTION.eng       load that engineering into the device\n"
               "Without -c the firmware runs in this process with the description's engineering\n"
               "(by default two ABSV blocks 100 and 101); TICKS firmware ticks (default 40) run\n"
               "before the first request.\n"
               "-c WAY talks to a running SIM74_2 instead: %s (a share and\n"
               "its events), %s (a window's text);\n"
               "-w MS is the time-out of each wait (default 2000; a request not answered then is awaited\n"
               "while the simulator says that its device is starting or restarting, up to 15 s more,\n"
               "and MS again once it runs, as does a running one that has not taken the request yet;\n"
               "a request that meets the simulator's restart after a download waits for its ways\n"
               "within MS and the same 15 s; a paused simulator gets MS only), -p PREFIX the simulator's\n"
               "name prefix (its SIM74_2_NAME_PREFIX; without -p the tool takes SIM74_2_NAME_PREFIX\n"
               "from its own environment). Tools on one way take turns; a turn passes to a waiting\n"
               "tool after %d s.\n",
               shares.c_str(), windows.c_str(), PC_TURN_MS / 1000);
  return 2;
}

bool number(std::string_view text, int base, uint32_t max, int32_t* out) {
  uint32_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v > max) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool isCommand(std::string_view a) {
  return a == "read" || a == "write" || a == "ident" || a == "version" || a == "login" ||
         a == "password" || a == "modbus" || a == "download";
}

std::string hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// The bytes of a modbus request as typed (checked by wrongArguments).
std::vector<uint8_t> frameBytes(const std::vector<std::string_view>& args) {
  std::vector<uint8_t> bytes;
  for (std::string_view a : args) {
    int32_t b = 0;
    number(a, 16, 0xFF, &b);
    bytes.push_back(static_cast<uint8_t>(b));
  }
  return bytes;
}

// A Modbus exchange of the bytes given in hex: a whole frame as it stands, or the frame from
// the function code on with the address 1 and the CRC added. The whole answer as hex, in the
// form the documentation shows frames (address, function, data, CRC), an exception answer
// followed by its meaning.
bool modbus(PcModbusClient& client, const std::vector<std::string_view>& args, std::string* out) {
  std::vector<uint8_t> frame = frameBytes(args);
  if (PcFrameFormOf(frame) == PcFrameForm::Body) {
    frame.insert(frame.begin(), 1);
    frame = PcModbusFrame(std::move(frame));
  }
  std::vector<uint8_t> answer;
  if (!client.exchangeFrame(frame, &answer, out)) return false;
  *out = hex(answer);
  if (const uint8_t e = client.lastException()) {
    *out += ": exception " + std::to_string(e);
    if (const char* meaning = COM_ExceptionMeaning(e)) *out += std::string(" (") + meaning + ")";
  }
  return true;
}

// The download's progress on the error stream: one line rewritten in place on a terminal,
// else a line at every tenth of the frames and at the last one.
void showProgress(size_t sent, size_t total) {
  static const bool terminal = isatty(fileno(stderr)) != 0;
  if (terminal) {
    std::fprintf(stderr, "\rdownload: %zu of %zu frames%s", sent, total, sent == total ? "\n" : "");
  } else if (sent == total || sent % std::max<size_t>(1, total / 10) == 0) {
    std::fprintf(stderr, "download: %zu of %zu frames\n", sent, total);
  }
}

// After the download's restart: the device must run the engineering that was sent, each of
// its blocks with the inputs and outputs of its type.
bool cameBackWith(PcClient& client, const std::vector<PcBlockShape>& shapes, std::string* error) {
  constexpr int kStartingMs = 10000;  // the blocks may answer only once the device runs
  return PcCheckEngineering(client, shapes, kStartingMs, error);
}

// The engineering image of a description, built and checked as engbuild builds it, and the
// blocks it holds with the inputs and outputs of their types; the warnings of its reading in
// *warnings, built or not.
bool buildImage(const std::string& path, std::vector<uint8_t>* image, std::vector<PcBlockShape>* shapes,
                std::string* error, std::string* warnings) {
  std::string text;
  if (!EngReadFile(path, &text, error)) return false;
  if (!EngBuildChecked(text, *image, error, nullptr, warnings)) return false;
  EngBuilder builder;
  if (!EngParseDescription(text, builder, error)) return false;
  shapes->clear();
  for (uint16_t n = 1; n <= 1950; ++n) {
    if (const EngBlockEntry* b = builder.block(n)) {
      shapes->push_back({n, static_cast<uint16_t>(b->analogIn.size()), static_cast<uint16_t>(b->digitalIn.size()),
                         b->analogOutputs, b->digitalOutputs});
    }
  }
  return true;
}

// The engineering of the firmware run here: the description's (the built-in one without a
// file), built and checked as engbuild does, its warnings and faults said on the error stream
// as engbuild says them. False when it cannot be read or is refused.
bool buildEngineering(const char* path, std::vector<uint8_t>* image) {
  std::string text = kDescription, error, warnings;
  if (path && !EngReadFile(path, &text, &error)) {
    std::fprintf(stderr, "pctool: %s\n", error.c_str());
    return false;
  }
  const bool built = EngBuildChecked(text, *image, &error, nullptr, &warnings);
  const std::string source = std::string("pctool: ") + (path ? path : "the built-in description") + ": ";
  if (!warnings.empty()) EngPrintFaults(stderr, source, warnings);
  if (!built) EngPrintFaults(stderr, source, error);
  return built;
}

// After a download: whether the device runs the engineering as the image stores it. When it
// does not, what the device itself says: its stored run mode and status bytes (system data
// 500, 0 and 1: registers 5, 1 and 2), or its refusal to answer them.
bool checkRunning(PcModbusClient& client, const std::vector<uint8_t>& image, std::string* value,
                  std::string* error) {
  const bool storedRun = image[FW_IMG_RUN_MODE] == 2;
  std::vector<uint16_t> status, stop;
  if (!client.readRegisters(1, 2, &status, error) || !client.readRegisters(5, 1, &stop, error)) {
    *error = "the download ended, but the device does not answer its state: " + *error;
    return false;
  }
  const bool stopped = stop[0] == 1;
  if (stopped && storedRun) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the download ended, but the device is stopped (status %02X %02X: the engineering %s)",
                  status[0] & 0xFF, status[1] & 0xFF,
                  status[1] & 0x02 ? "is loaded and checked" : "is not loaded and checked");
    *error = text;
    return false;
  }
  *value = stopped ? "done (stopped, as the engineering is stored)" : "done";
  return true;
}

// Where a download goes: a running simulator (-c), which tells of its device's download, or
// the firmware run here; the tool's time-out (-w).
struct DownloadWay {
  bool simulator = false;
  int timeoutMs = 2000;
};

constexpr char kOtherDownload[] =
    "another download into this device is in progress (another PC tool's): download again once it has ended";

// Why a download that failed did, when the simulator can tell: another tool's download took
// the device first (this one was refused at its stop or its download word), or the simulator
// started its device again before the engineering was whole. Else the device's own answer.
void tellWhyNotDone(const DownloadWay& way, size_t answered, std::string* error) {
  const int32_t state = way.simulator ? PcSimulatorDownloadState(way.timeoutMs) : SIM_COM_DOWNLOAD_UNKNOWN;
  if (state == SIM_COM_DOWNLOAD_TAKING && answered < 2) {
    *error = kOtherDownload;
  } else if (state == SIM_COM_DOWNLOAD_BROKEN_BY_RESTART) {
    *error = "the download was broken off after " + std::to_string(answered) + " of " +
             std::to_string(PcDownloadFrames()) +
             " frames: the simulator started its device again before the engineering was whole (its language, "
             "device or modules were changed, or a project was loaded): download again";
  }
}

// Downloads an image built before the device was reached and checks that the device runs it.
bool download(PcTransport& transport, const DownloadWay& way, const std::vector<uint8_t>& image,
              const std::vector<PcBlockShape>& shapes, std::string* value, std::string* error) {
  // Nothing is sent into a download that another tool has begun.
  if (way.simulator && PcSimulatorDownloadState(way.timeoutMs) == SIM_COM_DOWNLOAD_TAKING) {
    *error = kOtherDownload;
    return false;
  }
  PcModbusClient client(transport);
  size_t answered = 0;
  PcDownloadHooks hooks;
  hooks.restartMs = RestartWaitMs(way.timeoutMs);
  // From the last frame before the go word on, the way's turn is kept after every answer, so
  // that the restarted device's first answer and the check after it come in one turn (bounded
  // as every turn is): among other tools that ask through the restart, a turn had anew for
  // each request of the check came seldom.
  struct TurnKept {
    PcTransport& transport;
    ~TurnKept() { transport.endTurn(); }
  } turnKept{transport};
  hooks.progress = [&](size_t sent, size_t total) {
    answered = sent;
    showProgress(sent, total);
    if (sent + 1 == total) transport.keepTurn();
  };
  if (!client.download(image, error, hooks)) {
    tellWhyNotDone(way, answered, error);
    return false;
  }
  // The check waits for its turn among other tools and for the device as long as a device
  // that starts is awaited: only an answer that is not the engineering sent fails it.
  PcPatientTransport patient(transport, RestartWaitMs(way.timeoutMs));
  PcModbusClient checker(patient);
  if (!checkRunning(checker, image, value, error)) return false;
  // A device that runs must run the engineering sent (a stopped one answers no block).
  PcClient ascii(patient);
  return *value != "done" || cameBackWith(ascii, shapes, error);
}

// One request of the command line and its arguments.
struct Command {
  std::string_view name;
  std::vector<std::string_view> args;
  std::vector<uint8_t> image;  // download: the image built from the description
  std::vector<PcBlockShape> shapes;  // download: its blocks, to be found after the restart
};

// Block, code and optional sub-index from the first n arguments; empty, or which argument is
// wrong and why.
std::string address(const std::vector<std::string_view>& args, size_t n, PcRequest* r) {
  int32_t block, sub = -1, code;
  if (!number(args[0], 10, 1950, &block))
    return "block '" + std::string(args[0]) + "' is not a decimal number 0..1950";
  if (!number(args[1], 16, 0xB4, &code)) return "code '" + std::string(args[1]) + "' is not a hex number 00..B4";
  if (n == 3 && !number(args[2], 16, 0x89, &sub))
    return "sub-index '" + std::string(args[2]) + "' is not a hex number 0..89";
  *r = PcRequest{static_cast<uint16_t>(code), block, sub};
  return {};
}

// What is wrong with a command's arguments (empty when nothing is), before any device is
// reached: their number, or the first argument that is not what its place takes.
std::string wrongArguments(std::string_view name, const std::vector<std::string_view>& a) {
  const std::string n(name);
  if (name == "ident" || name == "version") return a.empty() ? "" : n + " takes nothing after it";
  if (name == "login" || name == "password") return a.size() == 1 ? "" : n + " takes one TEXT";
  if (name == "download") return a.size() == 1 ? "" : "download takes one DESCRIPTION.eng";
  if (name == "modbus") {
    if (a.empty()) return "modbus takes a frame's bytes in hex: from the function code on, or the whole frame";
    for (std::string_view b : a) {
      int32_t v;
      if (!number(b, 16, 0xFF, &v)) return "modbus byte '" + std::string(b) + "' is not a hex byte 00..FF";
    }
    const std::vector<uint8_t> frame = frameBytes(a);
    if (PcFrameFormOf(frame) == PcFrameForm::CrcWrong) {
      const uint16_t crc = PcCrc16(frame.data(), frame.size() - 2);
      return "modbus frame: CRC wrong: it ends in " + hex({frame.end() - 2, frame.end()}) + ", its CRC is " +
             hex({static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)});
    }
    return {};
  }
  PcRequest r;
  if (name == "read") return a.size() < 2 || a.size() > 3 ? "read takes BLOCK CODE [SUB]" : address(a, a.size(), &r);
  if (a.size() < 3 || a.size() > 4) return "write takes BLOCK CODE [SUB] VALUE";
  return address(a, a.size() - 1, &r);
}

std::string joined(const Command& c) {
  std::string s(c.name);
  for (std::string_view a : c.args) s += " " + std::string(a);
  return s;
}

// The tool's run, with every clean-up of its end done when it returns.
int Run(int argc, char** argv) {
  // The runtime folder, where a window way's turns and notification endpoint are made, goes
  // when the tool leaves it empty.
  host::IpcFolderTidy tidy;
  const char* description = nullptr;
  const char* way = nullptr;
  int ticks = 40;
  int32_t timeoutMs = 2000;
  bool prefixGiven = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    if (option != "-e" && option != "-t" && option != "-c" && option != "-w" && option != "-p")
      return usage("unknown option '" + option + "'");
    if (i + 1 >= argc) return usage(option + " needs a value after it");
    const char* value = argv[++i];
    if (option == "-e") {
      description = value;
    } else if (option == "-t") {
      int32_t t;
      if (!number(value, 10, 100000, &t)) return usage("-t '" + std::string(value) + "' is not a number 0..100000");
      ticks = t;
    } else if (option == "-c") {
      way = value;
    } else if (option == "-w") {
      if (!number(value, 10, 600000, &timeoutMs) || timeoutMs == 0)
        return usage("-w '" + std::string(value) + "' is not a time-out of 1..600000 ms");
    } else {
      if (std::string why; !host::IpcNamePrefixFits(value, &why)) return usage("-p: " + why);
      host::SetSharedNamePrefix(value);
      prefixGiven = true;
    }
  }
  std::vector<Command> commands;
  for (; i < argc; ++i) {
    if (isCommand(argv[i])) {
      commands.push_back({argv[i], {}, {}, {}});
    } else if (commands.empty()) {
      return usage("unknown request '" + std::string(argv[i]) + "'");
    } else {
      commands.back().args.push_back(argv[i]);
    }
  }
  // A tool started beside a simulator, in the same environment, reaches it by the same name
  // prefix; -p gives another one. The firmware run here names its display memory below it.
  if (const char* prefix = std::getenv("SIM74_2_NAME_PREFIX"); prefix && !prefixGiven) {
    if (std::string why; !host::IpcNamePrefixFits(prefix, &why)) {
      std::fprintf(stderr, "pctool: SIM74_2_NAME_PREFIX: %s\n", why.c_str());
      return 2;
    }
    host::SetSharedNamePrefix(prefix);
  }
  if (commands.empty()) return usage();
  for (const Command& c : commands) {
    if (const std::string wrong = wrongArguments(c.name, c.args); !wrong.empty()) return usage(wrong);
  }
  // A prefix names a running simulator: without a way the requests would go to the firmware
  // run here, and a download would seem to reach a simulator that never sees it.
  if (prefixGiven && !way) {
    std::fprintf(stderr, "pctool: -p names a running simulator's prefix: give -c WAY to reach it "
                         "(without -c the firmware runs in this process)\n");
    return 2;
  }

  // Every download's image is built and checked before the device is reached: a description
  // the builder refuses sends nothing.
  if (!EngRegisterToolTypes()) {
    std::fprintf(stderr, "pctool: a block type is not registered (its number is taken or its template unsound)\n");
  }
  std::string error;
  for (Command& c : commands) {
    if (c.name != "download") continue;
    std::string warnings;
    const bool built = buildImage(std::string(c.args[0]), &c.image, &c.shapes, &error, &warnings);
    // A warning does not stop the download: it goes to the error stream.
    if (!warnings.empty()) EngPrintFaults(stderr, joined(c) + ": ", warnings);
    if (!built) {
      EngPrintFaults(stdout, joined(c) + ": ", error);
      return 1;
    }
  }

  // The display in memory of the firmware run here, stopped on every way out.
  struct Display {
    bool on = false;
    ~Display() {
      if (on) SimHeadlessStopDisplay();
    }
  } display;
  std::unique_ptr<PcTransport> transport;
  if (way) {
    PcChannelWaits waits{timeoutMs, kStartWaitMs,
                         [] {
                           std::fprintf(stderr, "pctool: no answer yet, the device is starting: waiting up to %d s\n",
                                        kStartWaitMs / 1000);
                         },
                         [] {
                           std::fprintf(stderr,
                                        "pctool: the simulator is restarting: waiting up to %d s for it to answer\n",
                                        kStartWaitMs / 1000);
                         }};
    transport = PcOpenChannel(way, waits, &error);
    if (!transport) return usage(error);
  } else {
    if (!SimHeadlessStartDisplay("pctool")) {
      std::fprintf(stderr, "pctool: the display in memory cannot be set up\n");
      return 1;
    }
    display.on = true;
    // Said once: an engineer who forgot -c would otherwise take these answers for the
    // simulator's.
    if (!description) {
      std::fprintf(stderr, "pctool: without -c the answers come from the firmware in this tool (two ABSV blocks "
                           "100 and 101), not from a running simulator\n");
    }
    // The engineering is built and checked as engbuild builds it: one the device would refuse
    // (or run otherwise than described) is told with every fault, and nothing is asked.
    std::vector<uint8_t> engineering;
    if (!buildEngineering(description, &engineering)) return 1;
    SimHeadlessStart(engineering);
    for (int t = 0; t < ticks && host::EndSignalReceived() == 0; ++t) FW_SimCycle();
    transport = std::make_unique<PcAdapterTransport>();
  }
  PcClient client(*transport);
  PcModbusClient modbusClient(*transport);
  int failed = 0;
  for (const Command& c : commands) {
    // Told to end: the request broken off is not told of, and none after it is made.
    if (host::EndSignalReceived() != 0) break;
    const std::vector<std::string_view>& a = c.args;
    PcRequest r;
    std::string value;
    bool ok;
    if (c.name == "ident" || c.name == "version") {
      ok = client.read({static_cast<uint16_t>(c.name == "ident" ? 0x18 : 0x92)}, &value, &error);
    } else if (c.name == "login" || c.name == "password") {
      ok = c.name == "login" ? PcLogin(client, a[0], &error) : PcSetPassword(client, a[0], &error);
      value = "done";
    } else if (c.name == "modbus") {
      ok = modbus(modbusClient, a, &value);
      error = value;
    } else if (c.name == "download") {
      ok = download(*transport, DownloadWay{way != nullptr, timeoutMs}, c.image, c.shapes, &value, &error);
      // The reason of a download that did not take goes to the error stream too.
      if (!ok && host::EndSignalReceived() == 0)
        std::fprintf(stderr, "pctool: %s: %s\n", joined(c).c_str(), error.c_str());
    } else if (c.name == "read") {
      address(a, a.size(), &r);
      ok = client.read(r, &value, &error);
    } else {
      address(a, a.size() - 1, &r);
      ok = client.write(r, a.back(), &error);
      value = "done";
    }
    if (host::EndSignalReceived() != 0) break;
    std::printf("%s: %s\n", joined(c).c_str(), ok ? value.c_str() : error.c_str());
    if (!ok) ++failed;
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit fails a write or a shared block with its reason instead of ending the tool.
  host::FailWritesBeyondSizeLimit();
  // SIGINT (Ctrl+C), SIGTERM and SIGHUP end the tool as its own end does: it leaves its place
  // in a way's line and its turn, and what it made is removed; then it ends by that signal.
  host::CatchEndSignals();
  // An answer that did not reach the output (a full disk, a file-size limit) is a fault.
  const int code = EngEndOutput("pctool", Run(argc, argv));
  host::EndBySignalReceived();
  return code;
}
