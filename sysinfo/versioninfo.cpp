/*
 * Reads the version numbers and texts of a file out of its version block, and gives the program
 * its own version from a block built into it. GetFileVerInfo gets the block from a loader, decodes
 * the fixed numbers first and then builds the language key that the text paths need. The default
 * loader, GetFileVersionBlock, answers for the program's own file with the built-in block and
 * picks a parser for other files by their bytes. Blocks hold copies of the bytes, so they stay
 * usable once the mapped file is closed.
 */
#include "sysinfo/versioninfo.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "io/bytereader.h"
#include "io/mappedfile.h"
#include "modules/elfsection.h"
#include "modules/filekind.h"
#include "modules/nemodule.h"
#include "modules/pemodule.h"

namespace tn {

std::span<const std::uint8_t> ProgramVersionBytes(); // ownversion.cpp

bool GetFileVerInfo(const std::string &FileName, TVersionInfo &Info) {
  return GetFileVerInfo(FileName, Info, GetFileVersionBlock);
}

bool GetFileVerInfo(const std::string &FileName, TVersionInfo &Info,
                    const TVersionBlockLoader &loader) {
  if (FileName.empty())
    return false;
  // Set before the loader runs, so the name stays in Info even when the result is false.
  Info.FileName = FileName;
  std::optional<TVersionBlock> block = loader(FileName);
  if (!block)
    return false;

  std::optional<TFixedFileInfo> fixed;
  if (auto root = block->QueryValue("\\"))
    fixed = TFixedFileInfo::Decode(*root);
  // Without the fixed numbers the texts are not looked up either.
  if (!fixed)
    return true;
  // Each 32-bit value packs two 16-bit numbers, the higher one first: 0x000A0000 and 0x4A610001
  // give 10.0.19041.1.
  Info.Major = static_cast<std::int32_t>(fixed->dwFileVersionMS >> 16);
  Info.Minor = static_cast<std::int32_t>(fixed->dwFileVersionMS & 0xFFFF);
  Info.Release = static_cast<std::int32_t>(fixed->dwFileVersionLS >> 16);
  Info.Build = static_cast<std::int32_t>(fixed->dwFileVersionLS & 0xFFFF);
  Info.FileVersion = std::to_string(Info.Major) + "." + std::to_string(Info.Minor) + "." +
                     std::to_string(Info.Release) + "." + std::to_string(Info.Build);

  // Stays empty without a translation; the text paths then have an empty part and find nothing, so
  // the text fields keep the caller's values.
  std::string langKey;
  if (auto tr = block->QueryValue("\\VarFileInfo\\Translation"); tr && tr->size() >= 4) {
    char hex[9];
    // The bytes 09 04 B0 04 print as 04B00409; with the halves swapped this is 040904B0, the name
    // of the string table. Only the first pair is used.
    std::snprintf(hex, sizeof hex, "%.8X", ByteReader::load32(tr->data()));
    // Digits 5-8 are the language, 1-4 the code page.
    langKey = std::string(hex + 4, 4) + std::string(hex, 4);
  }
  struct Key {
    const char *name;
    std::string TVersionInfo::*field;
  };
  static const Key keys[] = {{"FileDescription", &TVersionInfo::FileDescription},
                             {"LegalCopyright", &TVersionInfo::LegalCopyright},
                             {"Comments", &TVersionInfo::Comments},
                             {"ProductName", &TVersionInfo::ProductName},
                             {"CompanyName", &TVersionInfo::CompanyName}};
  for (const Key &k : keys)
    if (auto s = block->QueryString("\\StringFileInfo\\" + langKey + "\\" + k.name))
      Info.*k.field = *s;
  return true;
}

std::optional<TVersionBlock> VersionBlockFromModule(const TResourceModule &module,
                                                    TVersionBlockFormat format) {
  auto data = module.FindResource(RT_VERSION, TResName(std::uint16_t{1}));
  if (!data) {
    std::vector<TResName> names = module.EnumResourceNames(RT_VERSION);
    if (!names.empty())
      data = module.FindResource(RT_VERSION, names.front());
  }
  if (!data || data->empty())
    return std::nullopt;
  return TVersionBlock(std::vector<std::uint8_t>(data->begin(), data->end()), format);
}

std::optional<TVersionBlock> GetFileVersionBlock(const std::string &fileName) {
  // Asked first, so the program's own file is neither mapped nor parsed.
  if (IsProgramFile(fileName))
    return ProgramVersionBlock();
  // Only files: reading a pipe or a device would wait or never end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec))
    return std::nullopt;
  try {
    TMappedFile file(fileName);
    const std::span<const std::uint8_t> bytes = file.Bytes();
    std::optional<TVersionBlock> block;
    switch (SniffFile(bytes).Kind) {
    case TFileKind::PE:
      if (auto pe = TPEModule::FromSpan(bytes))
        block = VersionBlockFromModule(*pe, TVersionBlockFormat::Wide);
      break;
    case TFileKind::NE:
      if (auto ne = LoadNEModuleFromSpan(bytes))
        block = VersionBlockFromModule(*ne, TVersionBlockFormat::Narrow);
      break;
    case TFileKind::Elf:
      if (auto section = FindElfSection(bytes, kVersionSection); section && !section->empty())
        block = TVersionBlock(std::vector<std::uint8_t>(section->begin(), section->end()),
                              TVersionBlockFormat::Wide);
      break;
    default:
      break;
    }
    // A block copied from bytes the file lost meanwhile is no block.
    file.CheckIntact();
    return block;
  } catch (const Exception &) {
    // A module that cannot be read has no version block for us.
  }
  return std::nullopt;
}

std::string ProgramFileName() {
  std::error_code ec;
  // When the link cannot be resolved its own path serves as the name, which IsProgramFile accepts
  // as it stands.
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("/proc/self/exe") : p.string();
}

bool IsProgramFile(const std::string &fileName) {
  if (fileName == "/proc/self/exe")
    return true;
  std::error_code ec;
  // Compares the files themselves, so a link or another path to the executable matches too; a file
  // that does not exist counts as another one.
  return std::filesystem::equivalent(fileName, "/proc/self/exe", ec) && !ec;
}

TVersionBlock ProgramVersionBlock() {
  std::span<const std::uint8_t> b = ProgramVersionBytes();
  return TVersionBlock(std::vector<std::uint8_t>(b.begin(), b.end()), TVersionBlockFormat::Wide);
}

std::string ProgramVersion() {
  TVersionInfo info;
  // The loader ignores the name, so no file is read for the version; the name only has to be
  // non-empty for GetFileVerInfo to go on.
  GetFileVerInfo(ProgramFileName(), info, [](const std::string &) {
    return std::optional<TVersionBlock>(ProgramVersionBlock());
  });
  return info.FileVersion;
}

} // namespace tn
