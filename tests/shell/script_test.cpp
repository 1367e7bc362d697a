// The script player and recorder: what each line does, waits and pauses, loops, included
// files, EEPROM writes, communication lines with their continuations, the recorder's header,
// wait lines, key and input lines, the command-line options, and the programs a script starts
// and ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/process.h"
#include "host/regular_file.h"
#include "shell/com_text.h"
#include "shell/shell_util.h"
#include "support/script_fixture.h"

namespace {

// --- Lines ---------------------------------------------------------------------------------
TEST(ScriptText, LinesReadAsTheirKeywordsInAnyCase) {
  using K = SimScriptKind;
  const struct {
    const char* line;
    K kind;
    int32_t number;
    const char* text;
  } cases[] = {
      {"WAIT 25 (00:00:02.5)", K::Wait, 25, ""},
      {"wait 0", K::Wait, 0, ""},
      {"WAIT 99999999999", K::Wait, 0x7FFFFFFF, ""},
      {"wait", K::Bad, 0, ""},
      {"wait -3", K::Bad, 0, ""},
      {"Pause 5\r", K::Pause, 5, ""},
      {"onidle 30", K::OnIdle, 30, ""},
      {"; a comment", K::Comment, 0, ""},
      {"!note", K::Comment, 0, ""},
      {"   \t", K::Empty, 0, ""},
      {"TurBo", K::Turbo, 0, ""},
      {"loop", K::Loop, 0, ""},
      {"EndLoop", K::EndLoop, 0, ""},
      {"appstart  prog -x \"a b\" \r", K::AppStart, 0, "prog -x \"a b\""},
      {"APPSTOP", K::AppStop, 0, ""},
      {"outfile", K::OutFile, 0, ""},
      {"OutFile /p/Rec.TXT", K::OutFile, 0, "/p/Rec.TXT"},
      {"INFILE  /p/Sub Dir/A.txt ", K::InFile, 0, "/p/Sub Dir/A.txt"},
      {"infile", K::Bad, 0, ""},
      {"input comm  \"18\"", K::InputComm, 0, "18"},
      {"input kp 12.5", K::InputIgnored, 0, ""},
      {"INPUT DI 3 1", K::InputIgnored, 0, ""},
      {"input tg 4", K::InputIgnored, 0, ""},
      {"input foo", K::Other, 0, ""},
      {"input", K::Other, 0, ""},
      {"eeprom dump", K::EepromDump, 0, ""},
      {"eeprom erase", K::Other, 0, ""},
      {"eeprom write 10 1234", K::Bad, 0, ""},
      {"eeprom write [10 1234", K::Bad, 0, ""},
      {"eeprom write [1G] 1", K::Bad, 0, ""},
      {"eeprom write [10] 12345", K::Bad, 0, ""},
      {"eeprom write [10] 12 zz", K::Bad, 0, ""},
      {"output comm \"# 01\"", K::OutputComm, 0, "# 01"},
      {"output", K::Other, 0, ""},
      {"optime 1 812 1", K::Optime, 0, ""},
      {"OPTIME 0 5", K::Optime, 0, ""},
      {"optime", K::Bad, 0, ""},
      {"optime 1 x", K::Bad, 0, ""},
      {"optime -1", K::Bad, 0, ""},
      {"hello world", K::Other, 0, ""},
      {"waiting 3", K::Other, 0, ""},
  };
  for (const auto& c : cases) {
    SimScriptLine l;
    SimParseScriptLine(c.line, &l);
    EXPECT_EQ(l.kind, c.kind) << c.line;
    EXPECT_EQ(l.number, c.number) << c.line;
    EXPECT_EQ(l.text, c.text) << c.line;
  }
}

TEST(ScriptText, KeyLinesCommLinesAndEepromLinesCarryTheirValues) {
  const struct {
    const char* line;
    SimScriptKind kind;
    uint16_t bits;
  } keys[] = {{"key 0101", SimScriptKind::Key, 10},
              {"KEY 1", SimScriptKind::Key, 8},
              {"key 2F00", SimScriptKind::Key, 3},  // any non-zero digit sets its key
              {"key 1111", SimScriptKind::Key, 15},
              {"key 10G0", SimScriptKind::Bad, 0},
              {"key 10000", SimScriptKind::Key, 16},  // the fifth key's digit stands in front
              {"key 11111", SimScriptKind::Key, 31},
              {"key 0A001", SimScriptKind::Key, 9},
              {"key 100000", SimScriptKind::Bad, 0},
              {"key", SimScriptKind::Bad, 0}};
  for (const auto& k : keys) {
    SimScriptLine l;
    SimParseScriptLine(k.line, &l);
    EXPECT_EQ(l.kind, k.kind) << k.line;
    if (k.kind == SimScriptKind::Key) {
      EXPECT_EQ(l.keyBits, k.bits) << k.line;
    }
  }
  EXPECT_EQ(SimScriptKeyCode(1), 0x1000);
  EXPECT_EQ(SimScriptKeyCode(2 | 8), 0x0101);
  EXPECT_EQ(SimScriptKeyCode(16), 0x10000u);
  // Five digits only while the fifth key is down or was in the line before.
  const struct {
    uint16_t bits, before;
    const char* line;
  } written[] = {{4, 0, "key 0010"}, {0, 4, "key 0000"}, {16, 0, "key 10000"}, {0, 16, "key 00000"},
                 {17, 16, "key 11000"}, {1, 17, "key 01000"}, {1, 1, "key 1000"}};
  for (const auto& w : written) {
    char text[16] = {};
    EXPECT_EQ(SimFormatKeyLine(w.bits, w.before, text, sizeof text), std::strlen(w.line));
    EXPECT_STREQ(text, w.line) << w.bits << " after " << w.before;
  }

  SimScriptLine l;
  SimParseScriptLine("input comm \"# 01 \"\"02\"  \\ ", &l);
  EXPECT_TRUE(l.quoted);
  EXPECT_TRUE(l.continued);
  EXPECT_EQ(l.text, "# 01 \"\"02") << "from the first quote to the last";
  SimParseScriptLine("input comm \"18", &l);
  EXPECT_EQ(l.kind, SimScriptKind::InputComm);
  EXPECT_FALSE(l.quoted);

  const struct {
    const char* line;
    uint32_t address;
    std::vector<uint16_t> values;
  } writes[] = {{"EEPROM WRITE [10] 1234 5678", 0x10, {0x1234, 0x5678}},
                {"eeprom write [ 7fe ] abcd 1234", 0x7FE, {0xABCD}},  // the second word would pass the end
                {"eeprom write [7FF] 1234", 0x7FF, {}},
                {"eeprom write [800] 1234", 0x800, {}},
                {"eeprom write [FFFFFFFF] 1", 0xFFFFFFFF, {}}};
  for (const auto& w : writes) {
    SimParseScriptLine(w.line, &l);
    ASSERT_EQ(l.kind, SimScriptKind::EepromWrite) << w.line;
    EXPECT_EQ(l.address, w.address) << w.line;
    EXPECT_EQ(std::vector<uint16_t>(l.values, l.values + l.valueCount), w.values) << w.line;
  }
}

// A touch line names a point inside the 320 x 240 display, or "up"; anything else in it makes
// the line bad. The lines the recorder writes read back as what they were written from.
TEST(ScriptText, TouchLinesNameAPointOnTheDisplayOrItsRelease) {
  using K = SimScriptKind;
  const struct {
    const char* line;
    K kind;
    bool down;
    int16_t x, y;
  } cases[] = {
      {"touch 0 0", K::Touch, true, 0, 0},
      {"TOUCH 319 239", K::Touch, true, 319, 239},
      {"  Touch\t12   200 \r", K::Touch, true, 12, 200},
      {"touch 007 08", K::Touch, true, 7, 8},
      {"touch up", K::Touch, false, 0, 0},
      {"TOUCH UP\r", K::Touch, false, 0, 0},
      {"touch 320 10", K::Bad, false, 0, 0},   // past the right edge
      {"touch 10 240", K::Bad, false, 0, 0},   // below the bottom
      {"touch 99999999999 1", K::Bad, false, 0, 0},
      {"touch -1 5", K::Bad, false, 0, 0},
      {"touch 10", K::Bad, false, 0, 0},
      {"touch", K::Bad, false, 0, 0},
      {"touch 1 2 3", K::Bad, false, 0, 0},
      {"touch up 5", K::Bad, false, 0, 0},
      {"touch 0x10 5", K::Bad, false, 0, 0},
      {"touch 1.5 2", K::Bad, false, 0, 0},
      {"touch down", K::Bad, false, 0, 0},
      {"touched 1 2", K::Other, false, 0, 0},
  };
  for (const auto& c : cases) {
    SimScriptLine l;
    SimParseScriptLine("touch 5 6", &l);  // what a line read before leaves does not count
    SimParseScriptLine(c.line, &l);
    EXPECT_EQ(l.kind, c.kind) << c.line;
    if (c.kind != K::Touch) continue;
    EXPECT_EQ(l.touchDown, c.down) << c.line;
    EXPECT_EQ(l.touchX, c.x) << c.line;
    EXPECT_EQ(l.touchY, c.y) << c.line;
  }

  const struct {
    bool down;
    int16_t x, y;
    const char* line;
  } written[] = {{true, 0, 0, "touch 0 0"}, {true, 319, 239, "touch 319 239"}, {false, 40, 50, "touch up"}};
  for (const auto& w : written) {
    char text[32] = {};
    ASSERT_EQ(SimFormatTouchLine(w.down, w.x, w.y, text, sizeof text), std::strlen(w.line));
    EXPECT_STREQ(text, w.line);
    SimScriptLine l;
    SimParseScriptLine(text, &l);
    EXPECT_EQ(l.kind, SimScriptKind::Touch) << text;
    EXPECT_EQ(l.touchDown, w.down) << text;
  }
  char small[8];
  EXPECT_EQ(SimFormatTouchLine(true, 319, 239, small, sizeof small), 0u);
}

std::string Formatted(const char* prefix, const std::vector<uint8_t>& frame, bool binary) {
  char out[SIM_SCRIPT_RECORD_MAX];
  const size_t n = SimFormatCommLine(prefix, frame.data(), static_cast<uint16_t>(frame.size() | (binary ? 0x8000 : 0)),
                                     out, sizeof out);
  return std::string(out, n);
}

TEST(ScriptText, CommLinesWriteBytesInGroupsAndContinueLongLines) {
  std::vector<uint8_t> bytes;
  for (uint8_t b = 1; b <= 20; ++b) bytes.push_back(b);
  EXPECT_EQ(Formatted("output comm ", bytes, true),
            "output comm \"# 01 02 03 04 05 06 07 08  09 0A 0B 0C 0D 0E 0F 10\"\\\n"
            "            \"  11 12 13 14\"\n");
  bytes.resize(16);
  EXPECT_EQ(Formatted("output comm ", bytes, true),
            "output comm \"# 01 02 03 04 05 06 07 08  09 0A 0B 0C 0D 0E 0F 10\"\n")
      << "no empty continuation after the 16th byte";
  EXPECT_EQ(Formatted("output comm ", {}, true), "output comm \"# \"\n");

  // Text: the frame's control characters left out, ETX ends it, ACK and NAK as marks.
  EXPECT_EQ(Formatted("input comm  ", {4, '0', '0', '1', '8', 5}, false), "input comm  \"18\"\n");
  // Recorded requests replay as the same frame: the player supplies the address again.
  for (const std::vector<uint8_t>& request : {std::vector<uint8_t>{4, '0', '0', '1', '8', 5},
                                              std::vector<uint8_t>{4, '0', '0', 2, '9', '8', '=', 'F', 3, 0x79}}) {
    const std::string line = Formatted("input comm  ", request, false);
    const std::string text = line.substr(13, line.size() - 15);
    uint8_t frame[600];
    uint16_t length = 0;
    ASSERT_TRUE(SimComBuildInjected(text, frame, sizeof frame, &length)) << text;
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + length), request) << text;
  }
  EXPECT_EQ(Formatted("output comm ", {2, '2', '3', 3, 'x'}, false), "output comm \"23\"\n");
  EXPECT_EQ(Formatted("output comm ", {6, 21}, false), "output comm \"(ACK)(NAK)\"\n");
  // 61 characters fill columns 13..73; the 62nd goes on the next line.
  const std::string a(70, 'A');
  EXPECT_EQ(Formatted("input comm  ", std::vector<uint8_t>(a.begin(), a.end()), false),
            "input comm  \"" + std::string(61, 'A') + "\"\\\n            \"" + std::string(9, 'A') + "\"\n");
  // A mark that would pass column 74 moves to the next line whole.
  std::vector<uint8_t> marks(59, 'B');
  marks.push_back(6);
  EXPECT_EQ(Formatted("output comm ", marks, false),
            "output comm \"" + std::string(59, 'B') + "\"\\\n            \"(ACK)\"\n");
  // The longest frames fit the record buffer.
  EXPECT_FALSE(Formatted("input comm  ", std::vector<uint8_t>(SIM_TEXT_SIZE, 6), false).empty());
  EXPECT_FALSE(Formatted("input comm  ", std::vector<uint8_t>(SIM_TEXT_SIZE, 0xAB), true).empty());
  char small[20];
  EXPECT_EQ(SimFormatCommLine("output comm ", bytes.data(), 16 | 0x8000, small, sizeof small), 0u);
}

