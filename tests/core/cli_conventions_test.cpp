// The command line's conventions: standard input and output, files without
// icons, read errors with and without --keep-going, folders made, resource
// identity in list and --id, and the output names save-icon refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/testsupport.h"

using namespace tn::test;

namespace {

// Ends in a slash, so that a fixture's name can be appended directly.
const std::string kPe = std::string(TESSELLON_FIXTURES) + "/pe/";

// Each search starts one character after the last match, so overlapping matches count too.
int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// Gives each test a temporary folder of its own with one file that holds an icon of two images and
// one that holds none. The rows the tests look for follow from this: "0\tA_0\t2\t" is index 0, the
// name made from a.ico, and two images.
class Conventions : public ::testing::Test {
protected:
  void SetUp() override {
    ico = MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8)});
    WriteFile(dir.file("a.ico"), ico);
    const std::string text = "just some text\n";
    WriteFile(dir.file("notes.txt"), Bytes(text.begin(), text.end()));
  }
  TempDir dir;
  // Kept so that a saved icon can be compared with its source byte for byte.
  Bytes ico;
};

} // namespace

TEST_F(Conventions, AFileWithoutIconsAmongOthersIsAWarningUnlessStrict) {
  // Named, and the others still read; among files with icons it fails
  // nothing (a glob over many files), unless --strict.
  const std::string message = "tessellon-cli: " + dir.file("notes.txt") + ": no icons found\n";
  // The export runs share the folder "o", so they also show that a folder and pictures left by an
  // earlier run do not make export fail.
  for (const std::string &verb :
       std::vector<std::string>{"list", "list --strict", "export -o " + ShellWord(dir.file("o")),
                                "export --strict -o " + ShellWord(dir.file("o"))}) {
    const bool strict = verb.find("--strict") != std::string::npos;
    // The file without icons comes first, so the row or picture of a.ico shows that the run went
    // on after it.
    auto r = RunCommand(Cli() + " " + verb + " " + ShellWord(dir.file("notes.txt")) + " " +
                        ShellWord(dir.file("a.ico")));
    EXPECT_EQ(r.code, strict ? 1 : 0) << verb << "\n" << r.out;
    EXPECT_NE(r.out.find(message), std::string::npos) << verb << "\n" << r.out;
    // Tells the two commands apart by their first letter: list prints a row for the icon, export
    // the name of the picture it wrote.
    EXPECT_NE(r.out.find(verb[0] == 'l' ? "0\tA_0\t2\t" : "a_0.png\n"), std::string::npos)
        << verb << "\n"
        << r.out;
    // --quiet: errors only.
    auto quiet =
        RunCommand(StdoutTo(Cli() + " " + verb + " -q " + ShellWord(dir.file("notes.txt")) + " " +
                                ShellWord(dir.file("a.ico")),
                            "/dev/null"));
    EXPECT_EQ(quiet.code, strict ? 1 : 0) << verb << "\n" << quiet.out;
    // Standard output is thrown away, so this is what went to standard error. Under --strict the
    // message is an error and survives -q; otherwise it is a warning and -q drops it.
    EXPECT_EQ(quiet.out, strict ? message : "") << verb;
  }
  // A lone file without icons, or only such files, fail the run.
  for (const std::string &verb :
       std::vector<std::string>{"list", "export -o " + ShellWord(dir.file("o"))}) {
    auto only = RunCommand(Cli() + " " + verb + " " + ShellWord(dir.file("notes.txt")));
    EXPECT_EQ(only.code, 1) << verb;
    // For list the message is all there is; export may print more after it, so only the start is
    // compared.
    if (verb == "list")
      EXPECT_EQ(only.out, message);
    else
      EXPECT_EQ(only.out.rfind(message, 0), 0u) << verb << "\n" << only.out;
    auto two = RunCommand(Cli() + " " + verb + " -q " + ShellWord(dir.file("notes.txt")) + " " +
                          ShellWord(dir.file("notes.txt")));
    EXPECT_EQ(two.code, 1) << verb;
    // With no icons in any file the message is an error, so -q keeps it, once for each time the
    // file is named.
    EXPECT_EQ(two.out, message + message) << verb;
  }
  auto thumbnail = RunCommand(Cli() + " thumbnail " + ShellWord(dir.file("notes.txt")) + " " +
                              ShellWord(dir.file("t.png")));
  EXPECT_EQ(thumbnail.code, 1);
  EXPECT_EQ(thumbnail.out, message);
  EXPECT_FALSE(std::filesystem::exists(dir.file("t.png")));
}

