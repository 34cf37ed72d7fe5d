// A PNG image decodes from what its rows need: data past them (a stream
// that inflates to far more than the header's rows) is never unpacked, and
// an image shared by many icon images is decoded once.
#include <gtest/gtest.h>

#include <zlib.h>

#include "iconmodel/advancedicon.h"
#include "imaging/pngcodec.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

std::uint32_t pixelAt(int x, int y) {
  return 0xFF000000u | static_cast<std::uint32_t>(x * 16) << 16 |
         static_cast<std::uint32_t>(y * 16) << 8 | 0x40;
}

// The filtered rows of a side x side RGBA image, in Adam7 pass order when
// interlaced.
Bytes rawRows(int side, bool interlaced) {
  struct Pass {
    int x0, y0, dx, dy;
  };
  const std::vector<Pass> passes =
      interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                 : std::vector<Pass>{{0, 0, 1, 1}};
  Bytes raw;
  for (const Pass &p : passes) {
    if (p.x0 >= side || p.y0 >= side)
      continue;
    for (int y = p.y0; y < side; y += p.dy) {
      raw.push_back(0); // filter: none
      for (int x = p.x0; x < side; x += p.dx) {
        const std::uint32_t px = pixelAt(x, y);
        raw.insert(raw.end(),
                   {static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
                    static_cast<std::uint8_t>(px), static_cast<std::uint8_t>(px >> 24)});
      }
    }
  }
  return raw;
}

// A side x side PNG whose zlib stream carries extraZeros bytes after the
// rows, the stream split over two IDAT chunks, the second one's CRC wrong:
// only a reader that goes on past the rows ever sees it.
Bytes pngWithDataPastItsRows(int side, bool interlaced, std::size_t extraZeros) {
  Bytes raw = rawRows(side, interlaced);
  raw.resize(raw.size() + extraZeros, 0);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9),
            Z_OK);
  packed.resize(packedSize);
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  AppendBE32(ihdr, static_cast<std::uint32_t>(side));
  AppendBE32(ihdr, static_cast<std::uint32_t>(side));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  AppendPngChunk(out, "IHDR", ihdr);
  const auto half = static_cast<long>(packed.size() / 2);
  AppendPngChunk(out, "IDAT", Bytes(packed.begin(), packed.begin() + half));
  AppendPngChunk(out, "IDAT", Bytes(packed.begin() + half, packed.end()), true);
  AppendPngChunk(out, "IEND", {});
  return out;
}

} // namespace

TEST(PngInflate, DataPastTheRowsIsNeverInflated) {
  // 8 MB of zeros after a 16 x 16 image: some 8 KB on disk.
  for (bool interlaced : {false, true}) {
    const Bytes png = pngWithDataPastItsRows(16, interlaced, 8u << 20);
    ASSERT_LT(png.size(), 64u * 1024);
    TBitmapData image;
    ASSERT_TRUE(DecodePng(png, kMaxIconSide, image)) << interlaced;
    ASSERT_EQ(image.Width, 16);
    ASSERT_EQ(image.Height, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(image.Pixels[static_cast<std::size_t>(y * 16 + x)], pixelAt(x, y))
            << interlaced << " " << x << "," << y;
  }
}

TEST(PngInflate, AStreamThatEndsBeforeTheRowsStillFails) {
  for (bool interlaced : {false, true}) {
    Bytes png = pngWithDataPastItsRows(16, interlaced, 0);
    // Keep the first IDAT only, with its CRC put right: half the rows.
    const std::size_t first = 8 + 25;
    const std::uint32_t length = (std::uint32_t{png[first]} << 24) |
                                 (std::uint32_t{png[first + 1]} << 16) |
                                 (std::uint32_t{png[first + 2]} << 8) | png[first + 3];
    Bytes cut(png.begin(), png.begin() + static_cast<long>(first + 12 + length));
    AppendPngChunk(cut, "IEND", {});
    TBitmapData image;
    EXPECT_FALSE(DecodePng(cut, kMaxIconSide, image)) << interlaced;
  }
}

TEST(PngInflate, ImagesSharingBytesDecodeThemOnce) {
  const Bytes png = MakePngImage(24, 24);
  auto first = MakeImageFromPng(png);
  ASSERT_TRUE(first);
  TAdvancedIcon icon;
  icon.Images().Add(TIconImage::CreateCopy(*first));
  icon.Images().Add(TIconImage::CreateCopy(*first));
  const TIconImage &a = *icon.Images().Get(0);
  const TIconImage &b = *icon.Images().Get(1);
  ASSERT_TRUE(a.GetHandle());
  // Neither copy had a handle: each asked for its own, and got the one picture.
  EXPECT_EQ(a.GetHandle().get(), b.GetHandle().get());
  EXPECT_EQ(first->GetHandle().get(), a.GetHandle().get());
}
