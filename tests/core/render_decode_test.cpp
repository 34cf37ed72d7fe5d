// Icon creation from image bytes: every header kind and depth, masks,
// alpha, PNG, monochrome icons, scaling, and refusal of bad bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/render_fixtures.h"
#include "imaging/iconhandle.h"
#include "imaging/pngcodec.h"

// Largest single allocation while watching: huge stated sizes must be
// refused before anything of that size is asked for.
namespace {
// Feeds icon image bytes, built by the fixtures or damaged by hand, to CreateIconFromResourceEx
// and checks the colour and mask pixels behind the handle. Later tests cover shared handles, the
// bitmaps from GetIconInfo and a PNG round trip. The replaced operator new records allocations
// only while gWatch is set. A test therefore resets the figure it wants, raises gWatch, decodes,
// and lowers it before asserting, since assertions may allocate as well. The values are atomic
// because any thread may allocate.
std::atomic<bool> gWatch{false};
std::atomic<std::size_t> gLargest{0};
std::atomic<int> gCount{0};
} // namespace

// GCC sees malloc/free behind a replaced new/delete as a mismatch; the pair
// is consistent here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Serves the whole program, test library included, and the default new[] forwards here, so arrays
// are counted too. Nothing in it may allocate through new, or it would call itself.
void *operator new(std::size_t n) {
  if (gWatch.load(std::memory_order_relaxed)) {
    gCount.fetch_add(1, std::memory_order_relaxed);
    if (n > gLargest.load(std::memory_order_relaxed))
      gLargest.store(n, std::memory_order_relaxed);
  }
  // malloc(0) may return null, which would look like a failure, while new must give a real pointer
  // even for zero bytes.
  if (void *p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
// The sized form has to be replaced along with the plain one, as the memory came from malloc
// either way.
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace tn {
namespace {

using test::Bytes;
using test::DibLayout;

// Row-major with the top row first and no bounds check. A monochrome icon has an empty Color, so
// it must not be asked here. The top byte is alpha, which tests mask off where it does not matter.
std::uint32_t colourAt(const HICON &h, int x, int y) {
  const auto &c = h.get()->Color;
  return c.Pixels[static_cast<std::size_t>(y * c.Width + x)];
}
// Uses the mask's own width. For a monochrome icon the mask is two pictures high, and in the lower
// half a true result only means that the XOR bit is set.
bool transparentAt(const HICON &h, int x, int y) {
  const auto &m = h.get()->Mask;
  return m.Pixels[static_cast<std::size_t>(y * m.Width + x)] == kMaskTransparent;
}

TEST(IconDecode, TwentyFourBitRowsAreBottomUpAndColoursExact) {
  // Top row red, green; bottom row blue, grey; top-right transparent.
  const std::uint32_t px[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0x808080}};
  // Two 24-bit pixels take 6 bytes, padded to 8, so a decoder that ignored the padding would shift
  // the second stored row. Four different colours expose a flip in either direction.
  auto bytes = test::MakeDib24(
      2, 2, [&](int x, int y) { return px[y][x]; }, [](int x, int y) { return x == 1 && y == 0; });
  HICON h = CreateIconFromResourceEx(bytes, 0, 0);
  ASSERT_TRUE(h);
  EXPECT_FALSE(h.get()->HasAlpha);
  EXPECT_FALSE(h.get()->Monochrome());
  ASSERT_EQ(h.get()->Color.Width, 2);
  ASSERT_EQ(h.get()->Color.Height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(colourAt(h, x, y) & 0xFFFFFF, px[y][x]) << x << "," << y;
      EXPECT_EQ(transparentAt(h, x, y), x == 1 && y == 0) << x << "," << y;
    }
}

TEST(IconDecode, PaletteDepthsReadTheirIndicesInBitOrder) {
  for (int bpp : {1, 4, 8}) {
    DibLayout s;
    s.w = 9; // odd, so rows are padded and the last byte is partly used
    s.h = 3;
    s.bpp = bpp;
    const int colours = 1 << bpp;
    // The mask cuts the product to 24 bits: at index 255, 0x010203 * 256 = 0x1020300 becomes
    // 0x020300.
    for (int i = 0; i < colours; ++i)
      s.table.push_back(static_cast<std::uint32_t>(0x010203 * (i + 1)) & 0xFFFFFF);
    s.table[0] = 0x102030; // not black, so 1-bit is a colour icon
    // The index peaks at 8 + 3 * 2 = 14, so the modulo acts only at 1 bpp. Nine pixels take 2, 5
    // or 9 bytes, stored as 4, 8 or 12, and neighbouring rows start at different indices to reveal
    // a wrong row offset.
    s.pixel = [&](int x, int y) { return static_cast<std::uint32_t>((x + 3 * y) % colours); };
    HICON h = CreateIconFromResourceEx(test::MakeDib(s), 0, 0);
    ASSERT_TRUE(h) << bpp;
    ASSERT_FALSE(h.get()->Monochrome());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 9; ++x)
        EXPECT_EQ(colourAt(h, x, y) & 0xFFFFFF,
                  s.table[static_cast<std::size_t>((x + 3 * y) % colours)])
            << bpp << " bpp at " << x << "," << y;
  }
}

TEST(IconDecode, ShortColourTableUsesClrUsedAndBlackBeyondIt) {
  DibLayout s;
  s.w = 4;
  s.h = 1;
  s.bpp = 8;
  // With three entries of four bytes the pixels begin 12 bytes after the header. Assuming a full
  // table of 256 would look for them 1024 bytes after it.
  s.clrUsed = 3;
  s.table = {0x112233, 0x445566, 0x778899};
  // Index 200 lies past the stored table. It has to read as black, not as pixel bytes taken for a
  // colour.
  s.pixel = [](int x, int) { return static_cast<std::uint32_t>(x == 3 ? 200 : x); };
  HICON h = CreateIconFromResourceEx(test::MakeDib(s), 0, 0);
  ASSERT_TRUE(h);
  EXPECT_EQ(colourAt(h, 0, 0) & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(colourAt(h, 2, 0) & 0xFFFFFF, 0x778899u);
  EXPECT_EQ(colourAt(h, 3, 0) & 0xFFFFFF, 0u);
}

TEST(IconDecode, CoreHeaderHasThreeByteTableEntries) {
  DibLayout s;
  // The 12-byte header's table entries have no fourth, reserved byte: 16 colours take 48 bytes,
  // and reading them as 64 would shift both the colours and the pixels.
  s.headerSize = 12;
  s.w = 3;
  s.h = 2;
  s.bpp = 4;
  for (int i = 0; i < 16; ++i)
    s.table.push_back(static_cast<std::uint32_t>(i * 0x0F0D0B));
  // Gives indices 1 to 8, so no pixel rests on entry 0, which is black and would match a blank
  // picture.
  s.pixel = [](int x, int y) { return static_cast<std::uint32_t>(x + 5 * y + 1); };
  HICON h = CreateIconFromResourceEx(test::MakeDib(s), 0, 0);
  ASSERT_TRUE(h);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(colourAt(h, x, y) & 0xFFFFFF, s.table[static_cast<std::size_t>(x + 5 * y + 1)]);
}

TEST(IconDecode, SixteenBitFieldsScaleToEightBits) {
  struct Case {
    std::uint32_t header, compression;
    // Empty with compression 0, where the 5-5-5 layout is implied; otherwise the channel masks in
    // the order red, green, blue and, if present, alpha.
    std::vector<std::uint32_t> masks;
    std::uint16_t value;
    std::uint32_t want;
  };
  // Each field is stretched so that its maximum becomes 255, and the fraction is dropped. Six-bit
  // green 32 gives 32 * 255 / 63 = 129.5, kept as 129 or 0x81; the five-bit 16 gives 131.6, kept
  // as 131 or 0x83.
  const Case cases[] = {
      {40, 0, {}, 0x7FFF, 0xFFFFFF},                               // 5-5-5
      {40, 0, {}, static_cast<std::uint16_t>(16 << 10), 0x830000}, // 16 * 255 / 31 = 131
      {40, 3, {0xF800, 0x07E0, 0x001F}, 0x07E0, 0x00FF00},         // 5-6-5 after the header
      {40, 3, {0xF800, 0x07E0, 0x001F}, static_cast<std::uint16_t>(32 << 5), 0x008100},
      {108, 3, {0xF800, 0x07E0, 0x001F, 0}, 0xF81F, 0xFF00FF}, // masks inside a V4 header
      {124, 3, {0x7C00, 0x03E0, 0x001F, 0}, 0x001F, 0x0000FF},
  };
  for (const auto &c : cases) {
    DibLayout s;
    s.w = 1;
    s.h = 1;
    s.bpp = 16;
    s.headerSize = c.header;
    s.compression = c.compression;
    s.masks = c.masks;
    s.pixel = [&](int, int) { return c.value; };
    HICON h = CreateIconFromResourceEx(test::MakeDib(s), 0, 0);
    ASSERT_TRUE(h) << c.header;
    EXPECT_EQ(colourAt(h, 0, 0) & 0xFFFFFF, c.want) << std::hex << c.value;
  }
}

TEST(IconDecode, ThirtyTwoBitAlphaAndTheAndMaskDecideTogether) {
  // Two pixels; the AND mask, when there is one, marks the second.
  struct Case {
    const char *what;
    std::uint32_t left, right;
    bool withMask;
    bool hasAlpha;
    bool rightTransparent;
  };
  const Case cases[] = {
      // Alpha blends and is kept; the mask still decides.
      {"alpha, mask", 0x80102030u, 0x00405060u, true, true, true},
      // All-zero alpha draws through the mask, as Windows does.
      {"zero alpha, mask", 0x00AABBCCu, 0x00AABBCCu, true, false, true},
      // Without a mask the alpha stands in for it.
      {"alpha, no mask", 0xFF000000u, 0x00FFFFFFu, false, true, true},
      // Neither: nothing says transparent, the image is fully opaque.
      {"zero alpha, no mask", 0x00AABBCCu, 0x00112233u, false, false, false},
  };
  for (const Case &c : cases) {
    // withMask controls both the mask function and whether mask rows are stored at all. Without
    // them the image ends at its colour bits.
    auto bytes = test::MakeDib32(
        2, 1, [&](int x, int) { return x == 0 ? c.left : c.right; },
        c.withMask ? test::MaskFn([](int x, int) { return x == 1; }) : nullptr, c.withMask);
    HICON h = CreateIconFromResourceEx(bytes, 0, 0);
    ASSERT_TRUE(h) << c.what;
    EXPECT_EQ(h.get()->HasAlpha, c.hasAlpha) << c.what;
    // Compares the full word, alpha byte included: the stored pixel must come through unchanged
    // even where HasAlpha is false.
    EXPECT_EQ(colourAt(h, 0, 0), c.left) << c.what;
    EXPECT_FALSE(transparentAt(h, 0, 0)) << c.what;
    EXPECT_EQ(transparentAt(h, 1, 0), c.rightTransparent) << c.what;
  }
}

TEST(IconDecode, ThirtyTwoBitFieldsWithAlphaMask) {
  DibLayout s;
  s.w = 1;
  s.h = 1;
  s.bpp = 32;
  s.headerSize = 124;
  s.compression = 3;
  // Alpha in the low byte, blue in the top one.
  s.masks = {0x00FF0000, 0x0000FF00, 0xFF000000, 0x000000FF};
  // Through those masks the value splits into red 0x11, green 0x22, blue 0x33 and alpha 0x80,
  // which are repacked with alpha on top as 0x80112233.
  s.pixel = [](int, int) { return 0x33112280u; };
  HICON h = CreateIconFromResourceEx(test::MakeDib(s), 0, 0);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h.get()->HasAlpha);
  EXPECT_EQ(colourAt(h, 0, 0), 0x80112233u);
}

TEST(IconDecode, BlackThenWhiteOneBitMakesAMonochromeIcon) {
  // XOR is set in even columns and AND in the top four rows. The patterns differ so that exchanged
  // halves would be noticed.
  auto bytes = test::MakeMono(
      32, 32, [](int x, int) { return x % 2 == 0; }, [](int, int y) { return y < 4; });
  HICON h = CreateIconFromResourceEx(bytes, 0, 0);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h.get()->Monochrome());
  EXPECT_TRUE(h.get()->Color.Empty());
  EXPECT_EQ(h.get()->Mask.Width, 32);
  EXPECT_EQ(h.get()->Mask.Height, 64); // AND above XOR
  // Row 3 is the last masked row of the AND half and row 4 the first clear one. Adding 32 moves to
  // the same picture's XOR half.
  EXPECT_TRUE(transparentAt(h, 5, 3));
  EXPECT_FALSE(transparentAt(h, 5, 4));
  EXPECT_TRUE(transparentAt(h, 4, 32 + 7));  // XOR bit set
  EXPECT_FALSE(transparentAt(h, 5, 32 + 7)); // clear
}

// Only black followed by white makes a monochrome icon. Reversing the two, or using other colours,
// must keep the table's colours in a colour icon.
TEST(IconDecode, OtherOneBitTablesMakeColourIcons) {
  for (auto table : {std::vector<std::uint32_t>{0xFFFFFF, 0x000000},
                     std::vector<std::uint32_t>{0xFF0000, 0x0000FF}}) {
    DibLayout s;
    s.w = 8;
    s.h = 8;
    s.bpp = 1;
    s.table = table;
    HICON h = CreateIconFromResourceEx(test::MakeDib(s), 0, 0);
    ASSERT_TRUE(h);
    EXPECT_FALSE(h.get()->Monochrome());
    EXPECT_EQ(colourAt(h, 0, 0) & 0xFFFFFF, table[0]);
  }
}

TEST(IconDecode, PngImagesDecodeWithMaskFromAlpha) {
  auto png = test::MakePngImage(5, 4);
  HICON h = CreateIconFromResourceEx(png, 0, 0);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h.get()->HasAlpha);
  EXPECT_EQ(h.get()->Color.Width, 5);
  EXPECT_EQ(h.get()->Color.Height, 4);
  // The fixture: R = x * 255 / 4, G = y * 255 / 3, B = 0x40, A alternating.
  EXPECT_EQ(colourAt(h, 4, 2), 0x80FFAA40u);
  // 1 * 255 / 4 is 63, or 0x3F, with the fraction dropped.
  EXPECT_EQ(colourAt(h, 1, 0), 0xFF3F0040u);
  EXPECT_FALSE(transparentAt(h, 0, 0));
}

