// Images that name the same bytes hold one buffer, whichever reader made
// them; loading takes the images over without copying them; a set that
// keeps copies of its own shares them as the file's images did.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/hostile_files.h"

using namespace tn;
using namespace tn::test;

namespace {

struct Shape {
  const char *name;
  Bytes file;
};

// Four images, or more, over one buffer in each format.
std::vector<Shape> sharedShapes() {
  return {{"shared.dll", SharedImagePe(4, 3000)},
          {"shared.ico", SharedImageIco(4, 3000)},
          {"shared.icl", SharedImageIcl(4, 3000)}};
}

std::vector<const TIconImage *> imagesOf(const TIconList &set) {
  std::vector<const TIconImage *> out;
  for (int i = 0; i < set.Count(); ++i)
    for (std::uint16_t k = 0; k < set.Objects(i)->Images().Count(); ++k)
      out.push_back(set.Objects(i)->Images().Get(k));
  return out;
}

} // namespace

TEST(Sharing, ImagesNamingTheSameBytesHoldOneBuffer) {
  for (const auto &shape : sharedShapes()) {
    for (TByteHolding holding : kHoldings) {
      TLoadCase c(shape.name, shape.file, holding);
      c.ws.LoadFile(c.path);
      const auto images = imagesOf(c.ws.WorkSet().Icons());
      ASSERT_GE(images.size(), 4u) << shape.name;
      for (const TIconImage *image : images) {
        EXPECT_TRUE(image->Data.SameBuffer(images[0]->Data)) << shape.name;
        // Views of the file, or a copy of its own: nothing in between.
        EXPECT_EQ(image->Data.OwnsBytes(), holding == TByteHolding::OwnCopies) << shape.name;
      }
    }
  }
}

TEST(Sharing, CopiesHoldTheBytesImagesUseNotTheFillOfALibrary) {
  // A library pads every resource to its alignment unit; a set with copies
  // of its own keeps what the images use (BytesInRes), the fill stays in
  // the file.
  // Over 64 KB, so that the unit is more than a byte, and of odd lengths.
  std::vector<Bytes> images = {LargeDibImage(70000), MakeDibImage(5, 5, 4), MakeDibImage(3, 3, 1)};
  for (Bytes &image : images)
    image.push_back(0x5A);
  const Bytes icl = T16BitWriter(*OneImageIcons(images)).Build();
  TLoadCase views("padded.icl", icl, TByteHolding::FileViews);
  views.ws.LoadFile(views.path);
  TLoadCase copies("padded.icl", icl, TByteHolding::OwnCopies);
  copies.ws.LoadFile(copies.path);
  const auto viewed = imagesOf(views.ws.WorkSet().Icons());
  const auto copied = imagesOf(copies.ws.WorkSet().Icons());
  ASSERT_EQ(viewed.size(), images.size());
  ASSERT_EQ(copied.size(), images.size());
  bool padded = false;
  for (std::size_t i = 0; i < images.size(); ++i) {
    padded = padded || viewed[i]->Data.size() > viewed[i]->BytesInRes;
    EXPECT_EQ(copied[i]->Data.size(), copied[i]->BytesInRes) << i;
    EXPECT_EQ(copied[i]->BytesInRes, images[i].size()) << i;
    const auto view = viewed[i]->Bytes();
    const auto copy = copied[i]->Bytes();
    EXPECT_TRUE(std::equal(view.begin(), view.end(), copy.begin(), copy.end())) << i;
  }
  EXPECT_TRUE(padded) << "no resource of the library was padded: the case tests nothing";
}

TEST(Sharing, ASetWithCopiesOfItsOwnOutlivesItsFile) {
  TempDir dir;
  const std::string path = dir.file("many.dll");
  const Bytes file = ManyImagesPe(3, 5000);
  WriteFile(path, file);
  TWorkspace ws; // the window's way: copies
  ws.LoadFile(path);
  TMemorySink before;
  ws.WorkSet().Icons().Objects(2)->SaveToStream(before);
  WriteFile(path, Bytes(file.size(), 0xEE)); // the same file, rewritten
  std::filesystem::resize_file(path, 100);
  TMemorySink after;
  ws.WorkSet().Icons().Objects(2)->SaveToStream(after);
  EXPECT_EQ(after.Bytes(), before.Bytes());
}

