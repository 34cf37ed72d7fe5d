/*
 * Reads bytes from memory, from a span or from a file through one interface, and opens files so
 * that only regular ones get through. Read may come up short; ReadBuffer and ReadShared turn that
 * into an exception. The memory and span streams share clampSeek and readAt, so a position may lie
 * past the end and simply reads nothing. File streams and ReadWholeFile both go through
 * OpenForReading, which checks the descriptor it has opened.
 */
#include "io/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/exceptions.h"

namespace tn {

namespace {

std::uint64_t clampSeek(std::int64_t offset, SeekOrigin origin, std::uint64_t pos,
                        std::uint64_t size) {
  std::int64_t base = 0;
  switch (origin) {
  case SeekOrigin::Begin:
    base = 0;
    break;
  case SeekOrigin::Current:
    base = static_cast<std::int64_t>(pos);
    break;
  case SeekOrigin::End:
    base = static_cast<std::int64_t>(size);
    break;
  }
  // A seek to before the start stops at 0, while one past the end is kept: from position 10, an
  // offset of -12 gives 0 and -4 gives 6; from the end of 100 bytes, 20 gives 120.
  if (offset < 0 && -offset > base)
    return 0;
  return static_cast<std::uint64_t>(base + offset);
}

// Up to count bytes of data from pos on, pos moved past them.
std::size_t readAt(std::span<const std::uint8_t> data, std::size_t &pos, void *buffer,
                   std::size_t count) {
  // Seek can leave pos past the end, where the subtraction below would wrap around.
  if (pos >= data.size())
    return 0;
  std::size_t n = std::min(count, data.size() - pos);
  std::memcpy(buffer, data.data() + pos, n);
  pos += n;
  return n;
}

} // namespace

void TStream::ReadBuffer(void *buffer, std::size_t count) {
  if (count != 0 && Read(buffer, count) != count)
    throw EReadError();
}

TSharedBytes TStream::ReadShared(std::size_t count) {
  // No allocation beyond what the stream still holds.
  if (count > Remaining())
    throw EReadError();
  std::vector<std::uint8_t> bytes(count);
  ReadBuffer(bytes.data(), bytes.size());
  return TSharedBytes(std::move(bytes));
}

// --- TMemoryStream ---------------------------------------------------------

std::size_t TMemoryStream::Read(void *buffer, std::size_t count) {
  return readAt(FData, FPos, buffer, count);
}

std::size_t TMemoryStream::Write(const void *buffer, std::size_t count) {
  if (count == 0)
    return 0;
  // After a seek past the end the gap is filled with zeros: with 4 bytes held, writing 2 at
  // position 6 makes the size 8 and bytes 4 and 5 zero.
  if (FPos + count > FData.size())
    FData.resize(FPos + count);
  std::memcpy(FData.data() + FPos, buffer, count);
  FPos += count;
  return count;
}

std::uint64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  FPos = static_cast<std::size_t>(clampSeek(offset, origin, FPos, FData.size()));
  return FPos;
}

// --- TSpanStream -----------------------------------------------------------

std::size_t TSpanStream::Read(void *buffer, std::size_t count) {
  return readAt(FData, FPos, buffer, count);
}

TSharedBytes TSpanStream::ReadShared(std::size_t count) {
  if (!FOwner)
    return TStream::ReadShared(count);
  // The position is tested first so that the subtraction cannot wrap, and count is compared with
  // what is left rather than added to FPos, which could overflow. A failed read leaves the
  // position where it was.
  if (FPos > FData.size() || count > FData.size() - FPos)
    throw EReadError();
  auto [it, added] = FShared.try_emplace({FPos, count});
  if (added)
    it->second = TSharedBytes(FOwner, FData.subspan(FPos, count));
  FPos += count;
  return it->second;
}

std::uint64_t TSpanStream::Seek(std::int64_t offset, SeekOrigin origin) {
  FPos = static_cast<std::size_t>(clampSeek(offset, origin, FPos, FData.size()));
  return FPos;
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string &fileName) {
  struct stat st {};
  // This either returns an open descriptor or throws, so a constructed stream has a file to read.
  FFd = OpenForReading(fileName, st);
}

TFileStream::~TFileStream() {
  if (FFd >= 0)
    ::close(FFd);
}

std::size_t TFileStream::Read(void *buffer, std::size_t count) {
  auto *bytes = static_cast<char *>(buffer);
  std::size_t done = 0;
  // One read may return less than asked, so it goes on until count is reached, the file ends or an
  // error occurs. An error looks like the end here: the caller gets the bytes read so far.
  while (done < count) {
    const ssize_t n = ::read(FFd, bytes + done, count - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::uint64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Begin     ? SEEK_SET
               : origin == SeekOrigin::Current ? SEEK_CUR
                                               : SEEK_END;
  off_t r = ::lseek(FFd, static_cast<off_t>(offset), whence);
  // A refused seek, such as one to before the start, leaves the position unchanged, and that
  // position is returned. Unlike clampSeek, it does not go to 0.
  if (r < 0)
    r = ::lseek(FFd, 0, SEEK_CUR);
  return r < 0 ? 0 : static_cast<std::uint64_t>(r);
}

std::uint64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(FFd, &st) != 0)
    return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// --- whole files -----------------------------------------------------------

namespace {

// Why a file of this kind is not read: "" for a regular file.
const char *notAFile(mode_t mode) {
  if (S_ISREG(mode))
    return "";
  if (S_ISDIR(mode))
    return std::strerror(EISDIR);
  if (S_ISFIFO(mode))
    return "it is a pipe, not a regular file";
  if (S_ISSOCK(mode))
    return "it is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "it is a device, not a regular file";
  return "not a regular file";
}

} // namespace

int OpenForReading(const std::string &fileName, struct stat &st) {
  // Without O_NONBLOCK a pipe with no writer would hold the open forever.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A socket cannot be opened at all: say what it is.
    if (error == ENXIO && ::stat(fileName.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      throw EFOpenError(fileName, std::string(notAFile(st.st_mode)));
    throw EFOpenError(fileName, error);
  }
  st = {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first, since close may overwrite it.
    const int error = errno;
    ::close(fd);
    throw EFOpenError(fileName, error);
  }
  if (const char *why = notAFile(st.st_mode); *why != '\0') {
    ::close(fd);
    throw EFOpenError(fileName, std::string(why));
  }
  return fd;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string &fileName) {
  TFileStream f(fileName);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f.Size()));
  // The size was taken before reading, so a file that shrank meanwhile is cut to the bytes read,
  // and one that grew is read only up to the earlier size.
  bytes.resize(f.Read(bytes.data(), bytes.size()));
  return bytes;
}

} // namespace tn
