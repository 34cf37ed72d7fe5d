#pragma once
// What the about box shows from the system: the program's version record,
// the operating system, the processor with its freshly measured clock and
// the memory total, and the three system lines built from them.
//
//   tn::TAboutSystemInfo info = tn::GatherAboutInfo(); // ~0.5 s: measures the clock
//   lOS  = tn::AboutOSLine(info.OSFullName);
//   lCPU = tn::AboutCPULine(info);
//   lMem = tn::AboutMemoryLine("Memory", info.TotalPhysMemory, tn::UserThousandsSeparator());
//
// Errors of the processor's cache and feature steps go to the error sink
// (sysinfo/errorsink.h) before GatherAboutInfo returns; the window installs
// a sink that shows them in a box titled "Error".
#include <cstdint>
#include <string>

#include "sysinfo/cpu.h"
#include "sysinfo/versioninfo.h"

namespace tn {

struct TAboutSystemInfo {
  TVersionInfo Version;             // GetFileVerInfo of the program's own file
  bool HasVersion = false;          // its result
  std::string OSFullName;           // computed once per run
  std::string NameString;           // the processor's own name, untrimmed
  int VendorIndex = 0;              // 1..10, 0 when not in the vendor table
  std::string VendorString;         // CPUID's 12-character vendor text
  std::string FriendlyName;         // from the name tables, may be empty
  int Frequency = 0;                // MHz, measured afresh
  std::int64_t TotalPhysMemory = 0; // bytes, computed once at start
};

// Reads everything anew (one TCPU, GetInfo(True, True)).
TAboutSystemInfo GatherAboutInfo();
// The same over a given processor object, for tests.
TAboutSystemInfo GatherAboutInfo(TCPU &cpu);

// "OS: " and the name.
std::string AboutOSLine(const std::string &osFullName);
// "CPU: <name string> - <MHz> Mhz", or, when the name string is blank,
// "CPU: <short vendor> <friendly name> - <MHz> Mhz". A vendor outside the
// table shows its CPUID vendor text there.
std::string AboutCPULine(const TAboutSystemInfo &info);
// "<word>: <KB> KB": the byte total / 1024 without decimals, grouped by
// threes with the separator.
std::string AboutMemoryLine(const std::string &memoryWord, std::int64_t totalBytes,
                            const std::string &thousandsSeparator);
// The user's digit-grouping character(s), "," when the locale has none.
std::string UserThousandsSeparator();

} // namespace tn