TEST(Sharing, LoadingTakesImagesOverAsCopiesWouldHoldThem) {
  // A library's images keep the sizes their group entries state; in the set
  // they hold their headers' sizes, as copies always did, over the same
  // bytes the reader read.
  TIconLibrary lib;
  auto icon = std::make_unique<TAdvancedIcon>();
  auto image = std::make_unique<TIconImage>();
  image->Data = MakeDibImage(48, 48, 8);
  image->BytesInRes = static_cast<std::uint32_t>(image->Data.size());
  image->Width = image->Height = 20; // what the entry will state
  image->BitCount = 8;
  icon->Images().Add(std::move(image));
  lib.Icons().AddIcon("x", std::move(icon));
  TempDir dir;
  lib.SaveToFile(dir.file("sizes.icl"));

  TIconLibrary read;
  read.LoadFromFile(dir.file("sizes.icl"));
  ASSERT_EQ(read.Icons().Count(), 1);
  EXPECT_EQ(read.Icons().Objects(0)->Images().Get(0)->Width, 20);

  TWorkspace ws;
  ws.SetByteHolding(TByteHolding::FileViews);
  ws.LoadFile(dir.file("sizes.icl"));
  const TIconImage &taken = *ws.WorkSet().Icons().Objects(0)->Images().Get(0);
  EXPECT_EQ(taken.Width, 48);
  EXPECT_EQ(taken.Height, 48);
  EXPECT_EQ(taken.Data, MakeDibImage(48, 48, 8));
  EXPECT_FALSE(taken.Data.OwnsBytes()); // a view of the file, not a copy
}

TEST(Sharing, EntriesSharingOneImageDecodeItEachAtItsOwnSize) {
  // Entries naming one image with their own sizes: all of it, or too few of
  // its bytes to hold its mask. The images share the buffer, never the
  // picture made for another size, whichever is drawn first.
  const Bytes image = MakeDibImage(32, 32, 8);
  const auto full = static_cast<std::uint32_t>(image.size());
  for (bool wholeFirst : {true, false}) {
    SCOPED_TRACE(wholeFirst);
    const std::vector<std::uint32_t> claims =
        wholeFirst ? std::vector<std::uint32_t>{full, full - 100, full}
                   : std::vector<std::uint32_t>{full - 100, full, full - 100};
    std::vector<GroupEntry> entries;
    for (std::uint32_t claim : claims)
      entries.push_back({32, 8, claim, 1});
    PeSpec spec;
    spec.resources = {{TResName(RT_ICON), TResName(1), 0, image},
                      {TResName(RT_GROUP_ICON), TResName(1), 0, MakeGroup(entries)}};
    TLoadCase c("sizes.dll", BuildPe(spec).bytes, TByteHolding::FileViews);
    c.ws.LoadFile(c.path);
    const auto images = imagesOf(c.ws.WorkSet().Icons());
    ASSERT_EQ(images.size(), claims.size());
    for (std::size_t k = 0; k < images.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(images[k]->Data.SameBuffer(images[0]->Data));
      EXPECT_EQ(images[k]->BytesInRes, claims[k]);
      const HICON handle = images[k]->GetHandle();
      if (claims[k] != full) {
        EXPECT_FALSE(handle);
        continue;
      }
      ASSERT_TRUE(handle);
      EXPECT_EQ(handle.get()->IconWidth(), 32);
      EXPECT_EQ(handle.get()->IconHeight(), 32);
    }
  }
}

TEST(Sharing, ACopyOfSharedBytesHoldsTheLongestClaimWhicheverComesFirst) {
  // Entries claiming all of one image and less of it: the set's own copy
  // holds what the longest claim uses, in either order.
  const Bytes image = MakeDibImage(32, 32, 8);
  const auto full = static_cast<std::uint32_t>(image.size());
  for (bool longerFirst : {true, false}) {
    SCOPED_TRACE(longerFirst);
    const std::uint32_t first = longerFirst ? full : full - 300;
    const std::uint32_t second = longerFirst ? full - 300 : full;
    PeSpec spec;
    spec.resources = {{TResName(RT_ICON), TResName(1), 0, image},
                      {TResName(RT_GROUP_ICON), TResName(1), 0, MakeGroup({{32, 8, first, 1}})},
                      {TResName(RT_GROUP_ICON), TResName(2), 0, MakeGroup({{32, 8, second, 1}})}};
    TLoadCase c("claims.dll", BuildPe(spec).bytes, TByteHolding::OwnCopies);
    c.ws.LoadFile(c.path);
    const auto images = imagesOf(c.ws.WorkSet().Icons());
    ASSERT_EQ(images.size(), 2u);
    for (const TIconImage *taken : images) {
      EXPECT_TRUE(taken->Data.OwnsBytes());
      EXPECT_TRUE(taken->Data.SameBuffer(images[0]->Data));
    }
    EXPECT_EQ(images[0]->Data.size(), full);
    const auto a = images[0]->Bytes(), b = images[1]->Bytes();
    EXPECT_EQ(Bytes(a.begin(), a.end()), Bytes(image.begin(), image.begin() + first));
    EXPECT_EQ(Bytes(b.begin(), b.end()), Bytes(image.begin(), image.begin() + second));
  }
}