// --- Player --------------------------------------------------------------------------------
using ScriptPlayer = ScriptFixture;

TEST_F(ScriptPlayer, WaitZeroGoesOnInTheSameCycleAndWaitNLetsNCyclesPass) {
  Play("WAIT 0\nKEY 1000\nWAIT 3\nKEY 0000\n");
  EXPECT_EQ(SimState().playing, 1);
  EXPECT_EQ(Sent(SIM_FRONT_POINTER_MODE), 1);
  EXPECT_EQ(readOnly, std::vector<bool>{true});
  Cycle();
  EXPECT_EQ(SimState().hardKeys, 1);
  EXPECT_EQ(frontKeys, 1) << "the front pressed the key";
  Cycles(2);
  EXPECT_EQ(SimState().hardKeys, 1);
  Cycle();
  EXPECT_EQ(SimState().hardKeys, 0);
  EXPECT_EQ(SimState().playing, 0) << "the script ended in that cycle";
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(readOnly, (std::vector<bool>{true, false}));
  EXPECT_EQ(sent.back().id, SIM_FRONT_GET_KEYS) << "then the keys come from the front";
  SimScriptClose();
  // The key of the first cycle stands first: a replay's first step is that cycle.
  EXPECT_EQ(Read("out.txt"),
            "key 1000\n"
            "wait 3 (00:00:00.4)\nkey 0000\n"
            "wait 1 (00:00:00.5)\neeprom dump\noutfile\n");
}

