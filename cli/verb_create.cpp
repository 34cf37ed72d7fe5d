/*
 * Builds one .ico file from PNG inputs and writes it out under the OUT name. Parsing fills the
 * shared Options, and the runner hands them to create, which reads and adds the images in order
 * and then saves the icon. An image that fails ends the run before any output is written.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "cli/cli.h"
#include "iconmodel/bitmapimage.h"

namespace tn::cli {

namespace {

struct Options {
  std::string Out;
  std::vector<std::string> Images;
  bool Bmp = false;
};

// Older readers know only bitmap images, and only below 256 pixels.
constexpr int kBitmapLimit = 256;

void create(const Options &o) {
  // Refused before any input is read, so a wrong OUT name costs no work.
  RefuseImageName(o.Out, "create");
  TAdvancedIcon icon;
  for (const std::string &file : o.Images) {
    std::unique_ptr<TIconImage> image =
        ForFile(file, [&] { return MakeImageFromPng(ReadPngInput(file)); });
    if (!image)
      throw FileError(file, "not a PNG image this program can read");
    if (const std::string warning = UnusualSizeWarning(*image); !warning.empty())
      Console::Get().Remark(file, warning);
    // Both sides must be under the limit: 255 by 255 becomes a bitmap, while 256 by 16 stays PNG
    // even with --bmp.
    if (o.Bmp && image->ShownWidth() < kBitmapLimit && image->ShownHeight() < kBitmapLimit) {
      image = MakeBitmapImage(*image);
      if (!image)
        throw FileError(file, "the image cannot be held as a bitmap");
    }
    icon.Images().Add(std::move(image));
  }
  ForFile(o.Out, [&] {
    // The whole icon is built in memory first, so an error while saving it leaves an existing OUT
    // untouched.
    TMemorySink stream;
    icon.SaveToStream(stream);
    WriteOutput(o.Out, stream.Bytes());
  });
}

VerbRun setup(CLI::App &command) {
  auto o = std::make_shared<Options>();
  AddInPlaceOption(command);
  command.add_flag("--bmp", o->Bmp,
                   "Hold images under 256 pixels as 32-bit bitmaps with an AND mask made from "
                   "alpha, as older readers need");
  AddQuiet(command);
  // OUT must be declared before IMAGE, because CLI11 fills positional arguments in order and IMAGE
  // takes all that remain. The empty type name makes the completion scripts offer files.
  command.add_option("OUT", o->Out, "The .ico file to write; - writes to standard output")
      ->required()
      ->type_name("");
  command.add_option("IMAGE", o->Images, "PNG files, in the order the icon takes them")
      ->required()
      ->type_name("");
  return [o] { create(*o); };
}

const VerbRegistrar reg({"create", "An .ico file from PNG images",
                         "Builds one .ico file from PNG files: one image per file, in the order "
                         "given, each at its own size and kept as PNG (no resampling). An image "
                         "that is not square or over 256 pixels is kept as given, with a "
                         "warning.",
                         setup});

} // namespace
} // namespace tn::cli
