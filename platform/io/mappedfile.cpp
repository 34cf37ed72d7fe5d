#include "io/mappedfile.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "io/exceptions.h"
#include "io/streams.h"

namespace tn {

namespace {

// The mappings the SIGBUS handler may repair. The handler reads the table
// without locks; registration takes gTableLock. A file that finds the table
// full is read into memory instead of mapped.
constexpr std::size_t kMaxMappings = 16384;

struct Slot {
  std::atomic<std::uintptr_t> begin{0}; // 0: free
  std::atomic<std::size_t> length{0};   // whole pages
  std::atomic<bool> damaged{false};
  const TMappedFile *file = nullptr; // under gTableLock only
  int watch = -1;                    // its file's change watch, -1 for none; under gTableLock
};

// The handler may only touch what needs no lock.
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

Slot gSlots[kMaxMappings];
std::atomic<std::size_t> gSlotsUsed{0}; // high-water mark
// Slots marked damaged and not yet released: while none is, a check for
// damage needs no look at the table.
std::atomic<std::size_t> gDamaged{0};
std::mutex gTableLock;

// Changes to the files mapped, told by the kernel (inotify): a file cut
// inside a page, or written over, reads wrong without a fault. Under
// gTableLock. A file that gets no watch is looked at by its status instead.
int gChanges = -1; // -1: not made yet, or none can be
bool gChangesTried = false;
std::unordered_map<int, int> gWatchUsers; // watch -> slots that share it
std::size_t gUnwatched = 0;               // registered slots without a watch
struct sigaction gPrevious {};
std::uintptr_t gPageSize = 4096;
std::once_flag gInstalled;

std::function<void(const std::string &)> &mappedHook() {
  static std::function<void(const std::string &)> hook;
  return hook;
}

// Lock-free, for the handler too.
void markDamaged(Slot &slot) {
  if (!slot.damaged.exchange(true, std::memory_order_acq_rel))
    gDamaged.fetch_add(1, std::memory_order_release);
}

// Faults elsewhere go where they would have gone without this handler.
void forward(int sig, siginfo_t *info, void *context) {
  if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
    gPrevious.sa_sigaction(sig, info, context);
    return;
  }
  const bool sent = info->si_code <= 0; // by kill() or sigqueue(), not by a fault
  if (gPrevious.sa_handler == SIG_IGN && sent)
    return;
  if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(sig);
    return;
  }
  // Default action: a faulting access repeats once the handler returns, a
  // sent signal is sent again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  if (sent)
    ::raise(sig);
}

void onBusError(int sig, siginfo_t *info, void *context) {
  const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::size_t used = gSlotsUsed.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < used; ++i) {
    const std::uintptr_t begin = gSlots[i].begin.load(std::memory_order_acquire);
    const std::size_t length = gSlots[i].length.load(std::memory_order_acquire);
    if (begin == 0 || addr < begin || addr - begin >= length)
      continue;
    // The file lost everything past some point: zeros from the faulting
    // page to the end of the mapping.
    const std::uintptr_t page = addr & ~(gPageSize - 1);
    void *zeros = ::mmap(reinterpret_cast<void *>(page), begin + length - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED)
      break;
    markDamaged(gSlots[i]);
    return;
  }
  forward(sig, info, context);
}

void installHandler() {
  gPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction sa {};
  sa.sa_sigaction = onBusError;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGBUS, &sa, &gPrevious);
}

// A watch on the file open as fd: through its /proc entry, so that it is
// the file mapped whatever its name names by now. -1 when none can be had.
int watchFile(int fd) {
  if (!gChangesTried) {
    gChangesTried = true;
    gChanges = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  if (gChanges < 0)
    return -1;
  char path[32] = "/proc/self/fd/";
  const std::size_t at = std::strlen(path);
  *std::to_chars(path + at, path + sizeof path - 1, fd).ptr = '\0';
  return ::inotify_add_watch(gChanges, path, IN_MODIFY);
}

// Marks the slots of files changed since they were mapped, as the kernel
// told. Under gTableLock.
void readChanges(std::size_t used) {
  if (gChanges < 0)
    return;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(gChanges, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return; // EAGAIN: nothing more
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      at += sizeof event + event.len;
      for (std::size_t i = 0; i < used; ++i) {
        Slot &slot = gSlots[i];
        if (slot.file == nullptr)
          continue;
        if (event.mask & IN_Q_OVERFLOW) {
          // Changes went untold: every file is looked at by its status.
          if (slot.file->Changed())
            markDamaged(slot);
        } else if (slot.watch == event.wd) {
          if (event.mask & IN_MODIFY)
            markDamaged(slot);
          if (event.mask & IN_IGNORED) {
            // The file is gone (its last name removed): no more changes come.
            gWatchUsers.erase(slot.watch);
            slot.watch = -1;
            ++gUnwatched;
          }
        }
      }
    }
  }
}

