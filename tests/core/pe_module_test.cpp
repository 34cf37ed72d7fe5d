/*
 * Checks how TPEModule reads PE images: which headers it refuses, how it lists and finds
 * resources, and where it stops at the bounds of file and section. A typical test builds an image
 * with BuildPe, patches fields at the offsets PeImage recorded, loads the bytes and compares what
 * comes back; after a further patch it loads them again. Two outcomes are kept apart throughout:
 * broken headers yield no module, while a broken resource tree yields a module that lists or finds
 * less. The last tests hold the cheaper MayHaveResourceType probe against the full walk of the
 * tree.
 */
#include <gtest/gtest.h>

#include "core/pe_builder.h"
#include "io/exceptions.h"
#include "io/streams.h"
#include "io/textconv.h"
#include "modules/filekind.h"
#include "modules/pemodule.h"
#include "modules/shell.h"

using namespace tn;
using namespace tn::test;

namespace {

// Bytes differ by position and by seed, so a result taken from the wrong place or the wrong
// resource does not compare equal. As 13 is odd, 256 bytes in a row hold no value twice.
Bytes Blob(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<std::uint8_t>(i * 13 + seed);
  return b;
}

// Two types and three names, two of them group icons. BuildPe puts MAIN before 7 in the tree, and
// typeDir is the directory of RT_ICON. The PE32+ section comes to 308 bytes, RVAs 0x1000 to
// 0x1133.
PeSpec SimpleSpec(bool pe32plus = true) {
  PeSpec spec;
  spec.pe32plus = pe32plus;
  spec.resources = {
      {TResName(RT_ICON), TResName(1), 0, Blob(40, 1)},
      {TResName(RT_GROUP_ICON), TResName(7), 0, Blob(20, 2)},
      {TResName(RT_GROUP_ICON), TResName(std::string("MAIN")), 0, Blob(20, 3)},
  };
  return spec;
}

std::vector<std::string> Keys(const std::vector<TResName> &names) {
  std::vector<std::string> out;
  for (const auto &n : names)
    out.push_back(ResKey(n));
  return out;
}

// A missing resource and an empty one both become empty Bytes. Comparing with a Blob that has
// bytes therefore also proves presence, but absence has to be tested on the optional itself.
Bytes Span(std::optional<std::span<const std::uint8_t>> s) {
  return s ? Bytes(s->begin(), s->end()) : Bytes{};
}

} // namespace

// --- headers ----------------------------------------------------------------

TEST(PeModule, LoadsPe32AndPe32PlusImages) {
  for (bool plus : {false, true}) {
    auto img = BuildPe(SimpleSpec(plus));
    auto m = TPEModule::FromBytes(img.bytes);
    ASSERT_TRUE(m) << plus;
    EXPECT_EQ(m->Is64Bit(), plus);
    EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Blob(40, 1));
  }
}

// The three entry points must agree on a damaged image: two return nothing and the counter returns
// 0.
TEST(PeModule, RefusesDamagedHeaders) {
  struct Case {
    const char *what;
    void (*damage)(PeImage &);
  };
  // The claimed sizes are chosen to miss clearly: 100 bytes cannot hold the 112 that precede the
  // data directories, and 65535 section headers of 40 bytes would need about 2.6 MB.
  const Case cases[] = {
      {"no MZ", [](PeImage &i) { i.bytes[0] = 'X'; }},
      {"no PE signature", [](PeImage &i) { i.bytes[i.peHeader + 1] = 'X'; }},
      {"PE header beyond the file", [](PeImage &i) { put32(i.bytes, 0x3C, 0x7FFFFFF0); }},
      {"unknown optional-header magic", [](PeImage &i) { put16(i.bytes, i.optHeader, 0x107); }},
      {"optional header too small for its directories",
       [](PeImage &i) { put16(i.bytes, i.peHeader + 4 + 16, 100); }},
      {"section table beyond the file",
       [](PeImage &i) { put16(i.bytes, i.peHeader + 4 + 2, 0xFFFF); }},
  };
  for (const auto &c : cases) {
    // Built anew for each case, so that one damage does not hide the effect of the next.
    auto img = BuildPe(SimpleSpec());
    c.damage(img);
    EXPECT_FALSE(TPEModule::FromBytes(img.bytes)) << c.what;
    EXPECT_FALSE(LoadPEModuleFromBytes(img.bytes)) << c.what;
    EXPECT_EQ(CountPEGroupIcons(img.bytes), 0u) << c.what;
  }
}

