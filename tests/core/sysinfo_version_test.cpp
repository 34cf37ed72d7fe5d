// Version blocks and the version record read from them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "io/bytereader.h"
#include "io/textconv.h"
#include "modules/elfsection.h"
#include "support/testsupport.h"
#include "sysinfo/versioninfo.h"
#include "sysinfo_blocks.h"

using namespace tn;
using namespace tn::test;

namespace {

// The vector starts empty, so the default base of 0 is the start of the block, and offsets in the
// result can be used directly.
std::vector<std::uint8_t> wide(const VNode &n) {
  std::vector<std::uint8_t> b;
  AppendWide(b, n);
  return b;
}
std::vector<std::uint8_t> narrow(const VNode &n) {
  std::vector<std::uint8_t> b;
  AppendNarrow(b, n);
  return b;
}

// The loader owns a copy of the bytes and ignores the file name, so GetFileVerInfo can be tested
// without a file. It yields a block even for empty bytes; the case of no resource at all needs a
// loader that returns an empty optional.
TVersionBlockLoader loaderOf(std::vector<std::uint8_t> bytes,
                             TVersionBlockFormat f = TVersionBlockFormat::Wide) {
  return [bytes, f](const std::string &) { return TVersionBlock(bytes, f); };
}

// Each field holds a value that the test blocks do not contain, so a field that was wrongly
// overwritten, or wrongly left alone, shows in a comparison.
TVersionInfo filled() {
  TVersionInfo i;
  i.FileName = "old";
  i.FileVersion = "9.9.9.9";
  i.ProductName = "P";
  i.CompanyName = "C";
  i.FileDescription = "D";
  i.Comments = "X";
  i.LegalCopyright = "L";
  i.Major = 9;
  i.Minor = 9;
  i.Release = 9;
  i.Build = 9;
  return i;
}

const std::vector<VNode> kStrings = {
    Str("CompanyName", "Quenvik"), Str("FileDescription", "A description"),
    Str("LegalCopyright", "Copyright \xC2\xA9 2026"), Str("Comments", "Some comments"),
    Str("ProductName", "Tessellon")};

// A module that holds nothing but version resources with numeric names. FindResource returns a
// view into the map's own bytes, so it is valid only while that entry stays unchanged.
class FakeModule final : public TResourceModule {
public:
  std::map<std::uint16_t, std::vector<std::uint8_t>> versions; // by id
  std::optional<std::span<const std::uint8_t>> FindResource(const TResName &type,
                                                            const TResName &name) const override {
    if (!(type == TResName(RT_VERSION)) || !name.IsNumber())
      return std::nullopt;
    auto it = versions.find(name.Id());
    if (it == versions.end())
      return std::nullopt;
    return std::span<const std::uint8_t>(it->second);
  }
  // The map is sorted, so the names come in rising order whatever the order of insertion.
  std::vector<TResName> EnumResourceNames(const TResName &type) const override {
    std::vector<TResName> out;
    if (type == TResName(RT_VERSION))
      for (const auto &[id, bytes] : versions)
        out.emplace_back(id);
    return out;
  }
};

} // namespace

TEST(VersionBlock, RootTranslationAndStrings) {
  TVersionBlock b(wide(VersionTree(1, 1, 0, 2, 0x0405, 0x04E2, kStrings)),
                  TVersionBlockFormat::Wide);
  // A single backslash asks for the root's own value, which is the fixed file information.
  auto root = b.QueryValue("\\");
  ASSERT_TRUE(root);
  auto fixed = TFixedFileInfo::Decode(*root);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->dwSignature, TFixedFileInfo::kSignature);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000002u);
  auto tr = b.QueryValue("\\VarFileInfo\\Translation");
  ASSERT_TRUE(tr);
  // Language 0x0405 comes first, then code page 0x04E2, each low byte first. Written as eight
  // hexadecimal digits in the same order, they form the table key 040504E2.
  EXPECT_EQ(std::vector<std::uint8_t>(tr->begin(), tr->end()),
            (std::vector<std::uint8_t>{0x05, 0x04, 0xE2, 0x04}));
  EXPECT_EQ(b.QueryString("\\StringFileInfo\\040504E2\\CompanyName"), "Quenvik");
  // Keys ignore letter case, as the platform's lookup does.
  EXPECT_EQ(b.QueryString("\\stringfileinfo\\040504e2\\companyname"), "Quenvik");
  EXPECT_EQ(b.QueryString("\\StringFileInfo\\040504E2\\LegalCopyright"), "Copyright \xC2\xA9 2026");
  EXPECT_FALSE(b.QueryString("\\StringFileInfo\\040504E2\\InternalName"));
  // An empty path part is not skipped, and a path deeper than the tree, as in the next check,
  // finds nothing.
  EXPECT_FALSE(b.QueryString("\\StringFileInfo\\\\CompanyName"));
  EXPECT_FALSE(b.QueryValue("\\StringFileInfo\\040504E2\\CompanyName\\x\\y\\z\\a\\b\\c\\d"));
}

