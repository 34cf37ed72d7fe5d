/*
 * Exercises icons read from .ico streams, files and module resources, and written back out. Most
 * tests build the bytes in memory, patch single header or entry fields at fixed offsets, load the
 * result and compare either the image list or the saved bytes. A 6-byte header is followed by
 * 16-byte entries in an .ico file, which is where offsets such as 6 + 16 + 8 come from. Resource
 * loads go through a table-backed module instead of a real binary. Malformed input shows up in two
 * ways: a refused header gives false, while missing bytes or resources raise an exception.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "iconmodel/advancedicon.h"
#include "io/exceptions.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// A module double: resources held in a table.
class FakeModule final : public TResourceModule {
public:
  // Each row is type, name and bytes. Rows are searched in the order they were added, so the first
  // match wins.
  std::vector<std::tuple<TResName, TResName, Bytes>> res;
  void add(std::uint16_t type, TResName name, Bytes bytes) {
    res.emplace_back(TResName(type), std::move(name), std::move(bytes));
  }
  // The span views the table's own bytes, so it is good only while the module and that row exist.
  std::optional<std::span<const std::uint8_t>> FindResource(const TResName &type,
                                                            const TResName &name) const override {
    for (const auto &[t, n, b] : res)
      if (t == type && n == name)
        return std::span<const std::uint8_t>(b);
    return std::nullopt;
  }
  std::vector<TResName> EnumResourceNames(const TResName &type) const override {
    std::vector<TResName> out;
    for (const auto &[t, n, b] : res)
      if (t == type)
        out.push_back(n);
    return out;
  }
};

// The group of the given .ico images, each held as the RT_ICON id paired with it.
Bytes groupDir(const std::vector<std::pair<IcoImage, std::uint16_t>> &entries) {
  // The ids are written as given and need not exist in the module, which lets a test build a group
  // that points at a missing image.
  std::vector<GroupEntry> group;
  for (const auto &[im, id] : entries)
    group.push_back(
        {im.width, im.bitCount, static_cast<std::uint32_t>(im.data.size()), id, im.colorCount});
  return MakeGroup(group);
}

// The icon comes back even when the header was refused, so callers check ok before using it. Read
// errors are not caught here and reach the test as exceptions.
std::unique_ptr<TAdvancedIcon> loadBytes(const Bytes &b, bool &ok) {
  auto icon = std::make_unique<TAdvancedIcon>();
  TMemoryStream s(b);
  ok = icon->LoadFromStream(s);
  return icon;
}

} // namespace

TEST(IcoFile, LoadsAndSavesBytesIdentically) {
  TempDir dir;
  Bytes ico = MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8, 3), DibEntry(48, 48, 32, 5)});
  WriteFile(dir.file("a.ico"), ico);
  TAdvancedIcon icon;
  ASSERT_TRUE(icon.LoadFromFile(dir.file("a.ico")));
  ASSERT_EQ(icon.Images().Count(), 3);
  icon.SaveToFile(dir.file("b.ico"));
  EXPECT_EQ(ReadFile(dir.file("b.ico")), ico);
  // A second round trip through our own output is stable too.
  TAdvancedIcon again;
  ASSERT_TRUE(again.LoadFromFile(dir.file("b.ico")));
  again.SaveToFile(dir.file("c.ico"));
  EXPECT_EQ(ReadFile(dir.file("c.ico")), ico);
}

// The directory lists a before b while the data lies the other way round, with filler in front.
// Saving has to follow the offsets when reading but lay the images out afresh, without the gap, in
// directory order.
TEST(IcoFile, ReverseOrderedAndGappedEntriesArePackedInEntryOrder) {
  IcoImage a = DibEntry(16, 16, 4, 1), b = DibEntry(32, 32, 8, 2);
  a.width = 99; // the entry's size is replaced by the header's
  a.colorCount = 7;
  a.reserved = 3;
  a.planes = 9;
  // Directory, a gap of 10 bytes, image b, then image a.
  Bytes f;
  append16(f, 0);
  append16(f, 1);
  append16(f, 2);
  // 6 bytes of header, 32 for two entries and 10 of gap put b at 48; a follows directly after b's
  // bytes.
  std::uint32_t offB = 6 + 32 + 10, offA = offB + static_cast<std::uint32_t>(b.data.size());
  // The entry for a is written first although its offset is the larger one.
  for (auto [im, off] : {std::pair{&a, offA}, std::pair{&b, offB}}) {
    f.insert(f.end(), {im->width, im->height, im->colorCount, im->reserved});
    append16(f, im->planes);
    append16(f, im->bitCount);
    append32(f, static_cast<std::uint32_t>(im->data.size()));
    append32(f, off);
  }
  // The directory ends at 38, so growing to 48 makes the ten filler bytes. A value other than zero
  // would stand out if the gap were copied into the output.
  f.resize(offB, 0xEE);
  f.insert(f.end(), b.data.begin(), b.data.end());
  f.insert(f.end(), a.data.begin(), a.data.end());

  bool ok = false;
  auto icon = loadBytes(f, ok);
  ASSERT_TRUE(ok);
  TMemorySink out;
  icon->SaveToStream(out);
  // Only the size is corrected from the image header. The odd colour count 7, reserved byte 3 and
  // plane count 9 must survive the round trip, so they stay in the expected image.
  a.width = 16;
  a.height = 16;
  EXPECT_EQ(out.Bytes(), MakeIco({a, b}));
}

TEST(IcoFile, HeaderRefusals) {
  struct Case {
    const char *what;
    std::uint16_t reserved, type, count;
    bool ok;
  };
  const Case cases[] = {
      {"icon", 0, 1, 1, true},          {"no entries", 0, 1, 0, true},
      {"cursor", 0, 2, 1, false},       {"reserved word set", 1, 1, 1, false},
      {"unknown type", 0, 7, 1, false},
  };
  for (const auto &c : cases) {
    Bytes f = MakeIco({DibEntry(16, 16, 4)});
    // The three header words lie at offsets 0, 2 and 4. The single entry and its data stay in the
    // file for each case, so a count of 0 also shows that trailing bytes are ignored.
    put16(f, 0, c.reserved);
    put16(f, 2, c.type);
    put16(f, 4, c.count);
    TempDir dir;
    WriteFile(dir.file("x.ico"), f);
    TAdvancedIcon icon;
    icon.Images().Add(std::make_unique<TIconImage>()); // emptied before the file is read
    EXPECT_EQ(icon.LoadFromFile(dir.file("x.ico")), c.ok) << c.what;
    // A refused file leaves no images at all, not the one added above.
    EXPECT_EQ(icon.Images().Count(), c.ok ? c.count : 0) << c.what;
  }
}

// Saving an icon without images returns quietly: it neither throws nor truncates what is already
// there.
TEST(IcoFile, EmptyIconWritesNoFileAndKeepsAnExistingOne) {
  TempDir dir;
  WriteFile(dir.file("keep.ico"), {1, 2, 3});
  TAdvancedIcon icon;
  icon.SaveToFile(dir.file("keep.ico"));
  icon.SaveToFile(dir.file("new.ico"));
  EXPECT_EQ(ReadFile(dir.file("keep.ico")), (Bytes{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.ico")));
}

TEST(IcoFile, SavingOverAFileKeepsItsLinkPermissionsAndWriteProtection) {
  namespace fs = std::filesystem;
  TempDir dir;
  Bytes ico = MakeIco({DibEntry(16, 16, 4)});
  bool ok = false;
  auto icon = loadBytes(ico, ok);
  ASSERT_TRUE(ok);

  // A private file stays private.
  WriteFile(dir.file("private.ico"), {1});
  // Mode 0600 differs from what a newly created file usually gets, so replacing the file without
  // carrying its mode over would show.
  fs::permissions(dir.file("private.ico"), fs::perms::owner_read | fs::perms::owner_write);
  icon->SaveToFile(dir.file("private.ico"));
  EXPECT_EQ(ReadFile(dir.file("private.ico")), ico);
  EXPECT_EQ(fs::status(dir.file("private.ico")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A link is written through and stays a link.
  fs::create_directory(dir.path() / "real");
  WriteFile(dir.file("real/target.ico"), {2});
  fs::create_symlink(dir.path() / "real" / "target.ico", dir.path() / "link.ico");
  icon->SaveToFile(dir.file("link.ico"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.ico"));
  EXPECT_EQ(ReadFile(dir.file("real/target.ico")), ico);
  // Counting the directory's entries catches a temporary file left next to the link's target
  // rather than next to the link.
  int entries = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir.path() / "real"))
    ++entries;
  EXPECT_EQ(entries, 1); // no temporary left beside the target

  // A write-protected file is refused as creating it would be; the
  // superuser may write it either way.
  WriteFile(dir.file("locked.ico"), {3});
  fs::permissions(dir.file("locked.ico"), fs::perms::owner_read);
  // Permission bits do not stop the superuser from writing, so the refusal can be expected only
  // for other users. For the superuser the test checks instead that the file is still read-only
  // afterwards.
  if (::geteuid() != 0) {
    try {
      icon->SaveToFile(dir.file("locked.ico"));
      FAIL();
    } catch (const EFCreateError &e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot create file " + dir.file("locked.ico") + ": Permission denied");
    }
    // The refusal must come before the old content is touched.
    EXPECT_EQ(ReadFile(dir.file("locked.ico")), Bytes{3});
  } else {
    icon->SaveToFile(dir.file("locked.ico"));
    EXPECT_EQ(fs::status(dir.file("locked.ico")).permissions() & fs::perms::all,
              fs::perms::owner_read);
  }
}

TEST(IcoFile, SavingToAPipeWritesThroughItAndKeepsIt) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string pipe = dir.file("pipe.ico");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opened for reading first, without waiting, so the save can open it.
  int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  Bytes ico = MakeIco({DibEntry(16, 16, 4)});
  bool ok = false;
  auto icon = loadBytes(ico, ok);
  ASSERT_TRUE(ok);
  // Nothing drains the pipe until this call returns, so the icon has to fit in the pipe's buffer;
  // a larger one would block here for good.
  icon->SaveToFile(pipe);
  // The 16 spare bytes make surplus output visible: a buffer of the exact size would cut it off
  // and still compare equal.
  Bytes got(ico.size() + 16);
  ssize_t n = ::read(fd, got.data(), got.size());
  ::close(fd);
  // A failed read gives -1, which becomes an empty buffer and fails the comparison below.
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(got, ico);
  EXPECT_TRUE(fs::is_fifo(pipe));
}

// The entry sizes are mostly set to wrong values on purpose, so a result that matches the header
// cannot have come from the entry.
TEST(IcoFile, SizesComeFromTheImageHeader) {
  struct Case {
    const char *what;
    Bytes data;
    std::uint8_t entryW, entryH, wantW, wantH;
  };
  // Width is at offset 4 and height at 8 of the bitmap header. An icon's height counts the colour
  // rows and the mask rows together, so 64 here stands for 32 pixels.
  auto header = [](std::int32_t w, std::int32_t h) {
    Bytes d = MakeDibImage(4, 4, 1);
    put32(d, 4, static_cast<std::uint32_t>(w));
    put32(d, 8, static_cast<std::uint32_t>(h));
    return d;
  };
  // Sides are held in one byte, so 256 and above become 0. The height -48 is read unsigned as
  // 4294967248; its half is far over 255 and is held as 0 too. With fewer than 12 bytes the height
  // field is incomplete, and the entry's 21 by 22 stays.
  const Case cases[] = {
      {"square 32", header(32, 64), 7, 7, 32, 32},
      {"taller than wide keeps each side", header(16, 64), 7, 7, 16, 32},
      {"wider than tall keeps each side", header(76, 48), 7, 7, 76, 24},
      {"256 pixels is held as 0", header(256, 512), 0, 0, 0, 0},
      {"one side of 256 or more is held as 0", header(300, 48), 7, 7, 0, 24},
      {"255 pixels stays", header(255, 510), 7, 7, 255, 255},
      {"negative height reads as a large half", header(24, -48), 7, 7, 24, 0},
      {"PNG takes IHDR", MakePngImage(256, 256), 5, 5, 0, 0},
      {"PNG non-square", MakePngImage(40, 20), 5, 5, 40, 20},
      {"PNG over 256 on both sides", MakePngImage(450, 313), 5, 5, 0, 0},
      {"under 12 bytes keeps the entry", Bytes{1, 2, 3, 4, 5}, 21, 22, 21, 22},
  };
  for (const auto &c : cases) {
    IcoImage im{c.entryW, c.entryH, 0, 0, 1, 32, c.data};
    bool ok = false;
    auto icon = loadBytes(MakeIco({im}), ok);
    ASSERT_TRUE(ok) << c.what;
    ASSERT_EQ(icon->Images().Count(), 1) << c.what;
    EXPECT_EQ(icon->Images().Get(0)->Width, c.wantW) << c.what;
    EXPECT_EQ(icon->Images().Get(0)->Height, c.wantH) << c.what;
  }
}

// The last image ends at the end of the file, so cutting even one byte leaves something short. An
// empty stream is also a read error and not a refused header, which would return false.
TEST(IcoFile, EveryPrefixLoadsOrFailsCleanly) {
  Bytes ico = MakeIco({DibEntry(16, 16, 4), IcoImage{8, 8, 0, 0, 1, 32, MakePngImage(8, 8)}});
  for (std::size_t n = 0; n <= ico.size(); ++n) {
    Bytes prefix(ico.begin(), ico.begin() + static_cast<long>(n));
    TAdvancedIcon icon;
    TMemoryStream s(prefix);
    try {
      bool ok = icon.LoadFromStream(s);
      EXPECT_TRUE(ok);
      EXPECT_EQ(n, ico.size()) << "a truncated file loaded whole";
    } catch (const EReadError &e) {
      EXPECT_STREQ(e.what(), "Stream read error");
      EXPECT_LT(n, ico.size());
    }
  }
}

TEST(IcoFile, ImageSizeBeyondTheFileIsAReadErrorNotAnAllocation) {
  Bytes ico = MakeIco({DibEntry(16, 16, 4)});
  // Offset 14 is the first entry's size field. Almost 4 GiB must be turned down as a read error; a
  // failed allocation would raise a different exception and fail the test.
  put32(ico, 6 + 8, 0xFFFFFFF0u);
  TMemoryStream s(ico);
  TAdvancedIcon icon;
  EXPECT_THROW(icon.LoadFromStream(s), EReadError);
  // A modest size of 40 goes back in so that only the offset can cause the second error.
  put32(ico, 6 + 8, 40);
  put32(ico, 6 + 12, 0xFFFFFFFFu); // offset past the end
  TMemoryStream s2(ico);
  EXPECT_THROW(icon.LoadFromStream(s2), EReadError);
}

TEST(IcoFile, ImageOfNoBytesLoadsWhereverItsOffsetPoints) {
  // Nothing is read for it, so an offset past the end is no short read.
  Bytes ico = MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 4)});
  // Offset 30 is the second entry's size field, and 34 below is its offset field.
  put32(ico, 6 + 16 + 8, 0);
  for (std::uint32_t offset : {0xFFFFFFFFu, static_cast<std::uint32_t>(ico.size() + 1)}) {
    put32(ico, 6 + 16 + 12, offset);
    bool ok = false;
    auto icon = loadBytes(ico, ok);
    ASSERT_TRUE(ok) << offset;
    ASSERT_EQ(icon->Images().Count(), 2) << offset;
    EXPECT_FALSE(icon->Images().Get(1)->HasData());
    EXPECT_EQ(icon->Images().Get(1)->BytesInRes, 0u);
    EXPECT_EQ(icon->Images().Get(1)->Width, 32); // the entry's size stays
    EXPECT_EQ(icon->Images().Get(0)->Bytes().size(), DibEntry(16, 16, 4).data.size());
  }
}

TEST(IcoFile, FileErrorsNameTheFile) {
  TAdvancedIcon icon;
  try {
    icon.LoadFromFile("/nonexistent/x.ico");
    FAIL();
  } catch (const EFOpenError &e) {
    EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/x.ico: No such file or directory");
  }
  // An icon with no images would skip writing altogether, so one image without bytes is added to
  // make the save reach the file creation.
  icon.Images().Add(TIconImage::CreateCopy(TIconImage()));
  icon.Images().Get(0)->BytesInRes = 0;
  try {
    icon.SaveToFile("/nonexistent/y.ico");
    FAIL();
  } catch (const EFCreateError &e) {
    EXPECT_STREQ(e.what(), "Cannot create file /nonexistent/y.ico: No such file or directory");
  }
}

// Capacity is separate from the count: deleting leaves it at 3, asking for 0 lowers it to the two
// images still held, and clearing releases it. An index past the end gives null from Get.
TEST(ImageList, DeleteGetAndCapacity) {
  TIconImageList list;
  for (int i = 0; i < 3; ++i) {
    auto im = std::make_unique<TIconImage>();
    im->BitCount = static_cast<std::uint16_t>(i);
    list.Add(std::move(im));
  }
  EXPECT_EQ(list.Capacity(), 3);
  list.Delete(0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0)->BitCount, 1);
  EXPECT_EQ(list.Get(1)->BitCount, 2);
  EXPECT_EQ(list.Get(2), nullptr);
  EXPECT_EQ(list.Get(65535), nullptr);
  list.Delete(65535); // -1 arrives as 65535: nothing happens
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Capacity(), 3);
  list.SetCapacity(0); // never below the count
  EXPECT_EQ(list.Capacity(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

// The image count is a 16-bit word in the file header, so 65535 is the most that could be saved.
// The refused image must leave the list as it was.
TEST(ImageList, AddRefusesThe65536thImage) {
  TIconImageList list;
  list.SetCapacity(65535);
  for (int i = 0; i < 65535; ++i)
    list.Add(std::make_unique<TIconImage>());
  EXPECT_THROW(list.Add(std::make_unique<TIconImage>()), Exception);
  EXPECT_EQ(list.Count(), 65535);
}

TEST(AdvancedIcon, AssignMakesPlainCopiesWithHeaderSizesSharingTheBytes) {
  TAdvancedIcon src;
  auto im = std::make_unique<TIconImage>();
  im->Data = MakeDibImage(32, 32, 8);
  im->BytesInRes = static_cast<std::uint32_t>(im->Data.size());
  im->Width = 5; // as a maker that does not read the header stores it
  im->Height = 6;
  im->BitCount = 8;
  src.Images().Add(std::move(im));
  TAdvancedIcon copy;
  // This image must be gone afterwards: Assign replaces the list, whereas loading from a resource
  // appends to it.
  copy.Images().Add(std::make_unique<TIconImage>());
  copy.Assign(src);
  ASSERT_EQ(copy.Images().Count(), 1);
  const TIconImage *c = copy.Images().Get(0);
  EXPECT_NE(c, src.Images().Get(0));
  EXPECT_EQ(c->Width, 32);
  EXPECT_EQ(c->Height, 32);
  EXPECT_EQ(c->BitCount, 8);
  EXPECT_EQ(c->Data, src.Images().Get(0)->Data);
  // The copy is an image of its own over the one buffer: nothing is copied.
  EXPECT_TRUE(c->Data.SameBuffer(src.Images().Get(0)->Data));
}

// Each group entry's id is looked up as an RT_ICON resource, and the images are appended in group
// order, here at 1 and 2 behind the one already present.
TEST(AdvancedIcon, LoadFromResourceAddsAfterExistingImages) {
  FakeModule mod;
  IcoImage a = DibEntry(16, 16, 4, 1), b = DibEntry(32, 32, 8, 2);
  mod.add(RT_GROUP_ICON, TResName(std::string("MAIN")), groupDir({{a, 1}, {b, 2}}));
  mod.add(RT_ICON, TResName(1), a.data);
  mod.add(RT_ICON, TResName(2), b.data);
  TAdvancedIcon icon;
  icon.Images().Add(std::make_unique<TIconImage>());
  ASSERT_TRUE(icon.LoadFromResource(mod, TResName(std::string("MAIN"))));
  ASSERT_EQ(icon.Images().Count(), 3);
  EXPECT_EQ(icon.Images().Get(1)->Data, a.data);
  EXPECT_EQ(icon.Images().Get(2)->Width, 32);
  EXPECT_EQ(icon.Images().Get(2)->BytesInRes, b.data.size());
}

TEST(AdvancedIcon, LoadFromResourceErrors) {
  FakeModule mod;
  IcoImage a = DibEntry(16, 16, 4, 1), b = DibEntry(32, 32, 8, 2);
  // Image 7 is never added to the module, so the load fails on the second entry after the first
  // has been taken in. The message names the missing image, not group 5.
  mod.add(RT_GROUP_ICON, TResName(5), groupDir({{a, 1}, {b, 7}}));
  mod.add(RT_ICON, TResName(1), a.data);
  TAdvancedIcon icon;
  try {
    icon.LoadFromResource(mod, TResName(5));
    FAIL();
  } catch (const EResNotFound &e) {
    EXPECT_STREQ(e.what(), "Resource 7 not found");
  }
  EXPECT_EQ(icon.Images().Count(), 1); // images before the failing one stay
  EXPECT_THROW(icon.LoadFromResource(mod, TResName(std::string("NONE"))), EResNotFound);

  Bytes cursor = groupDir({{a, 1}});
  // The word at offset 2 is the type; 2 marks a cursor group, which is refused with false although
  // the group itself was found.
  put16(cursor, 2, 2);
  mod.add(RT_GROUP_ICON, TResName(6), cursor);
  EXPECT_FALSE(icon.LoadFromResource(mod, TResName(6)));
}

TEST(AdvancedIcon, ResourceSmallerThanItsEntryUsesWhatIsHeld) {
  FakeModule mod;
  IcoImage a = DibEntry(16, 16, 4, 1);
  Bytes group = groupDir({{a, 1}});
  // The size field is at offset 8 of a group entry, as in an .ico entry.
  put32(group, 6 + 8, 100000); // the entry claims far more
  mod.add(RT_GROUP_ICON, TResName(1), group);
  mod.add(RT_ICON, TResName(1), a.data);
  TAdvancedIcon icon;
  ASSERT_TRUE(icon.LoadFromResource(mod, TResName(1)));
  ASSERT_EQ(icon.Images().Count(), 1);
  // The size held follows the bytes found, so the saved file's directory agrees with its data.
  EXPECT_EQ(icon.Images().Get(0)->BytesInRes, a.data.size());
  TMemorySink out;
  icon.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), MakeIco({a}));
}

TEST(AdvancedIcon, HeaderReservesNoMoreSlotsThanTheBytesHold) {
  Bytes ico = MakeIco({DibEntry(16, 16, 4)});
  put16(ico, 4, 65535); // claims 65535 entries in a file holding one
  TMemoryStream s(ico);
  TAdvancedIcon icon;
  std::uint16_t count = 0;
  ASSERT_TRUE(icon.ReadHeader(s, count));
  EXPECT_EQ(count, 65535);
  // The claimed count is passed on unchanged, but the reservation is bounded by the data. 14 bytes
  // is the length of a group entry, the shorter of the two entry forms, so no more entries than
  // this could follow the 6-byte header.
  EXPECT_LE(icon.Images().Capacity(), (ico.size() - 6) / 14);
}
