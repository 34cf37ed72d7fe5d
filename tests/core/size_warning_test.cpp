// Images that readers of icons may refuse or distort (not square, or over
// 256 pixels) are kept as they are, with a warning: create's and Ins's.
#include <gtest/gtest.h>

#include "library/imagefromfile.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

TEST(SizeWarning, ForImagesNotSquareOrOver256Pixels) {
  struct Case {
    int w, h;
    const char *warning;
  };
  const Case cases[] = {
      {16, 16, ""},
      {256, 256, ""},
      {256, 257,
       "the image is 256 x 257 pixels; icon readers expect square images of 256 pixels "
       "at most"},
      {257, 257,
       "the image is 257 x 257 pixels; icon readers expect square images of 256 pixels "
       "at most"},
      {48, 32,
       "the image is 48 x 32 pixels; icon readers expect square images of 256 pixels "
       "at most"},
  };
  TempDir dir;
  for (const Case &c : cases) {
    const Bytes png = MakePngImage(c.w, c.h);
    WriteFile(dir.file("p.png"), png);
    std::string warning = "unset";
    const auto image = LoadImageFromFile(dir.file("p.png"), &warning);
    ASSERT_TRUE(image) << c.w;
    EXPECT_EQ(UnusualSizeWarning(*image), c.warning) << c.w << " x " << c.h;
    // Ins says the same and keeps the image as it is.
    EXPECT_EQ(warning, c.warning) << c.w << " x " << c.h;
    EXPECT_EQ(image->Data, png);
  }
  // Whatever the image came from: the one an .ico file shows at 32 pixels.
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(40, 20, 8)}));
  std::string warning;
  ASSERT_TRUE(LoadImageFromFile(dir.file("a.ico"), &warning));
  EXPECT_EQ(warning,
            "the image is 40 x 20 pixels; icon readers expect square images of 256 pixels at most");
}
