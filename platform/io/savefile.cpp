#include "io/savefile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <random>
#include <tuple>
#include <utility>

#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "io/scopeguard.h"
#include "io/text.h"

namespace tn {

namespace {

// Runs of zeros come from here; the block is never written, so its pages
// stay the shared zero page.
std::array<std::uint8_t, 64 * 1024> gZeros{};
// A run at least this long in a new file is left as a hole.
constexpr std::uint64_t kHoleMin = 16 * 1024;
std::atomic<bool> gUnnamedAllowed{true};

// --- named temporaries, removed when a signal ends the process -------------

// A slot is taken (busy) before its name is written and only then published
// through dirFd, which the handler reads: it never sees half a name.
struct TTempSlot {
  std::atomic<bool> busy{false};
  std::atomic<int> dirFd{-1};
  char name[NAME_MAX + 1]{};
};
// Enough for a folder's waiting batch and the file being written.
TTempSlot gTempSlots[2 * TSaveFolder::kBatch];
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

// -1 when every slot is taken; the temporary then goes without cleanup.
int registerTemp(int dirFd, const std::string &name) {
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

void unregisterTemp(int &slot) {
  if (slot < 0)
    return;
  gTempSlots[slot].dirFd.store(-1, std::memory_order_release);
  gTempSlots[slot].busy.store(false, std::memory_order_release);
  slot = -1;
}

// --- names -----------------------------------------------------------------

std::string randomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand gen(std::random_device{}() ^
                                    static_cast<std::uint32_t>(::getpid()));
  std::string s(6, 'x');
  for (char &c : s)
    c = kChars[gen() % (sizeof kChars - 1)];
  return s;
}

// target.tmp-XXXXXX, the target's part cut so the whole stays a legal name.
std::string tempName(const std::string &target, std::size_t nameMax) {
  static constexpr std::string_view kTag = ".tmp-";
  const std::size_t room = nameMax - std::min(nameMax, kTag.size() + 6);
  std::string name(CutUtf8(target, room));
  name += kTag;
  name += randomSuffix();
  return name;
}

// Links an O_TMPFILE file under name: through the descriptor itself where
// the kernel allows it, else through its /proc entry.
int linkUnnamed(int fd, int dirFd, const char *name) {
  static std::atomic<bool> emptyPathWorks{true};
  if (emptyPathWorks.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0)
      return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL)
      return -1;
    emptyPathWorks.store(false, std::memory_order_relaxed);
  }
  char path[32] = "/proc/self/fd/";
  const std::size_t at = std::strlen(path);
  *std::to_chars(path + at, path + sizeof path - 1, fd).ptr = '\0';
  return ::linkat(AT_FDCWD, path, dirFd, name, AT_SYMLINK_FOLLOW);
}

bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }
bool noTempAllowed(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The folder and the last name of a path ("." for a bare name).
std::pair<std::string, std::string> splitPath(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return {std::string("."), path};
  return {path.substr(0, std::max<std::size_t>(slash, 1)), path.substr(slash + 1)};
}

std::size_t nameMaxOf(int dirFd) {
  const long max = ::fpathconf(dirFd, _PC_NAME_MAX);
  return max > 0 ? std::min<std::size_t>(static_cast<std::size_t>(max), NAME_MAX) : NAME_MAX;
}

} // namespace

// --- TMemorySink -------------------------------------------------------------

void TMemorySink::Write(std::span<const std::uint8_t> bytes) {
  FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
}

void TMemorySink::WriteZeros(std::uint64_t count) {
  FBytes.resize(FBytes.size() + static_cast<std::size_t>(count));
}

// --- TSaveFolder -------------------------------------------------------------

TSaveFolder::TSaveFolder(const std::string &path) : FPath(path) {
  if (FPath.empty() || FPath.back() != '/')
    FPath += '/';
  FFd = ::open(FPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FFd < 0) {
    FError = errno;
    return;
  }
  FNameMax = nameMaxOf(FFd);
}

