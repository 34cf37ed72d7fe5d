#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "library/commandline.h"
#include "library/filenames.h"
#include "library/workspace.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

std::unique_ptr<TAdvancedIcon> iconOf(std::vector<std::pair<int, int>> images) {
  auto icon = std::make_unique<TAdvancedIcon>();
  for (auto [w, bits] : images) {
    auto im = std::make_unique<TIconImage>();
    im->Width = static_cast<std::uint8_t>(w);
    im->Height = static_cast<std::uint8_t>(w);
    im->BitCount = static_cast<std::uint16_t>(bits);
    im->BytesInRes = static_cast<std::uint32_t>(w * 10 + bits);
    icon->Images().Add(std::move(im));
  }
  return icon;
}

} // namespace

TEST(Workspace, BaseNames) {
  const std::pair<const char *, const char *> cases[] = {
      {"/usr/share/shell32.dll", "SHELL32"},
      {"my.icons.dll", "MY.ICONS"},
      {"/a/.icons", ""},
      {"/a/b/noext", "NOEXT"},
      {"Ärger-x.ico", "ÄRGER-X"},
      {"dir.d/file", "FILE"},
  };
  for (auto [in, want] : cases)
    EXPECT_EQ(IconBaseName(in), want) << in;
}

TEST(Workspace, ChangeFileExt) {
  EXPECT_EQ(ChangeFileExt("lib", ".icl"), "lib.icl");
  EXPECT_EQ(ChangeFileExt("lib.ico", ".icl"), "lib.icl");
  EXPECT_EQ(ChangeFileExt("/a.b/lib", ".icl"), "/a.b/lib.icl");
  EXPECT_EQ(ChangeFileExt("/x/lib.dat", ".icl"), "/x/lib.icl");
}

TEST(Workspace, SummarizeIcon) {
  struct Case {
    std::vector<std::pair<int, int>> images;
    int index, size;
  };
  const Case cases[] = {
      {{{16, 8}, {32, 8}}, 1, 168 + 328},
      {{{32, 32}, {16, 32}}, 0, 352 + 192},
      {{{32, 4}, {16, 8}, {48, 32}}, 1, 324 + 168 + 512},
      {{{48, 8}, {48, 32}}, -1, 488 + 512},
      {{}, -1, 0},
      {{{0, 8}, {32, 8}}, 1, 8 + 328}, // 256 pixels is held as 0, chosen only by depth
      {{{32, 8}, {0, 32}}, 1, 328 + 32},
  };
  for (const auto &c : cases) {
    int index = 7, size = 7;
    SummarizeIcon(*iconOf(c.images), index, size);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(size, c.size);
  }
}

TEST(Workspace, CommandLineRejoining) {
  std::set<std::string> files = {"C:/My Icons/a.ico", "b.dll", "c.ico"};
  auto isFile = [&](const std::string &n) { return files.count(n) != 0; };
  using V = std::vector<std::string>;
  EXPECT_EQ(RejoinCommandLine({"C:/My", "Icons/a.ico", "b.dll"}, isFile),
            (V{"C:/My Icons/a.ico", "b.dll"}));
  EXPECT_EQ(RejoinCommandLine({"C:/My Icons/a.ico"}, isFile), (V{"C:/My Icons/a.ico"}));
  EXPECT_EQ(RejoinCommandLine({"no", "such", "words"}, isFile), V{});
  EXPECT_EQ(RejoinCommandLine({"x", "c.ico"}, isFile), V{}); // "x c.ico" never names a file
  EXPECT_EQ(RejoinCommandLine({"c.ico", "junk"}, isFile), V{"c.ico"});
}

TEST(Workspace, CommandLineLoadsTheNameItFound) {
  // Blanks at the ends belong to file names here: the name that passed the
  // test is the one loaded, not a trimmed one naming another file or none.
  TempDir dir;
  const std::string padded = dir.file(" lead and trail .ico ");
  WriteFile(padded, MakeIco({DibEntry(16, 16, 4)}));
  auto found = RejoinCommandLine({padded}, IsExistingFile);
  ASSERT_EQ(found, std::vector<std::string>{padded});
  TWorkspace ws;
  ws.LoadFile(found[0]);
  EXPECT_EQ(ws.WorkSet().Icons().Count(), 1);
}

TEST(Workspace, LoadFileNamesIconsAfterTheFile) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  WriteFile(dir.file(".icons"), MakeIco({DibEntry(16, 16, 4)}));
  WriteFile(dir.file("empty.ico"), MakeIco({}));
  WriteFile(dir.file("text.txt"), Bytes{'h', 'i', ' ', 't', 'h', 'e', 'r', 'e'});
  TWorkspace ws;
  ws.WorkSet().Icons().AddIcon("a_0", iconOf({{16, 4}}));
  ws.LoadFile(dir.file("a.ico"));  // A_0 is taken (case ignored): automatic name
  ws.LoadFile(dir.file(".icons")); // empty base name
  ws.LoadFile(dir.file("empty.ico"));
  ws.LoadFile(dir.file("text.txt"));
  const TIconList &set = ws.WorkSet().Icons();
  ASSERT_EQ(set.Count(), 3);
  EXPECT_EQ(set.Strings(1), "Icon 2");
  EXPECT_EQ(set.Strings(2), "_0");
  EXPECT_FALSE(ws.Modified());
  EXPECT_THROW(ws.LoadFile(dir.file("missing.ico")), EFOpenError);
}