TEST(VersionBlock, NarrowBlocksOfSixteenBitModules) {
  VNode tree = VersionTree(3, 10, 0, 1, 0x0409, 0x04E4,
                           {Str("CompanyName", "Acme"), Str("FileDescription", "Caf\xE9 \x8A")});
  TVersionBlock b(narrow(tree), TVersionBlockFormat::Narrow);
  auto fixed = TFixedFileInfo::Decode(*b.QueryValue("\\"));
  ASSERT_TRUE(fixed);
  // Each part of the version is a 16-bit half of the word, so 3.10 is 0x0003 and 0x000A.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x0003000Au);
  EXPECT_EQ(b.QueryString("\\StringFileInfo\\040904E4\\CompanyName"), "Acme");
  // 8-bit text is Windows-1252: é and Š.
  EXPECT_EQ(b.QueryString("\\StringFileInfo\\040904E4\\FileDescription"), "Caf\xC3\xA9 \xC5\xA0");
  TVersionInfo info;
  EXPECT_TRUE(GetFileVerInfo("x.dll", info, loaderOf(narrow(tree), TVersionBlockFormat::Narrow)));
  EXPECT_EQ(info.FileVersion, "3.10.0.1");
  EXPECT_EQ(info.CompanyName, "Acme");
}

TEST(VersionBlock, Utf16Conversion) {
  // The pair D83D DE00 decodes as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. The lone D800 becomes
  // the replacement character U+FFFD, and the B after it is kept. The expected literal is split
  // before that B, which would otherwise be read as a hexadecimal digit.
  std::vector<std::uint8_t> s = {'A',  0,    0xA9, 0, 0x3D, 0xD8, 0x00, 0xDE,
                                 0x00, 0xD8, 'B',  0, 0,    0,    'C',  0};
  // A, ©, U+1F600, a lone high surrogate, B; stops at the zero.
  EXPECT_EQ(Utf16ToUtf8(s), "A\xC2\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD"
                            "B");
  EXPECT_EQ(Utf16ToUtf8(std::vector<std::uint8_t>{'A', 0, 'B'}), "A"); // odd byte dropped
}

TEST(VersionBlock, EveryTruncationIsSafe) {
  std::vector<std::uint8_t> full = wide(VersionTree(1, 2, 3, 4, 0x0409, 0x04B0, kStrings));
  // The range includes length 0 and the complete block.
  for (std::size_t n = 0; n <= full.size(); ++n) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
    TVersionInfo info;
    EXPECT_NO_THROW(GetFileVerInfo("f", info, loaderOf(cut))) << n;
    // The root's header and padded key take 40 bytes and the fixed information 52, so below 92
    // bytes the version cannot be complete and must stay empty.
    if (n < 40 + 52) {
      EXPECT_EQ(info.FileVersion, "") << n; // the fixed info is not all there
    }
  }
  TVersionInfo info;
  GetFileVerInfo("f", info, loaderOf(full));
  EXPECT_EQ(info.ProductName, "Tessellon");
}

