// Every message of a failed run reads "tessellon-cli: FILE: message", FILE
// the input it concerns or the output that failed, with the system's
// reason where there is one; counts are said in the right number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/hostile_files.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

const std::string kPe = std::string(TESSELLON_FIXTURES) + "/pe/";

} // namespace

TEST(Messages, EveryFailedRunNamesItsFile) {
  TempDir dir;
  const std::string one = dir.file("one.ico"), two = dir.file("two.ico");
  WriteFile(one, MakeIco({DibEntry(16, 16, 4)}));
  WriteFile(two, MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8)}));
  const std::string bad = dir.file("bad.ico");
  WriteFile(bad, MakeIco({{32, 32, 0, 0, 1, 32, Bytes(80, 9)}}));
  PeSpec spec;
  spec.resources = {{TResName(RT_GROUP_ICON), TResName(1), 0, MakeGroup({})}};
  const std::string empty = dir.file("empty.dll");
  WriteFile(empty, BuildPe(spec).bytes);
  const std::string many = dir.file("many.ico");
  WriteFile(many, SharedImageIco(32768, 4));
  const std::string missing = dir.file("missing.ico");
  const std::string out = dir.file("o.ico"), png = dir.file("o.png");
  auto w = ShellWord;

  struct Case {
    std::string args;
    std::string line; // after "tessellon-cli: "
  };
  const Case cases[] = {
      {"list " + w(missing), missing + ": Cannot open file: No such file or directory."},
      {"create " + w(out) + " " + w(missing),
       missing + ": Cannot open file: No such file or directory."},
      {"save-image 0 2 " + w(png) + " " + w(two),
       two + ": Image 2 does not exist; icon 0 holds 2 images."},
      {"save-image 0 1 " + w(png) + " " + w(one),
       one + ": Image 1 does not exist; icon 0 holds 1 image."},
      {"save-icon 1 " + w(out) + " " + w(one),
       one + ": Icon 1 does not exist; the set holds 1 icon."},
      {"save-icon 3 " + w(out) + " " + w(one) + " " + w(two),
       one + " and " + two + ": Icon 3 does not exist; the set holds 2 icons."},
      {"save-icon --id 7 " + w(out) + " " + w(one) + " " + w(two) + " " + w(one) + " " + w(two),
       one + ", " + two + " and 2 other files: no icon of the set has the resource ID 7"},
      {"save-image 0 0 " + w(png) + " " + w(bad),
       bad + ": icon 0, image 0: Icon image is not valid."},
      {"save-icon 0 " + w(out) + " " + w(empty),
       empty + ": Icon 0 has no images; nothing was written."},
      {"save-icl " + w(dir.file("o.icl")) + " " + w(many),
       dir.file("o.icl") +
           ": Iconlibraries with more than 32767 images are not possible (the set holds 32768)."},
      {"save-icon 0 /nonexistent/o.ico " + w(one),
       "/nonexistent/o.ico: Cannot create file: No such file or directory."},
      {"export -o - " + w(two) + " " + w(one),
       "-: standard output takes exactly one file, and 2 resulted"},
  };
  for (const Case &c : cases) {
    auto r = RunCommand(StdoutTo(Cli() + " " + c.args, "/dev/null"));
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_EQ(r.out, "tessellon-cli: " + c.line + "\n") << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.icl")));
}

TEST(Messages, AFileThatCannotBeReadSaysWhy) {
  // version reads the file itself: one it may not read is no file
  // "without version information". Root reads everything, so the check
  // runs as nobody then.
  TempDir dir;
  const std::string locked = dir.file("locked.dll");
  std::filesystem::copy_file(kPe + "icons64.dll", locked);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  std::string as;
  if (::geteuid() == 0) {
    if (!HaveTool("setpriv"))
      GTEST_SKIP() << "running as root without setpriv";
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (RunCommand(as + Cli() + " --version").code != 0)
      GTEST_SKIP() << "nobody cannot run the program here";
  }
  for (const std::string verb : {"version", "list"}) {
    auto r = RunCommand(as + Cli() + " " + verb + " " + ShellWord(locked));
    EXPECT_EQ(r.code, 1) << verb;
    EXPECT_EQ(r.out, "tessellon-cli: " + locked + ": Cannot open file: Permission denied.\n")
        << verb;
  }
}
