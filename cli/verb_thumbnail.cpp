#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <tuple>

#include "cli/cli.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"
#include "imaging/scaler.h"

namespace tn::cli {

namespace {

struct Options {
  int Size = 128;
  std::string Input;
  std::string Output;
};

int longSide(const TIconImage &image) { return std::max(image.ShownWidth(), image.ShownHeight()); }

// The images of the icon, best for a thumbnail of side first: those that
// reach side, the smallest first and the deeper of one size first; then the
// smaller ones, the largest (by area, then depth) first. An image that does
// not decode gives way to the next.
std::vector<std::uint16_t> preference(const TIconImageList &images, int side) {
  auto rank = [&](std::uint16_t k) {
    const TIconImage &image = *images.Get(k);
    const bool reaches = longSide(image) >= side;
    const std::int64_t area = std::int64_t{image.ShownWidth()} * image.ShownHeight();
    return std::make_tuple(!reaches, reaches ? longSide(image) : -area, -image.ShownBitCount());
  };
  std::vector<std::uint16_t> order(images.Count());
  for (std::uint16_t k = 0; k < images.Count(); ++k)
    order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint16_t a, std::uint16_t b) { return rank(a) < rank(b); });
  return order;
}

int run(const Options &o) {
  TWorkspace ws;
  // A file without icons is named by the load; the desktop then shows its
  // generic icon.
  if (LoadInput(ws, o.Input, false).value_or(0) == 0)
    return 1;
  // The application icon: a module's first group in directory order, as
  // the shell shows it, or the icon of an .ico file.
  const TAdvancedIcon &icon = *ws.WorkSet().Icons().Objects(0);
  if (icon.Images().Count() == 0)
    throw FileError(o.Input, "its first icon holds no image");
  for (std::uint16_t k : preference(icon.Images(), o.Size)) {
    TBitmapData pixels;
    try {
      pixels = ImageToRgba(*icon.Images().Get(k));
    } catch (const EInvalidGraphic &) {
      continue;
    }
    WriteOutput(o.Output, EncodePng(ScaleToSide(pixels, o.Size)));
    return 0;
  }
  throw FileError(o.Input, "no image of its first icon can be drawn");
}

std::function<int()> setup(CLI::App &command) {
  auto o = std::make_shared<Options>();
  command
      .add_option("-s,--size", o->Size,
                  "The larger side of the picture, in pixels (default 128); the other keeps "
                  "the image's proportions")
      ->type_name("SIZE")
      ->check(CLI::Range(1, kMaxScaledSide));
  command.add_option("INPUT", o->Input, "The file; - is standard input")->required()->type_name("");
  command.add_option("OUTPUT", o->Output, "The PNG file written; - is standard output")
      ->required()
      ->type_name("");
  return [o] { return run(*o); };
}

const VerbRegistrar
    reg({"thumbnail", "A PNG of a file's application icon, as file managers show it",
         "Writes OUTPUT, a PNG whose larger side is SIZE, showing the file's application icon: "
         "of a PE module its first group icon in directory order (the one Windows Explorer "
         "shows), of an NE module or .icl file its first icon, of an .ico file its icon. Of that "
         "icon it takes the image that serves SIZE best (the smallest with a side of at least "
         "SIZE, the deepest of that size; else the largest) and scales it smoothly. A file "
         "without icons gives status 1 and no OUTPUT. The desktop's thumbnailer entry "
         "(share/thumbnailers/tessellon.thumbnailer) runs: thumbnail -s %s %i %o",
         setup});

} // namespace
} // namespace tn::cli