TEST_F(ScriptPlayer, PauseSetsThePauseCounterAndEndsTheStep) {
  Play("PAUSE 5\nKEY 1000\n");
  Cycle();
  EXPECT_EQ(SimState().pauseCount, 5);
  EXPECT_EQ(SimState().hardKeys, 0);
  SimState().pauseCount = 0;  // the cycle loop counts it down without calling the player
  Cycle();
  EXPECT_EQ(SimState().hardKeys, 1);
  SimScriptClose();
  EXPECT_EQ(Read("out.txt"),
            "PAUSE 5\nwait 1 (00:00:00.2)\nkey 1000\nwait 1 (00:00:00.3)\neeprom dump\noutfile\n");
}

TEST_F(ScriptPlayer, EndLoopGoesBackToLoopOrTheFileStart) {
  const struct {
    const char* script;
    std::vector<uint16_t> keys;  // after each cycle
  } cases[] = {
      {"KEY 1000\nWAIT 1\nKEY 0100\nWAIT 1\nENDLOOP\n", {1, 2, 1, 2, 1}},
      {"KEY 0001\nLOOP\nKEY 1000\nWAIT 1\nKEY 0100\nWAIT 1\nENDLOOP\n", {1, 2, 1, 2, 1}},
  };
  for (const auto& c : cases) {
    Play(c.script, false);
    std::vector<uint16_t> seen;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      Cycle();
      seen.push_back(SimState().hardKeys);
    }
    EXPECT_EQ(seen, c.keys) << c.script;
    SimScriptClose();
  }
  // A loop without waits still gives every cycle back.
  Play("LOOP\nKEY 1000\nKEY 0000\nENDLOOP\n");
  Cycles(3);
  EXPECT_TRUE(SimScriptPlaying());
}

TEST_F(ScriptPlayer, IncludedFilesNestUpToSevenDeep) {
  for (int i = 0; i <= 8; ++i)
    Write("f" + std::to_string(i), "mark " + std::to_string(i) + "\ninfile " + Path("f" + std::to_string(i + 1)) +
                                       "\nback " + std::to_string(i) + "\n");
  SimScriptSetPaths(Path("f0"), Path("out.txt"));
  SimScriptOpen();
  Cycle();
  EXPECT_FALSE(SimScriptPlaying());
  SimScriptClose();
  std::string echoed;
  std::istringstream lines(Read("out.txt"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("mark", 0) == 0 || line.rfind("back", 0) == 0) echoed += line.substr(0, 1) + line.substr(5) + " ";
  EXPECT_EQ(echoed, "m0 m1 m2 m3 m4 m5 m6 m7 b7 b6 b5 b4 b3 b2 b1 b0 ");
  EXPECT_NE(SIM_GetLog().find("nested too deep"), std::string::npos);
}

TEST_F(ScriptPlayer, EepromWritesStoreWholeWordsInsideTheAreaOnly) {
  const struct {
    const char* line;
    uint32_t at;
    std::vector<uint8_t> bytes;
    uint16_t reload;
  } cases[] = {
      {"EEPROM WRITE [800] 1234", 0, {}, 0},
      {"EEPROM WRITE [10] 1234 5678", 0x10, {0x34, 0x12, 0x78, 0x56}, 1},
      {"EEPROM WRITE [7FF] 1234", 0, {}, 0},
      {"eeprom write [7FE] ABCD 1234", 0x7FE, {0xCD, 0xAB}, 1},
      {"eeprom write [20] 12 zz", 0, {}, 0},
  };
  for (const auto& c : cases) {
    std::fill(engineering.begin(), engineering.end(), 0);
    SimState().reloadRequest = 0;
    SimState().imagesValid = 0;
    Play(std::string(c.line) + "\n", false);
    Cycle();
    std::vector<uint8_t> expected(SIM_ENGINEERING_SIZE, 0);
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + c.at);
    EXPECT_EQ(engineering, expected) << c.line;
    EXPECT_EQ(SimState().reloadRequest, c.reload) << c.line;
    EXPECT_EQ(SimState().imagesValid, c.reload) << c.line;
    SimScriptClose();
  }
}