TEST(Workspace, ModuleIconsAreNamedAfterTheFileAndAgainAutomatically) {
  TempDir dir;
  {
    TIconLibrary lib;
    for (int i = 0; i < 10; ++i)
      lib.Icons().AddIcon("n" + std::to_string(i), iconOf({{16 + i, 4}}));
    for (int i = 0; i < 10; ++i)
      lib.Icons().Objects(i)->Images().Get(0)->Data = MakeDibImage(16, 16, 4);
    lib.SaveToFile(dir.file("my.tools.icl"));
  }
  TWorkspace ws;
  ws.LoadFile(dir.file("my.tools.icl"));
  // Added again, as Add library or icon does: every generated name is taken.
  ws.LoadFile(dir.file("my.tools.icl"));
  const TIconList &set = ws.WorkSet().Icons();
  ASSERT_EQ(set.Count(), 20);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(set.Strings(i), "MY.TOOLS_" + std::to_string(i));
    EXPECT_EQ(set.Strings(10 + i), "Icon " + std::to_string(11 + i));
    // Copies of the icons read, in the reader's order.
    EXPECT_EQ(set.Objects(i)->Images().Get(0)->BitCount, 4);
    EXPECT_EQ(set.Objects(10 + i)->Images().Count(), 1);
  }
  EXPECT_FALSE(ws.Modified());

  // Opening empties the workspace before the file is read.
  ws.SetModified(true);
  ws.ResetForOpen();
  ws.LoadFile(dir.file("my.tools.icl"));
  EXPECT_FALSE(ws.Modified());
  EXPECT_EQ(set.Count(), 10);
  EXPECT_EQ(set.Strings(9), "MY.TOOLS_9");

  // A library its reader refuses adds nothing.
  Bytes broken = ReadFile(dir.file("my.tools.icl"));
  put16(broken, 0x80 + 0x26, 0);
  WriteFile(dir.file("broken.icl"), broken);
  ws.LoadFile(dir.file("broken.icl"));
  EXPECT_EQ(set.Count(), 10);
}

TEST(Workspace, RowsFollowSetOrder) {
  TWorkspace ws;
  ws.WorkSet().Icons().AddIcon("x", iconOf({{32, 4}, {16, 8}, {48, 32}}));
  ws.WorkSet().Icons().AddIcon("y", iconOf({}));
  auto rows = ws.BuildRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].IconIndex, 0);
  EXPECT_EQ(rows[0].Name, "x");
  EXPECT_EQ(rows[0].ImageCount, 3);
  EXPECT_EQ(rows[0].ImageIndex, 1);
  EXPECT_EQ(rows[0].Size, 324 + 168 + 512);
  EXPECT_EQ(rows[1].ImageIndex, -1);
}

TEST(Workspace, SaveAllWithAndWithoutPrefix) {
  TempDir dir;
  Bytes ico = MakeIco({DibEntry(16, 16, 4)});
  WriteFile(dir.file("src.ico"), ico);
  TWorkspace ws;
  for (int i = 0; i < 12; ++i)
    ws.LoadFile(dir.file("src.ico"));
  ws.WorkSet().Icons().AddIcon("empty", iconOf({}));
  std::filesystem::create_directory(dir.path() / "out");
  std::vector<int> progress;
  SaveAllIcons(ws.WorkSet().Icons(), dir.file("out"), "x", [&](int i) { progress.push_back(i); });
  EXPECT_EQ(progress.size(), 13u);
  EXPECT_EQ(progress.back(), 12);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(ReadFile(dir.path() / "out" / ("x" + std::to_string(i) + ".ico")), ico) << i;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "x12.ico")); // no images, no file

  std::filesystem::create_directory(dir.path() / "byname");
  SaveAllIcons(ws.WorkSet().Icons(), dir.file("byname") + "/", "  \t", nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "byname" / "SRC_0.ico"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "byname" / "Icon 12.ico"));
}

TEST(Workspace, NamesFromFilesNeverLeaveTheFolder) {
  const std::pair<const char *, const char *> cases[] = {
      {"../evil", ".._evil"}, {"..", "_"},     {".", "_"},      {"", "_"},
      {"a/b", "a_b"},         {"a\\b", "a_b"}, {"x\ny", "x_y"}, {"/abs", "_abs"},
      {"ok name", "ok name"},
  };
  for (auto [in, want] : cases)
    EXPECT_EQ(SafeFileComponent(in), want) << in;

  TempDir dir;
  WriteFile(dir.file("src.ico"), MakeIco({DibEntry(16, 16, 4)}));
  TWorkspace ws;
  ws.LoadFile(dir.file("src.ico"));
  ws.WorkSet().Icons().SetString(0, "../../escape");
  std::filesystem::create_directory(dir.path() / "out");
  SaveAllIcons(ws.WorkSet().Icons(), dir.file("out"), "", nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / ".._.._escape.ico"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.ico"));
  // A prefix typed by the user is made safe the same way.
  SaveAllIcons(ws.WorkSet().Icons(), dir.file("out"), "../p", nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / ".._p0.ico"));
}
