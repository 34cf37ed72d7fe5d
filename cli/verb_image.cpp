/*
 * Writes one image of one icon to a file or to standard output. The positional arguments arrive as
 * a single list, because their meaning depends on whether --id is given; saveImage splits them,
 * settles the output format, loads the files into a workspace and picks icon and image. Encoding
 * finishes in memory before OUT is written, so an image that fails to decode leaves OUT alone.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "cli/cli.h"
#include "iconmodel/hiresicon.h"
#include "io/text.h"

namespace tn::cli {

namespace {

struct Options {
  Inputs In;
  std::string Id;
  std::string Colour;
  std::string Format;
  std::vector<std::string> Args;
};

// The format asked for, or the one OUT's extension names.
ImageFormat outputFormat(const Options &o, const std::string &out) {
  // An explicit format wins over the extension, and it is the only way to name one for standard
  // output.
  if (!o.Format.empty()) {
    if (auto format = ParseImageFormat(o.Format))
      return *format;
    throw UsageError("--format must be png, bmp or ico: " + o.Format);
  }
  if (out == "-")
    throw UsageError("standard output needs --format png, bmp or ico");
  const std::string ext = LowerExtension(out);
  // Drops the leading dot, ".png" to "png". An empty extension is passed as it is, since substr(1)
  // on an empty string throws.
  if (auto format = ParseImageFormat(ext.empty() ? ext : ext.substr(1)))
    return *format;
  throw FileError(out, "save-image writes .png, .bmp or .ico files, not " +
                           (ext.empty() ? std::string("files without extension") : ext) +
                           " (or give --format)");
}

void saveImage(Options &o) {
  const bool byId = !o.Id.empty();
  // Counts the arguments before the first FILE. IMAGE is at fixed - 2 and OUT at fixed - 1 in both
  // forms: 0 and 1 with --id, 1 and 2 without.
  const std::size_t fixed = byId ? 2 : 3; // [ICON] IMAGE OUT
  if (o.Args.size() <= fixed)
    throw UsageError(byId ? "needs IMAGE, OUT and at least one FILE"
                          : "needs ICON, IMAGE, OUT and at least one FILE");
  const std::uint32_t colour = o.Colour.empty() ? kButtonFace : ParseColour(o.Colour);
  // With --id the -1 is never used as an index; IconIndexById supplies the number once the files
  // are loaded.
  const int iconIndex = byId ? -1 : ParseIndex(o.Args[0], "ICON");
  const int imageIndex = ParseIndex(o.Args[fixed - 2], "IMAGE");
  const std::string out = o.Args[fixed - 1];
  // Settled before loading, so a wrong format or extension is reported without reading any input.
  const ImageFormat format = outputFormat(o, out);
  // What follows OUT becomes the input list, which is why the options are taken by non-const
  // reference.
  o.In.Files.assign(o.Args.begin() + static_cast<long>(fixed), o.Args.end());
  TWorkspace ws;
  LoadInputs(ws, o.In);
  const int chosen = byId ? IconIndexById(ws, o.In, o.Id) : iconIndex;
  // The icon and its image are references into ws, which must outlive the encoding below.
  const TAdvancedIcon &icon = IconAt(ws, o.In, chosen);
  const std::string what = "icon " + std::to_string(chosen);
  const TIconImage &image = ImageAt(icon, what, imageIndex);
  // An image that does not decode is about the file it came from; a write
  // that fails, about OUT.
  const std::vector<std::uint8_t> bytes = ForFile(icon.Source().File, [&] {
    // Only EInvalidGraphic is reworded, to say which icon and image failed; other exceptions pass
    // through to ForFile.
    try {
      return EncodeImage(image, format, colour);
    } catch (const EInvalidGraphic &e) {
      throw FileError(icon.Source().File, what + ", image " + std::to_string(imageIndex) + ": " +
                                              WithFullStop(std::string(e.what())));
    }
  });
  ForFile(out, [&] { WriteOutput(out, bytes); });
}

VerbRun setup(CLI::App &command) {
  auto o = std::make_shared<Options>();
  AddIdOption(command, o->Id, "ICON");
  AddColourOption(command, o->Colour);
  command.add_option("--format", o->Format, "Write this format whatever OUT is called")
      ->type_name("png|bmp|ico");
  AddInPlaceOption(command);
  AddKeepGoing(command, o->In);
  AddArgs(command, o->Args,
          "ICON IMAGE OUT FILE..., or IMAGE OUT FILE... with --id; ICON and IMAGE count from 0; "
          "OUT - writes to standard output (with --format)");
  return [o] { saveImage(*o); };
}

const VerbRegistrar reg({"save-image", "One image as .png, .bmp or .ico",
                         "Writes one image of an icon. OUT ending in .bmp: a 24-bit bitmap with "
                         "the transparent pixels and one extra row below in the colour; .png: "
                         "the image with its transparency (a PNG image exactly as held); .ico: "
                         "a one-image .ico holding the image's own entry and bytes. Other "
                         "extensions are refused unless --format is given.",
                         setup});

} // namespace
} // namespace tn::cli
