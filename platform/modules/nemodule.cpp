/*
 * Reads the resource table of a 16-bit module once, at construction, and answers lookups from the
 * resulting list. The three loaders differ in who keeps the bytes alive: a file mapping, a vector
 * held by the module, or the caller. ReadNEResourceTable reports a bad file by raising, which the
 * loaders turn into nullptr.
 */
#include "modules/nemodule.h"

#include <algorithm>

#include "io/bytereader.h"
#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "io/text.h"
#include "modules/neformat.h"

namespace tn {

namespace {

// A number never matches a text, not even one spelling the same digits; texts match regardless of
// ASCII case.
bool matches(const TResName &want, const TResName &have) {
  if (want.IsNumber() != have.IsNumber())
    return false;
  return want.IsNumber() ? want.Id() == have.Id() : SameTextAscii(want.Text(), have.Text());
}

class TNEModule final : public TResourceModule {
public:
  TNEModule(std::shared_ptr<const void> holder, std::span<const std::uint8_t> bytes)
      : FHolder(std::move(holder)), FBytes(bytes), FResources(ReadNEResourceTable(bytes)) {}

  // Returns a view into FBytes, not a copy. The first match in table order wins, and an entry
  // whose data starts past the end of the file gives an empty span, not nullopt.
  std::optional<std::span<const std::uint8_t>> FindResource(const TResName &type,
                                                            const TResName &name) const override {
    for (const auto &res : FResources)
      if (matches(type, res.Type) && matches(name, res.Name))
        return FBytes.subspan(res.DataOffset, res.DataSize);
    return std::nullopt;
  }

  // Names come in table order, and repeated ones are kept.
  std::vector<TResName> EnumResourceNames(const TResName &type) const override {
    std::vector<TResName> names;
    for (const auto &res : FResources)
      if (matches(type, res.Type))
        names.push_back(res.Name);
    return names;
  }

  std::uint64_t FileSize() const override { return FBytes.size(); }

protected:
  // Null for a module made by LoadNEModuleFromSpan, where the caller owns the bytes.
  std::shared_ptr<const void> BytesOwner() const override { return FHolder; }

private:
  std::shared_ptr<const void> FHolder; // owns the bytes FBytes views, if anyone here does
  std::span<const std::uint8_t> FBytes;
  std::vector<TNEResource> FResources;
};

} // namespace

std::vector<TNEResource> ReadNEResourceTable(std::span<const std::uint8_t> file) {
  ByteReader r(file);
  if (r.u16(0) != kMzSignature)
    throw EReadError();
  std::size_t header = r.u32(kNewHeaderOffset);
  if (r.u16(header) != kNeSignature)
    throw EReadError();
  std::uint16_t rsrc = r.u16(header + ne::kNeRsrcTab);
  std::uint16_t restab = r.u16(header + ne::kNeResTab);
  std::vector<TNEResource> out;
  // Equal offsets are how linkers say "no resources".
  if (rsrc == 0 || rsrc == restab)
    return out;
  const std::size_t table = header + rsrc;
  // One shift serves the whole table: with shift 4, an Offset of 0x10 units means byte 0x100.
  const std::uint16_t shift = r.u16(table);
  std::size_t pos = table + 2;
  // Every block takes at least its 8-byte header, so the walk ends at the end
  // of the file at the latest.
  while (r.u16(pos) != 0) {
    // Moves pos past the block's entries to the next TypeID, so the loop needs no step of its own.
    const ne::TNETypeBlock block = ne::DecodeTypeBlock(r, pos);
    TResName type = ne::DecodeResourceName(r, table, block.TypeID);
    for (std::size_t i = 0; i < block.Count; ++i) {
      const ne::TNEResourceEntry entry = ne::DecodeResourceEntry(block, i);
      TNEResource res;
      res.Type = type;
      // Name offsets count from the table's start, not from the block or the NE header.
      res.Name = ne::DecodeResourceName(r, table, entry.ID);
      std::uint64_t off = entry.DataOffset(shift);
      std::uint64_t len = entry.DataLength(shift);
      // Data past the end of the file is cut off; padding of the last
      // resource is often left out by the tools that wrote the file.
      if (off < file.size()) {
        res.DataOffset = static_cast<std::size_t>(off);
        // For a file of 0x1000 bytes, data at 0xF00 with a length of 0x200 is cut to 0x100.
        res.DataSize = static_cast<std::size_t>(std::min<std::uint64_t>(len, file.size() - off));
      }
      out.push_back(std::move(res));
    }
  }
  return out;
}

std::unique_ptr<TResourceModule> LoadNEModule(const std::string &fileName) {
  try {
    auto file = TMappedFile::Open(fileName);
    // Taken before file is moved into the module, which then keeps the mapping alive for this
    // view.
    auto bytes = file->Bytes();
    return std::make_unique<TNEModule>(std::move(file), bytes);
  } catch (const Exception &) {
    return nullptr;
  }
}

std::unique_ptr<TResourceModule> LoadNEModuleFromBytes(std::vector<std::uint8_t> bytes) {
  try {
    // The vector sits behind a shared pointer, so handing the pointer on leaves its bytes, and the
    // view of them, in place.
    auto held = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    std::span<const std::uint8_t> view(*held);
    return std::make_unique<TNEModule>(std::move(held), view);
  } catch (const Exception &) {
    return nullptr;
  }
}

std::unique_ptr<TResourceModule> LoadNEModuleFromSpan(std::span<const std::uint8_t> bytes) {
  try {
    return std::make_unique<TNEModule>(nullptr, bytes);
  } catch (const Exception &) {
    return nullptr;
  }
}

} // namespace tn
