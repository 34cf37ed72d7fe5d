#pragma once
// What an icon image's own header says about it, read without decoding:
// the pixel size and depth of a bitmap (DIB) or PNG image.
#include <cstdint>
#include <optional>
#include <span>

namespace tn {

enum class TImageFormat { Bmp, Png };

struct TImageHeader {
  TImageFormat Format = TImageFormat::Bmp;
  // As stated: a bitmap's height is half its biHeight (colour and mask rows
  // together), taken as unsigned, so a negative height reads as huge.
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  // Bits per pixel: biBitCount, or a PNG's sample depth times its channels;
  // 0 when the bytes end before it.
  std::uint32_t BitDepth = 0;
};

// Nothing when the bytes are too short to hold the sizes: a PNG's IHDR
// width and height, or the first twelve bytes of a bitmap header.
// Only the header is read; nothing beyond `bytes` is touched.
std::optional<TImageHeader> ReadImageHeader(std::span<const std::uint8_t> bytes);

} // namespace tn
