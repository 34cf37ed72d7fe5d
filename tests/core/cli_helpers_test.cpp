// Work the command line spreads over helper threads comes out as one thread
// makes it: the same files with the same bytes and names, the same lines on
// stdout and stderr in the same order. The run on one processor (taskset)
// gets no helpers.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/testsupport.h"

using namespace tn::test;

namespace {

namespace fs = std::filesystem;

// The first processor this process may run on, or -1 when it has only one.
int oneOfSeveralProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2)
    return -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set))
      return cpu;
  return -1;
}

std::map<std::string, Bytes> filesUnder(const fs::path &dir) {
  std::map<std::string, Bytes> files;
  for (const auto &entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadFile(entry.path());
  return files;
}

std::string replaced(std::string text, const std::string &what, const std::string &with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

} // namespace

TEST(Helpers, ExportWritesWhatOneThreadWrites) {
  const int cpu = oneOfSeveralProcessors();
  if (cpu < 0 || !HaveTool("taskset"))
    GTEST_SKIP() << "one processor (or no taskset): no helpers to compare";
  // A library of 24 icons, enough pixels to convert that helpers take the
  // work; some images cannot be drawn (each is told, the others go on).
  TempDir dir;
  std::string icos;
  for (int i = 0; i < 24; ++i) {
    std::vector<IcoImage> images = {DibEntry(128, 128, 32, static_cast<std::uint8_t>(i)),
                                    DibEntry(48, 48, 8, static_cast<std::uint8_t>(i)),
                                    DibEntry(16, 16, 4, static_cast<std::uint8_t>(i))};
    if (i % 7 == 3)
      images.insert(images.begin() + 1, IcoImage{32, 32, 0, 0, 1, 32, Bytes(300, 0xA5)});
    const std::string name = dir.file("i" + std::to_string(i) + ".ico");
    WriteFile(name, MakeIco(images));
    icos += " " + ShellWord(name);
  }
  const std::string lib = dir.file("lib.icl");
  ASSERT_EQ(RunCommand(Cli() + " save-icl " + ShellWord(lib) + icos).code, 0);

  for (const std::string mode :
       {"--size all", "--size 100", "--size 64 --format bmp", "--size all --json"}) {
    const fs::path one = dir.path() / "one", many = dir.path() / "many";
    fs::remove_all(one);
    fs::remove_all(many);
    auto alone = RunCommand("taskset -c " + std::to_string(cpu) + " " + Cli() + " export " + mode +
                            " -o " + ShellWord(one.string()) + " " + ShellWord(lib));
    auto helped = RunCommand(Cli() + " export " + mode + " -o " + ShellWord(many.string()) + " " +
                             ShellWord(lib));
    EXPECT_EQ(alone.code, helped.code) << mode;
    EXPECT_EQ(replaced(alone.out, one.string(), "DIR"), replaced(helped.out, many.string(), "DIR"))
        << mode;
    const auto written = filesUnder(one);
    EXPECT_GE(written.size(), 24u) << mode;
    EXPECT_TRUE(written == filesUnder(many)) << mode;
  }
}

TEST(Helpers, FilesReadOnHelpersJoinTheSetInOrder) {
  const int cpu = oneOfSeveralProcessors();
  if (cpu < 0 || !HaveTool("taskset"))
    GTEST_SKIP() << "one processor (or no taskset): no helpers to compare";
  // Files of many icons and of none, one that cannot be read, standard
  // input twice and a file named twice: the set's order and names, the
  // messages and the files saved are those of one thread.
  TempDir dir;
  std::string inputs;
  for (int i = 0; i < 14; ++i) {
    const std::string name = dir.file("i" + std::to_string(i) + (i % 5 == 2 ? ".txt" : ".ico"));
    if (i % 5 == 2)
      WriteFile(name, Bytes{'n', 'o'});
    else
      WriteFile(name, MakeIco({DibEntry(16 + i, 16 + i, 8, static_cast<std::uint8_t>(i)),
                               DibEntry(32, 32, 32, static_cast<std::uint8_t>(i))}));
    inputs += " " + ShellWord(name);
    if (i == 6)
      inputs += " " + ShellWord(dir.file("missing.ico")) + " - " + ShellWord(name) + " -";
  }
  const std::string stdinFile = dir.file("i0.ico");
  for (const std::string verb :
       {"list --keep-going", "list --json --keep-going", "save-icons --keep-going DIR",
        "save-icons --prefix p DIR", "save-icl --keep-going DIR/set.icl"}) {
    std::string outputs[2];
    std::map<std::string, Bytes> saved[2];
    for (int k = 0; k < 2; ++k) {
      const fs::path out = dir.path() / ("out" + std::to_string(k));
      fs::remove_all(out);
      fs::create_directories(out);
      const auto run = RunCommand(
          (k == 0 ? "taskset -c " + std::to_string(cpu) + " " : std::string()) + Cli() + " " +
          replaced(verb, "DIR", ShellWord(out.string())) + inputs + " < " + ShellWord(stdinFile));
      outputs[k] = std::to_string(run.code) + "\n" + replaced(run.out, out.string(), "DIR");
      saved[k] = filesUnder(out);
    }
    EXPECT_EQ(outputs[1], outputs[0]) << verb;
    EXPECT_TRUE(saved[1] == saved[0]) << verb;
    EXPECT_NE(outputs[0].find("missing.ico"), std::string::npos) << verb << outputs[0];
    // Without --keep-going the file that cannot be read stops the run, the
    // icons of the files before it saved.
    EXPECT_EQ(saved[0].empty(), verb.find("list") == 0) << verb;
  }
}
