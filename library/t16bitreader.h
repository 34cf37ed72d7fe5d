#pragma once
// Reader of 16-bit (New Executable) modules: every group icon with the
// images it names, parsed from the file's own resource table.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "iconmodel/bytebudget.h"
#include "io/bytereader.h"
#include "io/mappedfile.h"
#include "library/iconlibrary.h"
#include "modules/neformat.h"

namespace tn {

class T16BitReader;

// An image whose Width and Height are those of its group entry, never
// recomputed from the bitmap header.
class TICL16IconImage final : public TIconImage {
public:
  TICL16IconImage(const TIconEntryInfo &entry, TSharedBytes data);
};

class TICL16Icon final : public TAdvancedIcon {
public:
  // Fills the icon from group entry index of the reader.
  void LoadFromReader(T16BitReader &reader, std::uint16_t index);
  // Reads one 14-byte group entry and adds the image it names.
  void ReadImage(T16BitReader &reader, TStream &stream);

  std::string FName; // the generated name
};

class T16BitReader final : public TICLReader {
public:
  // Opens the file; "Cannot open file %s" when it cannot be read.
  explicit T16BitReader(std::string fileName);
  // Reads bytes already in memory; fileName only gives the generated names.
  T16BitReader(std::string fileName, std::vector<std::uint8_t> bytes);
  // Reads a file already mapped; the images keep views of it.
  T16BitReader(std::string fileName, std::shared_ptr<const TMappedFile> file);

  // False when anything failed; ErrorMessage then says what.
  bool Read() override;
  const std::string &ErrorMessage() const { return FError; }

  std::uint16_t AlignShift() const { return FAlignShift; }
  const std::string &BaseName() const { return FBaseName; }

private:
  friend class TICL16Icon;

  void CheckHeader();
  void ReadResourceTable();
  // Each step reads from pos; the type block moves it past the block.
  void ReadTypeBlock(std::size_t &pos);
  void ReadNames(std::size_t pos);
  int FindEntry(std::uint16_t id, bool inGroups);
  // The bytes of an entry, as many as the file holds, shared by the entries
  // naming the same bytes.
  TSharedBytes ReadResourceData(std::uint16_t index, bool inGroups, std::string &name);
  // A group's bytes in place; the whole range must lie in the file.
  std::span<const std::uint8_t> GroupBytes(std::uint16_t index, std::string &name);

  const ne::TNEResourceEntry &entry(std::uint16_t index, bool inGroups) const;
  std::string generatedName(std::uint16_t index) const;
  void charge(std::uint64_t bytes);

  std::shared_ptr<const void> FHolder; // keeps FBytes alive: the mapping or a copy
  ByteReader FBytes;

  std::uint16_t FAlignShift = 0;
  std::uint16_t FHeaderOffset = 0;
  std::uint32_t FResTableOffset = 0;
  std::uint32_t FNameTableOffset = 0;
  std::uint16_t FIconCount = 0;
  std::uint16_t FGroupCount = 0;
  std::string FBaseName;
  std::vector<ne::TNEResourceEntry> FIconEntries;
  std::vector<ne::TNEResourceEntry> FGroupEntries;
  // First entry index per identifier (bit 15 inverted), built on first use,
  // so pairing images with their groups stays linear.
  std::vector<std::int32_t> FIconIndex;
  std::vector<std::int32_t> FGroupIndex;
  // Groups may share resources: what they name is limited to a budget tied
  // to the file's size instead of the file's claims.
  std::optional<TByteBudget> FBudget;
  std::map<std::pair<std::uint64_t, std::uint64_t>, TSharedBytes> FShared; // range -> bytes
  std::string FError;
};

} // namespace tn
