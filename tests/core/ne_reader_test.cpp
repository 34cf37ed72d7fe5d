// The 16-bit module reader and the platform's NE resource walk, on modules
// built in memory the way other tools lay them out.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <variant>

#include "library/t16bitreader.h"
#include "modules/nemodule.h"
#include "modules/shell.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// A type or resource name: a number (stored with bit 15 set) or a string
// (stored in the table's string section).
using Id = std::variant<std::uint16_t, std::string>;

// One resource as a test describes it. Setting length changes just the number stored in the table,
// never the bytes written, so a test can make an entry claim more than the file holds.
struct Res {
  Id id;
  Bytes data;
  std::optional<std::uint16_t> length; // units stored, when not the padded size
};

// The resources of one type. count and rawType overwrite what the block would store and nothing
// else: res is still written whole. As rawType 0 means "encode type", a raw zero cannot be asked
// for here.
struct Block {
  Id type;
  std::vector<Res> res;
  std::optional<std::uint16_t> count; // count stored, when not res.size()
  std::uint16_t rawType = 0;          // stored as is when not 0
};

// What build() turns into a file. The defaults give a well-formed module with one-byte units and
// its NE header at 0x40, which puts the resource table at 0x80. Tests that damage bytes by
// position count on both numbers.
struct Module {
  std::uint16_t shift = 0;
  std::uint16_t headerOffset = 0x40;
  std::vector<Block> blocks;
  std::vector<std::string> names; // strings after those the ids use
  // Turning this off leaves out one zero byte, but build() still puts at least four zero bytes
  // after the section. A test that wants the names to run into the end of the file must cut the
  // file there too.
  bool nameTerminator = true;
  // When off, the last resource ends the file without fill, while its stored length still counts
  // the filled size.
  bool padLast = true;
};

// Lays the module out in the order the offsets depend on: strings are gathered, the table is
// sized, string offsets follow from that size, and only then are the headers written. Resource
// data is appended while the table entries are filled in behind it. Positions are kept as indexes,
// because out grows and may move in memory.
Bytes build(const Module &m) {
  // The string section: ids' strings first, then the extra names.
  std::vector<std::string> strings;
  std::map<std::string, std::size_t> at;
  // Notes a string once, however many ids use it. The 0 only marks it as seen; its real offset
  // needs the table's size, which is not known until the blocks have been counted.
  auto addString = [&](const Id &id) {
    if (auto s = std::get_if<std::string>(&id); s && !at.count(*s)) {
      at[*s] = 0;
      strings.push_back(*s);
    }
  };
  for (const auto &b : m.blocks) {
    addString(b.type);
    for (const auto &r : b.res)
      addString(r.id);
  }
  // The shift word and the zero word that ends the type list, then 8 bytes for a block and 12 for
  // a resource.
  std::size_t tableSize = 2 + 2;
  for (const auto &b : m.blocks)
    tableSize += 8 + 12 * b.res.size();
  // String ids are offsets from the start of the resource table, and the strings come right behind
  // it. With four blocks and five resources the table takes 4 + 32 + 60 = 96 bytes, so a first
  // string NAMED lies at 96 and the next, after its length byte and five letters, at 102.
  std::size_t pos = tableSize;
  Bytes section;
  for (const auto &s : strings) {
    at[s] = pos + section.size();
    section.push_back(static_cast<std::uint8_t>(s.size()));
    section.insert(section.end(), s.begin(), s.end());
  }
  for (const auto &s : m.names) {
    section.push_back(static_cast<std::uint8_t>(s.size()));
    section.insert(section.end(), s.begin(), s.end());
  }
  if (m.nameTerminator)
    section.push_back(0);

  const std::size_t header = m.headerOffset;
  const std::size_t table = header + 0x40;
  const std::size_t unit = std::size_t{1} << m.shift;
  std::size_t data = table + tableSize + section.size() + 4;
  // Data must start on a whole unit, since entries store positions in units. At shift 4, an end at
  // 213 is moved up to 224.
  data = (data + unit - 1) / unit * unit;

  Bytes out(data, 0);
  put16(out, 0, 0x5A4D);
  put32(out, 0x3C, static_cast<std::uint32_t>(header));
  put16(out, header, 0x454E);
  // Both table offsets count from the NE header, not from the start of the file. The name table is
  // placed where the string section ends, so the gathered strings lie between the two offsets.
  put16(out, header + 0x24, 0x40);
  put16(out, header + 0x26, static_cast<std::uint16_t>(0x40 + tableSize + section.size()));
  out[header + 0x36] = 2;
  put16(out, table, m.shift);
  // Bit 15 tells a number from a string offset: 14 is stored as 0x800E. A string must have its
  // final offset in the map by now.
  auto encode = [&](const Id &id) -> std::uint16_t {
    if (auto n = std::get_if<std::uint16_t>(&id))
      return static_cast<std::uint16_t>(0x8000 | *n);
    return static_cast<std::uint16_t>(at[std::get<std::string>(id)]);
  };
  std::size_t p = table + 2;
  std::size_t total = 0, done = 0;
  for (const auto &b : m.blocks)
    total += b.res.size();
  for (const auto &b : m.blocks) {
    // The type and count take the first four of the block's eight bytes; the other four stay zero.
    put16(out, p, b.rawType ? b.rawType : encode(b.type));
    put16(out, p + 2, b.count ? *b.count : static_cast<std::uint16_t>(b.res.size()));
    p += 8;
    for (const auto &r : b.res) {
      // A whole number of units, because the data start was rounded up and each resource before
      // this one was filled up. The position in units has to fit 16 bits, so at shift 0 a resource
      // must start below 65536.
      std::size_t start = out.size();
      out.insert(out.end(), r.data.begin(), r.data.end());
      bool last = ++done == total;
      // Rounds up to whole units: 3 bytes at shift 4 take 16 and are stored as length 1. At shift
      // 0 there is no fill.
      std::size_t padded = (r.data.size() + unit - 1) / unit * unit;
      if (!last || m.padLast)
        out.resize(start + padded, 0);
      put16(out, p, static_cast<std::uint16_t>(start >> m.shift));
      put16(out, p + 2, r.length ? *r.length : static_cast<std::uint16_t>(padded >> m.shift));
      put16(out, p + 4, 0x1C30);
      put16(out, p + 6, encode(r.id));
      p += 12;
    }
  }
  put16(out, p, 0);
  // Copied last, into room that was set aside when out was first sized; the resource data begins
  // beyond it.
  std::copy(section.begin(), section.end(), out.begin() + static_cast<long>(table + tableSize));
  return out;
}

