/*
 * Converts icon directory records between packed little-endian bytes and structs, field by field.
 * Both entry kinds share their first 12 bytes, which TIconEntryInfo handles for them, and differ
 * only in the tail. Nothing is checked here: any byte values decode.
 */
#include "iconmodel/icontypes.h"

#include "io/bytereader.h"

namespace tn {

TIconEntryInfo TIconEntryInfo::Decode(std::span<const std::uint8_t, kSize> b) {
  TIconEntryInfo e;
  e.Width = b[0];
  e.Height = b[1];
  e.ColorCount = b[2];
  e.Reserved = b[3];
  e.Planes = ByteReader::load16(&b[4]);
  e.BitCount = ByteReader::load16(&b[6]);
  e.BytesInRes = ByteReader::load32(&b[8]);
  return e;
}

void TIconEntryInfo::Encode(std::span<std::uint8_t, kSize> b) const {
  b[0] = Width;
  b[1] = Height;
  b[2] = ColorCount;
  b[3] = Reserved;
  store16(&b[4], Planes);
  store16(&b[6], BitCount);
  store32(&b[8], BytesInRes);
}

// The bytes 0, 0, 1, 0, 3, 0 give Reserved 0, ResType 1 and Count 3.
TIconDir TIconDir::Decode(std::span<const std::uint8_t, kSize> b) {
  return {ByteReader::load16(&b[0]), ByteReader::load16(&b[2]), ByteReader::load16(&b[4])};
}

std::array<std::uint8_t, TIconDir::kSize> TIconDir::Encode() const {
  std::array<std::uint8_t, kSize> b{};
  store16(&b[0], Reserved);
  store16(&b[2], ResType);
  store16(&b[4], Count);
  return b;
}

TIconDirEntry TIconDirEntry::Decode(std::span<const std::uint8_t, kSize> b) {
  return {TIconEntryInfo::Decode(b.first<12>()), ByteReader::load32(&b[12])};
}

std::array<std::uint8_t, TIconDirEntry::kSize> TIconDirEntry::Encode() const {
  std::array<std::uint8_t, kSize> b{};
  Info.Encode(std::span<std::uint8_t, 12>(b.data(), 12));
  store32(&b[12], ImageOffset);
  return b;
}

TGroupIconDirEntry TGroupIconDirEntry::Decode(std::span<const std::uint8_t, kSize> b) {
  return {TIconEntryInfo::Decode(b.first<12>()), ByteReader::load16(&b[12])};
}

// The record must be built by offset, not copied from the struct: alignment pads the struct to 16
// bytes, while the stored entry has 14.
std::array<std::uint8_t, TGroupIconDirEntry::kSize> TGroupIconDirEntry::Encode() const {
  std::array<std::uint8_t, kSize> b{};
  Info.Encode(std::span<std::uint8_t, 12>(b.data(), 12));
  store16(&b[12], ID);
  return b;
}

} // namespace tn
