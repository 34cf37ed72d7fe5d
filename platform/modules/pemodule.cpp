#include "modules/pemodule.h"

#include <algorithm>
#include <unordered_map>

#include "io/bytereader.h"
#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "io/opentable.h"
#include "io/text.h"
#include "io/textconv.h"
#include "modules/peformat.h"

namespace tn {

namespace {

// Names are looked up by number, or by text without regard to ASCII case,
// as the platform's lookup does; numbers and texts never collide. Numbers
// (nearly every name, thousands in a large module) go in a sorted table
// once the walk is done rather than a node each.
class TNameIndex final {
public:
  // Keeps the first of each name.
  void Add(const TResName &name, std::uint32_t index) {
    if (name.IsNumber())
      byId_.emplace_back(name.Id(), index);
    else
      byText_.try_emplace(AsciiUpperCase(name.Text()), index);
  }
  // After the last Add: the numbers sorted, the first of each kept.
  void Seal() {
    std::stable_sort(byId_.begin(), byId_.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    byId_.erase(std::unique(byId_.begin(), byId_.end(),
                            [](const auto &a, const auto &b) { return a.first == b.first; }),
                byId_.end());
  }
  std::optional<std::uint32_t> Find(const TResName &name) const {
    if (name.IsNumber()) {
      const auto it = std::lower_bound(byId_.begin(), byId_.end(), name.Id(),
                                       [](const std::pair<std::uint16_t, std::uint32_t> &e,
                                          std::uint16_t id) { return e.first < id; });
      return it == byId_.end() || it->first != name.Id() ? std::nullopt : std::optional(it->second);
    }
    auto it = byText_.find(AsciiUpperCase(name.Text()));
    return it == byText_.end() ? std::nullopt : std::optional(it->second);
  }

private:
  std::vector<std::pair<std::uint16_t, std::uint32_t>> byId_;
  std::unordered_map<std::string, std::uint32_t> byText_;
};

struct RawEntry {
  std::uint32_t name;
  std::uint32_t data;
};

// Resource leaves beyond this are not indexed: no real module comes near.
constexpr std::size_t kMaxResources = 1u << 20;
// Section lookups in table order (only where sections overlap) stop here.
constexpr std::uint64_t kMaxSectionScans = 1u << 24;

} // namespace

class TPEModule::Impl {
public:
  struct Section {
    std::uint32_t va;
    std::uint32_t rawSize; // clipped to the file
    std::uint64_t rawPtr;
    std::uint32_t declaredSize; // as the header says, for telling a cut file
  };
  struct Leaf {
    std::uint32_t typeIndex;
    std::uint32_t nameIndex; // within its type
    std::uint16_t language;
    std::uint32_t rva;
    std::uint32_t size;
    std::uint32_t codePage;
    std::uint64_t offset;
    bool hasData;
  };
  struct NameNode {
    TResName name;
    // Its leaves, one after another in leaves_ in directory order.
    std::uint32_t firstLeaf = 0;
    std::uint32_t leafCount = 0;
    std::uint32_t endLeaf() const { return firstLeaf + leafCount; }
  };
  struct TypeNode {
    TResName type;
    std::vector<NameNode> names;
    TNameIndex byName;
  };

  bool parse();
  // The bytes readHeaders needs, from the new header on, as far as the
  // file header tells them.
  static std::uint64_t headersSize(const ByteReader &at);
  // The headers and the section table, from the bytes at the new header on
  // (at holds what the file has of them); false where they are damaged.
  bool readHeaders(const ByteReader &at, std::uint64_t fileSize);
  std::optional<std::uint64_t> rvaToOffset(std::uint32_t rva, bool empty = false);
  void walkResources(std::uint64_t root);
  const TypeNode *findType(const TResName &type) const;
  const NameNode *findName(const TResName &type, const TResName &name) const;
  // The language-neutral leaf when there is one, otherwise the first.
  std::optional<std::uint32_t> chosenLeaf(const TResName &type, const TResName &name) const;
  std::optional<std::span<const std::uint8_t>> leafBytes(std::uint32_t leaf) const;

