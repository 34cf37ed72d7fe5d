/*
 * Finds a section by name in an ELF image held in memory and returns a view of its bytes, so the
 * result lives no longer than the file's bytes do. The header is checked first, then the whole
 * section header table, then the name table, and only then are the names compared. Offsets and
 * sizes taken from the file are checked against its length before they are used.
 */
#include "modules/elfsection.h"

#include <algorithm>

#include "io/bytereader.h"
#include "modules/filekind.h"

namespace tn {

namespace {

struct Layout {
  bool is64;
  // Smallest header entry that still holds the fields read here: sh_size ends at 0x28 in 64-bit
  // files and at 0x18 in 32-bit ones.
  std::size_t shentMin;
};

// A 64-bit offset or size that fits the file, or nothing.
std::optional<std::size_t> fits(std::uint64_t v, std::size_t limit) {
  if (v > limit)
    return std::nullopt;
  return static_cast<std::size_t>(v);
}

} // namespace

std::optional<std::span<const std::uint8_t>> FindElfSection(std::span<const std::uint8_t> file,
                                                            std::string_view name) {
  ByteReader r(file);
  // 0x40 bytes cover the header fields of both classes, so the reads below need no checks of their
  // own.
  if (!r.has(0, 0x40) || !std::equal(kElfMagic.begin(), kElfMagic.end(), file.begin()) ||
      r.u8(5) != 1)
    return std::nullopt;
  std::uint8_t cls = r.u8(4);
  if (cls != 1 && cls != 2)
    return std::nullopt;
  const Layout l{cls == 2, cls == 2 ? std::size_t{0x28} : std::size_t{0x18}};
  std::uint64_t shoff = l.is64 ? r.u64(0x28) : r.u32(0x20);
  std::size_t shentsize = r.u16(l.is64 ? 0x3A : 0x2E);
  std::size_t shnum = r.u16(l.is64 ? 0x3C : 0x30);
  std::size_t shstrndx = r.u16(l.is64 ? 0x3E : 0x32);
  auto off = fits(shoff, file.size());
  // The cap on shnum also keeps the product small: 4096 entries of at most 65535 bytes stay below
  // 2^28.
  if (!off || shentsize < l.shentMin || shnum == 0 || shnum > kMaxElfSections ||
      shstrndx >= shnum || !r.has(*off, shnum * shentsize))
    return std::nullopt;

  // Offset and size of section i, when its bytes lie in the file.
  auto sectionBytes = [&](std::size_t i) -> std::optional<std::span<const std::uint8_t>> {
    std::size_t h = *off + i * shentsize;
    if (r.u32(h + 4) == 8) // SHT_NOBITS
      return std::nullopt;
    auto o = fits(l.is64 ? r.u64(h + 0x18) : r.u32(h + 0x10), file.size());
    auto s = fits(l.is64 ? r.u64(h + 0x20) : r.u32(h + 0x14), file.size());
    if (!o || !s || !r.has(*o, *s))
      return std::nullopt;
    return r.slice(*o, *s);
  };
  auto names = sectionBytes(shstrndx);
  if (!names)
    return std::nullopt;
  for (std::size_t i = 0; i < shnum; ++i) {
    std::size_t n = r.u32(*off + i * shentsize);
    // The name and its closing zero must both fit: with 6 bytes left, a name of 6 is skipped
    // because it needs 7.
    if (n >= names->size() || names->size() - n <= name.size())
      continue;
    std::string_view candidate(reinterpret_cast<const char *>(names->data() + n), name.size());
    if (candidate == name && (*names)[n + name.size()] == 0)
      return sectionBytes(i);
  }
  return std::nullopt;
}

} // namespace tn
