// Halving: the same pixels to the bit as the general resampler gives for an
// exact 2:1 reduction, whatever the colours, alpha and sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "imaging/halving.h"
#include "imaging/scaler.h"

using namespace tn;

namespace {

enum class Kind { Random, Opaque, Clear, Edges, Gradient, Binary };

// Makes a w by h picture of 0xAARRGGBB pixels, row by row. The standard fixes what mt19937 yields
// for a seed, so a failing case can be repeated exactly.
TBitmapData image(int w, int h, Kind kind, std::uint32_t seed) {
  std::mt19937 gen(seed);
  TBitmapData b;
  b.Width = w;
  b.Height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t r = gen();
      std::uint32_t p = r;
      switch (kind) {
      case Kind::Random:
        break;
      case Kind::Opaque:
        p |= 0xFF000000u;
        break;
      case Kind::Clear: // colour hidden under alpha 0, as icons keep it
        p &= 0x00FFFFFFu;
        break;
      case Kind::Edges: // extremes only: 0 and 255 in every channel
        // Four separate bits switch the four channels: a low byte of 0xA0 has 0x80 and 0x20 set
        // and gives 0xFF00FF00, opaque green.
        p = (r & 0x80 ? 0xFF000000u : 0) | (r & 0x40 ? 0xFF0000u : 0) | (r & 0x20 ? 0xFF00u : 0) |
            (r & 0x10 ? 0xFFu : 0);
        break;
      case Kind::Gradient:
        // Alpha grows with x and red with y, green stays 0 and blue is x ^ y. As x < w, alpha
        // stops short of 255: at w = 256 the last column gives 255 * 255 / 256 = 254.
        p = static_cast<std::uint32_t>((x * 255 / w) << 24 | (y * 255 / h) << 16 |
                                       ((x ^ y) & 0xFF));
        break;
      case Kind::Binary: // 1-bit alpha of older icons
        // Bit 0 decides alpha and bits 8 to 31 become the colour, so clear pixels keep random
        // colours too.
        p = (r & 1 ? 0xFF000000u : 0) | (r >> 8);
        break;
      }
      b.Pixels.push_back(p);
    }
  return b;
}

} // namespace

TEST(Halving, GivesTheResamplersPixelsToTheBit) {
  int cases = 0;
  // The sides are even, as halving requires, and 2 x 2 is the smallest picture, giving a single
  // pixel.
  for (const auto &[w, h] : {std::pair{2, 2},
                             {4, 2},
                             {2, 8},
                             {6, 6},
                             {10, 4},
                             {16, 16},
                             {32, 32},
                             {48, 48},
                             {64, 64},
                             {96, 40},
                             {128, 128},
                             {256, 256},
                             {512, 64}})
    for (Kind kind :
         {Kind::Random, Kind::Opaque, Kind::Clear, Kind::Edges, Kind::Gradient, Kind::Binary}) {
      // The running case number goes into the seed, so the six kinds of one size start from
      // different random numbers: 264 for the first 2 x 2 picture, 265 for the next.
      const TBitmapData src = image(w, h, kind, static_cast<std::uint32_t>(w * 131 + h + cases));
      const TBitmapData half = HalveBitmap(src);
      const TBitmapData general = ResampleBitmap(src, w / 2, h / 2);
      ASSERT_EQ(half.Width, w / 2);
      ASSERT_EQ(half.Height, h / 2);
      // Must hold before the loop, which indexes both pixel lists by the length of the first.
      ASSERT_EQ(half.Pixels.size(), general.Pixels.size());
      for (std::size_t i = 0; i < half.Pixels.size(); ++i)
        ASSERT_EQ(half.Pixels[i], general.Pixels[i])
            << w << "x" << h << " kind " << static_cast<int>(kind) << " pixel " << i << std::hex
            << ": " << half.Pixels[i] << " against " << general.Pixels[i];
      ++cases;
    }
}

TEST(Halving, ScaleBitmapTakesItForExactHalvesOnly) {
  const TBitmapData src = image(64, 32, Kind::Random, 7);
  // Both sides are exactly half here. The test above already ties these pixels to the resampler's,
  // so this pins the result rather than the route taken to it.
  EXPECT_EQ(ScaleBitmap(src, 32, 16).Pixels, HalveBitmap(src).Pixels);
  // Not a half on both sides: the resampler, which the halving never is.
  EXPECT_EQ(ScaleBitmap(src, 32, 15).Pixels, ResampleBitmap(src, 32, 15).Pixels);
  // 31 is one short of half the width; a halved picture would be 32 wide and hold 16 pixels more.
  EXPECT_EQ(ScaleBitmap(src, 31, 16).Pixels, ResampleBitmap(src, 31, 16).Pixels);
}

TEST(Halving, RefusesOddSidesAndShortPixels) {
  EXPECT_TRUE(HalveBitmap(image(5, 4, Kind::Random, 1)).Empty());
  EXPECT_TRUE(HalveBitmap(image(4, 5, Kind::Random, 1)).Empty());
  // A width of 1 would halve to 0, so it is refused as an odd side.
  EXPECT_TRUE(HalveBitmap(image(1, 2, Kind::Random, 1)).Empty());
  EXPECT_TRUE(HalveBitmap(TBitmapData{}).Empty());
  TBitmapData short_ = image(8, 8, Kind::Random, 1);
  // Leaves 63 pixels for 8 x 8. The last 2 x 2 block would need the missing one, so the bitmap is
  // refused instead of being read past its end.
  short_.Pixels.pop_back();
  EXPECT_TRUE(HalveBitmap(short_).Empty());
}
