// thumbnail: which icon of a file and which of its images, scaled how, and
// nothing written for a file a desktop must show with its generic icon.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/pe_builder.h"
#include "imaging/pngcodec.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

using PixelAt = std::function<std::uint32_t(int x, int y)>;

Bytes picture(int w, int h, const PixelAt &pixel) {
  TBitmapData b;
  b.Width = w;
  b.Height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.Pixels.push_back(pixel(x, y));
  return EncodePng(b);
}

class Thumbnail : public ::testing::Test {
protected:
  RunResult run(const std::string &args) {
    return RunCommand(Cli() + " thumbnail " + args + " " + ShellWord(out()));
  }
  std::string out() const { return dir.file("thumb.png"); }
  TBitmapData written() {
    TBitmapData b;
    EXPECT_TRUE(DecodePng(ReadFile(out()), 4096, b));
    return b;
  }
  TempDir dir;
};

// A module whose RT_ICON n is one PNG of colour 0xFF0000n0, and a group
// of one image naming it under each given name, in directory order.
Bytes moduleWithGroups(const std::vector<TResName> &groups) {
  PeSpec spec;
  for (std::uint16_t n = 1; n <= groups.size(); ++n) {
    spec.resources.push_back(
        {TResName(RT_ICON), TResName(n), 0, SolidPngEntry(32, 32, 0xFF000000u | (n << 4)).data});
    spec.resources.push_back(
        {TResName(RT_GROUP_ICON), groups[n - 1], 0,
         MakeGroup({{32, 32, static_cast<std::uint32_t>(spec.resources.back().data.size()), n}})});
  }
  return BuildPe(spec).bytes;
}

} // namespace

TEST_F(Thumbnail, TheSmallestImageThatReachesTheSizeDeepestFirstElseTheLargest) {
  WriteFile(dir.file("a.ico"),
            MakeIco({SolidPngEntry(48, 48, 0xFF000001, 8), SolidPngEntry(48, 48, 0xFF000002),
                     SolidPngEntry(64, 64, 0xFF000003), SolidPngEntry(96, 96, 0xFF000004),
                     SolidPngEntry(16, 16, 0xFF000005)}));
  struct Case {
    std::string size; // empty: the default
    int side;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {"48", 48, 0xFF000002},                           // that size, the deeper one
      {"16", 16, 0xFF000005},   {"32", 32, 0xFF000002}, // the smallest that reaches it, shrunk
      {"56", 56, 0xFF000003},   {"", 128, 0xFF000004},  // none reaches 128: the largest, grown
      {"300", 300, 0xFF000004},
  };
  for (const Case &c : cases) {
    std::filesystem::remove(out());
    auto r = run((c.size.empty() ? "" : "-s " + c.size + " ") + ShellWord(dir.file("a.ico")));
    ASSERT_EQ(r.code, 0) << c.size << ": " << r.out;
    const TBitmapData b = written();
    EXPECT_EQ(b.Width, c.side) << c.size;
    EXPECT_EQ(b.Height, c.side) << c.size;
    EXPECT_EQ(b.Pixels.front(), c.colour) << c.size;
    EXPECT_EQ(b.Pixels.back(), c.colour) << c.size;
  }
}

