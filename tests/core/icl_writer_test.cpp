// The icon library writer: its exact layout, its choice of alignment, the
// sets it refuses, and round trips through the reader.
#include <gtest/gtest.h>

#include "io/bytereader.h"
#include "library/t16bitreader.h"
#include "library/t16bitwriter.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// The entry fields are only what the image states of itself; nothing compares them with the data,
// so tests can pass plain filler bytes. A side of 256 has to be given as 0, since the fields hold
// one byte.
std::unique_ptr<TIconImage> image(Bytes data, std::uint8_t size = 32, std::uint16_t bpp = 4,
                                  std::uint8_t colors = 16) {
  auto im = std::make_unique<TIconImage>();
  im->Width = size;
  im->Height = size;
  im->ColorCount = colors;
  im->Planes = 1;
  im->BitCount = bpp;
  // The length has to be taken before the next line moves the data away.
  im->BytesInRes = static_cast<std::uint32_t>(data.size());
  im->Data = std::move(data);
  return im;
}

// Takes the images over in the order given; an icon without images is made directly as an empty
// TAdvancedIcon instead.
std::unique_ptr<TAdvancedIcon> icon(std::vector<std::unique_ptr<TIconImage>> images) {
  auto ic = std::make_unique<TAdvancedIcon>();
  for (auto &im : images)
    ic->Images().Add(std::move(im));
  return ic;
}

std::unique_ptr<TAdvancedIcon> iconOf(Bytes data) {
  // The vector is filled with push_back because an initializer list would copy its elements, which
  // unique_ptr forbids.
  std::vector<std::unique_ptr<TIconImage>> v;
  v.push_back(image(std::move(data)));
  return icon(std::move(v));
}

Bytes write(const TIconLibrary &lib, std::uint16_t *shift = nullptr) {
  // The same writer builds the bytes and reports the shift, so the two belong together.
  T16BitWriter writer(lib);
  Bytes b = writer.Build();
  if (shift)
    *shift = writer.AlignShift();
  return b;
}

// One resource entry of our layout, decoded.
struct Entry {
  // Both in bytes, already scaled by the shift; flags and id stay as the file has them, the id
  // with its high bit set.
  std::uint32_t start, length;
  std::uint16_t flags, id;
};

// The table's two blocks in file order: the icon directories first, then the images they name.
struct Parsed {
  std::uint16_t shift;
  std::vector<Entry> groups, images;
};

// Reads the resource table at the fixed place 0xC0, where this writer puts it, without following
// the header's offsets. A block is an 8-byte header with the count at 2, then 12 bytes per entry.
// It takes exactly two blocks, which works because the image block is written even when it is
// empty.
Parsed parse(const Bytes &file) {
  ByteReader r(file);
  Parsed p;
  p.shift = r.u16(0xC0);
  std::size_t pos = 0xC2;
  for (auto *list : {&p.groups, &p.images}) {
    std::uint16_t count = r.u16(pos + 2);
    pos += 8;
    // The file counts starts and lengths in units of 1 << shift bytes: a start of 78 at shift 2 is
    // byte 312. They are widened to 32 bits first, since the shifted values can exceed 16.
    for (std::uint16_t i = 0; i < count; ++i, pos += 12)
      list->push_back({std::uint32_t{r.u16(pos)} << p.shift,
                       std::uint32_t{r.u16(pos + 2)} << p.shift, r.u16(pos + 4), r.u16(pos + 6)});
  }
  return p;
}

// Every resource lies inside the file, after the tables and aligned, and the
// resources follow each other in order without overlapping.
void expectConsistent(const Bytes &file) {
  Parsed p = parse(file);
  std::uint64_t unit = std::uint64_t{1} << p.shift;
  // 0xD4 is 0xC0 plus the shift word, two 8-byte block headers and the word that ends the types;
  // 12 bytes per entry follow. The names come after that, so this is a lower bound for the first
  // resource, not its exact place.
  std::uint64_t next = 0xD4 + 12 * (p.groups.size() + p.images.size());
  for (const auto *list : {&p.groups, &p.images})
    for (const auto &e : *list) {
      EXPECT_EQ(e.start % unit, 0u);
      EXPECT_GE(e.start, next);
      // The stored length covers whole units, fill included, so the next resource may start right
      // at this end.
      next = std::uint64_t{e.start} + e.length;
      EXPECT_LE(next + 2, file.size());
    }
  // Only the two closing zero bytes follow the last resource. In the one-icon file below the image
  // ends at 0x10C + 0x2E8 = 1012, and the file has 1014 bytes.
  EXPECT_EQ(next + 2, file.size());
}