  // What keeps bytes_ alive (a mapped file, bytes of its own), if anything
  // here does; images keep it too, as the owner of their views.
  std::shared_ptr<const void> holder_;
  std::span<const std::uint8_t> bytes_;
  bool is64_ = false;
  std::vector<Section> sections_;  // table order
  std::vector<Section> byAddress_; // non-empty ones by address
  bool overlapping_ = false;
  std::uint32_t resRva_ = 0; // of the resource tree's root; 0 for none
  std::uint64_t scanBudget_ = kMaxSectionScans;
  std::vector<TypeNode> types_;
  TNameIndex typeIndex_;
  std::vector<Leaf> leaves_;
  bool intact_ = true;
};

TPEModule::TPEModule() : impl_(std::make_unique<Impl>()) {}

TPEModule::~TPEModule() = default;

bool TPEModule::Is64Bit() const { return impl_->is64_; }

std::span<const std::uint8_t> TPEModule::FileBytes() const { return impl_->bytes_; }

std::unique_ptr<TPEModule> TPEModule::FromSpan(std::span<const std::uint8_t> bytes) {
  return FromHeld(nullptr, bytes);
}

std::unique_ptr<TPEModule> TPEModule::FromBytes(std::vector<std::uint8_t> bytes) {
  auto held = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  std::span<const std::uint8_t> view(*held);
  return FromHeld(std::move(held), view);
}

std::unique_ptr<TPEModule> TPEModule::FromMapped(std::shared_ptr<const TMappedFile> file) {
  auto view = file->Bytes();
  return FromHeld(std::move(file), view);
}

std::unique_ptr<TPEModule> TPEModule::FromHeld(std::shared_ptr<const void> holder,
                                               std::span<const std::uint8_t> bytes) {
  std::unique_ptr<TPEModule> m(new TPEModule());
  m->impl_->holder_ = std::move(holder);
  m->impl_->bytes_ = bytes;
  if (!m->impl_->parse())
    return nullptr;
  return m;
}

std::unique_ptr<TPEModule> TPEModule::FromFile(const std::string &fileName) {
  std::shared_ptr<const TMappedFile> file;
  try {
    file = TMappedFile::Open(fileName);
  } catch (const Exception &) {
    return nullptr;
  }
  return FromMapped(std::move(file));
}

std::uint64_t TPEModule::FileSize() const { return impl_->bytes_.size(); }

std::shared_ptr<const void> TPEModule::BytesOwner() const { return impl_->holder_; }

bool TPEModule::Impl::parse() {
  ByteReader r(bytes_);
  if (!r.has(0, kDosHeaderSize) || r.u16(0) != kMzSignature)
    return false;
  const std::uint64_t sig = r.u32(kNewHeaderOffset);
  if (sig > bytes_.size() || !readHeaders(r.sub(sig, bytes_.size() - sig), bytes_.size()))
    return false;
  if (resRva_ == 0)
    return true;
  if (auto root = rvaToOffset(resRva_))
    walkResources(*root);
  else
    intact_ = false;
  typeIndex_.Seal();
  for (TypeNode &type : types_)
    type.byName.Seal();
  return true;
}

std::uint64_t TPEModule::Impl::headersSize(const ByteReader &at) {
  if (!at.has(0, 4 + pe::kFileHeaderSize))
    return 4 + pe::kFileHeaderSize;
  const std::uint64_t fh = 4;
  return 4 + pe::kFileHeaderSize + at.u16(fh + pe::kFhSizeOfOptionalHeader) +
         std::uint64_t{at.u16(fh + pe::kFhNumberOfSections)} * pe::kSectionHeaderSize;
}

bool TPEModule::Impl::readHeaders(const ByteReader &at, std::uint64_t fileSize) {
  if (!at.has(0, 4 + pe::kFileHeaderSize) || at.u32(0) != kPeSignature)
    return false;
  const std::uint64_t fh = 4;
  const std::uint16_t sectionCount = at.u16(fh + pe::kFhNumberOfSections);
  const std::uint16_t optSize = at.u16(fh + pe::kFhSizeOfOptionalHeader);
  const std::uint64_t opt = fh + pe::kFileHeaderSize;
  if (optSize < 2 || !at.has(opt, optSize))
    return false;
  const std::uint16_t magic = at.u16(opt);
  std::size_t countAt = 0;
  std::size_t dirsAt = 0;
  if (magic == pe::kMagicPe32) {
    countAt = pe::kOhNumberOfRvaAndSizes32;
    dirsAt = pe::kOhDataDirectories32;
  } else if (magic == pe::kMagicPe32Plus) {
    countAt = pe::kOhNumberOfRvaAndSizes64;
    dirsAt = pe::kOhDataDirectories64;
    is64_ = true;
  } else {
    return false;
  }
  if (optSize < dirsAt)
    return false;
  // The directory count is believed only as far as the optional header holds it.
  const std::uint64_t dirCount =
      std::min<std::uint64_t>(at.u32(opt + countAt), (optSize - dirsAt) / pe::kDataDirectorySize);

  const std::uint64_t table = opt + optSize;
  if (!at.has(table, std::size_t{sectionCount} * pe::kSectionHeaderSize))
    return false;
  sections_.reserve(sectionCount);
  for (std::size_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t s = table + i * pe::kSectionHeaderSize;
    Section sec{at.u32(s + pe::kShVirtualAddress), at.u32(s + pe::kShSizeOfRawData),
                at.u32(s + pe::kShPointerToRawData), at.u32(s + pe::kShSizeOfRawData)};
    // A section cut short by the end of the file keeps the part that is there.
    if (sec.rawPtr >= fileSize)
      sec.rawSize = 0;
    else
      sec.rawSize =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(sec.rawSize, fileSize - sec.rawPtr));
    sections_.push_back(sec);
    if (sec.rawSize != 0)
      byAddress_.push_back(sec);
  }
  std::stable_sort(byAddress_.begin(), byAddress_.end(),
                   [](const Section &a, const Section &b) { return a.va < b.va; });
  for (std::size_t i = 1; i < byAddress_.size(); ++i)
    if (std::uint64_t{byAddress_[i - 1].va} + byAddress_[i - 1].rawSize > byAddress_[i].va)
      overlapping_ = true;

