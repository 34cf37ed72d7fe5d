// The version-block reader on arbitrary bytes, in both layouts, and the ELF
// section finder: every path the version record asks for, and a few that no
// real block has, must end without reading outside the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/elfsection.h"
#include "sysinfo/versioninfo.h"

using namespace tn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  // The first byte picks the layout; the rest is the block.
  TVersionBlockFormat format =
      (data[0] & 1) ? TVersionBlockFormat::Narrow : TVersionBlockFormat::Wide;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  TVersionInfo info;
  (void)GetFileVerInfo("fuzz", info,
                       [&](const std::string &) { return TVersionBlock(bytes, format); });
  TVersionBlock block(bytes, format);
  static const char *paths[] = {"\\",
                                "\\VarFileInfo\\Translation",
                                "\\StringFileInfo\\040904B0\\CompanyName",
                                "\\StringFileInfo\\040504E2\\ProductName",
                                "\\StringFileInfo",
                                "\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j",
                                "\\\\",
                                ""};
  std::size_t total = 0;
  for (const char *p : paths) {
    if (auto v = block.QueryValue(p))
      for (std::uint8_t b : *v)
        total += b;
    if (auto s = block.QueryString(p))
      total += s->size();
  }
  // The same bytes as an executable carrying a version section.
  if (auto section = FindElfSection(bytes, kVersionSection))
    for (std::uint8_t b : *section)
      total += b;
  // Kept alive through a volatile store: libFuzzer wants 0 back from every input.
  volatile std::size_t sink = total;
  (void)sink;
  return 0;
}