TEST(PeModule, FileTooShortForTheDosHeaderIsRefused) {
  Bytes b = {'M', 'Z'};
  EXPECT_FALSE(TPEModule::FromBytes(b));
  EXPECT_FALSE(TPEModule::FromBytes({}));
}

TEST(PeModule, SectionTableMayEndAtTheEndOfTheFile) {
  auto img = BuildPe(SimpleSpec());
  // Keeps the 40 bytes of the only section header and nothing after them, 0x148 + 40 = 368 bytes
  // in all.
  Bytes cut(img.bytes.begin(), img.bytes.begin() + static_cast<long>(img.sectionTable + 40));
  auto m = TPEModule::FromBytes(cut);
  ASSERT_TRUE(m);
  // The section's bytes are gone, so the resource tree cannot be reached.
  EXPECT_TRUE(m->EnumResourceTypes().empty());
  // With 39 of its 40 bytes left the table is incomplete, and that refuses the whole module
  // instead of just emptying it.
  cut.pop_back();
  EXPECT_FALSE(TPEModule::FromBytes(cut));
}

TEST(PeModule, OptionalHeaderMustLieInTheFile) {
  auto img = BuildPe(SimpleSpec(false));
  // One byte short of the 224 that the PE32 file header announces for the optional header.
  Bytes cut(img.bytes.begin(), img.bytes.begin() + static_cast<long>(img.optHeader + 223));
  EXPECT_FALSE(TPEModule::FromBytes(cut));
}

TEST(PeModule, ModuleWithoutResourceDirectoryLoadsEmpty) {
  PeSpec spec = SimpleSpec();
  // The section and its tree are still in the file; only the data directory slot that leads to
  // them stays zero.
  spec.noResourceDirectory = true;
  auto m = TPEModule::FromBytes(BuildPe(spec).bytes);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->EnumResourceTypes().empty());
  EXPECT_TRUE(m->EnumResourceNames(TResName(RT_GROUP_ICON)).empty());
  EXPECT_FALSE(m->FindResource(TResName(RT_ICON), TResName(1)));
}

TEST(PeModule, FewerThanThreeDataDirectoriesMeanNoResources) {
  auto img = BuildPe(SimpleSpec());
  // This is the count of data directories. The resource directory has index 2, so a count of 2
  // leaves it out although its bytes are still there, and 3 is the least that takes it in.
  put32(img.bytes, img.optHeader + 108, 2);
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->EnumResourceTypes().empty());
  put32(img.bytes, img.optHeader + 108, 3);
  m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->EnumResourceTypes().size(), 2u);
}

TEST(PeModule, ResourceDirectoryOutsideEverySectionMeansNoResources) {
  auto img = BuildPe(SimpleSpec());
  // Overwrites the RVA in slot 2 of the data directories. The only section starts at 0x1000 and is
  // 308 bytes long, so 0x9000 maps nowhere.
  put32(img.bytes, img.optHeader + 112 + 16, 0x9000);
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->EnumResourceTypes().empty());
}

// --- enumeration and lookup ------------------------------------------------

TEST(PeModule, EnumeratesNamedEntriesFirstThenNumbersInStoredOrder) {
  // Neither the numbers nor the names are given in sorted order, so a reader that sorted them, or
  // relied on their being sorted, would fail here.
  PeSpec spec;
  for (std::uint16_t id : {32512, 1, 2})
    spec.resources.push_back({TResName(RT_GROUP_ICON), TResName(id), 0, Blob(6, 1)});
  spec.resources.push_back({TResName(RT_GROUP_ICON), TResName(std::string("ZETA")), 0, Blob(6, 2)});
  spec.resources.push_back(
      {TResName(RT_GROUP_ICON), TResName(std::string("ALPHA")), 0, Blob(6, 3)});
  auto m = TPEModule::FromBytes(BuildPe(spec).bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Keys(m->EnumResourceNames(TResName(RT_GROUP_ICON))),
            (std::vector<std::string>{"$ZETA", "$ALPHA", "#32512", "#1", "#2"}));
  EXPECT_EQ(CountPEGroupIcons(BuildPe(spec).bytes), 5u);
}

