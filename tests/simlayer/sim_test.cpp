// The simulation layer: delays and time scale, the error path and the log, hard keys, the
// application thread, and what the one reset renews of it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/state_reset.h"
#include "gui/GUI.h"
#include "simlayer/LCDSIM.h"
#include "simlayer/SIM.h"
#include "support/lcd_harness.h"
#include "support/test_env.h"

namespace {

std::vector<int> g_delays;
uint32_t g_now;

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lcdtest::UsePrivateSharedNames();
    dir_ = testenv::FreshFolder("sim");
    startDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::filesystem::remove("SimError.log");
    g_now = 1000;
    SIM_SetClockSource([] { return g_now; });
    ASSERT_EQ(SIM_InitHost(), 0);
    g_delays.clear();
    SIM_SetDelayCallback([](int ms) { g_delays.push_back(ms); });
    SIM_ShowErrorBoxes(0);
    SIM_ClearLog();
  }
  void TearDown() override {
    SIM_SetRunStart(nullptr);
    SIM_SetTimeScale(1);
    SIM_SetErrorBoxHandler(nullptr);
    SIM_ExitHost();
    SIM_SetClockSource(nullptr);
    std::error_code ec;
    std::filesystem::current_path(startDir_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  static std::string ErrorLog() {
    std::ifstream f("SimError.log", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The log's last write set to the time, as a run that wrote it then leaves it.
  static void LogWrittenAt(time_t seconds, long ns) {
    const timespec times[2] = {{seconds, ns}, {seconds, ns}};
    ASSERT_EQ(utimensat(AT_FDCWD, "SimError.log", times, 0), 0);
  }
  std::filesystem::path dir_;
  std::filesystem::path startDir_;
};

TEST_F(SimTest, DelaysAndTimeFollowTheTimeScale) {
  SIM_SetTimeScale(4);
  SIM_Delay(100);
  SIM_SetTimeScale(0);
  SIM_SetTimeScale(-3);
  EXPECT_EQ(SIM_GetTimeScale(), 4);
  g_now += 10;
  EXPECT_EQ(SIM_GetTime(), 40);
  EXPECT_EQ(GUI_GetTime(), 40);    // the library's time comes from here
  EXPECT_EQ(g_delays, std::vector<int>{25});
}

TEST_F(SimTest, ErrorsGoToTheLogTheBoxAndTheErrorFile) {
  static std::vector<std::string> boxes;
  boxes.clear();
  SIM_SetErrorBoxHandler([](const char* text, const char* caption) { boxes.push_back(std::string(caption) + ":" + text); });
  SIM_Error("first");
  EXPECT_TRUE(boxes.empty());      // boxes switched off
  SIM_ShowErrorBoxes(1);
  GUI_ErrorOut("GUI_Core:\nsecond");
  EXPECT_EQ(boxes, std::vector<std::string>{"Sim MX74-2:GUI_Core:\nsecond"});
  EXPECT_EQ(SIM_GetNumErrorBoxes(), 1);
  EXPECT_EQ(ErrorLog(), "\r\nfirst\r\nGUI_Core:\nsecond");
  EXPECT_NE(SIM_GetLog().find("\n0:   first"), std::string::npos);
}

// Several instances started in one folder write "SimError.log" at once: every message of
// each reaches the file whole, with no gap and none lost. The log of an earlier run, which
// nobody holds any more, is replaced by the first error.
TEST_F(SimTest, ErrorsOfInstancesInOneFolderAllReachTheErrorFileWhole) {
  std::ofstream("SimError.log", std::ios::binary) << "\r\nan earlier run's error" << std::string(600, '.');
  LogWrittenAt(std::time(nullptr) - 3600, 0);
  constexpr int kInstances = 5, kMessages = 10;
  auto message = [](int instance, int n) {
    return "instance " + std::to_string(instance) + " message " + std::to_string(n) + " " +
           std::string(static_cast<size_t>(20 + 37 * ((instance + n) % 7)), static_cast<char>('a' + instance));
  };
  int go[2], done[2], leave[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  ASSERT_EQ(pipe(leave), 0);
  std::vector<pid_t> instances;
  for (int i = 0; i < kInstances; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char c;
      if (read(go[0], &c, 1) != 1) _exit(2);
      for (int n = 0; n < kMessages; ++n) SIM_Error(message(i, n).c_str());
      // Every instance still runs while the others write, as instances started together do.
      if (write(done[1], "x", 1) != 1 || read(leave[0], &c, 1) != 1) _exit(2);
      _exit(0);
    }
    instances.push_back(pid);
  }
  ASSERT_EQ(write(go[1], std::string(kInstances, 'x').data(), kInstances), kInstances);
  for (int i = 0; i < kInstances; ++i) {
    char c;
    ASSERT_EQ(read(done[0], &c, 1), 1);
  }
  ASSERT_EQ(write(leave[1], std::string(kInstances, 'x').data(), kInstances), kInstances);
  for (const pid_t pid : instances) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int fd : {go[0], go[1], done[0], done[1], leave[0], leave[1]}) close(fd);

  const std::string log = ErrorLog();
  EXPECT_EQ(log.find('\0'), std::string::npos) << "no gap in the file";
  EXPECT_EQ(log.find("earlier run"), std::string::npos);
  std::vector<std::string> got, want;
  for (size_t at = 0; at < log.size();) {
    ASSERT_EQ(log.compare(at, 2, "\r\n"), 0) << "at " << at << ": " << log.substr(at, 40);
    const size_t next = std::min(log.find("\r\n", at + 2), log.size());
    got.push_back(log.substr(at + 2, next - at - 2));
    at = next;
  }
  for (int i = 0; i < kInstances; ++i)
    for (int n = 0; n < kMessages; ++n) want.push_back(message(i, n));
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// Instances started in one folder and ended one after another, each with a message at its
// end (settings it cannot write there): the log keeps every one's. The first error of a run
// replaces only a log last written before the run began (an earlier run's); one written at its
// start or since (by an instance that ran beside it and has ended) is appended to. Without a
// start given, the run's is its process's.
TEST_F(SimTest, TheFirstErrorOfARunReplacesOnlyALogOfAnEarlierRun) {
  const time_t now = std::time(nullptr);
  const timespec start{now - 60, 500000000};
  const struct Case {
    const char* what;
    const timespec* runStart;
    timespec written;
    bool kept;
  } cases[] = {
      {"written before the run began", &start, {start.tv_sec, start.tv_nsec - 1}, false},
      {"written as it began", &start, start, true},
      {"written since", &start, {start.tv_sec + 30, 0}, true},
      {"an hour before the process began", nullptr, {now - 3600, 0}, false},
      {"an hour after now", nullptr, {now + 3600, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SIM_CloseErrorLog();
    std::ofstream("SimError.log", std::ios::binary) << "\r\nanother instance's settings could not be written";
    LogWrittenAt(c.written.tv_sec, c.written.tv_nsec);
    SIM_SetRunStart(c.runStart);
    SIM_Error("this instance's settings could not be written");
    EXPECT_EQ(ErrorLog(), std::string(c.kept ? "\r\nanother instance's settings could not be written" : "") +
                              "\r\nthis instance's settings could not be written");
  }
}

TEST_F(SimTest, LogDropsTheOldestLinesToStayWithin5000Characters) {
  for (int i = 0; i < 400; ++i) SIM_LogText(("entry " + std::to_string(i)).c_str());
  const std::string& log = SIM_GetLog();
  EXPECT_LE(log.size(), 5000u);
  EXPECT_EQ(log.rfind("\n0:   entry 399"), log.size() - std::string("\n0:   entry 399").size());
  EXPECT_EQ(log.rfind("\n", 0), 0u);       // whole entries only
  // An entry longer than the whole log keeps its last 5000 characters.
  std::string huge(6000, 'a');
  huge += "END";
  SIM_LogText(huge.c_str());
  EXPECT_EQ(SIM_GetLog().size(), 5000u);
  EXPECT_EQ(SIM_GetLog().substr(4997), "END");
}

TEST_F(SimTest, HardKeysMakeTheKeyMask) {
  SIM_InitKeys();
  SIM_HardkeyCallback(2, 1);
  SIM_HardkeyCallback(4, 1);
  SIM_HardkeyCallback(2, 0);
  EXPECT_EQ(SIM_GetKeyMask(), 16u) << "the keys held";
  std::vector<uint32_t> masks;
  for (int i = 0; i < 3; ++i) {
    masks.push_back(SIM_InputBeforeCycle().keyMask);
    SIM_InputAfterCycle();
  }
  EXPECT_EQ(masks, (std::vector<uint32_t>{4, 0, 16})) << "the firmware gets one key at a time";
  EXPECT_EQ(SIM_HARDKEY_SetCallback(0, nullptr), &SIM_HardkeyCallback);
  EXPECT_EQ(SIM_HARDKEY_GetState(129), 0);
  EXPECT_EQ(SIM_HARDKEY_SetCallback(129, SIM_HardkeyCallback), nullptr);
  EXPECT_EQ(SIM_HARDKEY_SetState(3, 1), 0);
  EXPECT_EQ(SIM_HARDKEY_GetState(3), 1);
  int x = 0, y = 0;
  SIM_GetLCDPos(&x, &y);
  EXPECT_EQ(x, 59);
  EXPECT_EQ(y, 44);
  EXPECT_EQ(SIM_SetTransColor(0x123456), 0xFF0000u);
  SIM_InitKeys();
}

// What the firmware sees of the keys, cycle by cycle. Steps: "dK" / "uK" key K down / up,
// "c" or "cN" one or N cycles, "r" a firmware restart by the next cycle, "(...)xN" the steps
// repeated. Each cycle adds the mask it is given; the key mask the recorder reads before the
// cycle names the same key.
std::vector<uint32_t> KeysSeen(const std::string& steps, int* mostWaiting) {
  std::vector<uint32_t> seen;
  std::istringstream in(steps);
  std::string word;
  std::vector<std::string> words;
  while (in >> word) {
    if (word.front() == '(') {
      std::string group = word.substr(1);
      while (group.find(')') == std::string::npos && in >> word) group += " " + word;
      const size_t close = group.find(')');
      const int times = std::stoi(group.substr(close + 2));
      for (int i = 0; i < times; ++i) {
        std::istringstream g(group.substr(0, close));
        while (g >> word) words.push_back(word);
      }
      continue;
    }
    words.push_back(word);
  }
  for (const std::string& w : words) {
    const int n = w.size() > 1 ? std::stoi(w.substr(1)) : 1;
    switch (w.front()) {
      case 'd': SIM_HardkeyCallback(n, 1); break;
      case 'u': SIM_HardkeyCallback(n, 0); break;
      case 'r': SIM_KeysAtFirmwareRestart(); break;
      case 'c':
        for (int i = 0; i < n; ++i) {
          const uint32_t next = SIM_GetCycleKeyMask();
          const uint32_t mask = SIM_InputBeforeCycle().keyMask;
          EXPECT_EQ(next, mask) << "cycle " << seen.size();
          seen.push_back(mask);
          SIM_InputAfterCycle();
        }
        break;
    }
    *mostWaiting = std::max(*mostWaiting, SIM_GetKeysWaiting());
  }
  return seen;
}

// Presses reach the firmware one at a time and in order, each for as long as it was held and
// followed by a cycle without a key; none is merged with another or doubled, and of presses
// quicker than the firmware takes them eight wait, a press beyond them being dropped.
TEST_F(SimTest, PressesReachTheFirmwareOneAtATime) {
  auto taps = [](uint32_t mask, int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.insert(v.end(), {mask, 0});
    return v;
  };
  auto cat = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* what;
    std::string steps;
    std::vector<uint32_t> seen;
  } cases[] = {
      {"a tap between two cycles", "d2 u2 c3", {4, 0, 0}},
      {"a key held for three cycles", "d2 c3 u2 c2", {4, 4, 4, 0, 0}},
      {"eight taps within three cycles", "(d2 u2)x3 c (d2 u2)x3 c (d2 u2)x2 c c14", cat(taps(4, 8), {0})},
      {"a burst of fifty taps: eight, the rest dropped", "(d2 u2)x50 c20", cat(taps(4, 8), {0, 0, 0, 0})},
      {"taps of different keys in their order", "d0 u0 d4 u4 d1 u1 c7", {1, 0, 16, 0, 2, 0, 0}},
      {"a key pressed while another is held comes after it", "d1 c2 d2 c u1 c3 u2 c3",
       {2, 2, 2, 0, 4, 4, 4, 4, 0}},
      {"the exit key held after quick taps is shown for all its cycles", "(d2 u2)x3 d1 c30 u1 c10",
       cat(cat(taps(4, 3), std::vector<uint32_t>(30, 2)), {0, 0, 0, 0})},
      {"a key held through a restart is not seen again", "d2 c2 r c2 u2 c2", {4, 4, 0, 0, 0, 0}},
      {"a tap no cycle saw goes to the restarted firmware", "d2 u2 r c2", {4, 0}},
      {"taps waiting at a restart come after it", "d2 u2 d3 u3 c r c3", {4, 0, 8, 0}},
      {"a key held while eight wait comes once there is room", "(d2 u2)x8 d3 c17 u3 c3",
       cat(taps(4, 8), {8, 8, 8, 8})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SIM_InitKeys();
    int mostWaiting = 0;
    EXPECT_EQ(KeysSeen(c.steps, &mostWaiting), c.seen);
    EXPECT_LE(mostWaiting, SIM_KEY_QUEUE_PRESSES);
  }
  SIM_InitKeys();
}

TEST_F(SimTest, PendingKeyIsKeptOnlyWhileTheSlotIsEmpty) {
  SIM_SetPendingKey(5);
  SIM_SetPendingKey(6);
  EXPECT_EQ(SIM_GetPendingKey(), 5);
  EXPECT_EQ(SIM_GetPendingKey(), 0);
}

// The one reset between two runs: the second run finds none of the first run's keys, touch,
// log or errors, and still has everything the host installed before the first one.
TEST_F(SimTest, TheResetRenewsTheRunAndKeepsWhatTheHostInstalled) {
  SIM_InitKeys();
  static int s_pointerCalls;
  s_pointerCalls = 0;
  LCDSIM_SetPointerHandler([](int, int, int, int) { ++s_pointerCalls; });
  SIM_SetErrorBoxHandler([](const char*, const char*) {});
  SIM_SetTimeScale(4);
  SIM_SetScale(2, 3);
  SIM_SetLCDPos(7, 9);
  const std::string mapName = LCDSIM_GetMapName(0);
  ASSERT_FALSE(mapName.empty());

  // What the first run leaves behind, and whether the second one sees any of it.
  const struct {
    const char* what;
    void (*firstRun)();
    bool (*seenAfter)();
  } run[] = {
      {"a key held", [] { SIM_HardkeyCallback(1, 1); },
       [] { return SIM_GetKeyMask() != 0 || SIM_GetCycleKeyMask() != 0 || SIM_UserInputPending(); }},
      {"presses waiting in the queue",
       [] {
         for (int i = 0; i < 5; ++i) {
           SIM_HardkeyCallback(2, 1);
           SIM_HardkeyCallback(2, 0);
         }
       },
       [] { return SIM_GetKeysWaiting() != 0 || SIM_InputBeforeCycle().keyMask != 0; }},
      {"a touch no cycle has seen",
       [] {
         const SIM_POINTER_STATE p{10, 20, 2};
         SIM_StorePointerState(&p);
       },
       [] {
         SIM_POINTER_STATE p{};
         SIM_GetPointerState(&p);
         return SIM_TouchUnseen() || p.state != 0 || p.x != 0;
       }},
      {"a key window's state and mode",
       [] {
         SIM_HARDKEY_SetState(3, 1);
         SIM_HARDKEY_SetMode(3, 1);
       },
       [] { return SIM_HARDKEY_GetState(3) != 0 || SIM_HARDKEY_GetMode(3) != 0; }},
      {"the pending key", [] { SIM_SetPendingKey(7); }, [] { return SIM_GetPendingKey() != 0; }},
      {"the log", [] { SIM_LogText("first run"); }, [] { return !SIM_GetLog().empty(); }},
      {"the error boxes counted",
       [] {
         SIM_ShowErrorBoxes(1);
         SIM_Error("first run's box");
         SIM_ShowErrorBoxes(0);
       },
       [] { return SIM_GetNumErrorBoxes() != 0; }},
      // An error log still open would take the second run's error into the file the first
      // run wrote, gone from the folder.
      {"the error log open",
       [] {
         SIM_LogError("first run's error");
         std::filesystem::remove("SimError.log");
       },
       [] {
         SIM_LogError("second run's error");
         return ErrorLog().find("second run's error") == std::string::npos;
       }},
      {"the composite colour", [] { LCDSIM_SetCompositeColor(0x123456); },
       [] { return LCDSIM_ComposePixel(0, 0, -1) != 0; }},
  };
  for (const auto& r : run) r.firstRun();
  ResetAllState();
  for (const auto& r : run) EXPECT_FALSE(r.seenAfter()) << r.what;
  SIM_ClearLog();

  // What the host installed stays.
  g_delays.clear();
  SIM_Delay(40);
  EXPECT_EQ(g_delays, std::vector<int>{10}) << "the delay callback and the time scale";
  int x = 0, y = 0;
  SIM_GetScale(&x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(2, 3)) << "the scale";
  SIM_GetLCDPos(&x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(7, 9)) << "the LCD's place";
  EXPECT_EQ(SIM_HARDKEY_SetCallback(0, SIM_HardkeyCallback), &SIM_HardkeyCallback) << "the keys' handlers";
  EXPECT_EQ(LCDSIM_GetMapName(0), mapName) << "the emulated LCD's shared memory";
  LCDSIM_SetPointerState(5, 6, 1, 0);
  EXPECT_EQ(s_pointerCalls, 1) << "the pointer handler";
  SIM_ShowErrorBoxes(1);
  SIM_Error("second run's box");
  EXPECT_EQ(SIM_GetNumErrorBoxes(), 1) << "the error box handler";
  SIM_ShowErrorBoxes(0);
  LCDSIM_SetPointerHandler(nullptr);
  SIM_SetScale(1, 1);
  SIM_InitKeys();
}

TEST(SimApplication, ThreadStartsAndStopsPromptly) {
  lcdtest::UsePrivateSharedNames();
  ASSERT_EQ(SIM_InitHost(), 0);
  SIM_StartApplication();
  EXPECT_EQ(SIM_IsApplicationRunning(), 1);
  EXPECT_NE(SIM_GetLog().find("Application started"), std::string::npos);
  SIM_StopApplication();
  EXPECT_EQ(SIM_IsApplicationRunning(), 0);
  SIM_ExitHost();
}

// A thread that does not stop within the stop's wait is left to end on its own: its stop flag
// stays set, so it ends as soon as its wait returns, and it never shares a flag with the next
// thread started.
TEST(SimApplication, AThreadLeftBehindStillEnds) {
  lcdtest::UsePrivateSharedNames();
  ASSERT_EQ(SIM_InitHost(), 0);
  static std::atomic<int> calls;
  static std::atomic<bool> slow;
  static std::atomic<pid_t> thread;
  calls = 0;
  slow = true;
  SIM_SetDelayCallback([](int) {
    thread = static_cast<pid_t>(syscall(SYS_gettid));
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(slow ? 400 : 1));
  });
  SIM_StartApplication();
  while (calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SIM_StopApplication();                 // gives up after 200 ms: the thread is still waiting
  EXPECT_EQ(SIM_IsApplicationRunning(), 0);
  slow = false;
  // The thread itself is gone from this process (a pause in its calls on a busy machine
  // would prove nothing); the deadline only bounds a hang.
  const std::string task = "/proc/self/task/" + std::to_string(thread.load());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(std::filesystem::exists(task)) << "the thread left behind still runs";
  SIM_ExitHost();
}

// A process that ends through exit() while the application thread runs (the program when its
// display's connection breaks) ends with its exit status and its clean-up, not an abort.
TEST(SimApplicationDeathTest, AProcessEndingWithTheThreadRunningEndsWithItsExitStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        lcdtest::UsePrivateSharedNames();
        if (SIM_InitHost() != 0) std::exit(9);
        SIM_StartApplication();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
