/*
 * Checks the named icon list, the detection of module files, the icon count taken from raw bytes,
 * and the guards around loading and saving a library. The list tests rely on position and name
 * only, so they use blank images. The file tests write small hand-made files and look at what was
 * recognised or left untouched. Files that do not fit are reported by a false or zero result, or
 * are passed over, whereas a bad index or an impossible save raises an exception.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "library/iconlibrary.h"
#include "modules/shell.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// The images hold no bytes; only their number can tell one icon from another.
std::unique_ptr<TAdvancedIcon> iconWith(int images) {
  auto icon = std::make_unique<TAdvancedIcon>();
  for (int i = 0; i < images; ++i)
    icon->Images().Add(std::make_unique<TIconImage>());
  return icon;
}

} // namespace

TEST(IconList, AutomaticNamesUseTheCountBeforeAdding) {
  TIconList list;
  list.AddIcon("a", iconWith(0));
  list.AddIcon("b", iconWith(0));
  list.AddIcon("", iconWith(0));
  list.AddIcon("", iconWith(0));
  list.AddIcon("named", nullptr); // a null icon changes nothing
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Strings(2), "Icon 3");
  EXPECT_EQ(list.Strings(3), "Icon 4");
  // The automatic name is not compared with names already there.
  list.Delete(0);
  // Three icons remain, so the new name is again "Icon 4". Two icons now share it, at 2 and 3, and
  // the lookup returns the first.
  list.AddIcon("", iconWith(0));
  EXPECT_EQ(list.Strings(3), "Icon 4");
  EXPECT_EQ(list.IndexOf("icon 4"), 2);
}

TEST(IconList, LookupIgnoresCaseAndKeepsDuplicates) {
  TIconList list;
  list.AddIcon("Shell32_0", iconWith(1));
  list.AddIcon("SHELL32_0", iconWith(2));
  EXPECT_EQ(list.IndexOf("shell32_0"), 0);
  EXPECT_TRUE(list.Contains("sHeLl32_0"));
  EXPECT_EQ(list.IndexOf("shell32_1"), -1);
  list.Delete(0);
  EXPECT_TRUE(list.Contains("shell32_0")); // the duplicate is still there
  list.Delete(0);
  EXPECT_FALSE(list.Contains("shell32_0"));
}

TEST(IconList, DeleteOutsideTheListRaisesTheIndexError) {
  TIconList list;
  list.AddIcon("a", iconWith(1));
  // The two indexes lie just outside a list of one, on either side.
  for (int index : {-1, 1}) {
    try {
      list.Delete(index);
      FAIL() << index;
    } catch (const EListError &e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  EXPECT_EQ(list.Count(), 1);
}

TEST(IsModuleFile, Signatures) {
  struct Case {
    const char *what;
    Bytes bytes;
    bool module, is32;
  };
  // Builds a 64-byte DOS header whose field at 0x3C gives the signature's position. The file ends
  // right after the two signature bytes, so 0x80 gives 130 bytes.
  auto mz = [](std::uint32_t at, const char *sig) {
    Bytes b(0x40, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, at);
    if (b.size() < at + 2)
      b.resize(at + 2, 0);
    b[at] = static_cast<std::uint8_t>(sig[0]);
    b[at + 1] = static_cast<std::uint8_t>(sig[1]);
    return b;
  };
  // The signature really is at 0x10080, but the lower 16 bits lead to 0x80, where there are only
  // zeros.
  Bytes peFar = mz(0x10080, "PE"); // the header offset's upper half is ignored
  const Case cases[] = {
      {"PE", mz(0x80, "PE"), true, true},
      {"NE", mz(0x80, "NE"), true, false},
      {"LE", mz(0x80, "LE"), false, false},
      {"plain DOS program", Bytes{'M', 'Z', 0, 0}, false, false},
      {"header beyond 64 KiB", peFar, false, false},
      {"too short for the signature", Bytes{'M'}, false, false},
      {"icon file", MakeIco({DibEntry(16, 16, 4)}), false, false},
  };
  TempDir dir;
  for (const auto &c : cases) {
    WriteFile(dir.file("f"), c.bytes);
    bool is32 = false;
    EXPECT_EQ(IsModuleFile(dir.file("f"), is32), c.module) << c.what;
    EXPECT_EQ(is32, c.is32) << c.what;
  }
}

TEST(ShellIconCount, IcoHeaderAndOtherFiles) {
  // Two images in one .ico file are sizes of a single icon, so the count is 1.
  EXPECT_EQ(ExtractIconCountFromBytes(MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 4)})), 1u);
  Bytes none = MakeIco({});
  EXPECT_EQ(ExtractIconCountFromBytes(none), 0u);
  Bytes cursor = MakeIco({DibEntry(16, 16, 4)});
  put16(cursor, 2, 2);
  EXPECT_EQ(ExtractIconCountFromBytes(cursor), 0u);
  EXPECT_EQ(ExtractIconCountFromBytes(Bytes{'h', 'e', 'l', 'l', 'o'}), 0u);
  EXPECT_EQ(ExtractIconCount("/nonexistent"), 0u);
}

TEST(IconLibrary, IcoAndUnknownFilesLeaveTheSetUnchanged) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  WriteFile(dir.file("dos.exe"), Bytes{'M', 'Z', 1, 2, 3});
  TIconLibrary lib;
  lib.Icons().AddIcon("keep", iconWith(1));
  lib.LoadFromFile(dir.file("a.ico"));
  lib.LoadFromFile(dir.file("dos.exe"));
  EXPECT_EQ(lib.Icons().Count(), 1);
  // A file that was passed over must not become the library's file name either.
  EXPECT_EQ(lib.FileName(), "");
}

TEST(IconLibrary, SaveLimitsAreCheckedBeforeWriting) {
  TempDir dir;
  WriteFile(dir.file("old.icl"), Bytes{9, 9});
  TIconLibrary lib;
  try {
    lib.SaveToFile(dir.file("old.icl"));
    FAIL();
  } catch (const EICLReadError &e) {
    EXPECT_STREQ(e.what(), "Unable to write Iconlibrary with no icons");
  }
  // One more than the limit of 32767. Icons without images will do, since the check is on the
  // number of icons.
  for (int i = 0; i < 32768; ++i)
    lib.Icons().AddIcon("", iconWith(0));
  try {
    lib.SaveToFile(dir.file("old.icl"));
    FAIL();
  } catch (const EICLReadError &e) {
    EXPECT_STREQ(e.what(), "Iconlibraries with more than 32767 are not possible");
  }
  // Read after both failed saves, so neither may have opened the old file for writing.
  EXPECT_EQ(ReadFile(dir.file("old.icl")), (Bytes{9, 9}));
}