TEST(PeModule, PicksTheNeutralLanguageWhereverItStands) {
  PeSpec spec;
  // The neutral language, 0, is stored last, so taking the first entry would return the wrong
  // blob.
  spec.resources = {
      {TResName(RT_ICON), TResName(1), 1033, Blob(8, 1)},
      {TResName(RT_ICON), TResName(1), 1031, Blob(8, 2)},
      {TResName(RT_ICON), TResName(1), 0, Blob(8, 3)},
  };
  auto m = TPEModule::FromBytes(BuildPe(spec).bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Blob(8, 3));
  EXPECT_EQ(m->EnumResourceLanguages(TResName(RT_ICON), TResName(1)),
            (std::vector<std::uint16_t>{1033, 1031, 0}));
  EXPECT_EQ(Span(m->FindResourceEx(TResName(RT_ICON), TResName(1), 1031)), Blob(8, 2));
  // Asking for one language does not fall back to another, unlike FindResource, which chooses by
  // itself.
  EXPECT_FALSE(m->FindResourceEx(TResName(RT_ICON), TResName(1), 1036));
  // One name, however many languages.
  EXPECT_EQ(m->EnumResourceNames(TResName(RT_ICON)).size(), 1u);
}

TEST(PeModule, WithoutNeutralLanguageTakesTheFirst) {
  PeSpec spec;
  // The first stored language has the higher number, which tells taking the first from taking the
  // lowest.
  spec.resources = {
      {TResName(RT_ICON), TResName(1), 1036, Blob(8, 1)},
      {TResName(RT_ICON), TResName(1), 1031, Blob(8, 2)},
  };
  auto m = TPEModule::FromBytes(BuildPe(spec).bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Blob(8, 1));
}

TEST(PeModule, FindsNumberedAndNamedTypesAndNames) {
  PeSpec spec;
  spec.resources = {
      {TResName(RT_VERSION), TResName(1), 1033, Blob(30, 1)},
      {TResName(std::string("PNG")), TResName(std::string("Logo")), 0, Blob(12, 2)},
      {TResName(std::string("PNG")), TResName(5), 0, Blob(12, 3)},
  };
  auto m = TPEModule::FromBytes(BuildPe(spec).bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_VERSION), TResName(1))), Blob(30, 1));
  EXPECT_EQ(Span(m->FindResource(TResName(std::string("PNG")), TResName(std::string("Logo")))),
            Blob(12, 2));
  // Names are looked up without regard to case, as the platform does.
  EXPECT_EQ(Span(m->FindResource(TResName(std::string("png")), TResName(std::string("LOGO")))),
            Blob(12, 2));
  EXPECT_EQ(Span(m->FindResource(TResName(std::string("PNG")), TResName(5))), Blob(12, 3));
  // A number never matches a name that reads like it.
  EXPECT_FALSE(m->FindResource(TResName(std::string("PNG")), TResName(std::string("5"))));
  EXPECT_FALSE(m->FindResource(TResName(RT_GROUP_ICON), TResName(1)));
  // PNG was added second but comes first because it is named; #16 is RT_VERSION.
  EXPECT_EQ(Keys(m->EnumResourceTypes()), (std::vector<std::string>{"$PNG", "#16"}));
}

TEST(PeModule, CaseBlindLookupReachesTheEndsOfTheAlphabet) {
  struct Case {
    const char *type, *name;         // as stored
    const char *findType, *findName; // as asked for
    bool found;
  };
  // In ASCII a capital and its small letter differ by 0x20, but so do @ (0x40) and ` (0x60), and [
  // (0x5B) and { (0x7B). Folding that bit without checking the range A to Z would match the last
  // two pairs.
  const Case cases[] = {
      {"Z", "za", "z", "ZA", true},
      {"a", "AZ", "A", "az", true},
      {"@", "x", "`", "x", false}, // the neighbours of A and a are no letters
      {"[", "x", "{", "x", false}, // nor are those of Z and z
  };
  for (const auto &c : cases) {
    PeSpec spec;
    spec.resources = {
        {TResName(std::string(c.type)), TResName(std::string(c.name)), 0, Blob(8, 4)}};
    auto m = TPEModule::FromBytes(BuildPe(spec).bytes);
    ASSERT_TRUE(m) << c.type;
    auto found =
        m->FindResource(TResName(std::string(c.findType)), TResName(std::string(c.findName)));
    EXPECT_EQ(found.has_value(), c.found) << c.type << "/" << c.name;
    if (c.found && found) {
      EXPECT_EQ(Span(found), Blob(8, 4));
    }
  }
}

