// set-icon's command line: what is a wrong command line (status 2), what
// is refused (status 1, the file named, nothing written), and the module
// written through standard input and output.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/testsupport.h"

namespace tn::test {
namespace {

// The path ends in a slash so that a fixture's file name can be appended to it directly.
const std::string kExe = TESSELLON_FIXTURES "/exe/";

// The cases share one folder and one output path without cleaning up between runs. This works
// because a refused command must leave no out.exe, so a file found after a run was written by that
// run.
TEST(CliSetIcon, ExitCodesAndMessages) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 32, 3)}));
  // An icon file whose directory lists no images is a legal argument. It therefore fails with
  // status 1 when it is read, not with status 2.
  WriteFile(dir.file("empty.ico"), MakeIco({}));
  // These two words are quoted for the shell. The expected texts use dir.file() instead, because
  // messages show the plain path.
  const std::string ico = ShellWord(dir.file("a.ico"));
  const std::string out = ShellWord(dir.file("out.exe"));
  struct Case {
    std::string args;
    int code;
    std::string text;
  };
  // The numbers sit just outside their ranges: 0 and 65536 for an ID of 1 to 65535, and 0x10000,
  // which is 65536 written in hexadecimal, for a language of at most 65535.
  const Case cases[] = {
      {"set-icon " + ShellWord(kExe + "icons64.exe"), 2, "ICON is required"},
      {"set-icon --id 0 -o " + out + " " + ShellWord(kExe + "icons64.exe") + " " + ico, 2,
       "--id must be a number from 1 to 65535 or a name: 0"},
      {"set-icon --id 65536 -o " + out + " " + ShellWord(kExe + "icons64.exe") + " " + ico, 2,
       "--id must be"},
      {"set-icon --language 0x10000 -o " + out + " " + ShellWord(kExe + "icons64.exe") + " " + ico,
       2, "--language must be at most 65535"},
      {"set-icon --language en -o " + out + " " + ShellWord(kExe + "icons64.exe") + " " + ico, 2,
       "--language must be a number"},
      {"set-icon --from-id 1 --from-index 0 -o " + out + " " + ShellWord(kExe + "icons64.exe") +
           " " + ico,
       2, "excludes"},
      {"set-icon - " + ico, 2, "a module read from standard input needs -o OUT"},
      {"set-icon -o " + out + " " + ShellWord(kExe + "signed64.exe") + " " + ico, 1,
       kExe + "signed64.exe: is signed (Authenticode)"},
      {"set-icon -o " + out + " " + ico + " " + ico, 1, dir.file("a.ico") + ": is an icon file"},
      {"set-icon -o " + out + " " + ShellWord(dir.file("missing.exe")) + " " + ico, 1,
       dir.file("missing.exe") + ": Cannot open file: No such file or directory."},
      {"set-icon -o " + out + " " + ShellWord(kExe + "icons64.exe") + " " +
           ShellWord(dir.file("empty.ico")),
       1, "no icons found"},
      {"set-icon --from-index 5 -o " + out + " " + ShellWord(kExe + "icons64.exe") + " " +
           ShellWord(kExe + "icons64.exe"),
       1, "Icon 5 does not exist; the set holds 2 icons"},
  };
  for (const auto &c : cases) {
    auto r = RunCommand(Cli() + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.exe"))) << c.args;
  }
}

// Both halves write an icon into a module, take it out again with save-icon and compare bytes, so
// a loss in either direction shows.
TEST(CliSetIcon, ReadsAndWritesTheStandardStreams) {
  TempDir dir;
  const Bytes ico = MakeIco({DibEntry(32, 32, 32, 5)});
  WriteFile(dir.file("a.ico"), ico);
  // The module through standard input, the result to standard output.
  auto r = RunCommand(StdoutTo(Cli() + " set-icon -o - - " + ShellWord(dir.file("a.ico")) + " < " +
                                   ShellWord(kExe + "nores64.exe"),
                               dir.file("out.exe")));
  ASSERT_EQ(r.code, 0) << r.out;
  // The set-icon run named no ID, so this also checks that the icon was stored under ID 1 in this
  // module.
  r = RunCommand(Cli() + " save-icon --id 1 " + ShellWord(dir.file("back.ico")) + " " +
                 ShellWord(dir.file("out.exe")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir.file("back.ico")), ico);
  // The icon through standard input.
  r = RunCommand(Cli() + " set-icon -o " + ShellWord(dir.file("out2.exe")) + " " +
                 ShellWord(kExe + "icons32.exe") + " - < " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  // Index 0 is the module's first icon. Finding the new picture there shows that set-icon without
  // a selecting option replaced that one.
  r = RunCommand(Cli() + " save-icon 0 " + ShellWord(dir.file("back2.ico")) + " " +
                 ShellWord(dir.file("out2.exe")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir.file("back2.ico")), ico);
}

} // namespace
} // namespace tn::test
