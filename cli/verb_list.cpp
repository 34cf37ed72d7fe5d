#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/cli.h"
#include "io/mappedfile.h"

namespace tn::cli {

namespace {

int run(std::vector<std::string> &args) {
  bool json = TakeFlag(args, "--json");
  if (args.empty())
    throw UsageError("no files given");
  TWorkspace ws;
  LoadFiles(ws, args);
  const TIconList &set = ws.WorkSet().Icons();
  std::ostringstream out;
  if (json)
    out << "{\"icons\":[";
  for (int i = 0; i < set.Count(); ++i) {
    TIconNodeData row = ws.SummaryRow(i);
    const TIconImageList &images = set.Objects(i)->Images();
    if (json) {
      out << (i ? "," : "") << "{\"name\":" << JsonString(row.Name)
          << ",\"imageCount\":" << row.ImageCount << ",\"size\":" << row.Size
          << ",\"imageIndex\":" << row.ImageIndex << ",\"images\":[";
    } else {
      out << i << "\t" << row.Name << "\t" << row.ImageCount << "\t" << row.Size << "\t"
          << row.ImageIndex << "\n";
    }
    for (std::uint16_t k = 0; k < images.Count(); ++k) {
      const TIconImage &im = *images.Get(k);
      if (json) {
        out << (k ? "," : "") << "{\"width\":" << int(im.Width) << ",\"height\":" << int(im.Height)
            << ",\"colorCount\":" << int(im.ColorCount) << ",\"planes\":" << im.Planes
            << ",\"bitCount\":" << im.BitCount << ",\"bytesInRes\":" << im.BytesInRes << "}";
      } else {
        char line[64];
        std::snprintf(line, sizeof line, "%d x %d - %dbit", int(im.Width), int(im.Height),
                      int(im.BitCount));
        out << "\t" << line << "\t" << im.BytesInRes << "\n";
      }
    }
    if (json)
      out << "]}";
  }
  if (json)
    out << "]}\n";
  // Headers were read from the files' mappings: none may have shrunk since.
  CheckMappedFilesIntact();
  std::cout << out.str();
  return 0;
}

const VerbRegistrar reg({"list", "[--json] FILE...",
                         "One line per icon of the set: index, name, image count, total size in "
                         "bytes, representative image; under it one line per image: "
                         "\"W x H - Nbit\" and its byte size. --json prints the same as JSON.",
                         run});

} // namespace
} // namespace tn::cli