TEST(PeModule, NamesAreConvertedFromUtf16ToUtf8) {
  // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the e
  // would become part of \x9F. The last character lies outside the basic plane and needs a
  // surrogate pair, so the stored name has 10 code units for 16 bytes of UTF-8.
  const std::string name = "Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC \xF0\x9F\x98\x80"; // Grüße € 😀
  PeSpec spec;
  spec.resources = {{TResName(RT_GROUP_ICON), TResName(name), 0, Blob(6, 1)}};
  auto m = TPEModule::FromBytes(BuildPe(spec).bytes);
  ASSERT_TRUE(m);
  auto names = m->EnumResourceNames(TResName(RT_GROUP_ICON));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_FALSE(names[0].IsNumber());
  EXPECT_EQ(names[0].Text(), name);
  // A name taken from the listing must work as a search key, so the conversion has to hold in both
  // directions.
  EXPECT_TRUE(m->FindResource(TResName(RT_GROUP_ICON), names[0]));
}

TEST(PeModule, UnpairedSurrogatesBecomeReplacementCharacters) {
  Bytes u;
  append16(u, 'A');
  append16(u, 0xD800); // high without low
  append16(u, 'B');
  append16(u, 0xDC00); // low alone
  append16(u, 0xD83D); // high at the very end
  // Each lone surrogate gives one U+FFFD, and the B after the unpaired high one is kept, not
  // swallowed as its partner. The literal is split because B is a hex digit too.
  EXPECT_EQ(Utf16ToUtf8(u), "A\xEF\xBF\xBD"
                            "B\xEF\xBF\xBD\xEF\xBF\xBD");
  Bytes odd = {'A', 0, 'B'}; // a trailing odd byte is no code unit
  EXPECT_EQ(Utf16ToUtf8(odd), "A");
}

// --- bounds -----------------------------------------------------------------

TEST(PeModule, ResourceDataMayEndAtTheEndOfTheFile) {
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, Blob(64, 1)}};
  auto img = BuildPe(spec);
  // Makes sure the builder left no padding; otherwise the test would not touch the file's end. The
  // data starts 88 bytes into the section, so the file has 0x200 + 88 + 64 = 664 bytes.
  ASSERT_EQ(img.data[0] + 64, img.bytes.size());
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Blob(64, 1));
}

TEST(PeModule, ResourceDataOneBytePastTheFileIsMissing) {
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, Blob(64, 1)}};
  auto img = BuildPe(spec);
  // The size field follows the RVA in the data entry; 65 is one more than the bytes left in the
  // file.
  put32(img.bytes, img.dataEntries[0] + 4, 65);
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->FindResource(TResName(RT_ICON), TResName(1)));
  // The name is still listed; reading it is what fails.
  EXPECT_EQ(m->EnumResourceNames(TResName(RT_ICON)).size(), 1u);
  auto infos = m->Resources();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_FALSE(infos[0].HasData);
  try {
    // The stream takes the name before the type, the other way round from FindResource.
    TResourceStream s(*m, TResName(1), TResName(RT_ICON));
    FAIL() << "expected an error";
  } catch (const EResNotFound &e) {
    EXPECT_STREQ(e.what(), "Resource 1 not found");
  }
}

TEST(PeModule, HugeResourceSizeIsMissingNotAnOverflow) {
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, Blob(64, 1)}};
  auto img = BuildPe(spec);
  // The data's RVA is 0x1058. Adding this size in 32 bits wraps round to 0x1057, which lies inside
  // the section, so an end computed that way would pass a bounds check.
  put32(img.bytes, img.dataEntries[0] + 4, 0xFFFFFFFF);
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->FindResource(TResName(RT_ICON), TResName(1)));
  put32(img.bytes, img.dataEntries[0], 0xFFFFFFFF); // RVA beyond every section
  put32(img.bytes, img.dataEntries[0] + 4, 1);
  m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->FindResource(TResName(RT_ICON), TResName(1)));
}

