// The running program under real conditions: a notice on the screen stops neither the device
// nor the PC tools, instances of one user ending together keep their settings, and nothing
// the program started outlives it, however it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/ini_file.h"
#include "host/ipc.h"
#include "host/program_guard.h"
#include "shell/shell_texts.h"
#include "support/file_size_limit.h"
#include "support/program_runs.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until `done` holds; the time only bounds a hang.
template <class Done>
bool Eventually(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The processes that run with this entry in their environment (the program of a test's name
// prefix, and everything it started).
std::vector<pid_t> RunningWith(const std::string& entry) { return host::ProcessesMarked(entry); }

// A download from a PC tool into the program on a screen whose settings folder cannot take
// the restart project: the notice that says so stays open, nobody closes it, and meanwhile
// the device runs the downloaded engineering and answers every way of the PC tools. The
// download is reported done, the notice's text is in "SimError.log" already, and a signal
// ends the program cleanly with the notice still open.
TEST(OnAScreen, ANoticeStopsNeitherTheDeviceNorThePcTools) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const ScopedXvfb xvfb;
  ASSERT_TRUE(xvfb.up()) << "Xvfb did not start";
  const std::string& display = xvfb.display();

  const std::string prefix = "simnote" + std::to_string(getpid()) + ".";
  const fs::path cfg = testenv::FreshFolder("simnote"), run = cfg / "run";
  const fs::path folder = cfg / "Orvant Tools/SIM_MX74-2";
  fs::create_directories(run);
  const std::string script = (cfg / "turbo.txt").string(), description = (cfg / "download.eng").string();
  std::ofstream(script) << "turbo\n";
  std::ofstream(description) << "run 2\nblock 200 ABSV group 1\n  float 1 2.5\n";
  const pid_t sim = Spawn({SIM74_2_PROGRAM, "/inpfile=" + script, "turbo", "/english"},
                          {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + cfg.string(),
                           "SIM74_2_NAME_PREFIX=" + prefix},
                          -1, -1, run.string());
  ASSERT_GT(sim, 0);
  const fs::path restart = folder / ("Restart." + std::to_string(sim) + ".sdg");
  fs::create_directories(restart);  // the restart project cannot be written
  ASSERT_TRUE(ChannelUp(prefix));
  auto tool = [&](const std::string& way, std::vector<std::string> request, int* status = nullptr) {
    std::vector<std::string> args = {PCTOOL_PROGRAM, "-p", prefix, "-c", way, "-w",
                                     request[0] == "download" ? kDownloadWait : kToolWait};
    args.insert(args.end(), request.begin(), request.end());
    return RunForOutput(args, 3 * kPatience, status);
  };

  int status = -1;
  EXPECT_EQ(tool("share:Com10", {"download", description}, &status), "download " + description + ": done\n");
  EXPECT_EQ(status, 0);
  // The device runs the downloaded engineering, whichever way a tool asks.
  for (const char* way : {"share:Com10", "window:Mx74Main"}) {
    SCOPED_TRACE(way);
    EXPECT_EQ(tool(way, {"read", "200", "01", "10"}), "read 200 01 10: 2.5\n");
  }
  // The notice is open (nobody closed it) and what it says is in the error log.
  if (OnPath("xdotool")) {
    const std::string shown = RunForOutput({"xdotool", "search", "--onlyvisible", "--name", "^Sim MX74-2$"}, kPatience,
                                           nullptr, {"DISPLAY=" + display});
    EXPECT_FALSE(shown.empty()) << "no notice on the screen";
  }
  const std::string logged = ReadAll(run / "SimError.log");
  EXPECT_NE(logged.find("The restart project could not be written"), std::string::npos) << logged;
  EXPECT_NE(logged.find(restart.string() + ": is a folder, not a file"), std::string::npos) << logged;

  kill(sim, SIGTERM);
  ASSERT_TRUE(WaitFor(sim, kPatience, &status));
  EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
  fs::remove_all(cfg);
}

// Five instances of one user, each started once the one before is up, ended by SIGTERM at
// the same moment: each writes its settings at its end, none of those writes fails, the file
// stays a whole settings file, and no temporary file is left beside it.
TEST(RunningProgram, InstancesEndingTogetherKeepTheirSettings) {
  constexpr int kInstances = 5;
  const std::string prefix = "siminst" + std::to_string(getpid()) + ".";
  const fs::path cfg = testenv::FreshFolder("siminst");
  const fs::path folder = cfg / "Orvant Tools/SIM_MX74-2";
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(),
                                        "SIM74_2_NAME_PREFIX=" + prefix};
  // Each instance's display memory is there once it has taken its signals.
  auto displays = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/dev/shm")) n += e.path().filename().string().rfind(prefix + "GuiLCDMap", 0) == 0;
    return n;
  };
  struct Instance {
    pid_t pid = -1;
    fs::path err;
  };
  std::vector<Instance> instances(kInstances);
  for (int i = 0; i < kInstances; ++i) {
    Instance& in = instances[static_cast<size_t>(i)];
    in.err = cfg / ("err" + std::to_string(i) + ".txt");
    const int fd = ::open(in.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    in.pid = Spawn({SIM74_2_PROGRAM, i % 2 ? "/english" : "/french"}, env, -1, fd);
    ::close(fd);
    ASSERT_GT(in.pid, 0);
    ASSERT_TRUE(Eventually([&] { return displays() == i + 1; })) << "instance " << i << " did not come up";
  }
  ASSERT_TRUE(Eventually([&] { return host::IniIsWellFormed((folder / "sim_mx74-2.ini").string()); }));
  for (const Instance& in : instances) kill(in.pid, SIGTERM);
  for (size_t i = 0; i < instances.size(); ++i) {
    SCOPED_TRACE(i);
    int status = 0;
    ASSERT_TRUE(WaitFor(instances[i].pid, kPatience, &status));
    EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
    const std::string said = ReadAll(instances[i].err);
    EXPECT_EQ(said.find("could not be written"), std::string::npos) << said;
  }
  const std::string ini = (folder / "sim_mx74-2.ini").string();
  EXPECT_TRUE(host::IniIsWellFormed(ini)) << ReadAll(ini);
  EXPECT_EQ(host::IniGetInt(ini, "Settings", "Valid", -1), 1);
  const long language = host::IniGetInt(ini, "Settings", "Language", -1);
  EXPECT_TRUE(language == 1 || language == 2) << "one instance's language: " << language;
  EXPECT_EQ(host::IniGetInt(ini, "Device", "ModulB4", -1), 41) << "the first start's keys are kept";
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  fs::remove_all(cfg);
}

