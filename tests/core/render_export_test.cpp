// Bitmap export with a background colour, the .bmp and PNG writers, and
// saving one image's icon object as a one-image .ico.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/render_fixtures.h"
#include "iconmodel/advancedicon.h"
#include "iconmodel/hiresicon.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"
#include "io/bytereader.h"

namespace tn {
namespace {

using test::Bytes;

// The bytes of this colour differ from one another, so a swap of channels would show. Its low byte
// is 0xA7 while colourOf ends in 0x40, so a painted pixel cannot be mistaken for one of the icon's
// own.
constexpr TColor kC = 0x1E90A7;

std::unique_ptr<THiResIcon> iconOf(const Bytes &bytes) {
  auto icon = std::make_unique<THiResIcon>();
  icon->SetHandle(CreateIconFromResourceEx(bytes, 0, 0));
  return icon;
}

// Red carries the column and green the row, in steps of 8: (3, 5) gives 0x182840. Each pixel of an
// image up to 32 by 32 so has its own colour, and a shifted or flipped copy fails. From 32 on, a
// coordinate times 8 no longer fits its byte and runs into the next channel.
std::uint32_t colourOf(int x, int y) {
  return static_cast<std::uint32_t>((x * 8) << 16 | (y * 8) << 8 | 0x40);
}

// The bitmap goes in without a size, so the size a test reads afterwards was set by IconToBitmap.
// The icon is a temporary that lives until the call has ended.
TBitmap exportOf(const Bytes &bytes) {
  TBitmap bitmap;
  IconToBitmap(*iconOf(bytes), kC, bitmap);
  return bitmap;
}

// The row is taken from the bitmap's own height, so this fits both the colour icons with one extra
// row and the taller monochrome result. The size itself has to be checked by the caller.
void expectLastRowIsC(const TBitmap &b) {
  for (int x = 0; x < b.Width(); ++x)
    EXPECT_EQ(b.Canvas().GetPixel(x, b.Height() - 1), kC) << x;
}

// The mask is clear everywhere, so no icon pixel may take the colour. Rows 0 to 31 are the picture
// and row 32 is the added one.
TEST(IconToBitmap, FullyOpaqueIconGetsOneRowOfColourBelow) {
  auto b = exportOf(test::MakeDib24(32, 32, colourOf, [](int, int) { return false; }));
  ASSERT_EQ(b.Width(), 32);
  ASSERT_EQ(b.Height(), 33);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(b.Canvas().GetPixel(x, y), colourOf(x, y)) << x << "," << y;
  expectLastRowIsC(b);
}

// The image still holds colourOf's values under the set mask, so this also shows that the mask
// decides and not the stored colour. The loop runs to row 16, which takes in the added row.
TEST(IconToBitmap, FullyTransparentIconIsAllColour) {
  auto b = exportOf(test::MakeDib24(16, 16, colourOf, [](int, int) { return true; }));
  ASSERT_EQ(b.Height(), 17);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(b.Canvas().GetPixel(x, y), kC) << x << "," << y;
}

TEST(IconToBitmap, TwoPixelBorderBecomesColour) {
  // With a side of 32 this leaves columns and rows 2 to 29 opaque. Rows within the border are one
  // full run, while the others have a run at each end.
  auto border = [](int x, int y) { return x < 2 || y < 2 || x >= 30 || y >= 30; };
  auto b = exportOf(test::MakeDib24(32, 32, colourOf, border));
  ASSERT_EQ(b.Height(), 33);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(b.Canvas().GetPixel(x, y), border(x, y) ? kC : colourOf(x, y)) << x << "," << y;
  expectLastRowIsC(b);
}

TEST(IconToBitmap, OnlyTheTransparentMiddleOfARowIsPainted) {
  // Columns 1 and 6 are the opaque neighbours of the run, so one that starts or ends a pixel off
  // is caught on either side.
  auto middle = [](int x, int y) { return y == 3 && x >= 2 && x <= 5; };
  auto b = exportOf(test::MakeDib24(8, 8, colourOf, middle));
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(b.Canvas().GetPixel(x, 3), middle(x, 3) ? kC : colourOf(x, 3)) << x;
}

TEST(IconToBitmap, RunsAlternatingAcrossARow) {
  // Transparent at 0, 2-3, 7 (the row's end).
  auto runs = [](int x, int) { return x == 0 || x == 2 || x == 3 || x == 7; };
  // The run at column 7 has no opaque pixel after it to end it, so it must be closed by the end of
  // the row. The image is one row high, which makes row 0 the only picture row to compare.
  auto b = exportOf(test::MakeDib24(8, 1, colourOf, runs));
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(b.Canvas().GetPixel(x, 0), runs(x, 0) ? kC : colourOf(x, 0)) << x;
}

// An icon drawn on screen combines the masked colour with what lies beneath. The export has
// nothing beneath to invert, so the mask alone has to pick the colour for columns 2 and 3.
TEST(IconToBitmap, PixelsThatWouldInvertBecomeColourToo) {
  // Mask white with a non-black colour: on screen these invert.
  auto b = exportOf(test::MakeDib24(
      4, 4, [](int, int) { return 0xFFFFFFu; }, [](int x, int) { return x >= 2; }));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(b.Canvas().GetPixel(x, y), x >= 2 ? kC : 0xFFFFFFu) << x << "," << y;
}

// A monochrome icon gives a bitmap of two pictures and the extra row: for a side of 8, rows 0 to 7
// are the icon, 8 to 15 its XOR bits and 16 the colour, 17 in all. Pixel (7, 0) is transparent
// with a clear bit, so it is the colour above and white at (7, 8).
TEST(IconToBitmap, MonochromeIconShowsItsXorBitsBelow) {
  const int h = 8;
  auto xorSet = [](int x, int y) { return (x + y) % 3 == 0; };
  auto transparent = [](int x, int) { return x >= 6; };
  auto b = exportOf(test::MakeMono(h, h, xorSet, transparent));
  ASSERT_EQ(b.Width(), h);
  ASSERT_EQ(b.Height(), 2 * h + 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < h; ++x) {
      // Transparency is asked first: at (6, 0) the XOR bit is set as well, yet the upper picture
      // shows the colour and not white.
      TColor icon = transparent(x, y) ? kC : (xorSet(x, y) ? clWhite : clBlack);
      EXPECT_EQ(b.Canvas().GetPixel(x, y), icon) << x << "," << y;
      // C where the XOR bit is set, the new bitmap's white where clear.
      EXPECT_EQ(b.Canvas().GetPixel(x, h + y), xorSet(x, y) ? kC : clWhite) << x << "," << y;
    }
  expectLastRowIsC(b);
}

TEST(IconToBitmap, AlphaPixelsAreBlendedOntoWhite) {
  auto b = exportOf(test::MakeDib32(
      2, 1, [](int x, int) { return x == 0 ? 0x80FF0000u : 0x00000000u; },
      [](int x, int) { return x == 1; }));
  // Alpha 0x80 is 128 of 255. Red is 255 in both the pixel and the white ground and stays 0xFF,
  // while green and blue keep 255 - 128 = 127, which is 0x7F.
  EXPECT_EQ(b.Canvas().GetPixel(0, 0), 0xFF7F7Fu);
  // The second pixel has alpha 0 and a set mask bit, so it takes the colour and does not blend to
  // white.
  EXPECT_EQ(b.Canvas().GetPixel(1, 0), kC);
}

TEST(IconToBitmap, IconWithoutHandleLeavesTheBitmapUnchanged) {
  TBitmap b;
  b.SetWidth(3);
  b.SetHeight(2);
  // One pixel with a value of its own tells an untouched bitmap from one that was cleared or made
  // anew at the same size.
  b.Canvas().SetPixel(1, 1, OpaquePixel(0x010203));
  THiResIcon none;
  IconToBitmap(none, kC, b);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Canvas().GetPixel(1, 1), 0x010203u);
  // Pixels that were not set are white from the moment the bitmap gets its size. The monochrome
  // and padding tests count on this too.
  EXPECT_EQ(b.Canvas().GetPixel(0, 0), clWhite);
}

TEST(Bitmap24, StoresRowsBottomUpPaddedWithExactColours) {
  TBitmap b;
  b.SetWidth(3); // 9 bytes a row, padded to 12
  b.SetHeight(2);
  b.Canvas().SetPixel(0, 0, OpaquePixel(0x112233));
  b.Canvas().SetPixel(2, 1, OpaquePixel(0xA0B0C0));
  auto bmp = EncodeBitmap24(b);
  ByteReader r(bmp);
  // The pixels start at 54, after a 14-byte file header and a 40-byte info header. Two rows of 12
  // bytes bring the file to 78.
  ASSERT_EQ(bmp.size(), 54u + 2 * 12);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(r.u32(2), bmp.size());
  EXPECT_EQ(r.u32(10), 54u);
  EXPECT_EQ(r.u32(14), 40u);
  EXPECT_EQ(r.i32(18), 3);
  // A positive height in a BMP header means that the rows are stored from the bottom up, which the
  // pixel offsets below depend on.
  EXPECT_EQ(r.i32(22), 2);
  EXPECT_EQ(r.u16(28), 24);
  EXPECT_EQ(r.u32(30), 0u); // BI_RGB
  // The bottom row comes first: (2, 1) is its third pixel.
  EXPECT_EQ(bmp[54 + 6], 0xC0);
  // Each pixel is stored blue, green, red, so 0xA0B0C0 appears as C0 B0 A0.
  EXPECT_EQ(bmp[54 + 7], 0xB0);
  EXPECT_EQ(bmp[54 + 8], 0xA0);
  // Then the top row: (0, 0).
  EXPECT_EQ(bmp[54 + 12], 0x33);
  // The second stored row begins at 12, not 9, because three padding bytes follow the nine bytes
  // of pixels.
  EXPECT_EQ(bmp[54 + 13], 0x22);
  EXPECT_EQ(bmp[54 + 14], 0x11);
  EXPECT_EQ(bmp[54 + 15], 0xFF); // (1, 0) white
}

TEST(Bitmap24, EmptyBitmapIsNotWritten) {
  test::TempDir dir;
  TBitmap empty;
  // The refusal has to come before the file is created, or an empty x.bmp would be left. Saving a
  // one-pixel bitmap under the same name afterwards shows that the path was not the reason.
  EXPECT_THROW(SaveBitmapToFile(empty, dir.file("x.bmp")), EInvalidGraphic);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.bmp")));
  TBitmap one;
  one.SetWidth(1);
  one.SetHeight(1);
  SaveBitmapToFile(one, dir.file("x.bmp"));
  EXPECT_EQ(test::ReadFile(dir.file("x.bmp")), EncodeBitmap24(one));
}

TEST(PngExport, WritesThePictureWithItsTransparency) {
  test::TempDir dir;
  TIconImage image;
  image.Data = test::MakeDib24(5, 5, colourOf, [](int x, int y) { return x == y; });
  // The image is put together by hand, so its length field has to be made to agree with the data
  // before it is used.
  image.BytesInRes = static_cast<std::uint32_t>(image.Data.size());
  image.Width = image.Height = 5;
  SaveImageAsPng(image, dir.file("a.png"));
  TBitmapData back;
  ASSERT_TRUE(DecodePng(test::ReadFile(dir.file("a.png")), kMaxIconSide, back));
  ASSERT_EQ(back.Width, 5);
  // On the diagonal the whole pixel is 0, so the colour under a transparent pixel is dropped along
  // with its alpha. Elsewhere the alpha is full and the colour exact.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(back.Pixels[static_cast<std::size_t>(y * 5 + x)],
                x == y ? 0u : 0xFF000000u | colourOf(x, y));
}

