// Running the programs themselves in tests: starting them with extra environment entries
// (every program a test starts ends with the test), waiting for them, reading what they print,
// a private virtual X server, the simulator's channel for PC tools and its processes.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/ipc.h"

extern char** environ;

// The waits below only bound a hang: the program, its tools and panels under the sanitizers on
// a loaded machine start, answer and end many times slower than on an idle one. kToolWait is
// the PC tool's time-out for an answer ("-w"), kPatience the seconds of a wait for a state.
// A download keeps the tool's usual time-out: the device's restart ends the program before it
// answers the last request, and the tool's wait for the restarted device (15 s and twice that
// time-out in all) tries again only after that time-out.
inline const std::string kToolWait = "60000";
inline const std::string kDownloadWait = "5000";
inline constexpr int kPatience = 120;

// Every program a test starts ends with the test: a failed assertion returns before the
// test's own kill, and must not leave a simulator and its names behind (a program the test
// stopped is continued to take its end). A program the test has already reaped is no longer a
// child of ours and is left alone. A test may start programs from several threads at once
// (two tools at the same moment), so the list is kept under a lock.
inline std::vector<pid_t>& StartedPrograms() {
  static std::vector<pid_t> started;
  return started;
}
inline std::mutex& StartedProgramsLock() {
  static std::mutex lock;
  return lock;
}

class EndStartedPrograms : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::vector<pid_t> started;
    {
      std::lock_guard<std::mutex> hold(StartedProgramsLock());
      started.swap(StartedPrograms());
    }
    for (pid_t pid : started) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != 0) continue;
      kill(pid, SIGTERM);
      kill(pid, SIGCONT);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
};

[[maybe_unused]] inline const bool g_endsStartedPrograms = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndStartedPrograms);
  return true;
}();

// Starts a program with extra environment entries; with `out` its standard output goes there,
// with `err` its standard error, with `folder` it runs in that folder. The program is ended
// with the test if it still runs then.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int out = -1,
                   int err = -1, const std::string& folder = {}) {
  (void)g_endsStartedPrograms;  // used, so that the listener is surely installed by now
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    bool replaced = false;
    for (const auto& x : extraEnv) replaced |= s.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    if (!replaced) env.push_back(s);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  std::lock_guard<std::mutex> hold(StartedProgramsLock());
  StartedPrograms().push_back(pid);
  return pid;
}

// Waits for the process to end; false (and the process killed) after the time-out.
inline bool WaitFor(pid_t pid, int seconds, int* status) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

// Whether the program ended by the signal (after its own clean-up, as a program that does not
// catch the signal ends), as a shell that started it sees it.
inline bool EndedBySignal(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

inline bool OnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  for (size_t start = 0;;) {
    size_t colon = p.find(':', start);
    std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// Starts a private virtual X server; its display (":n") in *display once it is ready to take
// clients, else -1 (and no server left running).
inline pid_t StartXvfb(std::string* display) {
  display->clear();
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {});
  close(fds[1]);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  char buf[32];
  while (xvfb > 0 && number.find('\n') == std::string::npos && poll(&pfd, 1, kPatience * 1000) > 0) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (xvfb > 0 && number.find('\n') == std::string::npos) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return -1;
  }
  *display = ":" + number.substr(0, number.find('\n'));
  return xvfb;
}

// A private virtual X server that ends with the scope (the test's child, so it is reaped).
class ScopedXvfb {
 public:
  ScopedXvfb() : pid_(StartXvfb(&display_)) {}
  ~ScopedXvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  ScopedXvfb(const ScopedXvfb&) = delete;
  ScopedXvfb& operator=(const ScopedXvfb&) = delete;
  bool up() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  pid_t pid_;
};

// What a program printed, run to its end (killed after the time-out); its exit status in
// *exitStatus (-1 when it did not end by itself). `extraEnv` as for Spawn.
inline std::string RunForOutput(const std::vector<std::string>& args, int seconds, int* exitStatus = nullptr,
                         const std::vector<std::string>& extraEnv = {}) {
  int fds[2];
  if (pipe(fds) != 0) return "(no pipe)";
  pid_t pid = Spawn(args, extraEnv, fds[1]);
  close(fds[1]);
  std::string out;
  char buf[256];
  pollfd pfd{fds[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end && poll(&pfd, 1, 100) >= 0) {
    if (!(pfd.revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  const bool ended = pid > 0 && WaitFor(pid, seconds, &status);
  if (exitStatus) *exitStatus = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Names of the running program's prefix in the shared-memory and endpoint folders (the
// folders in it, such as the PC tools' turns, included).
inline int NamesWith(const std::string& prefix) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec))
    n += e.path().filename().string().find(prefix) != std::string::npos;
  for (const auto& e : std::filesystem::recursive_directory_iterator(host::IpcFolder(), ec))
    n += e.path().filename().string().find(prefix) != std::string::npos;
  return n;
}

// Waits (at most `seconds`) until the program of that name prefix has its channel for PC tools.
inline bool ChannelUp(const std::string& prefix, int seconds = kPatience) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!host::IpcExistsFull(prefix + "Class::SimComRequest.Adr01") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return host::IpcExistsFull(prefix + "Class::SimComRequest.Adr01");
}

// The running processes of the program started as `args` whose environment holds `entry`.
inline std::vector<pid_t> ProcessesOf(const std::vector<std::string>& args, const std::string& entry) {
  auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string want;
    for (const std::string& a : args) want += a + '\0';
    if (read(e.path() / "cmdline") != want) continue;
    const std::string env = '\0' + read(e.path() / "environ");
    if (env.find('\0' + entry + '\0') == std::string::npos) continue;
    const std::string stat = read(e.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
    found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

// The process that a restart of `program` with that name prefix started (the program with
// " /restart" only), looked for at most `seconds`.
inline std::vector<pid_t> RestartedProgram(const std::string& program, const std::string& prefix,
                                           int seconds = kPatience) {
  std::vector<pid_t> restarted;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while ((restarted = ProcessesOf({program, "/restart"}, "SIM74_2_NAME_PREFIX=" + prefix)).empty() &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return restarted;
}
