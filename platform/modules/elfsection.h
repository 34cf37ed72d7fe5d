#pragma once
// One named section of an ELF file, for the version block that this
// program's own executables carry (the ELF counterpart of a module's
// RT_VERSION resource).
//
// ELF header, little-endian files only (e_ident[5] = 1):
//   0x00 e_ident   "\x7F" "ELF", [4] class 1 = 32-bit, 2 = 64-bit, [5] data 1 = LE
//   32-bit: 0x20 u32 e_shoff, 0x2E u16 e_shentsize, 0x30 u16 e_shnum, 0x32 u16 e_shstrndx
//   64-bit: 0x28 u64 e_shoff, 0x3A u16 e_shentsize, 0x3C u16 e_shnum, 0x3E u16 e_shstrndx
// Section header:
//   32-bit (40 bytes): 0x00 u32 sh_name, 0x04 u32 sh_type, 0x10 u32 sh_offset, 0x14 u32 sh_size
//   64-bit (64 bytes): 0x00 u32 sh_name, 0x04 u32 sh_type, 0x18 u64 sh_offset, 0x20 u64 sh_size
//   sh_name is an offset into the section-name table (section e_shstrndx);
//   sh_type 8 (SHT_NOBITS) holds no bytes in the file.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tn {

// Section headers looked at; real executables have a few dozen.
constexpr std::size_t kMaxElfSections = 4096;

// The bytes of the first section with that name, or nothing when the file
// is no little-endian ELF file, has no such section, or the section lies
// outside the file.
std::optional<std::span<const std::uint8_t>> FindElfSection(std::span<const std::uint8_t> file,
                                                            std::string_view name);

} // namespace tn