// Marks the slots whose files changed: those without a watch, or all.
void lookAtFiles(std::size_t used, bool all) {
  if (!all && gUnwatched == 0)
    return;
  for (std::size_t i = 0; i < used; ++i) {
    Slot &slot = gSlots[i];
    if (slot.file != nullptr && (all || slot.watch < 0) && slot.file->Changed())
      markDamaged(slot);
  }
}

// ELoadError naming the first file marked damaged, if any. Under gTableLock.
void throwIfDamaged(std::size_t used) {
  if (gDamaged.load(std::memory_order_acquire) == 0)
    return;
  for (std::size_t i = 0; i < used; ++i)
    if (gSlots[i].file != nullptr && gSlots[i].damaged.load(std::memory_order_acquire))
      throw ELoadError(gSlots[i].file->FileName(), EReadError().what());
}

// What the kernel told and the marks, and the status of every file held
// or of those it tells nothing of; ELoadError naming the first damaged.
void checkHeld(bool everyFile) {
  const std::lock_guard<std::mutex> lock(gTableLock);
  const std::size_t used = gSlotsUsed.load(std::memory_order_acquire);
  readChanges(used);
  lookAtFiles(used, everyFile);
  throwIfDamaged(used);
}

int registerMapping(const TMappedFile *file, int fd, const void *data, std::size_t size) {
  std::call_once(gInstalled, installHandler);
  const std::lock_guard<std::mutex> lock(gTableLock);
  std::size_t used = gSlotsUsed.load(std::memory_order_relaxed);
  std::size_t i = 0;
  while (i < used && gSlots[i].begin.load(std::memory_order_relaxed) != 0)
    ++i;
  if (i == kMaxMappings)
    return -1;
  Slot &slot = gSlots[i];
  slot.file = file;
  slot.watch = watchFile(fd);
  if (slot.watch >= 0)
    ++gWatchUsers[slot.watch];
  else
    ++gUnwatched;
  slot.damaged.store(false, std::memory_order_relaxed);
  slot.length.store((size + gPageSize - 1) & ~(gPageSize - 1), std::memory_order_relaxed);
  slot.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
  if (i == used)
    gSlotsUsed.store(used + 1, std::memory_order_release);
  return static_cast<int>(i);
}

void unregisterMapping(int index) {
  const std::lock_guard<std::mutex> lock(gTableLock);
  Slot &slot = gSlots[index];
  if (slot.damaged.exchange(false, std::memory_order_acq_rel))
    gDamaged.fetch_sub(1, std::memory_order_release);
  if (slot.watch < 0) {
    --gUnwatched;
  } else if (auto it = gWatchUsers.find(slot.watch); it != gWatchUsers.end() && --it->second == 0) {
    gWatchUsers.erase(it);
    ::inotify_rm_watch(gChanges, slot.watch);
  }
  slot.watch = -1;
  slot.begin.store(0, std::memory_order_release);
  slot.length.store(0, std::memory_order_release);
  slot.file = nullptr;
}

} // namespace

TMappedFile::TMappedFile(const std::string &fileName) : FFileName(fileName) {
  struct stat st {};
  const int fd = OpenForReading(fileName, st);
  if (st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    FDevice = st.st_dev;
    FInode = st.st_ino;
    FModified = st.st_mtim;
    if (p != MAP_FAILED) {
      FSlot = registerMapping(this, fd, p, size);
      if (FSlot >= 0) {
        FMap = p;
        FData = static_cast<const std::uint8_t *>(p);
        FSize = size;
        // A change before the watch was set is told by the status.
        struct stat now {};
        if (::fstat(fd, &now) != 0 || now.st_size != st.st_size ||
            now.st_mtim.tv_sec != st.st_mtim.tv_sec || now.st_mtim.tv_nsec != st.st_mtim.tv_nsec) {
          const std::lock_guard<std::mutex> lock(gTableLock);
          markDamaged(gSlots[FSlot]);
        }
        ::close(fd);
        if (const auto &hook = mappedHook()) {
          try {
            hook(FFileName);
          } catch (...) {
            unregisterMapping(FSlot);
            ::munmap(p, size);
            throw;
          }
        }
        return;
      }
      ::munmap(p, size);
    }
  }
  ::close(fd);
  // Empty files and mapping failures fall back to reading.
  FFallback = ReadWholeFile(fileName);
  FData = FFallback.data();
  FSize = FFallback.size();
}

