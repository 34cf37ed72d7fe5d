/*
 * Works out once what system the program runs on. InitRoutines asks the given TSysQueries for
 * version, computer name, host description and memory, and fills one TRoutinesState; Routines
 * keeps that state in a static for the rest of the run. GetOS has to come first, because the full
 * name is built from the kind, service pack and platform it finds. Taking the queries as a
 * parameter lets the same steps run on another source of answers.
 */
#include "sysinfo/routines.h"

#include <algorithm>

#include "io/text.h"

namespace tn {

namespace {

constexpr const char *kHotfixKey =
    "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009";
constexpr const char *kComputerNameKey =
    "\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

} // namespace

TOSKind GetOS(TSysQueries &sys, std::string &CSD, TRoutinesState &state) {
  TOSVersionInfo v = sys.GetVersionEx();
  // Cuts at the first zero byte and at 128 characters at most; without a zero, find gives npos and
  // the 128 decides.
  CSD = v.CSDVersion.substr(0, std::min<std::size_t>(v.CSDVersion.find('\0'), 128));
  state.OSMajor = static_cast<std::int32_t>(v.MajorVersion);
  state.OSMinor = static_cast<std::int32_t>(v.MinorVersion);
  state.OSBuild = static_cast<std::int32_t>(v.BuildNumber);
  state.OSPlatformId = v.PlatformId;
  TOSKind kind = TOSKind::osUnknown;
  if (v.PlatformId == VER_PLATFORM_WIN32_NT) {
    switch (v.MajorVersion) {
    case 3:
      kind = TOSKind::osWinNT3;
      break;
    case 4:
      kind = TOSKind::osWinNT4;
      break;
    case 5:
      // Minor numbers other than 1 and 2 count as Windows 2000, not only 0.
      kind = v.MinorVersion == 1   ? TOSKind::osWinXP
             : v.MinorVersion == 2 ? TOSKind::osWin2003
                                   : TOSKind::osWin2000;
      break;
    // Major versions outside 3 to 5 stay osUnknown, for which OSFullNameOf returns an empty name
    // on this platform.
    default:
      break;
    }
    if (CSD == "Service Pack 6") {
      if (const TRegKey *key = sys.Registry().OpenKeyReadOnly(kHotfixKey)) {
        bool installed = false;
        try {
          // The existence test comes first; a value that is there but not an integer raises
          // ERegistryException and leaves installed false.
          installed = key->ValueExists("Installed") && key->ReadInteger("Installed") == 1;
        } catch (const ERegistryException &) {
          // A value of another kind is not an installed hotfix.
        }
        if (installed)
          CSD = "Service Pack 6a";
      }
    }
  } else if (v.PlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    // Only the 9x line: other platforms' version numbers mean nothing here.
    if (v.MajorVersion == 4 && v.MinorVersion == 0) {
      kind = TOSKind::osWin95;
      // The letter may come with blanks around it, so " B" has to compare equal to "B".
      std::string s = TrimSpaces(CSD);
      if (s == "A")
        kind = TOSKind::osWin95OSR1;
      else if (s == "B")
        kind = TOSKind::osWin95OSR2;
      else if (s == "C")
        kind = TOSKind::osWin95OSR25;
    } else if (v.MajorVersion == 4 && v.MinorVersion == 10) {
      // On the 9x line the high word of the build number repeats the version, so only the low word
      // is compared: 0x040A08AE masks to 0x08AE, which is 2222.
      kind = (v.BuildNumber & 0xFFFF) == 2222 ? TOSKind::osWin98SE : TOSKind::osWin98;
    } else if (v.MajorVersion == 4 && v.MinorVersion == 90) {
      kind = TOSKind::osWinME;
    }
  }
  return kind;
}

void GetMachineName(TSysQueries &sys, std::string &Name) {
  Name = sys.GetComputerName().substr(0, 255);
  if (const TRegKey *key = sys.Registry().OpenKeyReadOnly(kComputerNameKey))
    if (key->ValueExists("ComputerName")) {
      try {
        // If ReadString throws, the assignment does not happen and Name keeps the value set above.
        // The 255-character cut applies to that earlier value only.
        Name = key->ReadString("ComputerName");
      } catch (const ERegistryException &) {
        // Not a string: the platform's name stands.
      }
    }
}

std::string OSFullNameOf(TOSKind kind, const std::string &CSDVersion, std::uint32_t platformId,
                         const THostDescription &host) {
  switch (kind) {
  case TOSKind::osWinNT3:
    return "Windows NT 3.x " + CSDVersion;
  case TOSKind::osWin95:
    return "Windows 95";
  case TOSKind::osWinNT4:
    return "Windows NT 4.x " + CSDVersion;
  case TOSKind::osWin95OSR1:
    return "Windows 95 OSR 1";
  case TOSKind::osWin95OSR2:
    return "Windows 95 OSR 2";
  case TOSKind::osWin95OSR25:
    return "Windows 95 OSR 2.5";
  case TOSKind::osWin98:
    return "Windows 98";
  case TOSKind::osWin98SE:
    return "Windows 98 Second Edition";
  case TOSKind::osWinME:
    return "Windows Millenium Edition";
  case TOSKind::osWin2000:
    return "Windows 2000 " + CSDVersion;
  case TOSKind::osWinXP:
    return "Windows XP " + CSDVersion;
  case TOSKind::osWin2003:
    return "Windows Server 2003 " + CSDVersion;
  case TOSKind::osUnknown:
    break;
  }
  // Windows versions the table does not know stay unnamed; any other host
  // names itself so the about box does not show an empty "OS: ".
  if (platformId == VER_PLATFORM_WIN32_NT || platformId == VER_PLATFORM_WIN32_WINDOWS ||
      platformId == VER_PLATFORM_WIN32s)
    return {};
  // Joins whichever parts exist without stray separators: "Linux" and "6.1.0" give "Linux 6.1.0",
  // and an empty kernel name leaves the release alone.
  std::string kernel = host.KernelName;
  if (!host.KernelRelease.empty())
    kernel += (kernel.empty() ? "" : " ") + host.KernelRelease;
  if (host.PrettyName.empty())
    return kernel;
  return kernel.empty() ? host.PrettyName : host.PrettyName + ", " + kernel;
}

TRoutinesState InitRoutines(TSysQueries &sys) {
  TRoutinesState s;
  // s goes in twice, as the owner of the CSD string and as the state. This works because GetOS
  // writes only the version numbers and platform through state.
  s.OSKind = GetOS(sys, s.CSDVersion, s);
  std::string name;
  GetMachineName(sys, name);
  s.MachineName = AsciiUpperCase(name);
  s.OSFullName = OSFullNameOf(s.OSKind, s.CSDVersion, s.OSPlatformId, sys.HostDescription());
  std::uint64_t total = sys.TotalPhysicalMemory();
  // Clamped before the cast, so a total above INT64_MAX cannot turn negative.
  s.TotalPhysMemory = static_cast<std::int64_t>(std::min<std::uint64_t>(total, INT64_MAX));
  return s;
}

const TRoutinesState &Routines() {
  // The language runs this initialisation once, even with several threads calling; if it throws,
  // the next call tries again.
  static const TRoutinesState state = InitRoutines(NativeSysQueries());
  return state;
}

} // namespace tn