TEST(PeModule, RvaMapsUpToTheLastByteOfTheSectionNotPast) {
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, Blob(64, 1)}};
  auto img = BuildPe(spec);
  // 152 bytes here, so the last RVA of the section is 0x1097. The steps below try 0x1097 and
  // 0x1098 with one byte, then 0x1098 and 0x1099 with none.
  const std::uint32_t sectionSize = static_cast<std::uint32_t>(img.bytes.size() - img.rsrc);
  put32(img.bytes, img.dataEntries[0], img.rsrcRva + sectionSize - 1);
  put32(img.bytes, img.dataEntries[0] + 4, 1);
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Bytes{img.bytes.back()});
  put32(img.bytes, img.dataEntries[0], img.rsrcRva + sectionSize);
  m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->FindResource(TResName(RT_ICON), TResName(1)));
  // Empty data may start where the section's bytes end, not one past.
  put32(img.bytes, img.dataEntries[0] + 4, 0);
  m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->FindResource(TResName(RT_ICON), TResName(1)));
  put32(img.bytes, img.dataEntries[0], img.rsrcRva + sectionSize + 1);
  m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->FindResource(TResName(RT_ICON), TResName(1)));
}

TEST(PeModule, SectionCutShortByTheFileKeepsWhatIsThere) {
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, Blob(64, 1)}};
  auto img = BuildPe(spec);
  // The section claims more raw bytes than the file holds.
  put32(img.bytes, img.sectionTable + 16, 0x100000);
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Blob(64, 1));
}

TEST(PeModule, DataEntryMayEndAtTheEndOfTheFile) {
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, {}}};
  auto img = BuildPe(spec);
  // An empty resource puts nothing after its data entry but the padding.
  Bytes cut(img.bytes.begin(), img.bytes.begin() + static_cast<long>(img.dataEntries[0] + 16));
  // The raw size is brought down to the 88 bytes kept, so that at first the section and the file
  // end together.
  put32(cut, img.sectionTable + 16, static_cast<std::uint32_t>(cut.size() - img.rsrc));
  put32(cut, img.dataEntries[0], img.rsrcRva); // empty data inside the section
  auto m = TPEModule::FromBytes(cut);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->Resources().size(), 1u);
  EXPECT_TRUE(m->FindResource(TResName(RT_ICON), TResName(1)));
  // Now the data entry itself lacks a byte, and the leaf disappears from the listing. That differs
  // from an entry that can be read but whose data cannot: such a leaf is still listed, with
  // HasData false.
  cut.pop_back();
  m = TPEModule::FromBytes(cut);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->Resources().empty());
}

TEST(PeModule, NameStringMayEndAtTheEndOfTheFile) {
  PeSpec spec;
  spec.resources = {{TResName(RT_GROUP_ICON), TResName(std::string("ABC")), 0, {}}};
  auto img = BuildPe(spec);
  ASSERT_EQ(img.nameStrings.size(), 1u);
  // Move the string to the very end of the file.
  const std::size_t at = img.bytes.size();
  Bytes str;
  append16(str, 3);
  for (char c : std::string("XYZ"))
    append16(str, static_cast<std::uint16_t>(c));
  img.bytes.insert(img.bytes.end(), str.begin(), str.end());
  // Replaces the name field of the first entry with the new string's offset from the resource
  // root, 96 here. The section's raw size is also 96 and is left alone, so the string lies past
  // the section and only the file's end bounds it.
  put32(img.bytes, img.typeDir + 16, 0x80000000u | static_cast<std::uint32_t>(at - img.rsrc));
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Keys(m->EnumResourceNames(TResName(RT_GROUP_ICON))),
            (std::vector<std::string>{"$XYZ"}));
  // One code unit more than the file holds: the entry is skipped.
  put16(img.bytes, at, 4);
  m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->EnumResourceNames(TResName(RT_GROUP_ICON)).empty());
}

TEST(PeModule, DirectoryEntriesBeyondTheFileAreNotRead) {
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, Blob(4, 1)}};
  auto img = BuildPe(spec);
  // The root claims 65535 + 65535 entries; one is real, the rest run off the file.
  put16(img.bytes, img.rsrc + 12, 0xFFFF);
  put16(img.bytes, img.rsrc + 14, 0xFFFF);
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Blob(4, 1));
}