TEST(PngExport, MonochromeIconsComeOutBlackAndWhite) {
  auto rgba = IconToRgba(CreateIconFromResourceEx(
      test::MakeMono(
          2, 2, [](int x, int) { return x == 1; }, [](int, int y) { return y == 1; }),
      0, 0));
  // The pixels run row by row from the top: black and white with full alpha, then the masked row
  // as zeros, although one of its XOR bits is set.
  EXPECT_EQ(rgba.Pixels, (std::vector<std::uint32_t>{0xFF000000u, 0xFFFFFFFFu, 0u, 0u}));
}

TEST(PngExport, UndecodableImageWritesNoFile) {
  test::TempDir dir;
  TIconImage image;
  image.Data = Bytes(50, 1);
  // The length matches the data, so the save fails over the content of the bytes. As with the
  // bitmap, it must fail before a file exists.
  image.BytesInRes = 50;
  EXPECT_THROW(SaveImageAsPng(image, dir.file("a.png")), EInvalidGraphic);
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.png")));
}

// An icon of images read from an .ico file, so every entry field is the
// file's.
class OneImageSave : public ::testing::Test {
protected:
  void SetUp() override {
    // The three images differ in side, depth and format, so each has a different directory entry.
    // In the last one width and height are 0, which is how an entry writes 256.
    ico = test::MakeIco({test::DibEntry(32, 32, 32, 3),
                         test::DibEntry(16, 16, 4, 5),
                         {0, 0, 0, 0, 1, 32, test::MakePngImage(256, 256)}});
    test::WriteFile(dir.file("in.ico"), ico);
    ASSERT_TRUE(source.LoadFromFile(dir.file("in.ico")));
    ASSERT_EQ(source.Images().Count(), 3);
  }
  test::TempDir dir;
  Bytes ico;
  TAdvancedIcon source;
};

