// A shared mapping of a file that another program cuts short: guarded, the process lives on,
// reads zeros there and is told the mapping was cut; a mapping not guarded ends the process
// as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/mapping_guard.h"
#include "support/child_process.h"

namespace {

// A file of one page, mapped shared, its bytes 'A'.
struct MappedPage {
  MappedPage() {
    char name[] = "/tmp/simguardXXXXXX";
    fd = mkstemp(name);
    path = name;
    if (fd < 0 || ftruncate(fd, 4096) != 0) return;
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return;
    bytes = static_cast<volatile char*>(p);
    for (int i = 0; i < 4096; ++i) bytes[i] = 'A';
  }
  ~MappedPage() {
    if (bytes) munmap(const_cast<char*>(bytes), 4096);
    if (fd >= 0) close(fd);
    unlink(path.c_str());
  }
  int fd = -1;
  std::string path;
  volatile char* bytes = nullptr;
};

TEST(MappingGuard, AGuardedMappingCutShortReadsZerosAndSaysSo) {
  MappedPage cut, kept;
  ASSERT_TRUE(cut.bytes && kept.bytes);
  ASSERT_TRUE(host::GuardMapping(const_cast<char*>(cut.bytes), 4096));
  ASSERT_TRUE(host::GuardMapping(const_cast<char*>(kept.bytes), 4096));
  EXPECT_FALSE(host::MappingCutShort(const_cast<char*>(cut.bytes)));
  ASSERT_EQ(ftruncate(cut.fd, 0), 0);
  EXPECT_EQ(cut.bytes[100], 0) << "the page past the file's end reads as zeros";
  cut.bytes[100] = 'B';
  EXPECT_EQ(cut.bytes[100], 'B') << "and takes what is written";
  EXPECT_TRUE(host::MappingCutShort(const_cast<char*>(cut.bytes)));
  EXPECT_FALSE(host::MappingCutShort(const_cast<char*>(kept.bytes)));
  EXPECT_EQ(kept.bytes[100], 'A');
  host::UnguardMapping(const_cast<char*>(cut.bytes));
  host::UnguardMapping(const_cast<char*>(kept.bytes));

  // Not guarded (any more): the touch past the end ends the process, as it did (by the
  // signal, or by a sanitizer's report of it, which ends it with an exit code of its own).
  constexpr int kNoCut = 10, kReadOld = 11, kReadOther = 12;
  ChildProcess touch([&](ChildProcess&) {
    if (ftruncate(kept.fd, 0) != 0) return kNoCut;
    return kept.bytes[100] == 'A' ? kReadOld : kReadOther;
  });
  const int ended = touch.wait();
  EXPECT_TRUE(ended > 0 && ended != kNoCut && ended != kReadOld && ended != kReadOther)
      << "it lived on: " << ended;
}

}  // namespace
