#include "io/inplacefile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>

#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "io/scopeguard.h"

namespace tn {

namespace {

// The file being written, for the handler: published through gFd last.
std::atomic<int> gFd{-1};
bool gMade = false;
bool gNamed = false; // gName holds the whole name
char gName[PATH_MAX]{};
constexpr int kUndoneSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kUndoneSignals)];
bool gInstalled[std::size(kUndoneSignals)]{};
std::mutex gOneAtATime;

// Only async-signal-safe calls: ftruncate, unlink, sigaction, raise.
void undoWrite(int sig) {
  const int saved = errno;
  const int fd = gFd.exchange(-1);
  if (fd >= 0) {
    if (gMade && gNamed)
      ::unlink(gName);
    else
      static_cast<void>(::ftruncate(fd, 0));
  }
  // The signal then does what it did before: the handler it replaced runs,
  // or the process dies of it.
  for (std::size_t k = 0; k < std::size(kUndoneSignals); ++k) {
    if (kUndoneSignals[k] == sig) {
      ::sigaction(sig, &gPrevious[k], nullptr);
      ::raise(sig);
    }
  }
  errno = saved;
}

void installUndo() {
  for (std::size_t k = 0; k < std::size(kUndoneSignals); ++k) {
    gInstalled[k] = false;
    struct sigaction old {};
    if (::sigaction(kUndoneSignals[k], nullptr, &old) != 0)
      continue;
    // A signal the process ignores stays ignored.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
      continue;
    gPrevious[k] = old;
    struct sigaction act {};
    act.sa_handler = undoWrite;
    act.sa_flags = SA_RESTART;
    sigemptyset(&act.sa_mask);
    for (int other : kUndoneSignals)
      sigaddset(&act.sa_mask, other);
    gInstalled[k] = ::sigaction(kUndoneSignals[k], &act, nullptr) == 0;
  }
}

void removeUndo() {
  for (std::size_t k = 0; k < std::size(kUndoneSignals); ++k)
    if (gInstalled[k])
      ::sigaction(kUndoneSignals[k], &gPrevious[k], nullptr);
}

// The file under the name, made when missing; made tells whether this call
// made it (and so may remove it again).
int openTarget(const std::string &name, bool &made) {
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  made = false;
  int fd = ::open(name.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    made = true;
    return fd;
  }
  if (errno != EEXIST)
    return -1;
  do
    fd = ::open(name.c_str(), kFlags);
  while (fd < 0 && errno == EINTR);
  // A link to a missing file, or a file removed meanwhile.
  if (fd < 0 && errno == ENOENT)
    fd = ::open(name.c_str(), kFlags | O_CREAT, 0666);
  return fd;
}

// 0 or the reason.
int writeAll(int fd, const std::uint8_t *data, std::size_t size, off_t offset, bool positioned) {
  while (size > 0) {
    const ssize_t n = positioned ? ::pwrite(fd, data, size, offset) : ::write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return 0;
}

} // namespace

void WriteFileInPlace(const std::string &fileName, std::span<const std::uint8_t> bytes) {
  // The bytes may be views of mapped files, which may have shrunk.
  CheckMappedFilesUnchanged();
  std::lock_guard lock(gOneAtATime);

  bool made = false;
  const int fd = openTarget(fileName, made);
  if (fd < 0)
    throw EFCreateError(fileName, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw EFCreateError(fileName, error);
  }
  if (!S_ISREG(st.st_mode)) {
    const int error = writeAll(fd, bytes.data(), bytes.size(), 0, false);
    if (::close(fd) != 0 && error == 0)
      throw EFCreateError(fileName, errno);
    if (error != 0)
      throw EFCreateError(fileName, error);
    return;
  }

  gMade = made;
  gNamed = fileName.size() < sizeof gName;
  if (gNamed)
    std::memcpy(gName, fileName.c_str(), fileName.size() + 1);
  installUndo();
  gFd.store(fd);
  // Every path out ends the handler's watch before the descriptor closes.
  ScopeGuard restore([] { removeUndo(); });

  // What the file held loses its head first, so that none of it reads as
  // the format any more, and is cut to the new length before the head is
  // written. It is not cut to nothing first: ext4 flushes a file cut to
  // nothing when it is closed, which costs a thumbnail more than its
  // writing.
  int error = 0;
  const std::size_t head = std::min(bytes.size(), kInPlaceHeadLast);
  if (st.st_size > 0) {
    static constexpr std::uint8_t kZeros[kInPlaceHeadLast] = {};
    const auto held = static_cast<std::uint64_t>(st.st_size);
    error = writeAll(fd, kZeros, static_cast<std::size_t>(std::min<std::uint64_t>(held, head)), 0,
                     true);
  }
  if (error == 0)
    error = writeAll(fd, bytes.data() + head, bytes.size() - head, static_cast<off_t>(head), true);
  if (error == 0 && st.st_size > static_cast<off_t>(bytes.size()) &&
      ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
    error = errno;
  if (error == 0)
    error = writeAll(fd, bytes.data(), head, 0, true);
  // The handler may have undone the file already; it no longer may.
  const bool watched = gFd.exchange(-1) == fd;
  if (error != 0 && watched) {
    if (made)
      ::unlink(fileName.c_str());
    else
      static_cast<void>(::ftruncate(fd, 0));
  }
  if (::close(fd) != 0 && error == 0) {
    error = errno;
    if (made)
      ::unlink(fileName.c_str());
    else
      static_cast<void>(::truncate(fileName.c_str(), 0));
  }
  if (error != 0)
    throw EFCreateError(fileName, error);
}

} // namespace tn
