// Programs started under a file-size limit of 0 (`ulimit -f 0`, as a quota that is used up),
// and a file-size limit on the test's own process.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include "support/sanitizer_build.h"

namespace testenv {

// Whether the programs of this build start at all under that limit. Those built with
// ThreadSanitizer do not: its runtime writes a file of its own before the program's main, and
// the limit's signal ends the program there, before the program can take such a write as the
// error it is. The tests of a program beyond the limit run in the other builds then.
inline constexpr bool kProgramsStartUnderAZeroFileSizeLimit = !kThreadSanitizerBuild;
inline constexpr const char* kNoStartUnderAZeroFileSizeLimit =
    "a ThreadSanitizer program is ended by the file-size limit before its main";

// A file-size limit on this process while the object lives (`prlimit --fsize` on a running
// program): a write beyond it fails with EFBIG, as one onto a full disk fails with ENOSPC,
// in place of the signal that would end the process, as the programs take it.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, handler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit before_{};
  void (*handler_)(int) = SIG_DFL;
  bool set_ = false;
};

}  // namespace testenv
