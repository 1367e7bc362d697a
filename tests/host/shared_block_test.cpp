// Named shared-memory blocks: ownership, stale names left by dead processes, removal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/named_event.h"
#include "host/process.h"
#include "host/shared_block.h"
#include "support/child_process.h"

namespace {

class SharedBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { host::SetSharedNamePrefix("simtest" + std::to_string(getpid()) + "."); }
};

TEST_F(SharedBlockTest, ALiveNameCannotBeCreatedTwice) {
  std::string err;
  auto a = host::SharedBlock::Create("Blk", 8192, 4096, &err);
  ASSERT_TRUE(a) << err;
  EXPECT_EQ(a->mappedBytes(), 4096u);
  std::memcpy(a->data(), "hello", 6);
  EXPECT_TRUE(host::SharedBlock::InUse("Blk"));
  EXPECT_FALSE(host::SharedBlock::Create("Blk", 8192, 0, &err));
  EXPECT_NE(err.find("in use"), std::string::npos);
  // Another user opens the live block instead of making a new one.
  auto b = host::SharedBlock::OpenOrCreate("Blk", 8192, 4096, &err);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->owner());
  EXPECT_STREQ(static_cast<const char*>(b->data()), "hello");
  b.reset();
  EXPECT_TRUE(host::SharedBlock::InUse("Blk"));
  a.reset();
  EXPECT_FALSE(host::SharedBlock::InUse("Blk"));
}

TEST_F(SharedBlockTest, NameOfADeadOwnerIsStaleAndReused) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string err;
    auto b = host::SharedBlock::Create("Stale", 4096, 0, &err);
    bool made = b != nullptr;
    (void)b.release();             // ends without removing the name, as a crash would
    _exit(made ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(host::SharedBlock::InUse("Stale"));
  std::string err;
  auto again = host::SharedBlock::Create("Stale", 4096, 0, &err);
  EXPECT_TRUE(again) << err;
}

TEST_F(SharedBlockTest, AnotherProcessOpensABlockByItsFullName) {
  std::string err;
  auto a = host::SharedBlock::Create("Full", 5000, 0, &err);
  ASSERT_TRUE(a) << err;
  EXPECT_EQ(a->fullName(), host::SharedNamePrefix() + "Full");
  std::memcpy(a->data(), "record", 7);
  const std::string full = a->fullName();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    host::SetSharedNamePrefix("");  // a started program knows only the name it was given
    auto b = host::SharedBlock::OpenFull(full, nullptr);
    bool ok = b && !b->owner() && b->mappedBytes() >= 5000 &&
              std::strcmp(static_cast<const char*>(b->data()), "record") == 0 && b->fullName() == full;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(host::SharedBlock::OpenFull(host::SharedNamePrefix() + "NoSuch", &err));
  EXPECT_FALSE(host::SharedBlock::OpenFull("a/b", &err));
  EXPECT_FALSE(host::SharedBlock::OpenFull("", &err));
  a.reset();
  EXPECT_FALSE(host::SharedBlock::OpenFull(full, &err));
}

