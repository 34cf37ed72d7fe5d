#pragma once
// PNG reading and writing through libpng, kept in the platform layer since
// only it links libpng.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/iconhandle.h"

namespace tn {

inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47,
                                                              0x0D, 0x0A, 0x1A, 0x0A};
// True when the bytes start with the PNG signature.
bool IsPngImage(std::span<const std::uint8_t> bytes);

// The longest chunk before the image data that the readers take (libpng's
// chunk limit, which the reader without libpng keeps to as well): ancillary
// chunks (text, profiles) never need much, and a crafted one may not ask
// for large buffers.
inline constexpr std::uint32_t kPngMaxChunkBytes = 1u << 20;

// The IHDR chunk follows the signature; its big-endian width and height sit
// at these file offsets.
inline constexpr std::size_t kPngIhdrType = 12;
inline constexpr std::size_t kPngWidth = 16;
inline constexpr std::size_t kPngHeight = 20;

// Whether the bytes are a PNG whose chunk structure is whole: the
// signature, IHDR first with its 13 bytes, every chunk within the bytes
// with its CRC right, up to IEND (what follows it is no part of the image).
// Decoding checks what the rows need and may stop there; this checks every
// chunk, for bytes that are passed on as they are.
bool PngChunksSound(std::span<const std::uint8_t> bytes);

// Decodes a PNG of any colour type and depth into straight 0xAARRGGBB
// pixels, top-down (16-bit samples keep their high byte, as other readers
// do). False when the bytes are not a PNG libpng reads, or when a side is 0
// or exceeds maxSide; the stated size is checked before anything is
// allocated, and nothing beyond `bytes` is read. Once the rows the header
// states are complete, data past the end of the stream is never unpacked.
bool DecodePng(std::span<const std::uint8_t> bytes, int maxSide, TBitmapData &out);
// The same through libpng alone, the reader of every PNG the common one
// (commonpng.h) leaves to it; for tests that hold the two together.
bool DecodePngWithLibpng(std::span<const std::uint8_t> bytes, int maxSide, TBitmapData &out);

// How hard the encoder works. Small: libpng with zlib's default level and
// libpng's pick of filter for each row, the smallest file (what export, the
// clipboard and saved images get). Fast: the Paeth filter alone and
// libdeflate's fastest level, a small part of the time for somewhat more
// bytes, for thumbnails, small files that are cached.
enum class TPngEncoding { Small, Fast };

// Encodes straight 0xAARRGGBB pixels as an 8-bit RGBA PNG.
std::vector<std::uint8_t> EncodePng(const TBitmapData &image,
                                    TPngEncoding encoding = TPngEncoding::Small);

} // namespace tn