TSaveFolder::TSaveFolder(const TSaveFolder &parent, const std::string &name)
    : FPath(parent.FPath + name + '/'), FError(parent.FError), FNameMax(parent.FNameMax) {
  if (parent.FFd < 0)
    return;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    FError = EINVAL;
    return;
  }
  if (::mkdirat(parent.FFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
    FError = errno;
    return;
  }
  FFd = ::openat(parent.FFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (FFd < 0) {
    FError = errno;
    return;
  }
  FNameMax = nameMaxOf(FFd);
}

TSaveFolder::~TSaveFolder() {
  FWaiting.clear();
  if (FFd >= 0)
    ::close(FFd);
}

void TSaveFolder::Commit(std::unique_ptr<TSaveFile> file) {
  if (file->Place(true))
    return;
  FWaiting.push_back(std::move(file));
  if (FWaiting.size() >= kBatch)
    completeWaiting();
}

void TSaveFolder::completeWaiting() {
  // Their writing started when each was placed; by now most of it is done.
  auto waiting = std::move(FWaiting);
  FWaiting.clear();
  std::exception_ptr first;
  for (auto &file : waiting) {
    try {
      file->Finish();
    } catch (const EFCreateError &) {
      if (!first)
        first = std::current_exception();
    }
  }
  if (first)
    std::rethrow_exception(first);
}

void TSaveFolder::Sync() {
  completeWaiting();
  if (FFd >= 0 && ::fsync(FFd) != 0)
    throw EFCreateError(FPath, errno);
}

// --- TSaveFile ---------------------------------------------------------------

TSaveFile::TSaveFile(const std::string &fileName) : FDisplay(fileName) {
  try {
    openFollowing(fileName);
  } catch (...) {
    release();
    if (FOwnDir)
      ::close(FDirFd);
    throw;
  }
}

TSaveFile::TSaveFile(const TSaveFolder &folder, const std::string &name)
    : FDisplay(folder.Path() + name), FName(name), FDirFd(folder.FFd), FFollow(false),
      FNameMax(folder.FNameMax) {
  try {
    openInFolder(folder);
  } catch (...) {
    release();
    throw;
  }
}

TSaveFile::~TSaveFile() {
  release();
  if (FOwnDir)
    ::close(FDirFd);
}

void TSaveFile::release() noexcept {
  if (FTempExists)
    ::unlinkat(FDirFd, FTempName.c_str(), 0);
  FTempExists = false;
  unregisterTemp(FTempSlot);
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
}

void TSaveFile::openFollowing(const std::string &fileName) {
  auto [dir, name] = splitPath(fileName);
  FName = std::move(name);
  auto openDir = [this](const std::string &path) {
    if (FOwnDir)
      ::close(FDirFd);
    FDirFd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    FOwnDir = FDirFd >= 0;
    if (FDirFd < 0)
      fail(errno);
  };
  openDir(dir);
  if (FName.empty())
    fail(EISDIR);
  struct stat st {};
  if (::fstatat(FDirFd, FName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    // The file the link names is the one replaced, beside itself.
    if (char *resolved = ::realpath(fileName.c_str(), nullptr)) {
      const std::string target = resolved;
      std::free(resolved);
      std::tie(dir, FName) = splitPath(target);
      openDir(dir);
    }
  }
  if (::fstatat(FDirFd, FName.c_str(), &st, 0) != 0) {
    // A link to nothing is replaced by the file (the link meets it at Commit).
    if (errno != ENOENT)
      fail(errno);
    if (const int e = openTemp(0666); e != 0)
      fail(e);
    return;
  }
  if (S_ISDIR(st.st_mode))
    fail(EISDIR);
  if (!S_ISREG(st.st_mode)) {
    // A device or pipe is written to, never replaced by a file.
    FKind = Kind::Through;
    FFd = openTarget();
    if (FFd < 0)
      fail(errno);
    return;
  }
  takeOver(st, 0);
  if (const int e = openTemp(0600); e != 0) {
    if (!noTempAllowed(e))
      fail(e);
    openInPlace();
  } else if (!prepareReplace()) {
    release();
    openInPlace();
  }
}

void TSaveFile::openInFolder(const TSaveFolder &folder) {
  if (FDirFd < 0)
    fail(folder.FError);
  if (FName.empty() || FName == "." || FName == ".." || FName.find('/') != std::string::npos)
    fail(EINVAL);
  const int e = openTemp(0666);
  if (e == 0)
    return;
  // No temporary can be made in the folder: a file already there that this
  // process may write is written in place.
  struct stat st {};
  if (noTempAllowed(e) && ::fstatat(FDirFd, FName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(st.st_mode)) {
    FReplacing = true;
    openInPlace();
    return;
  }
  fail(e);
}

template <typename Make> int TSaveFile::makeNamed(Make make) {
  // Registered before it exists, so that a signal at any point removes it.
  for (int tries = 0; tries < 100; ++tries) {
    FTempName = tempName(FName, nameMax());
    FTempSlot = registerTemp(FDirFd, FTempName);
    if (make(FTempName.c_str())) {
      FTempExists = true;
      return 0;
    }
    const int e = errno;
    unregisterTemp(FTempSlot);
    if (e != EEXIST)
      return e;
  }
  return EEXIST;
}

int TSaveFile::openTemp(unsigned mode) {
  if (gUnnamedAllowed.load(std::memory_order_relaxed)) {
    FFd = ::openat(FDirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (FFd >= 0) {
      FKind = Kind::Unnamed;
      return 0;
    }
    if (!noUnnamedFiles(errno))
      return errno;
  }
  // The file system has no unnamed files: a named temporary.
  const int e = makeNamed([this, mode](const char *name) {
    FFd = ::openat(FDirFd, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return FFd >= 0;
  });
  if (e == 0)
    FKind = Kind::Named;
  return e;
}

void TSaveFile::openInPlace() {
  FKind = Kind::InPlace;
  FFd = openTarget();
  if (FFd < 0)
    fail(errno);
}

std::size_t TSaveFile::nameMax() {
  if (FNameMax == 0)
    FNameMax = nameMaxOf(FDirFd);
  return FNameMax;
}

bool TSaveFile::prepareReplace() {
  FPrepared = true;
  if (::fchown(FFd, FUid, FGid) != 0) {
    // Only the superuser gives a file away: a file of another owner, or of
    // a group the process is not in, is written in place to keep them.
    if (errno != EPERM)
      fail(errno);
    return false;
  }
  if (::fchmod(FFd, FMode) != 0)
    fail(errno);
  return true;
}

void TSaveFile::noteExisting() {
  // What sits under the name now: a regular file is replaced as one found
  // at the start would be; anything else (a link included) just goes.
  struct stat st {};
  if (::fstatat(FDirFd, FName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return;
  takeOver(st, AT_SYMLINK_NOFOLLOW);
}

void TSaveFile::takeOver(const struct stat &st, int accessFlags) {
  // Replacing behaves as truncating would: a file this process may not
  // write is refused, and the file keeps its permissions.
  if (::faccessat(FDirFd, FName.c_str(), W_OK, AT_EACCESS | accessFlags) != 0)
    fail(errno);
  FReplacing = true;
  FMode = st.st_mode & 07777;
  FUid = st.st_uid;
  FGid = st.st_gid;
}

void TSaveFile::copyInPlace() {
  const int out = openTarget();
  if (out < 0)
    fail(errno);
  const auto abandon = [out, this](int error) {
    ::close(out);
    fail(error);
  };
  loff_t from = 0;
  loff_t to = 0;
  while (static_cast<std::uint64_t>(from) < FPosition) {
    const ssize_t n =
        ::copy_file_range(FFd, &from, out, &to, static_cast<std::size_t>(FPosition - from), 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      abandon(n < 0 ? errno : EIO);
  }
  if (::ftruncate(out, static_cast<off_t>(FPosition)) != 0 || ::fsync(out) != 0)
    abandon(errno);
  if (::close(out) != 0)
    fail(errno);
}

void TSaveFile::renameOver() {
  if (::renameat(FDirFd, FTempName.c_str(), FDirFd, FName.c_str()) != 0)
    fail(errno);
  FTempExists = false;
  unregisterTemp(FTempSlot);
}

void TSaveFile::linkOver() {
  // The file is complete and flushed; a name of its own exists only from
  // here to the rename.
  const int e = makeNamed([this](const char *name) { return linkUnnamed(FFd, FDirFd, name) == 0; });
  if (e != 0)
    fail(e);
  renameOver();
}

int TSaveFile::openTarget() const {
  return ::openat(FDirFd, FName.c_str(),
                  O_WRONLY | O_NOCTTY | O_CLOEXEC | (FFollow ? 0 : O_NOFOLLOW));
}

void TSaveFile::fail(int error) const { throw EFCreateError(FDisplay, error); }

void TSaveFile::Write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty())
    return;
  if (FPendingCount == FPending.size())
    Flush();
  FPending[FPendingCount++] = {const_cast<std::uint8_t *>(bytes.data()), bytes.size()};
  FPosition += bytes.size();
}

void TSaveFile::WriteZeros(std::uint64_t count) {
  // Only a file made here is known to hold nothing where the hole goes.
  if ((FKind == Kind::Unnamed || FKind == Kind::Named) && count >= kHoleMin) {
    Flush();
    FPosition += count;
    FOffset += count;
    return;
  }
  while (count > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, gZeros.size()));
    Write(std::span<const std::uint8_t>(gZeros.data(), piece));
    count -= piece;
  }
}

void TSaveFile::Flush() {
  // Queued bytes may be views of mapped files: what a file lost meanwhile
  // reads as zeros there, and is never written.
  CheckMappedFilesIntact();
  iovec *v = FPending.data();
  std::size_t n = FPendingCount;
  FPendingCount = 0;
  while (n > 0) {
    const int count = static_cast<int>(n);
    const ssize_t w = FKind == Kind::Through
                          ? ::writev(FFd, v, count)
                          : ::pwritev(FFd, v, count, static_cast<off_t>(FOffset));
    if (w < 0 && errno == EINTR)
      continue;
    // A page the file lost since is no address the system can read from.
    if (w < 0 && errno == EFAULT)
      CheckMappedBytes(v->iov_base);
    if (w <= 0)
      fail(w < 0 ? errno : EIO);
    FOffset += static_cast<std::uint64_t>(w);
    FWritten = FOffset;
    auto left = static_cast<std::size_t>(w);
    while (n > 0 && left >= v->iov_len) {
      left -= v->iov_len;
      ++v;
      --n;
    }
    if (n > 0) {
      v->iov_base = static_cast<std::uint8_t *>(v->iov_base) + left;
      v->iov_len -= left;
    }
  }
}

void TSaveFile::Commit() {
  if (!Place(false))
    Finish();
}

bool TSaveFile::Place(bool startWriteback) {
  Flush();
  // A hole at the end still counts to the file's length.
  if (FKind != Kind::Through && FWritten < FPosition &&
      ::ftruncate(FFd, static_cast<off_t>(FPosition)) != 0)
    fail(errno);
  switch (FKind) {
  case Kind::Through:
    break;
  case Kind::InPlace:
    // What was longer before is cut to the new length.
    if (::ftruncate(FFd, static_cast<off_t>(FPosition)) != 0 || ::fsync(FFd) != 0)
      fail(errno);
    break;
  case Kind::Unnamed:
  case Kind::Named:
    if (!FReplacing) {
      if (FKind == Kind::Unnamed) {
        if (linkUnnamed(FFd, FDirFd, FName.c_str()) == 0)
          break;
        if (errno != EEXIST)
          fail(errno);
      }
      noteExisting();
    }
    if (FReplacing) {
      if (!FPrepared && !prepareReplace()) {
        copyInPlace();
        break;
      }
      if (startWriteback)
        ::sync_file_range(FFd, 0, 0, SYNC_FILE_RANGE_WRITE);
      return false;
    }
    // Only a link, a pipe or a device was there: no data to flush first.
    if (FKind == Kind::Unnamed)
      linkOver();
    else
      renameOver();
    break;
  }
  closeCommitted();
  return true;
}

void TSaveFile::Finish() {
  // The new bytes are on disk before the old ones lose their name.
  if (::fsync(FFd) != 0)
    fail(errno);
  {
    // Held open, the replaced file is freed after the rename rather than
    // inside it: the temporary's name lives only for two quick calls.
    const int replaced = ::openat(FDirFd, FName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const ScopeGuard release([replaced] {
      if (replaced >= 0)
        ::close(replaced);
    });
    if (FKind == Kind::Unnamed)
      linkOver();
    else
      renameOver();
  }
  closeCommitted();
}

void TSaveFile::closeCommitted() {
  const int fd = FFd;
  FFd = -1;
  release();
  if (::close(fd) != 0)
    fail(errno);
}

void SetUnnamedFilesAllowed(bool allowed) {
  gUnnamedAllowed.store(allowed, std::memory_order_relaxed);
}

void WriteFileAtomic(const std::string &fileName, std::span<const std::uint8_t> bytes) {
  TSaveFile file(fileName);
  file.Write(bytes);
  file.Commit();
}

} // namespace tn