// A square entry whose byte count is the image's true size. Tests that need a false count or size
// write the GroupEntry out by hand.
GroupEntry entryFor(const Bytes &image, int size, std::uint16_t id, std::uint16_t bpp = 4) {
  return {static_cast<std::uint8_t>(size), bpp, static_cast<std::uint32_t>(image.size()), id};
}

// Two groups over three images, like a small library.
struct Sample {
  Bytes a = MakeDibImage(16, 16, 4, 1);
  Bytes b = MakeDibImage(32, 32, 8, 2);
  Bytes c = MakePngImage(48, 48);
  // Gives a fresh module on each call, for the test to alter. The order matters to those tests:
  // blocks[0] holds the groups and blocks[1] the images, whose ids 1, 2 and 3 stand for a, b and
  // c. Group 1 names a and b, group 2 names c.
  Module module(std::uint16_t shift = 0) const {
    Module m;
    m.shift = shift;
    m.blocks = {
        {std::uint16_t{14},
         {{std::uint16_t{1}, MakeGroup({entryFor(a, 16, 1), entryFor(b, 32, 2, 8)}), {}},
          {std::uint16_t{2}, MakeGroup({entryFor(c, 48, 3, 32)}), {}}},
         {},
         0},
        {std::uint16_t{3},
         {{std::uint16_t{1}, a, {}}, {std::uint16_t{2}, b, {}}, {std::uint16_t{3}, c, {}}},
         {},
         0},
    };
    return m;
  }
};

// The outcome of one read, kept after the reader itself is gone.
struct ReadResult {
  bool ok;
  std::string error;
  std::vector<TIconList::Entry> icons;
};

// Callers often pass a module built on the spot, which is destroyed before they look at the icons.
// The icons moved out here must therefore stay valid without the reader and without file.
ReadResult read(const Bytes &file, const std::string &name = "tools.icl") {
  T16BitReader reader(name, file);
  ReadResult r;
  r.ok = reader.Read();
  r.error = reader.ErrorMessage();
  r.icons = std::move(reader.Icons());
  return r;
}

std::vector<std::string> names(const ReadResult &r) {
  std::vector<std::string> out;
  for (const auto &e : r.icons)
    out.push_back(e.first);
  return out;
}

// Bytes() is expected to give the image without its fill; the Data member still includes it.
Bytes bytesOf(const TIconImage &image) {
  auto b = image.Bytes();
  return Bytes(b.begin(), b.end());
}

} // namespace