// Both ways of opening a live block map what they promise and refuse the same blocks with the
// same reasons: OpenFull all of the maker's bytes, OpenOrCreate what it asks for.
TEST_F(SharedBlockTest, BothOpensMapWhatTheyPromiseAndRefuseWithTheirReason) {
  std::string err;
  auto made = host::SharedBlock::Create("Live", 5000, 0, &err);
  ASSERT_TRUE(made) << err;
  const std::string full = made->fullName();
  using Open = std::function<std::unique_ptr<host::SharedBlock>(std::string*)>;
  struct Case {
    const char* what;
    Open open;
    mode_t mode;           // the block's mode meanwhile
    size_t mapped;         // 0: refused ...
    std::string reason;    // ... with this reason
  };
  const std::string path = "/" + full;
  const Case cases[] = {
      {"by its full name", [&](std::string* e) { return host::SharedBlock::OpenFull(full, e); }, 0600, 8192, ""},
      {"by its name, as much as asked",
       [&](std::string* e) { return host::SharedBlock::OpenOrCreate("Live", 8192, 3000, e); }, 0600, 3000, ""},
      {"by its name, more than it has",
       [&](std::string* e) { return host::SharedBlock::OpenOrCreate("Live", 20000, 0, e); }, 0600, 0,
       "shared block \"" + path + "\" is smaller than expected"},
      {"by its full name, open to others", [&](std::string* e) { return host::SharedBlock::OpenFull(full, e); },
       0644, 0, "shared block \"" + path + "\" is open to other users (mode 0644)"},
      {"by its name, open to others",
       [&](std::string* e) { return host::SharedBlock::OpenOrCreate("Live", 4096, 0, e); }, 0640, 0,
       "shared block \"" + path + "\" is open to other users (mode 0640)"},
      {"a name with a slash", [&](std::string* e) { return host::SharedBlock::OpenFull("a/b", e); }, 0600, 0,
       "no shared block \"/a/b\""},
      {"no such name", [&](std::string* e) { return host::SharedBlock::OpenFull(full + "x", e); }, 0600, 0,
       "no shared block \"" + path + "x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = shm_open(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, c.mode), 0);
    std::string reason;
    auto opened = c.open(&reason);
    ASSERT_EQ(fchmod(fd, 0600), 0);
    close(fd);
    EXPECT_EQ(opened ? opened->mappedBytes() : 0, c.mapped);
    EXPECT_EQ(reason, c.reason);
    if (opened) {
      EXPECT_FALSE(opened->owner());
      EXPECT_EQ(opened->fullName(), full);
    }
  }
}

// A block opened by another process stays current while its creator keeps the name, and not
// once the creator removed it (a new block may stand under the name by then) or died.
TEST_F(SharedBlockTest, AnOpenedBlockIsCurrentOnlyWhileItsCreatorKeepsItsName) {
  std::string err;
  auto made = host::SharedBlock::Create("Current", 4096, 0, &err);
  ASSERT_TRUE(made) << err;
  auto opened = host::SharedBlock::OpenFull(made->fullName(), &err);
  ASSERT_TRUE(opened) << err;
  EXPECT_TRUE(opened->current());
  EXPECT_NE(opened->identity(), 0u);
  made.reset();
  EXPECT_FALSE(opened->current()) << "removed";
  auto anew = host::SharedBlock::Create("Current", 4096, 0, &err);
  ASSERT_TRUE(anew) << err;
  EXPECT_FALSE(opened->current()) << "another block under the name";
  EXPECT_NE(opened->identity(), anew->identity());
  anew.reset();

  // A creator that dies (without removing the name) once the block was opened.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    auto b = host::SharedBlock::Create("Died", 4096, 0, nullptr);
    const char c = b ? '1' : '0';
    (void)b.release();
    char ignored;
    const bool told = write(ready[1], &c, 1) == 1 && read(go[0], &ignored, 1) == 0;
    _exit(told ? 0 : 1);
  }
  close(go[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  auto ofDead = host::SharedBlock::OpenFull(host::SharedNamePrefix() + "Died", &err);
  ASSERT_TRUE(ofDead) << err;
  EXPECT_TRUE(ofDead->current());
  close(go[1]);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_FALSE(ofDead->current()) << "its creator has died";
  EXPECT_FALSE(host::SharedBlock::InUse("Died"));  // the stale name goes
}

// What a start that died while making its block leaves (killed, or ended by a file-size limit
// at the sizing): an object without the owner record, empty or short of its size. Nobody
// holds its making lock, so it is taken over like a block of a dead owner; one whose maker
// still holds the lock is being made and stays.
TEST_F(SharedBlockTest, AnEmptyOrCutShortBlockOfADeadStartIsTakenOver) {
  const struct {
    const char* name;
    off_t size;
  } leftovers[] = {
      {"Empty", 0},           // killed at the sizing
      {"Short", 100},         // shorter than the owner page
      {"NoOwner", 3 * 4096},  // sized, killed before the owner record
  };
  auto leave = [](const std::string& name, off_t size) {
    const int fd = shm_open(("/" + host::SharedNamePrefix() + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    const bool made = fd >= 0 && ftruncate(fd, size) == 0;
    if (fd >= 0) close(fd);
    return made;
  };
  auto exists = [](const std::string& name) {
    const int fd = shm_open(("/" + host::SharedNamePrefix() + name).c_str(), O_RDONLY, 0);
    if (fd >= 0) close(fd);
    return fd >= 0;
  };
  for (const auto& l : leftovers) {
    SCOPED_TRACE(l.name);
    ASSERT_TRUE(leave(l.name, l.size));
    EXPECT_FALSE(host::SharedBlock::InUse(l.name));
    EXPECT_FALSE(exists(l.name)) << "removed";
    ASSERT_TRUE(leave(l.name, l.size));
    std::string err;
    auto b = host::SharedBlock::Create(l.name, 4096, 0, &err);
    EXPECT_TRUE(b) << err;
  }

  // Being made: the maker holds the lock on its open block.
  ASSERT_TRUE(leave("Making", 0));
  const int maker = shm_open(("/" + host::SharedNamePrefix() + "Making").c_str(), O_RDWR, 0);
  ASSERT_GE(maker, 0);
  ASSERT_EQ(flock(maker, LOCK_EX), 0);
  EXPECT_TRUE(host::SharedBlock::InUse("Making"));
  EXPECT_FALSE(host::SharedBlock::Create("Making", 4096, 0, nullptr));
  EXPECT_TRUE(exists("Making"));
  close(maker);  // the maker died: the lock went with it
  EXPECT_FALSE(host::SharedBlock::InUse("Making"));
  EXPECT_FALSE(exists("Making"));
}

// A simulator killed while the program that started it has not yet reaped it (an IDE or a test
// harness that waits later) is a zombie: it has ended and holds nothing. Its blocks are stale
// like those of any dead owner, so that the next start takes the names over instead of
// running without its PC-tool channel ("shared block ... is in use").
TEST_F(SharedBlockTest, TheBlockOfAnOwnerThatEndedButIsNotYetReapedIsStale) {
  ChildProcess child([](ChildProcess&) {
    std::string err;
    auto b = host::SharedBlock::Create("Zombie", 4096, 0, &err);
    const bool made = b != nullptr;
    (void)b.release();  // killed: the name stays
    return made ? 0 : 1;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.endedNotReaped());
  EXPECT_FALSE(host::SharedBlock::InUse("Zombie")) << "an owner that has ended holds its block no more";
  std::string err;
  auto again = host::SharedBlock::Create("Zombie", 4096, 0, &err);
  EXPECT_TRUE(again) << err;
  EXPECT_EQ(child.wait(), 0);
  again.reset();
  EXPECT_FALSE(host::SharedBlock::InUse("Zombie"));  // reaped now: nothing of it is left
}

// Writes `pid` as the maker's id into the owner page of the block of that name (its last page,
// the id in its second word), as a maker of that id would have left it.
bool NameMaker(const std::string& name, pid_t pid) {
  const int fd = shm_open(("/" + host::SharedNamePrefix() + name).c_str(), O_RDWR, 0);
  struct stat st {};
  const uint32_t id = static_cast<uint32_t>(pid);
  const bool named = fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 4096 &&
                     pwrite(fd, &id, sizeof id, st.st_size - 4096 + 4) == static_cast<ssize_t>(sizeof id);
  if (fd >= 0) close(fd);
  return named;
}

// A block, or an event, is held by its maker for as long as the maker has it open, not by
// whatever process has the id in its owner page: a maker killed whose id another program has
// now, and a maker that runs another program in its place (a restart: the same process, the
// same id and start, its blocks closed by the exec), leave a stale name, which the next maker
// takes over. A maker that is only stopped holds its names still.
TEST_F(SharedBlockTest, ANameIsHeldByItsMakerNotByWhateverProcessHasItsId) {
  enum How { kIdGivenAgain, kRunsAnotherProgram, kStopped };
  const struct Case {
    const char* what;
    How how;
    bool held;
  } cases[] = {
      {"killed, its id another program's now", kIdGivenAgain, false},
      {"running another program in its place", kRunsAnotherProgram, false},
      {"stopped", kStopped, true},
  };
  int n = 0;
  for (const bool event : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(event ? "an event, " : "a block, ") + c.what);
      const std::string name = "Held" + std::to_string(n++);
      // Made by the program the maker runs in its place, once it runs.
      const std::string ran = std::filesystem::temp_directory_path() / (host::SharedNamePrefix() + name);
      ChildProcess maker([&](ChildProcess& m) {
        std::unique_ptr<host::SharedBlock> block;
        std::unique_ptr<host::NamedEvent> ev;
        if (event)
          ev = host::NamedEvent::Create(name, nullptr);
        else
          block = host::SharedBlock::Create(name, 4096, 0, nullptr);
        if (!block && !ev) return 1;
        (void)block.release();  // killed, or replaced by another program: nothing is removed
        (void)ev.release();
        m.say("made");
        if (c.how == kRunsAnotherProgram) host::ReplaceProcess({"sh", "-c", "echo > '" + ran + "'; exec sleep 60"});
        if (c.how == kStopped) raise(SIGSTOP);
        return c.how == kRunsAnotherProgram ? 1 : 0;
      });
      ASSERT_TRUE(maker.waitUntil([&] { return maker.saidLine("made"); }, {}) && maker.saidLine("made"));
      pid_t other = 0;
      if (c.how == kIdGivenAgain) {
        ASSERT_EQ(maker.wait(), 0);
        other = host::StartProcess({"sleep", "60"});
        ASSERT_GT(other, 0);
        ASSERT_TRUE(NameMaker(event ? name + ".owner" : name, other));
      } else if (c.how == kRunsAnotherProgram) {
        ASSERT_TRUE(maker.waitUntil([&] { return std::filesystem::exists(ran); }, {}));
        std::filesystem::remove(ran);
      } else {
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(maker.pid()), &info, WSTOPPED | WNOWAIT), 0);
      }
      EXPECT_EQ(event ? host::NamedEvent::InUse(name) : host::SharedBlock::InUse(name), c.held);
      std::string err;
      std::unique_ptr<host::SharedBlock> block;
      std::unique_ptr<host::NamedEvent> ev;
      if (event)
        ev = host::NamedEvent::Create(name, &err);
      else
        block = host::SharedBlock::Create(name, 4096, 0, &err);
      EXPECT_EQ(block || ev, !c.held) << err;
      block.reset();
      ev.reset();
      if (other > 0) {
        kill(other, SIGKILL);
        host::WaitProcess(other, 60000);
      }
      if (c.how != kIdGivenAgain) {
        kill(maker.pid(), SIGKILL);
        maker.wait();
      }
      // What a killed maker left goes.
      EXPECT_FALSE(event ? host::NamedEvent::InUse(name) : host::SharedBlock::InUse(name));
    }
  }
}

// A program that names its blocks by its process id ("<prefix>pctool<pid>.GuiLCDMap") has
// what its killed runs left removed at its next start: the stale blocks of the names given,
// and nothing else: neither a live run's, nor other names below a dead run's, nor names that
// only begin alike.
TEST_F(SharedBlockTest, TheStaleBlocksOfARunsNamesGoAndEveryOtherNameStays) {
  struct Name {
    std::string name;
    bool live;   // made by this process, else by a run that was killed
    bool stays;
  };
  ChildProcess run([](ChildProcess& c) {
    const std::string id = std::to_string(getpid());
    for (const std::string& name : {"Run" + id + ".GuiLCDMap", "Run" + id + ".GuiLCDMap_3", "Run" + id + ".GuiGlobalMap",
                                    "Run" + id + ".Other", "Run" + id + ".GuiLCDMapX", "Runs" + id + ".GuiLCDMap",
                                    "Run" + id + "x.GuiLCDMap"}) {
      auto b = host::SharedBlock::Create(name, 4096, 0, nullptr);
      if (!b) return 1;
      (void)b.release();  // killed: the names stay
    }
    c.say(id);
    return 0;
  });
  ASSERT_EQ(run.wait(), 0);
  const std::string id = run.said().substr(0, run.said().find('\n'));
  const std::vector<Name> names = {
      {"Run" + id + ".GuiLCDMap", false, false},    {"Run" + id + ".GuiLCDMap_3", false, false},
      {"Run" + id + ".GuiGlobalMap", false, false}, {"Run" + id + ".Other", false, true},
      {"Run" + id + ".GuiLCDMapX", false, true},    {"Runs" + id + ".GuiLCDMap", false, true},
      {"Run" + id + "x.GuiLCDMap", false, true},
      {"Run" + std::to_string(getpid()) + ".GuiLCDMap", true, true},
  };
  std::string err;
  auto live = host::SharedBlock::Create(names.back().name, 4096, 0, &err);
  ASSERT_TRUE(live) << err;
  host::SharedBlock::RemoveStaleOfRuns(host::SharedNamePrefix() + "Run", {"GuiLCDMap", "GuiGlobalMap"});
  for (const Name& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(std::filesystem::exists("/dev/shm/" + host::SharedNamePrefix() + n.name), n.stays);
    if (!n.live) host::SharedBlock::InUse(n.name);  // removes what stayed of the killed run
  }
  live.reset();
}

}  // namespace
