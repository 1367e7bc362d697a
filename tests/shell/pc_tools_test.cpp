// PC tools beside each other against the running program, as commissioning engineers use them:
// a tool held up (stopped) in its turn loses it to the next tool and is told to send its
// request again; twenty tools on one way with one of them stopped and one killed in the middle
// of a request; and a download beside a polling tool and a stopped one, through the device's
// restart. Every answer a tool prints is its own or a clear "send the request again".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/ipc.h"
#include "host/shared_block.h"
#include "shell/com_text.h"
#include "support/program_runs.h"
#include "support/stopped_process.h"
#include "support/test_env.h"
#include "tools/pctool/pc_way_turns.h"

#if defined(PCTOOL_PROGRAM) && defined(SIM74_2_PROGRAM)
namespace {

// The waits only bound a hang (kToolWait and kPatience of the running programs' support).
const std::string kRetry = "send the request again";

// A simulator of its own without a display: its name prefix, its settings folder, its process.
class Simulator {
 public:
  // Starts it (with the extra arguments) and waits for its channel.
  bool start(const std::string& name, const std::vector<std::string>& args = {}) {
    prefix_ = name + std::to_string(getpid()) + ".";
    cfg_ = testenv::FreshFolder(name);
    std::filesystem::create_directories(cfg_);
    std::vector<std::string> argv = {SIM74_2_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = Spawn(argv,
                 {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg_.string(), "SIM74_2_NAME_PREFIX=" + prefix_});
    return pid_ > 0 && ChannelUp(prefix_, kPatience);
  }
  // Ends it as a user does (SIGTERM): it ends cleanly and leaves no name behind.
  void end() {
    kill(pid_, SIGTERM);
    int status = 0;
    ASSERT_TRUE(WaitFor(pid_, kPatience, &status));
    EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
    EXPECT_EQ(NamesWith(prefix_), 0);
  }
  // A PC tool on this simulator: pctool -p PREFIX, then the arguments.
  std::vector<std::string> tool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {PCTOOL_PROGRAM, "-p", prefix_};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  // The turns of one of its ways (the request share's or window's name), as the tools see them.
  std::unique_ptr<PcWayTurns> turns(const std::string& name, PcWayTurns::Place place) const {
    const std::string own = host::SharedNamePrefix();
    host::SetSharedNamePrefix(prefix_);
    auto t = std::make_unique<PcWayTurns>(name, place);
    t->look();  // the record is mapped under the simulator's prefix
    host::SetSharedNamePrefix(own);
    return t;
  }
  const std::string& prefix() const { return prefix_; }
  const std::filesystem::path& folder() const { return cfg_; }
  pid_t pid() const { return pid_; }

 private:
  std::string prefix_;
  std::filesystem::path cfg_;
  pid_t pid_ = -1;
};

// A program started beside the test, its standard output in a file.
class Beside {
 public:
  explicit Beside(const std::vector<std::string>& argv) : file_(testenv::FreshFolder("out") + "/out.txt") {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = fd >= 0 ? Spawn(argv, {}, fd) : -1;
    if (fd >= 0) ::close(fd);
  }
  pid_t pid() const { return pid_; }
  // Whether it has ended (reaped here, its exit status kept).
  bool ended() {
    if (!ended_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }
  // Waits for its end; its exit code (-1 when it had to be killed).
  int finish() {
    if (!ended_) ended_ = WaitFor(pid_, kPatience, &status_);
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  std::string output() const {
    std::ifstream in(file_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(output());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

 private:
  std::string file_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// A folder of the test's own with a script that turns Turbo on (the download runs at Turbo
// speed) and the description of a download of two blocks, 200 and 201.
struct DownloadFiles {
  explicit DownloadFiles(const char* name)
      : folder(testenv::FreshFolder(name)), script(folder + "/turbo.txt"), description(folder + "/download.eng") {
    std::ofstream(script) << "turbo\n";
    std::ofstream(description) << "run 2\nblock 200 ABSV group 1\n  float 1 2.5\nblock 201 ABSV group 1 after 200\n"
                                  "  in 1 200.1\n";
  }
  std::string folder, script, description;
};

// Stops the tool in the way's turn, not in the instant of handing its request in (and, with
// `out`, with its request out).
bool StopInItsTurn(PcWayTurns& turns, pid_t tool, bool out) {
  return StopWhen(
      tool,
      [&] {
        const PcWayTurns::Look l = turns.look();
        return l.holder == static_cast<uint32_t>(tool) && !l.sending && (l.out || !out);
      },
      kPatience);
}

// What a tool printed for one request: its answer, or why there was none.
std::string AnswerOf(const std::string& line) {
  const size_t colon = line.find(": ");
  return colon == std::string::npos ? line : line.substr(colon + 2);
}

TEST(PcTools, AToolHeldUpInItsTurnLosesItToTheNextOneAndIsToldToSendAgain) {
  Simulator sim;
  ASSERT_TRUE(sim.start("simheld"));
  struct Case {
    const char* way;
    std::string request;  // its request share or window
    PcWayTurns::Place place;
  } cases[] = {
      {"share:Com10", SimComChannelName("Share", false, "Com", 10), PcWayTurns::kBesideShares},
      {"window:Mx74Main", SIM_COM_MAIN_NAME, PcWayTurns::kBesideEndpoints},
      {"share:Adr01", SimComChannelName("Share", false, "Adr", 1), PcWayTurns::kBesideShares},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // The simulator takes no request for a moment: the first tool waits in its turn for its
    // answer, and is stopped there: on a share once its request is in the share (and it is
    // past the instant of handing it in), on a window once it holds the turn.
    kill(sim.pid(), SIGSTOP);
    Beside held(sim.tool({"-c", c.way, "-w", kToolWait, "read", "102", "01", "10"}));
    const auto turns = sim.turns(c.request, c.place);
    const auto share = c.place == PcWayTurns::kBesideShares
                           ? host::SharedBlock::OpenFull(sim.prefix() + c.request, nullptr)
                           : nullptr;
    const bool stopped = share ? StopWhen(
                                     held.pid(),
                                     [&] {
                                       return static_cast<const char*>(share->data())[0] != 0 &&
                                              !turns->look().sending;
                                     },
                                     kPatience)
                               : StopInItsTurn(*turns, held.pid(), false);
    kill(sim.pid(), SIGCONT);
    ASSERT_TRUE(stopped) << "the tool was never seen in its turn";
    // The next tool gets its own answer while the first is still stopped.
    int status = -1;
    EXPECT_EQ(RunForOutput(sim.tool({"-c", c.way, "-w", kToolWait, "read", "102", "03", "10"}), kPatience, &status),
              "read 102 03 10: 90.\n");
    EXPECT_EQ(status, 0);
    // Continued, the first tool has its own answer or is told to send its request again.
    kill(held.pid(), SIGCONT);
    const int code = held.finish();
    const std::string said = held.output();
    if (said == "read 102 01 10: 90.\n") {
      EXPECT_EQ(code, 0);
    } else {
      EXPECT_NE(said.find(kRetry), std::string::npos) << said;
      EXPECT_EQ(code, 1);
    }
  }
  sim.end();
}

// A tool started in the simulator's environment finds it by SIM74_2_NAME_PREFIX alone, on
// every way; one of another prefix is told under which prefix a simulator runs, and -p
// overrides its environment. Nothing of the ways is left once the tools and the simulator have
// ended, also of the prefix no simulator had; the records of a simulator that was killed are
// cleared by the next start. The runtime folder itself goes with the simulator.
TEST(PcTools, ToolsFindTheSimulatorByThePrefixOfTheirEnvironmentAndLeaveNothingOfItsWays) {
  const std::vector<std::string> ways = {"share:Com10", "share:Adr01", "window:Mx74Main", "window:Com10",
                                         "window:Adr01"};
  const std::string other = "simother" + std::to_string(getpid()) + ".";
  Simulator sim;
  ASSERT_TRUE(sim.start("simenv"));
  auto run = [](std::vector<std::string> args, const std::string& prefix, int* status) {
    args.insert(args.begin(), PCTOOL_PROGRAM);
    return RunForOutput(args, 3 * kPatience, status, {"SIM74_2_NAME_PREFIX=" + prefix});
  };
  auto turnRecords = [](const std::string& prefix) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(SimComTurnFolder())) {
      const std::string name = e.path().filename().string();
      n += name.rfind(prefix, 0) == 0 && name.size() > 6 && name.compare(name.size() - 6, 6, ".turns") == 0;
    }
    return n;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first start" : "the start after a kill");
    for (const std::string& way : ways) {
      SCOPED_TRACE(way);
      int status = -1;
      EXPECT_EQ(run({"-c", way, "-w", kToolWait, "ident"}, sim.prefix(), &status).rfind("ident: 23,15", 0), 0u);
      EXPECT_EQ(status, 0);
      if (round == 1) continue;
      const std::string told = run({"-c", way, "-w", "500", "ident"}, other, &status);
      EXPECT_EQ(status, 1);
      const std::string said = "this tool's name prefix is \"" + other + "\", but a simulator runs under";
      EXPECT_NE(told.find(said), std::string::npos) << told;
      EXPECT_NE(told.find("\"" + sim.prefix() + "\""), std::string::npos) << told;
      EXPECT_EQ(run({"-p", sim.prefix(), "-c", way, "-w", kToolWait, "ident"}, other, &status).rfind("ident: 23,15", 0),
                0u);
    }
    EXPECT_EQ(NamesWith(other), 0) << "nothing of a prefix no simulator had";
    if (round == 1) break;
    EXPECT_GT(turnRecords(sim.prefix()), 0);
    kill(sim.pid(), SIGKILL);
    int status = 0;
    ASSERT_TRUE(WaitFor(sim.pid(), kPatience, &status));
    EXPECT_GT(turnRecords(sim.prefix()), 0) << "a killed simulator leaves its ways' records";
    ASSERT_TRUE(sim.start("simenv"));
    EXPECT_EQ(turnRecords(sim.prefix()), 0) << "the next start clears them";
  }
  sim.end();
  EXPECT_FALSE(std::filesystem::exists(host::IpcFolder())) << "the runtime folder goes with the last simulator";
}

// A tool waits on beyond its time-out (-w) only while the simulator says that it is starting:
// against a paused simulator, which takes a request but runs no cycle to answer it, the tool
// gives up after its time-out on every way.
TEST(PcTools, AToolWaitsOnlyItsTimeOutForAPausedSimulator) {
  const std::filesystem::path script = testenv::FreshFolder("pause") + "/pause.txt";
  std::ofstream(script) << "pause 1000000\n";
  Simulator sim;
  ASSERT_TRUE(sim.start("simpause", {"/inpfile=" + script.string()}));
  auto state = [&] {
    host::IpcFrame ask;
    ask.message = SIM_COM_GETSTATE;
    return host::IpcSendFull(sim.prefix() + SIM_COM_MAIN_NAME, ask, nullptr, 1000);
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
  while (state() != SIM_COM_STATE_PAUSED && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(state(), SIM_COM_STATE_PAUSED);
  for (const char* way : {"share:Com10", "window:Mx74Main"}) {
    SCOPED_TRACE(way);
    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    const std::string said = RunForOutput(sim.tool({"-c", way, "-w", "500", "ident"}), kPatience, &status);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the start allowance is 15 s";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "ident: no answer within 500 ms\n");
  }
  sim.end();
}

// Two tools on two ways, both refused: one on the port share, and one on the main window whose
// request the simulator serves between the first tool's refusal and its question why (it
// serves its ways in turn, and the window's request waits when the share's answer goes out).
// Each tool says the reason of its own refusal.
TEST(PcTools, ToolsOnTwoWaysEachSayTheReasonOfTheirOwnRefusal) {
  Simulator sim;
  ASSERT_TRUE(sim.start("simreason"));
  auto waitFor = [](auto done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    return done();
  };
  // Both requests wait at the simulator, stopped a moment, before it serves either.
  kill(sim.pid(), SIGSTOP);
  Beside share(sim.tool({"-c", "share:Com10", "-w", kToolWait, "read", "999", "01"}));
  const auto shareTurns = sim.turns(SimComChannelName("Share", false, "Com", 10), PcWayTurns::kBesideShares);
  const bool shareIn = waitFor([&] {
    const PcWayTurns::Look l = shareTurns->look();
    return l.holder == static_cast<uint32_t>(share.pid()) && l.out && !l.sending;
  });
  Beside window(sim.tool({"-c", "window:Mx74Main", "-w", kToolWait, "read", "100", "9A", "10"}));
  const auto windowTurns = sim.turns(SIM_COM_MAIN_NAME, PcWayTurns::kBesideEndpoints);
  const bool windowIn = waitFor([&] { return windowTurns->look().holder == static_cast<uint32_t>(window.pid()); });
  kill(sim.pid(), SIGCONT);
  ASSERT_TRUE(shareIn && windowIn);
  EXPECT_EQ(share.finish(), 1);
  EXPECT_EQ(share.output(), "read 999 01: refused: no such block 999 ('j', 106)\n");
  EXPECT_EQ(window.finish(), 1);
  EXPECT_EQ(window.output(), "read 100 9A 10: refused: unknown code or id ('i', 105)\n");
  sim.end();
}

// Twenty tools write and read back values of their own on one way (each its own parameter, so
// that an answer meant for another tool shows); one of them is killed with its request out,
// one is stopped in its turn until all the others are done. Each read gives what the tool
// wrote last, or what it tried to write last when that write was to be sent again.
TEST(PcTools, TwentyToolsOnOneWayWithOneStoppedAndOneKilledGetTheirOwnAnswersOrARetry) {
  constexpr int kTools = 20, kPairs = 15;
  const std::filesystem::path script = testenv::FreshFolder("turbo") + "/turbo.txt";
  std::ofstream(script) << "turbo\n";  // Turbo speed (the script's line asks for " turbo " on the command line)
  Simulator sim;
  ASSERT_TRUE(sim.start("simtwenty", {"/inpfile=" + script.string(), "turbo"}));
  // Float k of the demo's program data block 102: codes 01..09, 11..19, 21, 22 (a code ending
  // in 0 reads the block's data). What they hold before the tools write them.
  auto code = [](int k) {
    char c[4];
    std::snprintf(c, sizeof c, "%02X", 0x10 * ((k - 1) / 9) + (k - 1) % 9 + 1);
    return std::string(c);
  };
  std::vector<std::string> reads = {"-c", "share:Com10", "-w", kToolWait};
  for (int k = 1; k <= kTools; ++k) reads.insert(reads.end(), {"read", "102", code(k), "10"});
  std::vector<double> before;
  std::istringstream was(RunForOutput(sim.tool(reads), kPatience));
  for (std::string line; std::getline(was, line);) before.push_back(std::strtod(AnswerOf(line).c_str(), nullptr));
  ASSERT_EQ(before.size(), static_cast<size_t>(kTools));
  auto tool = [&](int k) {
    std::vector<std::string> args = {"-c", "share:Com10", "-w", kToolWait};
    for (int i = 1; i <= kPairs; ++i) {
      const std::string value = std::to_string(1000 * k + i);
      args.insert(args.end(), {"write", "102", code(k), "10", value, "read", "102", code(k), "10"});
    }
    return std::make_unique<Beside>(sim.tool(args));
  };
  const auto turns = sim.turns(SimComChannelName("Share", false, "Com", 10), PcWayTurns::kBesideShares);
  // While the simulator takes no request, the second tool is killed with its request out and
  // the first, which takes the turn after it, is stopped with its own request out; then the
  // others come, and the simulator goes on.
  std::vector<std::unique_ptr<Beside>> tools;
  kill(sim.pid(), SIGSTOP);
  tools.push_back(nullptr);
  tools.push_back(tool(2));
  Beside& killed = *tools[1];
  const bool caught = StopInItsTurn(*turns, killed.pid(), true);
  kill(killed.pid(), SIGKILL);
  killed.finish();
  tools[0] = tool(1);
  Beside& stopped = *tools[0];
  const bool held = caught && StopInItsTurn(*turns, stopped.pid(), true);
  for (int k = 3; k <= kTools; ++k) tools.push_back(tool(k));
  kill(sim.pid(), SIGCONT);
  ASSERT_TRUE(caught) << "the second tool was never seen with its request out";
  ASSERT_TRUE(held) << "the first tool was never seen in its turn";
  for (size_t t = 2; t < tools.size(); ++t)
    EXPECT_EQ(tools[t]->finish(), 0) << "tool " << t + 1 << ": " << tools[t]->output();
  kill(stopped.pid(), SIGCONT);
  stopped.finish();

  int answered = 0, again = 0;
  std::string firstAgain;
  for (size_t t = 0; t < tools.size(); ++t) {
    if (t == 1) continue;
    SCOPED_TRACE("tool " + std::to_string(t + 1));
    const std::vector<std::string> lines = tools[t]->lines();
    EXPECT_EQ(lines.size(), 2u * kPairs) << "a line for each request";
    std::set<double> expected = {before[t]};  // what a read may give
    for (size_t l = 0; l < lines.size(); ++l) {
      const std::string answer = AnswerOf(lines[l]);
      const double written = 1000.0 * static_cast<double>(t + 1) + static_cast<double>(l / 2 + 1);
      if (answer.find(kRetry) != std::string::npos) {
        if (again++ == 0) firstAgain = "tool " + std::to_string(t + 1) + ": " + lines[l];
        if (l % 2 == 0) expected.insert(written);  // the write may have been served
        continue;
      }
      ++answered;
      if (l % 2 == 0) {
        EXPECT_EQ(answer, "done") << lines[l];
        expected = {written};
      } else {
        const double read = std::strtod(answer.c_str(), nullptr);
        EXPECT_EQ(expected.count(read), 1u) << lines[l];
        expected = {read};
      }
    }
  }
  std::printf("twenty tools: %d answers, %d to be sent again (%s)\n", answered, again, firstAgain.c_str());
  sim.end();
}

// A download of a new engineering with a polling tool beside it, and with a tool that was
// stopped in its turn before the download began and goes on only after it. The download is
// done; the poller's reads of block 100 are answered by the engineering before (its
// controller) or after the download (no such block), refused while the download is in, or
// meet the restart and are to be sent again, never answered with another tool's answer (the
// new engineering's blocks 200 and 201 answer "1,..."); the stopped tool is told to send again
// or answered as the poller. Nothing runs afterwards.
TEST(PcTools, ADownloadBesideAPollerAndAStoppedToolIsDoneAndEveryAnswerIsRightOrARetry) {
  const DownloadFiles files("download");
  const std::string &script = files.script, &description = files.description;
  const std::vector<std::string> poll = {"-c", "share:Com10", "-w", kToolWait, "read", "100", "B3", "1"};
  // The controller's outputs, a refusal of the device (no block 100 after the download; no
  // block data while the download is in), or a retry.
  auto right = [](const std::string& answer) {
    return answer.rfind("90,8,", 0) == 0 || answer.rfind("refused: ", 0) == 0 ||
           answer.find(kRetry) != std::string::npos;
  };
  struct Case {
    const char* name;
    bool stoppedTool;
  } cases[] = {{"simdlpoll", false}, {"simdlheld", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stoppedTool ? "a poller and a stopped tool" : "a poller");
    Simulator sim;
    ASSERT_TRUE(sim.start(c.name, {"/inpfile=" + script, "turbo"}));
    std::unique_ptr<Beside> stopped;
    if (c.stoppedTool) {
      // Stopped with its request out, which the simulator (stopped a moment) has not taken.
      std::vector<std::string> many = {"-c", "share:Com10", "-w", kToolWait};
      for (int i = 0; i < 20; ++i) many.insert(many.end(), poll.begin() + 4, poll.end());
      kill(sim.pid(), SIGSTOP);
      stopped = std::make_unique<Beside>(sim.tool(many));
      const auto turns = sim.turns(SimComChannelName("Share", false, "Com", 10), PcWayTurns::kBesideShares);
      const bool held = StopInItsTurn(*turns, stopped->pid(), true);
      kill(sim.pid(), SIGCONT);
      ASSERT_TRUE(held) << "never seen in its turn";
    }

    Beside download(sim.tool({"-c", "share:Com10", "-w", "5000", "download", description}));
    int during = 0, after = 0;  // polls answered while the download ran; refusals of block 100 after it
    std::vector<std::string> answers, wrong;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3 * kPatience);
    while ((!download.ended() || after < 3) && std::chrono::steady_clock::now() < end) {
      const std::string line = RunForOutput(sim.tool(poll), kPatience);
      const std::string answer = AnswerOf(line.substr(0, line.find('\n')));
      answers.push_back(answer.substr(0, 40));
      during += !download.ended();
      after += download.ended() && answer == "refused: no such block 100 ('j', 106)";
      if (!right(answer)) wrong.push_back(line);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the poller's pace
    }
    EXPECT_EQ(download.finish(), 0);
    EXPECT_EQ(download.output(), "download " + description + ": done\n");
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, the first: " << wrong.front();
    EXPECT_GT(during, 0);
    EXPECT_EQ(after, 3);
    std::printf("poller: %d answers while the download ran, %zu in all:", during, answers.size());
    for (const std::string& a : answers) std::printf(" [%s]", a.c_str());
    std::printf("\n");
    if (stopped) {
      kill(stopped->pid(), SIGCONT);
      stopped->finish();
      const std::vector<std::string> said = stopped->lines();
      EXPECT_EQ(said.size(), 20u) << stopped->output();
      for (const std::string& line : said) EXPECT_TRUE(right(AnswerOf(line))) << line;
    }

    // The program runs again in the process that was started; it ends as a user ends it.
    EXPECT_EQ(RestartedProgram(SIM74_2_PROGRAM, sim.prefix(), kPatience), std::vector<pid_t>{sim.pid()});
    sim.end();
  }
}

// A tool that polls every 50 ms beside a download, each request a pctool of its own (as a
// script or a trend viewer starts them): every request is answered, by the device before the
// download, while it is in (the values stand) or after the restart. A request that meets the
// restart, its ways gone or going, waits for them to come back as for a starting device; none
// is told that no simulator runs or to send it again.
TEST(PcTools, APollerBesideADownloadsRestartHasEveryRequestAnswered) {
  const DownloadFiles files("dlrestart");
  for (const char* way : {"share:Com10", "window:Mx74Main"}) {
    SCOPED_TRACE(way);
    Simulator sim;
    ASSERT_TRUE(sim.start("simdlrestart", {"/inpfile=" + files.script, "turbo"}));
    Beside download(sim.tool({"-c", way, "-w", kDownloadWait, "download", files.description}));
    // A value of the controller X, or a refusal of the device (no block 100 after the download).
    auto answered = [](const std::string& answer) {
      return (!answer.empty() && answer.find_first_not_of("-.0123456789") == std::string::npos) ||
             answer.rfind("refused: ", 0) == 0;
    };
    int polls = 0, after = 0;  // requests asked; refusals of block 100 after the download
    std::vector<std::string> unanswered;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3 * kPatience);
    while ((!download.ended() || after < 3) && std::chrono::steady_clock::now() < end) {
      const std::string line = RunForOutput(sim.tool({"-c", way, "-w", kToolWait, "read", "100", "04"}), kPatience);
      const std::string answer = AnswerOf(line.substr(0, line.find('\n')));
      ++polls;
      after += download.ended() && answer == "refused: no such block 100 ('j', 106)";
      if (!answered(answer)) unanswered.push_back(line);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(download.finish(), 0);
    EXPECT_EQ(download.output(), "download " + files.description + ": done\n");
    EXPECT_EQ(after, 3);
    EXPECT_TRUE(unanswered.empty()) << unanswered.size() << " of " << polls << " not answered, the first: "
                                    << unanswered.front();
    EXPECT_EQ(RestartedProgram(SIM74_2_PROGRAM, sim.prefix(), kPatience), std::vector<pid_t>{sim.pid()});
    sim.end();
  }
}

// A download with other tools asking all through the restart: from the download's last frames
// on, a tool starts a read every 50 ms, each waiting its turn on the same way (and the device's
// start, as tools do) for its time-out of 2 s. The check after the download waits for its turn
// and for the restarting device as the other tools do, and the download is reported done.
TEST(PcTools, ADownloadWhileOtherToolsAskThroughTheRestartIsDone) {
  const DownloadFiles files("dlasked");
  const std::string &folder = files.folder, &script = files.script, &description = files.description;
  for (const char* way : {"share:Com10", "window:Mx74Main"}) {
    SCOPED_TRACE(way);
    Simulator sim;
    ASSERT_TRUE(sim.start("simdlasked", {"/inpfile=" + script, "turbo"}));
    const std::string progress = folder + "/progress.txt", said = folder + "/said.txt";
    const int err = ::open(progress.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t download = Spawn(sim.tool({"-c", way, "-w", "5000", "download", description}), {}, out, err);
    ::close(err);
    ::close(out);
    ASSERT_GT(download, 0);
    auto read = [](const std::string& file) {
      std::ifstream in(file);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    };
    // The last tenth of the frames has begun (the progress comes every tenth).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3 * kPatience);
    while (read(progress).find("download: 495 of 550 frames") == std::string::npos &&
           waitpid(download, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int status = 0, asked = 0;
    std::vector<pid_t> readers;
    while (waitpid(download, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end && asked < 1200) {
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      readers.push_back(Spawn(sim.tool({"-c", way, "-w", "2000", "read", "100", "04"}), {}, null, null));
      ::close(null);
      ++asked;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (waitpid(download, &status, WNOHANG) == 0) {
      ASSERT_TRUE(WaitFor(download, 3 * kPatience, &status));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(said) << read(progress);
    EXPECT_EQ(read(said), "download " + description + ": done\n");
    EXPECT_GT(asked, 20) << "tools asked through the restart";
    for (const pid_t r : readers) WaitFor(r, kPatience, &status);
    sim.end();
  }
}

// A download among tools that poll the way every 50 ms from before it begins to after it ends
// (a trend viewer and scripts beside it). The download waits for its turn behind the tools
// that asked before each of its frames, never behind one that asked after: between two of its
// turns, each poller has at most one or two (a poller asks once at a time; a record of the
// holders sampled every half millisecond can miss turns, never add any). It is done.
TEST(PcTools, ADownloadAmongToolsThatPollFromBeforeItGetsItsTurnsInOrderAndIsDone) {
  constexpr int kPollers = 3;
  const DownloadFiles files("dlpolled");
  const std::string &script = files.script, &description = files.description;
  for (const char* way : {"share:Com10", "window:Mx74Main"}) {
    SCOPED_TRACE(way);
    Simulator sim;
    ASSERT_TRUE(sim.start("simdlpolled", {"/inpfile=" + script, "turbo"}));
    const bool share = std::string(way).rfind("share:", 0) == 0;
    const auto turns = share ? sim.turns(SimComChannelName("Share", false, "Com", 10), PcWayTurns::kBesideShares)
                             : sim.turns(SIM_COM_MAIN_NAME, PcWayTurns::kBesideEndpoints);
    std::atomic<bool> polling{true};
    std::atomic<int> polled{0};
    std::vector<std::thread> pollers;
    for (int p = 0; p < kPollers; ++p) {
      pollers.emplace_back([&] {
        while (polling) {
          RunForOutput(sim.tool({"-c", way, "-w", "2000", "read", "100", "04"}), kPatience);
          ++polled;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      });
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
    while (polled < 2 * kPollers && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto began = std::chrono::steady_clock::now();
    Beside download(sim.tool({"-c", way, "-w", kDownloadWait, "download", description}));
    // The holders one after another (the same holder twice in a row: turns of its own).
    std::vector<uint32_t> holders;
    while (!download.ended() && std::chrono::steady_clock::now() < end) {
      const uint32_t holder = turns->look().holder;
      if (holder != 0 && (holders.empty() || holders.back() != holder)) holders.push_back(holder);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const int polledDuring = polled;
    polling = false;
    for (std::thread& t : pollers) t.join();
    EXPECT_EQ(download.finish(), 0) << download.output();
    EXPECT_EQ(download.output(), "download " + description + ": done\n");
    // The longest run of other tools' turns between two of the download's.
    const uint32_t own = static_cast<uint32_t>(download.pid());
    size_t longest = 0, run = 0, downloads = 0;
    bool seen = false;
    for (const uint32_t h : holders) {
      if (h == own) {
        if (seen) longest = std::max(longest, run);
        seen = true;
        run = 0;
        ++downloads;
      } else {
        ++run;
      }
    }
    EXPECT_LE(longest, static_cast<size_t>(2 * kPollers)) << "other tools' turns in a row while the download waited";
    std::printf("%s: download %.1f s, %zu turns of it seen, at most %zu others between two, %d polls\n", way,
                seconds, downloads, longest, polledDuring);
    EXPECT_EQ(RestartedProgram(SIM74_2_PROGRAM, sim.prefix(), kPatience), std::vector<pid_t>{sim.pid()});
    sim.end();
  }
}

}  // namespace
#endif