// The file name matters: when the stored names cannot be used, the reader makes names from it,
// such as "lib 001". A failed read is recorded with the reader's message, but a library is still
// returned, so callers check counts before they index.
std::unique_ptr<TIconLibrary> readBack(const Bytes &file, const std::string &name = "lib.icl") {
  T16BitReader reader(name, file);
  EXPECT_TRUE(reader.Read()) << reader.ErrorMessage();
  auto lib = std::make_unique<TIconLibrary>();
  lib->Icons().Assign(std::move(reader.Icons()));
  return lib;
}

// Compares images and their entry fields, not names, because some sets are meant to come back with
// other names. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectSameIcons(const TIconLibrary &a, const TIconLibrary &b) {
  ASSERT_EQ(a.Icons().Count(), b.Icons().Count());
  for (int i = 0; i < a.Icons().Count(); ++i) {
    const auto &x = a.Icons().Objects(i)->Images();
    const auto &y = b.Icons().Objects(i)->Images();
    ASSERT_EQ(x.Count(), y.Count()) << i;
    for (std::uint16_t k = 0; k < x.Count(); ++k) {
      EXPECT_EQ(x.Get(k)->EntryInfo(), y.Get(k)->EntryInfo()) << i << "/" << k;
      // Copied into vectors so that the contents are compared, and a difference in length counts
      // too.
      auto bx = x.Get(k)->Bytes(), by = y.Get(k)->Bytes();
      EXPECT_EQ(Bytes(bx.begin(), bx.end()), Bytes(by.begin(), by.end())) << i << "/" << k;
    }
  }
}

std::vector<std::string> namesOf(const TIconLibrary &lib) {
  std::vector<std::string> out;
  for (int i = 0; i < lib.Icons().Count(); ++i)
    out.push_back(lib.Icons().Strings(i));
  return out;
}

} // namespace

// --- layout ----------------------------------------------------------------