std::string Frame(std::vector<uint8_t> bytes, bool crc) {
  if (crc) {
    const uint16_t c = SimComCrc16(bytes.data(), bytes.size());
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(ScriptPlayer, CommLinesJoinTheirContinuationsAndTooLongTextsAreRefused) {
  std::vector<uint8_t> twenty;
  for (uint8_t b = 1; b <= 20; ++b) twenty.push_back(b);
  const std::string hundred(100, 'A'), line200 = "\"" + std::string(200, '7') + "\"\\\n";
  const struct {
    std::string script;
    std::string frame;  // empty: refused
  } cases[] = {
      {"input comm  \"18\"\n", Frame({4, '0', '0', '1', '8', 5}, false)},
      {"INPUT COMM  \"# 01 02 03 04 05 06 07 08  09 0A 0B 0C 0D 0E 0F 10\"\\\n            \"  11 12 13 14\"\n",
       Frame(twenty, true)},
      {"input comm \"" + hundred + "\"\\\n \"" + hundred + "\"\n", "\x04" "00" + hundred + hundred + "\x05"},
      {"input comm \"" + std::string(600, 'A') + "\"\n", ""},
      {"input comm \"1\"\\\n" + line200 + line200 + line200 + "\"2\"\n", ""},
      {"input comm \"18\n", ""},
      {"input comm \"18\"\\\n", ""},
      {"input comm \"18\"\\\nkey 1000\n", ""},
      {"input comm \"\"\n", ""},
      {"input comm \"# 0G\"\n", ""},
  };
  int refused = 0;
  for (const auto& c : cases) {
    requests.clear();
    Play(c.script, false);
    Cycle();
    if (c.frame.empty()) {
      ++refused;
      EXPECT_TRUE(requests.empty()) << c.script;
    } else {
      ASSERT_EQ(requests.size(), 1u) << c.script;
      EXPECT_EQ(requests[0], c.frame) << c.script;
    }
    SimScriptClose();
  }
  // Each script ends with one beep; each refused request adds one, with a line in the log.
  EXPECT_EQ(beeps, static_cast<int>(std::size(cases)) + refused);
  EXPECT_NE(SIM_GetLog().find("communication request refused"), std::string::npos);
}

TEST_F(ScriptPlayer, OtherLinesAreEchoedAndBadOnesIgnoredWhateverTheirBytes) {
  const std::string binary("\x01\xff\x00z", 4);
  Play("hello  there\r\n\n   \n; comment\nkey 12G4\n" + std::string(5000, 'x') + "\n" + binary +
       "\nTURBO\nLOOP\nAPPSTOP\n");
  Cycle();
  SimScriptClose();
  EXPECT_EQ(Read("out.txt"), "hello  there\n" + binary + "\nTURBO\nLOOP\nAPPSTOP\n" +
                                 "wait 1 (00:00:00.2)\neeprom dump\noutfile\n");
  EXPECT_NE(SIM_GetLog().find("line ignored: key 12G4"), std::string::npos);
  EXPECT_NE(SIM_GetLog().find("line too long"), std::string::npos);
}

TEST_F(ScriptPlayer, TurboTogglesOnlyWhenTheCommandLineAsksForIt) {
  const struct {
    const char* commandLine;
    uint16_t turbo;
  } cases[] = {{" ", 0}, {" /x turbo ", 1}, {" TURBO ", 1}, {" turbos ", 0}};
  for (const auto& c : cases) {
    std::snprintf(SimState().commandLine, sizeof SimState().commandLine, "%s", c.commandLine);
    SimState().turbo = 0;
    Play("turbo\n", false);
    Cycle();
    EXPECT_EQ(SimState().turbo, c.turbo) << c.commandLine;
    SimScriptClose();
  }
}

TEST_F(ScriptPlayer, OnIdleWaitsUntilTheFrontWasIdleForItsCycles) {
  Play("ONIDLE 3\nKEY 1000\n");
  Cycle();
  EXPECT_EQ(readOnly, (std::vector<bool>{true, false})) << "the user may type requests meanwhile";
  frontKeys = 4;  // the user holds a key
  pressed = 1;
  Cycle();
  EXPECT_EQ(SimState().hardKeys, 4) << "the user's keys are taken and recorded";
  frontKeys = 0;
  pressed = 0;
  Cycles(2);
  EXPECT_EQ(SimState().hardKeys, 0);
  Cycle();
  EXPECT_EQ(SimState().hardKeys, 1) << "three idle cycles: the script goes on";
  EXPECT_EQ(readOnly, (std::vector<bool>{true, false, true, false}));
  SimScriptClose();
  const std::string out = Read("out.txt");
  EXPECT_NE(out.find("key 0010\n"), std::string::npos) << out;
  EXPECT_NE(out.find("key 0000\n"), std::string::npos) << out;
}

TEST_F(ScriptPlayer, OutfileClosesTheOutputAndOpensTheNextOne) {
  Play("first\nOUTFILE " + Path("Second.TXT") + "\nsecond\nEEPROM DUMP\n");
  Cycle();
  EXPECT_EQ(SimState().saveRequest, 1);
  EXPECT_EQ(ticks, 1) << "EEPROM DUMP runs one tick at once";
  SimScriptClose();
  EXPECT_EQ(Read("out.txt"), "first\nOUTFILE " + Path("Second.TXT") + "\n");
  EXPECT_EQ(Read("Second.TXT"), "second\nEEPROM DUMP\nwait 1 (00:00:00.2)\neeprom dump\noutfile\n");

  // Without an output EEPROM DUMP does nothing.
  SimState().saveRequest = 0;
  Play("EEPROM DUMP\n", false);
  Cycle();
  EXPECT_EQ(SimState().saveRequest, 0);
  EXPECT_EQ(ticks, 1);
}

// --- Recorder ------------------------------------------------------------------------------
using ScriptRecorder = ScriptFixture;

TEST_F(ScriptRecorder, AnOutputWithoutScriptHasTheHeaderAndTheClosingLines) {
  SimScriptSetPaths("", Path("Rec.TXT"));
  SimScriptOpen();
  EXPECT_EQ(SimState().playing, 0);
  EXPECT_EQ(readOnly, std::vector<bool>{false});
  Cycle();
  frontKeys = 2 | 8;
  Cycles(2);
  frontKeys = 0;
  Cycle();
  SimScriptClose();
  std::istringstream in(Read("Rec.TXT"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], ";;;");
  std::string upper = Path("Rec.TXT");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(lines[1], ";;; Dateiname   : " + upper);
  EXPECT_EQ(lines[2].rfind(";;; Aufzeichnung: ", 0), 0u);
  EXPECT_EQ(lines[2].size(), 18u + 19u) << "date and time";
  EXPECT_EQ(lines[3], ";;; EEPROM-Datei: DEMO.SDG");
  EXPECT_EQ(lines[4], ";;;");
  EXPECT_EQ(lines[5], "wait 1 (00:00:00.2)") << "counted from the first cycle recorded";
  EXPECT_EQ(lines[6], "key 0101");
  EXPECT_EQ(lines[7], "wait 2 (00:00:00.4)");
  EXPECT_EQ(lines[8], "key 0000");
  EXPECT_EQ(lines[9], "wait 1 (00:00:00.5)") << "the time of the cycle a replay reads the closing lines in";
  EXPECT_EQ(lines[10], "eeprom dump");
  EXPECT_EQ(lines[11], "outfile");
}

TEST_F(ScriptRecorder, RequestsAnswersAndInputTextsAreRecordedInTheirCycle) {
  SimScriptSetPaths("", Path("rec.txt"));
  SimScriptOpen();
  std::vector<uint8_t> answer;
  for (uint8_t b = 1; b <= 20; ++b) answer.push_back(b);
  firmware = [&] {
    SimHostState& s = SimState();
    if (!s.requestPending) return;
    std::memcpy(s.responseText, answer.data(), answer.size());
    s.responseLength = static_cast<uint16_t>(answer.size() | 0x8000);
    s.responseReady = 1;
  };
  std::strcpy(SimState().inputKp, "1.5");  // while the views are hidden: not recorded
  Cycle();
  ASSERT_TRUE(SimComInject("18"));
  Cycle();
  SimState().ioViewsShown = 1;
  std::strcpy(SimState().inputTu, "7");
  Cycle();
  Cycle();  // unchanged
  SimScriptClose();
  const std::string out = Read("rec.txt");
  const std::string body = out.substr(out.find(";;;\nwait") + 4);
  EXPECT_EQ(body,
            "wait 1 (00:00:00.2)\n"
            "input comm  \"18\"\n"
            "output comm \"# 01 02 03 04 05 06 07 08  09 0A 0B 0C 0D 0E 0F 10\"\\\n"
            "            \"  11 12 13 14\"\n"
            "wait 1 (00:00:00.3)\ninput tu 7\n"
            "wait 1 (00:00:00.4)\neeprom dump\noutfile\n");
}

TEST_F(ScriptRecorder, OptionsGiveThePathsAsTypedAndTheScriptPlays) {
  std::filesystem::create_directories(dir / "Scripts");
  const std::string script = Write("Scripts/Play.TXT", "key 1000\n");
  std::string line = " /INPFILE=" + script + " /german /outfile=" + Path("Rec.TXT") + " ";
  SimScriptTakeOptions(line);
  EXPECT_EQ(line.find("/inpfile"), std::string::npos);
  EXPECT_NE(line.find(" /german "), std::string::npos);
  EXPECT_EQ(line.find(script), std::string::npos) << "the values are taken out too";
  SimScriptOpen();
  EXPECT_EQ(SimState().playing, 1);
  Cycle();
  EXPECT_EQ(SimState().hardKeys, 1);
  SimScriptClose();
  EXPECT_EQ(Read("Rec.TXT"), "key 1000\nwait 1 (00:00:00.2)\neeprom dump\noutfile\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "rec.txt"));

  // A command line cut at its 255 characters inside the last path: that path is not used.
  std::string cut = SimFrameCommandLine("/inpfile=" + script + " /outfile=" + Path(std::string(300, 'x')));
  ASSERT_EQ(cut.size(), 255u);
  SimScriptTakeOptions(cut);
  SimScriptOpen();
  EXPECT_TRUE(SimScriptPlaying());
  EXPECT_FALSE(SimScriptRecording());
  EXPECT_NE(SIM_GetLog().find("ends inside this path"), std::string::npos);
}

// A file that is no script (a program, a picture) given to play: it is not played, and the
// message says which file and why in the program's language; a script with an odd byte here
// and there still plays.
TEST_F(ScriptRecorder, AFileThatIsNoTextIsNotPlayedAndSaysWhy) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  const std::string file = Write("program.bin", binary);
  const struct {
    int language;
    std::string said;
  } cases[] = {
      {1, "The script is not a text file; it is not played.\n" + file + ": is not a text file"},
      {0, "Das Skript ist keine Textdatei; es wird nicht abgespielt.\n" + file + ": ist keine Textdatei"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    SimState().language = static_cast<uint16_t>(c.language);
    SIM_ClearLog();
    EXPECT_FALSE(SimScriptPlay(file));
    EXPECT_FALSE(SimScriptPlaying());
    EXPECT_NE(SIM_GetLog().find(c.said), std::string::npos) << SIM_GetLog();
  }
  EXPECT_TRUE(SimScriptPlay(Write("odd.txt", "WAIT 1\n\x01\xFF\n" + std::string(200, 'x') + "\n")));
  SimScriptClose();
}

TEST_F(ScriptRecorder, AMissingScriptOrOutputIsReportedAndNothingPlays) {
  SimScriptSetPaths(Path("none/x.txt"), Path("none/y.txt"));
  SimScriptOpen();
  EXPECT_EQ(SimState().playing, 0);
  EXPECT_FALSE(SimScriptRecording());
  EXPECT_NE(SIM_GetLog().find("Das Skript kann nicht abgespielt werden.\n" + Path("none/x.txt") +
                              ": Datei oder Ordner nicht vorhanden"),
            std::string::npos)
      << SIM_GetLog();
  EXPECT_NE(SIM_GetLog().find("Die Aufzeichnung konnte nicht geschrieben werden und wurde beendet; die Datei "
                              "beh\xC3\xA4lt ihren bisherigen Inhalt.\n" +
                              Path("none/y.txt") + ": Datei oder Ordner nicht vorhanden"),
            std::string::npos)
      << SIM_GetLog();
  Cycle();
  // The menu's entry points: play and record from now on, once at a time.
  EXPECT_TRUE(SimScriptPlay(Write("later.txt", "WAIT 5\n")));
  EXPECT_FALSE(SimScriptPlay(Path("later.txt")));
  EXPECT_TRUE(SimScriptRecord(Path("later.out")));
  EXPECT_FALSE(SimScriptRecord(Path("later2.out")));
  EXPECT_TRUE(SimScriptPlaying());
  SimScriptClose();
  EXPECT_EQ(Read("later.out"), "wait 1 (00:00:00.3)\noutfile\n")
      << "no header while a script plays; the closing wait one cycle after the first that the recording has";
}

// Counts the notices shown while it lives (the program's warning boxes).
class NoticeCount {
 public:
  NoticeCount() {
    shown = 0;
    SIM_SetErrorBoxHandler([](const char*, const char*) { ++shown; });
    SIM_ShowErrorBoxes(1);
  }
  ~NoticeCount() {
    SIM_ShowErrorBoxes(0);
    SIM_SetErrorBoxHandler(nullptr);
  }
  int operator()() const { return shown; }

 private:
  static inline int shown = 0;
};

// A script that cannot be played, named on the command line, by the menu or by an infile line
// (a missing file, a folder, a FIFO, a device): one notice with the file and the reason, in
// the log too; the simulator runs on, and a script that named it goes on after the line. An
// infile line played again in a loop tells it once.
TEST_F(ScriptPlayer, AScriptThatCannotBePlayedIsToldWithTheFileAndTheReason) {
  SimState().language = 1;
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder"));
  const struct {
    const char* what;
    std::string path, reason;
  } cases[] = {
      {"a missing file", Path("none.txt"), "No such file or directory"},
      {"a folder", Path("folder"), "is a folder, not a file"},
      {"a FIFO", fifo, "is not a regular file"},
      {"a device", "/dev/zero", "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string said = "The script cannot be played.\n" + c.path + ": " + c.reason;
    {
      const NoticeCount notices;
      SIM_ClearLog();
      SimScriptSetPaths(c.path, "");
      SimScriptOpen();
      EXPECT_EQ(SimState().playing, 0);
      EXPECT_FALSE(SimScriptPlay(c.path)) << "by the menu";
      EXPECT_EQ(notices(), 2);
      EXPECT_NE(SIM_GetLog().find(said), std::string::npos) << SIM_GetLog();
    }
    const NoticeCount notices;
    SIM_ClearLog();
    Play("LOOP\nINFILE " + c.path + "\nafter\nWAIT 1\nENDLOOP\n");
    Cycles(4);
    SimScriptClose();
    EXPECT_EQ(notices(), 1);
    EXPECT_NE(SIM_GetLog().find(said), std::string::npos) << SIM_GetLog();
    EXPECT_NE(Read("out.txt").find("ENDLOOP\nafter\n"), std::string::npos) << "played on:\n" << Read("out.txt");
  }
}

// A target that the recording could not replace at its end is refused when the recording
// starts, from the command line and from an outfile line: one notice with the file and the
// reason, in the log too; nothing is written beside it, and the simulator runs on without
// recording.
TEST_F(ScriptRecorder, ATargetThatCannotBeRecordedIntoIsRefusedWhenTheRecordingStarts) {
  SimState().language = 1;
  const std::string folder = Path("folder"), fifo = Path("fifo"), fixed = Write("fixed.txt", "kept\n");
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory_symlink(folder, Path("link"));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A file marked immutable cannot be replaced (not every system lets a test mark one).
  const bool immutable = std::system(("chattr +i '" + fixed + "' 2>/dev/null").c_str()) == 0;
  struct Case {
    const char* what;
    std::string path, reason;
  };
  std::vector<Case> cases = {
      {"a folder", folder, "is a folder, not a file"},
      {"a link to a folder", Path("link"), "is a folder, not a file"},
      {"a FIFO", fifo, "is not a regular file"},
      {"a device", "/dev/null", "is not a regular file"},
  };
  if (immutable) cases.push_back({"an immutable file", fixed, "Operation not permitted"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string said =
        "The recording could not be written and has stopped; the file keeps what it held before.\n" + c.path + ": " +
        c.reason;
    for (const bool byLine : {false, true}) {
      SCOPED_TRACE(byLine ? "an outfile line" : "the command line");
      const NoticeCount notices;
      SIM_ClearLog();
      if (byLine) {
        Play("OUTFILE " + c.path + "\nWAIT 1\n", false);
      } else {
        SimScriptSetPaths("", c.path);
        SimScriptOpen();
      }
      EXPECT_FALSE(SimScriptRecording());
      Cycles(3);
      SimScriptClose();
      EXPECT_EQ(notices(), 1);
      EXPECT_NE(SIM_GetLog().find(said), std::string::npos) << SIM_GetLog();
      EXPECT_FALSE(std::filesystem::exists(host::ReplacementNameOf(c.path))) << "nothing beside it";
    }
  }
  if (immutable) {
    EXPECT_EQ(Read("fixed.txt"), "kept\n");
    EXPECT_EQ(std::system(("chattr -i '" + fixed + "'").c_str()), 0);
  }
}

// The recording goes to "<file>.<process id>.tmp" beside its file, flushed every cycle, and
// replaces the file whole when it ends: until then the file keeps what it held, and a program
// killed while recording leaves the part recorded so far beside it.
TEST_F(ScriptRecorder, TheOldFileStaysUntilTheRecordingEndsWhole) {
  const std::string old = ";;; an older recording\nkey 1000\n";
  Write("out.txt", old);
  const std::string partial = Path("out.txt") + "." + std::to_string(getpid()) + ".tmp";
  SimScriptSetPaths("", Path("out.txt"));
  SimScriptOpen();
  frontKeys = 1;
  Cycle();
  EXPECT_EQ(Read("out.txt"), old);
  std::ifstream in(partial, std::ios::binary);
  const std::string sofar(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(sofar.rfind(";;;\n", 0), 0u);
  EXPECT_NE(sofar.find(";;;\nkey 1000\n"), std::string::npos) << "flushed in its cycle:\n" << sofar;
  SimScriptClose();
  const std::string whole = Read("out.txt");
  EXPECT_EQ(whole.substr(whole.size() - std::strlen("eeprom dump\noutfile\n")), "eeprom dump\noutfile\n");
  EXPECT_FALSE(std::filesystem::exists(partial));
}

// A recording that cannot be written (here: a file-size limit gives EFBIG, as a full disk
// gives ENOSPC) stops with one notice that names the file and the reason; the file keeps its
// old contents and nothing is left beside it.
TEST_F(ScriptRecorder, AWriteThatFailsStopsTheRecordingWithOneNoticeAndKeepsTheOldFile) {
  const std::string old = ";;; an older recording\nkey 1000\n";
  Write("out.txt", old);
  SimState().language = 1;
  static int notices;
  notices = 0;
  SIM_SetErrorBoxHandler([](const char*, const char*) { ++notices; });
  SIM_ShowErrorBoxes(1);
  rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 16384;
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);  // EFBIG in place of the signal
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SimScriptSetPaths("", Path("out.txt"));
  SimScriptOpen();
  ASSERT_TRUE(SimScriptRecording());
  int cycles = 0;
  for (; cycles < 5000 && SimScriptRecording(); ++cycles) {
    frontKeys = static_cast<uint16_t>(cycles & 1 ? 2 : 4);
    Cycle();
  }
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, handler);
  SIM_SetErrorBoxHandler(nullptr);
  EXPECT_FALSE(SimScriptRecording()) << "still recording after " << cycles << " cycles";
  Cycles(3);
  SimScriptClose();
  EXPECT_EQ(notices, 1);
  EXPECT_NE(SIM_GetLog().find("The recording could not be written and has stopped; the file keeps what it held "
                              "before.\n" +
                              Path("out.txt") + ": File too large"),
            std::string::npos)
      << SIM_GetLog();
  EXPECT_EQ(Read("out.txt"), old);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"out.txt"});
}

// --- Other programs ------------------------------------------------------------------------
bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

// Steps until `done` holds; the deadline only bounds a hang (programs start and end many
// times slower on a loaded machine).
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST_F(ScriptPlayer, AppStopEndsTheProgramThatAppStartStartedAndNoOther) {
  const pid_t bystander = host::StartProcess({"sleep", "30"});
  ASSERT_GT(bystander, 0);
  const std::string pidFile = Path("app.pid");
  Play("APPSTOP\nAPPSTART /bin/sh -c \"echo $$ > " + pidFile + ".tmp; mv " + pidFile + ".tmp " + pidFile +
       "; exec sleep 30\"\nONIDLE 1\nAPPSTOP\nAPPSTART /no/such/program\nAPPSTOP\n");
  pressed = 1;  // ONIDLE holds the script until the program has written its id
  Cycle();
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(pidFile); }, [] {}));
  pid_t app = 0;
  std::ifstream(pidFile) >> app;
  ASSERT_GT(app, 0);
  EXPECT_TRUE(Alive(app));
  pressed = 0;
  EXPECT_TRUE(WaitUntil([&] { return !Alive(app); }, [&] { Cycle(); })) << "ended and reaped";
  EXPECT_TRUE(Alive(bystander));
  EXPECT_NE(SIM_GetLog().find("could not be started: /no/such/program"), std::string::npos);
  kill(bystander, SIGKILL);
  waitpid(bystander, nullptr, 0);
}

