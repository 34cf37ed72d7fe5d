// The common PNG (8-bit RGBA or RGB, not interlaced) is read without
// libpng, and must read as libpng reads it: the same pixels where it takes
// a file, and every file it leaves, or is unsure of, goes to libpng.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "iconmodel/i2bconvert.h"
#include "iconmodel/iconimage.h"
#include "imaging/commonpng.h"
#include "imaging/pngcodec.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// Picks the neighbour nearest to a + b - c, with ties going to a, then b, then c, as a decoder
// must break them too. For a = 6, b = 12, c = 10: p is 8, the distances are 2, 4 and 2, and a wins
// over c. Plain int matters, since p can fall below 0 or pass 255.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// A recipe for one PNG, which makePng turns into bytes. The defaults give a sound 24 x 20 RGBA
// image, so a case sets just what it is about.
struct Spec {
  int Width = 24, Height = 20;
  std::uint8_t Colour = 6, Depth = 8, Interlace = 0;
  // Chunks between IHDR and the data, in order.
  std::vector<std::pair<std::string, Bytes>> Before;
  bool DamagedBeforeCrc = false;
  // The data's chunks: the stream cut into parts this long (0: one chunk).
  std::size_t Part = 0;
  bool DamagedDataCrc = false;
  // The base-2 logarithm of the deflate window: 15 is 32 KB, 9 is 512 bytes.
  int WindowBits = 15;
  // Changes to the filtered rows before deflating, and to the stream after.
  std::function<void(Bytes &)> Rows;
  std::function<void(Bytes &)> Stream;
  std::uint32_t Seed = 1;
};

// Depth has to be 8 or 16 here: RGBA at 16 bits gives 4 * 16 / 8 = 8, but grey at 4 bits would
// give 0, and filteredRows divides by the result.
std::size_t bytesPerPixel(const Spec &s) {
  const int channels = s.Colour == 6 ? 4 : s.Colour == 2 ? 3 : s.Colour == 4 ? 2 : 1;
  return static_cast<std::size_t>(channels * s.Depth / 8);
}

// Rows of random samples (alpha runs of clear and opaque among them), each
// with a filter picked at random, filtered as the format says.
Bytes filteredRows(const Spec &s) {
  // The standard fixes this generator's sequence, so a seed names the same image on each run and
  // platform.
  std::mt19937 random(s.Seed);
  const std::size_t bpp = bytesPerPixel(s), stride = bpp * static_cast<std::size_t>(s.Width);
  Bytes prev(stride, 0), raw;
  for (int y = 0; y < s.Height; ++y) {
    Bytes cur(stride);
    // About one sample in four follows its place, (i / bpp) * 7 + y, so pixel 3 of row 2 gets 23;
    // the rest are noise.
    for (std::size_t i = 0; i < stride; ++i)
      cur[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? (i / bpp) * 7 + y : random());
    const auto filter = static_cast<std::uint8_t>(random() % 5);
    raw.push_back(filter);
    for (std::size_t i = 0; i < stride; ++i) {
      // Neighbours are unfiltered samples, a and c a whole pixel back rather than one byte; left
      // of the row they count as 0.
      const int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      const int predictor = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? paeth(a, b, c)
                                          : 0;
      // The difference wraps modulo 256: 3 less a predictor of 5 is stored as 254, and the
      // reader's 254 + 5 wraps back to 3.
      raw.push_back(static_cast<std::uint8_t>(cur[i] - predictor));
    }
    prev = cur;
  }
  return raw;
}