TEST(IclWriter, OneIconOfOneImageGivesTheDocumentedFile) {
  // 40 bytes of header, 64 of palette, 512 of pixels and 128 of mask make the 744 that the lengths
  // below rely on.
  Bytes dib = MakeDibImage(32, 32, 4);
  ASSERT_EQ(dib.size(), 744u);
  TIconLibrary lib;
  lib.Icons().AddIcon("Icon 1", iconOf(dib));

  // The file as laid out field by field.
  Bytes want(1014, 0);
  want[0] = 'M';
  want[1] = 'Z';
  put32(want, 0x3C, 0x80);
  want[0x7E] = 0x49;
  want[0x7F] = 0x4D;
  want[0x80] = 'N';
  want[0x81] = 'E';
  // These offsets count from the NE header at 0x80: 0x40 leads to the resource table at 0xC0, and
  // 0x6C to the names at 0xEC.
  put16(want, 0x80 + 0x22, 0x40);
  put16(want, 0x80 + 0x24, 0x40);
  put16(want, 0x80 + 0x26, 0x6C);
  want[0x80 + 0x36] = 2;
  want[0x80 + 0x3F] = 3;
  put16(want, 0xC0, 0);      // shift
  // The high bit marks a number instead of a name: 0x800E is type 14 and 0x8003 further down is
  // type 3.
  put16(want, 0xC2, 0x800E); // RT_GROUP_ICON, one entry
  put16(want, 0xC4, 1);
  // At shift 0 a unit is one byte, so the directory starts at 0xF8 and takes 0x14 = 6 + 14 bytes:
  // the header and one entry. The image follows at once, at 0x10C.
  put16(want, 0xCA, 0x00F8);
  put16(want, 0xCC, 0x0014);
  put16(want, 0xCE, 0x1C30);
  put16(want, 0xD0, 0x8001);
  put16(want, 0xD6, 0x8003); // RT_ICON, one entry
  put16(want, 0xD8, 1);
  put16(want, 0xDE, 0x010C);
  put16(want, 0xE0, 0x02E8);
  put16(want, 0xE2, 0x1C30);
  put16(want, 0xE4, 0x8001);
  // 0xEA: end of types; 0xEC: names
  const char names[] = "\x03ICL\x06Icon 1";
  // Names are stored as a length byte and the characters: 1 + 3 for the module name ICL and 1 + 6
  // for the icon make 11. The literal's own closing zero is not copied.
  std::copy(names, names + 11, want.begin() + 0xEC);
  // 0xF7: end of names; 0xF8: the group directory
  put16(want, 0xF8 + 2, 1);
  put16(want, 0xF8 + 4, 1);
  want[0xFE] = 32;
  want[0xFF] = 32;
  want[0x100] = 16;
  put16(want, 0x102, 1);
  put16(want, 0x104, 4);
  put32(want, 0x106, 744);
  // The directory names its image by number, without the high bit that the table entry at 0xE4
  // carries. This 16-bit number makes an entry 14 bytes long, against 16 in an .ico file.
  put16(want, 0x10A, 1);
  std::copy(dib.begin(), dib.end(), want.begin() + 0x10C);
  // 0x3F4: two closing zero bytes

  std::uint16_t shift = 99;
  // The shift was preset to 99, so the 0 expected next can only come from the writer.
  Bytes got = write(lib, &shift);
  EXPECT_EQ(shift, 0);
  ASSERT_EQ(got.size(), 1014u);
  // Compared byte by byte so that a failure gives the offset of the first difference.
  for (std::size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(got[i], want[i]) << "at offset 0x" << std::hex << i;
}

TEST(IclWriter, ThreeIconsOfLargeImagesGetShiftTwo) {
  // E = 370 + 3B lies above 0xFFFF * 2 and at most 0xFFFF * 4.
  for (std::size_t b : {43568u, 60000u, 87256u}) {
    // The 370 are 0xD4 + 6 * 12 = 284 bytes of table, 4 + 3 * 7 for the names, 1 to end them and 3
    // * 20 for the directories. The sizes are multiples of 4, so the images need no fill: 43568
    // gives 131074, just above 131070, and 87256 gives 262138, just within 262140.
    TIconLibrary lib;
    for (int i = 1; i <= 3; ++i)
      lib.Icons().AddIcon("Icon " + std::to_string(i),
                          iconOf(Bytes(b, static_cast<std::uint8_t>(i))));
    std::uint16_t shift = 0;
    Bytes file = write(lib, &shift);
    ASSERT_EQ(shift, 2) << b;
    Parsed p = parse(file);
    // The names end at 310, and the next multiple of 4 is 312, unit 78.
    EXPECT_EQ(ByteReader(file).u16(0xCA), 78);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(ByteReader(file).u16(0xCA + 12 * i + 2), 5);
      EXPECT_EQ(p.groups[i].start, 312 + 20 * i);
      // The first image entry lies at 0xCA plus 36 bytes of group entries plus the 8-byte image
      // header, which is 0xD2 + 36.
      EXPECT_EQ(ByteReader(file).u16(0xD2 + 36 + 12 * i + 2), b / 4);
    }
    // Three directories of 20 bytes from 312 end at 372, which is 4 * 93, so no fill comes between
    // them and the images.
    EXPECT_EQ(ByteReader(file).u16(0xD2 + 36), 93); // the first image at 372
    expectConsistent(file);
    expectSameIcons(lib, *readBack(file));
  }
}

TEST(IclWriter, ShiftGrowsByOneFromTheFirstByteTooMany) {
  // One icon named X: E = 243 + 20 + B.
  const std::size_t last = 0xFFFF - 263;
  // 243 is 0xD4 + 24 for two entries, 4 + 2 for the names and 1 to end them; 20 is the directory.
  // With 65272 bytes the sum is 65535 and still fits shift 0; one byte more makes it 65536.
  for (auto [b, want] : {std::pair<std::size_t, int>{last, 0}, {last + 1, 1}}) {
    TIconLibrary lib;
    lib.Icons().AddIcon("X", iconOf(Bytes(b, 0xAB)));
    std::uint16_t shift = 99;
    Bytes file = write(lib, &shift);
    EXPECT_EQ(shift, want) << b;
    expectConsistent(file);
    // At shift 1 the 65273 bytes take 32637 units, or 65274 bytes. The image must still come back
    // with its true length, without the fill byte.
    expectSameIcons(lib, *readBack(file));
  }
}