  if (dirCount > pe::kResourceDirectoryIndex)
    resRva_ = at.u32(opt + dirsAt + pe::kResourceDirectoryIndex * pe::kDataDirectorySize);
  return true;
}

bool TPEModule::MayHaveResourceType(TStream &file, std::span<const std::uint8_t> head,
                                    std::uint16_t type) {
  const std::uint64_t size = file.Size();
  // The bytes at offset as far as the file holds them, from the head where
  // it has them; no more than the file holds is ever allocated.
  std::vector<std::uint8_t> read;
  auto bytesAt = [&](std::uint64_t offset, std::uint64_t count) -> ByteReader {
    count = offset < size ? std::min(count, size - offset) : 0;
    if (offset + count <= head.size())
      return ByteReader(head.subspan(offset, count));
    read.resize(count);
    file.SetPosition(offset);
    read.resize(file.Read(read.data(), read.size()));
    return ByteReader(read);
  };
  const ByteReader dos(head);
  if (!dos.has(0, kDosHeaderSize) || dos.u16(0) != kMzSignature)
    return true; // no module as the head tells it: the load decides
  const std::uint64_t sig = dos.u32(kNewHeaderOffset);
  Impl probe;
  if (!probe.readHeaders(bytesAt(sig, Impl::headersSize(bytesAt(sig, 4 + pe::kFileHeaderSize))),
                         size))
    return false;
  if (probe.resRva_ == 0)
    return false;
  const auto root = probe.rvaToOffset(probe.resRva_);
  if (!root)
    return false;
  // The root's entries as the walk reads them: those that fit in the file.
  ByteReader dir = bytesAt(*root, pe::kResDirSize);
  if (!dir.has(0, pe::kResDirSize))
    return false;
  const std::uint64_t count =
      std::uint64_t{dir.u16(pe::kResDirNamedEntries)} + dir.u16(pe::kResDirIdEntries);
  dir = bytesAt(*root + pe::kResDirSize, count * pe::kResEntrySize);
  for (std::size_t e = 0; dir.has(e, pe::kResEntrySize); e += pe::kResEntrySize)
    if (dir.u32(e + pe::kResEntryName) == type)
      return true;
  return false;
}

std::optional<std::uint64_t> TPEModule::Impl::rvaToOffset(std::uint32_t rva, bool empty) {
  auto contains = [&](const Section &s) {
    // Empty data may sit right at the end of a section's bytes.
    return rva >= s.va && (rva - s.va < s.rawSize || (empty && rva - s.va == s.rawSize));
  };
  if (!overlapping_) {
    // Disjoint sections: the one starting last at or below the RVA is the
    // only candidate, as a scan in table order would find.
    auto it = std::upper_bound(byAddress_.begin(), byAddress_.end(), rva,
                               [](std::uint32_t v, const Section &s) { return v < s.va; });
    if (it != byAddress_.begin() && contains(*(it - 1)))
      return (it - 1)->rawPtr + (rva - (it - 1)->va);
    if (!empty)
      return std::nullopt;
  }
  // Overlapping sections are taken in table order, the first that holds the
  // RVA winning; the scans of one module share a budget so that many
  // overlapping sections cannot make the walk quadratic.
  for (const Section &s : sections_) {
    if (scanBudget_ == 0)
      return std::nullopt;
    --scanBudget_;
    if (contains(s))
      return s.rawPtr + (rva - s.va);
  }
  return std::nullopt;
}

void TPEModule::Impl::walkResources(std::uint64_t root) {
  ByteReader r(bytes_);
  // Each directory is expanded once: shared or looping offsets are not
  // followed again, so the walk ends and stays linear in the file's size.
  TOpenTable<std::uint64_t, bool, UINT64_MAX> visited;
  // Decoded names may not outgrow the file: a long name shared by many
  // entries would otherwise multiply.
  std::uint64_t nameBudget = 2 * std::uint64_t{bytes_.size()} + 4096;
  // Directories may overlap, so entries are counted too: an honest tree
  // holds each entry in bytes of its own, never more than the file has.
  std::uint64_t entryBudget = bytes_.size() / pe::kResEntrySize;

  // One buffer per level, reused from directory to directory.
  auto readDir = [&](std::uint64_t off, std::vector<RawEntry> &entries) -> std::vector<RawEntry> & {
    entries.clear();
    if (!r.has(off, pe::kResDirSize) || !visited.TryEmplace(off).second) {
      intact_ = false;
      return entries;
    }
    const std::uint64_t count =
        std::uint64_t{r.u16(off + pe::kResDirNamedEntries)} + r.u16(off + pe::kResDirIdEntries);
    const std::uint64_t first = off + pe::kResDirSize;
    // Entries run to the end of the file at most.
    const std::uint64_t fit = (bytes_.size() - first) / pe::kResEntrySize;
    const std::uint64_t n = std::min({count, fit, entryBudget});
    if (n < count)
      intact_ = false;
    entryBudget -= n;
    entries.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t e = first + i * pe::kResEntrySize;
      entries.push_back({r.u32(e + pe::kResEntryName), r.u32(e + pe::kResEntryOffsetToData)});
    }
    return entries;
  };
  auto decodeName = [&](std::uint32_t field) -> std::optional<TResName> {
    if ((field & pe::kResHighBit) == 0) {
      if (field > 0xFFFF) {
        intact_ = false;
        return std::nullopt;
      }
      return TResName(static_cast<std::uint16_t>(field));
    }
    const std::uint64_t off = root + (field & ~pe::kResHighBit);
    if (!r.has(off, 2)) {
      intact_ = false;
      return std::nullopt;
    }
    const std::size_t units = r.u16(off + pe::kResNameLength);
    const std::uint64_t textAt = off + pe::kResNameText;
    if (!r.has(textAt, units * 2) || units * 3 > nameBudget) {
      intact_ = false;
      return std::nullopt;
    }
    const auto raw = r.slice(textAt, units * 2);
    if (!Utf16RoundTrips(raw))
      intact_ = false;
    std::string text = Utf16ToUtf8(raw);
    nameBudget -= text.size();
    return TResName(std::move(text));
  };
  auto subdir = [&](std::uint32_t field) -> std::optional<std::uint64_t> {
    if ((field & pe::kResHighBit) == 0) {
      intact_ = false;
      return std::nullopt;
    }
    return root + (field & ~pe::kResHighBit);
  };