TEST(VersionBlock, LengthsThatLieAreCutAtTheBlock) {
  std::vector<std::uint8_t> b = wide(VersionTree(1, 0, 0, 0, 0x0409, 0x04B0, kStrings));
  put16At(b, 0, 0xFFFF); // root claims more than the block holds
  TVersionBlock big(b, TVersionBlockFormat::Wide);
  EXPECT_EQ(big.QueryString("\\StringFileInfo\\040904B0\\ProductName"), "Tessellon");

  // A child of length 0 ends the walk instead of looping on it.
  std::vector<std::uint8_t> z = wide(VersionTree(1, 0, 0, 0, 0x0409, 0x04B0, kStrings));
  std::size_t firstChild = 40 + 52; // header and padded key, fixed info
  // The damaged child is StringFileInfo. VarFileInfo behind it is intact but is no longer reached,
  // because the length needed to step over the first child is gone. The root's value lies before
  // both and is still found.
  put16At(z, firstChild, 0);
  TVersionBlock zero(z, TVersionBlockFormat::Wide);
  EXPECT_TRUE(zero.QueryValue("\\"));
  EXPECT_FALSE(zero.QueryValue("\\VarFileInfo\\Translation"));

  // A value length past the node is cut at the node.
  std::vector<std::uint8_t> v = wide(VersionTree(1, 0, 0, 0, 0x0409, 0x04B0, kStrings));
  // Offset 2 is the root's value length. The root spans the whole block, so its cut value runs
  // from byte 40 to the end, over the children as well.
  put16At(v, 2, 0xFFFF);
  TVersionBlock val(v, TVersionBlockFormat::Wide);
  auto root = val.QueryValue("\\");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->size(), v.size() - 40);

  // These sizes are all shorter than the 6-byte header, so not even the length fields can be read
  // in full.
  for (std::size_t n : {0u, 1u, 5u}) {
    TVersionBlock tiny(std::vector<std::uint8_t>(n, 0xFF), TVersionBlockFormat::Wide);
    EXPECT_FALSE(tiny.QueryValue("\\"));
    EXPECT_FALSE(tiny.QueryString("\\StringFileInfo\\040904B0\\ProductName"));
  }
}

TEST(GetFileVerInfo, EmptyNameLeavesTheRecordAlone) {
  TVersionInfo info = filled();
  EXPECT_FALSE(GetFileVerInfo("", info, loaderOf({})));
  // Not even FileName is set, unlike the case below where a name is given but no version is found.
  EXPECT_EQ(info, filled());
}

TEST(GetFileVerInfo, NoVersionResourceSetsOnlyTheName) {
  TVersionInfo info = filled();
  // The loader reports that there is no version resource. The name is already stored by then,
  // although the result is false.
  EXPECT_FALSE(GetFileVerInfo("a.dll", info,
                              [](const std::string &) { return std::optional<TVersionBlock>(); }));
  TVersionInfo expected = filled();
  expected.FileName = "a.dll";
  EXPECT_EQ(info, expected);
}

TEST(GetFileVerInfo, ReadsTheFirstTranslationsStringTable) {
  VNode tree = VersionTree(1, 1, 0, 2, 0x0409, 0x04B0, kStrings);
  // A second table and a second translation that must not be read.
  tree.children[0].children.insert(
      tree.children[0].children.begin(),
      Node("040504E2", {Str("CompanyName", "Wrong"), Str("ProductName", "Wrong")}));
  std::vector<std::uint8_t> tr = Translation(0x0409, 0x04B0);
  std::vector<std::uint8_t> second = Translation(0x0405, 0x04E2);
  tr.insert(tr.end(), second.begin(), second.end());
  // The value now holds two translations in eight bytes. The first one names the table that stands
  // second, so a reader that simply took the first table would return "Wrong".
  tree.children[1].children[0].value = tr;
  TVersionInfo info;
  EXPECT_TRUE(GetFileVerInfo("m.dll", info, loaderOf(wide(tree))));
  EXPECT_EQ(info.FileName, "m.dll");
  EXPECT_EQ(info.FileVersion, "1.1.0.2");
  EXPECT_EQ(info.Major, 1);
  EXPECT_EQ(info.Minor, 1);
  EXPECT_EQ(info.Release, 0);
  EXPECT_EQ(info.Build, 2);
  EXPECT_EQ(info.CompanyName, "Quenvik");
  EXPECT_EQ(info.ProductName, "Tessellon");
  EXPECT_EQ(info.FileDescription, "A description");
  EXPECT_EQ(info.Comments, "Some comments");
  EXPECT_EQ(info.LegalCopyright, "Copyright \xC2\xA9 2026");
}