Bytes deflated(const Bytes &raw, int windowBits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound needs the initialised stream; with this much room a single Z_FINISH call can take
  // everything and return Z_STREAM_END.
  Bytes out(deflateBound(&z, static_cast<uLong>(raw.size())));
  z.next_in = const_cast<Bytef *>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Works from the inside out: filtered rows, Rows' change, deflate, Stream's change, then chunks.
// As the chunks are framed last, changed data still gets a matching CRC, and a reader has to find
// the damage itself.
Bytes makePng(const Spec &s) {
  Bytes raw = filteredRows(s);
  if (s.Rows)
    s.Rows(raw);
  Bytes stream = deflated(raw, s.WindowBits);
  if (s.Stream)
    s.Stream(stream);
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  AppendBE32(ihdr, static_cast<std::uint32_t>(s.Width));
  AppendBE32(ihdr, static_cast<std::uint32_t>(s.Height));
  ihdr.insert(ihdr.end(), {s.Depth, s.Colour, 0, 0, s.Interlace});
  AppendPngChunk(out, "IHDR", ihdr);
  for (const auto &[type, data] : s.Before)
    AppendPngChunk(out, type.c_str(), data, s.DamagedBeforeCrc);
  // Part 0 becomes the whole stream's length, or the loop would never move on. With Part 7, a
  // 20-byte stream gives chunks of 7, 7 and 6.
  const std::size_t part = s.Part == 0 ? stream.size() : s.Part;
  for (std::size_t at = 0; at < stream.size(); at += part)
    AppendPngChunk(out, "IDAT",
                   Bytes(stream.begin() + static_cast<long>(at),
                         stream.begin() + static_cast<long>(std::min(stream.size(), at + part))),
                   s.DamagedDataCrc);
  AppendPngChunk(out, "IEND", {});
  return out;
}

// All 256 entries, 768 bytes, since the rows of a colour type 3 image here can hold any byte as an
// index.
Bytes palette() {
  Bytes p;
  for (int i = 0; i < 256; ++i)
    p.insert(p.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 3)});
  return p;
}

} // namespace