// A second instance of the user, started with a name prefix of its own while the first has not
// yet marked its run (paused before its 100th cycle, so its Valid stays 0), meets a running
// instance, not a crashed one: the settings and the recent files stay as the first found them.
TEST(RunningProgram, ASecondInstanceUnderAnotherPrefixKeepsTheSettings) {
  const fs::path cfg = testenv::FreshFolder("simkeep"), folder = cfg / "Orvant Tools/SIM_MX74-2";
  const std::string ini = (folder / "sim_mx74-2.ini").string(), script = (cfg / "pause.txt").string();
  fs::create_directories(folder);
  std::ofstream(script) << "pause 1000000\n";
  const std::string recent = (cfg / "Plant.sdg").string();
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } keys[] = {{"Settings", "Valid", "1"},           {"Settings", "Language", "1"},
              {"Settings", "AutoLoad", "0"},        {"Settings", "LastFileName", ""},
              {"Settings", "WindowPos", "0,1,-1,-1,-1,-1,10,20,400,500"},
              {"Recent File List", "File1", recent.c_str()}};
  for (const auto& k : keys) ASSERT_TRUE(host::IniWriteString(ini, k.section, k.key, k.value));
  const std::string first = "simkeepA" + std::to_string(getpid()) + ".", second = "simkeepB" + std::to_string(getpid()) + ".";
  const pid_t a = Spawn({SIM74_2_PROGRAM, "/inpfile=" + script},
                        {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + first});
  ASSERT_GT(a, 0);
  ASSERT_TRUE(ChannelUp(first));
  ASSERT_EQ(host::IniGetInt(ini, "Settings", "Valid", -1), 0) << "the first is before its mark";
  const pid_t b = Spawn({SIM74_2_PROGRAM, "/french"},
                        {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + second});
  ASSERT_GT(b, 0);
  ASSERT_TRUE(ChannelUp(second));
  for (const auto& k : keys) {
    if (std::string(k.key) == "Valid") continue;
    EXPECT_EQ(host::IniGetString(ini, k.section, k.key, "<missing>"), k.value) << k.section << " " << k.key;
  }
  for (const pid_t pid : {a, b}) {
    int status = 0;
    kill(pid, SIGTERM);
    ASSERT_TRUE(WaitFor(pid, kPatience, &status));
    EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
  }
  EXPECT_EQ(NamesWith(first) + NamesWith(second), 0);
  fs::remove_all(cfg);
}

// The runtime folder of the endpoints ("sim74_2/") goes with the last instance of the user:
// an instance that ends while another runs leaves it (the other's endpoints are in it), the
// last one to end removes it.
TEST(RunningProgram, TheRuntimeFolderGoesWithTheLastInstance) {
  const fs::path cfg = testenv::FreshFolder("simfolder");
  const std::string folder = host::IpcFolder();
  ASSERT_FALSE(folder.empty());
  std::vector<std::pair<pid_t, std::string>> instances;
  for (const char* name : {"simfolderA", "simfolderB"}) {
    const std::string prefix = name + std::to_string(getpid()) + ".";
    const pid_t pid = Spawn({SIM74_2_PROGRAM, "/english"},
                            {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + prefix});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ChannelUp(prefix));
    instances.emplace_back(pid, prefix);
  }
  for (size_t i = 0; i < instances.size(); ++i) {
    int status = 0;
    kill(instances[i].first, SIGTERM);
    ASSERT_TRUE(WaitFor(instances[i].first, kPatience, &status));
    EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
    EXPECT_EQ(NamesWith(instances[i].second), 0);
    if (i + 1 < instances.size())
      EXPECT_TRUE(fs::is_directory(folder)) << "kept while another instance runs";
    else
      EXPECT_FALSE(fs::exists(folder)) << "removed with the last instance";
  }
  fs::remove_all(cfg);
}