TEST(IconDecode, DesiredSizeScalesNearestNeighbour) {
  // 4 x 4, each pixel its own colour; halving takes the pixel centres 1 and 3.
  auto bytes = test::MakeDib24(
      4, 4, [](int x, int y) { return static_cast<std::uint32_t>(0x10 * x + 0x1000 * y); },
      [](int x, int) { return x == 3; });
  HICON half = CreateIconFromResourceEx(bytes, 2, 2);
  ASSERT_TRUE(half);
  EXPECT_EQ(half.get()->Color.Width, 2);
  // Source (1, 1) holds 0x10 + 0x1000 = 0x1010, and (3, 3) holds 0x3030.
  EXPECT_EQ(colourAt(half, 0, 0) & 0xFFFFFF, 0x1010u);
  EXPECT_EQ(colourAt(half, 1, 1) & 0xFFFFFF, 0x3030u);
  // The mask is sampled by the same rule as the colours: target column 1 reads source column 3,
  // the masked one.
  EXPECT_TRUE(transparentAt(half, 1, 0));
  EXPECT_FALSE(transparentAt(half, 0, 0));

  // Enlarges by 5 across and 2.5 down. The last target pixel must still land on source (3, 3) and
  // not beyond it.
  HICON wide = CreateIconFromResourceEx(bytes, 20, 10);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide.get()->Color.Width, 20);
  EXPECT_EQ(wide.get()->Color.Height, 10);
  EXPECT_EQ(wide.get()->Mask.Width, 20);
  EXPECT_EQ(colourAt(wide, 19, 9) & 0xFFFFFF, 0x3030u);

  // A zero applies to its own side alone: the width stays 4 while the height doubles.
  HICON ownWidth = CreateIconFromResourceEx(bytes, 0, 8);
  ASSERT_TRUE(ownWidth);
  EXPECT_EQ(ownWidth.get()->Color.Width, 4);
  EXPECT_EQ(ownWidth.get()->Color.Height, 8);
}