// --- layouts of other tools ------------------------------------------------

class AnyShift : public ::testing::TestWithParam<int> {};

// The same module at several unit sizes. Image bytes must come out equal at each of them, although
// the data read is longer: an image of 300 bytes at shift 9 occupies one unit of 512.
TEST_P(AnyShift, ReadsEveryGroupWithItsImages) {
  Sample s;
  auto r = read(build(s.module(static_cast<std::uint16_t>(GetParam()))));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 2u);
  const auto &first = r.icons[0].second->Images();
  ASSERT_EQ(first.Count(), 2);
  EXPECT_EQ(bytesOf(*first.Get(0)), s.a);
  EXPECT_EQ(bytesOf(*first.Get(1)), s.b);
  EXPECT_EQ(first.Get(1)->BitCount, 8);
  ASSERT_EQ(r.icons[1].second->Images().Count(), 1);
  EXPECT_EQ(bytesOf(*r.icons[1].second->Images().Get(0)), s.c);
  // The data read includes the fill up to the next unit.
  std::size_t unit = std::size_t{1} << GetParam();
  EXPECT_EQ(first.Get(0)->Data.size(), (s.a.size() + unit - 1) / unit * unit);
}

// From units of one byte, where nothing is filled up, to units of 4096 bytes.
INSTANTIATE_TEST_SUITE_P(Shifts, AnyShift, ::testing::Values(0, 1, 2, 4, 5, 9, 12));

TEST(NEReader, TypeBlocksInAnyOrderNamedTypesAndNamesAfterTheTypeList) {
  Sample s;
  Module m;
  m.shift = 4;
  // The images come before the group that names them, and id 7 before id 5. The group lists 5
  // first, so the expected order of images shows that they are looked up by id and not by
  // position.
  m.blocks = {
      {std::string("NAMED"), {{std::uint16_t{1}, Bytes{1, 2, 3}, {}}}, {}, 0},
      {std::uint16_t{16}, {{std::uint16_t{1}, Bytes(40, 7), {}}}, {}, 0},
      {std::uint16_t{3}, {{std::uint16_t{7}, s.b, {}}, {std::uint16_t{5}, s.a, {}}}, {}, 0},
      {std::uint16_t{14},
       {{std::string("APP"), MakeGroup({entryFor(s.a, 16, 5), entryFor(s.b, 32, 7, 8)}), {}}},
       {},
       0},
  };
  Bytes file = build(m);
  // The strings NAMED and APP after the type list are gathered as names; two
  // names for one group means generated names.
  auto r = read(file, "/some/dir/foreign.dll");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 1u);
  EXPECT_EQ(r.icons[0].first, "foreign 001");
  const auto &images = r.icons[0].second->Images();
  ASSERT_EQ(images.Count(), 2);
  EXPECT_EQ(bytesOf(*images.Get(0)), s.a);
  EXPECT_EQ(bytesOf(*images.Get(1)), s.b);

  // The platform's walk sees every resource, named ones included.
  auto module = LoadNEModuleFromBytes(file);
  ASSERT_TRUE(module);
  // Counts group resources, not images: the one group here holds two images.
  EXPECT_EQ(CountNEGroupIcons(file), 1u);
  auto groups = module->EnumResourceNames(TResName(RT_GROUP_ICON));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], TResName(std::string("APP")));
  auto version = module->FindResource(TResName(RT_VERSION), TResName(1));
  ASSERT_TRUE(version);
  EXPECT_EQ(Bytes(version->begin(), version->begin() + 40), Bytes(40, 7));
  EXPECT_EQ(version->size(), 48u); // padded to 16 bytes
  // Names compare without regard to case, as the platform's do.
  auto named = module->FindResource(TResName(std::string("named")), TResName(1));
  ASSERT_TRUE(named);
  ASSERT_FALSE(named->empty());
  EXPECT_EQ((*named)[0], 1);
  EXPECT_FALSE(module->FindResource(TResName(RT_VERSION), TResName(2)));
  auto icons = module->EnumResourceNames(TResName(RT_ICON));
  // Names are listed in the order of the table, not sorted.
  EXPECT_EQ(icons, (std::vector<TResName>{TResName(7), TResName(5)}));
  // A resource found through the module reads as an icon of the model.
  TAdvancedIcon icon;
  ASSERT_TRUE(icon.LoadFromResource(*module, TResName(std::string("APP"))));
  ASSERT_EQ(icon.Images().Count(), 2);
  EXPECT_EQ(bytesOf(*icon.Images().Get(1)), s.b);
}