TEST(PeModule, LoopingDirectoriesEnd) {
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, Blob(4, 1)}};
  auto img = BuildPe(spec);
  // The name directory's entry points back at the root, the type's at itself.
  const std::size_t nameDir = img.typeDir + 24;
  // The high bit with offset 0 means a subdirectory at the resource root.
  put32(img.bytes, nameDir + 16 + 4, 0x80000000u);
  // The second entry has no room of its own: it covers the first 8 bytes of the name directory.
  // BuildPe leaves those zero and the entry counts come later, at 12 and 14, so that directory
  // still works.
  put16(img.bytes, img.typeDir + 14, 2);
  put32(img.bytes, img.typeDir + 24, 2);
  put32(img.bytes, img.typeDir + 28,
        0x80000000u | static_cast<std::uint32_t>(img.typeDir - img.rsrc));
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->Resources().empty());
  EXPECT_FALSE(m->FindResource(TResName(RT_ICON), TResName(1)));
}

TEST(PeModule, FourthLevelIsNotFollowed) {
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, Blob(4, 1)}};
  auto img = BuildPe(spec);
  const std::size_t nameDir = img.typeDir + 24;
  // The language entry names a subdirectory (its own name directory).
  put32(img.bytes, nameDir + 16 + 4, 0x80000000u | static_cast<std::uint32_t>(nameDir - img.rsrc));
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->Resources().empty());
}

TEST(PeModule, SharedDirectoriesAreExpandedOnce) {
  // A thousand types sharing one name directory cannot multiply the walk.
  PeSpec spec;
  for (std::uint16_t t = 1; t <= 1000; ++t)
    spec.resources.push_back({TResName(t), TResName(1), 0, Blob(4, 1)});
  auto img = BuildPe(spec);
  // Root entry i starts at 16 + 8 * i and its offset field 4 bytes later, hence 20. All the types
  // now lead to the name directory of the first.
  for (std::size_t i = 0; i < 1000; ++i)
    put32(img.bytes, img.rsrc + 20 + 8 * i,
          0x80000000u | static_cast<std::uint32_t>(img.typeDir - img.rsrc));
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  // The first type to reach the shared directory gets its resource; the other 999 end up with
  // nothing and are not listed as types either.
  EXPECT_EQ(m->Resources().size(), 1u);
  EXPECT_EQ(m->EnumResourceTypes().size(), 1u);
}

TEST(PeModule, LoadPeModuleFromMissingFileIsNull) {
  // An unreadable path is reported by a null module, not by an exception.
  EXPECT_FALSE(LoadPEModule("/nonexistent/tessellon/x.dll"));
}

TEST(PeModule, FileAndBytesGiveTheSameTree) {
  TempDir dir;
  auto img = BuildPe(SimpleSpec());
  WriteFile(dir.file("m.dll"), img.bytes);
  auto a = TPEModule::FromFile(dir.file("m.dll"));
  auto b = TPEModule::FromSpan(img.bytes);
  ASSERT_TRUE(a && b);
  auto ra = a->Resources();
  auto rb = b->Resources();
  ASSERT_EQ(ra.size(), rb.size());
  for (std::size_t i = 0; i < ra.size(); ++i) {
    EXPECT_EQ(ra[i].Name, rb[i].Name);
    // File offsets must agree as well, so both ways of loading have to count from the start of the
    // image.
    EXPECT_EQ(ra[i].FileOffset, rb[i].FileOffset);
  }
  // Counts the group icons MAIN and 7, not the single RT_ICON image.
  EXPECT_EQ(ExtractIconCount(dir.file("m.dll")), 2u);
}

namespace {

// Adds a second section header after the first, or before it when first.
void AddSection(PeImage &img, std::uint32_t va, std::uint32_t rawSize, std::uint32_t rawPtr,
                bool first) {
  const std::size_t count = 2;
  put16(img.bytes, img.peHeader + 4 + 2, count);
  Bytes other(40, 0);
  put32(other, 12, va);
  put32(other, 16, rawSize);
  put32(other, 20, rawPtr);
  // Copied out before anything is written, because with first set the new header goes over the
  // place where this one stands.
  Bytes rsrc(img.bytes.begin() + static_cast<long>(img.sectionTable),
             img.bytes.begin() + static_cast<long>(img.sectionTable + 40));
  const Bytes &a = first ? other : rsrc;
  const Bytes &b = first ? rsrc : other;
  std::copy(a.begin(), a.end(), img.bytes.begin() + static_cast<long>(img.sectionTable));
  std::copy(b.begin(), b.end(), img.bytes.begin() + static_cast<long>(img.sectionTable + 40));
}

} // namespace

