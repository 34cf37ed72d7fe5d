#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/cli.h"
#include "cli/json.h"
#include "io/mappedfile.h"

namespace tn::cli {

namespace {

struct Options {
  Inputs In;
  bool Json = false;
};

const char *formatName(const TIconImage &image) {
  const auto format = image.Format();
  if (!format)
    return nullptr;
  return *format == TImageFormat::Png ? "png" : "bmp";
}

// The resource in a plain line: its number, its name in double quotes, or
// "-" for an icon of an .ico file.
std::string plainResource(const TIconSource &source) {
  if (!source.Resource)
    return "-";
  if (source.Resource->IsNumber())
    return std::to_string(source.Resource->Id());
  return "\"" + PlainText(source.Resource->Text()) + "\"";
}

std::string plainLanguage(const TIconSource &source) {
  return source.Language ? std::to_string(*source.Language) : "-";
}

int run(const Options &o) {
  TWorkspace ws;
  LoadInputs(ws, o.In);
  const TIconList &set = ws.WorkSet().Icons();
  std::ostringstream out;
  Json icons = Json::array();
  for (int i = 0; i < set.Count(); ++i) {
    const TIconNodeData row = ws.SummaryRow(i);
    const TAdvancedIcon &icon = *set.Objects(i);
    const TIconSource &source = icon.Source();
    const TIconImageList &images = icon.Images();
    Json imageList = Json::array();
    if (!o.Json)
      out << i << "\t" << PlainText(row.Name) << "\t" << row.ImageCount << "\t" << row.Size << "\t"
          << row.ImageIndex << "\t" << PlainText(source.File) << "\t" << plainResource(source)
          << "\t" << plainLanguage(source) << "\n";
    for (std::uint16_t k = 0; k < images.Count(); ++k) {
      const TIconImage &im = *images.Get(k);
      if (o.Json) {
        const char *format = formatName(im);
        imageList.push_back({{"width", im.Width},
                             {"height", im.Height},
                             {"colorCount", im.ColorCount},
                             {"planes", im.Planes},
                             {"bitCount", im.BitCount},
                             {"bytesInRes", im.BytesInRes},
                             {"pixelWidth", im.PixelWidth()},
                             {"pixelHeight", im.PixelHeight()},
                             {"bitDepth", im.BitDepth()},
                             {"format", format ? Json(format) : Json(nullptr)}});
      } else {
        char line[64];
        std::snprintf(line, sizeof line, "%d x %d - %dbit", im.ShownWidth(), im.ShownHeight(),
                      im.ShownBitCount());
        out << "\t" << line << "\t" << im.BytesInRes << "\n";
      }
    }
    if (o.Json)
      icons.push_back({{"name", JsonText(row.Name)},
                       {"imageCount", row.ImageCount},
                       {"size", row.Size},
                       {"imageIndex", row.ImageIndex},
                       {"index", i},
                       {"file", JsonText(source.File)},
                       {"resource", ResourceJson(source)},
                       {"images", std::move(imageList)}});
  }
  if (o.Json)
    out << DumpJson(Json{{"icons", std::move(icons)}});
  // Headers were read from the files' mappings: none may have shrunk since.
  CheckMappedFilesIntact();
  std::cout << out.str() << std::flush;
  return 0;
}

std::function<int()> setup(CLI::App &command) {
  auto o = std::make_shared<Options>();
  command.add_flag("--json", o->Json, "Print the same as one JSON object");
  AddInputs(command, o->In);
  return [o] { return run(*o); };
}

const VerbRegistrar reg(
    {"list", "The icons and images of the set, with their files and resources",
     "Lists the icons of the set, one line each: index, name, image count, total size in bytes, "
     "representative image, the file it came from, its resource (number, \"name\", or - for an "
     ".ico file) and the resource's language (- where there is none); under it one line per "
     "image: \"W x H - Nbit\" as the window shows it, and its byte size. Control characters in "
     "names are escaped as in JSON. --json gives the directory fields of each image as stored "
     "(width, height, colorCount, planes, bitCount, bytesInRes) and what the image itself "
     "states (pixelWidth, pixelHeight, bitDepth, format).",
     setup});

} // namespace
} // namespace tn::cli
