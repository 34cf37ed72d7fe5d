// The smooth scaler: colour kept, transparency weighed in, every source
// pixel counted when shrinking.
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/scaler.h"

using namespace tn;

namespace {

TBitmapData filled(int w, int h, std::uint32_t (*pixel)(int x, int y)) {
  TBitmapData b;
  b.Width = w;
  b.Height = h;
  b.Pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.Pixels[static_cast<std::size_t>(y * w + x)] = pixel(x, y);
  return b;
}

int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

} // namespace

TEST(Scaler, OneColourStaysThatColourShrunkOrGrown) {
  const TBitmapData src = filled(40, 40, [](int, int) { return 0xFF3366CCu; });
  for (int side : {1, 7, 16, 48, 100}) {
    const TBitmapData out = ScaleBitmap(src, side, side);
    ASSERT_EQ(out.Width, side);
    ASSERT_EQ(out.Height, side);
    for (std::uint32_t p : out.Pixels)
      ASSERT_EQ(p, 0xFF3366CCu) << side;
  }
}

TEST(Scaler, TransparentPixelsLendNoColour) {
  // Opaque white beside fully transparent pure red: shrunk, the edge fades
  // out in white, never in pink.
  const TBitmapData src =
      filled(64, 64, [](int x, int) { return x < 32 ? 0xFFFFFFFFu : 0x00FF0000u; });
  const TBitmapData out = ScaleBitmap(src, 12, 12);
  int partial = 0;
  for (std::uint32_t p : out.Pixels) {
    if (channel(p, 24) == 0)
      continue;
    EXPECT_EQ(channel(p, 16), channel(p, 8)) << std::hex << p;
    EXPECT_EQ(channel(p, 16), channel(p, 0)) << std::hex << p;
    partial += channel(p, 24) < 255;
  }
  EXPECT_GT(partial, 0) << "the edge is blended, not cut";
}

TEST(Scaler, ShrinkingAveragesInsteadOfPickingPixels) {
  // A one-pixel checkerboard shrunk 8 times: nearest-neighbour picking gives
  // black or white; averaging gives one even grey.
  const TBitmapData src =
      filled(64, 64, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; });
  const TBitmapData out = ScaleBitmap(src, 8, 8);
  ASSERT_EQ(out.Pixels.size(), 64u);
  const auto [lo, hi] = std::minmax_element(out.Pixels.begin(), out.Pixels.end());
  EXPECT_GT(channel(*lo, 0), 64);
  EXPECT_LT(channel(*hi, 0), 255 - 16);
  EXPECT_LE(channel(*hi, 0) - channel(*lo, 0), 8);
}

TEST(Scaler, GrowingIsSmooth) {
  // Two pixels, black and white, grown to 16: the values in between rise
  // step by step.
  const TBitmapData src = filled(2, 1, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
  const TBitmapData out = ScaleBitmap(src, 16, 1);
  ASSERT_EQ(out.Pixels.size(), 16u);
  int distinct = 0;
  for (std::size_t i = 1; i < out.Pixels.size(); ++i) {
    EXPECT_GE(channel(out.Pixels[i], 0), channel(out.Pixels[i - 1], 0)) << i;
    distinct += out.Pixels[i] != out.Pixels[i - 1];
  }
  EXPECT_GT(distinct, 4);
}

TEST(Scaler, SameSizeCopiesAndOtherSidesAreKept) {
  const TBitmapData src = filled(
      76, 24, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 3 + y); });
  EXPECT_EQ(ScaleBitmap(src, 76, 24).Pixels, src.Pixels);
  const TBitmapData out = ScaleBitmap(src, 38, 12);
  EXPECT_EQ(out.Width, 38);
  EXPECT_EQ(out.Height, 12);
}

TEST(Scaler, RefusesWhatItCannotScale) {
  const TBitmapData src = filled(4, 4, [](int, int) { return 0xFF000000u; });
  EXPECT_TRUE(ScaleBitmap(TBitmapData{}, 4, 4).Empty());
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {kMaxScaledSide + 1, 4}})
    EXPECT_TRUE(ScaleBitmap(src, w, h).Empty()) << w << " x " << h;
  EXPECT_FALSE(ScaleBitmap(src, kMaxScaledSide, 1).Empty());
  TBitmapData lying = src;
  lying.Width = 5; // claims more pixels than it holds
  EXPECT_TRUE(ScaleBitmap(lying, 2, 2).Empty());
}

TEST(Scaler, ToSideMakesTheLargerSideThatSideAndKeepsTheAspect) {
  struct Case {
    int w, h, side, outW, outH;
  };
  const Case cases[] = {
      {76, 24, 38, 38, 12},
      {24, 76, 38, 12, 38},
      {48, 48, 128, 128, 128},
      {10, 100, 5, 1, 5},
      {3, 1000, 10, 1, 10}, // the shorter side stays at least 1
      {256, 256, 256, 256, 256},
      // Half-way rounds up: 5 x 3 / 6 = 2.5 is 3, 3 x 2 / 4 = 1.5 is 2; just
      // below, 3 x 5 / 7 = 2.14 is 2.
      {6, 5, 3, 3, 3},
      {5, 6, 3, 3, 3},
      {4, 3, 2, 2, 2},
      {1, 8, 12, 2, 12},
      {7, 3, 5, 5, 2},
  };
  for (const Case &c : cases) {
    const TBitmapData src = filled(c.w, c.h, [](int, int) { return 0xFF102030u; });
    const TBitmapData out = ScaleToSide(src, c.side);
    EXPECT_EQ(out.Width, c.outW) << c.w << " x " << c.h << " to " << c.side;
    EXPECT_EQ(out.Height, c.outH) << c.w << " x " << c.h << " to " << c.side;
  }
  EXPECT_TRUE(ScaleToSide(TBitmapData{}, 16).Empty());
}