TEST(Sharing, ALargeSetsCopiesAreItsOwnAndOutliveTheFile) {
  // Sixty images of 60 KB, some groups naming an image another names: the
  // copies lie together in memory of the set's own, shared where the file's
  // images were, and hold the file's bytes after the file changed and went.
  PeSpec spec;
  std::vector<Bytes> images;
  for (int i = 1; i <= 60; ++i) {
    Bytes image = LargeDibImage(60000);
    image[image.size() / 2] = static_cast<std::uint8_t>(i);
    images.push_back(image);
    const auto id = static_cast<std::uint16_t>(i);
    const auto shared = static_cast<std::uint16_t>(i % 10 == 0 ? i - 1 : i);
    spec.resources.push_back(
        {TResName(RT_GROUP_ICON), TResName(id), 0,
         MakeGroup({{32, 32, static_cast<std::uint32_t>(image.size()), shared}})});
    spec.resources.push_back({TResName(RT_ICON), TResName(id), 0, std::move(image)});
  }
  auto c = std::make_unique<TLoadCase>("large.dll", BuildPe(spec).bytes, TByteHolding::OwnCopies);
  c->ws.LoadFile(c->path);
  TIconList set;
  set.Assign(c->ws.WorkSet().Icons().TakeEntries());
  // The file is rewritten with other bytes and then removed with its folder.
  WriteFile(c->path, Bytes(BuildPe(spec).bytes.size(), 0xEE));
  c.reset();
  const auto taken = imagesOf(set);
  ASSERT_EQ(taken.size(), 60u);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(taken[i]->Data.OwnsBytes());
    const std::size_t named = (i + 1) % 10 == 0 ? i - 1 : i;
    EXPECT_EQ(taken[i]->Data.SameBuffer(taken[named]->Data), true);
    const auto bytes = taken[i]->Bytes();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), images[named]);
  }
  EXPECT_FALSE(taken[9]->Data.SameBuffer(taken[10]->Data));
}

// A window shows what it loaded before it copies it: until the copies are
// made the set holds views of the file, and then what a load with copies
// holds, whatever the copies' steps.
TEST(Sharing, CopiesMadeAfterTheLoadHoldWhatALoadWithCopiesHolds) {
  std::vector<Shape> shapes = sharedShapes();
  shapes.push_back({"many.dll", ManyImagesPe(8, 64 * 1024)});
  shapes.push_back({"many.icl", ManyImagesIcl(12, 20000)});
  for (const auto &shape : shapes)
    for (std::size_t budget : {std::size_t{1}, std::size_t{70000}, TFileCopies::kAll}) {
      SCOPED_TRACE(std::string(shape.name) + " budget " + std::to_string(budget));
      TLoadCase copied(shape.name, shape.file, TByteHolding::OwnCopies);
      copied.ws.LoadFile(copied.path);
      TLoadCase later(shape.name, shape.file, TByteHolding::OwnCopies);
      later.ws.LoadFileCopyingLater(later.path);
      const auto expected = imagesOf(copied.ws.WorkSet().Icons());
      const auto check = [&](bool own) {
        const auto images = imagesOf(later.ws.WorkSet().Icons());
        ASSERT_EQ(images.size(), expected.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
          EXPECT_EQ(images[i]->Data.OwnsBytes(), own) << i;
          const auto bytes = images[i]->Bytes();
          const auto want = expected[i]->Bytes();
          EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), want.begin(), want.end())) << i;
          EXPECT_EQ(images[i]->Data.SameBuffer(images[0]->Data),
                    expected[i]->Data.SameBuffer(expected[0]->Data))
              << i;
        }
        const auto rows = later.ws.BuildRows();
        const auto wantRows = copied.ws.BuildRows();
        ASSERT_EQ(rows.size(), wantRows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
          EXPECT_EQ(rows[r].Name, wantRows[r].Name);
          EXPECT_EQ(rows[r].ImageIndex, wantRows[r].ImageIndex);
          EXPECT_EQ(rows[r].ImageCount, wantRows[r].ImageCount);
          EXPECT_EQ(rows[r].Size, wantRows[r].Size);
        }
      };
      EXPECT_TRUE(later.ws.CopiesPending());
      check(false);
      int steps = 1;
      while (later.ws.CopySome(budget))
        ++steps;
      EXPECT_FALSE(later.ws.CopiesPending());
      // A step copies one image at least, and no more than it was given.
      if (budget == 1) {
        EXPECT_EQ(steps, static_cast<int>(expected.size()));
      } else if (budget == TFileCopies::kAll) {
        EXPECT_EQ(steps, 1);
      }
      check(true);
      EXPECT_FALSE(later.ws.Modified());
    }
}

