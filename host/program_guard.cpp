#include "host/program_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "host/process.h"

namespace host {

namespace {

pid_t g_guard = 0;
int g_pipe = -1;  // the writing end; the guard goes when it closes
std::string g_mark;
bool g_subreaper = false;

// The whole contents of a small /proc file (at most `limit` bytes); false when it cannot be
// read (gone, another user's).
bool ReadProcFile(const std::string& path, std::string* out, size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buf[4096];
  ssize_t n;
  while (out->size() < limit && (n = ::read(fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  ::close(fd);
  return true;
}

// The state letter of /proc/<pid>/stat ("pid (name) S ..."; the name may hold anything).
char StateOf(const char* pid) {
  std::string stat;
  if (!ReadProcFile(std::string("/proc/") + pid + "/stat", &stat, 1024)) return 0;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The guard's command line reads `name`: the bytes of the arguments (one block in memory)
// are overwritten, so that the guard is not taken for the program it guards.
void Rename(int argc, char** argv, const char* name) {
  prctl(PR_SET_NAME, name);
  if (argc < 1 || !argv || !argv[0]) return;
  char* begin = argv[0];
  char* end = argv[argc - 1] + std::strlen(argv[argc - 1]);
  const size_t room = static_cast<size_t>(end - begin);
  std::memset(begin, 0, room + 1);
  std::memcpy(begin, name, std::min(room, std::strlen(name)));
}

// The guard: free of the program's terminal and open files, it waits until the program's
// end closes the pipe, then ends what carries the mark.
[[noreturn]] void RunGuard(int in, int out, const std::string& mark, int argc, char** argv, const char* name) {
  ::close(out);
  setsid();  // a Ctrl+C or a hang-up of the program's terminal does not reach it
  for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP}) signal(sig, SIG_IGN);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
  }
  // Nothing of the program's stays open in the guard (a socket it serves would seem alive).
  if (DIR* fds = opendir("/proc/self/fd")) {
    std::vector<int> open;
    while (dirent* e = readdir(fds)) {
      const int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != in && fd != dirfd(fds)) open.push_back(fd);
    }
    closedir(fds);
    for (int fd : open) ::close(fd);
  }
  Rename(argc, argv, name);
  char c;
  while (::read(in, &c, 1) < 0 && errno == EINTR) {
  }
  EndMarkedProcesses(mark, kGuardGraceMs, kGuardEndMs);
  _exit(0);
}

}  // namespace

bool StartProgramGuard(int argc, char** argv, const char* markPrefix, const char* guardName) {
  if (g_guard > 0) return true;
  g_subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::string mark = std::string(markPrefix) + std::to_string(static_cast<long>(getpid())) + "=" +
                           std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) RunGuard(fds[0], fds[1], mark, argc, argv, guardName);
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return false;
  }
  g_guard = pid;
  g_pipe = fds[1];
  g_mark = mark;
  return true;
}

const std::string& StartMark() { return g_mark; }

bool IsSubreaper() { return g_subreaper; }

bool EndGuardedPrograms(int timeoutMs) {
  g_mark.clear();
  if (g_guard <= 0) return true;
  ::close(g_pipe);
  g_pipe = -1;
  const bool ended = WaitProcess(g_guard, timeoutMs);
  g_guard = 0;
  return ended;
}

std::vector<pid_t> ProcessesMarked(const std::string& entry) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc || entry.empty()) {
    if (proc) closedir(proc);
    return found;
  }
  const std::string wanted = '\0' + entry + '\0';
  const pid_t self = getpid();
  std::string env;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid == self) continue;
    if (!ReadProcFile(std::string("/proc/") + e->d_name + "/environ", &env, 1 << 20)) continue;
    env.insert(env.begin(), '\0');
    env.push_back('\0');
    if (env.find(wanted) == std::string::npos) continue;
    const char state = StateOf(e->d_name);
    if (state != 0 && state != 'Z' && state != 'X') found.push_back(pid);
  }
  closedir(proc);
  return found;
}

bool EndMarkedProcesses(const std::string& entry, int graceMs, int endMs) {
  const int64_t start = NowMs();
  std::vector<pid_t> asked;  // those that had SIGTERM
  bool noneBefore = false;   // the scan before found none
  for (;;) {
    const std::vector<pid_t> running = ProcessesMarked(entry);
    const int64_t elapsed = NowMs() - start;
    if (running.empty() && (noneBefore || elapsed >= endMs)) return true;
    if (elapsed >= endMs) return false;
    noneBefore = running.empty();
    for (pid_t pid : running) {
      if (elapsed >= graceMs) {
        kill(pid, SIGKILL);
      } else if (std::find(asked.begin(), asked.end(), pid) == asked.end()) {
        kill(pid, SIGTERM);
        asked.push_back(pid);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace host