// Files that are no script: a device that never ends (/dev/full gives zeros without a line
// break), a FIFO nobody writes, and a regular file of one endless line. None holds the
// program up; each ends with a message and the lines after it still play.
TEST_F(ScriptPlayer, EndlessLinesAndFilesThatAreNoFilesDoNotHoldThePlayerUp) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Write("endless", std::string(1 << 20, 'x'));
  Play("INFILE /dev/full\nINFILE " + fifo + "\nINFILE " + Path("endless") + "\nafter\n");
  Cycle();
  EXPECT_FALSE(SimScriptPlaying());
  SimScriptClose();
  EXPECT_NE(Read("out.txt").find("after"), std::string::npos);
  const std::string& log = SIM_GetLog();
  EXPECT_NE(log.find("/dev/full: ist keine normale Datei"), std::string::npos) << log;
  EXPECT_NE(log.find(fifo + ": ist keine normale Datei"), std::string::npos) << log;
  EXPECT_NE(log.find("line without end"), std::string::npos) << log;
}

// Three programs started: each APPSTOP ends the latest one still running (the one in front),
// the first one runs on; at the simulator's exit every program the scripts started ends, also
// one that ignores SIGTERM.
TEST_F(ScriptPlayer, AppStopEndsTheLatestProgramsAndNoneOutlivesTheSimulator) {
  const std::string files[3] = {Path("first.pid"), Path("second.pid"), Path("third.pid")};
  auto start = [](const std::string& pidFile, const char* body) {
    return "APPSTART /bin/sh -c \"" + std::string(body) + " echo $$ > " + pidFile + ".tmp; mv " + pidFile + ".tmp " +
           pidFile + "; while :; do sleep 1; done\"\n";
  };
  Play(start(files[0], "trap '' TERM;") + start(files[1], "") + start(files[2], "") + "ONIDLE 1\nAPPSTOP\nAPPSTOP\n");
  pressed = 1;  // ONIDLE holds the script until the programs have written their ids
  Cycle();
  ASSERT_TRUE(WaitUntil([&] { return std::all_of(files, files + 3, [](const std::string& f) { return std::filesystem::exists(f); }); },
                        [] {}));
  pid_t pids[3] = {};
  for (int i = 0; i < 3; ++i) {
    std::ifstream(files[i]) >> pids[i];
    ASSERT_GT(pids[i], 0);
  }
  pressed = 0;
  EXPECT_TRUE(WaitUntil([&] { return !Alive(pids[1]) && !Alive(pids[2]); }, [&] { Cycle(); })) << "the later two ended";
  EXPECT_TRUE(Alive(pids[0])) << "the first one runs on";
  SimScriptClose();
  SimScriptEndPrograms();
  EXPECT_FALSE(Alive(pids[0])) << "ended at exit, though it ignores SIGTERM";
}

