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
  if (offset < 0 && -offset > base)
    return 0;
  return static_cast<std::uint64_t>(base + offset);
}

// Up to count bytes of data from pos on, pos moved past them.
std::size_t readAt(std::span<const std::uint8_t> data, std::size_t &pos, void *buffer,
                   std::size_t count) {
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
  return readAt(data_, pos_, buffer, count);
}

std::size_t TMemoryStream::Write(const void *buffer, std::size_t count) {
  if (count == 0)
    return 0;
  if (pos_ + count > data_.size())
    data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ += count;
  return count;
}

std::uint64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  pos_ = static_cast<std::size_t>(clampSeek(offset, origin, pos_, data_.size()));
  return pos_;
}

// --- TSpanStream -----------------------------------------------------------

std::size_t TSpanStream::Read(void *buffer, std::size_t count) {
  return readAt(data_, pos_, buffer, count);
}

TSharedBytes TSpanStream::ReadShared(std::size_t count) {
  if (!owner_)
    return TStream::ReadShared(count);
  if (pos_ > data_.size() || count > data_.size() - pos_)
    throw EReadError();
  auto [it, added] = shared_.try_emplace({pos_, count});
  if (added)
    it->second = TSharedBytes(owner_, data_.subspan(pos_, count));
  pos_ += count;
  return it->second;
}

std::uint64_t TSpanStream::Seek(std::int64_t offset, SeekOrigin origin) {
  pos_ = static_cast<std::size_t>(clampSeek(offset, origin, pos_, data_.size()));
  return pos_;
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string &fileName) {
  struct stat st {};
  fd_ = OpenForReading(fileName, st);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0)
    ::close(fd_);
}

std::size_t TFileStream::Read(void *buffer, std::size_t count) {
  auto *bytes = static_cast<char *>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, bytes + done, count - done);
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
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0)
    r = ::lseek(fd_, 0, SEEK_CUR);
  return r < 0 ? 0 : static_cast<std::uint64_t>(r);
}

std::uint64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// --- whole files -----------------------------------------------------------

int OpenForReading(const std::string &fileName, struct stat &st) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EFOpenError(fileName, errno);
  st = {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw EFOpenError(fileName, error);
  }
  return fd;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string &fileName) {
  TFileStream f(fileName);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f.Size()));
  bytes.resize(f.Read(bytes.data(), bytes.size()));
  return bytes;
}

} // namespace tn
