#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/program_guard.h"

extern char** environ;

namespace host {

namespace {

// The programs started here that have not been reaped yet.
std::mutex g_startedLock;
std::vector<pid_t> g_started;

void NoteStarted(pid_t pid) {
  std::lock_guard<std::mutex> l(g_startedLock);
  g_started.push_back(pid);
}

void NoteReaped(pid_t pid) {
  std::lock_guard<std::mutex> l(g_startedLock);
  g_started.erase(std::remove(g_started.begin(), g_started.end(), pid), g_started.end());
}

// This process's environment without the names given, then the entries given.
std::vector<char*> Environment(const std::vector<std::string>& environment) {
  std::vector<char*> envp;
  auto given = [&](const char* entry) {
    for (const std::string& e : environment) {
      const size_t eq = e.find('=');
      const size_t n = eq == std::string::npos ? e.size() : eq;
      if (std::strncmp(entry, e.c_str(), n) == 0 && entry[n] == '=') return true;
    }
    return false;
  };
  for (char** e = environ; e && *e; ++e)
    if (!given(*e)) envp.push_back(*e);
  for (const std::string& e : environment)
    if (e.find('=') != std::string::npos) envp.push_back(const_cast<char*>(e.c_str()));
  // What this program starts carries its guard's mark (program_guard.h).
  if (!StartMark().empty()) envp.push_back(const_cast<char*>(StartMark().c_str()));
  envp.push_back(nullptr);
  return envp;
}

std::vector<char*> Arguments(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The program file of a name: a name with '/' as it stands, another looked up on PATH.
std::string ProgramPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    const size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = colon > at ? dirs.substr(at, colon - at) : std::string(".");
    const std::string file = dir + "/" + name;
    struct stat st {};
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
    at = colon + 1;
  }
  return {};
}

// The fields of "/proc/<id>/stat" read here: "pid (name) S ppid pgrp ... starttime ...".
struct StatLine {
  char state = 0;
  long group = 0;                     // the process group (5th field)
  unsigned long long startTicks = 0;  // when it began (22nd field)
};
enum class StatRead { kRead, kNoEntry, kEnded };

// Reads the line of the process of that id (its name in /proc): no entry (no such process, or
// one the system hides), nothing read (it ended between the open and the read), or the line.
// The process's name may hold anything, blanks and parentheses among them; the fields after
// its last ')' do not. The fields up to the 22nd take at most some 450 bytes.
StatRead ReadStat(const char* id, StatLine* line) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", id);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return StatRead::kNoEntry;
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return StatRead::kEnded;
  text[n] = 0;
  const char* p = std::strrchr(text, ')');
  if (!p || p[1] != ' ') return StatRead::kRead;
  line->state = p[2];
  p += 2;
  for (int field = 4; field <= 22 && (p = std::strchr(p, ' ')) != nullptr; ++field) {
    ++p;
    if (field == 5) line->group = std::strtol(p, nullptr, 10);
    if (field == 22) line->startTicks = std::strtoull(p, nullptr, 10);
  }
  return StatRead::kRead;
}

ProcessState StateOfLetter(char state) {
  switch (state) {
    case 'Z':
    case 'X':
    case 'x':
      return ProcessState::kGone;
    case 'T':
    case 't':
      return ProcessState::kStopped;
    default:
      return ProcessState::kRuns;
  }
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = 0;
  const char* slash = std::strrchr(path, '/');
  return slash ? std::string(path, static_cast<size_t>(slash - path)) : std::string();
}

int64_t RunQueueWaitMs() {
  // "/proc/thread-self/schedstat": time on a processor, time waited in the run queue (both in
  // ns), and the number of times the thread ran.
  const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[96];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  unsigned long long onCpu = 0, waited = 0;
  if (std::sscanf(text, "%llu %llu", &onCpu, &waited) != 2) return 0;
  return static_cast<int64_t>(waited / 1000000ULL);
}

ProcessLook LookAtProcess(pid_t pid) {
  ProcessLook look;
  if (pid <= 0) return look;
  char id[16];
  std::snprintf(id, sizeof id, "%d", static_cast<int>(pid));
  StatLine line;
  switch (ReadStat(id, &line)) {
    case StatRead::kNoEntry:
      // The process is gone, unless the system hides other users' processes (or has no
      // /proc), which the signal's answer tells: EPERM is a live process of another user.
      if (kill(pid, 0) == 0 || errno == EPERM) look.state = ProcessState::kRuns;
      return look;
    case StatRead::kEnded:
      return look;
    case StatRead::kRead:
      break;
  }
  look.state = StateOfLetter(line.state);
  look.startTicks = line.startTicks;
  return look;
}

unsigned long long ProcessStartTicks(pid_t pid) {
  const ProcessLook look = LookAtProcess(pid);
  return look.state == ProcessState::kGone ? 0 : look.startTicks;
}

ProcessState StateOfProcess(const ProcessLook& look, unsigned long long startTicks) {
  if (look.state != ProcessState::kGone && startTicks != 0 && look.startTicks != 0 && look.startTicks != startTicks)
    return ProcessState::kGone;
  return look.state;
}

ProcessState StateOfProcess(pid_t pid, unsigned long long startTicks) {
  return StateOfProcess(LookAtProcess(pid), startTicks);
}

ProcessState StateOfProcess(pid_t pid) { return LookAtProcess(pid).state; }

bool ProcessAlive(pid_t pid) { return StateOfProcess(pid) != ProcessState::kGone; }