TEST_F(Conventions, KeepGoingGoesOnPastFilesThatCannotBeRead) {
  // The missing file is named first: only then does a row for a.ico prove that the run got past
  // it.
  const std::string files = ShellWord(dir.file("missing.ico")) + " " + ShellWord(dir.file("a.ico"));
  auto stop = RunCommand(Cli() + " list " + files);
  EXPECT_EQ(stop.code, 1);
  const std::string missing = "tessellon-cli: " + dir.file("missing.ico") +
                              ": Cannot open file: No such file or directory.\n";
  // An exact match, so nothing of a.ico may have been listed after the error.
  EXPECT_EQ(stop.out, missing);
  auto on = RunCommand(Cli() + " list --keep-going " + files);
  // Going on does not hide the failure: the exit code is 1 although a.ico was listed.
  EXPECT_EQ(on.code, 1);
  EXPECT_EQ(on.out.rfind(missing, 0), 0u) << on.out;
  EXPECT_NE(on.out.find("0\tA_0\t2\t"), std::string::npos) << on.out;
}

TEST_F(Conventions, DashReadsStandardInputAndWritesStandardOutput) {
  auto out = RunCommand(
      StdoutTo(Cli() + " save-icon 0 - " + ShellWord(dir.file("a.ico")), dir.file("o.ico")));
  ASSERT_EQ(out.code, 0) << out.out;
  // Equal to the source file, so the icon is written unchanged and nothing else is mixed into
  // standard output.
  EXPECT_EQ(ReadFile(dir.file("o.ico")), ico);

  auto in = RunCommand(Cli() + " list - < " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(in.code, 0) << in.out;
  // Without a file name to go by, the icon is named after STDIN.
  EXPECT_EQ(in.out.rfind("0\tSTDIN_0\t2\t", 0), 0u) << in.out;
  EXPECT_NE(in.out.find("\t-\t-\t-\n"), std::string::npos) << "file -, no resource: " << in.out;
  // Both ends at once, through a pipe; nothing of the input is left in the
  // temporary folder afterwards.
  std::filesystem::create_directory(dir.path() / "tmp");
  // TMPDIR is set for the program alone, not for cat, and its folder must exist beforehand for the
  // check that it is empty at the end.
  auto pipe = RunCommand(StdoutTo("cat " + ShellWord(kPe + "icons64.dll") +
                                      " | TMPDIR=" + ShellWord(dir.file("tmp")) + " " + Cli() +
                                      " save-icon --id 2 - -",
                                  dir.file("p.ico")));
  ASSERT_EQ(pipe.code, 0) << pipe.out;
  // The same icon saved by file name is the measure for the piped one, so the test needs no
  // expected bytes of its own.
  auto fromFile = RunCommand(Cli() + " save-icon --id 2 " + ShellWord(dir.file("f.ico")) + " " +
                             ShellWord(kPe + "icons64.dll"));
  ASSERT_EQ(fromFile.code, 0) << fromFile.out;
  EXPECT_EQ(ReadFile(dir.file("p.ico")), ReadFile(dir.file("f.ico")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "tmp"));
}

TEST_F(Conventions, StandardInputIsHeldInMemoryBoundedAndCalledDash) {
  // Nothing of it goes into a temporary folder, however the run ends: a
  // read that fails, an input larger than is read, an interrupt while it
  // is read.
  const std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  const std::string cli = "TMPDIR=" + ShellWord(tmp) + " " + Cli();
  const std::string big = dir.file("big");
  WriteFile(big, {});
  // 1,073,741,825 bytes, the smallest size above the limit of 1 GiB; growing the empty file this
  // way writes no data.
  std::filesystem::resize_file(big, (std::uintmax_t{1} << 30) + 1); // a hole: nothing is read
  const std::string tooLarge = "tessellon-cli: -: standard input holds more than 1 GiB, the "
                               "most that is read from it; name the file instead\n";
  struct Case {
    // The input is the path the shell opens as standard input, and out is how the output must
    // begin.
    std::string command, input, out;
  };
  // The shell can open a folder for reading, but reading from it fails, which gives a read error
  // without any special device.
  const Case cases[] = {
      {"list -", dir.path().string(), "tessellon-cli: -: cannot read: Is a directory\n"},
      {"list -", big, tooLarge},
      {"thumbnail - " + ShellWord(dir.file("t.png")), big, tooLarge},
      // With --keep-going standard input is one more file that cannot be read.
      {"list --keep-going - " + ShellWord(dir.file("a.ico")), dir.path().string(),
       "tessellon-cli: -: cannot read: Is a directory\n"},
  };
  for (const auto &c : cases) {
    auto r = RunCommand(cli + " " + c.command + " < " + ShellWord(c.input));
    EXPECT_EQ(r.code, 1) << c.command;
    // Only the start is compared, because with --keep-going the rows of a.ico follow the error.
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.command << ": " << r.out;
    // Checked after each run, so that a file left behind is blamed on the command that left it.
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << c.command;
  }
  // The loop saw only the error of this command; here the row of a.ico shows that the run went on.
  auto on = RunCommand(cli + " list --keep-going - " + ShellWord(dir.file("a.ico")) + " < " +
                       ShellWord(dir.path().string()));
  EXPECT_NE(on.out.find("0\tA_0\t2\t"), std::string::npos) << on.out;
  // The thumbnail case above was refused before it made its output file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("t.png")));

  // Read once, loaded as often as it is named.
  auto twice = RunCommand(cli + " list - - < " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(twice.code, 0) << twice.out;
  EXPECT_EQ(twice.out.rfind("0\tSTDIN_0\t2\t", 0), 0u) << twice.out;
  EXPECT_NE(twice.out.find("\n1\tIcon 2\t2\t"), std::string::npos) << twice.out;

  // Interrupted while it waits on a pipe that never ends (in the
  // foreground: a background job of a script ignores SIGINT).
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(RunCommand("mkfifo " + ShellWord(fifo)).code, 0);
  // The background part starts first, because exec replaces the shell and does not return; the
  // program keeps the shell's process ID, so $$ names it. The loop polls up to 200 times, 0.05
  // seconds apart, until the program waits in system call 0 on descriptor 0, a read of standard
  // input on x86-64 Linux, and then interrupts it. Opening the pipe with 0<> neither blocks for a
  // writer nor lets the read reach an end.
  const std::string script =
      "{ for i in $(seq 200); do read -r nr fd rest </proc/$$/syscall; "
      "[ \"$nr $fd\" = '0 0x0' ] && break; sleep 0.05; done; echo \"$nr $fd\"; "
      "kill -INT $$; } &\nexport TMPDIR=" +
      ShellWord(tmp) + "\nexec " + Cli() + " list - 0<>" + ShellWord(fifo) + "\n";
  WriteFile(dir.file("interrupt.sh"), Bytes(script.begin(), script.end()));
  auto stopped = RunCommand("sh " + ShellWord(dir.file("interrupt.sh")) + "; echo status $?");
  // The pair 0 0x0 proves that the signal came during the read and not before it; 130 is 128 plus
  // 2, the number of SIGINT.
  EXPECT_NE(stopped.out.find("0 0x0\nstatus 130"), std::string::npos) << stopped.out;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(Conventions, OutputFoldersAreMade) {
  // None of the three folders exists yet, so the parents have to be made as well.
  const std::string deep = dir.file("x/y/z");
  auto r =
      RunCommand(Cli() + " save-icons " + ShellWord(deep) + " " + ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(std::filesystem::exists(deep + "/A_0.ico"));
  // A plain file where a parent folder would have to be makes the creation fail, whatever the
  // user's rights.
  WriteFile(dir.file("file"), Bytes{1});
  auto blocked = RunCommand(Cli() + " save-icons " + ShellWord(dir.file("file/sub")) + " " +
                            ShellWord(dir.file("a.ico")));
  EXPECT_EQ(blocked.code, 1);
  // Ends before the system's own reason, which the test leaves open.
  EXPECT_NE(blocked.out.find("tessellon-cli: " + dir.file("file/sub") + ": cannot create folder: "),
            std::string::npos)
      << blocked.out;
}

TEST_F(Conventions, AFolderIsMadeOnlyForSomethingToGoIntoIt) {
  // Both texts end where the folder is expected, so the same command line serves for both.
  for (const std::string verb : {"save-icons", "export -o"}) {
    auto r = RunCommand(Cli() + " " + verb + " " + ShellWord(dir.file("out")) + " " +
                        ShellWord(dir.file("notes.txt")));
    EXPECT_EQ(r.code, 1) << verb;
    EXPECT_NE(r.out.find(dir.file("notes.txt") + ": no icons found"), std::string::npos) << r.out;
    // The folder may not be made before an icon has been found, or a failed run would leave it
    // behind empty.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << verb;
  }
}

TEST_F(Conventions, ListNamesItsColumnsOnATerminalOnly) {
  if (!HaveTool("script"))
    GTEST_SKIP() << "script (util-linux) missing";
  const std::string header = "index\tname\timages\tbytes\tshown\tfile\tresource\tlanguage";
  const std::string run = "exec " + Cli() + " list " + ShellWord(dir.file("a.ico")) + "\n";
  // The command goes through a script file so that its quoted path need not be nested inside the
  // quotes of the script call.
  WriteFile(dir.file("run.sh"), Bytes(run.begin(), run.end()));
  // Runs the command on a pseudo-terminal: -q leaves out the start and end messages, -e passes on
  // the exit code, and /dev/null takes the recording.
  auto terminal = RunCommand("script -qec 'sh " + dir.file("run.sh") + "' /dev/null");
  ASSERT_EQ(terminal.code, 0) << terminal.out;
  // The terminal turns each line feed into a carriage return and a line feed, hence the \r\n after
  // the header.
  EXPECT_EQ(terminal.out.rfind(header + "\r\n0\tA_0\t2\t", 0), 0u) << terminal.out;
  // Through cat the output is a pipe, and the first row must come without a header, so that other
  // programs can read the columns as they are.
  auto piped = RunCommand(Cli() + " list " + ShellWord(dir.file("a.ico")) + " | cat");
  ASSERT_EQ(piped.code, 0) << piped.out;
  EXPECT_EQ(piped.out.rfind("0\tA_0\t2\t", 0), 0u) << piped.out;
}

TEST_F(Conventions, SaveIconRefusesImageNamesAndPointsToSaveImage) {
  // One ending is in capitals, so the check has to ignore letter case.
  for (const char *out : {"x.png", "x.BMP"}) {
    auto r = RunCommand(Cli() + " save-icon 0 " + ShellWord(dir.file(out)) + " " +
                        ShellWord(dir.file("a.ico")));
    EXPECT_EQ(r.code, 1) << out;
    EXPECT_NE(r.out.find(dir.file(out) + ": save-icon writes an .ico file; to write one image as "
                                         "PNG or BMP, use save-image"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file(out)));
  }
}

TEST_F(Conventions, ListShowsEachIconsFileAndResource) {
  auto r = RunCommand(Cli() + " list " + ShellWord(kPe + "langs64.dll") + " " +
                      ShellWord(dir.file("a.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  // The columns are index, name, images, bytes, shown, file, resource and language. A resource
  // name stands in quotes, which keeps it apart from a numeric ID such as the 2 below; 1033 is US
  // English and 1031 German.
  EXPECT_NE(r.out.find("0\tLANGS64_0\t1\t2216\t0\t" + kPe + "langs64.dll\t\"TOOLS\"\t1033\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\t" + kPe + "langs64.dll\t2\t1031\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tA_0\t2\t"), std::string::npos) << r.out;
  // An .ico file has no resources, so both columns hold a dash; in JSON the whole resource is
  // null.
  EXPECT_NE(r.out.find("\t" + dir.file("a.ico") + "\t-\t-\n"), std::string::npos) << r.out;

  auto j = RunCommand(Cli() + " list --json " + ShellWord(kPe + "langs64.dll") + " " +
                      ShellWord(dir.file("a.ico")));
  ASSERT_EQ(j.code, 0) << j.out;
  EXPECT_NE(j.out.find("\"file\":\"" + kPe +
                       "langs64.dll\",\"resource\":{\"name\":\"TOOLS\","
                       "\"language\":1033}"),
            std::string::npos)
      << j.out;
  // A language of 0 is a value like others and is printed, not left out.
  EXPECT_NE(j.out.find("\"resource\":{\"id\":1,\"language\":0}"), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"file\":\"" + dir.file("a.ico") + "\",\"resource\":null"),
            std::string::npos)
      << j.out;
}

TEST_F(Conventions, ListShowsTrueSizesAndWhatTheImageStates) {
  // A 256-pixel PNG, held as 0 x 0, and an old 16-colour image whose entry
  // says 0 bits.
  const Bytes png = MakePngImage(256, 256);
  // The values of an entry are width, height, colour count, reserved, planes and bit count. Its
  // size fields are single bytes, so 256 is stored as 0.
  WriteFile(dir.file("big.ico"),
            MakeIco({{0, 0, 0, 0, 1, 32, png}, {32, 32, 16, 0, 0, 0, MakeDibImage(32, 32, 4)}}));
  auto r = RunCommand(Cli() + " list " + ShellWord(dir.file("big.ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  // The size comes from the picture itself; from the entry alone it would read 0 x 0.
  EXPECT_NE(r.out.find("\t256 x 256 - 32bit\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t32 x 32 - 4bit\t"), std::string::npos) << r.out;
  auto j = RunCommand(Cli() + " list --json " + ShellWord(dir.file("big.ico")));
  ASSERT_EQ(j.code, 0) << j.out;
  // JSON gives both views: width, height and bitCount repeat the entry, while pixelWidth,
  // pixelHeight and bitDepth come from the picture.
  EXPECT_NE(
      j.out.find("{\"width\":0,\"height\":0,\"colorCount\":0,\"planes\":1,\"bitCount\":32,"
                 "\"bytesInRes\":" +
                 std::to_string(png.size()) +
                 ",\"pixelWidth\":256,\"pixelHeight\":256,\"bitDepth\":32,\"format\":\"png\"}"),
      std::string::npos)
      << j.out;
  // The entry's 0 bits are passed on as stored, next to the true depth of 4.
  EXPECT_NE(j.out.find("\"bitCount\":0,\"bytesInRes\":"), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"pixelWidth\":32,\"pixelHeight\":32,\"bitDepth\":4,\"format\":\"bmp\"}"),
            std::string::npos)
      << j.out;
}

TEST_F(Conventions, PlainListEscapesControlCharactersInNames) {
  // A real tab and the control character 1, both allowed in a Linux file name; unescaped, the tab
  // would shift the columns.
  const std::string name = "tab\there\x01";
  WriteFile(dir.file(name + ".ico"), ico);
  auto r = RunCommand(Cli() + " list " + ShellWord(dir.file(name + ".ico")));
  ASSERT_EQ(r.code, 0) << r.out;
  // The name is put in capitals before it is escaped, which is why the t and u of the escapes stay
  // small. The first \t here is a real column separator, the \\t an escaped one.
  EXPECT_EQ(r.out.rfind("0\tTAB\\tHERE\\u0001_0\t2\t", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("tab\\there\\u0001.ico\t-\t-\n"), std::string::npos) << r.out;
  // One row for the icon and one for each of its two images.
  EXPECT_EQ(count(r.out, "\n"), 3) << "one line per icon and image: " << r.out;
}

TEST_F(Conventions, IconsAreChosenByResourceId) {
  const std::string dll = ShellWord(kPe + "icons64.dll");
  struct Case {
    std::string id;
    int index; // of the icon in the set
  };
  // An ID is not an index: the two named icons come first in the module, so ID 1 is at index 2.
  // Names and numbers are both accepted.
  const Case cases[] = {{"32512", 4}, {"mainicon", 0}, {"Second Icon", 1}, {"1", 2}};
  for (const Case &c : cases) {
    auto byId = RunCommand(Cli() + " save-icon --id " + ShellWord(c.id) + " " +
                           ShellWord(dir.file("id.ico")) + " " + dll);
    ASSERT_EQ(byId.code, 0) << c.id << ": " << byId.out;
    auto byIndex = RunCommand(Cli() + " save-icon " + std::to_string(c.index) + " " +
                              ShellWord(dir.file("index.ico")) + " " + dll);
    ASSERT_EQ(byIndex.code, 0) << byIndex.out;
    // The index run says which icon is meant, so equal files prove that the ID found the same one.
    EXPECT_EQ(ReadFile(dir.file("id.ico")), ReadFile(dir.file("index.ico"))) << c.id;
  }
  // With --id the ID takes the place of the icon's index, and the number after it still picks the
  // image, as in "4 2" below.
  auto image =
      RunCommand(Cli() + " save-image --id 32512 2 " + ShellWord(dir.file("i.png")) + " " + dll);
  ASSERT_EQ(image.code, 0) << image.out;
  auto same = RunCommand(Cli() + " save-image 4 2 " + ShellWord(dir.file("j.png")) + " " + dll);
  ASSERT_EQ(same.code, 0) << same.out;
  EXPECT_EQ(ReadFile(dir.file("i.png")), ReadFile(dir.file("j.png")));
  // An ID that no icon has is an error that names the ID, and no other icon is saved in its place.
  auto none = RunCommand(Cli() + " save-icon --id 7 " + ShellWord(dir.file("n.ico")) + " " + dll);
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.out.find("no icon of the set has the resource ID 7"), std::string::npos)
      << none.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("n.ico")));
}

TEST_F(Conventions, ResourceOnlyModulesOfNewerWindows) {
  auto mun = RunCommand(Cli() + " list " + ShellWord(kPe + "icons64.mun"));
  ASSERT_EQ(mun.code, 0) << mun.out;
  EXPECT_NE(mun.out.find("\t\"SYSTEMICON\"\t1033\n"), std::string::npos) << mun.out;
  EXPECT_NE(mun.out.find("\t256 x 256 - 32bit\t"), std::string::npos) << mun.out;
  auto mui = RunCommand(Cli() + " list " + ShellWord(kPe + "icons64.dll.mui"));
  EXPECT_EQ(mui.code, 1);
  // An exact match: the module is readable but holds no icons, so it gets the same message as a
  // text file and no read error.
  EXPECT_EQ(mui.out, "tessellon-cli: " + kPe + "icons64.dll.mui: no icons found\n");
  // The version is still found in the same file, which shows that only the icons are absent.
  auto version = RunCommand(Cli() + " version " + ShellWord(kPe + "icons64.dll.mui"));
  ASSERT_EQ(version.code, 0) << version.out;
  EXPECT_NE(version.out.find("FileVersion: 10.0.19041.1\n"), std::string::npos) << version.out;
}
