// Where each icon of the set came from: the file as named, and for module
// icons the group resource with the language read.
#include <gtest/gtest.h>

#include <optional>

#include "library/workspace.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

struct Want {
  TResName resource;
  std::optional<std::uint16_t> language;
};

void expectSources(const TWorkspace &ws, const std::string &file, const std::vector<Want> &want) {
  const TIconList &set = ws.WorkSet().Icons();
  ASSERT_EQ(static_cast<std::size_t>(set.Count()), want.size()) << file;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const TIconSource &source = set.Objects(static_cast<int>(i))->Source();
    EXPECT_EQ(source.File, file);
    ASSERT_TRUE(source.Resource) << file << " icon " << i;
    EXPECT_EQ(*source.Resource, want[i].resource) << file << " icon " << i;
    EXPECT_EQ(source.Language, want[i].language) << file << " icon " << i;
  }
}

const std::string kPe = std::string(TESSELLON_FIXTURES) + "/pe/";

} // namespace

TEST(IconSource, ModuleIconsNameTheirGroupAndLanguage) {
  struct Case {
    std::string file;
    std::vector<Want> want;
  };
  const Case cases[] = {
      // Named groups come first, in the module's order; all neutral.
      {"icons64.dll",
       {{TResName(std::string("MAINICON")), 0},
        {TResName(std::string("SECOND ICON")), 0},
        {TResName(1), 0},
        {TResName(2), 0},
        {TResName(32512), 0}}},
      // Group 1 in English and neutral: neutral is read; group 2 in German
      // and French: the first, German.
      {"langs64.dll",
       {{TResName(std::string("TOOLS")), 0x409}, {TResName(1), 0}, {TResName(2), 0x407}}},
      // Windows 10's resource-only icon modules.
      {"icons64.mun",
       {{TResName(std::string("SYSTEMICON")), 0x409}, {TResName(2), 0x409}, {TResName(3), 0x409}}},
  };
  for (const Case &c : cases) {
    TWorkspace ws;
    ws.LoadFile(kPe + c.file);
    expectSources(ws, kPe + c.file, c.want);
  }
}

TEST(IconSource, IcoIconsHaveTheFileAndNoResource) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  TWorkspace ws;
  ws.LoadFile(dir.file("a.ico"));
  ASSERT_EQ(ws.WorkSet().Icons().Count(), 1);
  const TIconSource &source = ws.WorkSet().Icons().Objects(0)->Source();
  EXPECT_EQ(source.File, dir.file("a.ico"));
  EXPECT_FALSE(source.Resource);
  EXPECT_FALSE(source.Language);
}

TEST(IconSource, CopiesAndEditsKeepTheSource) {
  TWorkspace ws;
  ws.LoadFile(kPe + "icons64.dll");
  ws.LoadFile(kPe + "icons64.dll"); // the second load's icons get automatic names
  ASSERT_EQ(ws.WorkSet().Icons().Count(), 10);
  EXPECT_EQ(ws.WorkSet().Icons().Strings(7), "Icon 8");
  EXPECT_EQ(*ws.WorkSet().Icons().Objects(7)->Source().Resource, TResName(1));
  ws.DeletePage(2, 0);
  EXPECT_EQ(*ws.WorkSet().Icons().Objects(2)->Source().Resource, TResName(1));
  TAdvancedIcon copy;
  copy.Assign(*ws.WorkSet().Icons().Objects(4));
  EXPECT_EQ(copy.Source().File, kPe + "icons64.dll");
  EXPECT_EQ(*copy.Source().Resource, TResName(32512));
}
