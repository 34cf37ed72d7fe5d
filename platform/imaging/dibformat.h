#pragma once
// On-disk layout of Windows bitmaps (DIBs): the records icon images start
// with and .bmp files carry. Little-endian; offsets are from the start of
// each record.
//
// BITMAPFILEHEADER, 14 bytes (.bmp files only, before the info header):
//   0  u16 bfType          "BM"
//   2  u32 bfSize          the whole file
//   6  u16 bfReserved1
//   8  u16 bfReserved2
//   10 u32 bfOffBits       file offset of the pixel rows
// BITMAPINFOHEADER, 40 bytes (biSize 52, 56, 108 (V4) and 124 (V5) extend it):
//   0  u32 biSize
//   4  i32 biWidth
//   8  i32 biHeight        in icon images XOR and AND rows together: twice
//                          the icon's height
//   12 u16 biPlanes
//   14 u16 biBitCount      1, 4, 8, 16, 24, 32
//   16 u32 biCompression   BI_RGB 0, BI_BITFIELDS 3 (16 and 32 bits)
//   20 u32 biSizeImage
//   24 i32 biXPelsPerMeter
//   28 i32 biYPelsPerMeter
//   32 u32 biClrUsed       colour table entries; 0 = 2^bits up to 8 bits
//   36 u32 biClrImportant
//   40 u32 red, 44 green, 48 blue mask (V4/V5 headers, or straight after a
//          40-byte header with BI_BITFIELDS), 52 u32 alpha mask (56 and up)
// BITMAPCOREHEADER, 12 bytes:
//   0 u32 bcSize, 4 u16 bcWidth, 6 u16 bcHeight, 8 u16 bcPlanes, 10 u16 bcBitCount
//   its colour table holds 3-byte BGR triples instead of 4-byte BGRX quads.
// After the header: colour table, then the pixel rows bottom-up, each padded
// to a multiple of 4 bytes (RowStride); icon images follow the XOR rows with
// the AND mask's 1-bit rows (1 = transparent).
#include <cstddef>
#include <cstdint>

namespace tn::dib {

constexpr std::uint16_t kFileType = 0x4D42; // "BM"
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kBfType = 0;
constexpr std::size_t kBfSize = 2;
constexpr std::size_t kBfOffBits = 10;

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::size_t kBiSize = 0;
constexpr std::size_t kBiWidth = 4;
constexpr std::size_t kBiHeight = 8;
constexpr std::size_t kBiPlanes = 12;
constexpr std::size_t kBiBitCount = 14;
constexpr std::size_t kBiCompression = 16;
constexpr std::size_t kBiSizeImage = 20;
constexpr std::size_t kBiClrUsed = 32;
constexpr std::size_t kBiRedMask = 40;
constexpr std::size_t kBiGreenMask = 44;
constexpr std::size_t kBiBlueMask = 48;
constexpr std::size_t kBiAlphaMask = 52;
// The extended headers between the info header and V4: with the RGB masks,
// and with the alpha mask too.
constexpr std::uint32_t kRgbMasksHeaderSize = 52;
constexpr std::uint32_t kAlphaMaskHeaderSize = 56;
// The three masks a 40-byte header keeps after itself with BI_BITFIELDS.
constexpr std::size_t kBitfieldsSize = 12;

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::size_t kBcWidth = 4;
constexpr std::size_t kBcHeight = 6;
constexpr std::size_t kBcBitCount = 10;

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

constexpr std::size_t kRgbQuadSize = 4;
constexpr std::size_t kRgbTripleSize = 3;

// Bytes of one pixel row: rows are padded to a multiple of 4 bytes.
constexpr std::size_t RowStride(std::size_t width, std::size_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

} // namespace tn::dib
