// export: which image of each icon, scaled how, named how, written where;
// and create: an .ico from PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/pe_builder.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// The slash at the end lets a file name be appended directly. The tests read and copy these
// fixtures but write only into their own temporary folder, since other tests use the same files.
const std::string kPe = std::string(TESSELLON_FIXTURES) + "/pe/";

// Every file under dir, by its path there.
std::vector<std::string> filesUnder(const std::filesystem::path &dir) {
  std::vector<std::string> out;
  // With the error code, a folder that does not exist gives an empty list instead of an exception,
  // so a run that wrote nothing shows up as a failed comparison. Errors met while walking on still
  // throw.
  std::error_code ec;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file())
      out.push_back(std::filesystem::relative(e.path(), dir).string());
  // Directory iteration has no defined order. Sorting lets the result be compared with a literal
  // list, which must then be in byte order as well.
  std::sort(out.begin(), out.end());
  return out;
}

// Lists the direct entries by name, folders and links included, so a stray entry of any kind
// breaks an exact comparison. A missing folder throws and so fails the test, unlike in filesUnder.
std::vector<std::string> filesIn(const std::filesystem::path &dir) {
  std::vector<std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TBitmapData decoded(const Bytes &png) {
  TBitmapData out;
  // EXPECT records a failed decode but does not leave the function, so the caller still gets a
  // bitmap, perhaps an empty one.
  EXPECT_TRUE(DecodePng(png, 1024, out));
  return out;
}

// One colour, so a picked image is told by its colour.
Bytes solidPng(int w, int h, std::uint32_t colour) { return SolidPngEntry(w, h, colour).data; }

// The tests give a different colour to each image of an icon and vary bits where two images of one
// side must differ in depth.
IcoImage pngEntry(int side, std::uint32_t colour, std::uint16_t bits = 32) {
  return SolidPngEntry(side, side, colour, bits);
}

// GoogleTest builds a new fixture for each test, so no test sees the files of another. Within one
// test the folder "out" stays between runs, and a test that lists its content after several runs
// must remove it in between.
class Export : public ::testing::Test {
protected:
  // args goes to the shell as it stands, so callers quote paths with ShellWord and templates by
  // hand. The fixture does not create "out"; where a test finds it absent after a run, the program
  // did not get as far as making it.
  RunResult run(const std::string &args) {
    return RunCommand(Cli() + " export -o " + ShellWord(dir.file("out")) + " " + args);
  }
  // One pixel is enough because the images are of a single colour. The 0 for an empty bitmap
  // cannot pass for a test colour, as those have an alpha of 0xFF.
  std::uint32_t colourOf(const std::string &name) {
    const TBitmapData b = decoded(ReadFile(dir.file("out/" + name)));
    return b.Pixels.empty() ? 0 : b.Pixels[0];
  }
  TempDir dir;
};

} // namespace

TEST_F(Export, TheLargestImageByAreaThenDepthThenTheFirst) {
  // 32 pixels at 8 and 32 bits, then one more 32 at 32 bits, and a smaller
  // one last: the second, the first of the two equals, wins.
  WriteFile(dir.file("a.ico"), MakeIco({pngEntry(32, 0xFF000001, 8), pngEntry(32, 0xFF000002),
                                        pngEntry(32, 0xFF000003), pngEntry(16, 0xFF000004)}));
  // No --size is given, so this also pins the default. The colours number the images in file
  // order: area 1024 beats 256, depth 32 drops the first, and position decides between the second
  // and the third.
  auto r = run(ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  // An .ico has no resource ID, so its name ends in 0. Icons of a module end in their ID or
  // resource name instead, as in icons64_2.png further down.
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"a_0.png"});
  EXPECT_EQ(colourOf("a_0.png"), 0xFF000002u);
  EXPECT_NE(r.out.find(dir.file("out") + "/a_0.png\n"), std::string::npos) << r.out;
  // The counts also choose the wording: "1 file" and "1 icon" here, "6 files" and "6 icons" in the
  // folder test.
  EXPECT_NE(r.out.find("1 file written for 1 icon of 1 file\n"), std::string::npos) << r.out;
}

TEST_F(Export, OfEqualImagesTheFirstIsChosen) {
  // Two 48 x 48 8-bit entries that differ ("Entry 1 Good", "Entry 2 Bad")
  // and a smaller one: whatever the size asked, the first of the two is
  // what comes out, as Windows and thumbnail choose.
  const IcoImage good = DibEntry(48, 48, 8, 1), bad = DibEntry(48, 48, 8, 2);
  // If both entries held the same bytes, the comparisons below would pass whichever of the two was
  // taken.
  ASSERT_NE(good.data, bad.data);
  WriteFile(dir.file("ties.ico"), MakeIco({good, bad, DibEntry(16, 16, 4)}));
  WriteFile(dir.file("good.ico"), MakeIco({good}));
  // Exports an icon that holds only the first image, which gives the right answer for any size
  // without repeating the scaling here. The folder is removed first so that the file read back can
  // only come from this run.
  auto expected = [&](const std::string &size) {
    std::filesystem::remove_all(dir.file("want"));
    auto r = RunCommand(Cli() + " export -o " + ShellWord(dir.file("want")) + " --size " + size +
                        " " + ShellWord(dir.file("good.ico")));
    EXPECT_EQ(r.code, 0) << r.out;
    return ReadFile(dir.file("want/good_0.png"));
  };
  // Each size ends in a tie between the two 48s: "largest" and 48 take them directly, 32 shrinks
  // one because the 16 is too small, and 64 grows one because nothing is larger.
  for (const std::string size : {"largest", "48", "32", "64"}) {
    std::filesystem::remove_all(dir.file("out"));
    auto r = run("--size " + size + " " + ShellWord(dir.file("ties.ico")));
    ASSERT_EQ(r.code, 0) << size << ": " << r.out;
    EXPECT_EQ(ReadFile(dir.file("out/ties_0.png")), expected(size)) << size;
  }
  // thumbnail has to settle the tie in the same way, so it is held against its own output for the
  // icon with the first image alone.
  auto thumb = RunCommand(Cli() + " thumbnail -s 48 " + ShellWord(dir.file("ties.ico")) + " " +
                          ShellWord(dir.file("ties-thumb.png")));
  ASSERT_EQ(thumb.code, 0) << thumb.out;
  auto goodThumb = RunCommand(Cli() + " thumbnail -s 48 " + ShellWord(dir.file("good.ico")) + " " +
                              ShellWord(dir.file("good-thumb.png")));
  ASSERT_EQ(goodThumb.code, 0) << goodThumb.out;
  EXPECT_EQ(ReadFile(dir.file("ties-thumb.png")), ReadFile(dir.file("good-thumb.png")));
}

