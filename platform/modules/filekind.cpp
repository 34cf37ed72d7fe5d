/*
 * Tells a file's kind from its leading signatures and, for MZ files, from the signature its new
 * header offset leads to. That offset is followed twice, as a low word and in full, which can give
 * two different kinds.
 */
#include "modules/filekind.h"

#include <algorithm>

#include "io/bytereader.h"

namespace tn {

namespace {

// What an MZ file is with its new header at offset.
TFileKind moduleKind(const ByteReader &r, std::uint64_t offset) {
  // An offset past the end leaves a plain DOS file.
  if (!r.has(offset, 2))
    return TFileKind::Dos;
  switch (r.u16(offset)) {
  case kNeSignature:
    return TFileKind::NE;
  case kPeSignatureWord:
    return TFileKind::PE;
  default:
    return TFileKind::Dos;
  }
}

} // namespace

TFileSniff SniffFile(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes);
  TFileSniff s;
  if (r.has(0, kIcoHeaderSize) && r.u16(0) == 0 && r.u16(kIcoTypeOffset) == kIcoType) {
    s.Kind = s.LowWordKind = TFileKind::Ico;
  } else if (r.has(0, kElfMagic.size()) &&
             std::equal(kElfMagic.begin(), kElfMagic.end(), bytes.begin())) {
    s.Kind = s.LowWordKind = TFileKind::Elf;
  } else if (r.has(0, 2) && r.u16(0) == kMzSignature) {
    s.Kind = s.LowWordKind = TFileKind::Dos;
    // With 0x00010080 stored there, this looks at 0x0080 and the full reading below at 0x10080.
    if (r.has(kNewHeaderOffset, 2))
      s.LowWordKind = moduleKind(r, r.u16(kNewHeaderOffset));
    if (r.has(kNewHeaderOffset, 4))
      s.Kind = moduleKind(r, r.u32(kNewHeaderOffset));
  }
  return s;
}

} // namespace tn
