#include "imaging/scaler.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

#include <stb_image_resize.h>

#include "imaging/halving.h"

namespace tn {

namespace {

// 0xAARRGGBB words seen as four bytes: alpha is the last byte on
// little-endian machines, the first on big-endian ones.
constexpr int kAlphaByte = std::endian::native == std::endian::little ? 3 : 0;

bool validSide(int side) { return side >= 1 && side <= kMaxScaledSide; }

// The halving repeats the resampler's arithmetic; should the resampler the
// program is linked with ever round otherwise, one probe at the first use
// finds it, and the resampler does all the work.
bool halvingMatches() {
  static const bool matches = [] {
    TBitmapData probe;
    probe.Width = 14;
    probe.Height = 10;
    std::uint32_t state = 0x2545F491u;
    for (int i = 0; i < probe.Width * probe.Height; ++i) {
      state = state * 1664525u + 1013904223u;
      // Every alpha from clear to opaque, colours of any kind beneath.
      probe.Pixels.push_back((state >> 8) | (i % 5 == 0 ? 0u : (state & 0xFF000000u)));
    }
    return HalveBitmap(probe).Pixels ==
           ResampleBitmap(probe, probe.Width / 2, probe.Height / 2).Pixels;
  }();
  return matches;
}

} // namespace

TBitmapData ScaleBitmap(const TBitmapData &source, int width, int height) {
  if (width * 2 == source.Width && height * 2 == source.Height && halvingMatches())
    if (TBitmapData half = HalveBitmap(source); !half.Empty())
      return half;
  return ResampleBitmap(source, width, height);
}

TBitmapData ResampleBitmap(const TBitmapData &source, int width, int height) {
  TBitmapData out;
  if (source.Empty() || !validSide(width) || !validSide(height) ||
      source.Pixels.size() !=
          static_cast<std::size_t>(source.Width) * static_cast<std::size_t>(source.Height))
    return out;
  if (width == source.Width && height == source.Height)
    return source;
  out.Width = width;
  out.Height = height;
  out.BitsPixel = 32;
  out.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const int ok = stbir_resize_uint8_generic(
      reinterpret_cast<const unsigned char *>(source.Pixels.data()), source.Width, source.Height,
      source.Width * 4, reinterpret_cast<unsigned char *>(out.Pixels.data()), width, height,
      width * 4, 4, kAlphaByte, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB,
      nullptr);
  // The resizer fails only when its working memory cannot be had.
  if (!ok)
    throw std::bad_alloc();
  return out;
}

TBitmapData ScaleToSide(const TBitmapData &source, int side) {
  const std::int64_t w = source.Width, h = source.Height;
  if (w <= 0 || h <= 0)
    return {};
  auto shorter = [side](std::int64_t shortSide, std::int64_t longSide) {
    return static_cast<int>(
        std::max<std::int64_t>(1, (shortSide * side + longSide / 2) / longSide));
  };
  return ScaleBitmap(source, w >= h ? side : shorter(w, h), h >= w ? side : shorter(h, w));
}

} // namespace tn