TEST(IclWriter, ShiftGrowsFurtherWhenTheFillDoesNotFit) {
  // A large odd-sized image and a thousand one-byte images: the estimate
  // asks for shift 1, but the fill of two bytes per small image pushes their
  // offsets past 0xFFFF units.
  std::vector<std::unique_ptr<TIconImage>> images;
  // 12243 bytes of tables, 14020 of directory, 1000 small bytes and this 103807 add up to exactly
  // 131070, the most that shift 1 can count. In the real layout the big image ends at 130072 with
  // its fill, so the small image numbered 500 would start at 131072, unit 65536, one too many.
  const std::size_t big = 131070 - (12243 + 14020 + 1000);
  images.push_back(image(Bytes(big, 5)));
  for (int i = 0; i < 1000; ++i)
    images.push_back(image(Bytes(1, static_cast<std::uint8_t>(i))));
  TIconLibrary lib;
  lib.Icons().AddIcon("X", icon(std::move(images)));
  std::uint16_t shift = 0;
  Bytes file = write(lib, &shift);
  EXPECT_EQ(shift, 2);
  expectConsistent(file);
  expectSameIcons(lib, *readBack(file));

  // The same sizes laid out at shift 1 would not fit.
  std::vector<std::uint64_t> sizes{6 + 14 * 1001, big};
  // The sizes stand in file order, the directory first, because the order decides which starts
  // pass the limit.
  sizes.insert(sizes.end(), 1000, 1);
  EXPECT_EQ(FitAlignShift(12243, sizes, 1), std::optional<std::uint16_t>(2));
  // The last argument is the shift to begin with. Beginning lower gives the same answer, so the
  // estimate only saves attempts and does not decide the result.
  EXPECT_EQ(FitAlignShift(12243, sizes, 0), std::optional<std::uint16_t>(2));
}

TEST(IclWriter, AlignShiftFitsOrTheLayoutIsRefused) {
  // Sizes only: no memory of that size is needed to work out the layout.
  std::vector<std::uint64_t> oneHuge{std::uint64_t{0xFFFF} << 16};
  EXPECT_EQ(FitAlignShift(300, oneHuge, 0), std::nullopt); // the file passes 32 bits
  // Here shift 15 is enough: the resource starts at 32768 and ends at 2147483648, well within 32
  // bits.
  std::vector<std::uint64_t> justFits{std::uint64_t{0xFFFF} << 15};
  EXPECT_EQ(FitAlignShift(300, justFits, 0), std::optional<std::uint16_t>(15));
  // Up to shift 16 a resource of 70000 bytes takes at least two units, so 40000 of them need
  // 80000. At shift 17 one unit each is enough, but the file would then pass 4 GiB.
  std::vector<std::uint64_t> many(40000, 70000);
  EXPECT_EQ(FitAlignShift(300, many, 0), std::nullopt);
  std::vector<std::uint64_t> small(100, 10);
  EXPECT_EQ(FitAlignShift(300, small, 0), std::optional<std::uint16_t>(0));
  // A larger shift to begin with is kept, not lowered, even though shift 0 would do.
  EXPECT_EQ(FitAlignShift(300, small, 3), std::optional<std::uint16_t>(3));
}

TEST(IclWriter, IconsWithoutImagesGetAnEmptyDirectory) {
  TIconLibrary lib;
  lib.Icons().AddIcon("empty", std::make_unique<TAdvancedIcon>());
  lib.Icons().AddIcon("full", iconOf(MakeDibImage(16, 16, 4)));
  Bytes file = write(lib);
  Parsed p = parse(file);
  ASSERT_EQ(p.groups.size(), 2u);
  // Just the header: two reserved bytes, the type and a count of 0. The shift is 0 here, so no
  // fill adds to the length.
  EXPECT_EQ(p.groups[0].length, 6u);
  EXPECT_EQ(ByteReader(file).u16(p.groups[0].start + 4), 0);
  auto backed = readBack(file);
  TIconLibrary &back = *backed;
  // The icon without images is not dropped on reading, so the names and positions of the icons
  // after it stay right.
  EXPECT_EQ(namesOf(back), (std::vector<std::string>{"empty", "full"}));
  expectSameIcons(lib, back);
}

TEST(IclWriter, SetWithoutAnyImageIsWrittenButNotReadBack) {
  TIconLibrary lib;
  lib.Icons().AddIcon("a", std::make_unique<TAdvancedIcon>());
  Bytes file = write(lib);
  // One group entry of 12 bytes after 0xCA leads to the image block, which has its type but a
  // count of 0.
  EXPECT_EQ(ByteReader(file).u16(0xCA + 12), 0x8003);
  EXPECT_EQ(ByteReader(file).u16(0xCA + 14), 0);
  T16BitReader reader("a.icl", file);
  // The writer accepts such a set and the reader refuses it. One image anywhere in the set is
  // enough to be read, as the test above shows.
  EXPECT_FALSE(reader.Read());
  EXPECT_EQ(reader.ErrorMessage(), "ResourceTable has an Error");
}

// --- names -----------------------------------------------------------------