TMappedFile::TMappedFile(std::string fileName, TSharedBytes bytes)
    : FFileName(std::move(fileName)), FHeld(std::move(bytes)) {
  FData = FHeld.data();
  FSize = FHeld.size();
}

TMappedFile::~TMappedFile() {
  if (FMap) {
    unregisterMapping(FSlot);
    ::munmap(FMap, FSize);
  }
}

std::shared_ptr<const TMappedFile> TMappedFile::Open(const std::string &fileName) {
  return std::make_shared<const TMappedFile>(fileName);
}

std::shared_ptr<const TMappedFile> TMappedFile::FromBytes(std::string fileName,
                                                          TSharedBytes bytes) {
  return std::make_shared<const TMappedFile>(std::move(fileName), std::move(bytes));
}

bool TMappedFile::Damaged() const {
  if (FSlot < 0)
    return false;
  {
    const std::lock_guard<std::mutex> lock(gTableLock);
    readChanges(gSlotsUsed.load(std::memory_order_acquire));
  }
  if (gSlots[FSlot].damaged.load(std::memory_order_acquire))
    return true;
  return Changed();
}

bool TMappedFile::Changed() const {
  // Cut inside a page, or written over, the file reads wrong without a
  // fault. A file replaced under its name meanwhile leaves the one mapped
  // intact.
  struct stat st {};
  return ::stat(FFileName.c_str(), &st) == 0 && st.st_dev == FDevice && st.st_ino == FInode &&
         (static_cast<std::uint64_t>(st.st_size) < FSize || st.st_mtim.tv_sec != FModified.tv_sec ||
          st.st_mtim.tv_nsec != FModified.tv_nsec);
}

void TMappedFile::CheckIntact() const {
  if (Damaged())
    throw EReadError();
}

void TMappedFile::ForgetPages(std::span<const std::uint8_t> bytes) const {
  if (!FMap || bytes.empty())
    return;
  const auto base = reinterpret_cast<std::uintptr_t>(FMap);
  auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  auto end = begin + bytes.size();
  if (begin < base || end > base + FSize)
    return;
  begin = (begin + gPageSize - 1) & ~(gPageSize - 1);
  // The file's last page is the mapping's whether the file fills it or not.
  end = end == base + FSize ? (end + gPageSize - 1) & ~(gPageSize - 1) : end & ~(gPageSize - 1);
  if (end > begin)
    ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
}

void TMappedFile::SetMappedHook(std::function<void(const std::string &fileName)> hook) {
  mappedHook() = std::move(hook);
}

void CheckMappedFilesIntact() { checkHeld(false); }

void CheckMappedFilesUnchanged() { checkHeld(true); }

void StopWatchingMappedFiles() {
  const std::lock_guard<std::mutex> lock(gTableLock);
  for (const auto &[watch, users] : gWatchUsers)
    ::inotify_rm_watch(gChanges, watch);
  gWatchUsers.clear();
  // Files still held are looked at by their status from now on.
  const std::size_t used = gSlotsUsed.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < used; ++i) {
    Slot &slot = gSlots[i];
    if (slot.file != nullptr && slot.watch >= 0) {
      slot.watch = -1;
      ++gUnwatched;
    }
  }
}

void CheckMappedBytes(const void *address) {
  const auto addr = reinterpret_cast<std::uintptr_t>(address);
  const std::lock_guard<std::mutex> lock(gTableLock);
  const std::size_t used = gSlotsUsed.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < used; ++i) {
    const std::uintptr_t begin = gSlots[i].begin.load(std::memory_order_acquire);
    if (begin != 0 && addr >= begin &&
        addr - begin < gSlots[i].length.load(std::memory_order_acquire))
      throw ELoadError(gSlots[i].file->FileName(), EReadError().what());
  }
}

} // namespace tn
