#pragma once
// The version information of a file, read from its version resource.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "modules/resources.h"
#include "sysinfo/versionblock.h"

namespace tn {

struct TVersionInfo {
  std::string FileName;
  std::string FileVersion; // "Major.Minor.Release.Build"
  std::string ProductName;
  std::string CompanyName;
  std::string FileDescription;
  std::string Comments;
  std::string LegalCopyright;
  std::int32_t Major = 0;
  std::int32_t Minor = 0;
  std::int32_t Release = 0;
  std::int32_t Build = 0;
  friend bool operator==(const TVersionInfo &, const TVersionInfo &) = default;
};

// Hands over the version block of a file, or nothing when it has none or
// cannot be read (GetFileVersionInfoSize + GetFileVersionInfo).
using TVersionBlockLoader = std::function<std::optional<TVersionBlock>(const std::string &)>;

// Fills Info from the version resource of FileName. True once the file's
// version block was handed over, even if nothing could be read from it. A
// field that is not found keeps what the caller put there.
bool GetFileVerInfo(const std::string &FileName, TVersionInfo &Info);
bool GetFileVerInfo(const std::string &FileName, TVersionInfo &Info,
                    const TVersionBlockLoader &loader);

// The version block of a file: the program's own built-in block for the
// program's own file, else the RT_VERSION resource of a PE or NE module, else
// the version section of an ELF executable of ours.
std::optional<TVersionBlock> GetFileVersionBlock(const std::string &fileName);
// RT_VERSION of a loaded module: the resource named 1 (VS_VERSION_INFO),
// else the first one the module lists.
std::optional<TVersionBlock> VersionBlockFromModule(const TResourceModule &module,
                                                    TVersionBlockFormat format);

// The ELF section in which Tessellon executables carry their version block.
constexpr const char *kVersionSection = ".tessellon.version";

// The program's own file and its built-in version block.
std::string ProgramFileName();
bool IsProgramFile(const std::string &fileName);
TVersionBlock ProgramVersionBlock();
// "Major.Minor.Release.Build" of the program's own version block, as the
// binaries' --version prints it.
std::string ProgramVersion();

} // namespace tn
