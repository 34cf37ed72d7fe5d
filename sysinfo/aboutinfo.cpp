/*
 * Gathers version, processor, system name and memory facts into one struct, and builds the display
 * lines from values passed in. The processor getters are read only after TCPU::GetInfo has run,
 * since they return what that call stored. The system name and memory total come from the shared
 * Routines() state instead.
 */
#include "sysinfo/aboutinfo.h"

#include <cmath>

#include "io/text.h"
#include "sysinfo/cpunames.h"
#include "sysinfo/routines.h"
#include "sysinfo/textformat.h"

namespace tn {

TAboutSystemInfo GatherAboutInfo() {
  TCPU cpu;
  return GatherAboutInfo(cpu);
}

TAboutSystemInfo GatherAboutInfo(TCPU &cpu) {
  TAboutSystemInfo info;
  info.HasVersion = GetFileVerInfo(ProgramFileName(), info.Version);
  cpu.GetInfo(true, true);
  info.NameString = cpu.NameString();
  info.VendorIndex = cpu.VendorIndex();
  info.VendorString = cpu.VendorString();
  info.FriendlyName = cpu.FriendlyName();
  info.Frequency = cpu.Frequency();
  const TRoutinesState &r = Routines();
  info.OSFullName = r.OSFullName;
  info.TotalPhysMemory = r.TotalPhysMemory;
  return info;
}

std::string AboutOSLine(const std::string &osFullName) { return "OS: " + osFullName; }

std::string AboutCPULine(const TAboutSystemInfo &info) {
  if (!TrimSpaces(info.NameString).empty())
    return Format("CPU: %s - %d Mhz", info.NameString.c_str(), info.Frequency);
  // The index is checked before the table lookup because 0 marks a vendor that TCPU::GetInfo did
  // not match.
  std::string vendor = info.VendorIndex >= 1 && info.VendorIndex <= kVendorCount
                           ? VendorShortNames(info.VendorIndex)
                           : TrimSpaces(info.VendorString);
  return Format("CPU: %s %s - %d Mhz", vendor.c_str(), info.FriendlyName.c_str(), info.Frequency);
}

std::string AboutMemoryLine(const std::string &memoryWord, std::int64_t totalBytes,
                            const std::string &thousandsSeparator) {
  // Rounds to the nearest KB with halves away from zero: 1536 bytes give 2 KB.
  long long kb = std::llround(static_cast<double>(totalBytes) / 1024.0);
  // The sign is kept apart so that the grouping below counts digits only.
  bool negative = kb < 0;
  std::string digits = std::to_string(negative ? -kb : kb);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: 1048576 has seven, so separators fall before i = 1 and i =
    // 4, giving 1,048,576.
    if (i > 0 && (digits.size() - i) % 3 == 0)
      grouped += thousandsSeparator;
    grouped += digits[i];
  }
  return memoryWord + ": " + (negative ? "-" : "") + grouped + " KB";
}

std::string UserThousandsSeparator() { return NativeSysQueries().ThousandsSeparator(); }

} // namespace tn
