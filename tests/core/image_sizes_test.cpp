// Sizes and depths as shown, read from the image's own header, and PNG files
// taken in as images.
#include <gtest/gtest.h>

#include "iconmodel/iconimage.h"
#include "support/testsupport.h"

namespace tn {
namespace {

using test::Bytes;

// A 12-byte core header has 16-bit width and height at 4 and 6, unlike the 32-bit fields of the
// longer header. h2 is the doubled height, so 40 stands for 20 pixels.
Bytes coreHeaderImage(std::uint16_t w, std::uint16_t h2, std::uint16_t bits) {
  Bytes d(12, 0);
  test::put32(d, 0, 12);
  test::put16(d, 4, w);
  test::put16(d, 6, h2);
  test::put16(d, 8, 1);
  test::put16(d, 10, bits);
  return d;
}

// The stored height is -1. Read unsigned and halved it becomes 0x7FFFFFFF, a side no real image
// has.
Bytes negativeHeight() {
  Bytes d = test::MakeDibImage(16, 16, 4);
  test::put32(d, 8, 0xFFFFFFFF);
  return d;
}

// Each case keeps three sets of values apart: what the entry holds, what is shown, and what the
// image's header says. The shown values start from the held ones and turn to the header only where
// a held 0 leaves the answer open.
TEST(ShownSizes, ComeFromTheEntryOrTheImagesOwnHeader) {
  struct Case {
    const char *what;
    Bytes data;
    std::uint8_t heldW, heldH;
    std::uint16_t heldBits;
    int shownW, shownH, shownBits;
    std::uint32_t pixelW, pixelH, depth;
  };
  // A held 0 reads as 256 unless the header gives a believable larger side: 450 is shown as 450,
  // but 48 and 0x7FFFFFFF both fall back to 256. A held bit count of 0 takes the header's depth.
  // With 5 bytes there is no header to read, so the pixel sizes and depth are 0 while the held 7
  // is still shown.
  const Case cases[] = {
      {"a 48-pixel bitmap as held", test::MakeDibImage(48, 48, 8), 48, 48, 8, 48, 48, 8, 48, 48, 8},
      {"0 is 256", test::MakeDibImage(256, 256, 32), 0, 0, 32, 256, 256, 32, 256, 256, 32},
      {"a PNG of 256", test::MakePngImage(256, 256), 0, 0, 32, 256, 256, 32, 256, 256, 32},
      {"over 256 shows its pixels", test::MakePngImage(450, 313), 0, 0, 32, 450, 313, 32, 450, 313,
       32},
      {"one side over 256", test::MakePngImage(300, 40), 0, 40, 32, 300, 40, 32, 300, 40, 32},
      {"bit count 0 shows the header's depth", test::MakeDibImage(32, 32, 4), 32, 32, 0, 32, 32, 4,
       32, 32, 4},
      {"a held side wins over the header", test::MakeDibImage(48, 48, 8), 32, 32, 8, 32, 32, 8, 48,
       48, 8},
      {"0 held for a small image still reads 256", test::MakeDibImage(48, 48, 8), 0, 0, 8, 256, 256,
       8, 48, 48, 8},
      {"core header", coreHeaderImage(20, 40, 4), 20, 20, 0, 20, 20, 4, 20, 20, 4},
      {"a damaged header's huge side reads 256", negativeHeight(), 0, 0, 4, 256, 256, 4, 16,
       0x7FFFFFFF, 4},
      {"too short to say", Bytes{1, 2, 3, 4, 5}, 0, 7, 0, 256, 7, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    TIconImage image;
    image.Data = c.data;
    image.BytesInRes = static_cast<std::uint32_t>(image.Data.size());
    image.Width = c.heldW;
    image.Height = c.heldH;
    image.BitCount = c.heldBits;
    EXPECT_EQ(image.ShownWidth(), c.shownW) << c.what;
    EXPECT_EQ(image.ShownHeight(), c.shownH) << c.what;
    EXPECT_EQ(image.ShownBitCount(), c.shownBits) << c.what;
    EXPECT_EQ(image.PixelWidth(), c.pixelW) << c.what;
    EXPECT_EQ(image.PixelHeight(), c.pixelH) << c.what;
    EXPECT_EQ(image.BitDepth(), c.depth) << c.what;
  }
}

TEST(ShownSizes, FormatIsPngOrBitmapAndNothingWithoutBytes) {
  TIconImage empty;
  // The format is optional, so an image without bytes has none instead of defaulting to a bitmap.
  EXPECT_FALSE(empty.Format().has_value());
  TIconImage png;
  png.Data = test::MakePngImage(16, 16);
  png.BytesInRes = static_cast<std::uint32_t>(png.Data.size());
  EXPECT_EQ(png.Format(), TImageFormat::Png);
  TIconImage bmp;
  bmp.Data = test::MakeDibImage(16, 16, 24);
  bmp.BytesInRes = static_cast<std::uint32_t>(bmp.Data.size());
  EXPECT_EQ(bmp.Format(), TImageFormat::Bmp);
}

TEST(ImageFromPng, KeepsThePngWithSizesFromItsHeader) {
  struct Case {
    int w, h;
    std::uint8_t wantW, wantH;
  };
  // In the last case the width 300 is held as 0 and the height as 20. ShownWidth then gets 300
  // back from the PNG header, so nothing is lost by the one-byte field.
  for (const auto &c :
       {Case{48, 48, 48, 48}, Case{256, 256, 0, 0}, Case{76, 24, 76, 24}, Case{300, 20, 0, 20}}) {
    Bytes png = test::MakePngImage(c.w, c.h);
    auto image = MakeImageFromPng(png);
    ASSERT_NE(image, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(image->Data, png);
    EXPECT_EQ(image->Width, c.wantW);
    EXPECT_EQ(image->Height, c.wantH);
    EXPECT_EQ(image->ColorCount, 0);
    EXPECT_EQ(image->Planes, 1);
    EXPECT_EQ(image->BitCount, 32);
    EXPECT_EQ(image->BytesInRes, png.size());
    EXPECT_EQ(image->ShownWidth(), c.w);
    EXPECT_EQ(image->ShownHeight(), c.h);
  }
}

TEST(ImageFromPng, RefusesWhatIsNoDrawablePng) {
  Bytes cut = test::MakePngImage(16, 16);
  cut.resize(cut.size() / 2);
  // The last case is the bare 8-byte PNG signature, and the one before it a real PNG cut in half:
  // a correct start alone is not enough. Refusal is a null result, not an exception.
  const Bytes cases[] = {Bytes{}, test::MakeDibImage(16, 16, 8), cut,
                         Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}};
  for (const auto &bytes : cases)
    EXPECT_EQ(MakeImageFromPng(bytes), nullptr) << bytes.size() << " bytes";
}

} // namespace
} // namespace tn
