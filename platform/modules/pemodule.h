#pragma once
// A 32-bit or 64-bit Portable Executable module "loaded as a data file": its
// resource tree read straight from the file, no code run. The file is mapped
// once; resources are spans into that mapping.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modules/resources.h"

namespace tn {

class TMappedFile;

// One leaf of the resource tree, for callers that want the whole walk.
struct TResourceInfo {
  TResName Type;
  TResName Name;
  std::uint16_t Language = 0;
  std::uint32_t DataRva = 0;
  std::uint32_t Size = 0;
  std::uint32_t CodePage = 0;
  // The bytes' file offset; HasData is false when the data entry does not
  // lead to bytes inside the file, and FindResource then reports nothing.
  std::uint64_t FileOffset = 0;
  bool HasData = false;
};

class TPEModule final : public TResourceModule {
public:
  // Nullptr when the headers or the section table are damaged. A module
  // without a resource directory loads and has no resources.
  // The bytes must outlive the module.
  static std::unique_ptr<TPEModule> FromSpan(std::span<const std::uint8_t> bytes);
  static std::unique_ptr<TPEModule> FromBytes(std::vector<std::uint8_t> bytes);
  // Nullptr also when the file cannot be read.
  static std::unique_ptr<TPEModule> FromFile(const std::string &fileName);
  // Over a file already mapped, which images read from the module keep.
  static std::unique_ptr<TPEModule> FromMapped(std::shared_ptr<const TMappedFile> file);

  // Whether the module of a file might hold resources of the type, told
  // from its headers and the root of its resource tree alone, in a few
  // small reads and without mapping it; head holds the file's first bytes.
  // False only where the module, loaded whole, would list no resource of
  // the type.
  static bool MayHaveResourceType(TStream &file, std::span<const std::uint8_t> head,
                                  std::uint16_t type);

  ~TPEModule() override;
  TPEModule(const TPEModule &) = delete;
  TPEModule &operator=(const TPEModule &) = delete;

  // The language-neutral entry when there is one, otherwise the first.
  std::optional<std::span<const std::uint8_t>> FindResource(const TResName &type,
                                                            const TResName &name) const override;
  std::optional<std::uint16_t> FindResourceLanguage(const TResName &type,
                                                    const TResName &name) const override;
  // Names in directory order: named entries first, then numbered ones.
  std::vector<TResName> EnumResourceNames(const TResName &type) const override;

  // One language exactly.
  std::optional<std::span<const std::uint8_t>>
  FindResourceEx(const TResName &type, const TResName &name, std::uint16_t language) const;
  std::vector<std::uint16_t> EnumResourceLanguages(const TResName &type,
                                                   const TResName &name) const;
  std::vector<TResName> EnumResourceTypes() const;
  // Every leaf in directory order.
  std::vector<TResourceInfo> Resources() const;
  // False when the walk passed over anything of the tree it could not
  // follow (an entry out of the file, a directory named twice, a name that
  // does not survive conversion, a leaf without bytes): Resources() then
  // lacks something, and a tree rebuilt from it would lose it.
  bool ResourcesIntact() const;

  bool Is64Bit() const;
  std::span<const std::uint8_t> FileBytes() const;
  std::uint64_t FileSize() const override;
  bool LiesPastEnd(const TResName &type, const TResName &name) const override;

protected:
  std::shared_ptr<const void> BytesOwner() const override;

private:
  TPEModule();
  static std::unique_ptr<TPEModule> FromHeld(std::shared_ptr<const void> holder,
                                             std::span<const std::uint8_t> bytes);
  // The section table, the resource tree's nodes and indexes, and the
  // budgets of the walk.
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// "Loading as a data file": nullptr when the file cannot be read or its
// headers or section table are damaged.
std::unique_ptr<TResourceModule> LoadPEModule(const std::string &fileName);
std::unique_ptr<TResourceModule> LoadPEModuleFromBytes(std::vector<std::uint8_t> bytes);

} // namespace tn
