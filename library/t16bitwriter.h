#pragma once
// Writer of 16-bit icon libraries (.icl): an NE module holding only
// resources, one group icon per icon and one icon image per image, the
// icons' names in its resident-name table. The tables are built in memory
// with every entry filled in; the resources then stream out behind them, so
// memory stays flat however large the padded layout makes the file.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/savefile.h"
#include "io/streams.h"
#include "library/iconlibrary.h"

namespace tn {

class T16BitWriter final {
public:
  // Resources are numbered in 15 bits.
  static constexpr std::uint32_t kMaxImages = 32767;
  static constexpr std::uint32_t kMaxIcons = 32767;
  static constexpr std::size_t kMaxNameLength = 255;
  // Offsets of 16-bit units of 2^16 bytes already span a 32-bit file.
  static constexpr std::uint16_t kMaxAlignShift = 16;

  explicit T16BitWriter(const TIconLibrary &library);
  T16BitWriter(const T16BitWriter &) = delete;
  T16BitWriter &operator=(const T16BitWriter &) = delete;

  // Writes the file as TSaveFile saves one and answers its size in bytes.
  // EICLReadError when the set cannot be written; nothing is written then.
  std::uint64_t SaveToFile(const std::string &fileName);
  // The complete file, for callers that keep it in memory.
  std::vector<std::uint8_t> Build();

  std::uint16_t AlignShift() const { return FAlignShift; }

private:
  void CheckLayout();
  // The file into a sink, once CheckLayout has passed.
  void WriteTo(TByteSink &sink);
  void WriteHeader();
  void WriteResourceTable();
  void WriteNameTable();
  void ComputeAlignShift();
  void LayOutResources();
  void WriteResources(TByteSink &sink);
  void PadToAlignment(TByteSink &sink);
  void PatchEntry(std::uint32_t entryPos, std::uint32_t start, std::uint32_t finish);
  void write16(std::uint16_t v);

  std::uint32_t FResTablePos = 0;
  std::uint32_t FNameTableFieldPos = 0;
  std::vector<std::uint32_t> FIconEntryPos;
  std::vector<std::uint32_t> FGroupEntryPos;
  std::uint32_t FImageTotal = 0;
  const TIconLibrary &FLibrary;
  std::uint16_t FAlignShift = 0;
  TMemoryStream FStream;                // the headers and tables
  std::vector<std::uint8_t> FGroupDirs; // every group directory, unpadded
  std::uint64_t FPosition = 0;          // in the file, while the resources stream out

  // Worked out by CheckLayout before anything is written.
  std::uint16_t FMinShift = 0;               // the shift the unpadded estimate asks for
  std::uint64_t FFileSize = 0;               // at FAlignShift
  std::vector<std::uint64_t> FResourceSizes; // groups, then images
};

// The smallest shift from `from` up to T16BitWriter::kMaxAlignShift at which
// resources of the given sizes, each starting at the first multiple of 2^shift
// at or after `start` and padded to the next one, have offsets and lengths
// that fit 16 bits, and the file (with its two closing bytes) 32 bits.
std::optional<std::uint16_t> FitAlignShift(std::uint64_t start,
                                           std::span<const std::uint64_t> sizes, std::uint16_t from,
                                           std::uint64_t *fileSize = nullptr);

} // namespace tn