  // Level 1: types; level 2: names; level 3: languages (pe::kResourceLevels).
  std::vector<RawEntry> typeEntries, nameEntries, langEntries;
  for (const RawEntry &t : readDir(root, typeEntries)) {
    auto typeName = decodeName(t.name);
    auto typeDir = subdir(t.data);
    if (!typeName || !typeDir)
      continue;
    const auto &names = readDir(*typeDir, nameEntries);
    if (names.empty())
      continue;
    const auto typeIdx = static_cast<std::uint32_t>(types_.size());
    types_.push_back({*typeName, {}, {}});
    typeIndex_.Add(*typeName, typeIdx);
    types_[typeIdx].names.reserve(names.size());
    for (const RawEntry &n : names) {
      auto resName = decodeName(n.name);
      auto nameDir = subdir(n.data);
      if (!resName || !nameDir)
        continue;
      const auto &langs = readDir(*nameDir, langEntries);
      if (langs.empty())
        continue;
      TypeNode &type = types_[typeIdx];
      const auto nameIdx = static_cast<std::uint32_t>(type.names.size());
      type.names.push_back({*resName, static_cast<std::uint32_t>(leaves_.size()), 0});
      type.byName.Add(*resName, nameIdx);
      for (const RawEntry &l : langs) {
        // A language entry names a data entry; a fourth level is not followed.
        if ((l.name & pe::kResHighBit) != 0 || l.name > 0xFFFF || (l.data & pe::kResHighBit) != 0) {
          intact_ = false;
          continue;
        }
        const std::uint64_t entry = root + l.data;
        if (!r.has(entry, pe::kResDataEntrySize)) {
          intact_ = false;
          continue;
        }
        if (leaves_.size() >= kMaxResources) {
          intact_ = false;
          return;
        }
        Leaf leaf{typeIdx,
                  nameIdx,
                  static_cast<std::uint16_t>(l.name),
                  r.u32(entry + pe::kResDataOffsetToData),
                  r.u32(entry + pe::kResDataSize),
                  r.u32(entry + pe::kResDataCodePage),
                  0,
                  false};
        // The bytes must lie in the file; otherwise the resource is missing.
        if (auto off = rvaToOffset(leaf.rva, leaf.size == 0); off && r.has(*off, leaf.size)) {
          leaf.offset = *off;
          leaf.hasData = true;
        } else {
          intact_ = false;
        }
        ++types_[typeIdx].names[nameIdx].leafCount;
        leaves_.push_back(leaf);
      }
    }
  }
}

