/*
 * Checks the path from a PE module's resource directory to finished icons. T32BitReader walks the
 * group icons, fetches the RT_ICON resource each group entry names, and collects name and icon
 * pairs in Icons(). Modules come from fixture files or from a PeSpec that BuildPe turns into
 * bytes; there the images have to be in the spec before SizeOf is asked for their lengths, and
 * groups are added after them. Read or ReadModule has to run before Icons() is looked at. Other
 * tests send modules through TIconLibrary, the shell-style count and the plain TPEModule walk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/pe_builder.h"
#include "io/bytereader.h"
#include "io/exceptions.h"
#include "io/textconv.h"
#include "library/iconlibrary.h"
#include "library/t32bitreader.h"
#include "modules/pemodule.h"
#include "modules/shell.h"

using namespace tn;
using namespace tn::test;

namespace {

std::string Fixture(const std::string &name) {
  return std::string(TESSELLON_FIXTURES) + "/pe/" + name;
}

// Keeps the reader's order and any repeated names, so a comparison with this list checks the order
// of the directory as well as its content.
std::vector<std::string> Names(T32BitReader &r) {
  std::vector<std::string> out;
  for (auto &e : r.Icons())
    out.push_back(e.first);
  return out;
}

// Runs over the same entries in the same order as Names, so position i in both lists describes one
// icon.
std::vector<int> ImageCounts(T32BitReader &r) {
  std::vector<int> out;
  for (auto &e : r.Icons())
    out.push_back(e.second->Images().Count());
  return out;
}

// A module with RT_ICON 1..3 and groups built from them.
PeSpec IconSpec() {
  PeSpec spec;
  // Some tests rebuild an image with the same MakeDibImage arguments and compare bytes, so a
  // changed size, depth or seed here has to be changed there too.
  spec.resources = {
      {TResName(RT_ICON), TResName(1), 0, MakeDibImage(16, 16, 4, 1)},
      {TResName(RT_ICON), TResName(2), 0, MakeDibImage(32, 32, 8, 2)},
      {TResName(RT_ICON), TResName(3), 0, MakePngImage(256, 256)},
  };
  return spec;
}

// Gives 0 for an icon number the spec lacks, so a mistyped number does not fail here but yields a
// group entry that claims no bytes. The language is ignored and the first match counts.
std::uint32_t SizeOf(const PeSpec &spec, std::uint16_t iconId) {
  for (const auto &r : spec.resources)
    if (r.type == TResName(RT_ICON) && r.name == TResName(iconId))
      return static_cast<std::uint32_t>(r.data.size());
  return 0;
}

// Takes the group by value, so a caller can add the same bytes under many names. Groups go in with
// language 0.
void AddGroup(PeSpec &spec, TResName name, Bytes group) {
  spec.resources.push_back({TResName(RT_GROUP_ICON), std::move(name), 0, std::move(group)});
}

} // namespace

// --- fixtures built with windres and ld --------------------------------------

TEST(PeReader, ReadsNumberedAndNamedGroupsOfBothWidths) {
  for (const char *file : {"icons64.dll", "icons32.dll"}) {
    T32BitReader reader(Fixture(file));
    ASSERT_TRUE(reader.Read()) << file;
    // Named entries first (as stored, upper-cased by windres), then numbers.
    EXPECT_EQ(Names(reader),
              (std::vector<std::string>{"MAINICON", "SECOND ICON", "1", "2", "32512"}))
        << file;
    // Counts follow the names above: MAINICON has 1 image, SECOND ICON 2, group 1 has 3, group 2
    // has 1 and group 32512 has 3.
    EXPECT_EQ(ImageCounts(reader), (std::vector<int>{1, 2, 3, 1, 3})) << file;
  }
}

TEST(PeReader, FixtureImagesCarryTheirSizesAndBytes) {
  T32BitReader reader(Fixture("icons64.dll"));
  ASSERT_TRUE(reader.Read());
  // Has to be an ASSERT, since the next line reads index 4 and would run past a shorter list.
  ASSERT_EQ(reader.Icons().size(), 5u);
  const TAdvancedIcon &big = *reader.Icons()[4].second; // 32512
  ASSERT_EQ(big.Images().Count(), 3);
  const TIconImage &png = *big.Images().Get(2);
  // An icon directory keeps each dimension in a single byte. 256 does not fit, so it is stored as
  // 0.
  EXPECT_EQ(png.Width, 0); // 256 pixels
  EXPECT_EQ(png.Height, 0);
  EXPECT_EQ(png.BitCount, 32);
  ASSERT_GE(png.Bytes().size(), 8u);
  // A PNG starts with 0x89 and then the letters PNG, so byte 1 tells it from a DIB, whose header
  // starts with its own 32-bit size.
  EXPECT_EQ(png.Bytes()[1], 'P');
  const TIconImage &small = *big.Images().Get(0);
  EXPECT_EQ(small.Width, 16);
  EXPECT_EQ(small.BitCount, 8);
  EXPECT_EQ(small.BytesInRes, small.Data.size());
}

TEST(PeReader, SeveralLanguagesGiveOneIconPerName) {
  for (const char *file : {"langs64.dll", "langs32.dll"}) {
    T32BitReader reader(Fixture(file));
    ASSERT_TRUE(reader.Read()) << file;
    EXPECT_EQ(Names(reader), (std::vector<std::string>{"TOOLS", "1", "2"})) << file;
    // Group 1: the neutral one (one 48-pixel image), not English (three).
    // Group 2: no neutral; German, the first, has three images, French two.
    EXPECT_EQ(ImageCounts(reader), (std::vector<int>{1, 1, 3})) << file;
    ASSERT_EQ(reader.Icons().size(), 3u) << file;
    ASSERT_EQ(reader.Icons()[1].second->Images().Count(), 1) << file;
    EXPECT_EQ(reader.Icons()[1].second->Images().Get(0)->Width, 48) << file;
  }
}

TEST(PeReader, ModulesWithoutGroupIconsReadEmpty) {
  // noicons64.dll does have resources, since the version test below finds one in it; what it lacks
  // is group icons. Either way Read reports success, because finding nothing is not a failure.
  for (const char *file : {"noicons64.dll", "nores64.dll"}) {
    T32BitReader reader(Fixture(file));
    EXPECT_TRUE(reader.Read()) << file;
    EXPECT_TRUE(reader.Icons().empty()) << file;
    EXPECT_EQ(ExtractIconCount(Fixture(file)), 0u) << file;
  }
}

TEST(PeReader, ShellCountsGroupIcons) {
  // Groups are counted, not images: icons64.dll holds 1 + 2 + 3 + 1 + 3 = 10 images but gives 5.
  // Further languages of a group add nothing either.
  EXPECT_EQ(ExtractIconCount(Fixture("icons64.dll")), 5u);
  EXPECT_EQ(ExtractIconCount(Fixture("icons32.dll")), 5u);
  EXPECT_EQ(ExtractIconCount(Fixture("langs64.dll")), 3u);
}

TEST(PeReader, VersionResourceIsFoundByNumber) {
  for (const char *file : {"icons64.dll", "icons32.dll", "noicons64.dll"}) {
    auto m = LoadPEModule(Fixture(file));
    ASSERT_TRUE(m) << file;
    auto v = m->FindResource(TResName(RT_VERSION), TResName(1));
    ASSERT_TRUE(v) << file;
    // The block opens with three 16-bit fields, 6 bytes, and the 15 letters of the key take 30
    // bytes in UTF-16. Checking the size first keeps the subspan below inside the data.
    ASSERT_GE(v->size(), 6u + 30u);
    // VS_VERSION_INFO block: its length first, then the key in UTF-16.
    EXPECT_EQ(ByteReader(*v).u16(0), v->size()) << file;
    EXPECT_EQ(Utf16ToUtf8(v->subspan(6, 30)), "VS_VERSION_INFO") << file;
  }
}

TEST(PeReader, IconSetLoadsFixtureAndReplacesEntries) {
  TIconLibrary set;
  // The entry put in beforehand would make the count 6 if loading appended instead of replacing.
  set.Icons().AddIcon("old", std::make_unique<TAdvancedIcon>());
  set.LoadFromFile(Fixture("icons64.dll"));
  ASSERT_EQ(set.Icons().Count(), 5);
  EXPECT_EQ(set.Icons().Strings(4), "32512");
  EXPECT_EQ(set.FileName(), Fixture("icons64.dll"));
}

// --- directory walk against pefile ---------------------------------------------

TEST(PeReader, WalkMatchesPefile) {
  if (RunCommand("/usr/bin/python3 -c 'import pefile'").code != 0)
    GTEST_SKIP() << "python3-pefile is not installed";
  // Prints one line per leaf in directory order, with $ before a name and # before a number as
  // ResKey writes them. A module without resources prints nothing.
  const char *script = R"PY(
import pefile, sys
pe = pefile.PE(sys.argv[1], fast_load=True)
pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_RESOURCE']])
def nm(e):
    return '$' + str(e.name) if e.name is not None else '#' + str(e.id)
root = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE') else []
for t in root:
    for n in t.directory.entries:
        for l in n.directory.entries:
            d = l.data.struct
            print(nm(t), nm(n), l.id, d.OffsetToData, d.Size,
                  pe.get_offset_from_rva(d.OffsetToData))
)PY";
  // The braces around the stream below close it, so the script is completely on disk before Python
  // opens it.
  TempDir dir;
  { std::ofstream(dir.file("walk.py")) << script; }
  for (const char *file : {"icons64.dll", "icons32.dll", "langs64.dll", "langs32.dll",
                           "noicons64.dll", "nores64.dll"}) {
    auto out = RunCommand("/usr/bin/python3 " + dir.file("walk.py") + " " + Fixture(file));
    ASSERT_EQ(out.code, 0) << out.out;
    auto m = TPEModule::FromFile(Fixture(file));
    ASSERT_TRUE(m) << file;
    std::ostringstream ours;
    // The fields and separators have to match the script's print call exactly, because the whole
    // output is compared as one string. That makes the order of the leaves part of the test.
    for (const auto &r : m->Resources())
      ours << ResKey(r.Type) << " " << ResKey(r.Name) << " " << r.Language << " " << r.DataRva
           << " " << r.Size << " " << r.FileOffset << "\n";
    EXPECT_EQ(ours.str(), out.out) << file;
  }
}

// --- modules built in memory ------------------------------------------------

TEST(PeReader, ReadsGroupsBuiltInMemory) {
  PeSpec spec = IconSpec();
  AddGroup(spec, TResName(1),
           MakeGroup({{16, 4, SizeOf(spec, 1), 1}, {32, 8, SizeOf(spec, 2), 2}}));
  AddGroup(spec, TResName(32512), MakeGroup({{0, 32, SizeOf(spec, 3), 3}}));
  AddGroup(spec, TResName(std::string("App Icon")), MakeGroup({{32, 8, SizeOf(spec, 2), 2}}));
  T32BitReader reader("mem.dll");
  ASSERT_TRUE(reader.ReadModule(LoadPEModuleFromBytes(BuildPe(spec).bytes)));
  // App Icon was added last but is read first, because a resource directory lists named entries
  // before numbered ones.
  EXPECT_EQ(Names(reader), (std::vector<std::string>{"App Icon", "1", "32512"}));
  EXPECT_EQ(ImageCounts(reader), (std::vector<int>{1, 2, 1}));
  ASSERT_EQ(reader.Icons().size(), 3u);
  ASSERT_EQ(reader.Icons()[1].second->Images().Count(), 2);
  const TIconImage &im = *reader.Icons()[1].second->Images().Get(1);
  EXPECT_EQ(im.Width, 32);
  EXPECT_EQ(im.BitCount, 8);
  EXPECT_EQ(Bytes(im.Bytes().begin(), im.Bytes().end()), MakeDibImage(32, 32, 8, 2));
}

TEST(PeReader, GroupWithRefusedHeaderIsAddedWithoutImages) {
  PeSpec spec = IconSpec();
  AddGroup(spec, TResName(1), MakeGroup({{16, 4, SizeOf(spec, 1), 1}}, 1));    // reserved 1
  AddGroup(spec, TResName(2), MakeGroup({{16, 4, SizeOf(spec, 1), 1}}, 0, 2)); // a cursor
  AddGroup(spec, TResName(3), MakeGroup({{16, 4, SizeOf(spec, 1), 1}}));
  T32BitReader reader("mem.dll");
  ASSERT_TRUE(reader.ReadModule(LoadPEModuleFromBytes(BuildPe(spec).bytes)));
  EXPECT_EQ(Names(reader), (std::vector<std::string>{"1", "2", "3"}));
  // A refused header costs a group its images but not its place in the list, and the good group
  // after it is still read.
  EXPECT_EQ(ImageCounts(reader), (std::vector<int>{0, 0, 1}));
}

TEST(PeReader, GroupCutShortKeepsWhatWasRead) {
  PeSpec spec = IconSpec();
  // A group header takes 6 bytes (reserved, type, count), so with 3 bytes there is not even a
  // count to read.
  AddGroup(spec, TResName(1), Bytes{0, 0, 1}); // inside the header
  Bytes group = MakeGroup({{16, 4, SizeOf(spec, 1), 1}, {32, 8, SizeOf(spec, 2), 2}});
  // Each entry takes 14 bytes, so the full group has 6 + 2 * 14 = 34. At 33 the first entry,
  // ending at byte 20, is whole and the second is one byte short, hence one image below.
  group.resize(group.size() - 1); // inside the second entry
  AddGroup(spec, TResName(2), group);
  AddGroup(spec, TResName(3), Bytes{});
  T32BitReader reader("mem.dll");
  ASSERT_TRUE(reader.ReadModule(LoadPEModuleFromBytes(BuildPe(spec).bytes)));
  EXPECT_EQ(Names(reader), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(ImageCounts(reader), (std::vector<int>{0, 1, 0}));
}

TEST(PeReader, MissingIconResourceIsReportedWithItsNumber) {
  PeSpec spec = IconSpec();
  // The first entry can be resolved and the second cannot. One missing RT_ICON fails the whole
  // read, unlike a group cut short, which keeps what it has.
  AddGroup(spec, TResName(1), MakeGroup({{16, 4, SizeOf(spec, 1), 1}, {16, 4, 40, 4000}}));
  T32BitReader reader("mem.dll");
  try {
    reader.ReadModule(LoadPEModuleFromBytes(BuildPe(spec).bytes));
    FAIL() << "expected an error";
  } catch (const EResNotFound &e) {
    EXPECT_STREQ(e.what(), "Resource 4000 not found");
  }
}

TEST(PeReader, IconResourceBeyondTheFileIsReportedMissing) {
  PeSpec spec = IconSpec();
  AddGroup(spec, TResName(1), MakeGroup({{16, 4, SizeOf(spec, 1), 1}}));
  auto img = BuildPe(spec);
  // Offset 4 of a resource data entry is its size, so the resource keeps a good address but claims
  // far more bytes than the file has. The module itself still loads; the error comes when the icon
  // is fetched.
  put32(img.bytes, img.dataEntries[0] + 4, 0x7FFFFFFF);
  T32BitReader reader("mem.dll");
  EXPECT_THROW(reader.ReadModule(LoadPEModuleFromBytes(img.bytes)), EResNotFound);
}

TEST(PeReader, MissingIconResourcePropagatesOutOfTheSetAndLeavesItUnchanged) {
  PeSpec spec = IconSpec();
  AddGroup(spec, TResName(1), MakeGroup({{16, 4, SizeOf(spec, 1), 1}}));
  // The bad group follows a good one, so the error comes when an icon could already have been
  // read. The set must not take over anything until the whole module has been read.
  AddGroup(spec, TResName(2), MakeGroup({{16, 4, 40, 77}}));
  TempDir dir;
  WriteFile(dir.file("bad.dll"), BuildPe(spec).bytes);
  TIconLibrary set;
  set.Icons().AddIcon("kept", std::make_unique<TAdvancedIcon>());
  try {
    set.LoadFromFile(dir.file("bad.dll"));
    FAIL() << "expected an error";
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "Resource 77 not found");
  }
  ASSERT_EQ(set.Icons().Count(), 1);
  EXPECT_EQ(set.Icons().Strings(0), "kept");
}

TEST(PeReader, BytesInResBeyondTheResourceUsesTheResource) {
  PeSpec spec = IconSpec();
  // The group claims 1000 bytes more than the resource holds. The length of the resource wins, and
  // the image records that length, not the claimed one.
  AddGroup(spec, TResName(1), MakeGroup({{16, 4, SizeOf(spec, 1) + 1000, 1}}));
  T32BitReader reader("mem.dll");
  ASSERT_TRUE(reader.ReadModule(LoadPEModuleFromBytes(BuildPe(spec).bytes)));
  ASSERT_EQ(reader.Icons().size(), 1u);
  ASSERT_EQ(reader.Icons()[0].second->Images().Count(), 1);
  const TIconImage &im = *reader.Icons()[0].second->Images().Get(0);
  EXPECT_EQ(im.BytesInRes, SizeOf(spec, 1));
  TMemorySink out;
  reader.Icons()[0].second->SaveToStream(out);
  // A saved icon file is a 6-byte header, one 16-byte directory entry and the image. A wrong
  // length kept from the group would show up in this sum.
  EXPECT_EQ(out.Bytes().size(), 6u + 16u + SizeOf(spec, 1));
}

TEST(PeReader, DamagedModuleIsNotLoadedAndLeavesTheSetUnchanged) {
  PeSpec spec = IconSpec();
  AddGroup(spec, TResName(1), MakeGroup({{16, 4, SizeOf(spec, 1), 1}}));
  auto img = BuildPe(spec);
  TempDir dir;
  WriteFile(dir.file("good.dll"), img.bytes);
  // Done after good.dll was written, since both files come from the same buffer.
  put16(img.bytes, img.optHeader, 0x999); // neither PE32 nor PE32+
  WriteFile(dir.file("bad.dll"), img.bytes);

  T32BitReader reader(dir.file("bad.dll"));
  // A bad header, a file that does not exist and a null module all give false rather than an
  // exception. Exceptions are for modules that load but lack an icon they refer to.
  EXPECT_FALSE(reader.Read());
  EXPECT_TRUE(reader.Icons().empty());
  T32BitReader none("/nonexistent/tessellon/x.dll");
  EXPECT_FALSE(none.Read());
  T32BitReader null("mem.dll");
  EXPECT_FALSE(null.ReadModule(nullptr));

  TIconLibrary set;
  set.LoadFromFile(dir.file("good.dll"));
  ASSERT_EQ(set.Icons().Count(), 1);
  // This load reports nothing, and the icon from good.dll stays in place.
  set.LoadFromFile(dir.file("bad.dll"));
  EXPECT_EQ(set.Icons().Count(), 1);
}

TEST(PeReader, IconsSurviveTheReaderAndItsModule) {
  PeSpec spec = IconSpec();
  AddGroup(spec, TResName(1), MakeGroup({{32, 8, SizeOf(spec, 2), 2}}));
  std::vector<TIconList::Entry> taken;
  {
    T32BitReader reader("mem.dll");
    ASSERT_TRUE(reader.ReadModule(LoadPEModuleFromBytes(BuildPe(spec).bytes)));
    // The reader and its module are gone at the end of this block, so the comparison below holds
    // only if the images do not depend on the module's bytes.
    taken = std::move(reader.Icons());
  }
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_EQ(taken[0].second->Images().Count(), 1);
  auto bytes = taken[0].second->Images().Get(0)->Bytes();
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), MakeDibImage(32, 32, 8, 2));
}

TEST(PeReader, EnumerationCallbackAddsTheGroupAndAlwaysContinues) {
  PeSpec spec = IconSpec();
  AddGroup(spec, TResName(std::string("ONE")), MakeGroup({{32, 8, SizeOf(spec, 2), 2}}));
  auto img = BuildPe(spec);
  T32BitReader reader("mem.dll");
  ASSERT_TRUE(reader.ReadModule(LoadPEModuleFromBytes(img.bytes)));
  ASSERT_EQ(reader.Icons().size(), 1u);
  auto module = LoadPEModuleFromBytes(img.bytes);
  ASSERT_TRUE(module);
  // The callback works on the reader's own module; it only takes the name.
  EXPECT_TRUE(T32BitReader::EnumGroupIconProc(*module, TResName(RT_GROUP_ICON),
                                              TResName(std::string("ONE")), reader));
  // Nothing is merged by name: the callback appends a second ONE beside the one ReadModule had
  // added.
  ASSERT_EQ(reader.Icons().size(), 2u);
  EXPECT_EQ(reader.Icons()[1].first, "ONE");
  EXPECT_EQ(reader.Icons()[1].second->Images().Count(), 1);
}

TEST(PeReader, ShellCountIsZeroForDamagedModules) {
  PeSpec spec = IconSpec();
  AddGroup(spec, TResName(1), MakeGroup({{16, 4, SizeOf(spec, 1), 1}}));
  auto img = BuildPe(spec);
  EXPECT_EQ(ExtractIconCountFromBytes(img.bytes), 1u);
  // Skips the 4-byte signature and the 2-byte machine field to reach the section count. 0x7000
  // headers of 40 bytes would need 1,146,880 bytes.
  put16(img.bytes, img.peHeader + 4 + 2, 0x7000); // section table beyond the file
  EXPECT_EQ(ExtractIconCountFromBytes(img.bytes), 0u);
}

TEST(PeReader, GroupsClaimingMoreImagesThanTheyHoldKeepNoSpareSlots) {
  PeSpec spec = IconSpec();
  Bytes group = MakeGroup({{16, 4, SizeOf(spec, 1), 1}, {32, 8, SizeOf(spec, 2), 2}});
  // Offset 4 is the image count, after the reserved and type words.
  put16(group, 4, 0xFFFF); // two entries follow, 65535 claimed
  for (std::uint16_t id = 1; id <= 200; ++id)
    AddGroup(spec, TResName(id), group);
  T32BitReader reader("mem.dll");
  ASSERT_TRUE(reader.ReadModule(LoadPEModuleFromBytes(BuildPe(spec).bytes)));
  ASSERT_EQ(reader.Icons().size(), 200u);
  for (auto &entry : reader.Icons()) {
    const TIconImageList &images = entry.second->Images();
    ASSERT_EQ(images.Count(), 2);
    // Reserving by the claimed count would set aside 65,535 slots per group, over 13 million for
    // the 200 groups. Capacity has to end at the number of images really read.
    EXPECT_EQ(images.Capacity(), 2);
    EXPECT_EQ(images.Get(0)->Width, 16);
    EXPECT_EQ(images.Get(1)->Width, 32);
  }
}
