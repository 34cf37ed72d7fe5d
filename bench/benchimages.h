#pragma once
// Generated icon images for the benchmarks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/dibformat.h"
#include "io/bytereader.h"

namespace tn::bench {

// A side x side bitmap icon image at bpp bits: header, colour table, colour
// bits and mask, the bytes after the header filled from seed.
inline std::vector<std::uint8_t> MakeDib(int side, int bpp, std::uint8_t seed) {
  const std::size_t colours = bpp <= 8 ? std::size_t{1} << bpp : 0;
  const auto w = static_cast<std::size_t>(side);
  const std::size_t xorRow = dib::RowStride(w, static_cast<std::size_t>(bpp));
  const std::size_t andRow = dib::RowStride(w, 1);
  std::vector<std::uint8_t> b(dib::kInfoHeaderSize + dib::kRgbQuadSize * colours +
                              (xorRow + andRow) * w);
  store32(&b[dib::kBiSize], dib::kInfoHeaderSize);
  store32(&b[dib::kBiWidth], static_cast<std::uint32_t>(side));
  store32(&b[dib::kBiHeight], static_cast<std::uint32_t>(2 * side));
  store16(&b[dib::kBiPlanes], 1);
  store16(&b[dib::kBiBitCount], static_cast<std::uint16_t>(bpp));
  for (std::size_t i = dib::kInfoHeaderSize; i < b.size(); ++i)
    b[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return b;
}

} // namespace tn::bench
