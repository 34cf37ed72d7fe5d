// The drawing surface, DrawIconEx, the images' handles and drawing, and the
// size-exact icon object.
#include <gtest/gtest.h>

#include "core/render_fixtures.h"
#include "iconmodel/hiresicon.h"
#include "iconmodel/iconimage.h"
#include "imaging/canvas.h"

namespace tn {
namespace {

using test::Bytes;

// Checks the drawing chain from bare pixels to icon objects: lines and pixels on TCanvas, icons
// painted by DrawIconEx, handles that TIconImage makes from its bytes, and THiResIcon and TIcon,
// which show such a handle. The helpers build a solid picture and wrap bytes in an image whose
// entry size is set independently of the size in the bytes, since the two may disagree. Several
// tests paint on a canvas of one known fill and measure the box of changed pixels, so a wrong
// position or stretch shows up as numbers.
std::unique_ptr<TIconImage> imageOf(const Bytes &bytes, std::uint8_t width, std::uint8_t height) {
  auto image = std::make_unique<TIconImage>();
  image->Width = width;
  image->Height = height;
  image->BytesInRes = static_cast<std::uint32_t>(bytes.size());
  image->Data = bytes;
  return image;
}

// No pixel is masked. On a canvas filled with 0 even black counts as drawn, because an opaque
// black pixel is 0xFF000000.
Bytes opaque(int w, int h, std::uint32_t colour) {
  return test::MakeDib24(
      w, h, [=](int, int) { return colour; }, [](int, int) { return false; });
}

// The box of pixels that differ from the canvas's fill.
TRect drawnBox(const TCanvas &c, std::uint32_t fill) {
  // Starts inside out so that the first differing pixel sets all four sides. If nothing differs it
  // stays that way and Width() is minus the canvas width, for example -8 on a canvas 8 wide; tests
  // use that as the sign that nothing was drawn.
  TRect r{c.Width(), c.Height(), 0, 0};
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x)
      if (c.Pixel(x, y) != fill) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        // Right and Bottom are exclusive, one past the last changed pixel, so Width() needs no
        // correction.
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

TEST(Canvas, PixelsAreNativeArgbWordsTopDown) {
  TCanvas c(3, 2, 0);
  EXPECT_EQ(c.BytesPerLine(), 12);
  c.SetPixel(2, 1, OpaquePixel(0xFF0000));
  // Row 1 * width 3 + column 2, with the alpha byte on top. GetPixel below drops that byte, while
  // Pixel returns the whole word.
  EXPECT_EQ(c.Bits()[1 * 3 + 2], 0xFFFF0000u);
  EXPECT_EQ(c.GetPixel(2, 1), 0xFF0000u);
  EXPECT_EQ(c.GetPixel(3, 0), CLR_INVALID);
  c.SetPixel(-1, 0, 1); // outside: ignored
  EXPECT_EQ(c.Pixel(0, 0), 0u);
}

TEST(Canvas, LineToLeavesOutItsEndPoint) {
  TCanvas c(10, 3, OpaquePixel(clWhite));
  c.PenColor = 0x0000FF;
  c.MoveTo(2, 1);
  c.LineTo(6, 1);
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(c.GetPixel(x, 1), x >= 2 && x < 6 ? 0x0000FFu : clWhite) << x;
  // The pen moves to the end point although that pixel is left unpainted, so a following LineTo
  // starts there and paints it.
  EXPECT_EQ(c.PenPos().X, 6);
  c.MoveTo(4, 0);
  c.LineTo(4, 0); // start and end coincide: nothing
  EXPECT_EQ(c.GetPixel(4, 0), clWhite);
  c.MoveTo(9, 2);
  c.LineTo(7, 2); // leftwards: 9 and 8
  EXPECT_EQ(c.GetPixel(9, 2), 0x0000FFu);
  EXPECT_EQ(c.GetPixel(8, 2), 0x0000FFu);
  EXPECT_EQ(c.GetPixel(7, 2), clWhite);
}

TEST(Canvas, SetSizeKeepsSharedPixelsAndFillsNewOnes) {
  TBitmap b;
  b.SetWidth(2);
  b.SetHeight(2);
  EXPECT_EQ(b.Canvas().Pixel(1, 1), OpaquePixel(clWhite));
  b.Canvas().SetPixel(1, 1, OpaquePixel(0x123456));
  // Grows from two rows to three: the pixel set in row 1 must survive, and the new row 2 must be
  // white.
  b.SetHeight(3);
  EXPECT_EQ(b.Canvas().GetPixel(1, 1), 0x123456u);
  EXPECT_EQ(b.Canvas().GetPixel(1, 2), clWhite);
}

TEST(DrawIconEx, MaskThenColourOnAnOpaqueCanvas) {
  // Pixel 0 opaque red; pixel 1 transparent with colour (inverts the
  // screen); pixel 2 transparent black (leaves it).
  const std::uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x000000};
  auto bytes = test::MakeDib24(
      3, 1, [&](int x, int) { return colours[x]; }, [](int x, int) { return x > 0; });
  HICON h = CreateIconFromResourceEx(bytes, 0, 0);
  TCanvas c(3, 1, OpaquePixel(0x808080));
  // Zero width and height draw the icon at its own size.
  ASSERT_TRUE(DrawIconEx(c, 0, 0, h, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.Pixel(0, 0), 0xFFFF0000u);
  // The canvas is kept by the mask and then XORed with the icon's colour: 0x808080 ^ 0x00FF00 =
  // 0x807F80, still opaque.
  EXPECT_EQ(c.Pixel(1, 0), OpaquePixel(0x808080 ^ 0x00FF00));
  EXPECT_EQ(c.Pixel(2, 0), OpaquePixel(0x808080));
}

TEST(DrawIconEx, TransparentCanvasStaysTransparentWhereTheMaskIsWhite) {
  auto bytes = test::MakeDib24(
      2, 1, [](int, int) { return 0x00FF00u; }, [](int x, int) { return x == 1; });
  // Pixel 1 has a green colour under its mask, which would invert an opaque canvas. On an empty
  // one there is nothing to invert, so the word must stay 0.
  TCanvas c(2, 1, 0);
  DrawIconEx(c, 0, 0, CreateIconFromResourceEx(bytes, 0, 0), 0, 0);
  EXPECT_EQ(c.Pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(c.Pixel(1, 0), 0u);
}

TEST(DrawIconEx, AlphaIconsBlendPremultiplied) {
  // The mask is clear throughout, so alpha alone keeps the third pixel, white at alpha 0, off the
  // canvas.
  auto bytes = test::MakeDib32(
      3, 1, [](int x, int) { return x == 0 ? 0xFF204060u : (x == 1 ? 0x80FF0000u : 0x00FFFFFFu); },
      [](int, int) { return false; });
  HICON h = CreateIconFromResourceEx(bytes, 0, 0);
  TCanvas white(3, 1, OpaquePixel(clWhite));
  // Over white, the half-transparent red leaves 255 * 127/255 = 127, or 0x7F, in green and blue.
  // The result is opaque because the canvas was.
  DrawIconEx(white, 0, 0, h, 0, 0);
  EXPECT_EQ(white.Pixel(0, 0), 0xFF204060u);
  // 255 * 128/255 + 255 * 127/255 in red, 255 * 127/255 in green and blue.
  EXPECT_EQ(white.Pixel(1, 0), 0xFFFF7F7Fu);
  EXPECT_EQ(white.Pixel(2, 0), OpaquePixel(clWhite)); // alpha 0 leaves the canvas
  TCanvas clear(3, 1, 0);
  DrawIconEx(clear, 0, 0, h, 0, 0);
  EXPECT_EQ(clear.Pixel(1, 0), 0x80800000u); // premultiplied half red
  EXPECT_EQ(clear.Pixel(2, 0), 0u);
}

TEST(DrawIconEx, MonochromeIconsAndOrXor) {
  // x 0: opaque black; 1: opaque white; 2: transparent; 3: inverts.
  auto bytes = test::MakeMono(
      4, 1, [](int x, int) { return x == 1 || x == 3; }, [](int x, int) { return x >= 2; });
  TCanvas c(4, 1, OpaquePixel(0x102030));
  DrawIconEx(c, 0, 0, CreateIconFromResourceEx(bytes, 0, 0), 0, 0);
  EXPECT_EQ(c.GetPixel(0, 0), 0x000000u);
  EXPECT_EQ(c.GetPixel(1, 0), 0xFFFFFFu);
  EXPECT_EQ(c.GetPixel(2, 0), 0x102030u);
  // Both bits set invert the screen: 0x102030 ^ 0xFFFFFF = 0xEFDFCF.
  EXPECT_EQ(c.GetPixel(3, 0), 0xEFDFCFu);
}

TEST(DrawIconEx, ClipsAtTheCanvasEdgesAndScales) {
  HICON h = CreateIconFromResourceEx(opaque(4, 4, 0x00AA00), 0, 0);
  TCanvas c(6, 6, 0);
  // Columns -2 and -1 and rows 6 and 7 fall outside, leaving a 2 x 2 corner. Clipping still counts
  // as success.
  EXPECT_TRUE(DrawIconEx(c, -2, 4, h, 0, 0));
  TRect box = drawnBox(c, 0);
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Top, 4);
  EXPECT_EQ(box.Right, 2);
  EXPECT_EQ(box.Bottom, 6);
  TCanvas big(30, 30, 0);
  // The last two arguments are the target size, here with different factors across and down.
  DrawIconEx(big, 1, 2, h, 20, 10);
  box = drawnBox(big, 0);
  EXPECT_EQ(box.Width(), 20);
  EXPECT_EQ(box.Height(), 10);
  EXPECT_FALSE(DrawIconEx(big, 0, 0, HICON(), 0, 0));
}

TEST(IconImageHandle, IsMadeOnceAndKept) {
  auto image = imageOf(opaque(16, 16, 0x112233), 16, 16);
  HICON first = image->GetHandle();
  ASSERT_TRUE(first);
  HICON again = image->GetHandle();
  // Equal record pointers show that the handle was kept; a second decode would give an equal
  // picture at another address.
  EXPECT_EQ(first.get(), again.get()); // no second decode
  // A copy shares the handle the source already has.
  auto copy = TIconImage::CreateCopy(*image);
  EXPECT_EQ(copy->GetHandle().get(), first.get());
}

TEST(IconImageHandle, IsZeroWithoutBytesOrForBytesThatDoNotDecode) {
  TIconImage empty;
  EXPECT_FALSE(empty.GetHandle());
  auto junk = imageOf(Bytes(64, 0x5A), 32, 32);
  EXPECT_FALSE(junk->GetHandle());
  TCanvas c(8, 8, 0);
  junk->Draw(c, 0, 0); // draws nothing
  EXPECT_EQ(drawnBox(c, 0).Width(), -8);
  auto icon = junk->CreateIcon();
  // An icon object comes back even when there is no handle, so callers have to test Handle() and
  // not the pointer.
  ASSERT_TRUE(icon);
  EXPECT_FALSE(icon->Handle());
  EXPECT_EQ(icon->Width(), 32); // the system's large-icon size
  EXPECT_EQ(icon->Height(), 32);
}

TEST(IconImageHandle, IsMadeAtTheEntrySizeAndZeroKeepsTheImageOwn) {
  auto image = imageOf(opaque(32, 32, 0), 16, 16);
  EXPECT_EQ(image->GetHandle().get()->IconWidth(), 16);
  // Zero in the entry is not read as 256 here. It asks for the size in the bytes, 40.
  auto own = imageOf(opaque(40, 40, 0), 0, 0);
  EXPECT_EQ(own->GetHandle().get()->IconWidth(), 40);
}

TEST(IconImageDraw, TwentyByTenDrawsTwentyAcrossAndTenDown) {
  // A 16-bit library image may carry such entry values.
  auto image = imageOf(opaque(32, 32, 0xC0FFEE), 20, 10);
  TCanvas c(40, 40, 0);
  // Only the corner is passed; the size comes from the entry. Taking one side for both would draw
  // 20 x 20 or 10 x 10.
  image->Draw(c, 3, 4);
  TRect box = drawnBox(c, 0);
  EXPECT_EQ(box.Left, 3);
  EXPECT_EQ(box.Top, 4);
  EXPECT_EQ(box.Width(), 20);
  EXPECT_EQ(box.Height(), 10);
  EXPECT_EQ(c.GetPixel(3, 4), 0xC0FFEEu);
}

TEST(HiResIcon, ReportsAndDrawsA48PixelHandleAt48) {
  THiResIcon icon;
  icon.SetHandle(CreateIconFromResourceEx(opaque(48, 48, 0x445566), 0, 0));
  EXPECT_EQ(icon.Width(), 48);
  EXPECT_EQ(icon.Height(), 48);
  TCanvas c(64, 64, 0);
  // The rectangle is larger than the icon on purpose: 48 x 48 must appear without being stretched
  // to 64.
  icon.Draw(c, TRect{0, 0, 64, 64});
  TRect box = drawnBox(c, 0);
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Top, 0);
  EXPECT_EQ(box.Right, 48);
  EXPECT_EQ(box.Bottom, 48);
}

TEST(HiResIcon, MonochromeThirtyTwoReportsThirtyTwoSquare) {
  THiResIcon icon;
  icon.SetHandle(CreateIconFromResourceEx(
      test::MakeMono(
          32, 32, [](int, int) { return false; }, [](int, int) { return false; }),
      0, 0));
  // The only bitmap such an icon has is its mask, 32 x 64 with both halves. Reporting that height
  // unchanged would give 64.
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.Height(), 32);
}

