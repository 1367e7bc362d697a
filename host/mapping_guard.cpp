#include "host/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace host {

namespace {

// The guarded mappings, read by the signal handler (so without a lock): a place is taken by
// setting its start, which its size and mark were written before.
struct Guarded {
  std::atomic<uintptr_t> at{0};
  std::atomic<size_t> bytes{0};
  std::atomic<bool> cut{false};
};
constexpr size_t kGuarded = 64;
Guarded g_guarded[kGuarded];
std::atomic<bool> g_anyCut{false};  // whether any guarded mapping was ever cut: most never are
struct sigaction g_before {};
std::once_flag g_installed;

void OnBusError(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Guarded& g : g_guarded) {
    const uintptr_t begin = g.at.load();
    if (begin == 0 || at < begin || at - begin >= g.bytes.load()) continue;
    const int saved = errno;
    void* mine = mmap(reinterpret_cast<void*>(begin), g.bytes.load(), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    errno = saved;
    if (mine == MAP_FAILED) break;
    g.cut.store(true);
    g_anyCut.store(true);
    return;  // the touch is made again, in the new memory
  }
  // Not a guarded mapping's: the touch is made again and meets what was there before.
  if (g_before.sa_flags & SA_SIGINFO) {
    if (g_before.sa_sigaction) return g_before.sa_sigaction(sig, info, context);
  }
  sigaction(SIGBUS, &g_before, nullptr);
}

void Install() {
  struct sigaction sa {};
  sa.sa_sigaction = OnBusError;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(SIGBUS, &sa, &g_before);
}

Guarded* Find(const void* at) {
  for (Guarded& g : g_guarded)
    if (g.at.load() == reinterpret_cast<uintptr_t>(at)) return &g;
  return nullptr;
}

}  // namespace

bool GuardMapping(void* at, size_t bytes) {
  if (!at || bytes == 0) return false;
  std::call_once(g_installed, Install);
  for (Guarded& g : g_guarded) {
    uintptr_t free = 0;
    // Taken for a moment with an address no mapping has, then given its own.
    if (!g.at.compare_exchange_strong(free, UINTPTR_MAX)) continue;
    g.bytes.store(bytes);
    g.cut.store(false);
    g.at.store(reinterpret_cast<uintptr_t>(at));
    return true;
  }
  return false;
}

bool MappingCutShort(const void* at) {
  if (!g_anyCut.load(std::memory_order_relaxed)) return false;
  const Guarded* g = Find(at);
  return g && g->cut.load();
}

void UnguardMapping(const void* at) {
  if (Guarded* g = Find(at)) g->at.store(0);
}

}  // namespace host
