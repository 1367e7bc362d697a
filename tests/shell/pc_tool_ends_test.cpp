// pctool against the channel of this process (the simulator's side, served here): told to end
// (Ctrl+C, SIGTERM, SIGHUP) while it waits in a way's line or in its turn for an answer, it
// leaves its place and its turn as at its own end, leaves nothing of its own behind and ends by
// that signal; and after a download to a simulator that then goes away it gives up after the
// wait its documentation gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/ipc.h"
#include "host/shared_block.h"
#include "shell/com_channel.h"
#include "support/program_runs.h"
#include "support/sanitizer_build.h"
#include "support/test_env.h"
#include "tools/pctool/pc_modbus.h"
#include "tools/pctool/pc_way_turns.h"

#if defined(PCTOOL_PROGRAM)
namespace {

class PcToolEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetSharedNamePrefix("simends" + std::to_string(getpid()) + ".");
    ASSERT_EQ(SimComOpen(SIM_COM_PORT, 1, SIM_COM_MAIN_NAME), 0);
  }
  void TearDown() override { SimComClose(); }

  // pctool on a way of this process's channel; its standard output (and error) in a file.
  pid_t Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {PCTOOL_PROGRAM, "-p", host::SharedNamePrefix()};
    argv.insert(argv.end(), args.begin(), args.end());
    out_ = testenv::FreshFolder("ends") + "/out.txt";
    const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = Spawn(argv, {}, fd, fd);
    ::close(fd);
    return pid;
  }
  std::string Said() const {
    std::ifstream in(out_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Serves the channel as the simulator does until `until` holds (at most kPatience s):
  // requests are taken and given to `answer`, which posts an answer or none. A tool that is
  // still running then is ended with the test.
  template <typename Until, typename Answer>
  bool Serve(Until until, Answer answer) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
    while (!until()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      uint16_t length = 0;
      if (SimComIsOpen() && SimComPollRequest(request_, sizeof request_, &length) != SIM_COM_NONE) {
        answer(std::vector<uint8_t>(request_, request_ + (length & 0x7FFF)));
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    return true;
  }
  // The notification endpoints of pctool processes left in the endpoints' folder.
  static int ToolEndpoints() {
    int n = 0;
    std::error_code ec;
    const std::string start = host::SharedNamePrefix() + "pctool.";
    for (const auto& e : std::filesystem::directory_iterator(host::IpcFolder(), ec))
      n += e.path().filename().string().rfind(start, 0) == 0;
    return n;
  }

  std::string out_;
  char request_[500];
};

// Told to end while it waits in the line, or in its turn with its request taken and not
// answered: its place is left (nobody waits behind it) and its turn given back with the request
// marked out for the next tool; it says nothing more, leaves no endpoint of its own, and ends
// by the signal, as a shell that started it sees it.
TEST_F(PcToolEnds, AToolToldToEndLeavesItsPlaceAndItsTurnAndEndsByTheSignal) {
  struct Case {
    const char* way;
    bool inTurn;
    int sig;
  } cases[] = {
      {"share:Com10", false, SIGINT},         {"share:Com10", false, SIGTERM},
      {"share:Com10", false, SIGHUP},         {"share:Com10", true, SIGINT},
      {"share:Com10", true, SIGTERM},         {"share:Com10", true, SIGHUP},
      {"window:Mx74Main", false, SIGINT},     {"window:Mx74Main", true, SIGINT},
      {"window:Mx74Main", true, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.way) + (c.inTurn ? " in its turn, " : " in the line, ") + strsignal(c.sig));
    // The way made anew for each case, with a record of its own.
    SimComClose();
    ASSERT_EQ(SimComOpen(SIM_COM_PORT, 1, SIM_COM_MAIN_NAME), 0);
    const bool share = std::string(c.way).rfind("share:", 0) == 0;
    PcWayTurns turns(share ? SimComChannelName("Share", false, "Com", SIM_COM_PORT) : SIM_COM_MAIN_NAME,
                     share ? PcWayTurns::kBesideShares : PcWayTurns::kBesideEndpoints);
    std::string error;
    if (!c.inTurn) {
      // Held as by a tool handing its request in, which no time passes to the next: the tool
      // stays in the line however long its start takes.
      ASSERT_TRUE(turns.take(1000, &error)) << error;
      ASSERT_TRUE(turns.beginSend());
    }
    const pid_t tool = Tool({"-c", c.way, "-w", "60000", "ident"});
    ASSERT_GT(tool, 0);
    if (c.inTurn) {
      bool taken = false;
      ASSERT_TRUE(Serve([&] { return taken && turns.look().holder == static_cast<uint32_t>(tool); },
                        [&](const std::vector<uint8_t>&) { taken = true; }));
    } else {
      ASSERT_TRUE(Serve([&] { return turns.look().queued == 1; }, [](const std::vector<uint8_t>&) {}));
    }
    kill(tool, c.sig);
    // Served on as the simulator serves its windows: a tool on a window way says at its end
    // that it is no longer there. In a ThreadSanitizer build the sanitizer's runtime takes a
    // signal for the tool and hands it to the tool's handler later; on a loaded machine it was
    // seen never to hand it on, the tool waiting out its time-out. There the signal is sent
    // again while the tool runs, as a user presses Ctrl+C again.
    int status = 0;
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(Serve(
        [&] {
          if (waitpid(tool, &status, WNOHANG) == tool) return true;
          if (testenv::kThreadSanitizerBuild && std::chrono::steady_clock::now() - sent >= std::chrono::seconds(2)) {
            kill(tool, c.sig);
            sent = std::chrono::steady_clock::now();
          }
          return false;
        },
        [](const std::vector<uint8_t>&) {}));
    EXPECT_TRUE(EndedBySignal(status, c.sig)) << status;
    EXPECT_EQ(Said(), "");
    const PcWayTurns::Look after = turns.look();
    if (c.inTurn) {
      EXPECT_EQ(after.holder, 0u) << "its turn is given back";
      EXPECT_TRUE(after.out) << "its request is out for the next tool to withdraw";
    } else {
      EXPECT_EQ(after.queued, 0u) << "its place is left";
      turns.endSend();
      EXPECT_TRUE(turns.clearOutstanding());
      turns.release();
    }
    EXPECT_EQ(ToolEndpoints(), 0);
    turns.reopen();
  }
}

// A download whose simulator does not come back after the go word: the tool gives up after the
// wait for a starting device, 15 s and twice its time-out, and says so.
TEST_F(PcToolEnds, ADownloadGivesUpOnASimulatorThatWentAfterTheWaitForAStartingDevice) {
  const std::string description = testenv::FreshFolder("endsdl") + "/download.eng";
  std::ofstream(description) << "run 2\nblock 200 ABSV group 1\n  float 1 2.5\n";
  const pid_t tool = Tool({"-c", "share:Com10", "-w", "500", "download", description});
  ASSERT_GT(tool, 0);
  // The device answers every frame of the download but the go word, and its program is gone
  // from then on.
  size_t frames = 0;
  ASSERT_TRUE(Serve([&] { return !SimComIsOpen(); },
                    [&](const std::vector<uint8_t>& r) {
                      if (++frames == PcDownloadFrames()) {
                        SimComClose();
                        return;
                      }
                      // Function 6 is answered by its request, function 16 by its first six bytes.
                      std::vector<uint8_t> answer(r.begin(), r.end() - 2);
                      if (answer.size() > 6 && answer[1] == 0x10) answer.resize(6);
                      answer = PcModbusFrame(answer);
                      ASSERT_EQ(SimComPostResponse(reinterpret_cast<const char*>(answer.data()),
                                                   static_cast<uint16_t>(answer.size() | 0x8000)),
                                1);
                    }));
  const auto gone = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_TRUE(WaitFor(tool, kPatience, &status));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string said = "download " + description + ": the device did not answer within 16 s after the download (";
  EXPECT_NE(Said().find(said), std::string::npos) << Said();
  EXPECT_GE(waited, 16.0);
}

}  // namespace
#endif