TEST(CommonPng, ReadsAsLibpngReadsAndLeavesItTheRest) {
  const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
  struct Case {
    const char *name;
    std::function<void(Spec &)> change;
    bool common;  // read without libpng
    bool decodes; // by libpng, and so by both
  };
  const Case cases[] = {
      {"RGBA", [](Spec &) {}, true, true},
      {"RGB", [](Spec &s) { s.Colour = 2; }, true, true},
      {"one pixel", [](Spec &s) { s.Width = s.Height = 1; }, true, true},
      {"one column", [](Spec &s) { s.Width = 1, s.Height = 37; }, true, true},
      {"one row of RGB", [](Spec &s) { s.Colour = 2, s.Width = 41, s.Height = 1; }, true, true},
      {"256 pixels", [](Spec &s) { s.Width = s.Height = 256; }, true, true},
      {"the data in many chunks", [](Spec &s) { s.Part = 7; }, true, true},
      {"a chunk in the middle of a deflate code", [](Spec &s) { s.Part = 1; }, true, true},
      {"ancillary chunks first",
       [&](Spec &s) {
         s.Before = {{"gAMA", {0, 0, 0xB1, 0x8F}}, {"tEXt", text}, {"prVt", {1, 2, 3}}};
       },
       true, true},
      {"an ancillary chunk's CRC wrong",
       [&](Spec &s) {
         // Decoding passes over this damage, though PngChunksSound refuses it.
         s.Before = {{"tEXt", text}}, s.DamagedBeforeCrc = true;
       },
       true, true},
      {"a window that holds the rows", [](Spec &s) { s.WindowBits = 11; }, true, true},
      {"bytes after the stream's end", [](Spec &s) { s.Stream = [](Bytes &z) { z.push_back(7); }; },
       true, true},
      // Left to libpng, which reads them.
      {"transparency for RGB",
       [](Spec &s) {
         s.Colour = 2, s.Before = {{"tRNS", {0, 1, 0, 2, 0, 3}}};
       },
       false, true},
      {"a palette beside RGBA",
       [](Spec &s) {
         s.Before = {{"PLTE", palette()}};
       },
       false, true},
      {"grey", [](Spec &s) { s.Colour = 0; }, false, true},
      {"grey and alpha", [](Spec &s) { s.Colour = 4; }, false, true},
      {"a palette",
       [](Spec &s) {
         s.Colour = 3, s.Before = {{"PLTE", palette()}};
       },
       false, true},
      {"16 bits", [](Spec &s) { s.Depth = 16; }, false, true},
      {"a 512-byte window", [](Spec &s) { s.WindowBits = 9; }, false, true},
      {"more rows in the stream than the header's",
       [](Spec &s) { s.Rows = [](Bytes &r) { r.insert(r.end(), 200, 0); }; }, false, true},
      {"65 chunks first",
       [&](Spec &s) { s.Before.assign(65, std::pair<std::string, Bytes>("tEXt", text)); }, false,
       true},
      {"a chunk first over 1 MiB",
       [](Spec &s) {
         s.Before = {{"zTXt", Bytes((1u << 20) + 1, 'x')}};
       },
       false, true},
      // Refused by libpng, and so by both.
      {"a data chunk's CRC wrong", [](Spec &s) { s.DamagedDataCrc = true; }, false, false},
      {"a filter type of 5", [](Spec &s) { s.Rows = [](Bytes &r) { r[0] = 5; }; }, false, false},
      {"rows missing", [](Spec &s) { s.Rows = [](Bytes &r) { r.resize(r.size() / 2); }; }, false,
       false},
      {"an unknown critical chunk first",
       [](Spec &s) {
         // An upper-case first letter marks a chunk as critical, so a reader that does not know it
         // must give up; a lower-case one, as in prVt, may be skipped.
         s.Before = {{"ABCD", {1}}};
       },
       false, false},
      {"IEND before the data",
       [](Spec &s) {
         s.Before = {{"IEND", {}}};
       },
       false, false},
      {"wider than the side allowed", [](Spec &s) { s.Width = kMaxIconSide + 1, s.Height = 1; },
       false, false},
      {"a window of 64 KB",
       [](Spec &s) {
         s.Stream = [](Bytes &z) {
           // 0x88 keeps deflate as the method but declares a window of 2^(8 + 8) bytes, where zlib
           // stops at 2^15.
           z[0] = 0x88;
           z[1] = static_cast<std::uint8_t>(z[1] & 0xE0);
           // Puts the header's check right, so that the window size is what gets refused: the two
           // bytes, read as one number, must divide by 31. With z[1] at 0x80, 0x8880 is 34944,
           // which leaves 7; adding 24 gives 0x8898, or 31 * 1128. The outer % 31 adds nothing
           // when the remainder is already 0.
           z[1] = static_cast<std::uint8_t>(z[1] + (31 - (z[0] * 256 + z[1]) % 31) % 31);
         };
       },
       false, false},
      {"a stream that is no zlib stream",
       [](Spec &s) { s.Stream = [](Bytes &z) { z[1] ^= 0x01; }; }, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Spec spec;
    c.change(spec);
    const Bytes png = makePng(spec);
    TBitmapData common, libpng, decoded;
    const bool tookIt = DecodeCommonPng(png, kMaxIconSide, common);
    const bool libpngRead = DecodePngWithLibpng(png, kMaxIconSide, libpng);
    EXPECT_EQ(tookIt, c.common);
    EXPECT_EQ(libpngRead, c.decodes);
    // DecodePng must succeed exactly when libpng does, whichever way the common reader went; on a
    // mismatch the comparisons below would mean nothing, so the test stops.
    ASSERT_EQ(DecodePng(png, kMaxIconSide, decoded), libpngRead);
    if (!libpngRead)
      continue;
    EXPECT_EQ(decoded.Width, spec.Width);
    EXPECT_EQ(decoded.Height, spec.Height);
    EXPECT_EQ(decoded.Pixels, libpng.Pixels);
    if (tookIt) {
      EXPECT_EQ(common.Pixels, libpng.Pixels);
    }
  }
}

TEST(CommonPng, EveryFilterOverManySeedsAgreesWithLibpng) {
  for (std::uint8_t colour : {std::uint8_t{6}, std::uint8_t{2}})
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      Spec spec;
      spec.Colour = colour;
      spec.Seed = seed;
      // Widths stay within 1 to 61 and heights within 1 to 43, and no two seeds share either, as
      // 61 and 43 are primes above 40. Seed 9 gives 3 x 3.
      spec.Width = 1 + static_cast<int>(seed * 7 % 61);
      spec.Height = 1 + static_cast<int>(seed * 5 % 43);
      const Bytes png = makePng(spec);
      TBitmapData common, libpng;
      ASSERT_TRUE(DecodeCommonPng(png, kMaxIconSide, common)) << seed;
      ASSERT_TRUE(DecodePngWithLibpng(png, kMaxIconSide, libpng)) << seed;
      ASSERT_EQ(common.Pixels, libpng.Pixels) << int{colour} << " seed " << seed;
    }
}

