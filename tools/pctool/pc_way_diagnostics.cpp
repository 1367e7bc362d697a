#include "tools/pctool/pc_way_diagnostics.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/ipc.h"
#include "host/shared_block.h"
#include "shell/com_text.h"

namespace {

// The main pair's window way as -c names it ("window:Mx74Main").
std::string MainWay() { return SimComWayToolName(*SimComWayOf(SIM_COM_MAIN_WINDOW), 0); }

// What to add to "the simulator does not run" when a simulator serves the way under another
// name prefix than this tool's (a tool and a simulator started with different
// SIM74_2_NAME_PREFIX): that prefix and how to reach it. `name` is the way's request share or
// window without the prefix, `window` the way's request window (for a window way the same).
// Only the simulators of this user's runtime folder are named, whose windows the tool reaches:
// the shared-memory folder is the whole machine's, and a share there may belong to a
// simulator of another session or test run, whose windows are in a runtime folder of its own.
std::string OtherSimulators(const std::string& name, const std::string& window, bool share) {
  const std::string own = host::SharedNamePrefix();
  std::string found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(share ? "/dev/shm" : host::IpcFolder(), ec)) {
    const std::string full = e.path().filename().string();
    if (full.size() < name.size() || full.compare(full.size() - name.size(), name.size(), name) != 0) continue;
    const std::string prefix = full.substr(0, full.size() - name.size());
    if (prefix == own || !host::IpcExistsFull(prefix + window)) continue;
    std::string ignored;
    if (share && host::SharedBlock::OpenFull(full, &ignored) == nullptr) continue;
    found += (found.empty() ? "" : ", ") + ("\"" + prefix + "\"");
  }
  if (found.empty()) return {};
  return "; this tool's name prefix is \"" + own + "\", but a simulator runs under " + found +
         " (give it with -p, or set SIM74_2_NAME_PREFIX as the simulator has it)";
}

// The ways of one kind (share or window ways) that a simulator serves under this tool's name
// prefix, as -c gives them ("share:Adr01"): a live request window beside each (and for a share
// way its share).
std::vector<std::string> WaysServedHere(bool share) {
  const std::string& own = host::SharedNamePrefix();
  const std::string sample = SimComChannelName(share ? "Share" : "Class", false, "Com", 0);
  const std::string start = own + sample.substr(0, sample.rfind('.') + 1);
  std::vector<std::string> ways;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(share ? "/dev/shm" : host::IpcFolder(), ec)) {
    const std::string full = e.path().filename().string();
    SimComWayNaming naming;
    unsigned number = 0;
    if (full.rfind(start, 0) != 0 || !SimComParseWayKey(full.substr(start.size()), &naming, &number)) continue;
    if (!host::IpcExistsFull(own + SimComChannelName("Class", false, SimComWayKey(naming), number))) continue;
    std::string ignored;
    if (share && host::SharedBlock::OpenFull(full, &ignored) == nullptr) continue;
    ways.push_back((share ? "share:" : "window:") + full.substr(start.size()));
  }
  if (!share && host::IpcExistsFull(own + SIM_COM_MAIN_NAME)) ways.push_back(MainWay());
  std::sort(ways.begin(), ways.end());
  return ways;
}

}  // namespace

std::string PcWayNotServed(const std::string& name, const std::string& window, bool share) {
  const std::vector<std::string> ways = WaysServedHere(share);
  if (ways.empty()) {
    return " (the simulator does not run, or it is restarting: then send the request again)" +
           OtherSimulators(name, window, share);
  }
  const std::string& own = host::SharedNamePrefix();
  const std::string asked = name == SIM_COM_MAIN_NAME ? MainWay()
                                                      : (share ? "share:" : "window:") + name.substr(name.rfind('.') + 1);
  std::string served, give;
  for (size_t i = 0; i < ways.size(); ++i) {
    served += (i == 0 ? "" : i + 1 == ways.size() ? " and " : ", ") + ways[i];
    give += (i == 0 ? "-c " : " or -c ") + ways[i];
  }
  return " (no simulator serves " + asked +
         (own.empty() ? std::string(" without a name prefix") : " under the name prefix \"" + own + "\"") +
         "; one serves " + served + ": give " + give + ")";
}