TEST(HiResIcon, SixteenWideThirtyTwoHighReportsSixteenSquare) {
  THiResIcon icon;
  icon.SetHandle(CreateIconFromResourceEx(opaque(16, 32, 0x010101), 0, 0));
  // Both sides follow the width, so the picture's 32 rows are not what Height() returns.
  EXPECT_EQ(icon.Width(), 16);
  EXPECT_EQ(icon.Height(), 16);
}

TEST(HiResIcon, WithoutHandleReportsTheLargeIconSize) {
  THiResIcon icon;
  EXPECT_EQ(icon.Width(), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(icon.Height(), GetSystemMetrics(SM_CYICON));
  TCanvas c(40, 40, 0);
  icon.Draw(c, TRect{0, 0, 40, 40});
  EXPECT_EQ(drawnBox(c, 0).Width(), -40);
}

TEST(HiResIcon, DrawsOnceUnscaledAtTheRectanglesCorner) {
  THiResIcon icon;
  icon.SetHandle(CreateIconFromResourceEx(opaque(16, 16, 0x00FF00), 0, 0));
  TCanvas c(64, 64, 0);
  // The rectangle is 55 x 55, so filling it, centring in it or repeating the icon would all give
  // another box.
  icon.Draw(c, TRect{5, 7, 60, 62});
  TRect box = drawnBox(c, 0);
  EXPECT_EQ(box.Left, 5);
  EXPECT_EQ(box.Top, 7);
  EXPECT_EQ(box.Width(), 16);
  EXPECT_EQ(box.Height(), 16);
}

TEST(HiResIcon, SizeFollowsEachNewHandleAndChangesNotify) {
  THiResIcon icon;
  int changes = 0;
  icon.OnChange = [&](TIcon &) { ++changes; };
  icon.SetHandle(CreateIconFromResourceEx(opaque(24, 24, 0), 0, 0));
  EXPECT_EQ(icon.Width(), 24);
  icon.SetHandle(CreateIconFromResourceEx(opaque(48, 48, 0), 0, 0));
  EXPECT_EQ(icon.Height(), 48);
  // Checked before the empty handle is set below, so this covers the two real handles only.
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(icon.Modified);
  // A handle that gives no information keeps the size it had.
  icon.SetHandle(HICON());
  EXPECT_EQ(icon.Width(), 48);
}

TEST(HiResIcon, CreateIconShowsTheImagesOwnHandle) {
  auto image = imageOf(opaque(48, 48, 0x445566), 48, 48);
  auto icon = image->CreateIcon();
  // The icon shares the image's record and does not decode the bytes again.
  EXPECT_EQ(icon->Handle().get(), image->GetHandle().get());
  EXPECT_EQ(icon->Width(), 48);
  icon.reset(); // the image keeps its handle
  EXPECT_TRUE(image->GetHandle());
}

// The contrast to THiResIcon: with the same 48-pixel picture, TIcon reports the system size of 32
// and stretches the picture to fill the rectangle, here 10 x 12.
TEST(PlainIcon, ReportsTheLargeIconSizeAndStretches) {
  TIcon icon;
  icon.SetHandle(CreateIconFromResourceEx(opaque(48, 48, 0x445566), 0, 0));
  EXPECT_EQ(icon.Width(), 32);
  TCanvas c(64, 64, 0);
  icon.Draw(c, TRect{0, 0, 10, 12});
  EXPECT_EQ(drawnBox(c, 0).Width(), 10);
  EXPECT_EQ(drawnBox(c, 0).Height(), 12);
}

} // namespace
} // namespace tn
