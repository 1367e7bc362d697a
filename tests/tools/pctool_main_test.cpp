// pctool as an engineer runs it: a command line it cannot take names the argument at fault and
// why before any device is reached; a request the device refuses is told in words with its
// code; a description file it cannot read says why; the device's texts show as the device
// shows them; without a simulator it names only the simulators it could reach.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/com_results.h"
#include "host/ipc.h"
#include "host/process.h"
#include "host/shared_block.h"
#include "shell/com_text.h"
#include "support/tool_programs.h"

namespace {

using namespace tooltest;

// What pctool says once, on its error stream, when neither -c nor -e is given.
const std::string kInTool =
    "pctool: without -c the answers come from the firmware in this tool (two ABSV blocks 100 and 101), not from "
    "a running simulator\n";

TEST(PctoolCommandLine, AWrongArgumentIsNamedWithWhyBeforeTheUsage) {
  struct Case {
    const char* args;
    const char* says;  // the first line, on the error stream
  } cases[] = {
      {"read 100 01 90", "pctool: sub-index '90' is not a hex number 0..89"},
      {"read 2000 01", "pctool: block '2000' is not a decimal number 0..1950"},
      {"read 100 ZZ 10", "pctool: code 'ZZ' is not a hex number 00..B4"},
      {"read 100", "pctool: read takes BLOCK CODE [SUB]"},
      {"write 100 01 10 5 6", "pctool: write takes BLOCK CODE [SUB] VALUE"},
      {"write 100 01 1G 5", "pctool: sub-index '1G' is not a hex number 0..89"},
      {"ident x", "pctool: ident takes nothing after it"},
      {"login", "pctool: login takes one TEXT"},
      {"download", "pctool: download takes one DESCRIPTION.eng"},
      {"modbus 03 GG", "pctool: modbus byte 'GG' is not a hex byte 00..FF"},
      {"modbus 01 03 93 F0 00 02 E9 7D", "pctool: modbus frame: CRC wrong: it ends in E9 7D, its CRC is E9 7C"},
      {"-w 0 ident", "pctool: -w '0' is not a time-out of 1..600000 ms"},
      {"-t x ident", "pctool: -t 'x' is not a number 0..100000"},
      {"-x ident", "pctool: unknown option '-x'"},
      // A request before the wrong one is not sent either: nothing is read at all.
      {"ident read 100 01 90", "pctool: sub-index '90' is not a hex number 0..89"},
      {"-w", "pctool: -w needs a value after it"},
      {"frob", "pctool: unknown request 'frob'"},
      {"-c share:Com1x ident",
       "pctool: unknown way \"share:Com1x\" (share:Com10, share:Adr01, window:Mx74Main, window:Com10, window:Adr01)"},
  };
  for (const Case& c : cases) {
    const ToolRun r = RunProgram(std::string(PCTOOL_PROGRAM) + " " + c.args);
    SCOPED_TRACE(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output.substr(0, r.output.find('\n')), c.says) << r.output;
    EXPECT_NE(r.output.find("\nusage: pctool"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ident:"), std::string::npos) << r.output;
  }
}

// The device's refusals of the requests an engineer tries first, on the two ABSV blocks that
// pctool runs without a description.
TEST(PctoolCommandLine, ARefusalIsToldInWordsWithItsCode) {
  const ToolRun r = RunProgram(std::string(PCTOOL_PROGRAM) +
                               " read 999 01 write 100 01 10 abc write 100 01 10 1e30 read 100 9A 10"
                               " write 100 01 10 2.5 read 100 01 10");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            kInTool + "read 999 01: refused: no such block 999 ('j', 106)\n"
            "write 100 01 10 abc: refused: malformed number, or one outside -29999..999999 (or -32000) ('t', 116)\n"
            "write 100 01 10 1e30: refused: the frame does not end where expected (characters after the value) "
            "('u', 117)\n"
            "read 100 9A 10: refused: unknown code or id ('i', 105)\n"
            "write 100 01 10 2.5: done\n"
            "read 100 01 10: 2.5\n");
}

// The frames of the communication page pasted as they stand (address, function, data and
// CRC), and again from the function code on: answered as the page shows them, on the demo
// project the page names.
TEST(PctoolCommandLine, TheFramesOfThePagesArePastedWholeOrFromTheirFunctionCode) {
  std::istringstream page(ReadFile(std::string(SIM_SOURCE_TOP) + "/docs/communication.md"));
  std::string args, expected;
  auto bytes = [](const std::string& line) {
    std::string out;
    std::istringstream in(line.substr(line.find_first_not_of(' ', line.find(' '))));
    for (std::string b; in >> b && b.size() == 2 && std::isxdigit(static_cast<unsigned char>(b[0])) &&
                        std::isxdigit(static_cast<unsigned char>(b[1]));) {
      out += (out.empty() ? "" : " ") + b;
    }
    return out;
  };
  std::string request;
  int frames = 0;
  for (std::string line; std::getline(page, line);) {
    line = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
    if (line.rfind("request ", 0) == 0) request = bytes(line);
    if (line.rfind("answer ", 0) != 0) continue;
    std::string answer = bytes(line);
    // An exception answer is followed by its meaning.
    if (std::stoi(answer.substr(3, 2), nullptr, 16) & 0x80) {
      const int code = std::stoi(answer.substr(6, 2), nullptr, 16);
      answer += ": exception " + std::to_string(code) + " (" + COM_ExceptionMeaning(code) + ")";
    }
    // From the function code on: without the address and the CRC.
    const std::string body = request.substr(3, request.size() - 3 - 6);
    args += " modbus " + request + " modbus " + body;
    expected += "modbus " + request + ": " + answer + "\nmodbus " + body + ": " + answer + "\n";
    ++frames;
  }
  EXPECT_EQ(frames, 14);
  const ToolRun r =
      RunProgram(std::string(PCTOOL_PROGRAM) + " -e " + SIM_SOURCE_TOP + "/assets/demo.eng" + args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, expected);
}

// pctool is exact: bytes from the function code on whose last two happen to be a valid CRC
// (a read of register 2) are sent as typed, with the address 1 and their own CRC; a status
// byte, which travels as the character 64 + its bits, is shown as its number, as the block
// reference names its bits, alone and in block data. That the answers come from the firmware
// in the tool is said once, and not when a description is given.
TEST(PctoolCommandLine, AShortFrameAndAStatusByteAreTakenAsTheyAre) {
  const ToolRun r = RunProgram(std::string(PCTOOL_PROGRAM) + " modbus 03 00 02 00 01 read 0 01 read 0 00");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output.substr(0, kInTool.size()), kInTool);
  const std::string answers = r.output.substr(std::min(r.output.size(), kInTool.size()));
  EXPECT_EQ(answers.rfind("modbus 03 00 02 00 01: 01 03 02 00 ", 0), 0u) << answers;
  EXPECT_NE(answers.find("\nread 0 01: 32\n"), std::string::npos) << "the change mark, bit 5: " << answers;
  EXPECT_NE(answers.find("\nread 0 00: 01=32,02=3\n"), std::string::npos) << answers;
  EXPECT_EQ(answers.find('@'), std::string::npos) << answers;
  EXPECT_EQ(answers.find("pctool:"), std::string::npos) << "said once: " << answers;

  const ToolRun demo =
      RunProgram(std::string(PCTOOL_PROGRAM) + " -e " + SIM_SOURCE_TOP + "/assets/demo.eng read 100 01 read 103 00");
  EXPECT_EQ(demo.status, 0);
  EXPECT_EQ(demo.output.rfind("read 100 01: 0\nread 103 00: 01=1,02=0,", 0), 0u) << demo.output;
}

// A text is written as the engineer types it: the device takes 16 characters, so a shorter
// text is filled with blanks, and read back without them; a longer one is refused before it
// is sent.
TEST(PctoolCommandLine, ATextShorterThanSixteenCharactersReadsBackAsWritten) {
  const ToolRun r = RunProgram(std::string(PCTOOL_PROGRAM) +
                               " write 0 01 05 1 write 100 01 20 'Tank 1' read 100 01 20"
                               " write 100 01 20 '' read 100 01 20 write 100 01 20 0123456789ABCDEFG"
                               " write 100 01 20 0123456789ABCDEF read 100 01 20");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            kInTool + "write 0 01 05 1: done\n"
            "write 100 01 20 Tank 1: done\n"
            "read 100 01 20: Tank 1\n"
            "write 100 01 20 : done\n"
            "read 100 01 20: \n"
            "write 100 01 20 0123456789ABCDEFG: a text has at most 16 characters (17 given)\n"
            "write 100 01 20 0123456789ABCDEF: done\n"
            "read 100 01 20: 0123456789ABCDEF\n");
}

