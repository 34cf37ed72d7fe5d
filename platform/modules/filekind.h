#pragma once
// The one place that tells files apart by their signatures. Callers keep
// their own rules on top (how much of the file must be there, which reader
// confirms the rest); the signatures and the offsets they sit at live here.
//
// .ico file:       0 u16 Reserved 0, 2 u16 type 1 (2 = cursor), 4 u16 count
// ELF file:        0 u8[4] 0x7F "ELF"
// DOS header:      0x00 u16 "MZ"
//                  0x3C u32 e_lfanew, file offset of the new header (16-bit
//                       tools read only its low word)
// New header:      "NE" (u16) for 16-bit Windows modules, "PE\0\0" (u32)
//                  for 32-bit and 64-bit ones
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tn {

inline constexpr std::uint16_t kIcoType = 1;
inline constexpr std::size_t kIcoTypeOffset = 2;
inline constexpr std::size_t kIcoCountOffset = 4;
inline constexpr std::size_t kIcoHeaderSize = 6;

inline constexpr std::array<std::uint8_t, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};

inline constexpr std::uint16_t kMzSignature = 0x5A4D; // "MZ"
inline constexpr std::size_t kNewHeaderOffset = 0x3C; // e_lfanew
inline constexpr std::size_t kDosHeaderSize = 0x40;   // up to and with e_lfanew
inline constexpr std::uint16_t kNeSignature = 0x454E; // "NE"
// "PE", the first half of kPeSignature.
inline constexpr std::uint16_t kPeSignatureWord = 0x4550;
inline constexpr std::uint32_t kPeSignature = kPeSignatureWord; // "PE\0\0"

// The bytes the low-word reading can look at: the signature at offset 0xFFFF
// at most.
inline constexpr std::size_t kLowWordSniffSize = 0xFFFF + 2;

enum class TFileKind {
  Other,
  Ico, // an .ico header (Reserved 0, type 1), whatever its count
  Elf,
  Dos, // "MZ" without an NE or PE signature where the new header should be
  NE,
  PE, // "PE" at the new header; the module reader checks the two zero bytes
};

// A file's kind, told once and read two ways: modules are found through the
// whole 32-bit header offset, as the module loaders read it, or through its
// low word only, as 16-bit tools read it. Both are the same for files that
// are no MZ file.
struct TFileSniff {
  TFileKind Kind = TFileKind::Other;
  TFileKind LowWordKind = TFileKind::Other;
};

// Never reads outside bytes; a value the bytes are too short for fails its
// comparison. Over the head of a file, LowWordKind is exact when the head
// holds kLowWordSniffSize bytes (or the whole file).
TFileSniff SniffFile(std::span<const std::uint8_t> bytes);

} // namespace tn