TEST(IclWriter, NamesRoundTripAsTheSetHoldsThem) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> want;
  };
  // A name's length is a single byte, so 300 characters are cut to 255. Bytes above 0x7F pass
  // unchanged, equal names stay equal, and only the exact capitals ICL clash with the module name.
  const std::vector<Case> cases = {
      {{"A", "BB"}, {"A", "BB"}},
      {{"dup", "dup", "DUP"}, {"dup", "dup", "DUP"}},
      {{"Icon 1", "Icon 1"}, {"Icon 1", "Icon 1"}},
      // A first icon named ICL is taken for the module name: one name too
      // few comes back, so every icon gets a generated name.
      {{"ICL", "B"}, {"lib 001", "lib 002"}},
      {{"icl", "B"}, {"icl", "B"}},
      {{"B", "ICL"}, {"B", "ICL"}},
      {{std::string(300, 'n')}, {std::string(255, 'n')}},
      {{std::string(255, 'm'), "\xE9t\xE9"}, {std::string(255, 'm'), "\xE9t\xE9"}},
  };
  for (const auto &c : cases) {
    TIconLibrary lib;
    for (const auto &n : c.names)
      lib.Icons().AddIcon(n, iconOf(MakeDibImage(16, 16, 4)));
    auto backed = readBack(write(lib));
    TIconLibrary &back = *backed;
    EXPECT_EQ(namesOf(back), c.want);
    // The icons must match even where the names had to be replaced.
    expectSameIcons(lib, back);
  }
}

TEST(IclWriter, EmptyNameIsRefused) {
  TIconLibrary lib;
  lib.Icons().AddIcon("a", iconOf(MakeDibImage(16, 16, 4)));
  lib.Icons().AddIcon("b", iconOf(MakeDibImage(16, 16, 4)));
  // The name is emptied afterwards because AddIcon gives an icon added without a name one of its
  // own. An empty name would be stored as a zero length byte, which is also what ends the list of
  // names.
  lib.Icons().SetString(1, "");
  try {
    write(lib);
    FAIL();
  } catch (const EICLReadError &e) {
    // The message counts from 1, so index 1 is reported as Icon 2.
    EXPECT_STREQ(e.what(), "Icon 2 has an empty name, which an Iconlibrary cannot store");
  }
}

// --- round trips -----------------------------------------------------------

TEST(IclWriter, RoundTripKeepsIconsImagesAndOrder) {
  TIconLibrary lib;
  {
    std::vector<std::unique_ptr<TIconImage>> v;
    v.push_back(image(MakeDibImage(16, 16, 4, 1), 16, 4, 16));
    v.push_back(image(MakeDibImage(32, 32, 8, 2), 32, 8, 0));
    v.push_back(image(MakeDibImage(48, 48, 32, 3), 48, 32, 0));
    lib.Icons().AddIcon("three", icon(std::move(v)));
  }
  {
    std::vector<std::unique_ptr<TIconImage>> v;
    v.push_back(image(MakePngImage(256, 256), 0, 32, 0)); // 256 pixels: 0 in the entry
    v.push_back(image(MakeDibImage(256, 256, 32, 4), 0, 32, 0));
    v.push_back(image(MakePngImage(64, 64), 64, 32, 0));
    lib.Icons().AddIcon("large", icon(std::move(v)));
  }
  // An icon without images between others: the numbers of the images after it must still match
  // their own icon.
  lib.Icons().AddIcon("none", std::make_unique<TAdvancedIcon>());
  {
    std::vector<std::unique_ptr<TIconImage>> v;
    v.push_back(image(MakeDibImage(24, 24, 1, 5), 24, 1, 2));
    lib.Icons().AddIcon("mono", icon(std::move(v)));
  }
  Bytes file = write(lib);
  expectConsistent(file);
  auto backed = readBack(file);
  TIconLibrary &back = *backed;
  EXPECT_EQ(namesOf(back), (std::vector<std::string>{"three", "large", "none", "mono"}));
  expectSameIcons(lib, back);
  ASSERT_EQ(back.Icons().Count(), 4);
  ASSERT_GT(back.Icons().Objects(1)->Images().Count(), 0);
  // The 0 that stands for 256 pixels is kept as stored, not turned into the real width.
  EXPECT_EQ(back.Icons().Objects(1)->Images().Get(0)->Width, 0);
  // Writing what was read gives the same file.
  EXPECT_EQ(write(back), file);
}

