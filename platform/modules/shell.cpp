/*
 * Counts the icons in a file by mapping it, sniffing its kind and walking the resources of that
 * module format. Failures reported as Exception become a count of 0 in the ExtractIconCount
 * functions; the two per-format counters leave exceptions to their caller.
 */
#include "modules/shell.h"

#include "io/bytereader.h"
#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "modules/nemodule.h"
#include "modules/pemodule.h"

namespace tn {

unsigned CountNEGroupIcons(std::span<const std::uint8_t> file) {
  unsigned count = 0;
  for (const auto &res : ReadNEResourceTable(file))
    if (res.Type.IsNumber() && res.Type.Id() == RT_GROUP_ICON)
      ++count;
  return count;
}

unsigned CountPEGroupIcons(std::span<const std::uint8_t> file) {
  auto module = TPEModule::FromSpan(file);
  if (!module)
    return 0;
  // Counts names, not languages or single images: a group is one icon, however many sizes it
  // holds.
  return static_cast<unsigned>(module->EnumResourceNames(TResName(RT_GROUP_ICON)).size());
}

unsigned ExtractIconCountFromBytes(std::span<const std::uint8_t> bytes, const TFileSniff &sniff) {
  // Modules are found through the whole header offset, as the loader reads it.
  try {
    switch (sniff.Kind) {
    case TFileKind::Ico:
      // An .ico file counts as one icon however many images it lists, and as none when the count
      // field is 0.
      return ByteReader(bytes).u16(kIcoCountOffset) >= 1 ? 1 : 0;
    case TFileKind::NE:
      return CountNEGroupIcons(bytes);
    case TFileKind::PE:
      return CountPEGroupIcons(bytes);
    default:
      return 0;
    }
  } catch (const Exception &) {
    return 0;
  }
}

unsigned ExtractIconCountFromBytes(std::span<const std::uint8_t> bytes) {
  return ExtractIconCountFromBytes(bytes, SniffFile(bytes));
}

unsigned ExtractIconCount(const std::string &fileName) {
  try {
    TMappedFile file(fileName);
    const unsigned count = ExtractIconCountFromBytes(file.Bytes());
    // Damaged() is asked only after counting, so that it also covers the pages read during the
    // count; a count taken from such a file is dropped.
    return file.Damaged() ? 0 : count;
  } catch (const Exception &) {
    return 0;
  }
}

} // namespace tn