// A script starts a shell that starts a program in a session of its own (setsid, so it has
// left the script program's process group), and the simulator ends: by SIGTERM as from the
// desktop, or by SIGKILL with no chance to act. Either way nothing it started runs on: the
// program, the shell, and the simulator's guard have all gone.
TEST(RunningProgram, NothingTheProgramStartedOutlivesIt) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    const std::string prefix = "simguard" + std::to_string(getpid()) + "." + std::to_string(sig) + ".";
    const fs::path cfg = testenv::FreshFolder("simguard");
    const std::string pidFile = (cfg / "detached.pid").string(), script = (cfg / "start.txt").string();
    std::ofstream(script) << "APPSTART /bin/sh -c \"setsid sh -c 'echo $$ > " << pidFile << ".part; mv " << pidFile
                          << ".part " << pidFile << "; exec sleep 999' & exec sleep 999\"\n";
    const pid_t sim = Spawn({SIM74_2_PROGRAM, "/inpfile=" + script},
                            {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(),
                             "SIM74_2_NAME_PREFIX=" + prefix});
    ASSERT_GT(sim, 0);
    ASSERT_TRUE(Eventually([&] { return fs::exists(pidFile); })) << "the script's program did not start";
    pid_t detached = 0;
    std::ifstream(pidFile) >> detached;
    ASSERT_GT(detached, 0);
    EXPECT_NE(getsid(detached), getsid(sim)) << "the program left the simulator's session";
    const std::string mine = "SIM74_2_NAME_PREFIX=" + prefix;
    auto started = RunningWith(mine);
    EXPECT_GE(started.size(), 4u) << "the simulator, its guard, the shell and its program";
    EXPECT_NE(std::find(started.begin(), started.end(), detached), started.end());

    kill(sim, sig);
    int status = 0;
    ASSERT_TRUE(WaitFor(sim, kPatience, &status));
    EXPECT_TRUE(Eventually([&] { return RunningWith(mine).empty(); }))
        << RunningWith(mine).size() << " processes run on; the detached one "
        << (kill(detached, 0) == 0 ? "too" : "has gone");
    if (sig == SIGKILL) testenv::RemoveSharedNames(prefix);  // the killed program could not
    fs::remove_all(cfg);
  }
}

// A recording ended by a signal: SIGTERM ends it normally and the file holds the whole
// recording; SIGKILL leaves the file as it was, and the part recorded so far beside it as
// "<file>.<process id>.tmp".
TEST(RunningProgram, ARecordingEndedBySignalIsWholeOrLeavesTheOldFile) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    const std::string prefix = "simrec" + std::to_string(getpid()) + "." + std::to_string(sig) + ".";
    const fs::path cfg = testenv::FreshFolder("simrec");
    const fs::path file = cfg / "rec.txt";
    const std::string old = ";;; the recording before\nkey 1000\n";
    std::ofstream(file) << old;
    const pid_t sim = Spawn({SIM74_2_PROGRAM, "/english", "/outfile=" + file.string()},
                            {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(),
                             "SIM74_2_NAME_PREFIX=" + prefix},
                            -1, -1, cfg.string());
    ASSERT_GT(sim, 0);
    const fs::path partial = file.string() + "." + std::to_string(sim) + ".tmp";
    ASSERT_TRUE(Eventually([&] { return ReadAll(partial).find(";;; EEPROM-Datei") != std::string::npos; }))
        << "the recording did not begin";
    EXPECT_EQ(ReadAll(file), old) << "kept while recording";
    kill(sim, sig);
    int status = 0;
    ASSERT_TRUE(WaitFor(sim, kPatience, &status));
    if (sig == SIGKILL) {
      testenv::RemoveSharedNames(prefix);  // the killed program could not
      EXPECT_EQ(ReadAll(file), old);
      EXPECT_EQ(ReadAll(partial).rfind(";;;\n;;; Dateiname", 0), 0u) << ReadAll(partial);
    } else {
      EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
      const std::string whole = ReadAll(file);
      EXPECT_EQ(whole.rfind(";;;\n;;; Dateiname", 0), 0u) << whole;
      const std::string end = "\neeprom dump\noutfile\n";
      EXPECT_EQ(whole.substr(whole.size() - std::min(whole.size(), end.size())), end) << whole;
      EXPECT_FALSE(fs::exists(partial));
    }
    fs::remove_all(cfg);
  }
}