TEST_F(OneImageSave, WritesTheImagesOwnEntryAndBytes) {
  for (std::uint16_t i = 0; i < source.Images().Count(); ++i) {
    const TIconImage &image = *source.Images().Get(i);
    image.CreateIcon()->SaveToFile(dir.file("one.ico"));
    // The same file an icon holding just that image writes.
    TAdvancedIcon just;
    // The image belongs to the fixture's icon, so the second icon is given a copy to hold.
    just.Images().Add(TIconImage::CreateCopy(image));
    just.SaveToFile(dir.file("just.ico"));
    Bytes got = test::ReadFile(dir.file("one.ico"));
    EXPECT_EQ(got, test::ReadFile(dir.file("just.ico"))) << i;
    // An .ico with one image has a 6-byte header and one 16-byte entry, so the image data starts
    // at 22. The entry's fields are read at 6 plus their offset within it, for example the colour
    // count at 8.
    ASSERT_GE(got.size(), 22u);
    ByteReader r(got);
    ASSERT_EQ(r.u16(4), 1);
    EXPECT_EQ(got[8], image.ColorCount);
    EXPECT_EQ(r.u16(10), image.Planes);
    EXPECT_EQ(r.u16(12), image.BitCount); // 32 stays 32, not 16 colours
    EXPECT_EQ(r.u32(14), image.BytesInRes);
    EXPECT_EQ(r.u32(18), 22u);
    auto bytes = image.Bytes();
    ASSERT_EQ(got.size(), 22 + bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin() + 22));
  }
}

