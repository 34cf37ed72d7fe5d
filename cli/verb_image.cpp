#include "cli/cli.h"
#include "iconmodel/i2bconvert.h"
#include "io/text.h"

namespace tn::cli {

namespace {

// The system's button-face colour, the colour dialog's usual start.
constexpr TColor kButtonFace = 0xF0F0F0;

TColor parseColour(const std::string &text) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#')
    hex.erase(0, 1);
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError("--colour must be #RRGGBB: " + text);
  return static_cast<TColor>(std::stoul(hex, nullptr, 16));
}

std::string lowerExtension(const std::string &fileName) {
  auto slash = fileName.find_last_of('/');
  auto dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  return AsciiLowerCase(fileName.substr(dot));
}

int saveImage(std::vector<std::string> &args) {
  std::string colourText;
  TColor colour = kButtonFace;
  if (TakeOption(args, "--colour", colourText))
    colour = parseColour(colourText);
  if (args.size() < 4)
    throw UsageError("needs ICON, IMAGE, OUT and at least one FILE");
  const int iconIndex = ParseIndex(args[0], "ICON");
  const int imageIndex = ParseIndex(args[1], "IMAGE");
  const std::string out = args[2];
  TWorkspace ws;
  LoadFiles(ws, {args.begin() + 3, args.end()});
  const TIconImage &image = ImageAt(ws, iconIndex, imageIndex);

  const std::string ext = lowerExtension(out);
  if (ext == ".png") {
    SaveImageAsPng(image, out);
  } else if (ext == ".bmp") {
    SaveImageAsBitmap(image, colour, out);
  } else {
    image.CreateIcon()->SaveToFile(out);
  }
  return 0;
}

const VerbRegistrar reg({"save-image", "ICON IMAGE OUT FILE... [--colour #RRGGBB]",
                         "Writes image IMAGE of icon ICON (both counting from 0). OUT ending in "
                         ".bmp: a 24-bit bitmap with the transparent pixels and one extra row "
                         "below in the colour (default #F0F0F0); .png: the image with its "
                         "transparency; anything else: a one-image .ico holding the image's own "
                         "entry and bytes.",
                         saveImage});

} // namespace
} // namespace tn::cli