TEST(IclWriter, ImageWithFewerBytesThanItStatesIsStoredWithWhatItHolds) {
  TIconLibrary lib;
  auto im = image(MakeDibImage(16, 16, 4));
  // The entry now claims 100 bytes more than the data has. The writer has to go by the data, or
  // the directory would promise bytes that belong to whatever follows the image.
  im->BytesInRes += 100;
  std::vector<std::unique_ptr<TIconImage>> v;
  v.push_back(std::move(im));
  lib.Icons().AddIcon("a", icon(std::move(v)));
  auto backed = readBack(write(lib));
  TIconLibrary &back = *backed;
  ASSERT_EQ(back.Icons().Count(), 1);
  ASSERT_EQ(back.Icons().Objects(0)->Images().Count(), 1);
  EXPECT_EQ(back.Icons().Objects(0)->Images().Get(0)->BytesInRes, MakeDibImage(16, 16, 4).size());
}

TEST(IclWriter, LibraryOfTheLargestIconCountIsWritten) {
  // 32767 icons, 16000 of them with an image: 48767 resources, beyond what
  // the 16-bit name-table offset can reach, which is then saturated.
  TIconLibrary lib;
  Bytes dib = MakeDibImage(16, 16, 1);
  // The icons with images come first, so index 15999 is the last with one and 16000 the first
  // without, the two checked below.
  for (int i = 0; i < 32767; ++i)
    lib.Icons().AddIcon("", i < 16000 ? iconOf(dib) : std::make_unique<TAdvancedIcon>());
  std::uint16_t shift = 0;
  Bytes file = write(lib, &shift);
  // 0xA6 is the name-table offset, field 0x26 of the header at 0x80. Its true value would be 0x54
  // + 12 * 48767 = 585288.
  EXPECT_EQ(ByteReader(file).u16(0xA6), 0xFFFF);
  expectConsistent(file);
  auto backed = readBack(file);
  TIconLibrary &back = *backed;
  ASSERT_EQ(back.Icons().Count(), 32767);
  // The reader's own made-up names look like "lib 001", so this one was read from the file,
  // although the header's offset can no longer lead to it.
  EXPECT_EQ(back.Icons().Strings(32766), "Icon 32767");
  ASSERT_EQ(back.Icons().Objects(15999)->Images().Count(), 1);
  auto b = back.Icons().Objects(15999)->Images().Get(0)->Bytes();
  EXPECT_EQ(Bytes(b.begin(), b.end()), dib);
  EXPECT_EQ(back.Icons().Objects(16000)->Images().Count(), 0);
}

TEST(IclWriter, MoreResourcesThanTheOffsetsCanTellApartAreRefused) {
  // 65534 resources of non-zero length need 65534 distinct units, and the
  // tables before them at least one more: no shift can place them all.
  TempDir dir;
  // Known old contents, so the last check can tell that a refused save left the target as it was.
  WriteFile(dir.file("old.icl"), Bytes{4, 5});
  TIconLibrary lib;
  // Each icon brings a directory and an image, and both counts stay at 32767, so only the layout
  // can fail. At shift 16 the table entries alone push the first resource to unit 13 or later, and
  // the last one past 65535; at shift 17 the file would pass 4 GiB.
  for (int i = 0; i < 32767; ++i)
    lib.Icons().AddIcon("", iconOf(Bytes(16, 1)));
  try {
    lib.SaveToFile(dir.file("old.icl"));
    FAIL();
  } catch (const EICLReadError &e) {
    EXPECT_STREQ(e.what(),
                 "The icons and images do not fit the 16-bit resource offsets of an Iconlibrary");
  }
  EXPECT_EQ(ReadFile(dir.file("old.icl")), (Bytes{4, 5}));
}

TEST(IclWriter, NameTableOffsetHoldsItsValueUpToTheLastResourceThatFits) {
  // 0x54 + 12 * (N + M) stays within 16 bits up to N + M = 5454.
  for (auto [icons, want] : {std::pair<int, int>{2727, 0x54 + 12 * 5454}, {2728, 0xFFFF}}) {
    TIconLibrary lib;
    for (int i = 0; i < icons; ++i)
      lib.Icons().AddIcon("", iconOf(Bytes(4, 1)));
    Bytes file = write(lib);
    EXPECT_EQ(ByteReader(file).u16(0xA6), want) << icons;
  }
}

// --- refused sets and the file on disk -------------------------------------