bool CanRunProgram(const std::string& path, FileError* why) {
  auto refuse = [&](int reason) {
    if (why) *why = FileError{path, reason, "\"" + path + "\" cannot be run: " +
                                                (reason > 0 ? std::strerror(reason) : "it is not a program")};
    return false;
  };
  struct stat st {};
  if (path.empty()) return refuse(ENOENT);
  if (::stat(path.c_str(), &st) != 0) return refuse(errno);
  if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
  if (!S_ISREG(st.st_mode)) return refuse(FILE_FAULT_NOT_PROGRAM);
  if (::access(path.c_str(), X_OK) != 0) return refuse(errno);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuse(errno);
  unsigned char head[4] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  const bool image = n == 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0;
  const bool script = n >= 2 && head[0] == '#' && head[1] == '!';
  return image || script ? true : refuse(FILE_FAULT_NOT_PROGRAM);
}

pid_t StartProcess(const std::vector<std::string>& args) { return StartProcess(args, {}); }

pid_t StartProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  if (args.empty() || args[0].empty()) return 0;
  std::vector<char*> envp = Environment(environment);
  std::vector<char*> argv = Arguments(args);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGXFSZ}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawnp takes a name with '/' as a path and looks others up on PATH.
  const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return 0;
  NoteStarted(pid);
  return pid;
}

bool ReplaceProcess(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return false;
  const std::string program = ProgramPath(args[0]);
  if (program.empty()) return false;
  std::vector<char*> argv = Arguments(args);
  // Everything open is closed by the exec (and stays open when it fails).
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // The new program starts with every signal unmasked and in its default action (the exec
  // resets a caught one; an ignored one would stay ignored).
  struct sigaction dfl {}, was {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) sigaction(sig, &dfl, nullptr);
  sigset_t none, before;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, &before);
  execve(program.c_str(), argv.data(), environ);
  const int e = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = e;
  return false;
}

pid_t StartProcessGroup(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return 0;
  const std::string program = ProgramPath(args[0]);
  if (program.empty()) return 0;
  std::vector<char*> envp = Environment({});
  std::vector<char*> argv = Arguments(args);
  int failed[2];  // the child's errno when it could not run the program
  if (pipe2(failed, O_CLOEXEC) != 0) return 0;
  const pid_t parent = getpid();
  // No handler of this process may run in the child before its signals are reset.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // this process died already
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    const int e = errno;
    const ssize_t n = write(failed[1], &e, sizeof e);
    (void)n;
    _exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(failed[1]);
  if (pid < 0) {
    ::close(failed[0]);
    return 0;
  }
  setpgid(pid, pid);  // also here, so that the group exists whoever runs first
  int e = 0;
  ssize_t n;
  do {
    n = read(failed[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::close(failed[0]);
  if (n > 0) {
    waitpid(pid, nullptr, 0);
    return 0;
  }
  NoteStarted(pid);
  return pid;
}

// True when a process of the group runs that is not a zombie (orphans that nobody reaps may
// stay zombies, and a signal to the group still finds them).
static bool GroupHasLiveMember(pid_t group) {
  DIR* proc = opendir("/proc");
  if (!proc) return true;
  bool live = false;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    StatLine line;
    if (ReadStat(e->d_name, &line) == StatRead::kRead && line.group == group &&
        StateOfLetter(line.state) != ProcessState::kGone) {
      live = true;
      break;
    }
  }
  closedir(proc);
  return live;
}

bool ProcessGroupAlive(pid_t group) {
  if (group <= 0) return false;
  ReapProcess(group);
  if (kill(-group, 0) != 0 && errno != EPERM) return false;
  if (GroupHasLiveMember(group)) return true;
  // A leader that ended after the reap above is a zombie now: reaped before the group counts
  // as gone, as nobody looks at a gone group again.
  ReapProcess(group);
  return false;
}

bool EndProcessGroup(pid_t group, int graceMs) {
  if (!ProcessGroupAlive(group)) return true;
  kill(-group, SIGTERM);
  for (int round = 0; round < 2; ++round) {
    const int64_t end = NowMs() + (round == 0 ? graceMs : 1000);
    while (ProcessGroupAlive(group)) {
      if (NowMs() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ProcessGroupAlive(group)) return true;
    if (round == 0) kill(-group, SIGKILL);
  }
  return false;
}

bool ReapProcess(pid_t pid) {
  if (pid <= 0) return true;
  const pid_t r = waitpid(pid, nullptr, WNOHANG);
  const bool ended = r == pid || (r < 0 && errno == ECHILD);
  if (ended) NoteReaped(pid);
  return ended;
}

void ReapEndedProcesses() {
  std::lock_guard<std::mutex> l(g_startedLock);
  for (size_t i = 0; i < g_started.size();) {
    const pid_t r = waitpid(g_started[i], nullptr, WNOHANG);
    if (r == g_started[i] || (r < 0 && errno == ECHILD))
      g_started.erase(g_started.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  // The orphans that came back to this process (program_guard.h) and have ended: nobody else
  // waits for them. A child started here is left to its owner (the first such one found
  // ends the look until the next call).
  if (!IsSubreaper()) return;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid <= 0) return;
    if (std::find(g_started.begin(), g_started.end(), info.si_pid) != g_started.end()) return;
    waitpid(info.si_pid, nullptr, WNOHANG);
  }
}

bool WaitProcess(pid_t pid, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (ReapProcess(pid)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace host
