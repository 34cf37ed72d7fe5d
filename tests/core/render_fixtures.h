/*
 * Lays out the bytes of an uncompressed icon image: header, colour table, colour rows and mask
 * rows, in that order. The MakeDib24, MakeMono and MakeDib32 helpers fill a DibLayout and pass it
 * to MakeDib, which writes the header and table and calls appendRows once for the colours and once
 * more, at 1 bit a pixel, for the mask. Pixels come from callbacks with row 0 at the top, and
 * appendRows turns them into the bottom-up order of the format. Nothing checks that the fields of
 * a layout fit together, so a test can also describe odd images.
 */
#pragma once
// Icon images built in memory for the rendering tests, pixel by pixel.
#include <cstdint>
#include <functional>
#include <vector>

#include "support/testsupport.h"

namespace tn::test {

using PixelFn = std::function<std::uint32_t(int x, int y)>; // index or packed value
using MaskFn = std::function<bool(int x, int y)>;           // true = transparent

// The defaults describe a 24-bit, black, fully opaque image with no area, so a caller has to set
// at least the two sides.
struct DibLayout {
  int w = 0;
  int h = 0;
  int bpp = 24;
  std::vector<std::uint32_t> table; // 0xRRGGBB entries
  PixelFn pixel = [](int, int) { return 0u; };
  MaskFn transparent = [](int, int) { return false; };
  bool withMask = true;
  std::uint32_t headerSize = 40; // 12, 40, 108 or 124
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks; // BI_BITFIELDS masks (3, or 4 with alpha)
  std::uint32_t clrUsed = 0;
};

inline void appendRows(Bytes &b, int w, int h, int bpp,
                       const std::function<std::uint32_t(int, int)> &v) {
  // Rows are padded to whole groups of 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16
  // bytes.
  const std::size_t stride =
      (static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
  for (int y = h - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < w; ++x) {
      std::uint32_t value = v(x, y);
      if (bpp < 8) {
        // The leftmost pixel takes the highest bits: at 4 bits a pixel, x = 0 is shifted by 4 and
        // x = 1 by 0. A value must fit in bpp bits, or it would spill into the pixel to its left.
        const int per = 8 / bpp;
        row[static_cast<std::size_t>(x / per)] |=
            static_cast<std::uint8_t>(value << (8 - bpp * (x % per + 1)));
      } else {
        // The lowest byte goes first, so 0xRRGGBB is stored blue, green, red, with alpha last at
        // 32 bits.
        for (int k = 0; k < bpp / 8; ++k)
          row[static_cast<std::size_t>(x * (bpp / 8) + k)] =
              static_cast<std::uint8_t>(value >> (8 * k));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
}

inline Bytes MakeDib(const DibLayout &s) {
  Bytes b;
  if (s.headerSize == 12) {
    append32(b, 12);
    append16(b, static_cast<std::uint16_t>(s.w));
    append16(b, static_cast<std::uint16_t>(2 * s.h));
    append16(b, 1);
    append16(b, static_cast<std::uint16_t>(s.bpp));
  } else {
    append32(b, s.headerSize);
    append32(b, static_cast<std::uint32_t>(s.w));
    // An icon's header counts the colour rows and the mask rows together. The height is doubled
    // even when withMask is false and no mask follows.
    append32(b, static_cast<std::uint32_t>(2 * s.h));
    append16(b, 1);
    append16(b, static_cast<std::uint16_t>(s.bpp));
    append32(b, s.compression);
    append32(b, 0);
    append32(b, 0);
    append32(b, 0);
    append32(b, s.clrUsed);
    append32(b, 0);
    if (s.headerSize > 40) {
      // In the longer headers the masks are part of the header itself, so all four are written and
      // the rest is filled with zeros up to headerSize. After a 40-byte header three masks follow
      // it instead, and the layout must then hold at least three.
      for (std::size_t i = 0; i < 4; ++i)
        append32(b, i < s.masks.size() ? s.masks[i] : 0);
      b.resize(s.headerSize, 0);
    } else if (s.compression == 3) {
      for (std::size_t i = 0; i < 3; ++i)
        append32(b, s.masks[i]);
    }
  }
  for (std::uint32_t c : s.table) {
    b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    b.push_back(static_cast<std::uint8_t>(c >> 16));
    // Table entries have three bytes after the 12-byte header and four after the others.
    if (s.headerSize != 12)
      b.push_back(0);
  }
  appendRows(b, s.w, s.h, s.bpp, s.pixel);
  if (s.withMask)
    appendRows(b, s.w, s.h, 1, [&](int x, int y) { return s.transparent(x, y) ? 1u : 0u; });
  return b;
}

// A 24-bit image of one colour per pixel (0xRRGGBB).
inline Bytes MakeDib24(int w, int h, const PixelFn &colour, const MaskFn &transparent) {
  DibLayout s;
  s.w = w;
  s.h = h;
  s.bpp = 24;
  s.pixel = colour;
  s.transparent = transparent;
  return MakeDib(s);
}

// A monochrome image (black-then-white table): xorSet gives the XOR bits.
inline Bytes MakeMono(int w, int h, const MaskFn &xorSet, const MaskFn &transparent) {
  DibLayout s;
  s.w = w;
  s.h = h;
  s.bpp = 1;
  s.table = {0x000000, 0xFFFFFF};
  // Capturing by reference is enough, as MakeDib calls the function before this one returns.
  s.pixel = [&](int x, int y) { return xorSet(x, y) ? 1u : 0u; };
  s.transparent = transparent;
  return MakeDib(s);
}

// A 32-bit image with straight alpha (0xAARRGGBB per pixel).
inline Bytes MakeDib32(int w, int h, const PixelFn &argb, const MaskFn &transparent,
                       bool withMask = true) {
  DibLayout s;
  s.w = w;
  s.h = h;
  s.bpp = 32;
  s.pixel = argb;
  s.transparent = transparent;
  s.withMask = withMask;
  return MakeDib(s);
}

} // namespace tn::test
