#pragma once
// Generated icon images for the benchmarks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/bytereader.h"

namespace tn::bench {

// A side x side bitmap icon image at bpp bits: header, colour table, colour
// bits and mask, the bytes after the header filled from seed.
inline std::vector<std::uint8_t> MakeDib(int side, int bpp, std::uint8_t seed) {
  const std::size_t colours = bpp <= 8 ? std::size_t{1} << bpp : 0;
  const auto xorRow = static_cast<std::size_t>((side * bpp + 31) / 32 * 4);
  const auto andRow = static_cast<std::size_t>((side + 31) / 32 * 4);
  std::vector<std::uint8_t> b(40 + 4 * colours +
                              (xorRow + andRow) * static_cast<std::size_t>(side));
  store32(&b[0], 40);
  store32(&b[4], static_cast<std::uint32_t>(side));
  store32(&b[8], static_cast<std::uint32_t>(2 * side));
  store16(&b[12], 1);
  store16(&b[14], static_cast<std::uint16_t>(bpp));
  for (std::size_t i = 40; i < b.size(); ++i)
    b[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return b;
}

} // namespace tn::bench