TEST(IconDecode, MonochromeScalingKeepsTheMaskTwiceAsHigh) {
  auto bytes = test::MakeMono(
      16, 16, [](int, int) { return true; }, [](int, int) { return false; });
  HICON h = CreateIconFromResourceEx(bytes, 32, 32);
  ASSERT_TRUE(h);
  EXPECT_EQ(h.get()->Mask.Width, 32);
  EXPECT_EQ(h.get()->Mask.Height, 64);
  // Rows 31 and 63 end the AND and XOR halves. One stays clear and the other set, so neither half
  // may spill into its neighbour when scaled.
  EXPECT_FALSE(transparentAt(h, 31, 31));
  EXPECT_TRUE(transparentAt(h, 31, 63));
}

TEST(IconDecode, ImageThatEndsInsideItsMaskIsRefused) {
  auto bytes = test::MakeDib24(
      8, 8, [](int, int) { return 0x123456u; }, [](int, int) { return false; });
  EXPECT_TRUE(CreateIconFromResourceEx(bytes, 0, 0));
  // Eight mask pixels need one byte, padded to four, so the byte cut off is only padding. The row
  // still counts as incomplete.
  Bytes shorter(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(CreateIconFromResourceEx(shorter, 0, 0));
}

TEST(IconDecode, ImageThatEndsInsideItsColourBitsIsRefused) {
  auto bytes = test::MakeDib32(
      8, 8, [](int, int) { return 0xFF123456u; }, nullptr, false);
  EXPECT_TRUE(CreateIconFromResourceEx(bytes, 0, 0)); // exactly the XOR bits
  // 32-bit rows have no padding, so this drops the alpha byte of the last stored pixel. A wholly
  // absent mask is accepted, but a missing pixel byte is not.
  Bytes shorter(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(CreateIconFromResourceEx(shorter, 0, 0));
}

TEST(IconDecode, EveryPrefixOfAnImageIsHandledSafely) {
  DibLayout s;
  s.w = 5;
  s.h = 5;
  s.bpp = 4;
  s.table.assign(16, 0x336699);
  auto bytes = test::MakeDib(s);
  // Stops one short of the full size, so each length tried is incomplete, whether it ends in the
  // header, the table, the pixels or the mask.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // Each prefix in a buffer of its own, so a read past it is caught.
    Bytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
    EXPECT_FALSE(CreateIconFromResourceEx(prefix, 0, 0)) << n;
  }
  auto png = test::MakePngImage(6, 6);
  // IEND is 12 bytes: length, type and checksum with no data. The bound keeps at least one byte
  // missing from the chunks before it. Adding 12 on the left avoids an unsigned subtraction that
  // could wrap.
  for (std::size_t n = 0; n + 12 < png.size(); ++n) { // IEND may go
    Bytes prefix(png.begin(), png.begin() + static_cast<long>(n));
    EXPECT_FALSE(CreateIconFromResourceEx(prefix, 0, 0)) << n;
  }
}

TEST(IconDecode, HeadersWindowsRefusesGiveNoHandle) {
  // A good image as the starting point. Each block below changes one field, so a refusal can be
  // traced to that field.
  auto base = [] {
    DibLayout s;
    s.w = 4;
    s.h = 4;
    s.bpp = 24;
    return s;
  };
  std::vector<std::pair<const char *, Bytes>> cases;
  {
    auto b = test::MakeDib(base());
    test::put32(b, 0, 41);
    cases.emplace_back("header size 41", b);
  }
  {
    auto b = test::MakeDib(base());
    test::put16(b, 14, 2);
    cases.emplace_back("2 bits per pixel", b);
  }
  {
    auto b = test::MakeDib(base());
    test::put32(b, 16, 1); // BI_RLE8
    cases.emplace_back("RLE", b);
  }
  {
    auto b = test::MakeDib(base());
    test::put32(b, 16, 3); // bit fields on 24 bits
    cases.emplace_back("24-bit bit fields", b);
  }
  {
    auto b = test::MakeDib(base());
    // The stated height covers colour and mask rows, so 4 rows are stated as 8. A negative height
    // means top-down in an ordinary DIB but is refused for an icon.
    test::put32(b, 8, static_cast<std::uint32_t>(-8));
    cases.emplace_back("top-down height", b);
  }
  {
    auto b = test::MakeDib(base());
    test::put32(b, 4, 0);
    cases.emplace_back("zero width", b);
  }
  {
    auto b = test::MakeDib(base());
    // Half of 1 leaves no whole picture row.
    test::put32(b, 8, 1);
    cases.emplace_back("height below two rows", b);
  }
  cases.emplace_back("empty", Bytes{});
  // Shorter than the four-byte size field itself.
  cases.emplace_back("three bytes", Bytes{40, 0, 0});
  for (const auto &[what, bytes] : cases)
    EXPECT_FALSE(CreateIconFromResourceEx(bytes, 0, 0)) << what;
  // Here the bytes are good and the requested size is wrong: first negative, then one over the
  // limit.
  EXPECT_FALSE(CreateIconFromResourceEx(test::MakeDib(base()), -1, 0));
  EXPECT_FALSE(CreateIconFromResourceEx(test::MakeDib(base()), kMaxIconSide + 1, 16));
}

TEST(IconDecode, HugeStatedSizesAreRefusedBeforeAnyAllocation) {
  // 65535 x 65535 stated in a 40-byte header with nothing behind it.
  Bytes dib;
  test::append32(dib, 40);
  test::append32(dib, 65535);
  // Doubled because the height field counts the mask rows too.
  test::append32(dib, 2 * 65535);
  test::append16(dib, 1);
  test::append16(dib, 32);
  dib.resize(40, 0);
  // A PNG whose IHDR says the same.
  auto png = test::MakePngImage(2, 2);
  // Width and height sit at offsets 16 and 20, after the 8-byte signature and the chunk's length
  // and type. They are big-endian, so 00 00 FF FF is 65535.
  for (int i = 0; i < 2; ++i) {
    png[16 + 4 * i] = 0;
    png[17 + 4 * i] = 0;
    png[18 + 4 * i] = 0xFF;
    png[19 + 4 * i] = 0xFF;
  }
  // Within the side cap, but the bits are missing.
  Bytes capped = dib;
  // At exactly the limit the size check lets it pass, so only comparing the needed bytes with
  // those present can refuse it before the pixels are allocated.
  test::put32(capped, 4, static_cast<std::uint32_t>(kMaxIconSide));
  test::put32(capped, 8, static_cast<std::uint32_t>(2 * kMaxIconSide));
  for (const Bytes *bytes : {&dib, &png, &capped}) {
    gLargest = 0;
    gWatch = true;
    HICON h = CreateIconFromResourceEx(*bytes, 0, 0);
    gWatch = false;
    EXPECT_FALSE(h);
    // At four bytes a pixel, 65535 x 65535 would need about 17 GB. The bound leaves room for small
    // records only.
    EXPECT_LT(gLargest.load(), 4096u);
  }
}

TEST(IconDecode, DecodingMakesOnlyThePicturesAndCopiesNoBytes) {
  auto bytes = test::MakeDib24(
      32, 32, [](int x, int y) { return static_cast<std::uint32_t>(x * y); },
      [](int x, int) { return x == 0; });
  // The input is built before the watch begins, so its own allocations stay out of the count.
  gCount = 0;
  gWatch = true;
  HICON h = CreateIconFromResourceEx(bytes, 0, 0);
  gWatch = false;
  ASSERT_TRUE(h);
  // The shared icon record, its colour pixels and its mask: the bytes are
  // read where they lie.
  EXPECT_EQ(gCount.load(), 3);
}

TEST(IconDecode, HandlesShareTheirPixelsAndReleaseThem) {
  auto bytes = test::MakeDib24(
      4, 4, [](int, int) { return 0u; }, [](int, int) { return false; });
  HICON h = CreateIconFromResourceEx(bytes, 0, 0);
  // A weak pointer sees when the pixels are released without keeping them alive itself.
  std::weak_ptr<const TIconData> watch = h.shared();
  HICON copy = CopyIcon(h);
  EXPECT_EQ(copy.get(), h.get());
  // Clears the variable it is given and drops that one share. The pixels stay until the copy is
  // destroyed as well.
  DestroyIcon(h);
  EXPECT_FALSE(h);
  EXPECT_FALSE(watch.expired());
  DestroyIcon(copy);
  EXPECT_TRUE(watch.expired());
}

TEST(IconInfo, ColourIconHasColourAndMaskBitmaps) {
  auto bytes = test::MakeDib24(
      48, 48, [](int, int) { return 0xABCDEFu; }, [](int x, int) { return x == 0; });
  HICON h = CreateIconFromResourceEx(bytes, 0, 0);
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(h, info));
  BITMAP bm;
  ASSERT_TRUE(GetObject(info.hbmColor, bm));
  EXPECT_EQ(bm.bmWidth, 48);
  EXPECT_EQ(bm.bmHeight, 48);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  ASSERT_TRUE(GetObject(info.hbmMask, bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // White in the mask bitmap stands for transparent, here column 0; black is opaque.
  EXPECT_EQ(GetPixel(info.hbmMask, 0, 5), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(info.hbmMask, 1, 5), 0x000000u);
  // Red is the high byte here, whereas Windows' own COLORREF keeps red in the low byte.
  EXPECT_EQ(GetPixel(info.hbmColor, 1, 5), 0xABCDEFu);
  // Column 48 is the first one past the right edge.
  EXPECT_EQ(GetPixel(info.hbmMask, 48, 0), CLR_INVALID);
  DeleteObject(info.hbmColor);
  // The handle value is still in info, but once deleted it must no longer be answered.
  EXPECT_FALSE(GetObject(info.hbmColor, bm));
}

TEST(IconInfo, MonochromeIconHasNoColourBitmap) {
  auto bytes = test::MakeMono(
      32, 32, [](int, int) { return false; }, [](int, int) { return false; });
  ICONINFO info;
  // The icon is a temporary that is gone after this statement, so the bitmaps in info have to
  // outlive it.
  ASSERT_TRUE(GetIconInfo(CreateIconFromResourceEx(bytes, 0, 0), info));
  BITMAP bm;
  EXPECT_FALSE(GetObject(info.hbmColor, bm));
  ASSERT_TRUE(GetObject(info.hbmMask, bm));
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(bm.bmHeight, 64);
}

TEST(IconInfo, EmptyHandleGivesNothing) {
  ICONINFO info;
  EXPECT_FALSE(GetIconInfo(HICON(), info));
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
}

TEST(PngCodec, EncodedPixelsDecodeUnchanged) {
  TBitmapData image;
  image.Width = 3;
  image.Height = 2;
  // Alpha covers 0, 1, 0x7F, 0x80 and 0xFF. 0x01FFFFFF has colours far above its alpha, which
  // premultiplied storage could not hold, so an equal result shows that straight alpha is kept.
  image.Pixels = {0xFF102030, 0x80405060, 0x00000000, 0x01FFFFFF, 0xFFFFFFFF, 0x7F000000};
  auto png = EncodePng(image);
  ASSERT_TRUE(IsPngImage(png));
  TBitmapData back;
  ASSERT_TRUE(DecodePng(png, kMaxIconSide, back));
  EXPECT_EQ(back.Width, 3);
  EXPECT_EQ(back.Height, 2);
  EXPECT_EQ(back.Pixels, image.Pixels);
}

} // namespace
} // namespace tn