TEST(NEReader, EachIconKnowsItsFileAndGroupResource) {
  Sample s;
  Module m = s.module();
  // A third group, under a string id, so that the source is checked for both kinds of resource
  // name. The icons are expected in table order.
  m.blocks[0].res.push_back({std::string("APP"), MakeGroup({entryFor(s.a, 16, 1)}), {}});
  auto r = read(build(m), "/some/dir/tools.icl");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 3u);
  const TResName want[] = {TResName(1), TResName(2), TResName(std::string("APP"))};
  for (std::size_t i = 0; i < 3; ++i) {
    const TIconSource &source = r.icons[i].second->Source();
    EXPECT_EQ(source.File, "/some/dir/tools.icl");
    ASSERT_TRUE(source.Resource) << i;
    EXPECT_EQ(*source.Resource, want[i]) << i;
    EXPECT_FALSE(source.Language) << "16-bit resources have no languages";
  }
}

TEST(NEReader, LastResourceWithoutItsFillKeepsTheBytesThatAreThere) {
  Sample s;
  // At shift 6 the stored length is a multiple of 64, so without the fill it reaches past the end
  // of the file.
  Module m = s.module(6);
  m.padLast = false;
  Bytes file = build(m);
  // Guards the test itself: had the image ended on a unit by chance, there would be no missing
  // fill to read over.
  ASSERT_NE(file.size() % 64, 0u);
  auto r = read(file);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 2u);
  ASSERT_EQ(r.icons[1].second->Images().Count(), 1);
  EXPECT_EQ(bytesOf(*r.icons[1].second->Images().Get(0)), s.c);
}

TEST(NEReader, IconResourcePastTheEndIsCutAndItsByteCountFollows) {
  Sample s;
  Module m = s.module();
  // At shift 0 this claims 65535 bytes. The image is the last thing in the file and has no fill,
  // so the 10 bytes dropped below are its own, and the group's byte count must shrink by the same
  // 10.
  m.blocks[1].res[2].length = 0xFFFF; // the last image claims far more than the file
  Bytes file = build(m);
  file.resize(file.size() - 10); // and the file ends inside it
  auto r = read(file);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 2u);
  ASSERT_EQ(r.icons[1].second->Images().Count(), 1);
  const TIconImage &image = *r.icons[1].second->Images().Get(0);
  EXPECT_EQ(image.BytesInRes, s.c.size() - 10);
  EXPECT_EQ(bytesOf(image), Bytes(s.c.begin(), s.c.end() - 10));
}

TEST(NEReader, GroupClaimingMoreBytesThanItsImageHoldsIsCutToThem) {
  Sample s;
  Module m = s.module();
  // The entry claims 100000 bytes, while resource 3 holds just the PNG. At shift 0 no fill blurs
  // the limit, so the expected count is exactly its size.
  m.blocks[0].res[1].data = MakeGroup({{48, 32, 100000, 3}});
  auto r = read(build(m));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 2u);
  ASSERT_EQ(r.icons[1].second->Images().Count(), 1);
  EXPECT_EQ(r.icons[1].second->Images().Get(0)->BytesInRes, s.c.size());
}

TEST(NEReader, OnlyTheEntriesAGroupWhollyHoldsAreRead) {
  Sample s;
  Module m = s.module();
  Bytes g = MakeGroup({entryFor(s.a, 16, 1), entryFor(s.b, 32, 2)});
  put16(g, 4, 40000); // a count far beyond the two entries held
  // A group is a 6-byte header and 14 bytes an entry, here 34 bytes. Cut to 31, it holds the first
  // entry whole and 11 bytes of the second, which must not be read.
  g.resize(g.size() - 3);
  m.blocks[0].res[0].data = g;
  auto r = read(build(m));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 2u);
  ASSERT_EQ(r.icons[0].second->Images().Count(), 1);
  // The claimed count of 40000 must not decide how much room is set aside.
  EXPECT_LT(r.icons[0].second->Images().Capacity(), 2);
}

TEST(NEReader, GroupsMayShareImages) {
  Sample s;
  Module m = s.module();
  // Image 1 is named twice by this group and once by the first one; a lookup must not use the
  // resource up.
  m.blocks[0].res[1].data = MakeGroup({entryFor(s.a, 16, 1), entryFor(s.a, 16, 1)});
  auto r = read(build(m));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 2u);
  ASSERT_EQ(r.icons[1].second->Images().Count(), 2);
  EXPECT_EQ(bytesOf(*r.icons[1].second->Images().Get(1)), s.a);
}