// A process that runs (neither gone nor a zombie nobody has reaped yet).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Three programs of a script, each leaving a child of its own: one whose shell and child
// ignore SIGTERM, one that waits for a child it started in the background, one plain. At the
// simulator's end nothing of them runs on.
TEST_F(ScriptPlayer, NothingAScriptStartedRunsOnAfterTheSimulatorsEnd) {
  const std::string files[3] = {Path("trap.pids"), Path("wrap.pids"), Path("plain.pids")};
  auto start = [](const std::string& pidFile, const char* body) {
    return "APPSTART /bin/sh -c \"" + std::string(body) + " sleep 999 & echo $$ $! > " + pidFile + ".tmp; mv " +
           pidFile + ".tmp " + pidFile + "; wait; true\"\n";
  };
  Play(start(files[0], "trap '' TERM;") + start(files[1], "") + start(files[2], "trap 'exit 0' TERM;"));
  ASSERT_TRUE(WaitUntil([&] { return std::all_of(files, files + 3, [](const std::string& f) { return std::filesystem::exists(f); }); },
                        [&] { Cycle(); }));
  std::vector<pid_t> pids;
  for (const std::string& f : files) {
    std::ifstream in(f);
    pid_t shell = 0, child = 0;
    in >> shell >> child;
    ASSERT_GT(shell, 0);
    ASSERT_GT(child, 0);
    pids.push_back(shell);
    pids.push_back(child);
  }
  for (pid_t pid : pids) EXPECT_TRUE(Running(pid));
  SimScriptClose();
  SimScriptEndPrograms();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto anyRunning = [&] { return std::any_of(pids.begin(), pids.end(), Running); };
  while (anyRunning() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (pid_t pid : pids) EXPECT_FALSE(Running(pid)) << pid;
}

}  // namespace

