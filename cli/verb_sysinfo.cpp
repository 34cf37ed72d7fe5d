#include <iostream>

#include "cli/cli.h"
#include "sysinfo/aboutinfo.h"
#include "sysinfo/cpu.h"

namespace tn::cli {

namespace {

int run(std::vector<std::string> &args) {
  bool xml = TakeFlag(args, "--xml");
  if (!args.empty())
    throw UsageError("unexpected argument: " + args[0]);
  if (xml) {
    TCPU cpu;
    cpu.GetInfo(true, true);
    TStrings lines;
    cpu.Report(lines, true);
    for (const std::string &l : lines)
      std::cout << l << "\n";
    return 0;
  }
  TAboutSystemInfo info = GatherAboutInfo();
  std::cout << AboutOSLine(info.OSFullName) << "\n"
            << AboutCPULine(info) << "\n"
            << AboutMemoryLine("Memory", info.TotalPhysMemory, UserThousandsSeparator()) << "\n";
  return 0;
}

const VerbRegistrar reg({"sysinfo", "[--xml]",
                         "The about box's system lines: \"OS: ...\", \"CPU: ... - N Mhz\" and "
                         "\"Memory: N KB\". --xml prints the processor's standalone XML report "
                         "instead. Measures the processor clock (about half a second).",
                         run});

} // namespace
} // namespace tn::cli
