#include <CLI/CLI.hpp>

#include <memory>

#include "cli/cli.h"
#include "cli/cursors.h"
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

void run(const Options &o) {
  if (CursorThumbnail(o.Input, o.Output, o.Size))
    return;
  TWorkspace ws;
  // Of a module only its first icon is read.
  ws.SetMaxIconsPerFile(1);
  // A file without icons gives status 1 and no file; the desktop then shows
  // its generic icon.
  if (LoadInput(ws, o.Input, false).value_or(0) == 0) {
    Console::Get().Warn(o.Input, "no icons found");
    return;
  }
  // The application icon: a module's first group in directory order, as
  // the shell shows it, or the icon of an .ico file.
  const TAdvancedIcon &icon = *ws.WorkSet().Icons().Objects(0);
  if (icon.Images().Count() == 0)
    throw FileError(o.Input, "its first icon holds no image");
  // The image that serves the size best; one that does not decode gives
  // way to the next.
  for (std::uint16_t k : ImagesForSide(icon.Images(), o.Size)) {
    const TIconImage &image = *icon.Images().Get(k);
    // A PNG image of the very size is the thumbnail as it is stored.
    if (image.Format() == TImageFormat::Png && LongSide(image) == o.Size &&
        PngChunksSound(image.Bytes())) {
      WriteThumbnail(o.Output, image.Bytes());
      EndRun();
    }
    TBitmapData pixels;
    try {
      pixels = ImageToRgba(image);
    } catch (const EInvalidGraphic &) {
      continue;
    }
    const TBitmapData scaled = ScaleToSide(pixels, o.Size);
    // The encoder's memory is then had from the image's, whose pages the
    // process already has.
    pixels = {};
    // Thumbnails are small files that are cached: encoded fast.
    WriteThumbnail(o.Output, EncodePng(scaled, TPngEncoding::Fast));
    // The file is written in place and closed: nothing is left to do.
    EndRun();
  }
  throw FileError(o.Input, "no image of its first icon can be drawn");
}

VerbRun setup(CLI::App &command) {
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
  return [o] { run(*o); };
}

const VerbRegistrar
    reg({"thumbnail", "A PNG of a file's application icon, as file managers show it",
         "Writes OUTPUT, a PNG whose larger side is SIZE, showing the file's application icon: "
         "of a PE module its first group icon in directory order (the one Windows Explorer "
         "shows), of an NE module or .icl file its first icon, of an .ico file its icon, of a .cur "
         "or .ani file its first frame. Of that "
         "icon it takes the image that serves SIZE best (the smallest with a side of at least "
         "SIZE, the deepest of that size; else the largest) and scales it smoothly. A file "
         "without icons gives status 1 and no OUTPUT. The desktop's thumbnailer entry "
         "(share/thumbnailers/tessellon.thumbnailer) runs: thumbnail -s %s %i %o",
         setup});

} // namespace
} // namespace tn::cli