TEST(NEReader, ImagesKeepTheSizeTheirGroupEntryStates) {
  Sample s;
  Module m = s.module();
  // The bitmap header says 16 x 16; the group entry says 40.
  m.blocks[0].res[0].data = MakeGroup({{40, 4, static_cast<std::uint32_t>(s.a.size()), 1}});
  auto r = read(build(m));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 2u);
  ASSERT_EQ(r.icons[0].second->Images().Count(), 1);
  EXPECT_EQ(r.icons[0].second->Images().Get(0)->Width, 40);
  EXPECT_EQ(r.icons[0].second->Images().Get(0)->Height, 40);
}

TEST(NEReader, OnlyTheLowEightBitsOfANumberedTypeCount) {
  Sample s;
  Module m = s.module();
  // Bit 15 marks both types as numbers; the low bytes are 0x0E, which is 14, and 0x03. The bits
  // between are to be ignored.
  m.blocks[0].rawType = 0x810E;
  m.blocks[1].rawType = 0xFF03;
  auto r = read(build(m));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.icons.size(), 2u);
}

// A bad group header costs that icon its images but not the file its success, unlike a good group
// that names a missing image. The four headers are two with other leading fields, an empty one,
// and one of 3 bytes, shorter than the header itself.
TEST(NEReader, RefusedGroupHeaderGivesAnIconWithoutImages) {
  Sample s;
  for (Bytes g : {MakeGroup({entryFor(s.a, 16, 1)}, 1, 1), MakeGroup({entryFor(s.a, 16, 1)}, 0, 2),
                  Bytes{}, Bytes{0, 0, 1}}) {
    Module m = s.module();
    m.blocks[0].res[1].data = g;
    auto r = read(build(m));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.icons.size(), 2u);
    EXPECT_EQ(r.icons[1].second->Images().Count(), 0);
    EXPECT_EQ(r.icons[0].second->Images().Count(), 2);
  }
}

// --- names -----------------------------------------------------------------

TEST(NEReader, StoredNamesAreUsedWhenTheyNumberTheGroups) {
  Sample s;
  struct Case {
    std::vector<std::string> stored;
    std::vector<std::string> want;
  };
  // Sample's ids are all numbers, so the string section holds the stored names alone. An ICL is
  // dropped as long as no name is held: from ICL, ICL, B only B remains, one name for two groups,
  // and generated names are used. In X, ICL the second is kept, which makes two names for two
  // groups.
  const std::vector<Case> cases = {
      {{"ICL", "A", "BB"}, {"A", "BB"}},
      {{"A", "BB"}, {"A", "BB"}},
      // A later ICL is a name like any other, but only once a name is held.
      {{"ICL", "A", "ICL"}, {"A", "ICL"}},
      {{"X", "ICL"}, {"X", "ICL"}},
      {{"ICL", "ICL", "B"}, {"tools 001", "tools 002"}},
      // Too few or too many names: generated ones.
      {{"ICL", "A"}, {"tools 001", "tools 002"}},
      {{"A", "B", "C"}, {"tools 001", "tools 002"}},
      {{}, {"tools 001", "tools 002"}},
      // Case matters for the module name.
      {{"icl", "A"}, {"icl", "A"}},
  };
  for (const auto &c : cases) {
    Module m = s.module();
    m.names = c.stored;
    auto r = read(build(m));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(names(r), c.want);
  }
}

TEST(NEReader, GeneratedNamesHaveAtLeastThreeDigits) {
  Bytes image = MakeDibImage(16, 16, 4);
  Module m;
  // A thousand groups share one image, which keeps the file small enough for 16-bit positions at
  // shift 0. No names are stored, so the reader has to number the icons.
  Block groups{std::uint16_t{14}, {}, {}, 0};
  for (int i = 0; i < 1000; ++i)
    groups.res.push_back(
        {static_cast<std::uint16_t>(i + 1), MakeGroup({entryFor(image, 16, 1)}), {}});
  m.blocks = {groups, {std::uint16_t{3}, {{std::uint16_t{1}, image, {}}}, {}, 0}};
  auto r = read(build(m), "/x/tools.icl");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.icons.size(), 1000u);
  EXPECT_EQ(r.icons[0].first, "tools 001");
  EXPECT_EQ(r.icons[98].first, "tools 099");
  EXPECT_EQ(r.icons[998].first, "tools 999");
  // Three digits are a minimum width: the number grows to four rather than being cut.
  EXPECT_EQ(r.icons[999].first, "tools 1000");
}

