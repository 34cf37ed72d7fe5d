#include "io/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>

#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "io/scopeguard.h"
#include "io/tempnames.h"

namespace tn {

namespace {

// Runs of zeros come from here; the block is never written, so its pages
// stay the shared zero page.
std::array<std::uint8_t, 64 * 1024> gZeros{};
// A run at least this long in a new file is left as a hole.
constexpr std::uint64_t kHoleMin = 16 * 1024;
std::atomic<bool> gUnnamedAllowed{true};

std::function<void(const std::string &)> &openedHook() {
  static std::function<void(const std::string &)> hook;
  return hook;
}

void runOpenedHook(const std::string &fileName) {
  if (const auto &hook = openedHook())
    hook(fileName);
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

// What the user is told of a file that cannot be replaced safely.
const std::string kOwnerReason =
    std::string("a new file cannot keep its owner and group (") + std::strerror(EPERM) + ")";
std::string noTempReason(int error) {
  return std::string("no temporary file can be made beside it (") + std::strerror(error) + ")";
}

std::function<bool(const std::string &, const std::string &)> &inPlacePolicy() {
  static std::function<bool(const std::string &, const std::string &)> allow;
  return allow;
}

bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }
// The folder refuses new files where the file itself may be written (a
// read-only file system refuses both).
bool noTempAllowed(int error) { return error == EACCES || error == EPERM; }

// The folder and the last name of a path ("." for a bare name).
std::pair<std::string, std::string> splitPath(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return {std::string("."), path};
  return {path.substr(0, std::max<std::size_t>(slash, 1)), path.substr(slash + 1)};
}

} // namespace

// --- TSaveFile ---------------------------------------------------------------

TSaveFile::TSaveFile(const std::string &fileName) : FDisplay(fileName) {
  try {
    openFollowing(fileName);
    runOpenedHook(FDisplay);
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
    runOpenedHook(FDisplay);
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
  forgetName();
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
    inPlaceOrFail(noTempReason(e));
  } else if (!prepareReplace()) {
    release();
    inPlaceOrFail(kOwnerReason);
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
  // process may write can only be written in place.
  struct stat st {};
  if (noTempAllowed(e) && ::fstatat(FDirFd, FName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(st.st_mode)) {
    FReplacing = true;
    inPlaceOrFail(noTempReason(e));
    return;
  }
  fail(e);
}

template <typename Make> int TSaveFile::makeNamed(Make make) {
  if (!FHoldsTurn) {
    TakeTempTurn();
    FHoldsTurn = true;
  }
  // Registered before it exists, so that a signal at any point removes it.
  for (int tries = 0; tries < 100; ++tries) {
    FTempName = TempName(FName, nameMax());
    FTempSlot = RegisterTempName(FDirFd, FTempName);
    if (make(FTempName.c_str())) {
      FTempExists = true;
      return 0;
    }
    const int e = errno;
    forgetName();
    if (e != EEXIST)
      return e;
  }
  return EEXIST;
}

void TSaveFile::forgetName() noexcept {
  FTempExists = false;
  UnregisterTempName(FTempSlot);
  if (FHoldsTurn) {
    FHoldsTurn = false;
    GiveTempTurn();
  }
}

int TSaveFile::openTemp(unsigned mode) {
  // A folder of many files was cleaned when it was opened.
  if (FFollow)
    RemoveLeftovers(FDirFd);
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
    if (FFd < 0)
      return false;
    // A cleaner may have taken it for a leftover before the lock: then the
    // name is gone, and another is tried.
    struct stat held {
    }, named{};
    if (LockTemp(FFd) &&
        (::fstat(FFd, &held) != 0 || ::fstatat(FDirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
         held.st_ino != named.st_ino || held.st_dev != named.st_dev)) {
      ::close(FFd);
      FFd = -1;
      errno = EEXIST;
      return false;
    }
    return true;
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

void TSaveFile::inPlaceOrFail(const std::string &reason) {
  if (!MayWriteInPlace(FDisplay, reason))
    throw EFUnsafeReplaceError(FDisplay, reason);
  openInPlace();
}

std::size_t TSaveFile::nameMax() {
  if (FNameMax == 0)
    FNameMax = NameMaxOf(FDirFd);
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
  forgetName();
}

void TSaveFile::linkOver() {
  // The file is complete and flushed; a name of its own exists only from
  // here to the rename, locked before it, so that no cleaner takes it for
  // a leftover.
  LockTemp(FFd);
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
  // reads wrong there. Written to a device or pipe they are gone; into a
  // file of ours they are looked at once before it is put in place.
  if (FKind == Kind::Through && FPendingCount > 0)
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
  Flush();
  // One file saved is the end of its run: every file held is looked at.
  CheckMappedFilesUnchanged();
  if (!Place(false))
    Finish();
}

bool TSaveFile::Place(bool startWriteback) {
  Flush();
  // Every byte written was read from the mappings before this look.
  CheckMappedFilesIntact();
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
        if (!MayWriteInPlace(FDisplay, kOwnerReason))
          throw EFUnsafeReplaceError(FDisplay, kOwnerReason);
        copyInPlace();
        break;
      }
      if (startWriteback && FKind == Kind::Named) {
        // A named temporary waits for no batch: one at most lives at a time.
        Finish();
        return true;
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

bool TSaveFile::TakesUnnamedFiles(int dirFd) {
  if (!gUnnamedAllowed.load(std::memory_order_relaxed))
    return false;
  const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return !noUnnamedFiles(errno);
}

void TSaveFile::SetOpenedHook(std::function<void(const std::string &fileName)> hook) {
  openedHook() = std::move(hook);
}

void SetInPlaceWrites(std::function<bool(const std::string &, const std::string &)> allow) {
  inPlacePolicy() = std::move(allow);
}

bool MayWriteInPlace(const std::string &fileName, const std::string &reason) {
  const auto &allow = inPlacePolicy();
  return allow && allow(fileName, reason);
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
