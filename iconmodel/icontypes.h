#pragma once
// Directory records of .ico files and group-icon resources.
//
// TIconDir, 6 bytes:
//   0  u16 Reserved   must be 0
//   2  u16 ResType    1 = icon (2 = cursor, refused)
//   4  u16 Count      entries that follow
// TIconDirEntry, 16 bytes (.ico file):
//   0  u8  Width      0 = 256
//   1  u8  Height     0 = 256
//   2  u8  ColorCount
//   3  u8  Reserved
//   4  u16 Planes
//   6  u16 BitCount
//   8  u32 BytesInRes
//   12 u32 ImageOffset  from the start of the file
// TGroupIconDirEntry, 14 bytes (RT_GROUP_ICON): bytes 0..11 as above, then
//   12 u16 ID         RT_ICON resource holding the image
#include <array>
#include <cstdint>
#include <span>

#include "modules/filekind.h"

namespace tn {

// The twelve bytes shared by both entry kinds.
struct TIconEntryInfo {
  std::uint8_t Width = 0;
  std::uint8_t Height = 0;
  std::uint8_t ColorCount = 0;
  std::uint8_t Reserved = 0;
  std::uint16_t Planes = 0;
  std::uint16_t BitCount = 0;
  std::uint32_t BytesInRes = 0;

  static constexpr std::size_t kSize = 12;
  static TIconEntryInfo Decode(std::span<const std::uint8_t, kSize> b);
  void Encode(std::span<std::uint8_t, kSize> b) const;
  friend bool operator==(const TIconEntryInfo &, const TIconEntryInfo &) = default;
};

struct TIconDir {
  std::uint16_t Reserved = 0;
  std::uint16_t ResType = kIcoType;
  std::uint16_t Count = 0;

  static constexpr std::size_t kSize = 6;
  static TIconDir Decode(std::span<const std::uint8_t, kSize> b);
  std::array<std::uint8_t, kSize> Encode() const;
};

struct TIconDirEntry {
  TIconEntryInfo Info;
  std::uint32_t ImageOffset = 0;

  static constexpr std::size_t kSize = 16;
  static TIconDirEntry Decode(std::span<const std::uint8_t, kSize> b);
  std::array<std::uint8_t, kSize> Encode() const;
};

struct TGroupIconDirEntry {
  TIconEntryInfo Info;
  std::uint16_t ID = 0;

  static constexpr std::size_t kSize = 14;
  static TGroupIconDirEntry Decode(std::span<const std::uint8_t, kSize> b);
  std::array<std::uint8_t, kSize> Encode() const;
};

} // namespace tn
