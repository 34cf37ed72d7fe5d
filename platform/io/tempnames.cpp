#include "io/tempnames.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <random>
#include <string_view>

#include "io/text.h"

namespace tn {

namespace {

// A slot is taken (busy) before its name is written and only then published
// through dirFd, which the handler reads: it never sees half a name.
struct TTempSlot {
  std::atomic<bool> busy{false};
  std::atomic<int> dirFd{-1};
  char name[NAME_MAX + 1]{};
};
// Enough for a folder's waiting batch and the file being written.
TTempSlot gTempSlots[128];
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kCleanedSignals)];

// Only async-signal-safe calls: unlinkat, sigaction, raise.
void removeTemporaries(int sig, siginfo_t *info, void *context) {
  const int saved = errno;
  for (auto &slot : gTempSlots) {
    const int fd = slot.dirFd.load(std::memory_order_acquire);
    if (fd >= 0)
      ::unlinkat(fd, slot.name, 0);
  }
  for (std::size_t k = 0; k < std::size(kCleanedSignals); ++k) {
    if (kCleanedSignals[k] != sig)
      continue;
    const struct sigaction &prev = gPrevious[k];
    if (prev.sa_flags & SA_SIGINFO) {
      prev.sa_sigaction(sig, info, context);
    } else if (prev.sa_handler == SIG_DFL) {
      // Dies of the signal as it would have, once the handler returns.
      ::sigaction(sig, &prev, nullptr);
      ::raise(sig);
    } else if (prev.sa_handler != SIG_IGN) {
      prev.sa_handler(sig);
    }
  }
  errno = saved;
}

void installCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t k = 0; k < std::size(kCleanedSignals); ++k) {
      struct sigaction old {};
      if (::sigaction(kCleanedSignals[k], nullptr, &old) != 0)
        continue;
      gPrevious[k] = old;
      // A signal the process ignores stays ignored.
      if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
        continue;
      struct sigaction act {};
      act.sa_sigaction = removeTemporaries;
      act.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&act.sa_mask);
      ::sigaction(kCleanedSignals[k], &act, nullptr);
    }
  });
}

std::string randomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand gen(std::random_device{}() ^
                                    static_cast<std::uint32_t>(::getpid()));
  std::string s(6, 'x');
  for (char &c : s)
    c = kChars[gen() % (sizeof kChars - 1)];
  return s;
}

} // namespace

std::string TempName(const std::string &target, std::size_t nameMax) {
  static constexpr std::string_view kTag = ".tmp-";
  const std::size_t room = nameMax - std::min(nameMax, kTag.size() + 6);
  std::string name(CutUtf8(target, room));
  name += kTag;
  name += randomSuffix();
  return name;
}

std::size_t NameMaxOf(int dirFd) {
  const long max = ::fpathconf(dirFd, _PC_NAME_MAX);
  return max > 0 ? std::min<std::size_t>(static_cast<std::size_t>(max), NAME_MAX) : NAME_MAX;
}

int RegisterTempName(int dirFd, const std::string &name) {
  installCleanup();
  for (int i = 0; i < static_cast<int>(std::size(gTempSlots)); ++i) {
    bool expected = false;
    if (gTempSlots[i].busy.compare_exchange_strong(expected, true)) {
      std::memcpy(gTempSlots[i].name, name.c_str(), name.size() + 1);
      gTempSlots[i].dirFd.store(dirFd, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void UnregisterTempName(int &slot) {
  if (slot < 0)
    return;
  gTempSlots[slot].dirFd.store(-1, std::memory_order_release);
  gTempSlots[slot].busy.store(false, std::memory_order_release);
  slot = -1;
}

} // namespace tn