// The device's texts are Latin-1 and a terminal's are UTF-8: a text typed with umlauts
// reaches the device one byte a character (so 16 of them fit) and reads back as typed; a
// character beyond Latin-1 is refused by name, before anything is sent.
TEST(PctoolCommandLine, ATextTypedInUtf8ReachesTheDeviceInLatin1) {
  const ToolRun r = RunProgram(std::string(PCTOOL_PROGRAM) +
                               " write 0 01 05 1 write 100 01 20 'Behälter Süd' read 100 01 20"
                               " write 100 01 20 'ÄÖÜäöüßÄÖÜäöüß°' read 100 01 20"
                               " write 100 01 20 '5 €'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            kInTool + "write 0 01 05 1: done\n"
            "write 100 01 20 Behälter Süd: done\n"
            "read 100 01 20: Behälter Süd\n"
            "write 100 01 20 ÄÖÜäöüßÄÖÜäöüß°: done\n"
            "read 100 01 20: ÄÖÜäöüßÄÖÜäöüß°\n"
            "write 100 01 20 5 €: '€' is not among the device's characters (Latin-1)\n");
}

// The device's code 127, which its trend and parameter objects show as superscript two, reads
// as "²", as the device shows it; any other control code a text holds is shown as \xNN, never
// sent to the terminal as it is.
TEST(PctoolCommandLine, ATextWithCode127ReadsAsTheDeviceShowsItAndControlCodesEscaped) {
  const std::string description =
      WriteTemp("squared.eng", "run 1\nblock 150 PAROBJ\n  set prefix \"A\x7f\"\n  set suffix \"m\x7f/h\"\n"
                               "block 151 TRDOBJ after 150\n  text 2 \"Flow \x7f\xb2\xb0\"\n");
  const ToolRun r = RunProgram(std::string(PCTOOL_PROGRAM) + " -e " + description +
                               " read 150 02 20 read 150 03 20 read 151 02 20"
                               " write 151 03 20 'a\x1b[2Jb\xc2\x85' read 151 03 20");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output,
            "read 150 02 20: A\xc2\xb2\n"
            "read 150 03 20: m\xc2\xb2/h\n"
            "read 151 02 20: Flow \xc2\xb2\xc2\xb2\xc2\xb0\n"
            "write 151 03 20 a\x1b[2Jb\xc2\x85: done\n"
            "read 151 03 20: a\\x1B[2Jb\\x85\n");
  std::remove(description.c_str());
}

