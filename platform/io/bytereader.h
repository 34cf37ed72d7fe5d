#pragma once
// The one bounds-checked view over untrusted bytes. Every parser reads file
// and resource contents through it; a read outside the span throws EReadError
// instead of touching memory it does not hold.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "io/exceptions.h"

namespace tn {

class ByteReader final {
public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> data) : FData(data) {}

  std::size_t size() const { return FData.size(); }
  std::span<const std::uint8_t> bytes() const { return FData; }

  // True when [offset, offset + count) lies inside the span; cannot overflow.
  bool has(std::size_t offset, std::size_t count) const {
    return offset <= FData.size() && count <= FData.size() - offset;
  }

  std::span<const std::uint8_t> slice(std::size_t offset, std::size_t count) const {
    check(offset, count);
    return FData.subspan(offset, count);
  }
  ByteReader sub(std::size_t offset, std::size_t count) const {
    return ByteReader(slice(offset, count));
  }

  std::uint8_t u8(std::size_t offset) const {
    check(offset, 1);
    return FData[offset];
  }
  std::uint16_t u16(std::size_t offset) const {
    check(offset, 2);
    return load16(FData.data() + offset);
  }
  std::uint32_t u32(std::size_t offset) const {
    check(offset, 4);
    return load32(FData.data() + offset);
  }
  std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
  std::uint64_t u64(std::size_t offset) const {
    return static_cast<std::uint64_t>(u32(offset)) |
           (static_cast<std::uint64_t>(u32(offset + 4)) << 32);
  }

  static std::uint16_t load16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  static std::uint32_t load32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  // PNG chunks are big-endian.
  static std::uint32_t load32be(const std::uint8_t *p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
  }

private:
  void check(std::size_t offset, std::size_t count) const {
    if (!has(offset, count))
      throw EReadError();
  }
  std::span<const std::uint8_t> FData;
};

// Little-endian stores for the writers.
inline void store16(std::uint8_t *p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store32(std::uint8_t *p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace tn