TEST(PeModule, SectionsOutOfAddressOrderStillMap) {
  auto img = BuildPe(SimpleSpec());
  // Neither added section covers any address of .rsrc, 0x1000 to 0x1133. Only a lookup that counts
  // on ascending addresses in the table could be misled.
  AddSection(img, 0x5000, 0x100, 0, true); // above .rsrc, listed before it
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Blob(40, 1));
  img = BuildPe(SimpleSpec());
  AddSection(img, 0x800, 0x100, 0, false); // below, listed after
  m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Blob(40, 1));
}

TEST(PeModule, OverlappingSectionsResolveInTableOrder) {
  auto img = BuildPe(SimpleSpec());
  // A second section claiming the same addresses but holding the headers.
  AddSection(img, 0x1000, 0x100000, 0, false);
  auto m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))), Blob(40, 1));
  img = BuildPe(SimpleSpec());
  // RVA 0x1000 now maps to file offset 0, so the DOS header is read as the resource root. Its
  // bytes 12 to 15, where the entry counts would be, are zero, which makes it an empty directory.
  AddSection(img, 0x1000, 0x100000, 0, true);
  m = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(m);
  // The first section now wins and its bytes (the headers) hold no tree.
  EXPECT_FALSE(m->FindResource(TResName(RT_ICON), TResName(1)));
}

// --- telling a module without a type from its headers -------------------------

namespace {

PeSpec withResources(std::vector<PeResource> resources) {
  PeSpec s;
  s.resources = std::move(resources);
  return s;
}

// The probe over the module's bytes, given a head of the first headBytes.
bool mayHave(const Bytes &bytes, std::size_t headBytes, std::uint16_t type) {
  TSpanStream stream(bytes);
  const std::span<const std::uint8_t> head(bytes.data(), std::min(headBytes, bytes.size()));
  return TPEModule::MayHaveResourceType(stream, head, type);
}

} // namespace

TEST(PeModule, ItsHeadersAndResourceRootTellWhetherATypeMayBeThere) {
  // Each module as the whole walk reads it and as the probe does, the
  // headers in the head or read after it: the probe never says no where
  // the walk finds the type, and says no where it cannot.
  struct Case {
    const char *what;
    bool expected;
    // Gets a SimpleSpec image and may either patch it or put a whole new image in its place.
    void (*make)(PeImage &);
  };
  const Case cases[] = {
      {"group icons", true, [](PeImage &) {}},
      {"no group icons, other types", false,
       [](PeImage &i) {
         i = BuildPe(withResources({{TResName(RT_ICON), TResName(1), 0, Blob(40, 1)},
                                    {TResName(RT_VERSION), TResName(1), 0, Blob(40, 2)}}));
       }},
      {"a type named \"14\" is no number", false,
       [](PeImage &i) {
         // RT_GROUP_ICON is number 14, but this type is stored as a string, so its root entry has
         // the high bit set and must not count as a match.
         i = BuildPe(withResources({{TResName(std::string("14")), TResName(1), 0, Blob(8, 1)}}));
       }},
      {"PE32 group icons", true, [](PeImage &i) { i = BuildPe(SimpleSpec(false)); }},
      {"no resource directory", false,
       [](PeImage &i) {
         PeSpec s = SimpleSpec();
         s.noResourceDirectory = true;
         i = BuildPe(s);
       }},
      {"fewer than three data directories", false,
       [](PeImage &i) { put32(i.bytes, i.optHeader + 108, 2); }},
      {"resource directory outside every section", false,
       [](PeImage &i) { put32(i.bytes, i.optHeader + 112 + 16, 0x9000); }},
      {"section table beyond the file", false,
       [](PeImage &i) { put16(i.bytes, i.peHeader + 4 + 2, 0xFFFF); }},
      {"no PE signature", false, [](PeImage &i) { i.bytes[i.peHeader + 1] = 'X'; }},
      {"PE header beyond the file", false, [](PeImage &i) { put32(i.bytes, 0x3C, 0x7FFFFFF0); }},
      {"root cut short by the end of the file", false,
       [](PeImage &i) { i.bytes.resize(i.rsrc + 8); }},
      {"root claims more entries than the file holds, the group icons among those it holds", true,
       [](PeImage &i) { put16(i.bytes, i.rsrc + 14, 0xFFFF); }},
      {"overlapping sections: the first in the table wins, and holds no tree", false,
       [](PeImage &i) { AddSection(i, 0x1000, 0x100000, 0, true); }},
      {"overlapping sections: the resource section comes first", true,
       [](PeImage &i) { AddSection(i, 0x1000, 0x100000, 0, false); }},
  };
  for (const Case &c : cases) {
    PeImage img = BuildPe(SimpleSpec());
    c.make(img);
    const auto module = TPEModule::FromBytes(img.bytes);
    // A refused module counts as not holding the type, since the probe gives a plain no for such
    // headers too.
    const bool walked = module && !module->EnumResourceNames(TResName(RT_GROUP_ICON)).empty();
    // 4096 bytes take in the whole of these small images; with the DOS header alone the rest has
    // to come through the stream.
    for (std::size_t head : {std::size_t{4096}, kDosHeaderSize}) {
      EXPECT_EQ(mayHave(img.bytes, head, RT_GROUP_ICON), c.expected) << c.what << ", head " << head;
      // Does not depend on the table: even if a case's expected value were wrong, a no from the
      // probe for a type that the walk finds would still show up.
      if (walked) {
        EXPECT_TRUE(mayHave(img.bytes, head, RT_GROUP_ICON)) << c.what << ", head " << head;
      }
    }
  }
}