TEST(NEReader, BaseNameLosesFolderAndUpToThirtyCharactersOfExtension) {
  // The folder goes first, so a dot in it does not count, and then up to 30 characters from the
  // last dot on, the dot among them. With 29 letters the extension is exactly 30 long and
  // vanishes; with 30 letters one is left over, giving "xe"; with 35 letters six are left.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b/my.icons.icl", "my.icons"},
      {"/a.b/noext", "noext"},
      {"plain.icl", "plain"},
      {"x." + std::string(29, 'e'), "x"},
      {"x." + std::string(30, 'e'), "xe"},
      {"x." + std::string(35, 'e'), "x" + std::string(6, 'e')},
  };
  for (const auto &[file, base] : cases)
    EXPECT_EQ(T16BitReader(file, Bytes{}).BaseName(), base) << file;
}

// --- refused files ---------------------------------------------------------

TEST(NEReader, EveryHeaderAndTableCheckHasItsMessage) {
  Sample s;
  const Bytes good = build(s.module());
  struct Case {
    const char *what;
    std::function<void(Bytes &)> damage;
    const char *message;
  };
  // One damage to each case, placed by the default layout: the header at 0x40, the table at 0x80,
  // the first block's count at 0x84. A count of 0x4000 asks for 196608 bytes of entries, far more
  // than the file has. Cutting to 0x65 bytes leaves half of the word that holds the table's
  // offset.
  const std::vector<Case> cases = {
      {"empty file", [](Bytes &b) { b.clear(); }, "Not a valid ICL File"},
      {"one byte", [](Bytes &b) { b.resize(1); }, "Not a valid ICL File"},
      {"no MZ", [](Bytes &b) { b[1] = 'X'; }, "Not a valid ICL File"},
      {"header offset 0x3B", [](Bytes &b) { put16(b, 0x3C, 0x3B); }, "Invalid Windows 16 Offset"},
      {"header offset 0", [](Bytes &b) { put16(b, 0x3C, 0); }, "Invalid Windows 16 Offset"},
      // 0x3C itself passes the offset check but holds no NE signature.
      {"header offset 0x3C", [](Bytes &b) { put16(b, 0x3C, 0x3C); }, "Invalid Windows 16 Header"},
      {"header offset past the end", [](Bytes &b) { put16(b, 0x3C, 0xFFF0); },
       "Invalid Windows 16 Header"},
      {"PE instead of NE",
       [](Bytes &b) {
         b[0x41] = 'E';
         b[0x40] = 'P';
       },
       "Invalid Windows 16 Header"},
      {"no resource table", [](Bytes &b) { put16(b, 0x40 + 0x24, 0); }, "No Resources in file"},
      {"no name table", [](Bytes &b) { put16(b, 0x40 + 0x26, 0); }, "Names Table not found"},
      {"file ends in the NE header", [](Bytes &b) { b.resize(0x40 + 0x25); }, "Stream read error"},
      {"type list runs past the end", [](Bytes &b) { put16(b, 0x80 + 2 + 2, 0x4000); },
       "Stream read error"},
      {"resource table past the end", [](Bytes &b) { put16(b, 0x40 + 0x24, 0xFF00); },
       "Stream read error"},
  };
  for (const auto &c : cases) {
    // A new copy for each case, so that damages do not add up and hide which check answered.
    Bytes file = good;
    c.damage(file);
    auto r = read(file);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.message) << c.what;
    EXPECT_TRUE(r.icons.empty()) << c.what;
  }
}

TEST(NEReader, ModulesWithoutIconsOrGroupsAreRefused) {
  Sample s;
  struct Case {
    const char *what;
    std::function<void(Module &)> change;
  };
  // These modules are sound in their headers but lack one of the two types needed. Raw type 0x000E
  // has bit 15 clear, which makes it a string offset and not the number 14.
  const std::vector<Case> cases = {
      {"no RT_ICON", [](Module &m) { m.blocks.pop_back(); }},
      {"no RT_GROUP_ICON", [](Module &m) { m.blocks.erase(m.blocks.begin()); }},
      {"RT_ICON with count 0", [](Module &m) { m.blocks[1].res.clear(); }},
      {"RT_GROUP_ICON only named", [](Module &m) { m.blocks[0].rawType = 0x000E; }},
      // A later empty block of the same type replaces the first.
      {"second RT_ICON block empty",
       [](Module &m) {
         m.blocks.push_back({std::uint16_t{3}, {}, {}, 0});
       }},
  };
  for (const auto &c : cases) {
    Module m = s.module();
    c.change(m);
    auto r = read(build(m));
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, "ResourceTable has an Error") << c.what;
  }
}