const TPEModule::Impl::TypeNode *TPEModule::Impl::findType(const TResName &type) const {
  auto found = typeIndex_.Find(type);
  return found ? &types_[*found] : nullptr;
}

const TPEModule::Impl::NameNode *TPEModule::Impl::findName(const TResName &type,
                                                           const TResName &name) const {
  const TypeNode *t = findType(type);
  if (!t)
    return nullptr;
  auto found = t->byName.Find(name);
  return found ? &t->names[*found] : nullptr;
}

std::optional<std::span<const std::uint8_t>> TPEModule::Impl::leafBytes(std::uint32_t leaf) const {
  const Leaf &l = leaves_[leaf];
  if (!l.hasData)
    return std::nullopt;
  return bytes_.subspan(l.offset, l.size);
}

std::optional<std::uint32_t> TPEModule::Impl::chosenLeaf(const TResName &type,
                                                         const TResName &name) const {
  const NameNode *n = findName(type, name);
  if (!n || n->leafCount == 0)
    return std::nullopt;
  for (std::uint32_t leaf = n->firstLeaf; leaf < n->endLeaf(); ++leaf)
    if (leaves_[leaf].language == 0)
      return leaf;
  return n->firstLeaf;
}

std::optional<std::span<const std::uint8_t>> TPEModule::FindResource(const TResName &type,
                                                                     const TResName &name) const {
  const auto leaf = impl_->chosenLeaf(type, name);
  if (!leaf)
    return std::nullopt;
  return impl_->leafBytes(*leaf);
}

