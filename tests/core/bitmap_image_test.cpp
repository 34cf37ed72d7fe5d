// An image held as a 32-bit bitmap for older readers: the same pixels, the
// AND mask made from alpha.
#include <gtest/gtest.h>

#include "iconmodel/bitmapimage.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"
#include "io/bytereader.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// Straight ARGB pixels with every kind of alpha, colour under alpha 0 too.
TBitmapData samplePixels(int w, int h) {
  TBitmapData b;
  b.Width = w;
  b.Height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t alpha = (x + y) % 4 == 0 ? 0 : (x + y) % 4 == 1 ? 0x80 : 0xFF;
      b.Pixels.push_back(alpha << 24 | static_cast<std::uint32_t>(x * 7) << 16 |
                         static_cast<std::uint32_t>(y * 5) << 8 | 0x33);
    }
  return b;
}

} // namespace

TEST(BitmapImage, PngBecomesA32BitBitmapWithTheSamePixels) {
  const TBitmapData pixels = samplePixels(24, 20);
  const auto png = MakeImageFromPng(EncodePng(pixels));
  ASSERT_TRUE(png);
  const auto bmp = MakeBitmapImage(*png);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->Format(), TImageFormat::Bmp);
  EXPECT_EQ(bmp->EntryInfo(),
            (TIconEntryInfo{24, 20, 0, 0, 1, 32, static_cast<std::uint32_t>(bmp->Bytes().size())}));
  ByteReader r(bmp->Bytes());
  EXPECT_EQ(r.i32(4), 24);
  EXPECT_EQ(r.i32(8), 40); // colour and mask rows
  EXPECT_EQ(r.u16(14), 32);
  // 40-byte header, 24 x 20 x 4 colour bytes, mask rows of 4 bytes.
  ASSERT_EQ(bmp->Bytes().size(), 40u + 24 * 20 * 4 + 20 * 4);

  const HICON handle = CreateIconFromResourceEx(bmp->Bytes(), 0, 0);
  ASSERT_TRUE(handle);
  const TIconData &data = *handle.get();
  ASSERT_TRUE(data.HasAlpha);
  // Colour kept under every alpha but 0, where it is black: a reader that
  // ignores alpha shows the XOR plane wherever the mask lets it through.
  for (std::size_t i = 0; i < pixels.Pixels.size(); ++i)
    EXPECT_EQ(data.Color.Pixels[i], (pixels.Pixels[i] >> 24) == 0 ? 0u : pixels.Pixels[i]) << i;
  for (std::size_t i = 0; i < pixels.Pixels.size(); ++i)
    EXPECT_EQ(data.Mask.Pixels[i], (pixels.Pixels[i] >> 24) == 0 ? kMaskTransparent : kMaskOpaque)
        << i;
  // The AND mask as stored, what readers without alpha go by: the picture's
  // last row comes first, and a pixel is transparent where x + y is a
  // multiple of 4.
  const std::size_t mask = 40 + 24 * 20 * 4;
  EXPECT_EQ(bmp->Bytes()[mask] >> 7, (0 + 19) % 4 == 0 ? 1 : 0);
  EXPECT_EQ((bmp->Bytes()[mask] >> 6) & 1, (1 + 19) % 4 == 0 ? 1 : 0);
}

TEST(BitmapImage, OldBitmapsKeepWhatTheyShow) {
  const Bytes dib = MakeDibImage(16, 16, 4, 3);
  TIconImage old;
  old.SetEntryInfo({16, 16, 16, 0, 1, 4, static_cast<std::uint32_t>(dib.size())});
  old.Data = dib;
  const auto bmp = MakeBitmapImage(old);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->BitCount, 32);
  EXPECT_EQ(IconToRgba(CreateIconFromResourceEx(bmp->Bytes(), 0, 0)).Pixels,
            IconToRgba(CreateIconFromResourceEx(old.Bytes(), 0, 0)).Pixels);
}

TEST(BitmapImage, NothingForBytesThatDoNotDecode) {
  TIconImage empty;
  EXPECT_FALSE(MakeBitmapImage(empty));
  TIconImage junk;
  junk.Data = Bytes(80, 9);
  junk.BytesInRes = 80;
  EXPECT_FALSE(MakeBitmapImage(junk));
}