TEST(NEReader, AGroupNamingAMissingImageFailsTheWholeFile) {
  Sample s;
  Module m = s.module();
  // Ids run from 1 to 3, so 9 is missing. The first group is good, yet its icon must not be handed
  // out either.
  m.blocks[0].res[1].data = MakeGroup({entryFor(s.c, 48, 9)});
  auto r = read(build(m));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Icon Resource Not Found");
  EXPECT_TRUE(r.icons.empty());
}

TEST(NEReader, WalksEndAtTheEndOfTheFile) {
  Sample s;
  {
    // Stored names without their closing zero, up to the last byte.
    Module m = s.module();
    m.names = {"A", "B"};
    m.nameTerminator = false;
    Bytes file = build(m);
    // Cut the file right after the names.
    std::size_t table = 0x80, end = table + 2 + 8 + 24 + 8 + 36 + 2 + 4;
    // The sum follows the table: the shift word, 8 + 24 for the groups, 8 + 36 for the images, the
    // closing zero word, then two names of two bytes each. The file now ends with the letter B,
    // and looking for a further name runs out of bytes.
    file.resize(end);
    auto r = read(file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Stream read error");
  }
  {
    // A group resource running past the end fails the read.
    Module m = s.module();
    // 32767 bytes from the group's start reach beyond the file. An image that runs over is cut to
    // what is there; a group is not.
    m.blocks[0].res[1].length = 0x7FFF;
    auto r = read(build(m));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Stream read error");
  }
  {
    // So does a shift that puts every resource beyond any file.
    Module m = s.module();
    Bytes file = build(m);
    // The table's first word is the shift. Here only the refusal is checked, not its message.
    put16(file, 0x80, 60);
    auto r = read(file);
    EXPECT_FALSE(r.ok);
  }
}

TEST(NEReader, EveryPrefixOfAModuleIsReadOrRefusedSafely) {
  Sample s;
  s.b = MakeDibImage(16, 16, 1, 2); // small images keep the many reads quick
  s.c = MakePngImage(8, 8);
  Module m = s.module(3);
  m.names = {"ICL", "A", "B"};
  Bytes file = build(m);
  // Cuts the file at each length short of the whole. build() writes the groups' data ahead of the
  // images, so a prefix that still reads must end within the images and give both icons.
  for (std::size_t n = 0; n < file.size(); ++n) {
    auto r = read(Bytes(file.begin(), file.begin() + static_cast<long>(n)));
    if (r.ok) {
      // Only the image data may be cut.
      ASSERT_EQ(r.icons.size(), 2u) << n;
    }
  }
  // Shows that the undamaged file does read, so the loop above was not merely refusing a bad
  // module.
  EXPECT_TRUE(read(file).ok);
}

TEST(NEReader, SharedResourcesCannotMultiplyMemoryWithoutBound) {
  // One large image named thousands of times by one shared group that
  // hundreds of group entries point at.
  Bytes image(60000, 1);
  std::vector<GroupEntry> entries(4000, GroupEntry{32, 4, 60000, 1});
  Module m;
  Block groups{std::uint16_t{14}, {{std::uint16_t{1}, MakeGroup(entries), {}}}, {}, 0};
  m.blocks = {groups, {std::uint16_t{3}, {{std::uint16_t{1}, image, {}}}, {}, 0}};
  // These 599 groups only make room in the table; they carry no data, and their entries are
  // overwritten below.
  for (int i = 0; i < 599; ++i)
    m.blocks[0].res.push_back({static_cast<std::uint16_t>(i + 2), Bytes{}, {}});
  Bytes big = build(m);
  // Every group entry points at the data of the first.
  const std::size_t entryPos = 0x80 + 2 + 8;
  Bytes one(big.begin() + static_cast<long>(entryPos),
            big.begin() + static_cast<long>(entryPos + 12));
  // Copies the whole 12-byte entry, position, length and id, so that 600 groups lead to the same
  // data.
  for (int i = 1; i < 600; ++i)
    std::copy(one.begin(), one.end(), big.begin() + static_cast<long>(entryPos + 12 * i));
  // Less than 200000 bytes of file name 600 x 4000 x 60000 bytes of images, 144 thousand million.
  // The read has to be refused by a limit, not by running out of memory.
  ASSERT_LT(big.size(), 200000u);
  auto r = read(big);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Icon library names more resource bytes than it holds");
}

// A file that cannot be opened is told by an exception before there is a reader to ask; damaged
// content is told by Read() returning false and ErrorMessage().
TEST(NEReader, UnreadableFileRaisesFromTheConstructor) {
  try {
    T16BitReader reader("/nonexistent/x.icl");
    FAIL();
  } catch (const EFOpenError &e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/x.icl"), std::string::npos);
  }
}

// --- through the icon set --------------------------------------------------

TEST(NEReader, IconSetLoadsAnNEModuleThroughTheShellCount) {
  TempDir dir;
  Sample s;
  Module m = s.module(4);
  m.names = {"ICL", "first", "second"};
  Bytes file = build(m);
  WriteFile(dir.file("lib.icl"), file);
  EXPECT_EQ(ExtractIconCount(dir.file("lib.icl")), 2u);
  TIconLibrary lib;
  // An icon from before the load, which must be gone afterwards: a load that succeeds replaces the
  // set instead of adding to it.
  lib.Icons().AddIcon("old", std::make_unique<TAdvancedIcon>());
  lib.LoadFromFile(dir.file("lib.icl"));
  ASSERT_EQ(lib.Icons().Count(), 2);
  EXPECT_EQ(lib.Icons().Strings(0), "first");
  EXPECT_EQ(lib.Icons().Strings(1), "second");
  EXPECT_EQ(lib.FileName(), dir.file("lib.icl"));

  // A library failing a check leaves the set as it was, yet names the file.
  Module bad = s.module();
  bad.blocks[0].res[1].data = MakeGroup({entryFor(s.c, 48, 9)});
  WriteFile(dir.file("bad.icl"), build(bad));
  // No exception is expected here, so a caller sees the failure neither from a throw nor from the
  // file name, which changes all the same.
  lib.LoadFromFile(dir.file("bad.icl"));
  EXPECT_EQ(lib.Icons().Count(), 2);
  EXPECT_EQ(lib.FileName(), dir.file("bad.icl"));
}

TEST(NEModule, CountsGroupIconsAndRefusesWhatIsNoModule) {
  Sample s;
  Bytes file = build(s.module());
  EXPECT_EQ(CountNEGroupIcons(file), 2u);
  EXPECT_EQ(ExtractIconCountFromBytes(file), 2u);
  // Bytes that are no module give an empty result rather than an exception, and so does a file
  // that is not there. The counting functions give 0 for a damaged one.
  EXPECT_FALSE(LoadNEModuleFromBytes(Bytes{'M', 'Z'}));
  EXPECT_FALSE(LoadNEModuleFromBytes(Bytes{}));
  EXPECT_FALSE(LoadNEModule("/nonexistent/x.dll"));
  Bytes cut = file;
  put16(cut, 0x80 + 2 + 2, 0x4000); // the type list runs past the end
  EXPECT_FALSE(LoadNEModuleFromBytes(cut));
  EXPECT_EQ(ExtractIconCountFromBytes(cut), 0u);
  // Equal resource and name table offsets mean no resources.
  Bytes none = file;
  put16(none, 0x40 + 0x26, 0x40);
  auto module = LoadNEModuleFromBytes(none);
  ASSERT_TRUE(module);
  EXPECT_TRUE(module->EnumResourceNames(TResName(RT_GROUP_ICON)).empty());
  EXPECT_EQ(CountNEGroupIcons(none), 0u);
}

TEST(NEModule, ResourceDataIsCutToTheFile) {
  Sample s;
  Module m = s.module();
  // The last image claims 65535 bytes. It ends the file without fill, so cutting the claim at the
  // end of the file leaves exactly its real size, and the resource is still listed with the
  // others.
  m.blocks[1].res[2].length = 0xFFFF;
  Bytes file = build(m);
  auto module = LoadNEModuleFromBytes(file);
  ASSERT_TRUE(module);
  auto last = module->FindResource(TResName(RT_ICON), TResName(3));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->size(), s.c.size());
  EXPECT_EQ(module->EnumResourceNames(TResName(RT_ICON)).size(), 3u);
}

TEST(NEModule, ReadsTheFileFromDisk) {
  TempDir dir;
  Sample s;
  WriteFile(dir.file("m.exe"), build(s.module(2)));
  auto module = LoadNEModule(dir.file("m.exe"));
  ASSERT_TRUE(module);
  auto g = module->FindResource(TResName(RT_GROUP_ICON), TResName(2));
  ASSERT_TRUE(g);
  // The word at offset 4 of a group is its number of entries; group 2 names one image.
  EXPECT_EQ(ByteReader(*g).u16(4), 1);
}
