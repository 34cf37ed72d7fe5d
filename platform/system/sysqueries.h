#pragma once
// The system queries behind the routine and processor units: OS version,
// computer name, memory, processor count, default language, priorities,
// sleeping and a monotonic clock, and a read-only registry. Every query
// sits behind TSysQueries so that the logic above it can be fed recorded
// values; NativeSysQueries() answers them from the host.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "io/exceptions.h"

namespace tn {

// Platform identifiers of the OS version record.
constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1; // the 9x line
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
// Ours: a host that is neither, so its kernel numbers never read as Windows.
constexpr std::uint32_t VER_PLATFORM_UNIX = 0x100;

struct TOSVersionInfo {
  std::uint32_t MajorVersion = 0;
  std::uint32_t MinorVersion = 0;
  std::uint32_t BuildNumber = 0; // the whole 32-bit value as reported
  std::uint32_t PlatformId = 0;
  std::string CSDVersion; // service-pack text, at most 128 characters
};

// What a host that is not Windows says about itself.
struct THostDescription {
  std::string PrettyName;    // PRETTY_NAME of os-release, may be empty
  std::string KernelName;    // uname sysname
  std::string KernelRelease; // uname release
};

constexpr int IDLE_PRIORITY_CLASS = 0x40;
constexpr int NORMAL_PRIORITY_CLASS = 0x20;
constexpr int HIGH_PRIORITY_CLASS = 0x80;
constexpr int REALTIME_PRIORITY_CLASS = 0x100;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

class ERegistryException final : public Exception {
public:
  using Exception::Exception;
};

using TRegValue = std::variant<std::string, std::int32_t>;

// One key opened for reading. Value names ignore letter case.
class TRegKey final {
public:
  bool ValueExists(const std::string &name) const;
  // A missing value reads as empty text; a value of another kind raises.
  std::string ReadString(const std::string &name) const;
  // A missing value or one of another kind raises.
  std::int32_t ReadInteger(const std::string &name) const;

  void Set(const std::string &name, TRegValue value);

private:
  const TRegValue *find(const std::string &name) const;
  std::map<std::string, TRegValue> values_; // lower-case names
};

// HKEY_LOCAL_MACHINE, read only. Paths ignore letter case and a leading "\".
class TRegistry final {
public:
  const TRegKey *OpenKeyReadOnly(const std::string &path) const;
  void Set(const std::string &path, const std::string &name, TRegValue value);

private:
  std::map<std::string, TRegKey> keys_;
};

class TSysQueries {
public:
  virtual ~TSysQueries() = default;
  virtual TOSVersionInfo GetVersionEx() = 0;
  virtual const TRegistry &Registry() = 0;
  virtual std::string GetComputerName() = 0;
  virtual std::uint64_t TotalPhysicalMemory() = 0; // bytes
  virtual THostDescription HostDescription() = 0;
  virtual unsigned NumberOfProcessors() = 0;
  virtual std::uint16_t SystemDefaultLangID() = 0;
  // Priority values are the Windows constants above; a host may hand back
  // values of its own from the getters, which the setters accept again.
  virtual int GetPriorityClass() = 0;
  virtual void SetPriorityClass(int priorityClass) = 0;
  virtual int GetThreadPriority() = 0;
  virtual void SetThreadPriority(int priority) = 0;
  virtual void Sleep(unsigned milliseconds) = 0;
  virtual std::uint64_t MonotonicMicroseconds() = 0;
  // The user's digit-grouping character(s).
  virtual std::string ThousandsSeparator() = 0;
};

TSysQueries &NativeSysQueries();

// The pieces of the host stand-ins, open to tests.
constexpr const char *kCentralProcessor0 = "\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
// Processor 0 of a /proc/cpuinfo text as the registry describes it:
// VendorIdentifier, Identifier, ProcessorNameString and ~MHz.
TRegistry RegistryFromCpuInfo(std::string_view cpuinfo, bool is64Bit);
std::string PrettyNameFromOsRelease(std::string_view osRelease);
// "6.1.0-18-amd64" reads as 6, 1, 0.
TOSVersionInfo VersionFromKernelRelease(std::string_view release);
// A POSIX locale name ("cs_CZ.UTF-8") as a Windows language identifier.
std::uint16_t LangIDFromLocale(std::string_view locale);

} // namespace tn