TEST(GetFileVerInfo, LargestVersionNumbers) {
  TVersionInfo info;
  // 65535 is the largest value of a 16-bit part; read as a signed 16-bit number it would become
  // -1.
  EXPECT_TRUE(GetFileVerInfo(
      "m", info, loaderOf(wide(VersionTree(65535, 0, 65535, 1, 0x0409, 0x04B0, kStrings)))));
  EXPECT_EQ(info.FileVersion, "65535.0.65535.1");
  EXPECT_EQ(info.Major, 65535);
}

TEST(GetFileVerInfo, KeysNotFoundKeepTheirValues) {
  TVersionInfo info = filled();
  // The string table exists but has only one key. The result is still true, and the version and
  // that key are replaced while the other texts keep what the caller had.
  EXPECT_TRUE(GetFileVerInfo(
      "m", info,
      loaderOf(wide(VersionTree(2, 0, 0, 0, 0x0409, 0x04B0, {Str("ProductName", "Only")})))));
  EXPECT_EQ(info.ProductName, "Only");
  EXPECT_EQ(info.CompanyName, "C");
  EXPECT_EQ(info.FileDescription, "D");
  EXPECT_EQ(info.Comments, "X");
  EXPECT_EQ(info.LegalCopyright, "L");
  EXPECT_EQ(info.FileVersion, "2.0.0.0");
}

TEST(GetFileVerInfo, WithoutTranslationTheStringsAreNotFound) {
  VNode tree = VersionTree(1, 0, 0, 0, 0x0409, 0x04B0, kStrings);
  // VersionTree adds VarFileInfo last, so this removes it. The string table is still in the block,
  // but without a translation there is no key to look it up by; the version does not depend on it.
  tree.children.pop_back(); // no VarFileInfo
  TVersionInfo info = filled();
  EXPECT_TRUE(GetFileVerInfo("m", info, loaderOf(wide(tree))));
  EXPECT_EQ(info.FileVersion, "1.0.0.0");
  EXPECT_EQ(info.ProductName, "P");
  EXPECT_EQ(info.CompanyName, "C");
}

TEST(GetFileVerInfo, WithoutRootValueOnlyTheNameIsSet) {
  VNode tree = VersionTree(1, 0, 0, 0, 0x0409, 0x04B0, kStrings);
  // Without the fixed information the strings are not read either, although the tables and the
  // translation are intact. The result is still true, because a block was loaded.
  tree.value.clear();
  TVersionInfo info = filled();
  EXPECT_TRUE(GetFileVerInfo("m", info, loaderOf(wide(tree))));
  TVersionInfo expected = filled();
  expected.FileName = "m";
  EXPECT_EQ(info, expected);
}

TEST(GetFileVerInfo, TheProgramsOwnFile) {
  TVersionInfo info;
  // On Linux this path leads to the running executable, here the test program itself.
  ASSERT_TRUE(GetFileVerInfo("/proc/self/exe", info));
  EXPECT_EQ(info.FileVersion, "1.1.0.2");
  EXPECT_EQ(info.Major, 1);
  EXPECT_EQ(info.Minor, 1);
  EXPECT_EQ(info.Release, 0);
  EXPECT_EQ(info.Build, 2);
  EXPECT_EQ(info.CompanyName, "Quenvik");
  EXPECT_EQ(info.ProductName, "Tessellon");
  EXPECT_EQ(info.FileDescription, "Icon extracting and managemet tool");
  EXPECT_EQ(info.Comments, "Win 9x, Me, NT4, 2K, XP compatible");
  EXPECT_FALSE(info.LegalCopyright.empty());
  TVersionInfo byName;
  ASSERT_TRUE(GetFileVerInfo(ProgramFileName(), byName));
  EXPECT_EQ(byName.FileName, ProgramFileName());
  EXPECT_EQ(byName.ProductName, "Tessellon");

  TVersionBlock own = ProgramVersionBlock();
  auto fixed = TFixedFileInfo::Decode(*own.QueryValue("\\"));
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->dwSignature, TFixedFileInfo::kSignature);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  // The result is optional, and an empty optional does not equal "". This key and the next are
  // therefore present with empty text, not missing.
  EXPECT_EQ(own.QueryString("\\StringFileInfo\\040504E2\\InternalName"), "");
  EXPECT_EQ(own.QueryString("\\StringFileInfo\\040504E2\\OriginalFilename"), "");
  auto tr = own.QueryValue("\\VarFileInfo\\Translation");
  ASSERT_TRUE(tr);
  EXPECT_EQ(std::vector<std::uint8_t>(tr->begin(), tr->end()),
            (std::vector<std::uint8_t>{0x05, 0x04, 0xE2, 0x04}));
}

