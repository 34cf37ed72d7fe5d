#pragma once
// Where written bytes go: a file being saved, or memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tn {

// Where bytes go, in order. Write queues its bytes without copying them:
// they must stay valid until the next Flush.
class TByteSink {
public:
  virtual ~TByteSink() = default;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // Bytes about to vanish cannot wait for the Flush.
  void Write(std::vector<std::uint8_t> &&bytes) = delete;
  virtual void WriteZeros(std::uint64_t count) = 0;
  virtual void Flush() {}
};

// Bytes gathered in memory.
class TMemorySink final : public TByteSink {
public:
  using TByteSink::Write;
  void Write(std::span<const std::uint8_t> bytes) override;
  void WriteZeros(std::uint64_t count) override;
  void Reserve(std::size_t n) { FBytes.reserve(n); }
  const std::vector<std::uint8_t> &Bytes() const { return FBytes; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(FBytes); }

private:
  std::vector<std::uint8_t> FBytes;
};

} // namespace tn
