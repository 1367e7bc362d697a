// Starting other programs: the environment entries given to the started program replace the
// ones of this process and leave the rest as they were; processes found and ended by a mark
// in their environment.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>

#include "host/process.h"
#include "host/program_guard.h"

namespace {

int ExitCode(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(StartProcess, GivenEnvironmentEntriesReplaceThisProcesssOnes) {
  setenv("SIM_PROCESS_TEST_KEPT", "kept", 1);
  setenv("SIM_PROCESS_TEST_SET", "old", 1);
  const pid_t pid = host::StartProcess(
      {"sh", "-c", "test \"$SIM_PROCESS_TEST_SET\" = new && test \"$SIM_PROCESS_TEST_KEPT\" = kept && exit 7"},
      {"SIM_PROCESS_TEST_SET=new"});
  EXPECT_EQ(ExitCode(pid), 7);
  // Without entries the program sees this process's environment.
  EXPECT_EQ(ExitCode(host::StartProcess({"sh", "-c", "test \"$SIM_PROCESS_TEST_SET\" = old && exit 5"})), 5);
  unsetenv("SIM_PROCESS_TEST_KEPT");
  unsetenv("SIM_PROCESS_TEST_SET");
}

TEST(StartProcess, WaitingForAProcessEndsWithItOrAfterTheTimeOut) {
  const pid_t quick = host::StartProcess({"sh", "-c", "exit 0"});
  EXPECT_TRUE(host::WaitProcess(quick, 60000));  // the waits for an end only bound a hang
  const pid_t slow = host::StartProcess({"sleep", "30"});
  ASSERT_GT(slow, 0);
  EXPECT_FALSE(host::WaitProcess(slow, 50));
  kill(slow, SIGKILL);
  EXPECT_TRUE(host::WaitProcess(slow, 60000));
}

TEST(StartProcess, AMissingProgramIsNotStarted) {
  EXPECT_EQ(host::StartProcess({"/nonexistent/program"}, {"A=1"}), 0);
  EXPECT_EQ(host::StartProcess({}), 0);
}

// The state letter of a process in /proc ('\0' when it is gone).
char State(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

bool WaitForState(pid_t pid, char state) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (State(pid) != state && std::chrono::steady_clock::now() < end) {
    host::ReapEndedProcesses();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return State(pid) == state;
}

// A program that ends by itself does not stay behind as a zombie: the regular reaping takes
// it, and its owner still finds it ended.
TEST(StartProcess, AProgramThatEndsIsReapedWithoutItsOwner) {
  for (bool group : {false, true}) {
    SCOPED_TRACE(group ? "in a group of its own" : "plain");
    const pid_t pid = group ? host::StartProcessGroup({"sh", "-c", "exit 3"}) : host::StartProcess({"sh", "-c", "exit 3"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitForState(pid, 0)) << "reaped, state " << State(pid);
    EXPECT_TRUE(host::ReapProcess(pid));
  }
}

// A group counts as gone only with its leader reaped, also when the leader ends while the
// group is being looked at: else the leader stays a zombie that nobody looks at again (a
// script's program that its APPSTOP ended was dropped unreaped that way).
TEST(StartProcess, AGroupThatCountsAsGoneHasItsLeaderReaped) {
  for (int run = 0; run < 200; ++run) {
    const pid_t pid = host::StartProcessGroup({"sh", "-c", "exit 0"});
    ASSERT_GT(pid, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (host::ProcessGroupAlive(pid) && std::chrono::steady_clock::now() < end) {
    }
    const char state = State(pid);
    if (state != 0) waitpid(pid, nullptr, 0);
    ASSERT_EQ(state, 0) << "run " << run << ": the leader of a group that counts as gone is still there, state " << state;
  }
}

// A program in a group of its own is ended with what it started, also when both ignore
// SIGTERM; one that is not there is not started.
TEST(StartProcess, AProcessGroupEndsWithEverythingInIt) {
  const pid_t pid = host::StartProcessGroup({"sh", "-c", "trap '' TERM; sleep 999 & sleep 999; true"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(host::ProcessGroupAlive(pid));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (getpgid(pid) != pid && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(getpgid(pid), pid) << "the leader of its own group";
  EXPECT_TRUE(host::EndProcessGroup(pid, 100));
  EXPECT_FALSE(host::ProcessGroupAlive(pid));
  EXPECT_EQ(host::StartProcessGroup({"no-such-program-here"}), 0);
  EXPECT_EQ(host::StartProcessGroup({"/nonexistent/program"}), 0);
  EXPECT_EQ(host::StartProcessGroup({}), 0);
}

// A program carrying a mark in its environment, and one it started in a session of its own
// (setsid): both are found by the mark and ended, also when they ignore SIGTERM (SIGKILL after
// the grace).
TEST(StartProcess, MarkedProcessesEndWhereverTheyWent) {
  struct Case {
    const char* what;
    const char* body;
  } cases[] = {
      {"plain", "setsid sleep 999 & exec sleep 999"},
      {"ignoring SIGTERM", "trap '' TERM; setsid sh -c \"trap '' TERM; sleep 999\" & sleep 999; sleep 999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string mark = "SIM_GUARD_TEST_" + std::to_string(getpid()) + "=" + c.what;
    const pid_t started = host::StartProcess({"sh", "-c", c.body}, {mark});
    ASSERT_GT(started, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // bounds a hang
    // Both found in one scan (a scan made while one of them execs misses that one).
    size_t found = 0;
    while ((found = host::ProcessesMarked(mark).size()) < 2 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(found, 2u);
    EXPECT_TRUE(host::EndMarkedProcesses(mark, 200, 60000));
    EXPECT_TRUE(host::ProcessesMarked(mark).empty());
    EXPECT_TRUE(host::WaitProcess(started, 60000));
  }
}

}  // namespace

// A process is told from a later one of the same id by when it began; an ended one has none.
TEST(ProcessIdentity, AProcessIsKnownByItsIdAndItsStart) {
  const unsigned long long self = host::ProcessStartTicks(getpid());
  EXPECT_NE(self, 0u);
  EXPECT_EQ(host::ProcessStartTicks(getpid()), self);
  const pid_t child = host::StartProcess({"sleep", "30"});
  ASSERT_GT(child, 0);
  EXPECT_GE(host::ProcessStartTicks(child), self);
  kill(child, SIGKILL);
  EXPECT_TRUE(host::WaitProcess(child, 60000));
  EXPECT_EQ(host::ProcessStartTicks(child), 0u) << "ended";
  EXPECT_EQ(host::ProcessStartTicks(0), 0u);
}

// Whether a process is there, step by step through its life: a stopped one is, and one that
// has ended is gone whether its parent has reaped it yet or not (a zombie holds nothing).
TEST(ProcessIdentity, AnEndedProcessIsGoneWhetherReapedOrNot) {
  const pid_t child = host::StartProcess({"sleep", "30"});
  ASSERT_GT(child, 0);
  const auto signal = [child](int sig, int waitFor) {
    return [child, sig, waitFor] {
      kill(child, sig);
      siginfo_t info{};
      waitid(P_PID, static_cast<id_t>(child), &info, waitFor | WNOWAIT);
    };
  };
  using host::ProcessState;
  const struct Step {
    const char* what;
    std::function<void()> act;
    ProcessState state;
  } steps[] = {
      {"running", [] {}, ProcessState::kRuns},
      {"stopped", signal(SIGSTOP, WSTOPPED), ProcessState::kStopped},
      {"continued", signal(SIGCONT, WCONTINUED), ProcessState::kRuns},
      {"killed, not reaped", signal(SIGKILL, WEXITED), ProcessState::kGone},
      {"reaped", [child] { waitpid(child, nullptr, 0); }, ProcessState::kGone},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(host::StateOfProcess(child), step.state) << step.what;
    EXPECT_EQ(host::ProcessAlive(child), step.state != ProcessState::kGone) << step.what;
  }
  EXPECT_EQ(host::StateOfProcess(getpid()), ProcessState::kRuns);
  EXPECT_EQ(host::StateOfProcess(0), ProcessState::kGone);
  EXPECT_EQ(host::StateOfProcess(-1), ProcessState::kGone);
}

// A process named by its id and when it began is gone once the id names a process that began
// at another time (the id was given again); where either side does not know the start, the id
// alone tells. The process table is the test's, as a reused id cannot be made at will.
TEST(ProcessIdentity, AnIdGivenAgainNamesAnotherProcess) {
  using host::ProcessState;
  const struct Case {
    const char* what;
    host::ProcessLook look;      // what the table tells of the id now
    unsigned long long started;  // when the process named began
    ProcessState state;
  } cases[] = {
      {"runs, began then", {ProcessState::kRuns, 700}, 700, ProcessState::kRuns},
      {"stopped, began then", {ProcessState::kStopped, 700}, 700, ProcessState::kStopped},
      {"runs, began later", {ProcessState::kRuns, 900}, 700, ProcessState::kGone},
      {"stopped, began later", {ProcessState::kStopped, 900}, 700, ProcessState::kGone},
      {"gone", {ProcessState::kGone, 0}, 700, ProcessState::kGone},
      {"its start not known", {ProcessState::kRuns, 900}, 0, ProcessState::kRuns},
      {"the table tells no start", {ProcessState::kRuns, 0}, 700, ProcessState::kRuns},
  };
  for (const Case& c : cases) EXPECT_EQ(host::StateOfProcess(c.look, c.started), c.state) << c.what;
  const unsigned long long self = host::ProcessStartTicks(getpid());
  EXPECT_EQ(host::LookAtProcess(getpid()).startTicks, self);
  EXPECT_EQ(host::StateOfProcess(getpid(), self), ProcessState::kRuns);
  EXPECT_EQ(host::StateOfProcess(getpid(), self + 1), ProcessState::kGone);
}

// What a restart would run: a program image or a script that may be run; a missing file, a
// folder, a text or a file without the right to run it is refused with the reason.
TEST(ProcessIdentity, OnlyAFileThatCanBeRunCountsAsAProgram) {
  const std::string folder = std::filesystem::temp_directory_path() / ("simproc" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  auto file = [&](const char* name, const std::string& bytes, bool runnable) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    std::filesystem::permissions(path, runnable ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read |
                                                                                        std::filesystem::perms::owner_write);
    return path;
  };
  const struct Case {
    const char* what;
    std::string path;
    int reason;  // 0: runs
  } cases[] = {
      {"this test program", std::filesystem::read_symlink("/proc/self/exe").string(), 0},
      {"a script", file("script", "#!/bin/sh\nexit 0\n", true), 0},
      {"a text", file("text", "no program\n", true), host::FILE_FAULT_NOT_PROGRAM},
      {"no right to run it", file("image", "\x7F" "ELF", false), EACCES},
      {"missing", folder + "/missing", ENOENT},
      {"a folder", folder, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::FileError why;
    EXPECT_EQ(host::CanRunProgram(c.path, &why), c.reason == 0);
    if (c.reason == 0) continue;
    EXPECT_EQ(why.reason, c.reason);
    EXPECT_EQ(why.path, c.path);
  }
  std::filesystem::remove_all(folder);
}

