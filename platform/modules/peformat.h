#pragma once
// On-disk layout of the Portable Executable parts the resource reader and
// the resource writer use.
// All fields are little-endian; offsets are from the start of each record.
// The signatures and e_lfanew are named in modules/filekind.h.
//
// DOS header (at file offset 0):
//   0x00 u16 e_magic       "MZ"
//   0x3C u32 e_lfanew      file offset of the PE signature
// PE signature (at e_lfanew):
//   0    u32 Signature     "PE\0\0"
// COFF file header, 20 bytes (at e_lfanew + 4):
//   0    u16 Machine
//   2    u16 NumberOfSections
//   4    u32 TimeDateStamp
//   8    u32 PointerToSymbolTable
//   12   u32 NumberOfSymbols
//   16   u16 SizeOfOptionalHeader
//   18   u16 Characteristics
// Optional header (at e_lfanew + 24, SizeOfOptionalHeader bytes); the
// offsets are the same in PE32 and PE32+ up to 68:
//   0    u16 Magic         0x10B PE32, 0x20B PE32+
//   8    u32 SizeOfInitializedData   file-aligned sizes of the data sections
//   32   u32 SectionAlignment  of VirtualAddress in memory
//   36   u32 FileAlignment     of PointerToRawData and SizeOfRawData
//   56   u32 SizeOfImage       the end of the last section, section-aligned
//   60   u32 SizeOfHeaders
//   64   u32 CheckSum          0 when the linker set none
//   92   u32 NumberOfRvaAndSizes   (PE32;  PE32+: at 108)
//   96   data directories, 8 bytes each (PE32;  PE32+: at 112)
// Data directory, 8 bytes:
//   0    u32 VirtualAddress (an RVA; a file offset for the certificates)
//   4    u32 Size
//   index 2 the resource directory, 4 the certificate table (Authenticode),
//   5 the base relocations, 6 the debug directory
// Section header, 40 bytes (the table follows the optional header):
//   0    u8[8] Name
//   8    u32 VirtualSize
//   12   u32 VirtualAddress
//   16   u32 SizeOfRawData
//   20   u32 PointerToRawData  file offset of the section's bytes
//   24   u32 PointerToRelocations  file offset, 0 in images
//   28   u32 PointerToLinenumbers  file offset, 0 in images
//   32   u16 NumberOfRelocations
//   34   u16 NumberOfLinenumbers
//   36   u32 Characteristics
// COFF symbol table (at PointerToSymbolTable, left by unstripped GNU links):
//   NumberOfSymbols records of 18 bytes, then the string table, whose first
//   u32 is its size with those four bytes.
// Base relocation block (the base relocation directory is a run of them):
//   0    u32 VirtualAddress    the page the fixups apply to
//   4    u32 SizeOfBlock       with this header, at least 8
// Debug directory entry, 28 bytes:
//   20   u32 AddressOfRawData  an RVA, 0 for data outside the image
//   24   u32 PointerToRawData  a file offset
// Certificate table (at its directory's file offset): WIN_CERTIFICATE
//   records, each 8-byte aligned:
//   0    u32 dwLength
//   4    u16 wRevision
//   6    u16 wCertificateType
// Resource directory, 16 bytes, followed by its entries:
//   0    u32 Characteristics
//   4    u32 TimeDateStamp
//   8    u16 MajorVersion
//   10   u16 MinorVersion
//   12   u16 NumberOfNamedEntries   named entries come first
//   14   u16 NumberOfIdEntries
// Resource directory entry, 8 bytes:
//   0    u32 Name          high bit set: offset of a name string from the
//                          directory root; clear: the number in the low 16 bits
//   4    u32 OffsetToData  high bit set: offset of a subdirectory from the
//                          root; clear: offset of a data entry from the root
// Resource name string (at its offset from the root):
//   0    u16 Length        in UTF-16 code units
//   2    u16[Length]       the name, not terminated
// Resource data entry, 16 bytes:
//   0    u32 OffsetToData  an RVA (not an offset from the root)
//   4    u32 Size
//   8    u32 CodePage
//   12   u32 Reserved
// The tree has three levels: type, name, language.
#include <cstddef>
#include <cstdint>

#include "modules/filekind.h"

namespace tn::pe {

constexpr std::size_t kSignatureSize = 4;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kFhNumberOfSections = 2;
constexpr std::size_t kFhPointerToSymbolTable = 8;
constexpr std::size_t kFhNumberOfSymbols = 12;
constexpr std::size_t kFhSizeOfOptionalHeader = 16;

constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::size_t kOhSizeOfInitializedData = 8;
constexpr std::size_t kOhSectionAlignment = 32;
constexpr std::size_t kOhFileAlignment = 36;
constexpr std::size_t kOhSizeOfImage = 56;
constexpr std::size_t kOhSizeOfHeaders = 60;
constexpr std::size_t kOhCheckSum = 64;
constexpr std::size_t kOhNumberOfRvaAndSizes32 = 92;
constexpr std::size_t kOhDataDirectories32 = 96;
constexpr std::size_t kOhNumberOfRvaAndSizes64 = 108;
constexpr std::size_t kOhDataDirectories64 = 112;
constexpr std::size_t kDataDirectorySize = 8;
constexpr std::size_t kDdVirtualAddress = 0;
constexpr std::size_t kDdSize = 4;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kCertificateDirectoryIndex = 4;
constexpr std::uint32_t kBaseRelocationDirectoryIndex = 5;
constexpr std::uint32_t kDebugDirectoryIndex = 6;

constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kShName = 0;
constexpr std::size_t kShNameSize = 8;
constexpr std::size_t kShVirtualSize = 8;
constexpr std::size_t kShVirtualAddress = 12;
constexpr std::size_t kShSizeOfRawData = 16;
constexpr std::size_t kShPointerToRawData = 20;
constexpr std::size_t kShPointerToRelocations = 24;
constexpr std::size_t kShPointerToLinenumbers = 28;
constexpr std::size_t kShCharacteristics = 36;
constexpr std::uint32_t kScnCntInitializedData = 0x00000040;
constexpr std::uint32_t kScnMemDiscardable = 0x02000000;
constexpr std::uint32_t kScnMemRead = 0x40000000;

constexpr std::size_t kSymbolSize = 18;
constexpr std::size_t kStringTableSizeField = 4;

constexpr std::size_t kRelocBlockHeaderSize = 8;
constexpr std::size_t kRelocVirtualAddress = 0;
constexpr std::size_t kRelocSizeOfBlock = 4;

constexpr std::size_t kDebugEntrySize = 28;
constexpr std::size_t kDebugAddressOfRawData = 20;
constexpr std::size_t kDebugPointerToRawData = 24;

constexpr std::size_t kResDirSize = 16;
constexpr std::size_t kResDirNamedEntries = 12;
constexpr std::size_t kResDirIdEntries = 14;
constexpr std::size_t kResEntrySize = 8;
constexpr std::size_t kResEntryName = 0;
constexpr std::size_t kResEntryOffsetToData = 4;
constexpr std::uint32_t kResHighBit = 0x80000000u;
constexpr std::size_t kResNameLength = 0;
constexpr std::size_t kResNameText = 2;
constexpr std::size_t kResDataEntrySize = 16;
constexpr std::size_t kResDataOffsetToData = 0;
constexpr std::size_t kResDataSize = 4;
constexpr std::size_t kResDataCodePage = 8;

// Type, name, language: a deeper subdirectory is never followed.
constexpr int kResourceLevels = 3;

} // namespace tn::pe