TEST_F(OneImageSave, ImageWithoutBytesFailsAndLeavesNoFile) {
  TIconImage empty;
  auto icon = empty.CreateIcon();
  try {
    icon->SaveToFile(dir.file("none.ico"));
    // This returns from the test at once, so the checks on the files below run only after the
    // expected exception.
    FAIL() << "saved";
  } catch (const EInvalidGraphic &e) {
    EXPECT_STREQ(e.what(), "Icon image is not valid");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.ico")));
  // An existing file of that name stays as it was.
  test::WriteFile(dir.file("keep.ico"), {1, 2, 3});
  EXPECT_THROW(icon->SaveToFile(dir.file("keep.ico")), EInvalidGraphic);
  EXPECT_EQ(test::ReadFile(dir.file("keep.ico")), (Bytes{1, 2, 3}));
}

TEST_F(OneImageSave, UnwritableTargetRaisesCreateError) {
  auto icon = source.Images().Get(0)->CreateIcon();
  // The folders on the way to the file do not exist, and saving does not create them. The image
  // itself is sound, hence a different exception from the one for a bad image.
  EXPECT_THROW(icon->SaveToFile(dir.file("no/such/folder.ico")), EFCreateError);
}

TEST_F(OneImageSave, HandleAloneIsSavedAsAThirtyTwoBitImageOfTheSamePicture) {
  // The three pictures cover partial alpha, a plain mask and monochrome. In the first, alpha rises
  // by 28 a column from 0 to 224, and the column with alpha 0 is also the masked one.
  for (const Bytes &bytes :
       {test::MakeDib32(
            9, 9, [](int x, int y) { return (x * 28u) << 24 | colourOf(x, y); },
            [](int x, int) { return x == 0; }),
        test::MakeDib24(7, 7, colourOf, [](int x, int y) { return x > y; }),
        test::MakeMono(
            8, 8, [](int x, int) { return x % 2 == 1; }, [](int, int y) { return y < 2; })}) {
    HICON h = CreateIconFromResourceEx(bytes, 0, 0);
    THiResIcon icon;
    icon.SetHandle(h);
    icon.SaveToFile(dir.file("h.ico"));
    TAdvancedIcon back;
    ASSERT_TRUE(back.LoadFromFile(dir.file("h.ico")));
    ASSERT_EQ(back.Images().Count(), 1);
    const TIconImage &image = *back.Images().Get(0);
    // Despite the test's name a monochrome handle is written with 1 bit a pixel. The other two
    // become 32-bit, the 24-bit picture included.
    EXPECT_EQ(image.BitCount, h.get()->Monochrome() ? 1 : 32);
    HICON again = image.GetHandle();
    ASSERT_TRUE(again);
    // The mask is compared by itself as well as the finished picture, since two different masks
    // could still give the same picture where alpha is 0.
    EXPECT_EQ(again.get()->Mask.Pixels, h.get()->Mask.Pixels);
    EXPECT_EQ(IconToRgba(again).Pixels, IconToRgba(h).Pixels);
  }
}

// The side of 300 is the telling case: its low byte is 44, whereas 256 would come out as 0 even if
// the side were merely cut to a byte.
TEST_F(OneImageSave, HandleAloneOfAnySideIsSavedWithTheEntrySidesReadersExpect) {
  // 256 and more is 0 in a directory entry, never the side's low byte.
  for (const auto &[side, held] : std::vector<std::pair<int, int>>{{48, 48}, {256, 0}, {300, 0}}) {
    THiResIcon icon;
    icon.SetHandle(CreateIconFromResourceEx(test::MakePngImage(side, side), 0, 0));
    TMemorySink s;
    icon.SaveToStream(s);
    const Bytes &got = s.Bytes();
    ASSERT_GE(got.size(), 22u) << side;
    EXPECT_EQ(got[6], held) << side;
    EXPECT_EQ(got[7], held) << side;
  }
}

TEST_F(OneImageSave, LoadFromFileShowsTheLargeIconSizedImage) {
  THiResIcon icon;
  icon.LoadFromFile(dir.file("in.ico"));
  ASSERT_NE(icon.Image(), nullptr);
  EXPECT_EQ(icon.Image()->Width, 32);
  EXPECT_EQ(icon.Width(), 32);
  // All images of the file are kept, not just the one shown, which is what allows the save below
  // to write the whole file again.
  EXPECT_EQ(icon.Images().Images().Count(), 3);
  // Saving it again writes the file as the icon model does.
  icon.SaveToFile(dir.file("again.ico"));
  Bytes want;
  {
    TMemorySink s;
    source.SaveToStream(s);
    want = s.Bytes();
  }
  EXPECT_EQ(test::ReadFile(dir.file("again.ico")), want);
}

TEST(IconObject, LoadFromFileShowsTheNearestImageThenTheDeepestThatDecodes) {
  // Width and depth of each image in file order (depth 0: bytes that do not
  // decode), and the image shown.
  struct Case {
    std::vector<std::pair<int, int>> images;
    std::uint16_t shown;
  };
  // Distance is measured from 32 and counts first: 24 is 8 away and beats 48, which is 16 away,
  // though it has fewer bits. Sides 24 and 40 are both 8 away, so there the depth decides.
  const Case cases[] = {
      {{{16, 8}, {32, 4}, {32, 8}, {48, 32}}, 2}, // same size: the deepest
      {{{32, 8}, {32, 32}, {32, 4}}, 1},
      {{{32, 8}, {32, 8}}, 0},  // as deep: the first
      {{{48, 32}, {24, 4}}, 1}, // nearer beats deeper
      {{{24, 32}, {40, 8}}, 0}, // as near: the deeper
      {{{32, 0}, {32, 8}}, 1},  // the deepest does not decode
  };
  test::TempDir dir;
  for (const Case &c : cases) {
    std::vector<test::IcoImage> entries;
    // Two entries may agree in size and depth, so each decodable one is given a different seed.
    std::uint8_t seed = 1;
    for (auto [w, bits] : c.images) {
      // The directory entry claims 32 bits for these bytes, so going by the entries alone this
      // image would win over the 8-bit one. The loader has to try it and move on.
      if (bits == 0)
        entries.push_back({static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w), 0, 0, 1, 32,
                           Bytes(100, 7)});
      else
        entries.push_back(test::DibEntry(w, w, bits, seed++));
    }
    test::WriteFile(dir.file("in.ico"), test::MakeIco(entries));
    ASSERT_LT(c.shown, entries.size());
    THiResIcon icon;
    icon.LoadFromFile(dir.file("in.ico"));
    ASSERT_EQ(icon.Images().Images().Count(), entries.size());
    ASSERT_NE(icon.Image(), nullptr);
    // The pointers are compared because size and depth cannot tell which of two equal images was
    // chosen.
    EXPECT_EQ(icon.Image(), icon.Images().Images().Get(c.shown)) << c.shown;
    EXPECT_EQ(icon.Width(), c.images[c.shown].first) << c.shown;
  }
}

TEST_F(OneImageSave, LoadFromFileRefusesWhatIsNoIcon) {
  // The second 16-bit field is the type, where 1 stands for an icon and 2 for a cursor. The junk
  // file further down has a valid directory and fails only on its image bytes.
  test::WriteFile(dir.file("cursor.ico"), {0, 0, 2, 0, 0, 0});
  THiResIcon icon;
  EXPECT_THROW(icon.LoadFromFile(dir.file("cursor.ico")), EInvalidGraphic);
  auto junk = test::MakeIco({{32, 32, 0, 0, 1, 32, Bytes(100, 7)}});
  test::WriteFile(dir.file("junk.ico"), junk);
  EXPECT_THROW(icon.LoadFromFile(dir.file("junk.ico")), EInvalidGraphic);
  // Neither refused file leaves an image behind in the object.
  EXPECT_TRUE(icon.Empty());
  EXPECT_THROW(icon.LoadFromFile(dir.file("missing.ico")), EFOpenError);
}

} // namespace
} // namespace tn