// Started with a folder as the recording's target and a script that is not there: both are
// told at the start, each in a notice with the file and the reason that "SimError.log" holds
// while the program runs on (not when it ends), and the program runs without them.
TEST(RunningProgram, ARecordingItCannotMakeAndAScriptItCannotPlayAreToldAtTheStart) {
  const std::string prefix = "simtold" + std::to_string(getpid()) + ".";
  const fs::path cfg = testenv::FreshFolder("simtold"), run = cfg / "run", target = cfg / "recordings";
  fs::create_directories(run);
  fs::create_directories(target);
  const fs::path missing = cfg / "missing.txt";
  const pid_t sim = Spawn({SIM74_2_PROGRAM, "/english", "/outfile=" + target.string(), "/inpfile=" + missing.string()},
                          {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + prefix},
                          -1, -1, run.string());
  ASSERT_GT(sim, 0);
  const std::string recording = "The recording could not be written and has stopped; the file keeps what it held "
                                "before.\n" + target.string() + ": is a folder, not a file";
  const std::string script = "The script cannot be played.\n" + missing.string() + ": No such file or directory";
  EXPECT_TRUE(Eventually([&] {
    const std::string logged = ReadAll(run / "SimError.log");
    return logged.find(recording) != std::string::npos && logged.find(script) != std::string::npos;
  })) << ReadAll(run / "SimError.log");
  EXPECT_EQ(waitpid(sim, nullptr, WNOHANG), 0) << "the program runs on";
  kill(sim, SIGTERM);
  int status = 0;
  ASSERT_TRUE(WaitFor(sim, kPatience, &status));
  EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(cfg)) beside.push_back(e.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"Orvant Tools", "recordings", "run"})) << "no part recorded beside it";
  EXPECT_TRUE(fs::is_empty(target));
  fs::remove_all(cfg);
}

// How often `part` stands in `text`.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// How often one of the three languages' versions of a shell text stands in `text`.
size_t CountText(const std::string& text, const char* SimTextSet::*which) {
  size_t n = 0;
  for (int language = 0; language < 3; ++language) n += Count(text, SimUtf8(SimTextsOf(language).*which));
  return n;
}

// Without a display the notices of a start go to the standard error output, each once: the
// reset of the settings after a run that did not end normally, and a settings file that
// cannot be written at the start (something that is no file stands at the temporary name of
// the program's writes: the shell that starts it makes that folder, then becomes the program
// under its own process id), with the one of its end.
TEST(RunningProgram, EachNoticeStandsOnceOnTheStandardErrorOutput) {
  const struct Case {
    const char* what;
    bool unwritable;
    std::vector<std::pair<const char* SimTextSet::*, size_t>> said;
  } cases[] = {
      {"a reset of the settings", false, {{&SimTextSet::settingsReset, 1}, {&SimTextSet::settingsUnwritable, 0}}},
      {"settings that cannot be written",
       true,
       {{&SimTextSet::settingsUnwritable, 1}, {&SimTextSet::settingsUnwrittenAtExit, 1}, {&SimTextSet::settingsReset, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prefix = "simonce" + std::to_string(getpid()) + ".";
    const fs::path cfg = testenv::FreshFolder("simonce"), err = cfg / "err.txt", run = cfg / "run";
    const fs::path folder = cfg / "Orvant Tools/SIM_MX74-2";
    const std::string ini = (folder / "sim_mx74-2.ini").string();
    fs::create_directories(folder);
    fs::create_directories(run);
    ASSERT_TRUE(host::IniWriteString(ini, "Settings", "Valid", c.unwritable ? "1" : "0"));
    ASSERT_TRUE(host::IniWriteString(ini, "Settings", "LastFileName", ""));
    if (!c.unwritable) {
      ASSERT_TRUE(host::IniWriteString(ini, "Recent File List", "File1", "/p/Plant.sdg"));
    }
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string blocker = c.unwritable ? "mkdir \"$1.$$.tmp\" && " : "";
    const pid_t sim = Spawn({"sh", "-c", blocker + "exec \"$0\" /english", SIM74_2_PROGRAM, ini},
                            {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + prefix},
                            -1, fd, run.string());
    ::close(fd);
    ASSERT_GT(sim, 0);
    ASSERT_TRUE(ChannelUp(prefix));
    kill(sim, SIGTERM);
    int status = 0;
    ASSERT_TRUE(WaitFor(sim, kPatience, &status));
    EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
    const std::string said = ReadAll(err);
    for (const auto& [text, times] : c.said) EXPECT_EQ(CountText(said, text), times) << said;
    if (!c.unwritable) {
      EXPECT_EQ(Count(said, ini + ".reset\n"), 1u) << said;
    }
    EXPECT_EQ(NamesWith(prefix), 0);
    fs::remove_all(cfg);
  }
}

// A user's program killed in its first seconds (before its 100th cycle) four times in a row:
// the first start after it keeps the user's settings and recent files beside the settings
// file and resets them; the starts after the later kills find only what a start writes and
// keep nothing new. One file is left, holding what the user had, and the last start's notice
// names it.
TEST(RunningProgram, EarlyKillsInARowKeepTheUsersSettingsOnce) {
  const std::string prefix = "simkills" + std::to_string(getpid()) + ".";
  const fs::path cfg = testenv::FreshFolder("simkills"), run = cfg / "run";
  const fs::path folder = cfg / "Orvant Tools/SIM_MX74-2";
  const std::string ini = (folder / "sim_mx74-2.ini").string();
  fs::create_directories(folder);
  fs::create_directories(run);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } users[] = {{"Settings", "Valid", "1"},     {"Settings", "AutoLoad", "0"},
               {"Settings", "Language", "2"},  {"Settings", "WindowPos", "0,1,-1,-1,-1,-1,40,30,620,560"},
               {"Recent File List", "File1", "/p/Plant.sdg"}};
  for (const auto& u : users) ASSERT_TRUE(host::IniWriteString(ini, u.section, u.key, u.value));
  std::string said;
  for (int start = 1; start <= 5; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const fs::path err = cfg / "err.txt";
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const pid_t sim = Spawn({SIM74_2_PROGRAM}, {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(),
                                                "SIM74_2_NAME_PREFIX=" + prefix},
                            -1, fd, run.string());
    ::close(fd);
    ASSERT_GT(sim, 0);
    ASSERT_TRUE(ChannelUp(prefix));
    kill(sim, SIGKILL);
    int status = 0;
    ASSERT_TRUE(WaitFor(sim, kPatience, &status));
    testenv::RemoveSharedNames(prefix);  // the killed program could not
    said = ReadAll(err);
    EXPECT_EQ(CountText(said, &SimTextSet::settingsReset), start == 1 ? 0u : 1u) << said;
  }
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".ini.reset") != std::string::npos) kept.push_back(e.path());
  ASSERT_EQ(kept, std::vector<std::string>{ini + ".reset"});
  for (const auto& u : users) {
    if (std::string(u.key) == "Valid") continue;  // the mark is no setting
    EXPECT_EQ(host::IniGetString(kept[0], u.section, u.key, ""), u.value) << u.key;
  }
  EXPECT_EQ(Count(said, "\n" + ini + ".reset\n"), 1u) << "the last start names it: " << said;
  fs::remove_all(cfg);
}

