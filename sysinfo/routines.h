#pragma once
// Identification of the running system: its kind and full name, the
// computer name and the physical-memory total, computed once per run.
#include <cstdint>
#include <string>

#include "system/sysqueries.h"

namespace tn {

enum class TOSKind : std::uint8_t {
  osUnknown = 0,
  osWinNT3 = 1,
  osWin95 = 2,
  osWinNT4 = 3,
  osWin95OSR1 = 4,
  osWin95OSR2 = 5,
  osWin95OSR25 = 6,
  osWin98 = 7,
  osWin98SE = 8,
  osWinME = 9,
  osWin2000 = 10,
  osWinXP = 11,
  osWin2003 = 12,
};

// The unit-level values, read-only once filled.
struct TRoutinesState {
  TOSKind OSKind = TOSKind::osUnknown;
  std::string CSDVersion;
  std::string OSFullName;
  std::int32_t OSMajor = 0;
  std::int32_t OSMinor = 0;
  std::int32_t OSBuild = 0;
  std::uint32_t OSPlatformId = 0;
  std::string MachineName; // upper case
  // Bytes; 64-bit so that hosts above 2 GB report their real total.
  std::int64_t TotalPhysMemory = 0;
};

// Classifies the system, returns its service-pack text in CSD (with the
// NT 4 hotfix amendment) and sets the version numbers in state.
TOSKind GetOS(TSysQueries &sys, std::string &CSD, TRoutinesState &state);
// The computer name, overridden by the registry value when it exists.
void GetMachineName(TSysQueries &sys, std::string &Name);
// The full name by kind; on a host that is not Windows, its own description
// ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0").
std::string OSFullNameOf(TOSKind kind, const std::string &CSDVersion, std::uint32_t platformId,
                         const THostDescription &host);

// The start-up order: kind and service pack, machine name, full name, memory.
TRoutinesState InitRoutines(TSysQueries &sys);

// The values of this run, taken from the host on the first call. The window
// calls it before it exists; a verb that never asks reads nothing of them.
const TRoutinesState &Routines();

} // namespace tn