TEST(GetFileVerInfo, FilesWithoutVersionResource) {
  TempDir dir;
  WriteFile(dir.file("plain.bin"), Bytes(300, 0x41));
  TVersionInfo info;
  EXPECT_FALSE(GetFileVerInfo(dir.file("plain.bin"), info));
  // The name is stored even though the call returned false.
  EXPECT_EQ(info.FileName, dir.file("plain.bin"));
  EXPECT_EQ(info.FileVersion, "");
  EXPECT_FALSE(GetFileVerInfo(dir.file("missing.dll"), info));
  // A pipe is not read (nothing would ever arrive), nor a folder.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer, so a reader that did not check the
  // kind of file first would hang the test here.
  EXPECT_FALSE(GetFileVerInfo(dir.file("pipe"), info));
  EXPECT_FALSE(GetFileVerInfo(dir.path().string(), info));
  EXPECT_FALSE(IsProgramFile(dir.file("plain.bin")));
  EXPECT_FALSE(IsProgramFile(dir.file("missing.dll")));
}

TEST(VersionBlockFromModule, PrefersTheResourceNamedOne) {
  FakeModule m;
  m.versions[7] = wide(VersionTree(7, 0, 0, 0, 0x0409, 0x04B0, {}));
  m.versions[1] = wide(VersionTree(1, 0, 0, 0, 0x0409, 0x04B0, {}));
  auto b = VersionBlockFromModule(m, TVersionBlockFormat::Wide);
  ASSERT_TRUE(b);
  EXPECT_EQ(TFixedFileInfo::Decode(*b->QueryValue("\\"))->dwFileVersionMS, 0x00010000u);
  // With number 1 gone, the remaining version resource is used whatever its number, here 7. Once
  // that is removed too, there is no block.
  m.versions.erase(1);
  b = VersionBlockFromModule(m, TVersionBlockFormat::Wide);
  ASSERT_TRUE(b);
  EXPECT_EQ(TFixedFileInfo::Decode(*b->QueryValue("\\"))->dwFileVersionMS, 0x00070000u);
  m.versions.clear();
  EXPECT_FALSE(VersionBlockFromModule(m, TVersionBlockFormat::Wide));
}

namespace {

// A little ELF file: a null section, the name table and one data section.
Bytes makeElf(bool is64, const std::string &sectionName, const Bytes &data,
              std::uint32_t type = 1) {
  // The explicit length of 11 keeps the zeros inside the literal. It also fixes the name offsets
  // used below: ".shstrtab" starts at 1 and sectionName at 11.
  std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
  // The file header takes 64 or 52 bytes and each section header 64 or 40, depending on the class.
  std::size_t ehsize = is64 ? 0x40 : 0x34, shent = is64 ? 0x40 : 0x28;
  Bytes f(ehsize, 0);
  f[0] = 0x7F;
  f[1] = 'E';
  f[2] = 'L';
  f[3] = 'F';
  f[4] = is64 ? 2 : 1;
  f[5] = 1;
  std::size_t namesAt = f.size();
  f.insert(f.end(), names.begin(), names.end());
  std::size_t dataAt = f.size();
  f.insert(f.end(), data.begin(), data.end());
  while (f.size() % 8)
    f.push_back(0);
  std::size_t shoff = f.size();
  // Three zeroed headers. Number 0 is left that way as the null section, and the table is the last
  // thing in the file, which the truncation test relies on.
  f.resize(shoff + 3 * shent, 0);
  auto header = [&](std::size_t i, std::uint32_t name, std::uint32_t t, std::size_t off,
                    std::size_t size) {
    std::size_t h = shoff + i * shent;
    put32(f, h, name);
    put32(f, h + 4, t);
    if (is64) {
      // In the 64-bit class offset and size are 8-byte fields. Only the low half is written; the
      // high half is already zero.
      put32(f, h + 0x18, static_cast<std::uint32_t>(off));
      put32(f, h + 0x20, static_cast<std::uint32_t>(size));
    } else {
      put32(f, h + 0x10, static_cast<std::uint32_t>(off));
      put32(f, h + 0x14, static_cast<std::uint32_t>(size));
    }
  };
  // Type 3 is a string table. The data section defaults to type 1, ordinary contents stored in the
  // file.
  header(1, 1, 3, namesAt, names.size());
  header(2, 11, type, dataAt, data.size());
  if (is64) {
    put32(f, 0x28, static_cast<std::uint32_t>(shoff));
    put16(f, 0x3A, static_cast<std::uint16_t>(shent));
    put16(f, 0x3C, 3);
    // Names the section whose contents are the section names, here header 1.
    put16(f, 0x3E, 1);
  } else {
    put32(f, 0x20, static_cast<std::uint32_t>(shoff));
    put16(f, 0x2E, static_cast<std::uint16_t>(shent));
    put16(f, 0x30, 3);
    put16(f, 0x32, 1);
  }
  return f;
}

} // namespace

