// The command-line tools run as a user runs them: engbuild on a description file, pctool
// downloading one, with what they print and their exit status, and description files of the
// test's own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_size_limit.h"

namespace tooltest {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and error together
};

inline ToolRun RunProgram(const std::string& command) {
  ToolRun r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A command run under a file-size limit of 0 (`ulimit -f 0`, as a quota that is used up):
// every write into a file, and every sizing of a shared block, goes beyond it. Its output goes
// to a pipe, which the limit does not touch.
inline std::string UnderFileSizeLimit(const std::string& command) { return "ulimit -f 0 && exec " + command; }

// Where a program's standard output goes in RunWithOutputTo.
enum class OutputTo {
  kFileAtSizeLimit,  // appended to a file that has reached the file-size limit of the program
  kClosedPipe,       // a pipe whose reader has closed it, SIGPIPE ignored
};

// A program (its path and arguments) run with its standard output where `to` says: appended
// to `file`, made a sparse file of the size of the limit that the program gets (its own
// files fit below it), every write of the output fails with "File too large" (the limit's
// signal ignored); into a closed pipe, with EPIPE. What it says on its error stream, and its
// status (-1 when a signal ended it).
inline ToolRun RunWithOutputTo(OutputTo to, const std::vector<std::string>& args, const std::string& file) {
  constexpr off_t kLimit = off_t{64} << 20;  // above the shared blocks of pctool's display
  ToolRun r;
  int out = -1, err[2] = {-1, -1};
  if (to == OutputTo::kFileAtSizeLimit) {
    out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0 || ftruncate(out, kLimit) != 0) return r;
  } else {
    int closed[2];
    if (pipe2(closed, O_CLOEXEC) != 0) return r;
    ::close(closed[0]);
    out = closed[1];
  }
  if (pipe2(err, O_CLOEXEC) != 0) return r;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{static_cast<rlim_t>(kLimit), static_cast<rlim_t>(kLimit)};
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || dup2(out, 1) < 0 || dup2(err[1], 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(out);
  ::close(err[1]);
  char buf[512];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) != 0;) {
    if (n > 0) r.output.append(buf, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(err[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "/engtool" + std::to_string(getpid()) + "_" + name;
}

inline std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// What engbuild writes for a description file (empty when it refuses) and what it says.
inline ToolRun Engbuild(const std::string& description, std::string* image) {
  const std::string out = TempPath("image.bin");
  std::remove(out.c_str());
  ToolRun r = RunProgram(std::string(ENGBUILD_PROGRAM) + " " + description + " " + out);
  *image = ReadFile(out);
  std::remove(out.c_str());
  return r;
}

// pctool downloading a description file through a channel to no simulator at all: a refusal
// comes before any request, anything else fails at the channel.
inline ToolRun DownloadToNowhere(const std::string& description) {
  return RunProgram(std::string(PCTOOL_PROGRAM) + " -c share:Com10 -p engtool_none" + std::to_string(getpid()) +
                    ". download " + description);
}

// The lines both tools print for a refused description file: engbuild's on its error
// stream, pctool's before it reaches any device; neither writes or sends anything.
inline void ExpectRefused(const std::string& name, const std::string& text, const std::vector<std::string>& faults) {
  SCOPED_TRACE(name + ":\n" + text);
  const std::string path = WriteTemp(name + ".eng", text);
  std::string engbuildSays, downloadSays;
  for (const std::string& f : faults) {
    engbuildSays += "engbuild: " + path + ": " + f + "\n";
    downloadSays += "download " + path + ": " + f + "\n";
  }
  std::string written;
  const ToolRun e = Engbuild(path, &written);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.output, engbuildSays);
  EXPECT_TRUE(written.empty());
  const ToolRun p = DownloadToNowhere(path);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.output, downloadSays);
  std::remove(path.c_str());
}

}  // namespace tooltest
