#pragma once
// Generated icon images for the benchmarks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/dibformat.h"
#include "io/bytereader.h"
#include "library/iconlibrary.h"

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

// How many images a set holds and their bytes, as the benchmarks report them.
struct ImageTotals {
  std::size_t Images = 0;
  std::size_t Bytes = 0;
};
inline ImageTotals TotalsOf(const TIconList &set) {
  ImageTotals t;
  for (int i = 0; i < set.Count(); ++i)
    for (std::uint16_t k = 0; k < set.Objects(i)->Images().Count(); ++k) {
      ++t.Images;
      t.Bytes += set.Objects(i)->Images().Get(k)->Bytes().size();
    }
  return t;
}

} // namespace tn::bench
