// The README's scripts replayed against recordings: the keys that open the demo's user page
// (tools/readme/user-page.txt) played through the program's own cycle, every frame of the
// display from the start on and what the script's recorder writes; and the PC tool's lines of
// the README (the demo's values, a write, Modbus frames, the remote I/O set-up) with what they
// answer. A change that moves a pixel of any frame, a recorded line or an answer fails here
// with the first cycle or line that differs. SIM_UPDATE_GOLDEN=1 writes the recordings again.
#include <gtest/gtest.h>
#include <sys/wait.h>

// The firmware's headers before Qt's (a record of the operating interface has a member named
// as one of Qt's keywords).
#include "support/program_cycle.h"
#include "opui/op_display.h"

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/fw_clock.h"
#include "shell/firmware_link.h"
#include "shell/front_panel.h"
#include "shell/script.h"
#include "shell/shell_util.h"
#include "shell/sim_loop.h"
#include "simlayer/SIM.h"
#include "support/lcd_harness.h"
#include "support/shell_app.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

fs::path Top() {
  const char* src = std::getenv("SIM_SOURCE_DIR");
  return fs::path(src ? src : SIM_SOURCE_TOP);
}
fs::path Recording(const std::string& name) { return Top() / "tests" / "shell" / "golden" / name; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares `actual` with the recording `name` line by line; with SIM_UPDATE_GOLDEN=1 writes it
// instead. On a difference the actual text goes beside the recording as <name>.actual.
::testing::AssertionResult MatchesRecording(const std::string& name, const std::string& actual) {
  const fs::path path = Recording(name);
  const char* update = std::getenv("SIM_UPDATE_GOLDEN");
  if (update && std::strcmp(update, "1") == 0) {
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  const std::string expected = ReadText(path);
  if (expected == actual) return ::testing::AssertionSuccess();
  std::ofstream(path.string() + ".actual", std::ios::binary) << actual;
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    const bool he = static_cast<bool>(std::getline(e, le)), ha = static_cast<bool>(std::getline(a, la));
    if (!he && !ha) break;
    if (!he || !ha || le != la) {
      return ::testing::AssertionFailure() << name << " line " << line << ": \"" << la << "\", recorded \""
                                           << le << "\" (actual written beside it)";
    }
  }
  return ::testing::AssertionFailure() << name << " differs";
}

// What a command prints (standard output and error) and its exit status.
struct ToolRun {
  int status = -1;
  std::string output;
};
ToolRun RunProgram(const std::string& command) {
  ToolRun r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A frame as one 64-bit FNV-1a number over its pixels.
uint64_t FrameHash() {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : lcdtest::ReadFrame()) {
    for (int b = 0; b < 4; ++b) {
      h ^= (p >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

class ReadmeScripts : public ProgramCycleTest {
 protected:
  void SetUp() override {
    ProgramCycleTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(loadDemo());
    panel.emplace(nullptr);
  }
};

// The keys of the README's picture, from the firmware's start: the frames of every cycle (the
// start, the controller's page that opens by itself, the main menu, the list, the user page and
// its trend for half a minute after) and the keys the recorder writes.
TEST_F(ReadmeScripts, TheUserPageKeysPlayToTheRecordedFramesAndRecording) {
  const fs::path dir = fs::path(testenv::FreshFolder("readmekeys"));
  fs::create_directories(dir);
  const fs::path script = dir / "user-page.txt", recorded = dir / "RECORD.TXT";
  fs::copy_file(Top() / "tools" / "readme" / "user-page.txt", script);
  SimScriptHooks hooks;
  hooks.front = [this](int id, intptr_t w, intptr_t l) { return panel->send(id, w, l); };
  SimScriptSetHooks(hooks);
  ScriptCycle cycle;
  control.setTarget(&cycle);
  StartProjectFirmware(0);
  SimScriptSetPaths(script.string(), recorded.string());
  SimScriptOpen();

  constexpr int kCycles = 420;  // the script's 100 cycles and 32 seconds of the page
  std::string frames;
  char line[48];
  for (int i = 0; i < kCycles; ++i) {
    control.runCycle(true);
    std::snprintf(line, sizeof line, "%u %016llx\n", static_cast<unsigned>(SimState().cycleCount),
                  static_cast<unsigned long long>(FrameHash()));
    frames += line;
  }
  SimScriptClose();
  EXPECT_TRUE(MatchesRecording("readme_user_page.frames", frames));
  EXPECT_TRUE(MatchesRecording("readme_user_page.record", ReadText(recorded)));
  EXPECT_TRUE(lcdtest::MatchesGolden("shell", "readme_user_page"));
  fs::remove_all(dir);
}

// The PC tool's lines of the README, run by pctool against the firmware in its own process (the
// same adapter and channel a simulator serves): the demo's identification and values, the
// controller into manual mode, the Modbus frame in both forms; the remote I/O description
// downloaded, its module block read and the bus node set while stopped.
// The README's words with every run of blanks and line breaks as one blank.
std::string FlatText(const std::string& text) {
  std::string flat;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : c;
  }
  return flat;
}

// What the README says Turbo does to the device's time, where a user meets it, and how a
// recording made in Turbo is replayed: the command it gives plays the script with the word the
// player's turbo lines ask for, and the number of display updates it names is the one after
// which the operating interface blanks the clock.
TEST(ReadmeText, SaysWhatTurboDoesToTheDevicesTimeAndHowATurboRecordingReplays) {
  const std::string readme = FlatText(ReadText(Top() / "README.md"));
  const size_t from = readme.find("**Turbo and the device's time.**");
  const size_t to = readme.find("**I/O views.**");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string turbo = readme.substr(from, to - from);
  EXPECT_NE(turbo.find("goes blank after " + std::to_string(OP_UPTIME_LIMIT) + " display updates, one a cycle"),
            std::string::npos);
  for (const char* said :
       {"trend viewer's time axis follows the device's cycles", "ahead of the PC's clock",
        "A press in the half second after a list opens is lost at the normal pace", "but kept in Turbo",
        "with the word `turbo` on the command line", "Its `turbo` lines then switch Turbo where you did",
        "Its `optime` lines say in which cycles your time advanced"}) {
    EXPECT_NE(turbo.find(said), std::string::npos) << said;
  }
  EXPECT_NE(readme.find("View › Communication shows the PC-tool channel's requests and answers and sends one you "
                        "type; it opens only while View › Input/Output is open"),
            std::string::npos);

  const std::string program = "build/shell/SIM74_2 ";
  const size_t command = turbo.find(program + "/inpfile=");
  ASSERT_NE(command, std::string::npos);
  std::string line = SimFrameCommandLine(turbo.substr(command + program.size(), turbo.find(" Its ", command) -
                                                                                     command - program.size()));
  std::string script;
  EXPECT_GT(SimFindOption(line, " /inpfile=", &script), 0);
  EXPECT_EQ(script, "SESSION.TXT");
  EXPECT_NE(line.find(" turbo "), std::string::npos) << line;
}

TEST(ReadmePcTool, TheLinesOfTheReadmeAnswerAsRecorded) {
  const std::string pctool = PCTOOL_PROGRAM;
  const std::string demo = (Top() / "assets" / "demo.eng").string();
  const fs::path dir = fs::path(testenv::FreshFolder("readmetool"));
  fs::create_directories(dir);
  const std::string remote = (dir / "remote.eng").string();
  std::ofstream(remote, std::ios::binary) << (
                                                 "run 2\n"
                                                 "order 0010000000\n"
                                                 "block 21 C_TQ5x group 0\n"
                                                 "  value 1 12\n"
                                                 "block 100 TQ_AI group 1\n"
                                                 "  in 1 21.1\n"
                                                 "block 101 TQ_DI group 1 after 100\n"
                                                 "  in 1 21.2\n"
                                                 "block 102 TQ_AO group 1 after 101\n"
                                                 "  in 1 21.3\n");
  const std::vector<std::string> lines = {
      "-e " + demo + " -t 300 ident read 100 04 read 103 06 write 100 03 05 1 read 100 03 05",
      "-e " + demo + " -t 300 modbus 01 03 00 42 00 01 24 1E modbus 03 00 42 00 01",
      "-e " + remote + " -t 100 read 101 B3 1",
      "-e " + remote + " -t 100 write 0 01 05 1 write 0 06 30 5 write 0 01 05 0 read 0 06 30",
  };
  std::string answers;
  for (const std::string& l : lines) {
    const ToolRun r = RunProgram(pctool + " " + l);
    // The paths of the descriptions differ from run to run: the line names the file alone.
    std::string shown = l;
    for (const std::string& path : {demo, remote}) {
      for (size_t at; (at = shown.find(path)) != std::string::npos;)
        shown.replace(at, path.size(), fs::path(path).filename().string());
    }
    answers += "$ pctool " + shown + "\n" + r.output + "exit " + std::to_string(r.status) + "\n";
  }
  fs::remove_all(dir);
  EXPECT_TRUE(MatchesRecording("readme_pctool.answers", answers));
}

}  // namespace
