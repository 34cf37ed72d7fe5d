#include <gtest/gtest.h>

#include "iconmodel/advancedicon.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

TEST(IcoFile, LoadsAndSavesBytesIdentically) {
  TempDir dir;
  Bytes ico = MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8, 3)});
  WriteFile(dir.file("a.ico"), ico);
  TAdvancedIcon icon;
  ASSERT_TRUE(icon.LoadFromFile(dir.file("a.ico")));
  ASSERT_EQ(icon.Images().Count(), 2);
  icon.SaveToFile(dir.file("b.ico"));
  EXPECT_EQ(ReadFile(dir.file("b.ico")), ico);
}