TEST(IclWriter, MoreImagesThanTheFormatNumbersAreRefusedBeforeWriting) {
  TempDir dir;
  WriteFile(dir.file("old.icl"), Bytes{1, 2, 3});
  for (int total : {32767, 32768}) {
    TIconLibrary lib;
    auto a = std::make_unique<TAdvancedIcon>();
    a->Images().SetCapacity(static_cast<std::uint16_t>(total));
    // One image fewer than the total, because icon b brings the last one. The limit therefore has
    // to count the images of the whole set, not those of one icon.
    for (int i = 0; i < total - 1; ++i)
      a->Images().Add(std::make_unique<TIconImage>());
    lib.Icons().AddIcon("a", std::move(a));
    lib.Icons().AddIcon("b", iconOf(Bytes(8, 1)));
    if (total == 32767) {
      Bytes file = write(lib);
      ASSERT_EQ(parse(file).images.size(), 32767u);
      // The id is 0x8000 plus the image's number, and 0x8000 + 32767 = 0xFFFF uses up the 16 bits.
      // A 32768th image would have no number left.
      EXPECT_EQ(parse(file).images.back().id, 0xFFFF);
      continue;
    }
    try {
      lib.SaveToFile(dir.file("old.icl"));
      FAIL();
    } catch (const EICLReadError &e) {
      EXPECT_STREQ(
          e.what(),
          "Iconlibraries with more than 32767 images are not possible (the set holds 32768)");
    }
  }
  EXPECT_EQ(ReadFile(dir.file("old.icl")), (Bytes{1, 2, 3}));
}

TEST(IclWriter, SaveReplacesTheFileAndLeavesNoTemporary) {
  TempDir dir;
  // The old file is much longer than the new one, so any part of it left at the end would make the
  // comparison fail.
  WriteFile(dir.file("lib.icl"), Bytes(5000, 9));
  TIconLibrary lib;
  lib.Icons().AddIcon("A", iconOf(MakeDibImage(16, 16, 4)));
  lib.SaveToFile(dir.file("lib.icl"));
  EXPECT_EQ(ReadFile(dir.file("lib.icl")), write(lib));
  // Counts everything in the folder: one entry means that only the library itself remains.
  int files = 0;
  for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path()))
    ++files;
  EXPECT_EQ(files, 1);

  TIconLibrary loaded;
  // Goes through the library's own loading by path, not through the reader that readBack calls
  // directly.
  loaded.LoadFromFile(dir.file("lib.icl"));
  EXPECT_EQ(namesOf(loaded), (std::vector<std::string>{"A"}));
  expectSameIcons(lib, loaded);
}

TEST(IclWriter, TheStreamedFileIsTheOneLaidOutInMemory) {
  // The tables first, the resources streamed behind them: byte for byte
  // what the layout gives, from one resource to beyond 5454 resources.
  TempDir dir;
  std::vector<std::unique_ptr<TIconLibrary>> sets;
  sets.push_back(std::make_unique<TIconLibrary>());
  sets.back()->Icons().AddIcon("Icon 1", iconOf(Bytes(744, 3)));
  sets.push_back(std::make_unique<TIconLibrary>());
  // Three times 65535 bytes need shift 2, and each image gets one byte of fill to reach 65536.
  // This set therefore also checks the fill written between streamed resources.
  for (int i = 0; i < 3; ++i)
    sets.back()->Icons().AddIcon("", iconOf(Bytes(0xFFFF, static_cast<std::uint8_t>(i))));
  sets.push_back(std::make_unique<TIconLibrary>());
  const Bytes dib = MakeDibImage(16, 16, 1);
  for (int i = 0; i < 32767; ++i)
    sets.back()->Icons().AddIcon("", i < 16000 ? iconOf(dib) : std::make_unique<TAdvancedIcon>());
  for (const auto &lib : sets) {
    // The same path is used for the three sets, so each save also replaces the file before it. The
    // returned size must be that of the finished file.
    const std::uint64_t size = lib->SaveToFile(dir.file("s.icl"));
    const Bytes file = ReadFile(dir.file("s.icl"));
    EXPECT_EQ(file, write(*lib)) << lib->Icons().Count();
    EXPECT_EQ(size, file.size());
  }
}