TEST_F(Export, PngImagesAreWrittenAsHeldAndBitmapsConverted) {
  const Bytes png = MakePngImage(48, 48);
  WriteFile(dir.file("p.ico"), MakeIco({DibEntry(16, 16, 4), {48, 48, 0, 0, 1, 32, png}}));
  WriteFile(dir.file("d.ico"), MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8, 3)}));
  auto r = run(ShellWord(dir.file("p.ico")) + " " + ShellWord(dir.file("d.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  // The bytes are compared, not the pixels: the PNG must leave the icon as it was stored, without
  // being decoded and encoded again.
  EXPECT_EQ(ReadFile(dir.file("out/p_0.png")), png);
  // The expected file is made by the library from a bitmap with the same arguments as the second
  // entry of d.ico. The command line must therefore add nothing of its own to the conversion.
  TIconImage dib;
  const Bytes bytes = MakeDibImage(32, 32, 8, 3);
  dib.Data = bytes;
  dib.BytesInRes = static_cast<std::uint32_t>(bytes.size());
  EXPECT_EQ(ReadFile(dir.file("out/d_0.png")), EncodeImageAsPng(dib));
}

TEST_F(Export, SizeTakesTheSideGivenDeepestFirstElseScales) {
  WriteFile(dir.file("a.ico"), MakeIco({pngEntry(48, 0xFF000001, 8), pngEntry(48, 0xFF000002),
                                        pngEntry(64, 0xFF000003), pngEntry(96, 0xFF000004),
                                        pngEntry(16, 0xFF000005)}));
  struct Case {
    std::string size;
    int side;
    std::uint32_t colour; // the image taken, its colour kept by any scaling
  };
  const Case cases[] = {
      // The image of that side, the deeper of the two.
      {"48", 48, 0xFF000002},
      {"16", 16, 0xFF000005},
      // The smallest larger one, shrunk: the deeper 48, the 64, the 96.
      {"32", 32, 0xFF000002},
      {"56", 56, 0xFF000003},
      {"80", 80, 0xFF000004},
      // None larger: the largest, grown.
      {"128", 128, 0xFF000004},
  };
  for (const Case &c : cases) {
    // Each case writes a_0.png again. Removing the folder makes sure that the file measured below
    // belongs to the size of this round.
    std::filesystem::remove_all(dir.file("out"));
    auto r = run("--size " + c.size + " " + ShellWord(dir.file("a.ico")));
    ASSERT_EQ(r.code, 0) << c.size << ": " << r.out;
    const TBitmapData b = decoded(ReadFile(dir.file("out/a_0.png")));
    EXPECT_EQ(b.Width, c.side) << c.size;
    EXPECT_EQ(b.Height, c.side) << c.size;
    // The first and last pixels are opposite corners. Scaling one solid colour must give that
    // colour up to the edges, so blending with anything outside the image would show here.
    EXPECT_EQ(b.Pixels.front(), c.colour) << c.size;
    EXPECT_EQ(b.Pixels.back(), c.colour) << c.size;
  }
}

TEST_F(Export, ScalingIsSmoothAndKeepsTheAspect) {
  // A one-pixel checkerboard, 76 x 24: shrunk to 38 wide it is an even grey
  // (picking pixels would give black and white), 12 high.
  TBitmapData b;
  // Halving 76 to 38 also halves 24 to 12. Each output pixel then covers a 2 x 2 block of two
  // black and two white pixels, whose mean is a middle grey wherever the block lies.
  b.Width = 76;
  b.Height = 24;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 76; ++x)
      b.Pixels.push_back((x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
  WriteFile(dir.file("wide.ico"), MakeIco({{76, 24, 0, 0, 1, 32, EncodePng(b)}}));
  auto r = run("--size 38 " + ShellWord(dir.file("wide.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  const TBitmapData out = decoded(ReadFile(dir.file("out/wide_0.png")));
  ASSERT_EQ(out.Width, 38);
  ASSERT_EQ(out.Height, 12);
  // In a grey all channels are equal, so the lowest byte stands for the pixel. The wide bounds
  // leave the exact filter open and still shut out 0x00 and 0xFF, which are what picking single
  // pixels would give.
  for (std::uint32_t p : out.Pixels) {
    EXPECT_GT(p & 0xFF, 0x40u) << std::hex << p;
    EXPECT_LT(p & 0xFF, 0xF0u) << std::hex << p;
  }
}

TEST_F(Export, AllSizesAndNamesFromTheTemplate) {
  WriteFile(dir.file("a.ico"), MakeIco({pngEntry(16, 0xFF000001), DibEntry(32, 32, 8)}));
  // With "all", one icon gives several files, so the default name also takes width, height and
  // depth. The 32 in the first name is the default depth of pngEntry.
  auto all = run("--size all " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(all.code, 0) << all.out;
  EXPECT_EQ(filesIn(dir.file("out")),
            (std::vector<std::string>{"a_0_16x16_32.png", "a_0_32x32_8.png"}));
  // Fields, cleaning of a separator of other systems, and one file per name.
  std::filesystem::remove_all(dir.file("out"));
  // The single quotes keep the shell away from the backslash and the braces. The program receives
  // x\{file}-..., and the backslash becomes the underscore of "x_a".
  auto named = run("--name 'x\\{file}-{index}-{id}-{width}x{height}x{depth}' " +
                   ShellWord(kPe + "icons64.dll") + " " + ShellWord(dir.file("a.ico")) + " " +
                   ShellWord(dir.file("a.ico")));
  ASSERT_EQ(named.code, 0) << named.out;
  // {index} counts through the whole run, not per file: the module has icons 0 to 4, so a.ico is 5
  // the first time and 6 the second. {id} is 0 for an .ico. With no --size, the 32 x 32 image is
  // taken over the 16 x 16 one.
  EXPECT_EQ(filesIn(dir.file("out")),
            (std::vector<std::string>{
                "x_a-5-0-32x32x8.png", "x_a-6-0-32x32x8.png", "x_icons64-0-MAINICON-24x24x4.png",
                "x_icons64-1-SECOND ICON-32x32x1.png", "x_icons64-2-1-32x32x8.png",
                "x_icons64-3-2-48x48x32.png", "x_icons64-4-32512-256x256x32.png"}));
  // Names are kept apart as save-icons keeps them: alike after cleaning
  // gives " (2)"; so does the very same name, since every file of the run
  // stays.
  std::filesystem::remove_all(dir.file("out"));
  // The tab is cleaned to an underscore, so two different files both ask for a_b_0.png. The second
  // gets " (2)", which sorts first because a space comes before a dot.
  WriteFile(dir.file("a\tb.ico"), MakeIco({DibEntry(16, 16, 4)}));
  WriteFile(dir.file("a_b.ico"), MakeIco({DibEntry(16, 16, 4)}));
  auto alike = run(ShellWord(dir.file("a\tb.ico")) + " " + ShellWord(dir.file("a_b.ico")));
  ASSERT_EQ(alike.code, 0) << alike.out;
  EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"a_b_0 (2).png", "a_b_0.png"}));
  std::filesystem::remove_all(dir.file("out"));
  // The template has no field, so the same input given twice asks for the same name twice. The
  // later file must not overwrite the one this run has already written.
  auto twice =
      run("--name same " + ShellWord(dir.file("a.ico")) + " " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(twice.code, 0) << twice.out;
  EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"same (2).png", "same.png"}));
  // A name past the file system's 255 bytes is cut to fit.
  std::filesystem::remove_all(dir.file("out"));
  auto longName = run("--name " + std::string(300, 'n') + " " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(longName.code, 0) << longName.out;
  // The extension is kept and the stem is cut: 255 bytes less 4 for ".png" leaves 251 of the 300
  // letters.
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{std::string(251, 'n') + ".png"});
  // Code 2 stands for options that make no sense, where failures met during the work give 1. The
  // message has to repeat the unknown field so that the user can find it.
  auto wrong = run("--name '{nope}' " + ShellWord(dir.file("a.ico")));
  EXPECT_EQ(wrong.code, 2);
  EXPECT_NE(wrong.out.find("{nope}"), std::string::npos) << wrong.out;
}

TEST_F(Export, ALinkUnderAnOutputNameIsReplacedNotWrittenThrough) {
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  // Three bytes that are no PNG, so any write that reached this file would change the comparison
  // below.
  WriteFile(dir.file("outside.png"), Bytes{1, 2, 3});
  std::filesystem::create_directory(dir.file("out"));
  // The link has exactly the name that the run is going to write. Opening that name for writing
  // would follow the link and overwrite outside.png.
  std::filesystem::create_symlink(dir.file("outside.png"), dir.file("out/a_0.png"));
  auto r = run(ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  // The three checks belong together: the target is untouched, the link is gone, and a real image
  // stands in its place. Refusing to write would meet the first but not the others.
  EXPECT_EQ(ReadFile(dir.file("outside.png")), (Bytes{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("out/a_0.png")));
  EXPECT_EQ(decoded(ReadFile(dir.file("out/a_0.png"))).Width, 16);
}

TEST_F(Export, IdAndFormats) {
  // export finds the icon by its resource ID, save-icon by its index: ID 32512 is icon 4 of this
  // module. Both commands must write the same .ico.
  auto ico = run("--format ico --id 32512 " + ShellWord(kPe + "icons64.dll"));
  ASSERT_EQ(ico.code, 0) << ico.out;
  auto saved = RunCommand(Cli() + " save-icon 4 " + ShellWord(dir.file("icon.ico")) + " " +
                          ShellWord(kPe + "icons64.dll"));
  ASSERT_EQ(saved.code, 0) << saved.out;
  EXPECT_EQ(ReadFile(dir.file("out/icons64_32512.ico")), ReadFile(dir.file("icon.ico")));

  // ID 2 is icon 3, and image 0 is its image. The colour is quoted because the shell would take a
  // word that begins with # as a comment.
  auto bmp = run("--format bmp --colour '#102030' --id 2 " + ShellWord(kPe + "icons64.dll"));
  ASSERT_EQ(bmp.code, 0) << bmp.out;
  auto image = RunCommand(Cli() + " save-image 3 0 " + ShellWord(dir.file("i.bmp")) +
                          " --colour '#102030' " + ShellWord(kPe + "icons64.dll"));
  ASSERT_EQ(image.code, 0) << image.out;
  EXPECT_EQ(ReadFile(dir.file("out/icons64_2.bmp")), ReadFile(dir.file("i.bmp")));
  // All three are refused as wrong options with code 2: a size together with the .ico format, a
  // format that is not known, and a size of zero.
  EXPECT_EQ(run("--format ico --size 48 " + ShellWord(kPe + "icons64.dll")).code, 2);
  EXPECT_EQ(run("--format gif " + ShellWord(kPe + "icons64.dll")).code, 2);
  EXPECT_EQ(run("--size 0 " + ShellWord(kPe + "icons64.dll")).code, 2);
}

TEST_F(Export, FoldersAreWalkedWithR) {
  // Five files on three levels: two hold icons, and the module without icons, the text and the
  // two-byte file do not. The last three must be counted but must not fail the run.
  const std::filesystem::path tree = dir.path() / "tree";
  std::filesystem::create_directories(tree / "sub" / "deeper");
  std::filesystem::copy_file(kPe + "icons64.dll", tree / "sub" / "icons64.dll");
  std::filesystem::copy_file(kPe + "noicons64.dll", tree / "noicons64.dll");
  WriteFile(tree / "sub" / "deeper" / "a.ico", MakeIco({DibEntry(16, 16, 4)}));
  WriteFile(tree / "notes.txt", Bytes{'h', 'i', '\n'});
  WriteFile(tree / "tiny", Bytes{0, 0}); // too short for any header
  // A folder without -r is an error of the run, code 1, and the message names the option that
  // would read it. The exact file list further down also shows that this run left nothing behind.
  auto no = run(ShellWord(tree.string()));
  EXPECT_EQ(no.code, 1);
  EXPECT_NE(no.out.find(tree.string() + ": is a folder; -r reads the files under it"),
            std::string::npos)
      << no.out;
  auto r = run("-r --json " + ShellWord(tree.string()));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(
      filesIn(dir.file("out")),
      (std::vector<std::string>{"a_0.png", "icons64_1.png", "icons64_2.png", "icons64_32512.png",
                                "icons64_MAINICON.png", "icons64_SECOND ICON.png"}));
  // "files" counts only those that gave icons, so 2 and 3 make up the five files of the tree. The
  // 6 icons are five from the module and one from a.ico.
  EXPECT_NE(r.out.find("\"summary\":{\"files\":2,\"icons\":6,\"written\":6,\"withoutIcons\":3,"
                       "\"failed\":0}"),
            std::string::npos)
      << r.out;
  // SECOND ICON is icon 1 of its module but has index 2 here. The walk reaches sub/deeper/a.ico
  // first, that icon takes 0, and the count goes on from there.
  EXPECT_NE(r.out.find("\"file\":\"" + (tree / "sub" / "icons64.dll").string() +
                       "\",\"index\":2,\"resource\":{\"name\":\"SECOND ICON\",\"language\":0},"
                       "\"width\":32,\"height\":32,\"depth\":1,\"format\":\"png\"}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("6 files written for 6 icons of 2 files; 3 files without icons\n"),
            std::string::npos)
      << r.out;
}

TEST_F(Export, StandardOutputTakesExactlyOneFile) {
  // StdoutTo sends standard output to the file, which keeps the image bytes apart from the
  // messages. The image must equal the one written to a folder, byte for byte.
  auto one = RunCommand(StdoutTo(Cli() + " export -o - --id 2 " + ShellWord(kPe + "icons64.dll"),
                                 dir.file("one.png")));
  ASSERT_EQ(one.code, 0) << one.out;
  auto file = run("--id 2 " + ShellWord(kPe + "icons64.dll"));
  ASSERT_EQ(file.code, 0) << file.out;
  EXPECT_EQ(ReadFile(dir.file("one.png")), ReadFile(dir.file("out/icons64_2.png")));
  // Without --id the module gives five files. The number has to be known before any output begins,
  // so many.png stays empty rather than holding the first image.
  auto many = RunCommand(
      StdoutTo(Cli() + " export -o - " + ShellWord(kPe + "icons64.dll"), dir.file("many.png")));
  EXPECT_EQ(many.code, 1);
  EXPECT_NE(
      many.out.find("tessellon-cli: -: standard output takes exactly one file, and 5 resulted"),
      std::string::npos)
      << many.out;
  EXPECT_TRUE(ReadFile(dir.file("many.png")).empty());
}

TEST_F(Export, AnIdThatNamesNoIconIsAnError) {
  auto none = run("--id 999 " + ShellWord(kPe + "icons64.dll"));
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.out.find("tessellon-cli: " + kPe +
                          "icons64.dll: no icon of the file has the "
                          "resource ID 999"),
            std::string::npos)
      << none.out;
  // The output folder itself must not appear: a run with nothing to write leaves no empty folder
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
  auto toStdout = RunCommand(StdoutTo(
      Cli() + " export -o - --id 999 " + ShellWord(kPe + "icons64.dll"), dir.file("none.png")));
  EXPECT_EQ(toStdout.code, 1);
  EXPECT_NE(toStdout.out.find("resource ID 999"), std::string::npos) << toStdout.out;
}

TEST_F(Export, FilesThatCannotBeReadStopTheRunUnlessKeepGoing) {
  // The missing file comes first on purpose. Stopping at it means that the module after it is
  // never exported, so no output folder exists.
  const std::string files =
      ShellWord(dir.file("missing.dll")) + " " + ShellWord(kPe + "icons64.dll");
  auto stop = run(files);
  EXPECT_EQ(stop.code, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
  auto on = run("--keep-going " + files);
  // With --keep-going the module's five icons are written, but the code stays 1, so a script still
  // learns that something failed. The file that could not be read is left out of "of 1 file" and
  // counted separately.
  EXPECT_EQ(on.code, 1);
  EXPECT_EQ(filesIn(dir.file("out")).size(), 5u);
  EXPECT_NE(on.out.find("5 files written for 5 icons of 1 file; 1 file could not be read\n"),
            std::string::npos)
      << on.out;
}

TEST_F(Export, AnImageThatCannotBeDrawnIsNamedAndTheOthersAreWritten) {
  // Bytes(80, 9) in parentheses is 80 bytes of the value 9; braces would give two bytes. That is
  // neither a PNG signature nor a usable bitmap header, though the directory entry looks normal.
  WriteFile(dir.file("bad.ico"), MakeIco({{32, 32, 0, 0, 1, 32, Bytes(80, 9)}}));
  WriteFile(dir.file("good.ico"), MakeIco({DibEntry(16, 16, 4)}));
  auto r = run(ShellWord(dir.file("bad.ico")) + " " + ShellWord(dir.file("good.ico")));
  // There is no --keep-going here, and the second file is still written. An image that cannot be
  // drawn does not end the run as an unreadable file does; it only sets the code to 1.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("tessellon-cli: " + dir.file("bad.ico") +
                       ": icon 0, image 0: Icon image is not valid\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"good_0.png"});
}

TEST_F(Export, HelpersWriteWhatOneProcessorWrites) {
  // Many icons over several files, names that come again, an image that
  // cannot be drawn, a file that cannot be read, modules and other files
  // without icons and a folder among them: on one processor (no helpers)
  // and on all, the same files, lines and messages, into one folder, into
  // folders the names make and into an icon theme.
  const std::filesystem::path tree = dir.path() / "tree";
  std::filesystem::create_directories(tree / "sub");
  // The files are named f0 to f8 and then f0b to f2b, with number 7 in the subfolder. Each has
  // three images of 48 pixels among its six, so names made from {width} alone collide within a
  // file and across files.
  for (int f = 0; f < 12; ++f) {
    std::vector<IcoImage> images;
    // Odd k gives bitmaps of 24, 40 and 56 pixels, even k gives PNGs. As k stays below 40, f * 40
    // + k is different for each PNG, so an image written under another one's name would change the
    // bytes compared.
    for (int k = 0; k < 6; ++k)
      images.push_back(k % 2 ? DibEntry(16 + 8 * k, 16 + 8 * k, 32, static_cast<std::uint8_t>(f))
                             : pngEntry(48, 0xFF000000u | static_cast<std::uint32_t>(f * 40 + k)));
    if (f == 4)
      images.push_back({32, 32, 0, 0, 1, 32, Bytes(80, 9)});
    WriteFile(tree / (f == 7 ? "sub" : ".") /
                  ("f" + std::to_string(f % 9) + (f < 9 ? ".ico" : "b.ico")),
              MakeIco(images));
  }
  // A module of many icons, enough for its conversion to be spread.
  PeSpec many;
  // Each icon needs two resources: the image under id, and a group under 100 + id whose entry
  // names the image by that same id. The cast is needed because the sum of the two is an int.
  for (std::uint16_t id = 1; id <= 40; ++id) {
    const Bytes image = MakeDibImage(32, 32, 32, static_cast<std::uint8_t>(id));
    many.resources.push_back({TResName(RT_ICON), TResName(id), 0, image});
    many.resources.push_back({TResName(RT_GROUP_ICON),
                              TResName(static_cast<std::uint16_t>(100 + id)), 0,
                              MakeGroup({{32, 32, static_cast<std::uint32_t>(image.size()), id}})});
  }
  WriteFile(tree / "many.dll", BuildPe(many).bytes);
  PeSpec version;
  // This module has a resource section but no icon group, a different way of having no icons from
  // a plain text file.
  version.resources = {{TResName(RT_VERSION), TResName(1), 0, Bytes(64, 0)}};
  WriteFile(tree / "version.dll", BuildPe(version).bytes);
  std::filesystem::copy_file(kPe + "icons64.dll", tree / "icons64.dll");
  std::filesystem::copy_file(kPe + "noicons64.dll", tree / "sub" / "noicons64.dll");
  // The file begins with the letters of a module and ends after four bytes, before a whole header.
  // The run is given --keep-going so that an unreadable file does not end it early.
  WriteFile(tree / "cut.dll", Bytes{'M', 'Z', 0, 0});
  WriteFile(tree / "notes.txt", Bytes{'h', 'i'});
  for (const std::string how :
       {"--size all --name '{width}'", "--size 32,16 --name '{file}/{id}_{width}'", "--format ico",
        "--theme"}) {
    // --theme takes the destination as its value and stands in place of -o. It is therefore left
    // out of args and added by into().
    const bool theme = how == "--theme";
    const std::string args =
        "--keep-going -r " + (theme ? "" : how) + " " + ShellWord(tree.string());
    // Empties the destination before returning the option for it, so that each round compares only
    // its own files. The spaces around the result are needed because the callers join it to the
    // rest of the command.
    const auto into = [&](const std::string &name) {
      std::filesystem::remove_all(dir.file(name));
      return (theme ? " --theme " : " -o ") + ShellWord(dir.file(name)) + " ";
    };
    // taskset is a Linux tool that binds the process to processor 0, and it must be installed for
    // this test. The second run may use every processor the test itself may use.
    auto alone = RunCommand("taskset -c 0 " + Cli() + " export" + into("one") + args);
    auto all = RunCommand(Cli() + " export" + into("all") + args);
    const std::vector<std::string> written = filesUnder(dir.file("one"));
    // Two empty results would also be equal. This makes sure that there is enough output for the
    // comparison to mean something.
    ASSERT_GT(written.size(), 20u) << how << "\n" << alone.out;
    // The codes are compared with each other and not with 0, since the tree holds input that is
    // bound to fail.
    EXPECT_EQ(alone.code, all.code) << how;
    EXPECT_EQ(filesUnder(dir.file("all")), written) << how;
    for (const std::string &name : written)
      EXPECT_EQ(ReadFile(dir.file("all/" + name)), ReadFile(dir.file("one/" + name))) << name;
    std::string relisted = alone.out;
    // The printed paths contain the destination, so "one" is turned into "all" before the texts
    // are compared. The search starts at the front each time and still ends, because the new path
    // does not contain the old one. Comparing whole texts also pins the order of the lines.
    for (std::size_t at; (at = relisted.find(dir.file("one"))) != std::string::npos;)
      relisted.replace(at, dir.file("one").size(), dir.file("all"));
    EXPECT_EQ(all.out, relisted) << how;
    EXPECT_NE(all.out.find("files without icons"), std::string::npos) << how << "\n" << all.out;
  }
}

// --- create -------------------------------------------------------------------

TEST(Create, PngFilesBecomeOneIconInTheOrderGiven) {
  TempDir dir;
  // The 16-pixel image is half transparent, alpha 0x80, so that the way through a bitmap further
  // down also has to keep the alpha.
  const Bytes p16 = solidPng(16, 16, 0x80FF0000), p48 = solidPng(48, 48, 0xFF00FF00),
              p256 = solidPng(256, 256, 0xFF0000FF);
  WriteFile(dir.file("16.png"), p16);
  WriteFile(dir.file("48.png"), p48);
  WriteFile(dir.file("256.png"), p256);
  auto r = RunCommand(Cli() + " create " + ShellWord(dir.file("new.ico")) + " " +
                      ShellWord(dir.file("48.png")) + " " + ShellWord(dir.file("16.png")) + " " +
                      ShellWord(dir.file("256.png")));
  ASSERT_EQ(r.code, 0) << r.out;
  // The entries stand in the order of the command line, 48, 16, 256, and are not sorted. A
  // directory entry has one byte for each side, so 256 is stored as 0. The PNG data goes in
  // unchanged.
  EXPECT_EQ(
      ReadFile(dir.file("new.ico")),
      MakeIco({{48, 48, 0, 0, 1, 32, p48}, {16, 16, 0, 0, 1, 32, p16}, {0, 0, 0, 0, 1, 32, p256}}));

  // --bmp: bitmaps under 256 pixels; the 256-pixel image stays PNG.
  auto bmp = RunCommand(StdoutTo(Cli() + " create --bmp - " + ShellWord(dir.file("16.png")) + " " +
                                     ShellWord(dir.file("256.png")),
                                 dir.file("old.ico")));
  ASSERT_EQ(bmp.code, 0) << bmp.out;
  auto list = RunCommand(Cli() + " list --json " + ShellWord(dir.file("old.ico")));
  ASSERT_EQ(list.code, 0) << list.out;
  // 1128 bytes are a header of 40, 16 x 16 pixels of 4 bytes, which is 1024, and a mask of 16 rows
  // of 4 bytes, which is 64.
  EXPECT_NE(list.out.find("{\"width\":16,\"height\":16,\"colorCount\":0,\"planes\":1,\"bitCount\":"
                          "32,\"bytesInRes\":1128,\"pixelWidth\":16,\"pixelHeight\":16,"
                          "\"bitDepth\":32,\"format\":\"bmp\"}"),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("\"format\":\"png\""), std::string::npos) << list.out;
  // Through the bitmap the pixels come back as they were.
  auto back = RunCommand(Cli() + " save-image 0 0 " + ShellWord(dir.file("back.png")) + " " +
                         ShellWord(dir.file("old.ico")));
  ASSERT_EQ(back.code, 0) << back.out;
  // Pixels are compared rather than bytes, since this PNG was encoded anew from the bitmap and
  // need not be the same file.
  EXPECT_EQ(decoded(ReadFile(dir.file("back.png"))).Pixels, decoded(p16).Pixels);
}

TEST(Create, RefusesWhatIsNoPngAndWritesNothing) {
  TempDir dir;
  WriteFile(dir.file("a.png"), solidPng(16, 16, 0xFF000000));
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  // The good PNG comes first and the wrong file second, so an output written while the inputs are
  // still being read would be left behind and found below.
  auto r = RunCommand(Cli() + " create " + ShellWord(dir.file("new.ico")) + " " +
                      ShellWord(dir.file("a.png")) + " " + ShellWord(dir.file("a.ico")));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(dir.file("a.ico") + ": not a PNG image this program can read"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.ico")));
  // The input is fine here and only the output name is wrong: create makes icons, and the message
  // points to the command that writes single images. Leaving out the PNG files altogether is a
  // wrong command line, code 2.
  auto png = RunCommand(Cli() + " create " + ShellWord(dir.file("new.png")) + " " +
                        ShellWord(dir.file("a.png")));
  EXPECT_EQ(png.code, 1);
  EXPECT_NE(png.out.find("use save-image"), std::string::npos) << png.out;
  EXPECT_EQ(RunCommand(Cli() + " create " + ShellWord(dir.file("new.ico"))).code, 2);
}

// --- several sizes, icon themes, folders in names ------------------------------

TEST_F(Export, SeveralSizesAtOnceEachByTheRuleOfOne) {
  WriteFile(dir.file("a.ico"), MakeIco({pngEntry(16, 0xFF000001), pngEntry(48, 0xFF000002, 8),
                                        pngEntry(48, 0xFF000003), pngEntry(96, 0xFF000004)}));
  auto r = run("--size 16,32,48,256,32 " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  // One file per size, a size given twice once, named by {width}.
  EXPECT_EQ(filesIn(dir.file("out")),
            (std::vector<std::string>{"a_0_16.png", "a_0_256.png", "a_0_32.png", "a_0_48.png"}));
  struct Case {
    const char *file;
    int side;
    std::uint32_t colour;
  };
  // 16 is there as it is; 32 is shrunk from the deeper 48, not grown from the 16; 48 takes the
  // deeper of its two; 256 is grown from the 96.
  for (const Case &c : {Case{"a_0_16.png", 16, 0xFF000001}, Case{"a_0_32.png", 32, 0xFF000003},
                        Case{"a_0_48.png", 48, 0xFF000003}, Case{"a_0_256.png", 256, 0xFF000004}}) {
    const TBitmapData b = decoded(ReadFile(dir.file(std::string("out/") + c.file)));
    EXPECT_EQ(b.Width, c.side) << c.file;
    EXPECT_EQ(b.Pixels.front(), c.colour) << c.file;
  }
  // The same as each size on its own.
  auto alone = RunCommand(Cli() + " export -o " + ShellWord(dir.file("alone")) +
                          " --size 32 --name x " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(alone.code, 0) << alone.out;
  // The template x changes only the name. Equal bytes show that a size in a list is made from the
  // icon's own image and not from the result for another size.
  EXPECT_EQ(ReadFile(dir.file("alone/x.png")), ReadFile(dir.file("out/a_0_32.png")));
}

TEST_F(Export, SizesAreOneOptionWithAList) {
  WriteFile(dir.file("a.ico"), MakeIco({pngEntry(16, 0xFF000001)}));
  struct Case {
    std::string args, message;
  };
  // message is only a part of the text expected. In the first case the advice has to contain the
  // user's own values, joined into the list that would be accepted.
  const Case cases[] = {
      {"--size 48 --size 256",
       "--size is given twice; several sizes go in one list: --size 48,256"},
      {"--size 16 --size 32 --size 48", "--size is given 3 times"},
      {"--size 16,,32", "sizes in pixels separated by commas"},
      {"--size 16,all", "--size all stands alone"},
      {"--size 16,2000", "--size takes sizes of 1 to 1024 pixels, not 2000"},
      {"--size 32,0", "not 0"},
      {"--size ,", "separated by commas"},
  };
  for (const Case &c : cases) {
    auto r = run(c.args + " " + ShellWord(dir.file("a.ico")));
    EXPECT_EQ(r.code, 2) << c.args;
    // rfind with position 0 can match only at the very start, so the message must begin with the
    // option's name and nothing may be printed before it.
    EXPECT_EQ(r.out.rfind("tessellon-cli: --size ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // A wrong list has to be found before any work is done, even where some of its sizes are good.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << c.args;
  }
}

TEST_F(Export, IconThemesForLaunchers) {
  // Sizes of the theme it has (the deeper of two 32s), none it does not
  // (20, and the 48 x 47 that is not square), each as a PNG of its own.
  WriteFile(
      dir.file("Game.ico"),
      MakeIco({pngEntry(16, 0xFF000001), pngEntry(32, 0xFF000002, 8), pngEntry(32, 0xFF000003),
               pngEntry(20, 0xFF000004), SolidPngEntry(48, 47, 0xFF000005), DibEntry(48, 48, 4)}));
  const std::string theme = dir.file("icons");
  auto r = RunCommand(Cli() + " export --theme " + ShellWord(theme) + " " +
                      ShellWord(dir.file("Game.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<std::string> files;
  for (const auto &e : std::filesystem::recursive_directory_iterator(theme))
    if (e.is_regular_file())
      files.push_back(std::filesystem::relative(e.path(), theme).string());
  std::sort(files.begin(), files.end());
  // The 48 comes from the 4-bit bitmap. The image of 48 x 47 is deeper but not square, so depth
  // never comes into the choice.
  EXPECT_EQ(files,
            (std::vector<std::string>{"hicolor/16x16/apps/Game.png", "hicolor/32x32/apps/Game.png",
                                      "hicolor/48x48/apps/Game.png"}));
  auto themeFile = [&](int side, const std::string &name) {
    const std::string s = std::to_string(side);
    return decoded(ReadFile(theme + "/hicolor/" + s + "x" + s + "/apps/" + name + ".png"));
  };
  EXPECT_EQ(themeFile(32, "Game").Pixels.front(), 0xFF000003u);
  EXPECT_EQ(themeFile(48, "Game").Width, 48);
  EXPECT_NE(r.out.find(theme + "/hicolor/16x16/apps/Game.png\n"), std::string::npos) << r.out;

  // Sizes asked for, scaled where the icon lacks them; a name with folders.
  auto sized = RunCommand(Cli() + " export --theme " + ShellWord(theme) +
                          " --size 24,64 --name 'vendor/game' " + ShellWord(dir.file("Game.ico")));
  ASSERT_EQ(sized.code, 0) << sized.out;
  EXPECT_EQ(themeFile(24, "vendor/game").Width, 24);
  EXPECT_EQ(themeFile(64, "vendor/game").Width, 64);

  // An icon of none of the sizes: the largest size it reaches, or 16.
  WriteFile(dir.file("odd.ico"), MakeIco({pngEntry(40, 0xFF000006)}));
  WriteFile(dir.file("tiny.ico"), MakeIco({pngEntry(10, 0xFF000007)}));
  auto odd = RunCommand(Cli() + " export --theme " + ShellWord(theme) + " " +
                        ShellWord(dir.file("odd.ico")) + " " + ShellWord(dir.file("tiny.ico")));
  ASSERT_EQ(odd.code, 0) << odd.out;
  // The 40-pixel icon reaches 32 and is shrunk to it. The 10-pixel icon reaches no size at all and
  // is grown to 16, so that each icon still gives a file.
  EXPECT_EQ(themeFile(32, "odd").Pixels.front(), 0xFF000006u);
  EXPECT_EQ(themeFile(16, "tiny").Width, 16);
}

TEST_F(Export, AThemeTakesTheApplicationIconUnlessToldOtherwise) {
  const std::string theme = dir.file("icons");
  // Lists the theme and then removes it, so each run below is judged on its own files. It throws
  // if the run before it made no theme.
  auto tree = [&] {
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(theme))
      if (e.is_regular_file())
        files.push_back(std::filesystem::relative(e.path(), theme).string());
    std::sort(files.begin(), files.end());
    std::filesystem::remove_all(theme);
    return files;
  };
  const std::string dll = ShellWord(kPe + "icons64.dll");
  // The first icon, as thumbnail shows it: MAINICON, of one 24-pixel image.
  ASSERT_EQ(RunCommand(Cli() + " export --theme " + ShellWord(theme) + " " + dll).code, 0);
  // With the application icon alone, the file name serves as the name. Choosing with --id or
  // --all-icons adds the ID, which keeps several icons of one module apart.
  EXPECT_EQ(tree(), (std::vector<std::string>{"hicolor/24x24/apps/icons64.png"}));
  ASSERT_EQ(RunCommand(Cli() + " export --theme " + ShellWord(theme) + " --id 2 " + dll).code, 0);
  EXPECT_EQ(tree(), (std::vector<std::string>{"hicolor/48x48/apps/icons64_2.png"}));
  auto all = RunCommand(Cli() + " export --theme " + ShellWord(theme) + " --all-icons " + dll);
  ASSERT_EQ(all.code, 0) << all.out;
  EXPECT_EQ(tree(),
            (std::vector<std::string>{
                "hicolor/16x16/apps/icons64_1.png", "hicolor/16x16/apps/icons64_32512.png",
                "hicolor/16x16/apps/icons64_SECOND ICON.png",
                "hicolor/24x24/apps/icons64_MAINICON.png", "hicolor/256x256/apps/icons64_32512.png",
                "hicolor/32x32/apps/icons64_1.png", "hicolor/32x32/apps/icons64_32512.png",
                "hicolor/32x32/apps/icons64_SECOND ICON.png", "hicolor/48x48/apps/icons64_2.png"}));
  // Each of these contradicts a theme, which is a tree of PNG files in folders by size, or, for
  // --all-icons, lacks the theme that it applies to. All are wrong options, code 2.
  for (const std::string &wrong :
       std::vector<std::string>{"--theme " + ShellWord(theme) + " --format bmp", "--theme -",
                                "--theme " + ShellWord(theme) + " -o " + ShellWord(dir.file("out")),
                                "--all-icons", "--theme " + ShellWord(theme) + " --size all",
                                "--theme " + ShellWord(theme) + " --cursors"}) {
    auto r = RunCommand(Cli() + " export " + wrong + " " + dll);
    EXPECT_EQ(r.code, 2) << wrong << "\n" << r.out;
  }
  // The last call of tree() removed the folder, so finding it here would mean that one of the
  // refused runs had created it.
  EXPECT_FALSE(std::filesystem::exists(theme));
}

TEST_F(Export, FoldersInNamesStayInsideAndAreNeverReachedThroughALink) {
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  struct Case {
    std::string name, file; // the file under out/
  };
  // Each ".." becomes an underscore, so the path cannot climb out. A leading slash, empty parts
  // and "." are dropped, and a name that ends in a slash gets an underscore as its file name.
  const Case cases[] = {
      {"sub/dir/{file}", "sub/dir/a.png"},
      {"../../{file}", "_/_/a.png"},
      {"/abs//./{file}", "abs/a.png"},
      {"{file}/", "a/_.png"},
  };
  // "sub" exists before the first case, which shows that a real folder already there is used and
  // that only links are refused.
  std::filesystem::create_directories(dir.file("out/sub"));
  for (const Case &c : cases) {
    auto r = run("--name " + ShellWord(c.name) + " " + ShellWord(dir.file("a.ico")));
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("out/" + c.file))) << c.name;
    EXPECT_NE(r.out.find(dir.file("out/" + c.file) + "\n"), std::string::npos) << r.out;
  }
  // Folders alike but for letter case are one, made by the first, and the
  // names in it kept apart, for file systems that ignore case.
  std::filesystem::create_directory(dir.file("in"));
  WriteFile(dir.file("in/Game.ico"), MakeIco({DibEntry(16, 16, 4)}));
  WriteFile(dir.file("in/game.ico"), MakeIco({DibEntry(16, 16, 4)}));
  // The two inputs differ only in case, so the test needs a file system that tells them apart.
  // Game comes first and gives the folder its name; the second file goes into the same folder and
  // gets " (2)".
  auto cased = run("--name '{file}/x' " + ShellWord(dir.file("in/Game.ico")) + " " +
                   ShellWord(dir.file("in/game.ico")));
  ASSERT_EQ(cased.code, 0) << cased.out;
  EXPECT_EQ(filesIn(dir.file("out/Game")), (std::vector<std::string>{"x (2).png", "x.png"}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/game")));
  // A link in the way, to a folder outside: refused, nothing written there.
  std::filesystem::create_directory(dir.file("outside"));
  std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("out/link"));
  // out/link is a real link to a folder beside out. The template contains no "..", so cleaning the
  // name cannot catch this, and the refusal has to come when the file is created.
  auto link = run("--name 'link/{file}' " + ShellWord(dir.file("a.ico")));
  EXPECT_EQ(link.code, 1);
  EXPECT_NE(link.out.find("tessellon-cli: " + dir.file("out/link/a.png") +
                          ": Cannot create file: Not a directory."),
            std::string::npos)
      << link.out;
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("outside")));
  // The same for a theme whose folders are links.
  std::filesystem::create_directory(dir.file("theme"));
  // Here hicolor, a folder that the program names itself, is the link. The check must therefore
  // cover each folder on the way and not only those that come from a template.
  std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("theme/hicolor"));
  auto theme = RunCommand(Cli() + " export --theme " + ShellWord(dir.file("theme")) + " " +
                          ShellWord(dir.file("a.ico")));
  EXPECT_EQ(theme.code, 1) << theme.out;
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("outside")));
}

TEST_F(Export, APngImageIsCheckedWholeBeforeItIsPassedOn) {
  // An image whose IHDR CRC is damaged, and one whose text chunk is:
  // refused as the bitmap and scaled paths refuse what does not decode.
  const Bytes good = SolidPngEntry(16, 16, 0xFF000001).data;
  Bytes ihdr = good;
  // The signature takes 8 bytes, the chunk's length and type 8 more, and the IHDR data 13, so the
  // index is 29, inside the four CRC bytes. The image data itself stays intact.
  ihdr[8 + 8 + 13] ^= 0xFF; // the last byte of IHDR's CRC
  // The last 12 bytes are the IEND chunk: length, type and CRC of 4 bytes each and no data. It is
  // cut off so that the text chunk can go before it, and a new IEND is added after.
  Bytes text(good.begin(), good.end() - 12);
  AppendPngChunk(text, "tEXt", Bytes{'k', 0, 'v'}, true);
  AppendPngChunk(text, "IEND", {});
  for (const Bytes &png : {ihdr, text}) {
    WriteFile(dir.file("p.ico"), MakeIco({{16, 16, 0, 0, 1, 32, png}}));
    // Both ways hand a stored PNG on without scaling it, so neither would notice the damage merely
    // by having to decode the pixels for its own work.
    for (const std::string size : {"largest", "all"}) {
      std::filesystem::remove_all(dir.file("out"));
      auto r = run("--size " + size + " " + ShellWord(dir.file("p.ico")));
      EXPECT_EQ(r.code, 1) << size << ": " << r.out;
      EXPECT_NE(r.out.find("tessellon-cli: " + dir.file("p.ico") +
                           ": icon 0, image 0: Icon image is not valid"),
                std::string::npos)
          << r.out;
      // The run may or may not have made the folder before it refused the image; what counts is
      // that no file is in it.
      EXPECT_TRUE(!std::filesystem::exists(dir.file("out")) ||
                  std::filesystem::is_empty(dir.file("out")));
    }
    auto image = RunCommand(Cli() + " save-image 0 0 " + ShellWord(dir.file("i.png")) + " " +
                            ShellWord(dir.file("p.ico")));
    EXPECT_EQ(image.code, 1) << image.out;
    EXPECT_EQ(image.out, "tessellon-cli: " + dir.file("p.ico") +
                             ": icon 0, image 0: Icon image is not valid.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("i.png")));
  }
  // The whole one still passes as it is.
  WriteFile(dir.file("p.ico"), MakeIco({{16, 16, 0, 0, 1, 32, good}}));
  ASSERT_EQ(run(ShellWord(dir.file("p.ico"))).code, 0);
  EXPECT_EQ(ReadFile(dir.file("out/p_0.png")), good);
}

TEST_F(Export, NamesFromFilesAtTheEdges) {
  // {file} of a dot-file without extension keeps its dot; DEL in a name is
  // cleaned as other control characters are, and shown escaped.
  std::filesystem::create_directory(dir.file("in"));
  struct Case {
    std::string source, written, shown;
  };
  // Only the last extension is removed, so archive.tar.ico keeps ".tar". The literal with the DEL
  // is split in two because a hex escape takes in every hex digit after it, and b is one.
  const Case cases[] = {
      {".hidden", ".hidden_0.png", ".hidden_0.png"},
      {".hidden.ico", ".hidden_0.png", ".hidden_0 (2).png"},
      {"archive.tar.ico", "archive.tar_0.png", "archive.tar_0.png"},
      {"a\x7F"
       "b.ico",
       "a_b_0.png", "a_b_0.png"},
  };
  for (const Case &c : cases) {
    WriteFile(dir.file("in/" + c.source), MakeIco({DibEntry(16, 16, 4)}));
    std::filesystem::remove_all(dir.file("out"));
    auto r = run(ShellWord(dir.file("in/" + c.source)));
    ASSERT_EQ(r.code, 0) << c.source << ": " << r.out;
    EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{c.written}) << c.source;
  }
  auto list = RunCommand(Cli() + " list " +
                         ShellWord(dir.file("in/a\x7F"
                                            "b.ico")));
  ASSERT_EQ(list.code, 0) << list.out;
  // export replaces the DEL in a file name, while list only shows it, as an escape, so that no raw
  // control character reaches the terminal. The name is listed in capitals.
  EXPECT_EQ(list.out.rfind("0\tA\\u007fB_0\t1\t", 0), 0u) << list.out;
}

TEST_F(Export, TheLargestResourceNumberIsAnId) {
  // 65535 is the largest resource number; 65536 can only be a name, and no
  // icon has it.
  PeSpec spec;
  const Bytes png = SolidPngEntry(32, 32, 0xFF000001).data;
  // The group has the number under test and the image inside it has 1, so --id must be looking at
  // groups and not at images.
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, png},
                    {TResName(RT_GROUP_ICON), TResName(65535), 0,
                     MakeGroup({{32, 32, static_cast<std::uint32_t>(png.size()), 1}})}};
  WriteFile(dir.file("m.dll"), BuildPe(spec).bytes);
  auto r = run("--id 65535 " + ShellWord(dir.file("m.dll")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"m_65535.png"});
  auto icon = RunCommand(Cli() + " save-icon --id 65535 " + ShellWord(dir.file("m.ico")) + " " +
                         ShellWord(dir.file("m.dll")));
  ASSERT_EQ(icon.code, 0) << icon.out;
  // 65536 does not fit in 16 bits and would become 0 if cut. It has to be treated as an icon that
  // was not found, code 1, with the number shown in full and not as a wrong option.
  auto past = run("--id 65536 " + ShellWord(dir.file("m.dll")));
  EXPECT_EQ(past.code, 1);
  EXPECT_NE(past.out.find("no icon of the file has the resource ID 65536"), std::string::npos)
      << past.out;
}

TEST(Create, OddSizesAreKeptWithAWarning) {
  TempDir dir;
  struct Case {
    int w, h;
    bool warned;
  };
  // 256 x 257 and 48 x 32 are not square, and 512 x 512 is square but too large. 256 x 256 lies
  // exactly on the limit and must pass without a word.
  const Case cases[] = {
      {256, 257, true}, {512, 512, true}, {48, 32, true}, {256, 256, false}, {48, 48, false}};
  for (const Case &c : cases) {
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
    const Bytes png = solidPng(c.w, c.h, 0xFF102030);
    WriteFile(dir.file(name + ".png"), png);
    auto r = RunCommand(Cli() + " create " + ShellWord(dir.file(name + ".ico")) + " " +
                        ShellWord(dir.file(name + ".png")));
    ASSERT_EQ(r.code, 0) << name << ": " << r.out;
    // The whole output is compared, so the sizes without a warning must print nothing at all. A
    // warning leaves the code at 0 and the icon is still written.
    EXPECT_EQ(r.out, c.warned ? "tessellon-cli: " + dir.file(name + ".png") + ": the image is " +
                                    std::to_string(c.w) + " x " + std::to_string(c.h) +
                                    " pixels; icon readers expect square images of 256 pixels "
                                    "at most\n"
                              : "")
        << name;
    // Kept as given.
    EXPECT_EQ(ReadFile(dir.file(name + ".ico")),
              MakeIco({{static_cast<std::uint8_t>(c.w < 256 ? c.w : 0),
                        static_cast<std::uint8_t>(c.h < 256 ? c.h : 0), 0, 0, 1, 32, png}}))
        << name;
  }
  // Uses the 512-pixel PNG that the loop above left in the folder, which is known to cause a
  // warning. With -q that warning must disappear while the code stays 0.
  auto quiet = RunCommand(Cli() + " create -q " + ShellWord(dir.file("q.ico")) + " " +
                          ShellWord(dir.file("512x512.png")));
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.out, "");
}
