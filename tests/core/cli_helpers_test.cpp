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