// An engineering given with -e that the device would refuse (a block outside its type's
// numbers, time-group chains the loader finds faulty) or that is not read at all (UTF-32
// without a byte-order mark) is refused with the faults engbuild names, and nothing is asked:
// the firmware here would run without it and answer as if nothing were wrong.
TEST(PctoolCommandLine, AnEngineeringTheDeviceWouldRefuseIsToldAsEngbuildTellsIt) {
  std::string utf32;
  for (const char c : std::string("run 2\nblock 100 ABSV\n")) utf32 += std::string(1, c) + std::string(3, '\0');
  const struct {
    const char* name;
    std::string text;
    const char* fault;
  } cases[] = {
      {"block_1", "block 1 ABSV group 1\n", "line 1: block 1 is outside the blocks its type permits (100..1950)"},
      {"chains", "run 2\nblock 100 ABSV group 1 after 101\nblock 101 ABSV group 1 after 100\n",
       "line 2: the image does not load: faulty time-group chains (block 100: the chain of time group 1 has no "
       "first block)"},
      {"utf32", utf32,
       "the description is in UTF-32 little-endian (without a byte-order mark): a description is read as UTF-8 or "
       "Latin-1; save it as UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string description = WriteTemp(std::string(c.name) + ".eng", c.text);
    const ToolRun r = RunProgram(std::string(PCTOOL_PROGRAM) + " -e " + description + " read 0 01");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "pctool: " + description + ": " + c.fault + "\n");
    std::string image;
    EXPECT_EQ(Engbuild(description, &image).output, "engbuild: " + description + ": " + c.fault + "\n");
    std::remove(description.c_str());
  }
}

TEST(PctoolCommandLine, ADescriptionItCannotReadSaysWhy) {
  const std::string missing = TempPath("missing.eng");
  const ToolRun r = RunProgram(std::string(PCTOOL_PROGRAM) + " download " + missing);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "download " + missing + ": cannot read " + missing + ": No such file or directory\n");
}

