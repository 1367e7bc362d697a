// The command-line tools run as a user runs them: engbuild on a description file, pctool
// downloading one, with what they print and their exit status, and description files of the
// test's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
