#include "modules/shell.h"

#include "io/bytereader.h"
#include "io/exceptions.h"
#include "io/mappedfile.h"

namespace tn {

unsigned ExtractIconCountFromBytes(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes);
  if (r.has(0, 6) && r.u16(0) == 0 && r.u16(2) == 1 && r.u16(4) >= 1)
    return 1;
  if (!r.has(0, 0x40) || r.u16(0) != 0x5A4D)
    return 0;
  std::uint32_t header = r.u32(0x3C);
  if (!r.has(header, 2))
    return 0;
  std::uint16_t sig = r.u16(header);
  try {
    if (sig == 0x454E)
      return CountNEGroupIcons(bytes);
    if (sig == 0x4550)
      return CountPEGroupIcons(bytes);
  } catch (const Exception &) {
    return 0;
  }
  return 0;
}

unsigned ExtractIconCount(const std::string &fileName) {
  try {
    TMappedFile file(fileName);
    return ExtractIconCountFromBytes(file.Bytes());
  } catch (const Exception &) {
    return 0;
  }
}

} // namespace tn
