// save-image: one image as .bmp, .png or a one-image .ico.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/render_fixtures.h"
#include "imaging/pngcodec.h"
#include "io/bytereader.h"

using namespace tn::test;

namespace {

// Runs save-image as a command line and checks its exit code, its printed text and the file it
// leaves. The fixture puts one two-image icon file, a.ico, in a temporary directory, and run()
// appends that path to the arguments, so a test gives just the icon index, image index, output and
// options. Saved files are read back and compared with bytes from the fixture builders or with
// values at known offsets. Tests that need other content overwrite a.ico or write a second file.
class SaveImage : public ::testing::Test {
protected:
  // Column 0 has its own colour and the mask marks row 0 and column 3, so swapped axes or an
  // upside-down image would show. The 4 x 4 image sits at index 1, behind a 16 x 16 one.
  void SetUp() override {
    image = MakeDib24(
        4, 4, [](int x, int) { return x == 0 ? 0x102030u : 0x405060u; },
        [](int x, int y) { return x == 3 || y == 0; });
    ico = MakeIco({DibEntry(16, 16, 4), {4, 4, 0, 0, 1, 24, image}});
    WriteFile(dir.file("a.ico"), ico);
  }
  // args goes in unquoted, so callers quote paths with ShellWord and colours by hand: a bare #
  // would start a shell comment.
  RunResult run(const std::string &args) {
    return RunCommand(Cli() + " save-image " + args + " " + ShellWord(dir.file("a.ico")));
  }
  TempDir dir;
  Bytes image;
  Bytes ico;
};

TEST_F(SaveImage, BitmapTakesTheButtonFaceColourByDefault) {
  auto r = run("0 1 " + ShellWord(dir.file("o.bmp")));
  ASSERT_EQ(r.code, 0) << r.out;
  Bytes bmp = ReadFile(dir.file("o.bmp"));
  // 54 is the 14-byte file header plus the 40-byte info header. A row of 4 * 3 = 12 bytes needs no
  // padding.
  ASSERT_EQ(bmp.size(), 54u + 5 * 12);
  tn::ByteReader b(bmp);
  ASSERT_EQ(b.i32(18), 4);
  ASSERT_EQ(b.i32(22), 5); // one row more
  ASSERT_EQ(b.u16(28), 24);
  // Bottom-up: the first stored row is the extra one, all #F0F0F0.
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(bmp[54 + 3 * x], 0xF0);
  // Row 1 of the icon (stored fourth from the bottom): column 0 is its own
  // colour, column 3 transparent.
  const std::size_t row1 = 54 + 3 * 12;
  // Bytes are stored blue, green, red, so 0x102030 reads 30 20 10. Offset 9 is column 3.
  EXPECT_EQ(bmp[row1 + 0], 0x30);
  EXPECT_EQ(bmp[row1 + 1], 0x20);
  EXPECT_EQ(bmp[row1 + 2], 0x10);
  EXPECT_EQ(bmp[row1 + 9], 0xF0);
}

TEST_F(SaveImage, BitmapTakesTheChosenColour) {
  auto r = run("0 1 " + ShellWord(dir.file("o.bmp")) + " --colour '#A1B2C3'");
  ASSERT_EQ(r.code, 0) << r.out;
  Bytes bmp = ReadFile(dir.file("o.bmp"));
  ASSERT_EQ(bmp.size(), 54u + 5 * 12);
  EXPECT_EQ(bmp[54], 0xC3);
  EXPECT_EQ(bmp[55], 0xB2);
  EXPECT_EQ(bmp[56], 0xA1);
}

TEST_F(SaveImage, PngAndIcoOutputs) {
  ASSERT_EQ(run("0 1 " + ShellWord(dir.file("o.PNG"))).code, 0);
  tn::TBitmapData png;
  ASSERT_TRUE(tn::DecodePng(ReadFile(dir.file("o.PNG")), 256, png));
  EXPECT_EQ(png.Width, 4);
  ASSERT_EQ(png.Pixels.size(), 4u * 4);
  // Index 4 is row 1 * width 4 + column 0.
  EXPECT_EQ(png.Pixels[4], 0xFF102030u); // (0, 1)
  EXPECT_EQ(png.Pixels[0], 0u);          // row 0 is transparent

  ASSERT_EQ(run("0 1 " + ShellWord(dir.file("o.Ico"))).code, 0);
  EXPECT_EQ(ReadFile(dir.file("o.Ico")), MakeIco({{4, 4, 0, 0, 1, 24, image}}));
}

TEST_F(SaveImage, OtherExtensionsAreRefusedUnlessAFormatIsGiven) {
  // "i48.icon" begins like .ico, so matching a mere prefix of the extension would let it through.
  for (const char *out : {"i48.jpg", "i48.icon", "i48"}) {
    auto r = run(std::string("0 1 ") + ShellWord(dir.file(out)));
    EXPECT_EQ(r.code, 1) << out;
    EXPECT_NE(r.out.find("tessellon-cli: " + dir.file(out) +
                         ": save-image writes .png, .bmp or "
                         ".ico files"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file(out)));
  }
  // An explicit --format outranks the extension, and the name is kept as given.
  ASSERT_EQ(run("0 1 " + ShellWord(dir.file("i48.jpg")) + " --format ico").code, 0);
  EXPECT_EQ(ReadFile(dir.file("i48.jpg")), MakeIco({{4, 4, 0, 0, 1, 24, image}}));
}

TEST_F(SaveImage, StandardOutputTakesTheFormatGiven) {
  // Built without run() because the whole command is redirected. Any stray text on standard output
  // would spoil the byte comparison below.
  auto r = RunCommand(StdoutTo(Cli() + " save-image 0 1 - " + ShellWord(dir.file("a.ico")) +
                                   " --format bmp --colour '#A1B2C3'",
                               dir.file("out.bmp")));
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_EQ(run("0 1 " + ShellWord(dir.file("file.bmp")) + " --colour '#A1B2C3'").code, 0);
  EXPECT_EQ(ReadFile(dir.file("out.bmp")), ReadFile(dir.file("file.bmp")));
  auto missing = run("0 1 -");
  EXPECT_EQ(missing.code, 2) << missing.out;
  EXPECT_NE(missing.out.find("standard output needs --format"), std::string::npos) << missing.out;
}

TEST_F(SaveImage, PngImagesAreWrittenAsHeld) {
  const Bytes png = MakePngImage(20, 20);
  WriteFile(dir.file("p.ico"), MakeIco({{20, 20, 0, 0, 1, 32, png}}));
  auto r = RunCommand(Cli() + " save-image 0 0 " + ShellWord(dir.file("p.png")) + " " +
                      ShellWord(dir.file("p.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir.file("p.png")), png);
}

TEST_F(SaveImage, ErrorsWriteNothing) {
  struct Case {
    std::string args;
    int code;
    const char *text;
  };
  // Code 1 is for well-formed arguments that name something the file lacks, code 2 for malformed
  // ones. Indices start at 0, so image 2 is the first one past the end.
  const Case cases[] = {
      {"0 2 OUT.bmp", 1, "Image 2 does not exist; icon 0 holds 2 images."},
      {"1 0 OUT.bmp", 1, "Icon 1 does not exist"},
      {"0 1 OUT.bmp --colour red", 2, "--colour must be #RRGGBB"},
      {"0 1 OUT.bmp --colour '#12345'", 2, "--colour must be #RRGGBB"},
      {"x 1 OUT.bmp", 2, "ICON must be a number"},
  };
  for (const auto &c : cases) {
    std::string args = c.args;
    // Swaps only the three letters, leaving .bmp to join the quoted path as one shell word.
    args.replace(args.find("OUT"), 3, ShellWord(dir.file("out")));
    auto r = run(args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp"))) << c.args;
  }
}

TEST_F(SaveImage, UndecodableImageFailsWithoutAFile) {
  // Eighty bytes of 9 give a header size of 0x09090909, which no header kind has. Both .bmp and
  // .png need decoded pixels, so both must fail.
  WriteFile(dir.file("a.ico"), MakeIco({{32, 32, 0, 0, 1, 32, Bytes(80, 9)}}));
  for (const char *out : {"o.bmp", "o.png"}) {
    auto r = run(std::string("0 0 ") + ShellWord(dir.file(out)));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("Icon image is not valid."), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file(out)));
  }
  // The .ico keeps the image's bytes all the same: they are the user's. (The
  // size fields are what the icon model reads from the bytes: both sides of
  // 0x09090909 and its half are far over 256, held as 0.)
  auto r = run("0 0 " + ShellWord(dir.file("o.ico")));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir.file("o.ico")), MakeIco({{0, 0, 0, 0, 1, 32, Bytes(80, 9)}}));
}

} // namespace