TEST(IclWriter, CommandLineSaysTheSizeOfALibraryOverOneHundredMegabytes) {
  TempDir dir;
  // One image of 101 MiB, held sparse on disk.
  const std::uint32_t big = 101u << 20;
  Bytes ico = MakeIco({IcoImage{0, 0, 0, 0, 1, 32, Bytes(40, 0)}});
  // Overwrites the length in the only directory entry, 8 bytes into it after the 6-byte file
  // header, so that the entry claims 101 MiB.
  put32(ico, 6 + 8, big);
  WriteFile(dir.file("big.ico"), ico);
  // 22 is the header and one 16-byte entry, where the image begins. Growing the file supplies the
  // claimed bytes as zeros.
  std::filesystem::resize_file(dir.file("big.ico"), 22 + std::uintmax_t{big});
  WriteFile(dir.file("small.ico"), MakeIco({DibEntry(16, 16, 4)}));
  auto r = RunCommand(Cli() + " save-icl " + ShellWord(dir.file("out.icl")) + " " +
                      ShellWord(dir.file("big.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  const auto size = std::filesystem::file_size(dir.file("out.icl"));
  // Shifting by 20 gives whole megabytes and drops the rest, so the tables added to the 101 MiB do
  // not show in that figure.
  EXPECT_EQ(r.out, "tessellon-cli: " + dir.file("out.icl") + ": " + std::to_string(size) +
                       " bytes written (" + std::to_string(size >> 20) + " MB)\n");
  std::filesystem::remove(dir.file("out.icl"));
  r = RunCommand(Cli() + " save-icl " + ShellWord(dir.file("out.icl")) + " " +
                 ShellWord(dir.file("small.ico")));
  EXPECT_EQ(r.code, 0);
  // A small library is written without a word, so any output at all would fail here.
  EXPECT_EQ(r.out, "");
}

TEST(IclWriter, FileThatCannotBeCreatedRaisesThePlatformError) {
  TIconLibrary lib;
  lib.Icons().AddIcon("A", iconOf(MakeDibImage(16, 16, 4)));
  try {
    lib.SaveToFile("/nonexistent/dir/x.icl");
    FAIL();
  } catch (const EFCreateError &e) {
    // The message joins the path with the system's own text for the error, so the reason reaches
    // the user.
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file /nonexistent/dir/x.icl: No such file or directory");
  }
}

TEST(IclWriter, CommandLineWritesAndListsALibrary) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8)}));
  WriteFile(dir.file("b.ico"), MakeIco({DibEntry(48, 48, 32)}));
  auto r = RunCommand(Cli() + " save-icl " + ShellWord(dir.file("out.icl")) + " " +
                      ShellWord(dir.file("a.ico")) + " " + ShellWord(dir.file("b.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  auto l = RunCommand(Cli() + " list " + ShellWord(dir.file("out.icl")));
  ASSERT_EQ(l.code, 0) << l.out;
  // The listing shows index, name and image count. Its names come from the library's file name,
  // OUT here, and not from the names stored inside, A_0 and B_0, which the reader shows below.
  EXPECT_NE(l.out.find("0\tOUT_0\t2\t"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("1\tOUT_1\t1\t"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("\t48 x 48 - 32bit\t"), std::string::npos) << l.out;
  // The names stored are those of the set that was saved.
  T16BitReader reader(dir.file("out.icl"));
  ASSERT_TRUE(reader.Read());
  ASSERT_EQ(reader.Icons().size(), 2u);
  EXPECT_EQ(reader.Icons()[0].first, "A_0");
  EXPECT_EQ(reader.Icons()[1].first, "B_0");

  WriteFile(dir.file("keep.icl"), Bytes{7});
  WriteFile(dir.file("plain.txt"), MakeIco({})); // an .ico without images
  auto e = RunCommand(Cli() + " save-icl " + ShellWord(dir.file("keep.icl")) + " " +
                      ShellWord(dir.file("plain.txt")));
  // Code 1 is a set that cannot be written, and the existing file must keep its single byte. Code
  // 2, checked last, is a command line that names no input files.
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.out.find("Unable to write Iconlibrary with no icons."), std::string::npos) << e.out;
  EXPECT_EQ(ReadFile(dir.file("keep.icl")), Bytes{7});
  EXPECT_EQ(RunCommand(Cli() + " save-icl " + ShellWord(dir.file("x.icl"))).code, 2);
}

TEST(IclWriter, SetOfExactly32767IconsIsWritten) {
  TempDir dir;
  TIconLibrary lib;
  // The table entries alone take 12 * 32767 = 393204 bytes, so the directories lie beyond what
  // shift 0 can reach and the alignment has to grow even without images.
  for (int i = 0; i < 32767; ++i)
    lib.Icons().AddIcon("", std::make_unique<TAdvancedIcon>());
  lib.SaveToFile(dir.file("max.icl"));
  Bytes file = ReadFile(dir.file("max.icl"));
  Parsed p = parse(file);
  ASSERT_EQ(p.groups.size(), 32767u);
  // The last icon gets id 0xFFFF, the highest that fits beside the high bit, which is why 32767
  // icons can still be numbered.
  EXPECT_EQ(p.groups.back().id, 0x8000 + 32767);
  EXPECT_TRUE(p.images.empty());
  expectConsistent(file);
}