// From its start the program offers its way by the device address only under the device's
// address: watched from the moment it is started until that way is there, no name of an
// address 0 ("Adr00") ever stands beside the port's way.
TEST(RunningProgram, TheWayByAddressComesOnlyUnderTheDevicesAddress) {
  const std::string prefix = "simadr" + std::to_string(getpid()) + ".";
  const fs::path cfg = testenv::FreshFolder("simadr");
  auto names = [&] {
    std::string seen;
    std::error_code ec;
    for (const std::string& dir : {std::string("/dev/shm"), host::IpcFolder()})
      for (const auto& e : fs::directory_iterator(dir, ec))
        if (const std::string n = e.path().filename().string(); n.rfind(prefix, 0) == 0) seen += n + "\n";
    return seen;
  };
  const pid_t sim = Spawn({SIM74_2_PROGRAM, "/english"},
                          {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + prefix});
  ASSERT_GT(sim, 0);
  std::string withAdr00;
  const bool up = Eventually([&] {
    const std::string seen = names();
    if (seen.find("Adr00") != std::string::npos) withAdr00 = seen;
    return seen.find(prefix + "Class::SimComRequest.Adr01\n") != std::string::npos;
  });
  EXPECT_TRUE(up) << names();
  EXPECT_EQ(withAdr00, "");
  kill(sim, SIGTERM);
  int status = 0;
  ASSERT_TRUE(WaitFor(sim, kPatience, &status));
  EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
  EXPECT_EQ(NamesWith(prefix), 0);
  fs::remove_all(cfg);
}

// The start-up time the program reports counts from its own start, not from that of the
// process it was started in: a shell that waits two seconds and then becomes the program (as
// `./dev start` becomes it after its build) does not add its two seconds.
TEST(RunningProgram, TheStartUpTimeCountsFromTheProgramsOwnStart) {
  const std::string prefix = "simstart" + std::to_string(getpid()) + ".";
  const fs::path cfg = testenv::FreshFolder("simstart"), err = cfg / "err.txt";
  const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const auto spawned = std::chrono::steady_clock::now();
  const pid_t sim = Spawn({"sh", "-c", "sleep 2; exec \"$0\" /english", SIM74_2_PROGRAM},
                          {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + prefix},
                          -1, fd, cfg.string());
  ::close(fd);
  ASSERT_GT(sim, 0);
  const std::string line = "Window shown ";
  ASSERT_TRUE(Eventually([&] { return ReadAll(err).find(" ms after the start of the") != std::string::npos; }))
      << ReadAll(err);
  const double since = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - spawned).count();
  const std::string said = ReadAll(err);
  const size_t at = said.find(line);
  ASSERT_NE(at, std::string::npos) << said;
  const double reported = std::atof(said.c_str() + at + line.size());
  EXPECT_LT(reported, since - 1900) << "reported " << reported << " ms, " << since << " ms after the shell's start";
  kill(sim, SIGTERM);
  int status = 0;
  ASSERT_TRUE(WaitFor(sim, kPatience, &status));
  EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
  fs::remove_all(cfg);
}

