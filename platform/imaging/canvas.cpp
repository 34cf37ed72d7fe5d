/*
 * Keeps a premultiplied 32-bit pixel buffer and paints lines and scaled icons onto it. Pixel
 * reads, pixel writes and lines check bounds at every point, while DrawIconEx clips once and then
 * writes whole runs straight through Bits(). Both depend on the buffer holding exactly width times
 * height words, which SetSize keeps true whenever the dimensions change.
 */
#include "imaging/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace tn {

namespace {

std::size_t index(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// (a * b) / 255, rounded, for 8-bit values.
std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
  // Rounds without a division: 255 * 255 gives 65153, then (65153 + 254) >> 8 = 255, so full scale
  // stays full scale.
  std::uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// Straight-alpha src over a premultiplied dst.
std::uint32_t blend(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t a = src >> 24;
  if (a == 0xFF)
    return src;
  if (a == 0)
    return dst;
  const std::uint32_t inv = 255 - a;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // Only the source is scaled by its own alpha, as dst already carries its alpha.
    // Half-transparent white 0x80FFFFFF over opaque black gives 128 + 0 per channel and alpha 128
    // + 127, so 0xFF808080.
    std::uint32_t c = mul255((src >> shift) & 0xFF, a) + mul255((dst >> shift) & 0xFF, inv);
    out |= std::min<std::uint32_t>(c, 255) << shift;
  }
  std::uint32_t outA = a + mul255(dst >> 24, inv);
  return out | (std::min<std::uint32_t>(outA, 255) << 24);
}

} // namespace

TCanvas::TCanvas(int width, int height, std::uint32_t fill) { SetSize(width, height, fill); }

void TCanvas::SetSize(int width, int height, std::uint32_t fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // An unchanged size keeps the old pixels and ignores fill.
  if (width == width_ && height == height_)
    return;
  std::vector<std::uint32_t> pixels(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
  // Rows are copied one by one because the stride changes with the width; width_ must keep the old
  // value until this is done.
  const int keepW = std::min(width, width_), keepH = std::min(height, height_);
  for (int y = 0; y < keepH; ++y)
    std::copy_n(pixels_.begin() + static_cast<long>(index(0, y, width_)), keepW,
                pixels.begin() + static_cast<long>(index(0, y, width)));
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
}

void TCanvas::Fill(std::uint32_t pixel) { std::fill(pixels_.begin(), pixels_.end(), pixel); }

std::uint32_t TCanvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    return 0;
  return pixels_[index(x, y, width_)];
}

void TCanvas::SetPixel(int x, int y, std::uint32_t pixel) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    return;
  pixels_[index(x, y, width_)] = pixel;
}

TColor TCanvas::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    return CLR_INVALID;
  // Alpha is dropped but not divided out, so a translucent pixel reads darker than its straight
  // colour.
  return pixels_[index(x, y, width_)] & 0xFFFFFFu;
}

void TCanvas::LineTo(int x, int y) {
  // Bresenham from the pen to (x, y); the end point itself is not painted.
  const std::uint32_t px = OpaquePixel(PenColor);
  int x0 = pen_.X, y0 = pen_.Y;
  // dy is kept negative so that one error term serves both axes. From (0, 0) to (3, 1), err starts
  // at 2 and the pixels painted are (0, 0), (1, 0) and (2, 1).
  const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  while (x0 != x || y0 != y) {
    SetPixel(x0, y0, px);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  pen_ = {x, y};
}

bool DrawIconEx(TCanvas &canvas, int x, int y, const HICON &icon, int cx, int cy, unsigned,
                const void *, unsigned flags) {
  const TIconData *data = icon.get();
  if (!data || (flags & DI_NORMAL) == 0)
    return false;
  const int iw = data->IconWidth(), ih = data->IconHeight();
  if (iw <= 0 || ih <= 0)
    return false;
  const int w = cx > 0 ? cx : iw, h = cy > 0 ? cy : ih;
  const bool mono = data->Monochrome();
  const bool useMask = (flags & DI_MASK) != 0;
  const bool useImage = (flags & DI_IMAGE) != 0;

  // Only the part that lies on the canvas is visited.
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  // With x = -5, w = 32 and a canvas 20 wide, columns 5 to 24 of the scaled icon remain.
  const int x1 = std::min(w, canvas.Width() - x), y1 = std::min(h, canvas.Height() - y);
  if (x0 >= x1 || y0 >= y1)
    return true;
  // Source columns are worked out once for all rows, sampling at pixel centres: 32 shrunk to 16
  // picks columns 1, 3, up to 31, never reaching iw.
  std::vector<int> xs(static_cast<std::size_t>(x1 - x0));
  for (int dx = x0; dx < x1; ++dx)
    xs[static_cast<std::size_t>(dx - x0)] =
        static_cast<int>((static_cast<std::int64_t>(2 * dx + 1) * iw) / (2 * w));

  std::uint32_t *bits = canvas.Bits();
  for (int dy = y0; dy < y1; ++dy) {
    const int sy = static_cast<int>((static_cast<std::int64_t>(2 * dy + 1) * ih) / (2 * h));
    const std::uint32_t *maskRow = data->Mask.Pixels.data() + index(0, sy, iw);
    // A monochrome icon stacks its colour rows below the mask rows in one bitmap, hence the offset
    // of ih.
    const std::uint32_t *xorRow = mono ? data->Mask.Pixels.data() + index(0, sy + ih, iw)
                                       : data->Color.Pixels.data() + index(0, sy, iw);
    std::uint32_t *out = bits + index(x + x0, y + dy, canvas.Width());
    for (int dx = x0; dx < x1; ++dx, ++out) {
      const int sx = xs[static_cast<std::size_t>(dx - x0)];
      // Alpha replaces the mask here; drawn with DI_MASK alone, such an icon still goes by its
      // mask.
      if (data->HasAlpha && useImage) {
        *out = blend(*out, xorRow[sx]);
        continue;
      }
      const bool transparent = maskRow[sx] == kMaskTransparent;
      const std::uint32_t colour = xorRow[sx] & 0xFFFFFFu;
      std::uint32_t dst = *out;
      if (useMask && useImage) {
        // AND with the mask, then XOR with the colour. A translucent pixel
        // cannot be inverted in premultiplied form and keeps its value.
        if (!transparent)
          dst = OpaquePixel(colour);
        else if ((dst >> 24) == 0xFF)
          dst ^= colour;
      } else if (useMask) {
        if (!transparent)
          dst = OpaquePixel(clBlack);
      } else {
        // Without the mask, transparent areas are painted too, in their stored colour.
        dst = OpaquePixel(colour);
      }
      *out = dst;
    }
  }
  return true;
}

} // namespace tn
