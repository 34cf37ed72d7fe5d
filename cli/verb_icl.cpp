#include <iostream>

#include "cli/cli.h"

namespace tn::cli {

namespace {

int saveIcl(std::vector<std::string> &args) {
  if (args.size() < 2)
    throw UsageError("needs OUT.icl and at least one FILE");
  std::string out = args[0];
  TWorkspace ws;
  LoadFiles(ws, {args.begin() + 1, args.end()});
  // Every resource is padded to the unit its 16-bit offset counts in, so a
  // large set can make a file far larger than its images.
  const std::uint64_t size = ws.WorkSet().SaveToFile(out);
  if (size > 100 * 1024 * 1024)
    std::cerr << "tessellon-cli: " << out << ": " << size << " bytes written (" << (size >> 20)
              << " MB)\n";
  return 0;
}

const VerbRegistrar reg({"save-icl", "OUT.icl FILE...",
                         "Loads the files into one set and writes it as a 16-bit icon library: "
                         "one group icon per icon, named as in the set, one icon image per "
                         "image. A set without icons, with more than 32767 icons or more than "
                         "32767 images in all is refused, and OUT.icl is left as it was.",
                         saveIcl});

} // namespace
} // namespace tn::cli