// A recording onto a disk that fills up (a 64 KiB file system of its own, mounted in a mount
// namespace of the program's own): the notice names the file and the reason, once, in
// "SimError.log" too; the recording stops, the file keeps its old contents, nothing is left
// beside it, and the program runs on and ends normally.
TEST(RunningProgram, ARecordingOntoAFullDiskKeepsTheOldFileAndSaysWhy) {
  const fs::path cfg = testenv::FreshFolder("simfull"), disk = cfg / "disk";
  fs::create_directories(disk);
  // Mounting needs a mount namespace: as root, or in a user namespace where the system allows
  // one. A machine that allows neither has the recorder's failed write tested in-process
  // (ScriptRecorder.AWriteThatFailsStopsTheRecordingWithOneNoticeAndKeepsTheOldFile).
  std::vector<std::string> unshare;
  for (const std::vector<std::string>& way : {std::vector<std::string>{"unshare", "-m"}, {"unshare", "-r", "-m"}}) {
    std::vector<std::string> probe = way;
    probe.insert(probe.end(), {"sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", disk.string()});
    int status = -1;
    if (OnPath("unshare") && WaitFor(Spawn(probe, {}), kPatience, &status) && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
      unshare = way;
      break;
    }
  }
  if (unshare.empty()) GTEST_SKIP() << "no tmpfs can be mounted here (neither unshare -m nor unshare -r -m works)";

  const std::string prefix = "simfull" + std::to_string(getpid()) + ".";
  const fs::path run = cfg / "run", script = cfg / "notes.txt";
  fs::create_directories(run);
  {
    std::ofstream out(script);
    out << "loop\n";
    for (int i = 0; i < 30; ++i) out << "note " << i << ' ' << std::string(70, 'n') << '\n';
    out << "wait 1\nendloop\n";
  }
  const fs::path file = disk / "rec.txt";
  std::vector<std::string> args = unshare;
  args.insert(args.end(), {"sh", "-c",
                           "mount -t tmpfs -o size=64k tmpfs \"$0\" && printf 'the old recording\\n' > \"$0/rec.txt\" && "
                           "head -c 40000 /dev/zero > \"$0/filler\" && exec \"$@\"",
                           disk.string(), SIM74_2_PROGRAM, "/english", "/inpfile=" + script.string(),
                           "/outfile=" + file.string()});
  const pid_t sim = Spawn(args,
                          {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + prefix},
                          -1, -1, run.string());
  ASSERT_GT(sim, 0);
  const std::string said = "The recording could not be written and has stopped; the file keeps what it held before.\n" +
                           file.string() + ": No space left on device";
  ASSERT_TRUE(Eventually([&] { return ReadAll(run / "SimError.log").find(said) != std::string::npos; }))
      << ReadAll(run / "SimError.log");
  // The program's own view of the disk (its mount namespace).
  const fs::path seen = "/proc/" + std::to_string(sim) + "/root" + disk.string();
  EXPECT_EQ(ReadAll(seen / "rec.txt"), "the old recording\n");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(seen)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"filler", "rec.txt"}));
  kill(sim, SIGTERM);
  int status = 0;
  ASSERT_TRUE(WaitFor(sim, kPatience, &status));
  EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
  const std::string logged = ReadAll(run / "SimError.log");
  EXPECT_EQ(logged.find(said), logged.rfind(said)) << "said once:\n" << logged;
  fs::remove_all(cfg);
}