TEST(ElfSection, FindsTheNamedSectionInBothClasses) {
  Bytes data = {1, 2, 3, 4, 5};
  for (bool is64 : {true, false}) {
    Bytes f = makeElf(is64, ".tessellon.version", data);
    auto s = FindElfSection(f, ".tessellon.version");
    ASSERT_TRUE(s) << is64;
    EXPECT_EQ(Bytes(s->begin(), s->end()), data);
    EXPECT_FALSE(FindElfSection(f, ".tessellon"));          // a prefix is not the name
    EXPECT_FALSE(FindElfSection(f, ".tessellon.versionX")); // nor a longer one
    // A section of type 8 takes up no bytes in the file, so it has nothing to return even though
    // the name matches.
    EXPECT_FALSE(FindElfSection(makeElf(is64, ".tessellon.version", data, 8),
                                ".tessellon.version")); // SHT_NOBITS
    Bytes big = f;
    big[5] = 2; // big-endian files are not read
    EXPECT_FALSE(FindElfSection(big, ".tessellon.version"));
  }
}

TEST(ElfSection, EveryTruncationAndBadOffsetIsSafe) {
  Bytes f = makeElf(true, ".tessellon.version", Bytes(40, 7));
  // The section table ends the file, so every shorter length cuts into the data section's header
  // or removes it.
  for (std::size_t n = 0; n < f.size(); ++n) {
    Bytes cut(f.begin(), f.begin() + static_cast<long>(n));
    EXPECT_FALSE(FindElfSection(cut, ".tessellon.version")) << n;
  }
  // The data section's size one byte past the file, then exactly to its end.
  std::size_t h = f.size() - 0x40;
  // h is the last section header, that of the data section, and 0x18 holds the section's file
  // offset.
  std::uint32_t off = ByteReader(f).u32(h + 0x18);
  put32(f, h + 0x20, static_cast<std::uint32_t>(f.size() - off + 1));
  EXPECT_FALSE(FindElfSection(f, ".tessellon.version"));
  // The section now runs over the header table to the end of the file. That is accepted, since
  // only the end of the file limits it.
  put32(f, h + 0x20, static_cast<std::uint32_t>(f.size() - off));
  EXPECT_TRUE(FindElfSection(f, ".tessellon.version"));
  put32(f, h, 0xFFFFFFF0); // a name offset outside the name table
  EXPECT_FALSE(FindElfSection(f, ".tessellon.version"));
}

TEST(GetFileVerInfo, AnotherTessellonExecutable) {
  // The command-line program is another file than this test: its version
  // comes out of its ELF section.
  ASSERT_FALSE(IsProgramFile(Cli()));
  TVersionInfo info;
  ASSERT_TRUE(GetFileVerInfo(Cli(), info));
  EXPECT_EQ(info.FileVersion, "1.1.0.2");
  EXPECT_EQ(info.ProductName, "Tessellon");
  TempDir dir;
  // The built file has no program code at all; a named section holding the version block is enough
  // for the version to be found.
  Bytes elf = makeElf(true, kVersionSection, ProgramVersionBlock().Bytes());
  WriteFile(dir.file("tool"), elf);
  TVersionInfo built;
  ASSERT_TRUE(GetFileVerInfo(dir.file("tool"), built));
  EXPECT_EQ(built.CompanyName, "Quenvik");
}