TEST(PeModule, DataStartingExactlyAtItsSectionsEndIsReadFromTheSectionThatFollows) {
  // The address right past .rsrc belongs to a section that starts there,
  // whichever order the table lists them in; with a gap between them it
  // belongs to none.
  for (bool listedFirst : {false, true}) {
    for (std::uint32_t gap : {0u, 1u}) {
      SCOPED_TRACE(std::to_string(listedFirst) + " gap " + std::to_string(gap));
      PeSpec spec;
      spec.resources = {{TResName(RT_ICON), TResName(1), 0, Blob(64, 1)}};
      auto img = BuildPe(spec);
      // Both values must be taken before the tail is appended: the section ends at 152 bytes, and
      // the tail begins at file offset 664.
      const auto sectionSize = static_cast<std::uint32_t>(img.bytes.size() - img.rsrc);
      const auto next = static_cast<std::uint32_t>(img.bytes.size());
      const Bytes tail = Blob(256, 0xC3);
      img.bytes.insert(img.bytes.end(), tail.begin(), tail.end());
      // .rsrc covers 0x1000 to 0x1097. Without a gap the new section starts at 0x1098, the very
      // address the data entry is given; with a gap of 1 it starts at 0x1099, and 0x1098 belongs
      // to neither.
      AddSection(img, img.rsrcRva + sectionSize + gap, 256, next, listedFirst);
      put32(img.bytes, img.dataEntries[0], img.rsrcRva + sectionSize);
      put32(img.bytes, img.dataEntries[0] + 4, 16);
      auto m = TPEModule::FromBytes(img.bytes);
      ASSERT_TRUE(m);
      if (gap == 0) {
        // These bytes come from the second section. A lookup that let .rsrc claim its own end
        // address would find no room there for 16 bytes and report nothing.
        EXPECT_EQ(Span(m->FindResource(TResName(RT_ICON), TResName(1))),
                  Bytes(tail.begin(), tail.begin() + 16));
      } else {
        EXPECT_FALSE(m->FindResource(TResName(RT_ICON), TResName(1)));
      }
    }
  }
}

TEST(PeModule, ATypeWithNothingUnderItMayStillBeThereAsTheProbeSees) {
  // The root names the type, its directory is empty: the walk finds none,
  // and the probe, which reads the root alone, leaves it to the walk.
  auto img = BuildPe(SimpleSpec());
  // typeDir is the directory of RT_ICON here, the first type in the tree. Both counts are cleared
  // while the root entry that leads to it stays.
  put16(img.bytes, img.typeDir + 14, 0);
  put16(img.bytes, img.typeDir + 12, 0);
  const auto module = TPEModule::FromBytes(img.bytes);
  ASSERT_TRUE(module);
  EXPECT_TRUE(mayHave(img.bytes, 4096, RT_ICON));
  EXPECT_TRUE(module->EnumResourceNames(TResName(RT_ICON)).empty());
}
