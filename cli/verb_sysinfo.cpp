/*
 * Prints three lines about the system or, with --xml, a report on the processor alone; the two
 * ways gather their data separately.
 */
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "sysinfo/aboutinfo.h"
#include "sysinfo/cpu.h"

namespace tn::cli {

namespace {

void run(bool xml) {
  if (xml) {
    TCPU cpu;
    // Must come before Report, which writes out what this object holds.
    cpu.GetInfo(true, true);
    TStrings lines;
    cpu.Report(lines, true);
    for (const std::string &l : lines)
      std::cout << l << "\n";
    return;
  }
  TAboutSystemInfo info = GatherAboutInfo();
  std::cout << AboutOSLine(info.OSFullName) << "\n"
            << AboutCPULine(info) << "\n"
            << AboutMemoryLine("Memory", info.TotalPhysMemory, UserThousandsSeparator()) << "\n";
}

VerbRun setup(CLI::App &command) {
  // On the heap because the flag is parsed after setup has returned; the callback's copy keeps it
  // alive.
  auto xml = std::make_shared<bool>(false);
  command.add_flag("--xml", *xml, "Print the processor's standalone XML report instead");
  return [xml] { run(*xml); };
}

const VerbRegistrar reg({"sysinfo", "OS, processor and memory",
                         "The about box's system lines: \"OS: ...\", \"CPU: ... - N Mhz\" and "
                         "\"Memory: N KB\". Measures the processor clock (about half a second).",
                         setup});

} // namespace
} // namespace tn::cli