// Two instances of one user (one settings folder, two name prefixes), each with an engineering
// of its own downloaded by a PC tool at the same moment: both downloads are done, and after
// their restarts each instance runs the engineering sent to it; no restart file is left.
TEST(RunningProgram, TwoInstancesDownloadedAtOnceEachRunTheirOwn) {
  const fs::path cfg = testenv::FreshFolder("simtwo"), folder = cfg / "Orvant Tools/SIM_MX74-2";
  const std::string script = (cfg / "turbo.txt").string();
  std::ofstream(script) << "turbo\n";  // the downloads run at Turbo speed
  struct Instance {
    Instance(std::string p, std::string v) : prefix(std::move(p)), value(std::move(v)) {}
    std::string prefix, value, description, downloaded, read;
    pid_t pid = -1;
    int toolStatus = -1;
  };
  Instance instances[2] = {{"simtwoA" + std::to_string(getpid()) + ".", "2.5"},
                           {"simtwoB" + std::to_string(getpid()) + ".", "7.5"}};
  for (Instance& in : instances) {
    in.description = (cfg / (in.prefix + "eng")).string();
    std::ofstream(in.description) << "run 2\nblock 200 ABSV group 1\n  float 1 " << in.value << "\n";
    in.pid = Spawn({SIM74_2_PROGRAM, "/inpfile=" + script, "turbo"},
                   {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + in.prefix});
    ASSERT_GT(in.pid, 0);
  }
  for (Instance& in : instances) ASSERT_TRUE(ChannelUp(in.prefix));
  std::vector<std::thread> tools;
  for (Instance& in : instances)
    tools.emplace_back([&in] {
      in.downloaded = RunForOutput(
          {PCTOOL_PROGRAM, "-p", in.prefix, "-c", "share:Com10", "-w", kDownloadWait, "download", in.description},
          3 * kPatience, &in.toolStatus);
    });
  for (std::thread& t : tools) t.join();
  for (Instance& in : instances) {
    SCOPED_TRACE(in.prefix);
    EXPECT_EQ(in.downloaded, "download " + in.description + ": done\n");
    EXPECT_EQ(in.toolStatus, 0);
    ASSERT_TRUE(ChannelUp(in.prefix));
    const std::string want = "read 200 01 10: " + in.value + "\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
    do {
      in.read = RunForOutput({PCTOOL_PROGRAM, "-p", in.prefix, "-c", "share:Com10", "-w", kToolWait, "read", "200", "01", "10"},
                             kPatience);
    } while (in.read != want && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(in.read, want) << "the instance runs the engineering sent to it";
  }
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_NE(e.path().filename().string().rfind("Restart", 0), 0u) << e.path();
  for (Instance& in : instances) kill(in.pid, SIGTERM);
  for (Instance& in : instances) {
    int status = 0;
    ASSERT_TRUE(WaitFor(in.pid, kPatience, &status));
    EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
    EXPECT_EQ(NamesWith(in.prefix), 0);
  }
  fs::remove_all(cfg);
}

// A name prefix that the shared names cannot carry (a "/" in it, or too long for the endpoints'
// socket paths) is refused at the start, by the simulator and by the PC tool alike, with a
// message that names the prefix and the rule; nothing is made under it.
// A start beyond the file-size limit (`ulimit -f`) cannot size its display's shared memory:
// it says which block and why, ends, and leaves no shared memory behind.
TEST(RunningProgram, AStartBeyondTheFileSizeLimitSaysWhyAndLeavesNoSharedMemory) {
  if (!testenv::kProgramsStartUnderAZeroFileSizeLimit) GTEST_SKIP() << testenv::kNoStartUnderAZeroFileSizeLimit;
  const fs::path cfg = testenv::FreshFolder("simfsize");
  const std::string prefix = "simfsize" + std::to_string(getpid()) + ".";
  int status = -2;
  // Its messages go to a pipe (the limit would keep them out of a file).
  const std::string said =
      RunForOutput({"sh", "-c", "ulimit -f 0 && exec \"$0\" \"$@\" 2>&1", SIM74_2_PROGRAM, "/english"}, kPatience,
                   &status,
                   {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(), "SIM74_2_NAME_PREFIX=" + prefix});
  EXPECT_EQ(status, 1) << "not ended by the limit's signal\n" << said;
  EXPECT_NE(said.find("cannot size shared block \"/" + prefix + "GuiLCDMap\": File too large\n"), std::string::npos)
      << said;
  EXPECT_NE(said.find("SIM74_2: the emulated display could not be set up\n"), std::string::npos) << said;
  EXPECT_EQ(NamesWith(prefix), 0);
  testenv::RemoveSharedNames(prefix);  // what a failed test left
  fs::remove_all(cfg);
}

TEST(RunningProgram, ANamePrefixTheNamesCannotCarryIsRefusedAtTheStart) {
  const fs::path cfg = testenv::FreshFolder("simprefix");
  const std::string base = "simprefix" + std::to_string(getpid());
  const size_t room = 107 - host::IpcFolder().size() - 1 - host::IPC_LONGEST_NAME;
  const struct Prefix {
    std::string text, rule, stem;  // stem: what a name made with it would begin with
  } prefixes[] = {
      {base + "/x.", "may not hold \"/\"", base},
      {base + std::string(room + 1 - base.size(), 'p'), "must fit a socket path", base},
  };
  const struct Program {
    const char* what;
    bool simulator;
    bool option;  // the prefix given with -p, else in SIM74_2_NAME_PREFIX
    int status;
  } programs[] = {{"SIM74_2", true, false, 1}, {"pctool -p", false, true, 2}, {"pctool", false, false, 2}};
  for (const Prefix& p : prefixes) {
    for (const Program& program : programs) {
      SCOPED_TRACE(std::string(program.what) + " " + p.text);
      std::vector<std::string> args = {SIM74_2_PROGRAM, "/english"};
      if (!program.simulator) {
        args = {PCTOOL_PROGRAM, "-c", "share:Com10", "-w", "2000", "ident"};
        if (program.option) args.insert(args.begin() + 1, {"-p", p.text});
      }
      const fs::path err = cfg / "err.txt";
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      const pid_t pid = Spawn(args,
                              {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(),
                               "SIM74_2_NAME_PREFIX=" + (program.option ? base + "." : p.text)},
                              -1, fd);
      ::close(fd);
      ASSERT_GT(pid, 0);
      int status = 0;
      ASSERT_TRUE(WaitFor(pid, kPatience, &status));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == program.status) << status;
      const std::string said = ReadAll(err);
      EXPECT_NE(said.find("the name prefix \"" + p.text + "\" cannot be used"), std::string::npos) << said;
      EXPECT_NE(said.find(p.rule), std::string::npos) << said;
      EXPECT_EQ(NamesWith(p.stem), 0);
    }
  }
  fs::remove_all(cfg);
}

