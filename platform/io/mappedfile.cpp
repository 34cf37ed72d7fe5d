#include "io/mappedfile.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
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
struct sigaction gPrevious {};
std::uintptr_t gPageSize = 4096;
std::once_flag gInstalled;

std::function<void(const std::string &)> &mappedHook() {
  static std::function<void(const std::string &)> hook;
  return hook;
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
    if (!gSlots[i].damaged.exchange(true, std::memory_order_acq_rel))
      gDamaged.fetch_add(1, std::memory_order_release);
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

int registerMapping(const TMappedFile *file, const void *data, std::size_t size) {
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
  slot.begin.store(0, std::memory_order_release);
  slot.length.store(0, std::memory_order_release);
  slot.file = nullptr;
}

} // namespace

TMappedFile::TMappedFile(const std::string &fileName) : fileName_(fileName) {
  struct stat st {};
  const int fd = OpenForReading(fileName, st);
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    if (p != MAP_FAILED) {
      slot_ = registerMapping(this, p, size);
      if (slot_ >= 0) {
        map_ = p;
        data_ = static_cast<const std::uint8_t *>(p);
        size_ = size;
        if (const auto &hook = mappedHook()) {
          try {
            hook(fileName_);
          } catch (...) {
            unregisterMapping(slot_);
            ::munmap(p, size);
            throw;
          }
        }
        return;
      }
      ::munmap(p, size);
    }
  } else {
    ::close(fd);
  }
  // Pipes, special files and mapping failures fall back to reading.
  fallback_ = ReadWholeFile(fileName);
  data_ = fallback_.data();
  size_ = fallback_.size();
}

TMappedFile::TMappedFile(std::string fileName, TSharedBytes bytes)
    : fileName_(std::move(fileName)), held_(std::move(bytes)) {
  data_ = held_.data();
  size_ = held_.size();
}

TMappedFile::~TMappedFile() {
  if (map_) {
    unregisterMapping(slot_);
    ::munmap(map_, size_);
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
  if (slot_ < 0)
    return false;
  if (gSlots[slot_].damaged.load(std::memory_order_acquire))
    return true;
  // Cut inside the last page, the file reads zeros there without a fault.
  // A file replaced under its name meanwhile leaves the one mapped intact.
  struct stat st {};
  return ::stat(fileName_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_ &&
         static_cast<std::uint64_t>(st.st_size) < size_;
}

void TMappedFile::CheckIntact() const {
  if (Damaged())
    throw EReadError();
}

void TMappedFile::ForgetPages(std::span<const std::uint8_t> bytes) const {
  if (!map_ || bytes.empty())
    return;
  const auto base = reinterpret_cast<std::uintptr_t>(map_);
  auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  auto end = begin + bytes.size();
  if (begin < base || end > base + size_)
    return;
  begin = (begin + gPageSize - 1) & ~(gPageSize - 1);
  // The file's last page is the mapping's whether the file fills it or not.
  end = end == base + size_ ? (end + gPageSize - 1) & ~(gPageSize - 1) : end & ~(gPageSize - 1);
  if (end > begin)
    ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
}

void TMappedFile::SetMappedHook(std::function<void(const std::string &fileName)> hook) {
  mappedHook() = std::move(hook);
}

void CheckMappedFilesIntact() {
  if (gDamaged.load(std::memory_order_acquire) == 0)
    return;
  const std::lock_guard<std::mutex> lock(gTableLock);
  const std::size_t used = gSlotsUsed.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < used; ++i)
    if (gSlots[i].begin.load(std::memory_order_acquire) != 0 &&
        gSlots[i].damaged.load(std::memory_order_acquire))
      throw ELoadError(gSlots[i].file->FileName(), EReadError().what());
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
