// Whether a file may hold icons, told from its head and a module's headers
// without loading it: never no where loading finds icons or fails, and no
// for modules and other files that load without any.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/pe_builder.h"
#include "library/fileicons.h"

using namespace tn;
using namespace tn::test;

namespace {

const std::string kFixtures = std::string(TESSELLON_FIXTURES) + "/";

// What loading the file gives: its icons, or -1 when it fails.
int iconsLoaded(const std::string &file) {
  try {
    return static_cast<int>(LoadFileIcons(file, TByteHolding::FileViews).size());
  } catch (const Exception &) {
    return -1;
  }
}

// A PE module whose new header sits at offset, past the head the probe
// reads first: its headers moved there, its section where it was.
Bytes movedHeaders(const PeImage &img, std::size_t offset) {
  Bytes b = img.bytes;
  const std::size_t end = img.sectionTable + 40;
  b.resize(std::max(b.size(), offset + (end - img.peHeader)));
  std::copy(img.bytes.begin() + static_cast<long>(img.peHeader),
            img.bytes.begin() + static_cast<long>(end), b.begin() + static_cast<long>(offset));
  put32(b, 0x3C, static_cast<std::uint32_t>(offset));
  return b;
}

PeSpec withResources(std::vector<PeResource> resources) {
  PeSpec s;
  s.resources = std::move(resources);
  return s;
}

} // namespace

TEST(FileProbe, SaysNoOnlyWhereLoadingFindsNoIcons) {
  TempDir dir;
  const PeImage groups = BuildPe(
      withResources({{TResName(RT_ICON), TResName(1), 0, MakeDibImage(16, 16, 4)},
                     {TResName(RT_GROUP_ICON), TResName(1), 0, MakeGroup({{16, 4, 0, 1}})}}));
  PeImage versionOnly =
      BuildPe(withResources({{TResName(RT_VERSION), TResName(1), 0, Bytes(64, 0)}}));
  struct Case {
    const char *what;
    std::function<std::string()> file;
    bool mayHold;
  };
  const auto written = [&dir](const char *name, Bytes bytes) {
    return [&dir, name, bytes] {
      WriteFile(dir.file(name), bytes);
      return dir.file(name);
    };
  };
  const auto fixture = [](const char *name) { return [name] { return kFixtures + name; }; };
  const Case cases[] = {
      {"an .ico file", written("a.ico", MakeIco({DibEntry(16, 16, 4)})), true},
      {"an .ico file without images", written("none.ico", MakeIco({})), true},
      {"a module with group icons", written("groups.dll", groups.bytes), true},
      {"a real 64-bit module with icons", fixture("pe/icons64.dll"), true},
      {"a real 32-bit program with icons", fixture("exe/icons32.exe"), true},
      {"a real module without icons", fixture("pe/noicons64.dll"), false},
      {"a real module without resources", fixture("pe/nores64.dll"), false},
      {"a real program without resources", fixture("exe/nores64.exe"), false},
      {"a module with other resources only", written("version.dll", versionOnly.bytes), false},
      {"a module whose section table runs past the file",
       written("cut.dll", Bytes(groups.bytes.begin(),
                                groups.bytes.begin() + static_cast<long>(groups.sectionTable))),
       false},
      {"a module whose headers lie past the head", written("far.dll", movedHeaders(groups, 0x3000)),
       true},
      {"a module without icons whose headers lie past the head",
       written("farnone.dll", movedHeaders(versionOnly, 0x3000)), true},
      {"an MZ file without a new header", written("dos.exe", Bytes{'M', 'Z', 0, 0}), false},
      {"text", written("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'}), false},
      {"an empty file", written("empty", {}), false},
      {"a file that is not there", [&dir] { return dir.file("missing.dll"); }, true},
  };
  for (const Case &c : cases) {
    const std::string file = c.file();
    EXPECT_EQ(MayHoldIcons(file), c.mayHold) << c.what;
    if (!c.mayHold) {
      EXPECT_EQ(iconsLoaded(file), 0) << c.what;
    }
  }
  // Loading agrees where the probe says yes, for the files that load.
  EXPECT_EQ(iconsLoaded(dir.file("groups.dll")), 1);
  EXPECT_EQ(iconsLoaded(dir.file("far.dll")), 1);
  EXPECT_EQ(iconsLoaded(dir.file("farnone.dll")), 0);
  EXPECT_EQ(iconsLoaded(dir.file("missing.dll")), -1);
}

TEST(FileProbe, AnIconLibraryMayHoldIcons) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(32, 32, 8)}));
  const auto made = RunCommand(Cli() + " save-icl " + ShellWord(dir.file("lib.icl")) + " " +
                               ShellWord(dir.file("a.ico")));
  ASSERT_EQ(made.code, 0) << made.out;
  EXPECT_TRUE(MayHoldIcons(dir.file("lib.icl")));
  EXPECT_EQ(iconsLoaded(dir.file("lib.icl")), 1);
}
