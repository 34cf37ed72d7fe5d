#pragma once
// A 32-bit or 64-bit Portable Executable module "loaded as a data file": its
// resource tree read straight from the file, no code run. The file is mapped
// once; resources are spans into that mapping.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/mappedfile.h"
#include "io/textconv.h"
#include "modules/resources.h"

namespace tn {

// One leaf of the resource tree, for callers that want the whole walk.
struct TResourceInfo {
  TResName Type;
  TResName Name;
  std::uint16_t Language = 0;
  std::uint32_t DataRva = 0;
  std::uint32_t Size = 0;
  // The bytes' file offset; HasData is false when the data entry does not
  // lead to bytes inside the file, and FindResource then reports nothing.
  std::uint64_t FileOffset = 0;
  bool HasData = false;
};

class TPEModule final : public TResourceModule {
public:
  // Resource leaves beyond this are not indexed: no real module comes near.
  static constexpr std::size_t kMaxResources = 1u << 20;
  // Section lookups in table order (only where sections overlap) stop here.
  static constexpr std::uint64_t kMaxSectionScans = 1u << 24;

  // Nullptr when the headers or the section table are damaged. A module
  // without a resource directory loads and has no resources.
  // The bytes must outlive the module.
  static std::unique_ptr<TPEModule> FromSpan(std::span<const std::uint8_t> bytes);
  static std::unique_ptr<TPEModule> FromBytes(std::vector<std::uint8_t> bytes);
  // Nullptr also when the file cannot be read.
  static std::unique_ptr<TPEModule> FromFile(const std::string &fileName);

  ~TPEModule() override;
  TPEModule(const TPEModule &) = delete;
  TPEModule &operator=(const TPEModule &) = delete;

  // The language-neutral entry when there is one, otherwise the first.
  std::optional<std::span<const std::uint8_t>> FindResource(const TResName &type,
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

  bool Is64Bit() const { return is64_; }
  std::span<const std::uint8_t> FileBytes() const { return bytes_; }

private:
  TPEModule() = default;
  bool parse();

  struct Section {
    std::uint32_t va;
    std::uint32_t rawSize; // clipped to the file
    std::uint64_t rawPtr;
  };
  struct Leaf {
    std::uint32_t typeIndex;
    std::uint32_t nameIndex; // within its type
    std::uint16_t language;
    std::uint32_t rva;
    std::uint32_t size;
    std::uint64_t offset;
    bool hasData;
  };
  struct NameNode {
    TResName name;
    std::vector<std::uint32_t> leaves; // indices into leaves_, directory order
  };
  struct TypeNode {
    TResName type;
    std::vector<NameNode> names;
    std::unordered_map<std::string, std::uint32_t> byName; // first of each key
  };

  std::optional<std::uint64_t> rvaToOffset(std::uint32_t rva, bool empty = false);
  void walkResources(std::uint64_t root);
  const TypeNode *findType(const TResName &type) const;
  const NameNode *findName(const TResName &type, const TResName &name) const;
  std::optional<std::span<const std::uint8_t>> leafBytes(std::uint32_t leaf) const;

  std::unique_ptr<TMappedFile> file_;
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> bytes_;
  bool is64_ = false;
  std::vector<Section> sections_;  // table order
  std::vector<Section> byAddress_; // non-empty ones by address
  bool overlapping_ = false;
  std::uint64_t scanBudget_ = kMaxSectionScans;
  std::vector<TypeNode> types_;
  std::unordered_map<std::string, std::uint32_t> typeIndex_;
  std::vector<Leaf> leaves_;
};

// "Loading as a data file": nullptr when the file cannot be read or its
// headers or section table are damaged.
std::unique_ptr<TResourceModule> LoadPEModule(const std::string &fileName);
std::unique_ptr<TResourceModule> LoadPEModuleFromBytes(std::vector<std::uint8_t> bytes);

} // namespace tn
