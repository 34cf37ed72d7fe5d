#pragma once
// Streams in the manner of the class library the tool was designed against:
// Read returns what it could, ReadBuffer raises "Stream read error" on a
// short read. Only the memory stream is written to; files and icons are
// written through byte sinks (TByteSink).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "io/sharedbytes.h"

struct stat;

namespace tn {

enum class SeekOrigin { Begin, Current, End };

class TStream {
public:
  virtual ~TStream() = default;
  virtual std::size_t Read(void *buffer, std::size_t count) = 0;
  virtual std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::uint64_t Size() = 0;

  std::uint64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(std::uint64_t pos) { Seek(static_cast<std::int64_t>(pos), SeekOrigin::Begin); }
  std::uint64_t Remaining() {
    auto pos = Position();
    auto size = Size();
    return pos < size ? size - pos : 0;
  }
  void ReadBuffer(void *buffer, std::size_t count);
  // Reads count bytes as a buffer of their own ("Stream read error" on a
  // short read); a stream over bytes that others keep alive hands out a view.
  virtual TSharedBytes ReadShared(std::size_t count);
};

// Growable in-memory stream, for bytes that are read, or written and
// patched in place (the tables of a library being built).
class TMemoryStream final : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : FData(std::move(bytes)) {}
  std::size_t Read(void *buffer, std::size_t count) override;
  // Writes at the position, growing the stream as needed; never short.
  std::size_t Write(const void *buffer, std::size_t count);
  void WriteBuffer(const void *buffer, std::size_t count) { Write(buffer, count); }
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::uint64_t Size() override { return FData.size(); }

  const std::vector<std::uint8_t> &Bytes() const { return FData; }
  std::vector<std::uint8_t> TakeBytes() {
    FPos = 0;
    return std::move(FData);
  }
  void Clear() {
    FData.clear();
    FPos = 0;
  }

private:
  std::vector<std::uint8_t> FData;
  std::size_t FPos = 0;
};

// Read-only stream over bytes someone else owns (a resource, a mapped file).
// Given the owner that keeps them alive, ReadShared hands out views instead
// of copies, and the same range twice as the same buffer.
class TSpanStream : public TStream {
public:
  explicit TSpanStream(std::span<const std::uint8_t> bytes,
                       std::shared_ptr<const void> owner = nullptr)
      : FData(bytes), FOwner(std::move(owner)) {}
  std::size_t Read(void *buffer, std::size_t count) override;
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::uint64_t Size() override { return FData.size(); }
  TSharedBytes ReadShared(std::size_t count) override;
  std::span<const std::uint8_t> Bytes() const { return FData; }

private:
  std::span<const std::uint8_t> FData;
  std::size_t FPos = 0;
  std::shared_ptr<const void> FOwner;
  std::map<std::pair<std::size_t, std::size_t>, TSharedBytes> FShared; // (pos, count) -> view
};

// A file opened for reading (other writers are not shut out on this
// platform). Files are written through TSaveFile, never in place.
class TFileStream final : public TStream {
public:
  explicit TFileStream(const std::string &fileName);
  ~TFileStream() override;
  TFileStream(const TFileStream &) = delete;
  TFileStream &operator=(const TFileStream &) = delete;
  std::size_t Read(void *buffer, std::size_t count) override;
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::uint64_t Size() override;

private:
  int FFd = -1;
};

// The descriptor of fileName opened for reading, its status in st; "Cannot
// open file %s: <reason>" when it cannot be opened or is no regular file (a
// folder, a pipe, a socket, a device), which is never waited on.
int OpenForReading(const std::string &fileName, struct stat &st);

// Reads a whole file; "Cannot open file %s" when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const std::string &fileName);

} // namespace tn