// A tool that finds no simulator under its prefix names the prefixes under which a simulator
// serves the way in this user's runtime folder, and no other: the shared-memory folder is the
// whole machine's, and a share there whose simulator has no window in this runtime folder
// (another session's, another test run's) is not named.
TEST(PctoolChannel, WithoutASimulatorOnlyThePrefixesOfThisRuntimeFolderAreNamed) {
  const std::string id = std::to_string(getpid()) + ".";
  const std::string here = "simhere" + id, elsewhere = "simelsewhere" + id, none = "simnone" + id;
  const std::string own = host::SharedNamePrefix();
  std::string error;
  // A simulator's way as pctool finds it: the request share, and (here only) the request window.
  host::SetSharedNamePrefix(here);
  const auto hereShare =
      host::SharedBlock::Create(SimComChannelName("Share", false, "Com", 10), SIM_COM_SHARE_SIZE, 0, &error);
  const auto hereWindow = host::IpcEndpoint::Create(
      SimComChannelName("Class", false, "Com", 10), [](const host::IpcFrame&, std::string*) { return 0; }, &error);
  host::SetSharedNamePrefix(elsewhere);
  const auto elsewhereShare =
      host::SharedBlock::Create(SimComChannelName("Share", false, "Com", 10), SIM_COM_SHARE_SIZE, 0, &error);
  host::SetSharedNamePrefix(own);
  ASSERT_TRUE(hereShare && hereWindow && elsewhereShare) << error;
  for (const char* way : {"share:Com10", "window:Com10"}) {
    SCOPED_TRACE(way);
    const ToolRun r =
        RunProgram(std::string(PCTOOL_PROGRAM) + " -p " + none + " -c " + way + " -w 200 ident");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("; this tool's name prefix is \"" + none + "\", but a simulator runs under \"" + here +
                            "\" (give it with -p"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find(elsewhere), std::string::npos) << r.output;
  }
}

// A simulator that runs under the tool's prefix on another port or address than the one given
// does run: the tool names the ways it serves, of the kind given (share or window), and how
// to give one, in place of saying that no simulator runs.
TEST(PctoolChannel, AWayGivenWrongNamesTheWaysTheSimulatorOfThisPrefixServes) {
  const std::string prefix = "simwrongway" + std::to_string(getpid()) + ".";
  const std::string own = host::SharedNamePrefix();
  std::string error;
  // A simulator's ways as pctool finds them: a request share beside each request window, and
  // the main window.
  host::SetSharedNamePrefix(prefix);
  auto window = [&](const std::string& name) {
    return host::IpcEndpoint::Create(name, [](const host::IpcFrame&, std::string*) { return 0; }, &error);
  };
  const auto share =
      host::SharedBlock::Create(SimComChannelName("Share", false, "Adr", 1), SIM_COM_SHARE_SIZE, 0, &error);
  const auto shareWindow = window(SimComChannelName("Class", false, "Adr", 1));
  const auto portWindow = window(SimComChannelName("Class", false, "Com", 10));
  const auto mainWindow = window(SIM_COM_MAIN_NAME);
  host::SetSharedNamePrefix(own);
  ASSERT_TRUE(share && shareWindow && portWindow && mainWindow) << error;
  const struct {
    const char* way;
    std::string says;
  } cases[] = {
      {"share:Adr05", "ident: no shared block \"/" + prefix + "Share::SimComRequest.Adr05\" (no simulator serves "
                      "share:Adr05 under the name prefix \"" + prefix + "\"; one serves share:Adr01: give -c "
                      "share:Adr01)\n"},
      {"share:Com10", "ident: no shared block \"/" + prefix + "Share::SimComRequest.Com10\" (no simulator serves "
                      "share:Com10 under the name prefix \"" + prefix + "\"; one serves share:Adr01: give -c "
                      "share:Adr01)\n"},
      {"window:Adr05", "ident: no simulator window \"" + prefix + "Class::SimComRequest.Adr05\" (no simulator "
                       "serves window:Adr05 under the name prefix \"" + prefix + "\"; one serves window:Adr01, "
                       "window:Com10 and window:Mx74Main: give -c window:Adr01 or -c window:Com10 or -c "
                       "window:Mx74Main)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    const ToolRun r = RunProgram(std::string(PCTOOL_PROGRAM) + " -p " + prefix + " -c " + c.way + " -w 200 ident");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, c.says);
  }
}

// The firmware run in the tool makes its display's shared block: beyond the file-size limit
// that is an error with its block and reason, and the block does not stay.
TEST(PctoolCommandLine, ItsOwnFirmwareBeyondTheFileSizeLimitSaysWhyAndLeavesNoBlock) {
  if (!testenv::kProgramsStartUnderAZeroFileSizeLimit) GTEST_SKIP() << testenv::kNoStartUnderAZeroFileSizeLimit;
  const ToolRun r = RunProgram(UnderFileSizeLimit(std::string(PCTOOL_PROGRAM) + " ident"));
  EXPECT_EQ(r.status, 1) << "not ended by the limit's signal";
  const std::string start = "cannot size shared block \"/" + host::SharedNamePrefix() + "pctool",
                    end = "GuiLCDMap\": File too large\n";
  const size_t at = r.output.find(start);
  ASSERT_NE(at, std::string::npos) << r.output;
  const size_t name = at + start.size() - std::strlen("pctool");
  const size_t close = r.output.find('"', name);
  EXPECT_EQ(r.output.substr(close - std::strlen("GuiLCDMap"), end.size()), end);
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + r.output.substr(name, close - name))) << "removed";
  EXPECT_NE(r.output.find("pctool: the display in memory cannot be set up\n"), std::string::npos) << r.output;
}