TEST_F(Thumbnail, ScaledSmoothlyWithPremultipliedAlphaAndTheAspectKept) {
  // 96 x 48: opaque white on the left, fully transparent red on the right,
  // a one-pixel checkerboard in the white half's top rows. Shrunk to 24 x 12
  // the checkerboard is grey (no picked pixels) and the edge fades out in
  // white, never in pink.
  const PixelAt pixel = [](int x, int y) {
    if (x >= 48)
      return 0x00FF0000u;
    return y < 16 && (x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu;
  };
  WriteFile(dir.file("wide.ico"), MakeIco({{96, 48, 0, 0, 1, 32, picture(96, 48, pixel)}}));
  auto r = run("-s 24 " + ShellWord(dir.file("wide.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  const TBitmapData b = written();
  ASSERT_EQ(b.Width, 24);
  ASSERT_EQ(b.Height, 12);
  int blended = 0;
  for (std::uint32_t p : b.Pixels) {
    if ((p >> 24) == 0)
      continue;
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF) << std::hex << p;
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << std::hex << p;
    blended += (p >> 24) < 0xFF;
  }
  EXPECT_GT(blended, 0) << "the edge is blended, not cut";
  const std::uint32_t grey = b.Pixels[static_cast<std::size_t>(1 * 24 + 2)];
  EXPECT_GT(grey & 0xFF, 0x30u) << std::hex << grey;
  EXPECT_LT(grey & 0xFF, 0xF0u) << std::hex << grey;
}

TEST_F(Thumbnail, AModuleShowsItsFirstGroupInDirectoryOrder) {
  // Numbered groups as the directory holds them, not by number; named
  // groups stand before numbered ones in every module.
  WriteFile(dir.file("numbers.dll"), moduleWithGroups({TResName(7), TResName(3)}));
  WriteFile(dir.file("named.dll"), moduleWithGroups({TResName(1), TResName(std::string("ZAPP"))}));
  auto numbers = run(ShellWord(dir.file("numbers.dll")));
  ASSERT_EQ(numbers.code, 0) << numbers.out;
  EXPECT_EQ(written().Pixels.front(), 0xFF000010u);
  auto named = run(ShellWord(dir.file("named.dll")));
  ASSERT_EQ(named.code, 0) << named.out;
  EXPECT_EQ(written().Pixels.front(), 0xFF000020u);
}

TEST_F(Thumbnail, AnIconLibraryShowsItsFirstIcon) {
  WriteFile(dir.file("a.ico"), MakeIco({SolidPngEntry(32, 32, 0xFF0000A0), DibEntry(16, 16, 4)}));
  WriteFile(dir.file("b.ico"), MakeIco({SolidPngEntry(32, 32, 0xFF0000B0)}));
  auto icl = RunCommand(Cli() + " save-icl " + ShellWord(dir.file("lib.icl")) + " " +
                        ShellWord(dir.file("a.ico")) + " " + ShellWord(dir.file("b.ico")));
  ASSERT_EQ(icl.code, 0) << icl.out;
  auto r = run("-s 128 " + ShellWord(dir.file("lib.icl")));
  ASSERT_EQ(r.code, 0) << r.out;
  const TBitmapData b = written();
  EXPECT_EQ(b.Width, 128);
  EXPECT_EQ(b.Pixels.front(), 0xFF0000A0u);
}

TEST_F(Thumbnail, AnImageThatDoesNotDecodeGivesWayToTheNext) {
  IcoImage broken = SolidPngEntry(48, 48, 0xFF000001);
  broken.data.assign(broken.data.size(), 0x55);
  WriteFile(dir.file("a.ico"), MakeIco({broken, SolidPngEntry(32, 32, 0xFF000002)}));
  auto r = run("-s 48 " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(written().Width, 48);
  EXPECT_EQ(written().Pixels.front(), 0xFF000002u);
}

TEST_F(Thumbnail, APngOfTheVerySizeIsPassedOnAsStoredUnlessItsChunksAreDamaged) {
  // A gradient, so that a decoded and encoded copy could not come out the
  // same bytes by chance.
  const Bytes png = picture(48, 48, [](int x, int y) {
    return 0x80000000u | static_cast<std::uint32_t>(x * 5) << 16 | static_cast<std::uint32_t>(y);
  });
  IcoImage stored{48, 48, 0, 0, 1, 32, png};
  WriteFile(dir.file("a.ico"), MakeIco({stored, DibEntry(32, 32, 32)}));
  auto r = run("-s 48 " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(out()), png);
  // Its last CRC wrong: drawn from its pixels, which are whole.
  stored.data.back() ^= 0x01;
  WriteFile(dir.file("b.ico"), MakeIco({stored, DibEntry(32, 32, 32)}));
  r = run("-s 48 " + ShellWord(dir.file("b.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(ReadFile(out()), stored.data);
  TBitmapData want;
  ASSERT_TRUE(DecodePng(png, 48, want));
  EXPECT_EQ(written().Pixels, want.Pixels);
  // Another size is scaled as ever.
  r = run("-s 24 " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(written().Width, 24);
}

TEST_F(Thumbnail, AModulesLaterIconsAreNotRead) {
  // The second group names an image the module lacks: loading every icon
  // fails, the first alone is whole.
  PeSpec spec;
  spec.resources.push_back(
      {TResName(RT_ICON), TResName(1), 0, SolidPngEntry(32, 32, 0xFF000030u).data});
  const auto size = static_cast<std::uint32_t>(spec.resources.back().data.size());
  spec.resources.push_back(
      {TResName(RT_GROUP_ICON), TResName(1), 0, MakeGroup({{32, 32, size, 1}})});
  spec.resources.push_back(
      {TResName(RT_GROUP_ICON), TResName(2), 0, MakeGroup({{32, 32, size, 9}})});
  WriteFile(dir.file("m.dll"), BuildPe(spec).bytes);
  ASSERT_NE(RunCommand(Cli() + " list " + ShellWord(dir.file("m.dll"))).code, 0);
  auto r = run(ShellWord(dir.file("m.dll")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(written().Pixels.front(), 0xFF000030u);
}

TEST_F(Thumbnail, NothingIsWrittenForAFileWithoutAPicture) {
  WriteFile(dir.file("text.dll"), Bytes{'h', 'e', 'l', 'l', 'o'});
  WriteFile(dir.file("empty.ico"), MakeIco({}));
  PeSpec refused;
  refused.resources = {{TResName(RT_GROUP_ICON), TResName(1), 0, MakeGroup({}, 1)}};
  WriteFile(dir.file("refused.dll"), BuildPe(refused).bytes);
  IcoImage broken = SolidPngEntry(16, 16, 0);
  broken.data.assign(broken.data.size(), 0x55);
  WriteFile(dir.file("broken.ico"), MakeIco({broken}));
  const std::string noIcons = std::string(TESSELLON_FIXTURES) + "/pe/noicons64.dll";
  for (const std::string &file :
       {dir.file("text.dll"), dir.file("empty.ico"), dir.file("refused.dll"),
        dir.file("broken.ico"), noIcons, dir.file("missing.ico")}) {
    auto r = run(ShellWord(file));
    EXPECT_EQ(r.code, 1) << file << ": " << r.out;
    EXPECT_NE(r.out.find(file), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(out())) << file;
  }
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path()),
                                               std::filesystem::directory_iterator())
                .size(),
            4u)
      << "no temporary is left behind";
}

TEST_F(Thumbnail, SizeMustBeAPositiveSide) {
  WriteFile(dir.file("a.ico"), MakeIco({SolidPngEntry(16, 16, 0xFF000001)}));
  for (const char *size : {"0", "-3", "4097", "big"}) {
    auto r = run(std::string("-s ") + size + " " + ShellWord(dir.file("a.ico")));
    EXPECT_EQ(r.code, 2) << size << ": " << r.out;
    EXPECT_FALSE(std::filesystem::exists(out())) << size;
  }
}
