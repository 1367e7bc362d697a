// A runtime folder of the benchmark run's own, removed at its end: the channel's endpoints
// and Qt's runtime files go there, so that a run leaves nothing in the user's runtime folder,
// nor in the temporary folder when the environment names none (Qt would create
// "runtime-<user>" there). Linked as a source into the benchmarks that need it; it takes effect
// before main, ahead of any channel or application the benchmarks open.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string g_folder;

[[maybe_unused]] const bool g_ownRuntimeFolder = [] {
  const char* tmp = std::getenv("TMPDIR");
  g_folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/simbench.XXXXXX";
  if (!mkdtemp(g_folder.data())) return false;
  setenv("XDG_RUNTIME_DIR", g_folder.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
  });
  return true;
}();

}  // namespace
