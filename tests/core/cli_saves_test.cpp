// What the CLI's saves do with a file they cannot replace safely (its
// folder takes no new file): they leave it as it was and say why, unless
// --in-place lets them write over it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/testsupport.h"

using namespace tn::test;
namespace fs = std::filesystem;

namespace {

// The files of a folder and their bytes.
std::map<std::string, Bytes> filesOf(const fs::path &dir) {
  std::map<std::string, Bytes> files;
  for (const auto &e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

} // namespace

TEST(CliSaves, AFileThatCannotBeReplacedSafelyStaysAsItWasUnlessInPlaceIsGiven) {
  TempDir dir;
  // As root the folder's permissions would not stop a new file: the runs
  // go as nobody, who may write the files but not the folder.
  const bool root = ::geteuid() == 0;
  if (root && !HaveTool("setpriv"))
    GTEST_SKIP() << "setpriv is needed to run as another user";
  const std::string as = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8)}));
  WriteFile(dir.file("img.png"), MakePngImage(16, 16));
  const std::string in = ShellWord(dir.file("a.ico"));
  struct Case {
    std::string args; // OUT for the output folder
  };
  const Case cases[] = {
      {"save-icon 0 OUT/one.ico " + in},
      {"save-icl OUT/set.icl " + in},
      {"save-image 0 1 OUT/img.png " + in},
      {"create OUT/made.ico " + ShellWord(dir.file("img.png"))},
      {"save-icons OUT " + in},
      {"export -o OUT " + in},
      {"export --format ico -o OUT " + in},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    const auto command = [&](const std::string &folder, const std::string &extra) {
      std::string args = c.args;
      args.replace(args.find("OUT"), 3, ShellWord(folder));
      const std::string verb = args.substr(0, args.find(' '));
      return Cli() + " " + verb + extra + args.substr(verb.size());
    };
    // What the save writes, where it may.
    const std::string probe = dir.file("probe");
    fs::remove_all(probe);
    fs::create_directory(probe);
    ASSERT_EQ(RunCommand(command(probe, "")).code, 0);
    const auto want = filesOf(probe);
    ASSERT_FALSE(want.empty());
    // The same files, older, in a folder that takes no new one.
    const std::string locked = dir.file("locked");
    fs::remove_all(locked);
    fs::create_directory(locked);
    for (const auto &[name, bytes] : want) {
      const std::string path = locked + "/" + name;
      WriteFile(path, Bytes{'o', 'l', 'd'});
      if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      }
    }
    ::chmod(locked.c_str(), 0555);
    const auto refused = RunCommand(as + command(locked, ""));
    EXPECT_EQ(refused.code, 1) << refused.out;
    const std::string first = want.begin()->first;
    EXPECT_NE(refused.out.find("tessellon-cli: " + locked + "/" + first +
                               ": Cannot create file: it cannot be replaced safely, as no "
                               "temporary file can be made beside it (Permission denied); "
                               "written in place, it could be left damaged. "
                               "--in-place writes it in place all the same.\n"),
              std::string::npos)
        << refused.out;
    for (const auto &[name, bytes] : filesOf(locked))
      EXPECT_EQ(bytes, (Bytes{'o', 'l', 'd'})) << name;
    const auto inPlace = RunCommand(as + command(locked, " --in-place"));
    EXPECT_EQ(inPlace.code, 0) << inPlace.out;
    EXPECT_EQ(filesOf(locked), want);
    ::chmod(locked.c_str(), 0755);
  }
}
