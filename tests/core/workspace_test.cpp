/*
 * Builds icons and small files in a temporary folder, runs them through the workspace and its file
 * helpers, and compares names, image choices and written bytes with exact expectations. Loading
 * tests write a file, call LoadFile and read the workspace's icon list back; saving tests fill a
 * list, call SaveAllIcons and read the output folder back. Several tests keep references into the
 * icon list across edits, so they also rely on the list and its icons staying the same objects.
 * Many expected names depend on what was loaded or taken before them, which makes the order of
 * calls part of those tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "io/savefile.h"
#include "library/commandline.h"
#include "library/filenames.h"
#include "library/imagefromfile.h"
#include "library/saveall.h"
#include "library/workspace.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// Builds an icon from pairs of width and depth, with header fields only and no Data. It suits
// tests that read just those fields. Heights equal widths, and the cast to a byte turns a width of
// 256 into 0.
std::unique_ptr<TAdvancedIcon> iconOf(std::vector<std::pair<int, int>> images) {
  auto icon = std::make_unique<TAdvancedIcon>();
  for (auto [w, bits] : images) {
    auto im = std::make_unique<TIconImage>();
    im->Width = static_cast<std::uint8_t>(w);
    im->Height = static_cast<std::uint8_t>(w);
    im->BitCount = static_cast<std::uint16_t>(bits);
    // A made-up size that makes sums recognisable: 16 pixels at 8 bits gives 168, and 32 at 4 bits
    // gives 324.
    im->BytesInRes = static_cast<std::uint32_t>(w * 10 + bits);
    icon->Images().Add(std::move(im));
  }
  return icon;
}

// The same with real bitmap bytes, which copies read their size from.
std::unique_ptr<TAdvancedIcon> dibIconOf(std::vector<std::pair<int, int>> images,
                                         std::uint8_t seed = 1) {
  auto icon = std::make_unique<TAdvancedIcon>();
  for (auto [w, bits] : images) {
    auto im = std::make_unique<TIconImage>();
    im->Width = im->Height = static_cast<std::uint8_t>(w);
    im->Planes = 1;
    im->BitCount = static_cast<std::uint16_t>(bits);
    // The seed goes up with each image, so the first image of an icon gets the seed passed in and
    // the second gets one more. Later tests rebuild an expected image from that number.
    im->Data = MakeDibImage(w, w, bits, seed++);
    im->BytesInRes = static_cast<std::uint32_t>(im->Data.size());
    icon->Images().Add(std::move(im));
  }
  return icon;
}

} // namespace

// Only the last extension is dropped, and a dot in a folder name does not count. A name that
// starts with its only dot has an empty base. Upper-casing reaches beyond ASCII, as the Ä case
// shows.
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

// The extension is replaced when there is one and appended otherwise. In "/a.b/lib" the dot
// belongs to the folder, so nothing is cut there.
TEST(Workspace, ChangeFileExt) {
  EXPECT_EQ(ChangeFileExt("lib", ".icl"), "lib.icl");
  EXPECT_EQ(ChangeFileExt("lib.ico", ".icl"), "lib.icl");
  EXPECT_EQ(ChangeFileExt("/a.b/lib", ".icl"), "/a.b/lib.icl");
  EXPECT_EQ(ChangeFileExt("/x/lib.dat", ".icl"), "/x/lib.icl");
}

// The size is the sum over the icon's images, whichever one is picked. The expected indexes put
// depth before width: 16 pixels at 8 bits beats 32 at 4, while at equal depth 32 beats 16. Images
// of 48 pixels are passed over, which leaves -1 when there is nothing else.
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
    // Both start at a value that no case expects, so an output left unwritten fails, also for the
    // icon without images.
    int index = 7, size = 7;
    SummarizeIcon(*iconOf(c.images), index, size);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(size, c.size);
  }
}

// Words are joined with blanks until the result names a file, and then a new name starts. Words
// that never complete a name are dropped, and the search does not restart in the middle of them.
TEST(Workspace, CommandLineRejoining) {
  std::set<std::string> files = {"C:/My Icons/a.ico", "b.dll", "c.ico"};
  auto isFile = [&](const std::string &n) { return files.count(n) != 0; };
  using V = std::vector<std::string>;
  // "C:/My" is no file, "C:/My Icons/a.ico" is one, so it is taken and the joining starts afresh
  // at "b.dll".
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

// A loaded icon is named after the base name plus "_" and its number within the file. When that
// name is taken, it becomes "Icon " plus its one-based position in the set. Files without icons
// add nothing and raise no error, unlike a file that cannot be opened.
TEST(Workspace, LoadFileNamesIconsAfterTheFile) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  WriteFile(dir.file(".icons"), MakeIco({DibEntry(16, 16, 4)}));
  WriteFile(dir.file("empty.ico"), MakeIco({}));
  WriteFile(dir.file("text.txt"), Bytes{'h', 'i', ' ', 't', 'h', 'e', 'r', 'e'});
  TWorkspace ws;
  // Added straight to the set, this is position 0, so the icon from a.ico lands at position 1 and
  // is called "Icon 2".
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

// The first load yields MY.TOOLS_0 to MY.TOOLS_9. On the second load the set already holds ten
// icons, so the automatic names run from "Icon 11" to "Icon 20".
TEST(Workspace, ModuleIconsAreNamedAfterTheFileAndAgainAutomatically) {
  TempDir dir;
  {
    TIconLibrary lib;
    for (int i = 0; i < 10; ++i)
      lib.Icons().AddIcon("n" + std::to_string(i), iconOf({{16 + i, 4}}));
    // The images need real bitmap bytes before the library is written, since iconOf leaves Data
    // empty.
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
    ASSERT_EQ(set.Objects(i)->Images().Count(), 1);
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
  // Unlike opening a file that does not exist, this call returns normally, and the ten icons
  // loaded before stay.
  ws.LoadFile(dir.file("broken.icl"));
  EXPECT_EQ(set.Count(), 10);
}

// Row numbers follow positions in the set. The icon without images still gets a row, with -1 as
// its image index.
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

// Page edits are checked through two views: the set's icon and the scratch icon, which must hold
// equal but separate images. The icons come from dibIconOf because copying an image takes its size
// from its bytes.
TEST(Workspace, ImageEditsGoThroughTheScratchIconAndSetModified) {
  TWorkspace ws;
  ws.WorkSet().Icons().AddIcon("x", dibIconOf({{16, 4}, {32, 8}}));
  ws.WorkSet().Icons().AddIcon("y", dibIconOf({{48, 8}}));
  const TIconList &set = ws.WorkSet().Icons();
  ASSERT_EQ(set.Count(), 2);

  auto added = dibIconOf({{24, 32}}, 9)->Images().Extract(0);
  // Kept aside because the image itself is moved into AddPage on the next line.
  const Bytes addedBytes = added->Data;
  ws.AddPage(0, std::move(added));
  // This reference is used after every later edit of icon 0, so an edit has to change the icon's
  // image list in place.
  const TIconImageList &x = set.Objects(0)->Images();
  ASSERT_EQ(x.Count(), 3);
  EXPECT_EQ(x.Get(2)->Width, 24); // the new image comes last
  EXPECT_EQ(x.Get(2)->Data, addedBytes);
  // The set's icon took copies: the scratch icon keeps images of its own.
  const TIconImageList &scratch = ws.ScratchIcon().Images();
  ASSERT_EQ(scratch.Count(), 3);
  EXPECT_NE(scratch.Get(2), x.Get(2));
  EXPECT_TRUE(ws.Modified());

  ws.SetModified(false);
  // Removes the 16-pixel image; the 32 and 24 pixel ones keep their order and move up by one.
  ws.DeletePage(0, 0);
  ASSERT_EQ(x.Count(), 2);
  EXPECT_EQ(x.Get(0)->Width, 32);
  EXPECT_EQ(x.Get(1)->Width, 24);
  EXPECT_TRUE(ws.Modified());
  ws.DeletePage(0, 7); // past the images: nothing goes
  EXPECT_EQ(x.Count(), 2);

  // An icon whose last image goes stays in the set.
  ws.DeletePage(1, 0);
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.Objects(1)->Images().Count(), 0);
  EXPECT_EQ(ws.SummaryRow(1).Size, 0);
}

// DeletedIndex keeps the position of the last icon that was really deleted. A refused deletion
// leaves that position, the set and the modified flag as they were.
TEST(Workspace, DeletingIconsRemembersThePositionAndSetsModified) {
  TWorkspace ws;
  for (const char *name : {"a", "b", "c"})
    ws.WorkSet().Icons().AddIcon(name, iconOf({{16, 4}}));
  const TIconList &set = ws.WorkSet().Icons();
  ws.DeleteIcon(1);
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.Strings(1), "c"); // the icons after it move up
  EXPECT_EQ(ws.DeletedIndex(), 1);
  EXPECT_TRUE(ws.Modified());
  // A position outside the set changes nothing.
  ws.SetModified(false);
  // Two icons are left, so 2 is one past the end. An icon position out of range throws, whereas
  // DeletePage ignores an image position out of range.
  EXPECT_THROW(ws.DeleteIcon(2), EListError);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(ws.DeletedIndex(), 1);
  EXPECT_FALSE(ws.Modified());

  ws.DeleteAll();
  EXPECT_EQ(set.Count(), 0);
  EXPECT_TRUE(ws.Modified());
}

// Distance from 32 decides first: 24 is 8 away and 48 is 16 away, so the shallower 24 wins. With
// 24 and 40 both 8 away, depth decides. The 256-pixel image is 224 away and loses to 255 at 223;
// taking its stored 0 literally would make it only 32 away and let it win.
TEST(Workspace, AnIcoFileGivesTheImageNearestThirtyTwoThenTheDeepestThenTheFirst) {
  // Width and depth of each image in file order, and the image taken.
  struct Case {
    std::vector<std::pair<int, int>> images;
    std::size_t taken;
  };
  const Case cases[] = {
      {{{16, 8}, {48, 8}, {32, 8}}, 2},  // nearest
      {{{24, 8}, {48, 32}}, 0},          // nearer beats deeper
      {{{32, 4}, {32, 32}, {32, 8}}, 1}, // same size: the deepest
      {{{24, 4}, {40, 32}}, 1},          // as near: the deeper
      {{{40, 8}, {24, 8}}, 0},           // as near and as deep: the first
      {{{32, 8}, {32, 8}}, 0},
      {{{256, 32}, {255, 8}}, 1}, // 256 is held as 0 and is the farthest
      {{{48, 8}}, 0},
  };
  TempDir dir;
  for (const auto &c : cases) {
    std::vector<IcoImage> entries;
    // Every entry gets its own seed, so the comparison of Data can tell two images of the same
    // size and depth apart.
    std::uint8_t seed = 1;
    for (auto [w, bits] : c.images)
      entries.push_back(DibEntry(w, w, bits, seed++));
    WriteFile(dir.file("in.ico"), MakeIco(entries));
    auto image = LoadImageFromFile(dir.file("in.ico"));
    ASSERT_TRUE(image);
    ASSERT_LT(c.taken, entries.size());
    const IcoImage &want = entries[c.taken];
    EXPECT_EQ(image->Width, want.width) << c.taken;
    EXPECT_EQ(image->BitCount, want.bitCount) << c.taken;
    EXPECT_EQ(image->Data, want.data) << c.taken;
    EXPECT_EQ(image->BytesInRes, want.data.size());
  }
}

// With the 32-pixel image present, the second image of the first icon is returned, built with seed
// 2. Without it the first image is returned, built with seed 1. The second icon holds a 16-pixel
// image that must not be picked in either round.
TEST(Workspace, AModuleGivesItsFirstIconsRepresentativeImageOrElseItsFirst) {
  TempDir dir;
  for (bool small : {true, false}) {
    TIconLibrary lib;
    // Without the 32-pixel image no image is representative: the first stands.
    lib.Icons().AddIcon("first", dibIconOf({{48, 8}, {small ? 32 : 64, 4}}));
    lib.Icons().AddIcon("second", dibIconOf({{16, 8}}, 5));
    lib.SaveToFile(dir.file("m.icl"));
    auto image = LoadImageFromFile(dir.file("m.icl"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width, small ? 32 : 48);
    EXPECT_EQ(image->Data, small ? MakeDibImage(32, 32, 4, 2) : MakeDibImage(48, 48, 8, 1));
  }
}

// The file's bytes are kept unchanged as the image data. The byte-sized width and height hold 0
// from 256 pixels up, also for 450 by 313, so the real size has to come from ShownWidth and
// ShownHeight.
TEST(Workspace, APngFileIsOneImageKeptAsPng) {
  TempDir dir;
  struct Case {
    int w, h;
    std::uint8_t width, height;
  };
  for (const Case &c : {Case{48, 48, 48, 48}, Case{256, 256, 0, 0}, Case{450, 313, 0, 0}}) {
    const Bytes png = MakePngImage(c.w, c.h);
    // The signature decides, not the name.
    WriteFile(dir.file("picture.dat"), png);
    auto image = LoadImageFromFile(dir.file("picture.dat"));
    ASSERT_TRUE(image) << c.w;
    EXPECT_EQ(image->Data, png);
    EXPECT_EQ(image->BytesInRes, png.size());
    EXPECT_EQ(image->Width, c.width);
    EXPECT_EQ(image->Height, c.height);
    EXPECT_EQ(image->BitCount, 32);
    EXPECT_EQ(image->Planes, 1);
    EXPECT_EQ(image->ShownWidth(), c.w);
    EXPECT_EQ(image->ShownHeight(), c.h);
  }
  // A PNG that does not decode is no image, not an empty one.
  Bytes cut = MakePngImage(16, 16);
  cut.resize(cut.size() / 2);
  WriteFile(dir.file("cut.png"), cut);
  try {
    LoadImageFromFile(dir.file("cut.png"));
    FAIL() << "no error";
  } catch (const std::exception &e) {
    EXPECT_EQ(std::string(e.what()), "File " + dir.file("cut.png") + " contains no icon image");
  }
}

// With a prefix, files are numbered by position in the list; without one, they take the icon
// names. Loading the same file twelve times gives SRC_0 and then "Icon 2" to "Icon 12".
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
  // Progress is reported once per icon, including the one without images, so thirteen calls end
  // with index 12 although twelve files are written.
  SaveAllIcons(ws.WorkSet().Icons(), dir.file("out"), "x", [&](int i) { progress.push_back(i); });
  ASSERT_EQ(progress.size(), 13u);
  EXPECT_EQ(progress.back(), 12);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(ReadFile(dir.path() / "out" / ("x" + std::to_string(i) + ".ico")), ico) << i;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "x12.ico")); // no images, no file

  std::filesystem::create_directory(dir.path() / "byname");
  // A prefix of nothing but blanks counts as none, a closing slash on the folder is accepted, and
  // the progress callback may be null.
  SaveAllIcons(ws.WorkSet().Icons(), dir.file("byname") + "/", "  \t", nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "byname" / "SRC_0.ico"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "byname" / "Icon 12.ico"));
}

// Separators and line breaks become "_", while dots inside a longer name stay. Names that are
// empty or only "." or ".." become a single "_".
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
  // The name is changed in the set after loading, so cleaning has to happen when the icon is
  // saved.
  ws.WorkSet().Icons().SetString(0, "../../escape");
  std::filesystem::create_directory(dir.path() / "out");
  SaveAllIcons(ws.WorkSet().Icons(), dir.file("out"), "", nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / ".._.._escape.ico"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.ico"));
  // A prefix typed by the user is made safe the same way.
  SaveAllIcons(ws.WorkSet().Icons(), dir.file("out"), "../p", nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / ".._p0.ico"));
}

// The table is one continuous run on a single object: each expected name depends on the names
// taken above it, so rows cannot be reordered on their own.
TEST(Workspace, FolderNamesKeepApartWhatCleansUpAlikeAndCutWhatIsTooLong) {
  // The limit counts bytes with the extension included, which leaves 16 for the name. With " (2)"
  // added, 12 bytes of the name remain.
  TFolderNames names(".ico", 20);
  const std::pair<const char *, const char *> cases[] = {
      {"X\\Y_0", "X_Y_0.ico"},
      {"X_Y_0", "X_Y_0 (2).ico"}, // cleans up as the first: kept apart
      {"X\\Y_0", "X_Y_0.ico"},    // the same name again: the later icon wins
      {"x_y_0", "x_y_0 (3).ico"}, // apart from both, on any file system
      {"X_Y_0 (2)", "X_Y_0 (2) (2).ico"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop.ico"},
      {"abcdefghijklmnopQRS", "abcdefghijkl (2).ico"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.ico"},
      {"", "_.ico"},
      {"..", "_ (2).ico"},
  };
  for (auto [in, want] : cases)
    EXPECT_EQ(names.Take(in), want) << in;
}

// Take returns the same file for a name it has seen, while TakeUnique hands out a new file at
// every call, even for the same name. Both draw on the same record of used names.
TEST(Workspace, FolderNamesTakenUniqueNeverShareAFile) {
  TFolderNames names(".png", 255);
  EXPECT_EQ(names.TakeUnique("a_16x16_8"), "a_16x16_8.png");
  EXPECT_EQ(names.TakeUnique("a_16x16_8"), "a_16x16_8 (2).png");
  EXPECT_EQ(names.Take("a_16x16_8"), "a_16x16_8.png") << "Take still gives the first";
  EXPECT_EQ(names.TakeUnique("a\\16x16\\8"), "a_16x16_8 (3).png");
}

TEST(Workspace, FolderNamesCountOnWhereTheCutChangesWithTheNumbersDigits) {
  // 12 bytes: " (2).ico" leaves 4 of the name, " (10).ico" 3.
  TFolderNames names(".ico", 12);
  // Takes number 3 in advance, so the series below has to jump from "abcd (2)" to "abcd (4)".
  EXPECT_EQ(names.Take("abcd (3)"), "abcd (3).ico");
  const char *want[] = {"abcdefgh.ico", "abcd (2).ico", "abcd (4).ico", "abcd (5).ico",
                        "abcd (6).ico", "abcd (7).ico", "abcd (8).ico", "abcd (9).ico",
                        "abc (10).ico", "abc (11).ico"};
  for (const char *file : want)
    EXPECT_EQ(names.TakeUnique("abcdefgh"), file);
  // Another name that folds and cuts alike goes on from there.
  EXPECT_EQ(names.Take("ABCDEFGH"), "ABC (12).ico");
  EXPECT_EQ(names.Take("abcd"), "abcd.ico");
  // "abcd" with 2 to 9 is used up, and so is "abc" with 10 to 12 when case is ignored, which makes
  // 13 the first free number.
  EXPECT_EQ(names.TakeUnique("abcd"), "abc (13).ico");
}

// Seven icons end up in six files: only the two named "keep" share one. Names that merely clean up
// alike or get cut alike stay apart.
TEST(Workspace, SaveAllWritesEveryIconWhoseNameCleansUpAlikeOrIsTooLong) {
  TempDir dir;
  TIconList icons;
  const std::string longName(300, 'n');
  const char *names[] = {"X\\Y_0", "X_Y_0", "keep", "keep"};
  std::uint8_t seed = 1;
  for (const char *name : names)
    icons.AddIcon(name, dibIconOf({{16, 4}}, seed++));
  icons.AddIcon(longName, dibIconOf({{16, 4}}, seed++));
  // Cut to 251 bytes this equals the name before it, so it is cut further to 247 to make room for
  // " (2).ico" within 255 bytes.
  icons.AddIcon(longName + "b", dibIconOf({{16, 4}}, seed++));
  icons.AddIcon(std::string(252, 'm'), dibIconOf({{16, 4}}, seed++)); // 256 with .ico
  std::filesystem::create_directory(dir.path() / "out");
  SaveAllIcons(icons, dir.file("out"), "", nullptr);
  std::set<std::string> files;
  for (const auto &e : std::filesystem::directory_iterator(dir.path() / "out"))
    files.insert(e.path().filename().string());
  const std::string n251(251, 'n');
  EXPECT_EQ(files, (std::set<std::string>{"X_Y_0.ico", "X_Y_0 (2).ico", "keep.ico", n251 + ".ico",
                                          std::string(247, 'n') + " (2).ico",
                                          std::string(251, 'm') + ".ico"}));
  auto icoOf = [&](int i) {
    TMemorySink s;
    icons.Objects(i)->SaveToStream(s);
    return s.Bytes();
  };
  EXPECT_EQ(ReadFile(dir.path() / "out" / "X_Y_0.ico"), icoOf(0));
  EXPECT_EQ(ReadFile(dir.path() / "out" / "X_Y_0 (2).ico"), icoOf(1));
  EXPECT_EQ(ReadFile(dir.path() / "out" / "keep.ico"), icoOf(3)); // the later icon wins
  EXPECT_EQ(ReadFile(dir.path() / "out" / (n251 + ".ico")), icoOf(4));
}

// The output must take the place of the link. Writing through the link would overwrite the three
// bytes of the file it points to.
TEST(Workspace, SaveAllReplacesALinkUnderAnOutputNameAndLeavesItsTarget) {
  TempDir dir;
  TIconList icons;
  icons.AddIcon("A_0", dibIconOf({{16, 4}}));
  std::filesystem::create_directory(dir.path() / "out");
  WriteFile(dir.file("precious"), Bytes{1, 2, 3});
  std::filesystem::create_symlink(dir.path() / "precious", dir.path() / "out" / "A_0.ico");
  SaveAllIcons(icons, dir.file("out"), "", nullptr);
  EXPECT_EQ(ReadFile(dir.file("precious")), (Bytes{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "out" / "A_0.ico"));
  TMemorySink s;
  icons.Objects(0)->SaveToStream(s);
  EXPECT_EQ(ReadFile(dir.path() / "out" / "A_0.ico"), s.Bytes());
}

TEST(Workspace, SaveAllOverAnEarlierRunReplacesEveryFileAlsoWhenALaterOneFails) {
  // Replacements are flushed in batches; a failure later in the run still
  // leaves every icon before it in place, new, and the ones after it as
  // they were. Unnamed temporaries and named ones alike.
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    // This setting outlives a single call and applies to the whole program, so it is put back
    // after both rounds.
    SetUnnamedFilesAllowed(unnamed);
    TempDir dir;
    TIconList icons;
    for (int i = 0; i < 150; ++i)
      icons.AddIcon("i" + std::to_string(i), dibIconOf({{16, 4}}, static_cast<std::uint8_t>(i)));
    std::filesystem::create_directory(dir.path() / "out");
    for (int i = 0; i < 150; ++i)
      WriteFile(dir.path() / "out" / ("i" + std::to_string(i) + ".ico"), Bytes{7});
    // A folder under the output name of icon 140 makes exactly that replacement fail, with 140
    // icons before it and 9 after it.
    std::filesystem::remove(dir.path() / "out" / "i140.ico");
    std::filesystem::create_directory(dir.path() / "out" / "i140.ico");
    try {
      SaveAllIcons(icons, dir.file("out"), "", nullptr);
      ADD_FAILURE();
    } catch (const EFCreateError &e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot create file " + dir.file("out") + "/i140.ico: Is a directory");
    }
    for (int i = 0; i < 150; ++i) {
      if (i == 140)
        continue;
      TMemorySink s;
      icons.Objects(i)->SaveToStream(s);
      const Bytes want = i < 140 ? s.Bytes() : Bytes{7};
      EXPECT_EQ(ReadFile(dir.path() / "out" / ("i" + std::to_string(i) + ".ico")), want) << i;
    }
    // The 149 files and the one folder make 150; a temporary file left behind by the failed run
    // would raise the count.
    int entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path() / "out"))
      ++entries;
    EXPECT_EQ(entries, 150);
  }
  SetUnnamedFilesAllowed(true);
}