// Something else than a folder under the runtime folder's name (a file "sim74_2" in
// $XDG_RUNTIME_DIR) leaves the simulator without its endpoints: the start says that the path is
// not a folder and that it is to be removed, and leaves the file as it is.
TEST(RunningProgram, AFileWhereTheRuntimeFolderBelongsIsNamedWithWhatToDo) {
  const std::string prefix = "simnotfolder" + std::to_string(getpid()) + ".";
  const fs::path cfg = testenv::FreshFolder("simnotfolder"), run = cfg / "run", file = run / "sim74_2";
  fs::create_directories(run);
  std::ofstream(file) << "not a folder\n";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = Spawn({SIM74_2_PROGRAM, "/english"},
                          {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + cfg.string(),
                           "XDG_RUNTIME_DIR=" + run.string(), "SIM74_2_NAME_PREFIX=" + prefix},
                          -1, out[1], cfg.string());
  ::close(out[1]);
  ASSERT_GT(pid, 0);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string said;
  const std::string says = "no place for the endpoint \"" + prefix + "Class::SimComRequest.Com10\": \"" +
                           file.string() + "\" is not a folder: remove it";
  EXPECT_TRUE(Eventually([&] {
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    return said.find(says) != std::string::npos;
  })) << said;
  kill(pid, SIGTERM);
  int status = 0;
  EXPECT_TRUE(WaitFor(pid, kPatience, &status));
  ::close(out[0]);
  EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << status;
  EXPECT_TRUE(fs::is_regular_file(file)) << "left as it is";
  EXPECT_EQ(NamesWith(prefix), 0);
  fs::remove_all(cfg);
}

#ifdef KURVAN_PROGRAM
// Every program that makes something in the runtime folder, or only looks there, leaves no
// empty "sim74_2/" behind when it ends, by itself or by a signal: a stand-alone trend viewer
// (its notification socket carries the name prefix of its environment, as its other names
// do), also one beyond a file-size limit that makes nothing, and a PC tool on either way
// that finds no simulator.
TEST(RunningProgram, AProgramThatLeavesTheRuntimeFolderEmptyRemovesIt) {
  const std::string prefix = "simtidy" + std::to_string(getpid()) + ".";
  const std::string folder = host::IpcFolder();
  ASSERT_FALSE(folder.empty());
  const std::string kurvan = KURVAN_PROGRAM;
  const struct Run {
    const char* what;
    std::vector<std::string> args;
    int signal;            // 0: it ends by itself
    std::string up;        // what it says once it is up, else its socket is there
  } runs[] = {
      {"Kurvan /test ended by SIGTERM", {kurvan, "/test"}, SIGTERM, ""},
      {"Kurvan /test ended by SIGINT", {kurvan, "/test"}, SIGINT, ""},
      {"Kurvan /test beyond a file-size limit, ended by SIGTERM",
       {"sh", "-c", "ulimit -f 0 && exec \"$0\" /test", kurvan}, SIGTERM, "the self-test trend cannot be made"},
      {"pctool on a share, no simulator", {PCTOOL_PROGRAM, "-c", "share:Com10", "-w", "200", "ident"}, 0, ""},
      {"pctool on a window, no simulator", {PCTOOL_PROGRAM, "-c", "window:Com10", "-w", "200", "ident"}, 0, ""},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    if (run.args[0] == "sh" && !testenv::kProgramsStartUnderAZeroFileSizeLimit) continue;  // under the limit
    host::IpcRemoveFolderIfEmpty();
    ASSERT_FALSE(fs::exists(folder)) << "before the program";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = Spawn(run.args, {"QT_QPA_PLATFORM=offscreen", "SIM74_2_NAME_PREFIX=" + prefix}, out[1], out[1]);
    ::close(out[1]);
    ASSERT_GT(pid, 0);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string said;
    const auto hear = [&] {
      char buf[256];
      for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    };
    if (run.signal != 0) {
      const std::string socket = folder + "/" + prefix + "kurvan." + std::to_string(pid);
      EXPECT_TRUE(Eventually([&] {
        hear();
        return run.up.empty() ? fs::exists(socket) : said.find(run.up) != std::string::npos;
      })) << said;
      kill(pid, run.signal);
    }
    int status = 0;
    EXPECT_TRUE(WaitFor(pid, kPatience, &status));
    hear();
    ::close(out[0]);
    EXPECT_TRUE(WIFEXITED(status)) << status << ": " << said;
    EXPECT_FALSE(fs::exists(folder)) << said;
    EXPECT_EQ(NamesWith(prefix), 0) << said;
  }
}
#endif

}  // namespace
