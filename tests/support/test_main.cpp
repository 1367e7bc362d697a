// The main of every test binary. Each test process runs apart from the programs a user runs
// on the same machine and from every other test process: its own prefix before the shared
// names (shared memory, events, window endpoints), its own runtime folder for the endpoints,
// its own settings, data and cache folders and its own current folder, all under one
// temporary folder that is removed at the end (what is left in its runtime folder then goes
// into the run's list, for the run's last test). Programs the tests start (the simulator, the
// module panel, the trend viewer, the PC tool) inherit the same environment, so they find
// each other and nobody else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/ipc.h"
#include "host/shared_block.h"
#include "support/test_env.h"

namespace {

std::string g_folder;
std::string g_prefix;
std::string g_tests;  // " of <the tests run>", as CTest names them to the process
pid_t g_owner = 0;
std::map<std::string, std::string> g_set;  // what the main set, by variable

void Set(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
  g_set[name] = value;
}

// The run's list of test processes: the names this process and the programs it starts give
// their shared memory carry its id ("sim<word><id>."), which the run's last test looks for
// among the names made between this process's start and its end. A line may carry a detail
// after the time (what was left in the runtime folder).
void NoteInRunList(const char* what, const std::string& detail = {}) {
#ifdef SIM_TEST_PROCESS_LIST
  const int fd = ::open(SIM_TEST_PROCESS_LIST, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;  // a run outside CTest (no Testing folder) has no list
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  const std::string line =
      std::to_string(getpid()) + " " + what + " " + std::to_string(ns) + (detail.empty() ? "" : " " + detail) + "\n";
  if (::write(fd, line.data(), line.size()) < 0) std::perror("test main: the run's list");
  ::close(fd);
#else
  (void)what;
  (void)detail;
#endif
}

// What the process and the programs it started left in its runtime folder (endpoints, the PC
// tools' turns, instance marks; the folders themselves are no leftovers), as paths within it.
// A program still ending is given a moment to take its names away.
std::vector<std::string> RuntimeLeftovers() {
  const std::filesystem::path run = g_folder + "/run";
  std::vector<std::string> left;
  for (int tries = 0; tries < 30; ++tries) {
    left.clear();
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(run, ec); !ec && it != decltype(it)(); it.increment(ec))
      if (!it->is_directory(ec)) left.push_back(std::filesystem::relative(it->path(), run, ec).string());
    if (left.empty()) break;
    usleep(100 * 1000);
  }
  return left;
}

void RemoveFolder() {
  // A forked child that leaves through exit() must not remove its parent's folder.
  if (getpid() != g_owner || g_folder.empty()) return;
  for (const std::string& path : RuntimeLeftovers()) NoteInRunList("left", path + g_tests);
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

void NoteEnd() {
  if (getpid() == g_owner) NoteInRunList("end");
}

void Isolate() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/simtest.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("test main: no temporary folder");
    std::exit(2);
  }
  g_folder = pattern;
  g_owner = getpid();
  std::atexit(RemoveFolder);
  const struct {
    const char* variable;
    const char* sub;
  } folders[] = {
      {"XDG_RUNTIME_DIR", "/run"},    {"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"},
      {"XDG_CACHE_HOME", "/cache"},   {"XDG_STATE_HOME", "/state"},   {"HOME", "/home"},
  };
  for (const auto& f : folders) {
    const std::string path = g_folder + f.sub;
    mkdir(path.c_str(), 0700);
    Set(f.variable, path);
  }
  // What programs write in their current folder ("SimError.log") stays apart from the other
  // test processes, which run beside this one in the same build folder.
  const std::string work = g_folder + "/work";
  if (mkdir(work.c_str(), 0700) != 0 || chdir(work.c_str()) != 0) {
    std::perror("test main: no working folder");
    std::exit(2);
  }
  NoteInRunList("start");
  std::atexit(NoteEnd);
  g_prefix = "simtest" + std::to_string(getpid()) + ".";
  // Names under this prefix can only be left by an earlier process of the same id (ids come
  // round again on a busy machine). Such a name would count as in use whenever its owner's id
  // belongs to a live process by then, so it goes before any test.
  testenv::RemoveSharedNames(g_prefix);
  host::SetSharedNamePrefix(g_prefix);
  Set("SIM74_2_NAME_PREFIX", g_prefix);  // simulators started by the tests
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace

namespace testenv {
const std::string& PrivateFolder() { return g_folder; }

std::string FreshFolder(const std::string& name) {
  std::string pattern = g_folder + "/" + name + ".XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("test main: no fresh folder");
    std::exit(2);
  }
  return pattern;
}

const std::string& SharedNamePrefix() { return g_prefix; }

void RemoveSharedNames(const std::string& prefix) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 || name.rfind("sem." + prefix, 0) == 0) std::filesystem::remove(e.path(), ec);
  }
  // The endpoints, the PC tools' turns and the instance marks in the runtime folder.
  std::vector<std::filesystem::path> names;
  for (auto it = std::filesystem::recursive_directory_iterator(host::IpcFolder(), ec);
       !ec && it != decltype(it)(); it.increment(ec))
    if (it->path().filename().string().rfind(prefix, 0) == 0) names.push_back(it->path());
  for (const auto& path : names) std::filesystem::remove(path, ec);
}

void Reset(const char* name) {
  auto it = g_set.find(name);
  if (it == g_set.end())
    unsetenv(name);
  else
    setenv(name, it->second.c_str(), 1);
}
}  // namespace testenv

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_filter=", 15) == 0) g_tests = std::string(" of ") + (argv[i] + 15);
  Isolate();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