// The display memory of the firmware run in the tool, and in the demo program, is named below
// the name prefix of the environment, one set a run ("<prefix>pctool<pid>.GuiLCDMap"), so
// that runs side by side have each their own. A run killed with no chance to clean up leaves
// it; the next run of the program removes it and leaves nothing of its own.
TEST(PctoolCommandLine, AKilledRunsDisplayMemoryCarriesThePrefixAndGoesWithTheNextRun) {
  namespace fs = std::filesystem;
  const std::string prefix = host::SharedNamePrefix();  // the environment's, set by the test main
  const struct Program {
    const char* stem;
    std::string run, again;
  } programs[] = {
      {"pctool", std::string(PCTOOL_PROGRAM) + " -t 100000 ident", std::string(PCTOOL_PROGRAM) + " ident"},
      {"sim_demo", std::string(SIM_DEMO_PROGRAM) + " 100000", std::string(SIM_DEMO_PROGRAM) + " 1"},
  };
  const auto ofRuns = [&](const char* stem) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/dev/shm"))
      n += e.path().filename().string().rfind(prefix + stem, 0) == 0;
    return n;
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.stem);
    // A run is short: killed once its display memory is seen, until one is caught with it.
    std::vector<std::string> left;
    for (int attempt = 0; attempt < 50 && left.empty(); ++attempt) {
      const pid_t pid = host::StartProcess({"sh", "-c", "exec " + p.run + " >/dev/null 2>&1"});
      ASSERT_GT(pid, 0);
      const std::string run = "/dev/shm/" + prefix + p.stem + std::to_string(pid) + ".";
      const std::vector<std::string> names = {run + "GuiLCDMap", run + "GuiGlobalMap"};
      const auto there = [&] { return fs::exists(names[0]) && fs::exists(names[1]); };
      while (!there() && !host::ReapProcess(pid)) std::this_thread::yield();
      kill(pid, SIGKILL);
      ASSERT_TRUE(host::WaitProcess(pid, 60000));
      if (there()) left = names;
    }
    ASSERT_FALSE(left.empty()) << "no run was caught with its display memory";
    const ToolRun r = RunProgram(p.again);
    EXPECT_EQ(r.status, 0) << r.output;
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(name)) << name << " stays";
    EXPECT_EQ(ofRuns(p.stem), 0);
  }
}

// The documentation's list of the result codes is the device's own table, row for row.
TEST(PctoolCommandLine, TheDocumentationListsEveryResultCodeWithItsMeaning) {
  const std::string doc = ReadFile(std::string(SIM_SOURCE_TOP) + "/docs/communication.md");
  for (size_t i = 0; i < COM_RESULT_MEANING_COUNT; ++i) {
    const ComResultMeaning& m = COM_RESULT_MEANINGS[i];
    std::string code = std::to_string(m.code);
    if (m.code >= 'a' && m.code <= 'z') code = std::string("'") + static_cast<char>(m.code) + "' (" + code + ")";
    EXPECT_NE(doc.find("| " + code + " | " + m.meaning + " |"), std::string::npos) << code;
  }
}

}  // namespace
