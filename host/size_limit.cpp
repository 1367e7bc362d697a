/*
 * Ignores SIGXFSZ for the whole process, so writes past the limit fail instead.
 */
#include "host/size_limit.h"

#include <signal.h>

namespace host {

void FailWritesBeyondSizeLimit() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace host
