// What the command line reads of the system before it works: the verbs that
// show no system information open none of its sources; sysinfo does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/testsupport.h"

using namespace tn::test;

namespace {

const char *const kSystemSources[] = {"/proc/cpuinfo", "/etc/os-release", "/usr/lib/os-release"};

// The files a run of the CLI with args opened, as strace saw them; the
// program's own execve shows the trace was written (a static build may open
// nothing else).
std::string filesOpened(const TempDir &dir, const std::string &args) {
  const std::string log = dir.file("trace.txt");
  std::filesystem::remove(log);
  // LeakSanitizer cannot work under a tracer.
  auto r = RunCommand("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -e "
                      "trace=execve,open,openat,openat2 -o " +
                      ShellWord(log) + " " + Cli() + " " + args + " >/dev/null 2>&1");
  EXPECT_EQ(r.code, 0) << args << ": " << r.out;
  const Bytes text = ReadFile(log);
  return {text.begin(), text.end()};
}

} // namespace

TEST(Startup, VerbsWithoutSystemInformationReadNoneOfIt) {
  if (!HaveTool("strace"))
    GTEST_SKIP() << "strace missing";
  TempDir dir;
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8)}));
  const std::string ico = ShellWord(dir.file("a.ico"));
  const std::vector<std::string> runs = {
      "--help",
      "--version",
      "help",
      "list --help",
      "list " + ico,
      "list --json " + ico,
      "save-icon 0 " + ShellWord(dir.file("one.ico")) + " " + ico,
      "save-icons " + ShellWord(dir.file("all")) + " " + ico,
      "save-icl " + ShellWord(dir.file("lib.icl")) + " " + ico,
      "export -o " + ShellWord(dir.file("png")) + " " + ico,
  };
  for (const auto &args : runs) {
    const std::string opened = filesOpened(dir, args);
    ASSERT_NE(opened.find("execve("), std::string::npos) << "is the trace read right? " << opened;
    for (const char *source : kSystemSources)
      EXPECT_EQ(opened.find(source), std::string::npos) << args << " read " << source;
  }
}

TEST(Startup, SysinfoReadsTheSystemsDescription) {
  if (!HaveTool("strace"))
    GTEST_SKIP() << "strace missing";
  TempDir dir;
  const std::string opened = filesOpened(dir, "sysinfo");
  bool any = false;
  for (const char *source : kSystemSources)
    any = any || opened.find(source) != std::string::npos;
  EXPECT_TRUE(any) << opened;
}
