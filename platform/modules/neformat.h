#pragma once
// On-disk layout of New Executable (16-bit Windows) modules, as far as the
// resource readers and the icon library writer need it. Little-endian.
// The signatures and e_lfanew are named in modules/filekind.h.
//
// DOS header (file offset 0):
//   0x00 u16 e_magic    "MZ" (0x5A4D)
//   0x3C u32 e_lfanew   file offset of the NE header (16-bit readers take
//                       only the low word)
//
// NE header (offsets from its start; table offsets are relative to it):
//   0x00 u16 ne_magic    "NE" (0x454E)
//   0x02 u8  ne_ver      linker version
//   0x03 u8  ne_rev      linker revision
//   0x04 u16 ne_enttab   entry table offset
//   0x06 u16 ne_cbenttab entry table length
//   0x08 u32 ne_crc      file checksum
//   0x0C u16 ne_flags    module flags
//   0x0E u16 ne_autodata automatic data segment
//   0x10 u16 ne_heap     initial heap size
//   0x12 u16 ne_stack    initial stack size
//   0x14 u32 ne_csip     initial CS:IP
//   0x18 u32 ne_sssp     initial SS:SP
//   0x1C u16 ne_cseg     number of segments
//   0x1E u16 ne_cmod     number of module references
//   0x20 u16 ne_cbnrestab size of the non-resident name table
//   0x22 u16 ne_segtab   segment table offset
//   0x24 u16 ne_rsrctab  resource table offset
//   0x26 u16 ne_restab   resident-name table offset
//   0x28 u16 ne_modtab   module reference table offset
//   0x2A u16 ne_imptab   imported-names table offset
//   0x2C u32 ne_nrestab  non-resident name table offset (from file start)
//   0x30 u16 ne_cmovent  number of movable entries
//   0x32 u16 ne_align    segment alignment shift
//   0x34 u16 ne_cres     number of resource segments
//   0x36 u8  ne_exetyp   target operating system (2 = Windows)
//   0x37 u8  ne_flagsothers
//   0x38 u16 ne_pretthunks fast-load area offset
//   0x3A u16 ne_psegrefbytes fast-load area length
//   0x3C u16 ne_swaparea minimum code swap area
//   0x3E u16 ne_expver   expected Windows version (0x0300 = 3.0)
//
// Resource table (at NE header + ne_rsrctab):
//   0 u16 rscAlignShift  offsets and lengths below are in 2^shift units
//   then type blocks until a TypeID of 0:
//     TNETypeHeader, 8 bytes:
//       0 u16 TypeID    bit 15 set: number in the low bits; clear: offset of
//                       a length-prefixed name from the table's start
//       2 u16 Count     resource entries that follow
//       4 u32 Reserved
//     TNEResourceEntry, 12 bytes, Count of them:
//       0  u16 Offset   file offset of the data, in alignment units
//       2  u16 Length   data length, in alignment units
//       4  u16 Flags
//       6  u16 ID       bit 15 set: number in the low bits; clear: name
//                       offset as for TypeID
//       8  u16 Handle   reserved
//       10 u16 Usage    reserved
//   u16 0               end of the type list
//   then length-prefixed names (u8 length, bytes), ended by a 0 length.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "io/bytereader.h"
#include "modules/filekind.h"
#include "modules/resources.h"

namespace tn::ne {

constexpr std::size_t kDosStubSize = 0x80; // as the icon library writer lays it out

constexpr std::size_t kNeHeaderSize = 0x40;
constexpr std::size_t kNeSegTab = 0x22;
constexpr std::size_t kNeRsrcTab = 0x24;
constexpr std::size_t kNeResTab = 0x26;
constexpr std::size_t kNeExeTyp = 0x36;
constexpr std::size_t kNeExpVer = 0x3E;

constexpr std::size_t kTypeHeaderSize = 8;
constexpr std::size_t kResourceEntrySize = 12;
constexpr std::size_t kEntryOffset = 0;
constexpr std::size_t kEntryLength = 2;
constexpr std::size_t kEntryFlags = 4;
constexpr std::size_t kEntryId = 6;
constexpr std::size_t kEntryHandle = 8;
constexpr std::size_t kEntryUsage = 10;

constexpr std::uint16_t kIntegerId = 0x8000; // bit 15 of TypeID and ID

// Offset or length in alignment units as bytes. Shifts beyond what a file
// can hold are saturated so later range checks fail instead of wrapping.
constexpr std::uint64_t Scaled(std::uint16_t units, std::uint16_t shift) {
  if (units == 0)
    return 0;
  if (shift >= 40)
    return UINT64_MAX;
  return static_cast<std::uint64_t>(units) << shift;
}

// One type block of the resource table: its header and the bytes of its
// entries.
struct TNETypeBlock {
  std::uint16_t TypeID = 0;
  std::uint16_t Count = 0;
  ByteReader Entries; // Count entries of kResourceEntrySize bytes
};

// The type block at pos, which moves past it. EReadError when the block
// runs past the end of r, so a walk over blocks ends at the end at the latest.
inline TNETypeBlock DecodeTypeBlock(const ByteReader &r, std::size_t &pos) {
  TNETypeBlock block;
  block.TypeID = r.u16(pos);
  block.Count = r.u16(pos + 2);
  pos += kTypeHeaderSize;
  block.Entries = r.sub(pos, std::size_t{block.Count} * kResourceEntrySize);
  pos += block.Entries.size();
  return block;
}

struct TNEResourceEntry {
  std::uint16_t Offset = 0; // in alignment units
  std::uint16_t Length = 0; // in alignment units
  std::uint16_t Flags = 0;
  std::uint16_t ID = 0;
  std::uint16_t Handle = 0;
  std::uint16_t Usage = 0;

  // The data's file offset and length in bytes, as Scaled gives them.
  std::uint64_t DataOffset(std::uint16_t shift) const { return Scaled(Offset, shift); }
  std::uint64_t DataLength(std::uint16_t shift) const { return Scaled(Length, shift); }
};

// Entry index of a type block.
inline TNEResourceEntry DecodeResourceEntry(const TNETypeBlock &block, std::size_t index) {
  const std::size_t e = index * kResourceEntrySize;
  const ByteReader &r = block.Entries;
  return {r.u16(e + kEntryOffset), r.u16(e + kEntryLength), r.u16(e + kEntryFlags),
          r.u16(e + kEntryId),     r.u16(e + kEntryHandle), r.u16(e + kEntryUsage)};
}

// Every entry of a type block.
inline std::vector<TNEResourceEntry> DecodeResourceEntries(const TNETypeBlock &block) {
  std::vector<TNEResourceEntry> out;
  out.reserve(block.Count);
  for (std::size_t i = 0; i < block.Count; ++i)
    out.push_back(DecodeResourceEntry(block, i));
  return out;
}

// A type or resource name: a number, or a length-prefixed string at an
// offset from the resource table's start. A name outside the file reads as
// empty text rather than failing the whole table.
inline TResName DecodeResourceName(const ByteReader &r, std::size_t table, std::uint16_t id) {
  if (id & kIntegerId)
    return TResName(static_cast<std::uint16_t>(id & 0x7FFF));
  const std::size_t at = table + id;
  if (!r.has(at, 1))
    return TResName(std::string());
  const std::size_t len = r.u8(at);
  if (!r.has(at + 1, len))
    return TResName(std::string());
  auto bytes = r.slice(at + 1, len);
  return TResName(std::string(bytes.begin(), bytes.end()));
}

} // namespace tn::ne
