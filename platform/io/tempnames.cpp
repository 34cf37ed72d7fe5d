/*
 * Makes and recognises temporary names, removes them on a terminating signal, and clears out those
 * left by processes that ended without doing so. A save's name goes into a fixed table of slots,
 * which the signal handler walks without locks or allocation; the first registration installs that
 * handler. RemoveLeftovers relies on the name's form and on the file lock to tell a leftover from
 * a file in use. The turn functions are a separate, per-thread counted lock that callers take and
 * give back in pairs.
 */
#include "io/tempnames.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include "io/scopeguard.h"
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
TTempSlot gTempSlots[kTempSlots];
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kCleanedSignals)];

// Only async-signal-safe calls: unlinkat, sigaction, raise.
void removeTemporaries(int sig, siginfo_t *info, void *context) {
  const int saved = errno;
  for (auto &slot : gTempSlots) {
    // The acquire pairs with the release store in RegisterTempName: once the descriptor is seen,
    // the whole name is too.
    const int fd = slot.dirFd.load(std::memory_order_acquire);
    if (fd >= 0)
      ::unlinkat(fd, slot.name, 0);
  }
  for (std::size_t k = 0; k < std::size(kCleanedSignals); ++k) {
    if (kCleanedSignals[k] != sig)
      continue;
    const struct sigaction &prev = gPrevious[k];
    // After the removal the signal goes on to whatever handled it before, so an earlier handler
    // still runs.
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
  // The interrupted code may be about to read errno, which the calls above can change.
  errno = saved;
}

void installCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t k = 0; k < std::size(kCleanedSignals); ++k) {
      struct sigaction old {};
      if (::sigaction(kCleanedSignals[k], nullptr, &old) != 0)
        continue;
      // Saved before the new handler goes in, because a signal may arrive right after that and the
      // handler reads this entry.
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

// Only these saves name files so.
constexpr std::string_view kTag = ".tessellon-";
constexpr std::size_t kSuffix = 6;

// Whose turn it is to hold a temporary's name, and how many it holds.
std::mutex gTurnLock;
std::condition_variable gTurnFree;
std::thread::id gTurnHolder;
int gTurns = 0;

std::string randomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand gen(std::random_device{}() ^
                                    static_cast<std::uint32_t>(::getpid()));
  std::string s(kSuffix, 'x');
  for (char &c : s)
    c = kChars[gen() % (sizeof kChars - 1)];
  return s;
}

} // namespace

std::string TempName(const std::string &target, std::size_t nameMax) {
  // The tag and suffix take 17 bytes, so a nameMax of 255 leaves 238 for the target. The min keeps
  // the subtraction from wrapping when nameMax is under 17.
  const std::size_t room = nameMax - std::min(nameMax, kTag.size() + kSuffix);
  std::string name(CutUtf8(target, room));
  name += kTag;
  name += randomSuffix();
  return name;
}

bool IsTempName(std::string_view name) {
  if (name.size() < kTag.size() + kSuffix)
    return false;
  const std::string_view suffix = name.substr(name.size() - kSuffix);
  // In "icon.ico.tessellon-aB3xY9", 25 bytes long, the suffix starts at 19 and the tag at 8.
  return name.substr(name.size() - kSuffix - kTag.size(), kTag.size()) == kTag &&
         std::all_of(suffix.begin(), suffix.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the open file,
// not the process, so a second open of the same file is refused even within one process.
bool LockTemp(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void RemoveLeftovers(int dirFd) {
  // The listing gets a descriptor of its own because closedir closes it; dirFd stays open for the
  // caller.
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0)
    return;
  DIR *dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  const ScopeGuard closeDir([dir] { ::closedir(dir); });
  while (const dirent *entry = ::readdir(dir)) {
    // Some file systems report no type, so DT_UNKNOWN passes here and fstat decides below.
    if (!IsTempName(entry->d_name) || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
      continue;
    const int fd =
        ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
      continue;
    // Held by its maker, the lock is refused; taken, it keeps another
    // cleaner off while the name is looked at and removed.
    struct stat held {
    }, named{};
    // The name may have been given to another file since the open, so it is removed only while it
    // still has the device and inode of the file locked here.
    if (LockTemp(fd) && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
}

std::size_t NameMaxOf(int dirFd) {
  const long max = ::fpathconf(dirFd, _PC_NAME_MAX);
  // fpathconf gives -1 on failure or when there is no limit. The cap at NAME_MAX keeps names made
  // to this length within a slot's array.
  return max > 0 ? std::min<std::size_t>(static_cast<std::size_t>(max), NAME_MAX) : NAME_MAX;
}

void TakeTempTurn() {
  std::unique_lock<std::mutex> held(gTurnLock);
  const std::thread::id me = std::this_thread::get_id();
  // A thread that holds the turn passes at once and only raises the count, so two takes need two
  // gives before another thread gets in.
  gTurnFree.wait(held, [me] { return gTurns == 0 || gTurnHolder == me; });
  gTurnHolder = me;
  ++gTurns;
}

void GiveTempTurn() {
  {
    const std::lock_guard<std::mutex> held(gTurnLock);
    if (--gTurns != 0)
      return;
    gTurnHolder = {};
  }
  // One wake-up is enough, since every waiter waits for the count to reach 0 and only one can take
  // the turn.
  gTurnFree.notify_one();
}

int RegisterTempName(int dirFd, const std::string &name) {
  installCleanup();
  for (int i = 0; i < static_cast<int>(std::size(gTempSlots)); ++i) {
    bool expected = false;
    // The exchange lets just one thread win a free slot. The name is then copied before dirFd is
    // stored; it must fit NAME_MAX, and dirFd must stay open while registered, because the handler
    // uses it.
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
  // Withdrawn from the handler before the slot is freed. The other way round, a new owner could
  // publish its name and have it wiped by this -1.
  gTempSlots[slot].dirFd.store(-1, std::memory_order_release);
  gTempSlots[slot].busy.store(false, std::memory_order_release);
  slot = -1;
}

} // namespace tn