// --- Replays ---------------------------------------------------------------------------------
// A recording replayed records what the session recorded: its Turbo switches, its waits, each
// request with the answer the device gives now, and where the operator's time advanced in
// Turbo. The cycle loop's part for that time is done here as the program's loop does it: each
// cycle the player is asked what its script says of the cycle, and the recorder is told.
class ScriptReplay : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    // The device answers a request with its own bytes; the second with 20 binary bytes (an
    // answer line with a continuation).
    firmware = [this] {
      SimHostState& s = SimState();
      if (!s.requestPending) return;
      if (++answered % 2 == 1) {
        std::memcpy(s.responseText, s.requestText, s.requestLength & 0x7FFF);
        s.responseLength = s.requestLength;
      } else {
        for (uint8_t b = 0; b < 20; ++b) s.responseText[b] = static_cast<char>(b + answered);
        s.responseLength = 20 | 0x8000;
      }
      s.responseReady = 1;
    };
  }
  // One cycle in which the operator's time advances or not (unless the playing script says).
  void TimedCycle(bool advances = true) {
    beforeFirmware = [this, advances] {
      const int said = SimScriptOperatorTime();
      told.push_back(said);
      SimScriptNoteOperatorTime(said >= 0 ? said != 0 : advances);
    };
    Cycle();
    beforeFirmware = nullptr;
  }
  // Plays `recording` from a fresh start to its end, recording into `replay`.
  void Replay(const std::string& recording, const std::string& replay, bool timed) {
    std::snprintf(SimState().commandLine, sizeof SimState().commandLine, " /inpfile=x turbo ");
    SimState().cycleCount = 0;
    SimState().turbo = 0;
    told.clear();
    answered = 0;
    SimScriptSetPaths(Path(recording), Path(replay));
    SimScriptOpen();
    for (int i = 0; i < 100000 && SimScriptPlaying(); ++i) timed ? TimedCycle() : Cycle();
    ASSERT_FALSE(SimScriptPlaying());
    SimScriptClose();
  }
  // A recording without what only a session's writes (the header, the EEPROM dump at its end).
  std::string Body(const std::string& name) const {
    std::istringstream in(Read(name));
    std::string body;
    for (std::string line; std::getline(in, line);)
      if (line.rfind(";;;", 0) != 0 && line != "eeprom dump") body += line + "\n";
    return body;
  }
  int answered = 0;
  std::vector<int> told;  // what the player said of each cycle's operator's time
};

// Ctrl+T between two cycles is a turbo line at the cycle after it; a recording begun in Turbo
// starts with one. Replayed with " turbo " on the command line, the lines switch Turbo where
// the session did, and the replay's own recording has each of them once.
TEST_F(ScriptReplay, TurboSwitchedWhileRecordingIsATurboLineAtItsCycle) {
  SimScriptSetPaths("", Path("session.txt"));
  SimScriptOpen();
  Cycles(2);
  SimState().turbo = 1;
  Cycles(3);
  SimState().turbo = 0;
  Cycle();
  SimScriptClose();
  EXPECT_EQ(Body("session.txt"),
            "wait 2 (00:00:00.3)\nturbo\nwait 3 (00:00:00.6)\nturbo\nwait 1 (00:00:00.7)\noutfile\n");

  std::vector<uint16_t> turbo;
  std::snprintf(SimState().commandLine, sizeof SimState().commandLine, " turbo ");
  SimState().cycleCount = 0;
  SimScriptSetPaths(Path("session.txt"), Path("replay.txt"));
  SimScriptOpen();
  while (SimScriptPlaying()) {
    Cycle();
    turbo.push_back(SimState().turbo);
  }
  SimScriptClose();
  EXPECT_EQ(turbo, (std::vector<uint16_t>{0, 0, 1, 1, 1, 0, 0}));
  EXPECT_EQ(Body("replay.txt"), Body("session.txt"));

  // Begun while Turbo is on (by the menu, between two cycles).
  SimState().turbo = 1;
  SimState().playing = 0;
  ASSERT_TRUE(SimScriptRecord(Path("late.txt")));
  Cycle();
  frontKeys = 4;
  Cycle();
  SimScriptClose();
  EXPECT_EQ(Body("late.txt"), "turbo\nwait 1 (00:00:00.9)\nkey 0010\nwait 1 (00:00:01.0)\noutfile\n");
  SimState().turbo = 0;
}

// A replay's recording has each answer once, the device's of the replay (the answer lines of
// the recording played, continuation lines with them, are not copied), and every line at the
// cycle the session recorded it: the first wait included.
TEST_F(ScriptReplay, AReplayRecordsEachAnswerOnceAndEveryLineAtItsRecordedCycle) {
  SimScriptSetPaths("", Path("session.txt"));
  SimScriptOpen();
  Cycles(3);
  frontKeys = 2;
  Cycle();
  frontKeys = 0;
  Cycles(2);
  ASSERT_TRUE(SimComInject("18"));
  Cycles(5);
  ASSERT_TRUE(SimComInject("29"));
  Cycles(3);
  SimScriptClose();
  const std::string session = Body("session.txt");
  EXPECT_EQ(session.rfind("wait 3 (00:00:00.4)\nkey 0100\n", 0), 0u) << session;
  ASSERT_NE(session.find("output comm \"# 02 03"), std::string::npos) << session;

  Replay("session.txt", "replay.txt", false);
  EXPECT_EQ(Body("replay.txt"), session);
  // Played again from the replay's recording: the same once more.
  Replay("replay.txt", "again.txt", false);
  EXPECT_EQ(Body("again.txt"), session);
}

