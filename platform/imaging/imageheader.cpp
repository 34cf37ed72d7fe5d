#include "imaging/imageheader.h"

#include "imaging/dibformat.h"
#include "imaging/pngcodec.h"
#include "io/bytereader.h"

namespace tn {

namespace {

// IHDR fields after width and height.
constexpr std::size_t kPngBitDepth = 24;
constexpr std::size_t kPngColorType = 25;

std::uint32_t pngChannels(std::uint8_t colorType) {
  switch (colorType) {
  case 0: // grey
  case 3: // palette
    return 1;
  case 4: // grey and alpha
    return 2;
  case 2: // RGB
    return 3;
  case 6: // RGBA
    return 4;
  default:
    return 0;
  }
}

} // namespace

std::optional<TImageHeader> ReadImageHeader(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes);
  TImageHeader h;
  if (IsPngImage(bytes)) {
    if (!r.has(0, kPngHeight + 4))
      return std::nullopt;
    h.Format = TImageFormat::Png;
    h.Width = ByteReader::load32be(&bytes[kPngWidth]);
    h.Height = ByteReader::load32be(&bytes[kPngHeight]);
    if (r.has(0, kPngColorType + 1))
      h.BitDepth = r.u8(kPngBitDepth) * pngChannels(r.u8(kPngColorType));
    return h;
  }
  // Twelve bytes hold the core header whole, or an info header's sizes.
  if (!r.has(0, dib::kCoreHeaderSize))
    return std::nullopt;
  if (r.u32(dib::kBiSize) == dib::kCoreHeaderSize) {
    h.Width = r.u16(dib::kBcWidth);
    h.Height = r.u16(dib::kBcHeight) >> 1;
    h.BitDepth = r.u16(dib::kBcBitCount);
    return h;
  }
  h.Width = r.u32(dib::kBiWidth);
  h.Height = r.u32(dib::kBiHeight) >> 1;
  if (r.has(0, dib::kBiBitCount + 2))
    h.BitDepth = r.u16(dib::kBiBitCount);
  return h;
}

} // namespace tn
