#pragma once
// Writing a Portable Executable module again with a new resource tree. The
// tree is laid out as linkers lay it out (directories sorted for the
// loader's binary search, then the data entries, the names and the data);
// the file around it keeps every byte it had but the fields that describe
// where the tree now lies. The input is read only through ByteReader; the
// output is a list of pieces (views of the input and small buffers of the
// plan's own) written through a byte sink in one pass.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/exceptions.h"
#include "io/savefile.h"
#include "modules/resources.h"

namespace tn {

class TPEModule;

// Why a module cannot be written as asked; the message names no file.
class EPEWriteError final : public Exception {
public:
  using Exception::Exception;
};

// One leaf of a tree to write: its bytes are the caller's and must outlive
// every section and rewrite made from it.
struct TResourceLeaf {
  TResName Type;
  TResName Name;
  std::uint16_t Language = 0;
  std::uint32_t CodePage = 0;
  std::span<const std::uint8_t> Data;
};

// A resource section laid out once; Head places it at an address.
class TResourceSection final {
public:
  // In every directory named entries come first, ordered by their UTF-16
  // units, then numbers in ascending order; languages ascending. Two leaves
  // of one type, name and language raise EPEWriteError.
  explicit TResourceSection(std::vector<TResourceLeaf> leaves);

  // The leaves in the order the section holds them.
  const std::vector<TResourceLeaf> &Leaves() const { return FLeaves; }
  // The whole section: the tree, then every leaf's data (8-byte aligned).
  std::uint32_t Size() const { return FSize; }
  // The tree without the data, for a section at rva: directories, data
  // entries (naming rva plus each leaf's DataOffset), names.
  std::vector<std::uint8_t> Head(std::uint32_t rva) const;
  std::uint32_t HeadSize() const { return FHeadSize; }
  // Where leaf i's data starts in the section.
  std::uint32_t DataOffset(std::size_t leaf) const { return FDataOffsets[leaf]; }

private:
  std::vector<TResourceLeaf> FLeaves;
  std::vector<std::uint32_t> FDataOffsets;
  std::uint32_t FHeadSize = 0;
  std::uint32_t FSize = 0;
};

struct TPEWriteOptions {
  // A certificate table is dropped instead of refused.
  bool StripSignature = false;
};

// Where a rewrite put the tree.
enum class TResourcePlacement {
  InPlace,        // the section that held it, at its address
  FollowersMoved, // the same, grown, the sections after it moved up
  NewSection,     // a new last section; the old one keeps its bytes
};

struct TPERewriteSummary {
  TResourcePlacement Placement = TResourcePlacement::InPlace;
  std::string SectionName;
  std::uint32_t SectionRva = 0;
  std::uint32_t OldTreeSize = 0; // the resource directory's size before
  std::uint32_t NewTreeSize = 0;
  std::vector<std::string> MovedSections; // up in the image, in table order
  std::uint64_t OverlaySize = 0;          // bytes after the sections kept in place
  bool SignatureStripped = false;
  std::optional<std::uint32_t> OldCheckSum, NewCheckSum; // where one was set
  std::uint64_t InputSize = 0;
  std::uint64_t OutputSize = 0;
};

// The module's file again, with section as its resource tree.
class TPERewrite final {
public:
  // EPEWriteError says why it cannot be done: headers of a kind this writer
  // does not rebuild, a signature, an overlay that would have to move, no
  // room for another section header. The module's bytes and the section's
  // data must outlive the rewrite.
  static TPERewrite Plan(const TPEModule &module, const TResourceSection &section,
                         const TPEWriteOptions &options);

  const TPERewriteSummary &Summary() const { return FSummary; }
  std::uint64_t Size() const { return FSummary.OutputSize; }
  // Every byte in order; the sink's queued views stay valid while the
  // rewrite and the module live.
  void WriteTo(TByteSink &sink) const;

private:
  struct Piece {
    std::uint64_t at; // in the output
    std::span<const std::uint8_t> bytes;
  };
  class Planner;

  // Puts bytes at the output offset over whatever lies there, once
  // applyPatches runs; of two at one offset the later wins.
  void patch(std::uint64_t at, std::vector<std::uint8_t> bytes);
  // One pass over the pieces, however many patches there are.
  void applyPatches();
  std::uint32_t checkSum() const;

  std::vector<Piece> FPieces; // by offset, never overlapping; gaps are zeros
  std::vector<Piece> FPatches;
  std::vector<std::vector<std::uint8_t>> FOwned;
  TPERewriteSummary FSummary;
};

// Whether the module carries a certificate table (an Authenticode
// signature), which any change to the file breaks.
bool PEHasSignature(const TPEModule &module);

} // namespace tn