// In Turbo the operator's time advances once per 100 ms of the PC's time and not every cycle:
// the recorder writes, before a wait line, an optime line of the cycles it lets pass, counts
// of cycles in which that time advanced and stood by turns, at most 32 a line (a long stretch
// gets several waits); the player gives that time back cycle by cycle, and the replay's
// recording is the session's. A session that did not hold it back has no optime line.
TEST_F(ScriptReplay, TheOperatorsTimeInTurboIsRecordedAndReplayedCycleByCycle) {
  SimScriptSetPaths("", Path("session.txt"));
  SimScriptOpen();
  std::vector<int> session;  // the operator's time of each cycle: 1 advances, 0 stands
  auto cycle = [&](bool advances) {
    session.push_back(advances);
    TimedCycle(advances);
  };
  for (int i = 0; i < 3; ++i) cycle(true);
  SimState().turbo = 1;
  frontKeys = 2;  // a click: its cycles at the normal pace
  cycle(true);
  frontKeys = 0;
  cycle(true);
  for (int i = 0; i < 1200; ++i) cycle(i % 47 == 46);  // Turbo: one cycle in 47 advances
  ASSERT_TRUE(SimComInject("18"));
  cycle(false);
  for (int i = 0; i < 100; ++i) cycle(i % 47 == 46);
  SimState().turbo = 0;
  for (int i = 0; i < 5; ++i) cycle(true);
  SimScriptClose();
  const std::string recorded = Body("session.txt");
  std::istringstream lines(recorded);
  int optimes = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("optime", 0) != 0) continue;
    ++optimes;
    SimScriptLine l;
    SimParseScriptLine(line, &l);
    ASSERT_EQ(l.kind, SimScriptKind::Optime) << line;
    EXPECT_LE(l.runCount, SIM_SCRIPT_OPTIME_RUNS);
  }
  EXPECT_GT(optimes, 2) << recorded;
  EXPECT_EQ(recorded.find("optime 1 46 1 46 1"), recorded.find("optime")) << recorded;

  Replay("session.txt", "replay.txt", true);
  ASSERT_GE(told.size(), session.size());
  for (size_t c = 0; c < session.size(); ++c)
    ASSERT_EQ(told[c] < 0 ? 1 : told[c], session[c]) << "cycle " << c + 1;
  EXPECT_EQ(Body("replay.txt"), recorded);

  // Five cycles at the normal pace: nothing of it.
  SimScriptSetPaths("", Path("plain.txt"));
  SimScriptOpen();
  for (int i = 0; i < 5; ++i) TimedCycle(true);
  SimScriptClose();
  EXPECT_EQ(Read("plain.txt").find("optime"), std::string::npos);
}

// An optime line holds from the cycle it is read in; after its counts the script's cycles
// count again, and a later line replaces what is left. A line that does not read is skipped:
// the first one of a script is told in a notice with the file and its line, each in the log.
TEST_F(ScriptReplay, OptimeLinesHoldFromTheirCycleAndOneThatDoesNotReadIsToldWithItsLine) {
  SimState().language = 1;
  const NoticeCount notices;
  SIM_ClearLog();
  Play("; a recording\noptime 2 3 1\nwait 8\noptime 0 2 1\nwait 2\nOPTIME 1 x\nwait 1\noptime\nwait 1\n", false);
  for (int i = 0; i < 13; ++i) TimedCycle();
  EXPECT_EQ(told, (std::vector<int>{1, 1, 0, 0, 0, 1, -1, -1, 0, 0, 1, -1, -1}));
  EXPECT_FALSE(SimScriptPlaying());
  EXPECT_EQ(notices(), 1);
  const std::string file = Path("in.txt");
  EXPECT_NE(SIM_GetLog().find("A line of the script cannot be read and is skipped; the replay may part from the "
                              "recording from here on.\n" +
                              file + ":6: OPTIME 1 x"),
            std::string::npos)
      << SIM_GetLog();
  EXPECT_NE(SIM_GetLog().find(file + ":8: optime"), std::string::npos) << SIM_GetLog();
}

// Touch lines reach the device at their cycle, each press once: a touch shorter than a cycle is
// given to one cycle and its release to the next, and a press that follows before the device
// has seen the one before waits for the next cycle, the lines after it too. A script's touch
// leaves Turbo going, the mouse over the display neither moves nor lifts it, and a click takes
// it over. The recording holds the touches as played and, after the script, the user's touches
// at the cycle the device was given them; played again, it gives the device the same touches.
// A touch line that does not read is told as an optime line is.
TEST_F(ScriptPlayer, TouchLinesReachTheirCycleEachPressOnceAndReplayAsRecorded) {
  struct Given {
    int16_t x, y;
    uint8_t state;
    bool operator==(const Given&) const = default;
  };
  std::vector<Given> given;
  std::vector<bool> userPending;
  beforeFirmware = [&] {
    userPending.push_back(SIM_UserInputPending());
    const SIM_POINTER_STATE p = SIM_InputBeforeCycle().pointer;
    given.push_back(p.state == 2 ? Given{p.x, p.y, 2} : Given{0, 0, 0});
  };
  firmware = [] { SIM_InputAfterCycle(); };
  auto store = [](int16_t x, int16_t y, uint8_t state) {
    const SIM_POINTER_STATE p{x, y, state};
    SIM_StorePointerState(&p);
  };
  SimState().language = 1;
  const NoticeCount notices;
  SIM_ClearLog();
  Play("touch 10 20\ntouch up\ntouch 30 40\ntouch up\nwait 2\ntouch 50 60\nwait 2\ntouch 55 65\nwait 1\n"
       "touch up\ntouch 400 1\ntouch 1 2 3\n");
  Cycles(5);
  store(0, 0, 0);  // the mouse moved over the display, then off it
  store(90, 90, 0);
  Cycles(3);
  EXPECT_FALSE(SimScriptPlaying());
  const std::vector<Given> played = {{10, 20, 2}, {0, 0, 0},   {30, 40, 2}, {0, 0, 0},
                                     {50, 60, 2}, {50, 60, 2}, {55, 65, 2}, {0, 0, 0}};
  EXPECT_EQ(given, played);
  EXPECT_EQ(userPending, std::vector<bool>(8, false)) << "the script's touches do not slow Turbo";
  EXPECT_EQ(notices(), 1);
  const std::string file = Path("in.txt");
  EXPECT_NE(SIM_GetLog().find(file + ":11: touch 400 1"), std::string::npos) << SIM_GetLog();
  EXPECT_NE(SIM_GetLog().find(file + ":12: touch 1 2 3"), std::string::npos) << SIM_GetLog();

  // The user's own touch after the script: it slows Turbo and is recorded at its cycle.
  store(7, 8, 2);
  EXPECT_TRUE(SIM_UserInputPending());
  store(7, 8, 0);
  Cycles(3);
  SimScriptClose();
  const std::string recorded = Read("out.txt");
  EXPECT_EQ(recorded,
            "touch 10 20\ntouch up\n"
            "wait 2 (00:00:00.3)\ntouch 30 40\ntouch up\n"
            "wait 2 (00:00:00.5)\ntouch 50 60\n"
            "wait 2 (00:00:00.7)\ntouch 55 65\n"
            "wait 1 (00:00:00.8)\ntouch up\n"
            "wait 1 (00:00:00.9)\ntouch 7 8\n"
            "wait 1 (00:00:01.0)\ntouch up\n"
            "wait 1 (00:00:01.1)\neeprom dump\noutfile\n");

  std::vector<Given> session = played;
  session.insert(session.end(), {{7, 8, 2}, {0, 0, 0}, {0, 0, 0}});
  given.clear();
  SimState().cycleCount = 0;
  Play(recorded, false);
  while (SimScriptPlaying()) Cycle();
  EXPECT_EQ(given, session);
}