TEST(CommonPng, WhatItWritesLibpngReadsBack) {
  // 700 pixels of noise deflate to more than one data chunk holds.
  for (int side : {1, 3, 128, 256, 700}) {
    TBitmapData image;
    image.Width = side;
    // Not square, so swapped sides would show.
    image.Height = side + 1;
    std::mt19937 random(static_cast<std::uint32_t>(side));
    // i stays below 700 * 701 = 490700, under 2^24, so it never reaches the alpha byte: every
    // third pixel is opaque, the others have random alpha.
    for (int i = 0; i < image.Width * image.Height; ++i)
      image.Pixels.push_back(i % 3 == 0 ? 0xFF000000u | static_cast<std::uint32_t>(i)
                                        : static_cast<std::uint32_t>(random()));
    const Bytes png = EncodeFastPng(image);
    EXPECT_TRUE(PngChunksSound(png)) << side;
    std::size_t dataChunks = 0;
    for (std::size_t at = 8; at + 12 <= png.size();) {
      const std::uint32_t length = static_cast<std::uint32_t>(png[at]) << 24 |
                                   static_cast<std::uint32_t>(png[at + 1]) << 16 |
                                   static_cast<std::uint32_t>(png[at + 2]) << 8 | png[at + 3];
      dataChunks += std::memcmp(&png[at + 4], "IDAT", 4) == 0;
      at += 12 + length;
    }
    // 256 x 257 pixels are 263,168 bytes and must fit one chunk; 700 x 701 are 1,962,800 and must
    // not.
    EXPECT_EQ(dataChunks > 1, side == 700) << side;
    TBitmapData back;
    // Read with libpng directly, so that a mistake shared by the writer and the common reader
    // cannot pass.
    ASSERT_TRUE(DecodePngWithLibpng(png, kMaxIconSide, back)) << side;
    EXPECT_EQ(back.Width, image.Width);
    EXPECT_EQ(back.Height, image.Height);
    EXPECT_EQ(back.Pixels, image.Pixels) << side;
  }
}

TEST(CommonPng, APngImagesPixelsAreItsHandlesPicture) {
  // Clear pixels with colour under them, half-clear ones, opaque ones.
  for (std::uint8_t colour : {std::uint8_t{6}, std::uint8_t{2}}) {
    Spec spec;
    spec.Colour = colour;
    const Bytes png = makePng(spec);
    const auto image = MakeImageFromPng(png);
    ASSERT_TRUE(image);
    // Makes sure the RGBA sample holds clear pixels with colour left under them; without any, the
    // comparison below could not tell whether both routes treat them alike. RGB has no alpha to
    // check.
    if (colour == 6) {
      TBitmapData raw;
      ASSERT_TRUE(DecodePngWithLibpng(png, kMaxIconSide, raw));
      ASSERT_TRUE(std::any_of(raw.Pixels.begin(), raw.Pixels.end(),
                              [](std::uint32_t px) { return px >> 24 == 0 && px != 0; }));
    }
    const TBitmapData pixels = ImageToRgba(*image);
    const TBitmapData viaHandle = IconToRgba(CreateIconFromResourceEx(png, 0, 0));
    EXPECT_EQ(pixels.Width, viaHandle.Width);
    EXPECT_EQ(pixels.Height, viaHandle.Height);
    EXPECT_EQ(pixels.Pixels, viaHandle.Pixels) << int{colour};
  }
}
