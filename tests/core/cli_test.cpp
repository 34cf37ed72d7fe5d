/*
 * Runs the command-line program through the shell and judges it from outside, by its exit status,
 * the text it printed and the files it left. The tests build small icon files in a temporary
 * folder of their own, so the bytes that must come back are known exactly. Paths go through
 * ShellWord on their way into a command, while expected messages and file reads use the plain
 * path. Status 0 means done, 1 that the work failed and 2 that the command line was wrong. Where a
 * later step needs a run's result, the status is asserted first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/testsupport.h"

using namespace tn::test;

// The name A_0 is made from the file name a.ico: its stem with a capital letter, then an
// underscore and a number.
TEST(Cli, ListPrintsIconsAndImages) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8)}));
  auto r = RunCommand(Cli() + " list " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  // The tab-separated fields are the index 0, the name and the count of 2 images.
  EXPECT_NE(r.out.find("0\tA_0\t2\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t16 x 16 - 4bit\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t32 x 32 - 8bit\t"), std::string::npos) << r.out;

  // Giving the same file twice yields two icons that would both be called A_0. The second is
  // expected under the name Icon 2.
  auto j = RunCommand(Cli() + " list --json " + ShellWord(dir.file("a.ico")) + " " +
                      ShellWord(dir.file("a.ico")));
  ASSERT_EQ(j.code, 0) << j.out;
  // rfind with position 0 tests only the start of the text, so this fixes the order of the first
  // keys as well as their values.
  EXPECT_EQ(j.out.rfind("{\"icons\":[{\"name\":\"A_0\",\"imageCount\":2,", 0), 0u) << j.out;
  EXPECT_NE(j.out.find("\"name\":\"Icon 2\""), std::string::npos) << j.out;
}

TEST(Cli, ListJsonNamesAreValidUtf8) {
  // Names come from file names: bytes that are no well-formed UTF-8
  // (Latin-1, overlong, surrogate, past U+10FFFF, cut short) are replaced by
  // U+FFFD, one each, and never passed on.
  const std::string r = "\xEF\xBF\xBD";
  // bytes is the stem of the file name as stored on disk, and json the name expected in the
  // listing, without its quotes.
  struct Case {
    std::string bytes, json;
  };
  // In the second case the two 0xE9 bytes become one U+FFFD each and the t between them a capital
  // T. In the last, the four-byte character is whole and kept, while the two bytes of the
  // unfinished one give two replacements.
  const Case cases[] = {
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9_0"},
      {"\xE9t\xE9", r + "T" + r + "_0"},
      {"\xC0\x80", r + r + "_0"},
      {"\xED\xA0\x80", r + r + r + "_0"},
      {"\xF4\x90\x80\x80", r + r + r + r + "_0"},
      {"\xF0\x9F\x98\x80\xE2\x82", "\xF0\x9F\x98\x80" + r + r + "_0"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    WriteFile(dir.file(c.bytes + ".ico"), MakeIco({DibEntry(16, 16, 4)}));
    auto j = RunCommand(Cli() + " list --json " + ShellWord(dir.file(c.bytes + ".ico")));
    ASSERT_EQ(j.code, 0) << j.out;
    EXPECT_NE(j.out.find("{\"name\":\"" + c.json + "\","), std::string::npos) << j.out;
    // The plain listing must show the same repaired name, here between tabs.
    auto plain = RunCommand(Cli() + " list " + ShellWord(dir.file(c.bytes + ".ico")));
    EXPECT_NE(plain.out.find("\t" + c.json + "\t"), std::string::npos) << plain.out;
  }
}

TEST(Cli, ListJsonIsTheCompactTextOfItsOwnTree) {
  // The listing is written as it goes, not dumped from a tree: it must be
  // the very text its parsed tree dumps to, whatever the names and paths
  // hold (every ASCII character a file name may, named resources, numbers
  // below zero).
  TempDir dir;
  // Codes 1 to 127 without the slash are 126 characters. NUL and the slash are left out because a
  // file name cannot hold them.
  std::string all;
  for (int c = 1; c < 0x80; ++c)
    if (c != '/')
      all += static_cast<char>(c);
  std::vector<std::string> files;
  // Slices of 32 spread the 126 characters over four files, the last taking 30. The leading n
  // keeps a slice from starting the name, so a dot or a hyphen there has no special meaning.
  for (std::size_t at = 0; at < all.size(); at += 32) {
    files.push_back(dir.file("n" + all.substr(at, 32) + ".ico"));
    WriteFile(files.back(), MakeIco({DibEntry(16, 16, 4), DibEntry(48, 48, 32)}));
  }
  // The module goes last so that the icon files before it keep list positions equal to their
  // positions in files.
  files.push_back(std::string(TESSELLON_FIXTURES) + "/pe/langs64.dll");
  std::string command = Cli() + " list --json";
  for (const auto &f : files)
    command += " " + ShellWord(f);
  auto j = RunCommand(command);
  ASSERT_EQ(j.code, 0) << j.out;
  // ordered_json keeps the keys in the order they were read. The default json type sorts them, and
  // its dump would differ from a correct listing.
  const auto tree = nlohmann::ordered_json::parse(j.out);
  EXPECT_EQ(tree.dump() + "\n", j.out);
  // A module may hold several icons, so the count is only bounded from below. The assertion also
  // guards the indexing that follows.
  ASSERT_GE(tree["icons"].size(), files.size());
  // The bound leaves out the module. An icon file gives one icon, so entry i must name file i.
  for (std::size_t i = 0; i + 1 < files.size(); ++i)
    EXPECT_EQ(tree["icons"][i]["file"], files[i]);
  EXPECT_EQ(tree["icons"][files.size() - 1]["resource"]["name"], "TOOLS");
}

// Equality of the whole file covers the header, the directory and the image data, not just the
// pixels.
TEST(Cli, SaveIconWritesTheIcon) {
  TempDir dir;
  Bytes ico = MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8)});
  WriteFile(dir.file("a.ico"), ico);
  auto r = RunCommand(Cli() + " save-icon 0 " + ShellWord(dir.file("o.ico")) + " " +
                      ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir.file("o.ico")), ico);
}

TEST(Cli, SaveIconWritesThroughDevicesPipesAndTheStandardOutput) {
  TempDir dir;
  Bytes ico = MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8)});
  WriteFile(dir.file("a.ico"), ico);
  // The output is opened by name as a device, so the bytes must be written into it. Putting a
  // finished file in its place would leave the redirected target empty.
  const std::string run = Cli() + " save-icon 0 /dev/stdout " + ShellWord(dir.file("a.ico"));
  // Standard output a file, then a pipe.
  ASSERT_EQ(RunCommand(run + " > " + ShellWord(dir.file("file.ico"))).code, 0);
  EXPECT_EQ(ReadFile(dir.file("file.ico")), ico);
  // A shell pipeline returns the status of its last command, here cat, so the comparison below is
  // what really tests the program.
  ASSERT_EQ(RunCommand(run + " | cat > " + ShellWord(dir.file("pipe.ico"))).code, 0);
  EXPECT_EQ(ReadFile(dir.file("pipe.ico")), ico);
  // On Linux, /dev/full can be opened but refuses written data with "no space left", so the
  // failure arises in writing and must still reach the exit status.
  auto r = RunCommand(Cli() + " save-icon 0 /dev/full " + ShellWord(dir.file("a.ico")));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("tessellon-cli: /dev/full: Cannot create file: No space left on device."),
            std::string::npos)
      << r.out;
}

TEST(Cli, ExitCodes) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  struct Case {
    std::string args;
    int code;
    std::string text;
  };
  // The wrong command lines are found before any file is used: o.ico and a.ico in the INDEX case
  // need not exist. The three -s options are counted and reported under the long name --size.
  // Index 3 is well formed but beyond a file with one icon, hence status 1.
  const Case cases[] = {
      {"", 2, "Usage"},
      {"--help", 0, "save-icons"},
      {"help", 0, "save-icons"},
      {"--version", 0, "tessellon-cli 1.1.0.2\n"},
      {"list --help", 0, "Usage: tessellon-cli list [OPTIONS] FILE..."},
      {"frobnicate x", 2, "unknown verb 'frobnicate'"},
      {"list", 2, "FILE is required"},
      // A misspelt option is never taken for a file name.
      {"save-icons " + ShellWord(dir.file("out")) + " --prefx p " + ShellWord(dir.file("a.ico")), 2,
       "--prefx"},
      {"list --color " + ShellWord(dir.file("a.ico")), 2, "--color"},
      {"save-icon x o.ico a.ico", 2, "INDEX"},
      // An option given more often than it is taken is told so.
      {"export --format png --format ico " + ShellWord(dir.file("a.ico")), 2,
       "tessellon-cli: --format is given twice; give it once\n"},
      {"thumbnail -s 3 -s 4 -s 5 a b", 2, "tessellon-cli: --size is given 3 times; give it once\n"},
      {"list " + ShellWord(dir.file("missing.ico")), 1,
       "tessellon-cli: " + dir.file("missing.ico") + ": Cannot open file: No such file"},
      {"save-icon 3 " + ShellWord(dir.file("o.ico")) + " " + ShellWord(dir.file("a.ico")), 1,
       "does not exist"},
      {"save-icon 0 /nonexistent/o.ico " + ShellWord(dir.file("a.ico")), 1,
       "tessellon-cli: /nonexistent/o.ico: Cannot create file: No such file or directory."},
  };
  for (const auto &c : cases) {
    auto r = RunCommand(Cli() + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST(Cli, SaveIconsKeepsFilesInsideTheFolder) {
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  std::filesystem::create_directory(dir.path() / "out");
  // The folder is given without a closing slash, and the files must still land inside it as
  // out/p0.ico. The number after the prefix runs on across the input files.
  auto r = RunCommand(Cli() + " save-icons " + ShellWord(dir.file("out")) + " --prefix p " +
                      ShellWord(dir.file("a.ico")) + " " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "p0.ico"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "p1.ico"));
  // Without a prefix the file takes the icon's own name, A_0.
  r = RunCommand(Cli() + " save-icons " + ShellWord(dir.file("out")) + " " +
                 ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "A_0.ico"));
}

TEST(Cli, SaveIconsOnATerminalEndsItsProgressLineAlsoOnError) {
  if (!HaveTool("script"))
    GTEST_SKIP() << "script (util-linux) missing";
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  std::filesystem::create_directory(dir.path() / "out");
  std::string files;
  // With 1001 inputs the numbers after the prefix would run from 0 to 1000.
  for (int i = 0; i < 1001; ++i)
    files += " " + ShellWord(dir.file("a.ico"));
  // A folder named like the second file stops the save there.
  std::filesystem::create_directory(dir.path() / "out" / "p1.ico");
  struct Case {
    std::string prefix;
    int code;
    std::string tail;
  };
  // The expected line ends are \r\n because a terminal turns a written newline into that pair.
  // Prefix q never meets the folder p1.ico, so the same output folder serves both the success and
  // the failure.
  const Case cases[] = {
      // The progress line is cleared whole, whichever came last (files
      // are saved while the later ones are read), and "Ready" ends it.
      {"q", 0, std::string(18, ' ') + "\r\rReady\r\n"},
      {"p", 1,
       "\r\rReady\r\ntessellon-cli: " + dir.file("out") +
           "/p1.ico: Cannot create file: Is a directory.\r\n"},
  };
  for (const auto &c : cases) {
    // script gives the command a terminal and copies what it wrote.
    std::string run = "exec " + Cli() + " save-icons " + ShellWord(dir.file("out")) + " --prefix " +
                      c.prefix + files + "\n";
    // The command is put in a file so that its quoted paths need not be nested inside the single
    // quotes given to script.
    WriteFile(dir.file("run.sh"), Bytes(run.begin(), run.end()));
    // -e makes script return the command's status, and -q drops its own start and end messages,
    // which would spoil the tail.
    auto r = RunCommand("script -qec 'sh " + dir.file("run.sh") + "' /dev/null");
    EXPECT_EQ(r.code, c.code) << r.out;
    // Without this check a short output would make the subtraction below wrap around.
    ASSERT_GE(r.out.size(), c.tail.size()) << r.out;
    // Only the end is compared, since the progress text before it may differ from run to run.
    EXPECT_EQ(r.out.substr(r.out.size() - c.tail.size()), c.tail)
        << r.out.substr(r.out.size() - 200);
  }
}