bool TPEModule::LiesPastEnd(const TResName &type, const TResName &name) const {
  const auto leaf = impl_->chosenLeaf(type, name);
  if (!leaf || impl_->leaves_[*leaf].hasData)
    return false;
  const Impl::Leaf &l = impl_->leaves_[*leaf];
  // Asked after a failure only, so one scan of the table does.
  for (const Impl::Section &s : impl_->sections_)
    if (l.rva >= s.va && l.rva - s.va < s.declaredSize && l.size <= s.declaredSize - (l.rva - s.va))
      return s.rawPtr + (l.rva - s.va) + l.size > impl_->bytes_.size();
  return false;
}

std::optional<std::uint16_t> TPEModule::FindResourceLanguage(const TResName &type,
                                                             const TResName &name) const {
  const auto leaf = impl_->chosenLeaf(type, name);
  if (!leaf)
    return std::nullopt;
  return impl_->leaves_[*leaf].language;
}

std::optional<std::span<const std::uint8_t>>
TPEModule::FindResourceEx(const TResName &type, const TResName &name,
                          std::uint16_t language) const {
  const Impl::NameNode *n = impl_->findName(type, name);
  if (!n)
    return std::nullopt;
  for (std::uint32_t leaf = n->firstLeaf; leaf < n->endLeaf(); ++leaf)
    if (impl_->leaves_[leaf].language == language)
      return impl_->leafBytes(leaf);
  return std::nullopt;
}

std::vector<TResName> TPEModule::EnumResourceNames(const TResName &type) const {
  std::vector<TResName> out;
  if (const Impl::TypeNode *t = impl_->findType(type)) {
    out.reserve(t->names.size());
    for (const Impl::NameNode &n : t->names)
      out.push_back(n.name);
  }
  return out;
}

std::vector<std::uint16_t> TPEModule::EnumResourceLanguages(const TResName &type,
                                                            const TResName &name) const {
  std::vector<std::uint16_t> out;
  if (const Impl::NameNode *n = impl_->findName(type, name))
    for (std::uint32_t leaf = n->firstLeaf; leaf < n->endLeaf(); ++leaf)
      out.push_back(impl_->leaves_[leaf].language);
  return out;
}

std::vector<TResName> TPEModule::EnumResourceTypes() const {
  std::vector<TResName> out;
  out.reserve(impl_->types_.size());
  for (const Impl::TypeNode &t : impl_->types_)
    out.push_back(t.type);
  return out;
}

std::vector<TResourceInfo> TPEModule::Resources() const {
  std::vector<TResourceInfo> out;
  out.reserve(impl_->leaves_.size());
  for (const Impl::Leaf &l : impl_->leaves_) {
    const Impl::TypeNode &t = impl_->types_[l.typeIndex];
    out.push_back({t.type, t.names[l.nameIndex].name, l.language, l.rva, l.size, l.codePage,
                   l.offset, l.hasData});
  }
  return out;
}

bool TPEModule::ResourcesIntact() const { return impl_->intact_; }

std::unique_ptr<TResourceModule> LoadPEModule(const std::string &fileName) {
  return TPEModule::FromFile(fileName);
}

std::unique_ptr<TResourceModule> LoadPEModuleFromBytes(std::vector<std::uint8_t> bytes) {
  return TPEModule::FromBytes(std::move(bytes));
}

} // namespace tn