// A file cut between its load and its copies fails as its load would have:
// its icons leave the set with those of the files loaded after it, and
// the files loaded before it stay.
TEST(Sharing, AFileCutBeforeItsCopiesLeavesTheSetAsItsFailedLoad) {
  TempDir dir;
  const std::string before = dir.file("before.ico");
  WriteFile(before, SharedImageIco(2, 3000));
  const std::string kept = dir.file("kept.ico");
  WriteFile(kept, SharedImageIco(3, 3000));
  const Bytes module = ManyImagesPe(8, 64 * 1024);
  const std::string cut = dir.file("cut.dll");
  WriteFile(cut, module);
  const std::string after = dir.file("after.icl");
  WriteFile(after, SharedImageIcl(4, 3000));
  for (std::size_t budget : {std::size_t{1}, TFileCopies::kAll}) {
    SCOPED_TRACE(budget);
    WriteFile(cut, module);
    TWorkspace ws;
    ws.LoadFile(before);
    ws.LoadFileCopyingLater(kept);
    ws.LoadFileCopyingLater(cut);
    ws.LoadFileCopyingLater(after);
    EXPECT_EQ(ws.WorkSet().Icons().Count(), 1 + 1 + 8 + 4);
    ASSERT_EQ(::truncate(cut.c_str(), static_cast<off_t>(module.size() / 4)), 0);
    try {
      while (ws.CopySome(budget)) {
      }
      ADD_FAILURE() << "no error";
    } catch (const ELoadError &e) {
      EXPECT_EQ(std::string(e.what()), cut + ": Stream read error");
    }
    EXPECT_FALSE(ws.CopiesPending());
    const TIconList &set = ws.WorkSet().Icons();
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(set.Strings(0), "BEFORE_0");
    EXPECT_EQ(set.Strings(1), "KEPT_0");
    for (const TIconImage *image : imagesOf(set))
      EXPECT_TRUE(image->Data.OwnsBytes());
  }
}

// Every other change of the set makes the copies left first; opening
// afresh and releasing drop them.
TEST(Sharing, EditsMakeTheCopiesLeftFirst) {
  const Bytes module = ManyImagesPe(4, 20000);
  const std::function<void(TWorkspace &)> edits[] = {
      [](TWorkspace &ws) { ws.DeleteIcon(0); },
      [](TWorkspace &ws) { ws.DeletePage(1, 0); },
      [](TWorkspace &ws) { ws.AssignScratch(2); },
      [](TWorkspace &ws) {
        auto image = std::make_unique<TIconImage>();
        image->Data = std::vector<std::uint8_t>(40, 1);
        ws.AddPage(1, std::move(image));
      },
  };
  for (const auto &edit : edits) {
    TLoadCase c("m.dll", module, TByteHolding::OwnCopies);
    c.ws.LoadFileCopyingLater(c.path);
    edit(c.ws);
    EXPECT_FALSE(c.ws.CopiesPending());
    for (const TIconImage *image : imagesOf(c.ws.WorkSet().Icons()))
      EXPECT_TRUE(image->Data.OwnsBytes());
    for (std::uint16_t k = 0; k < c.ws.ScratchIcon().Images().Count(); ++k)
      EXPECT_TRUE(c.ws.ScratchIcon().Images().Get(k)->Data.OwnsBytes());
  }
  TLoadCase c("m.dll", module, TByteHolding::OwnCopies);
  c.ws.LoadFileCopyingLater(c.path);
  c.ws.ResetForOpen();
  EXPECT_FALSE(c.ws.CopiesPending());
  EXPECT_EQ(c.ws.WorkSet().Icons().Count(), 0);
  c.ws.LoadFileCopyingLater(c.path);
  c.ws.Release();
  EXPECT_FALSE(c.ws.CopiesPending());
}
