#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "cli/cursors.h"
#include "cli/exporttarget.h"
#include "cli/json.h"
#include "cli/nametemplate.h"
#include "iconmodel/hiresicon.h"
#include "io/mappedfile.h"
#include "io/orderedwork.h"
#include "modules/filekind.h"

namespace tn::cli {

namespace {

namespace fs = std::filesystem;

struct Options {
  Inputs In;
  std::string Out;   // -o DIR, "." when neither it nor --theme is given
  std::string Theme; // --theme DIR
  std::vector<std::string> Sizes;
  std::string Format = "png";
  std::string Colour;
  std::string Id;
  bool AllIcons = false;
  std::string Name;
  bool Recursive = false;
  bool Json = false;
  bool Cursors = false;
};

// An icon theme has a folder per size: --theme takes sizes only.
SizeChoice themeSizes(const std::string &text) {
  SizeChoice size = ParseSize(text);
  if (size.Mode != SizeMode::Sides)
    throw UsageError("--theme takes sizes in pixels (--size 16,32,48), not " + text);
  return size;
}

// --size as given once; a second --size is told, not taken.
SizeChoice sizeOption(const Options &o) {
  if (o.Sizes.size() > 1) {
    std::string list;
    for (const std::string &size : o.Sizes)
      list += (list.empty() ? "" : ",") + size;
    throw UsageError(
        "--size is given " +
        (o.Sizes.size() == 2 ? std::string("twice") : std::to_string(o.Sizes.size()) + " times") +
        "; several sizes go in one list: --size " + list);
  }
  if (!o.Theme.empty())
    return o.Sizes.empty() ? SizeChoice{SizeMode::Theme, {}} : themeSizes(o.Sizes[0]);
  return ParseSize(o.Sizes.empty() ? "largest" : o.Sizes[0]);
}

// The file name without extension: a theme's files are NAME.png in a
// folder per size; other files are named after what they hold.
std::string defaultTemplate(const Options &o, const SizeChoice &size, ImageFormat format) {
  if (!o.Theme.empty())
    return o.Id.empty() && !o.AllIcons ? "{file}" : "{file}_{id}";
  if (format == ImageFormat::Ico)
    return "{file}_{id}";
  if (size.Mode == SizeMode::All)
    return "{file}_{id}_{width}x{height}_{depth}";
  if (size.Mode == SizeMode::Sides && size.Sides.size() > 1)
    return "{file}_{id}_{width}";
  return "{file}_{id}";
}

// One file written, as --json lists it.
struct Written {
  std::string Path;
  TIconSource Source; // the icon's file and resource
  int Index;
  int Width, Height, Depth;
};

// --- the run -------------------------------------------------------------------------

struct Totals {
  int Files = 0;        // files read that hold icons
  int WithoutIcons = 0; // files read or found that hold none
  int Icons = 0;        // icons exported
  int Failed = 0;       // files that could not be read
};

class Exporter final {
public:
  explicit Exporter(const Options &o)
      : o_(o), size_(sizeOption(o)), format_(parseFormat(o.Format)),
        target_(!o.Theme.empty() ? o.Theme
                : o.Out.empty()  ? "."
                                 : o.Out,
                FormatExtension(format_)),
        colour_(o.Colour.empty() ? kButtonFace : ParseColour(o.Colour)) {
    if (format_ == ImageFormat::Ico && !o.Sizes.empty() && size_.Mode != SizeMode::Largest)
      throw UsageError("--format ico writes whole icons; --size does not apply");
    if (target_.Stdout() && o.Json)
      throw UsageError("-o - writes the file to standard output; --json cannot share it");
    if (!o.Theme.empty() && (format_ != ImageFormat::Png || o.Theme == "-"))
      throw UsageError("--theme writes PNG files into a folder");
    if (o.AllIcons && o.Theme.empty())
      throw UsageError("--all-icons is for --theme; without it every icon is exported");
    templ_ = o.Name.empty() ? defaultTemplate(o, size_, format_) : o.Name;
    FillTemplate(templ_, {}); // a wrong template is told before anything is read
  }

  void Run() {
    // The files first, so progress can count them.
    std::vector<std::pair<std::string, bool>> files; // name, found by a walk
    for (const std::string &path : o_.In.Files) {
      std::error_code ec;
      if (path == "-" || !fs::is_directory(path, ec)) {
        files.emplace_back(path, false);
        continue;
      }
      if (!o_.Recursive)
        throw FileError(path, "is a folder; -r reads the files under it");
      for (std::string &file : WalkFiles(path))
        files.emplace_back(std::move(file), true);
    }
    Console &console = Console::Get();
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto &[file, inWalk] = files[i];
      if (files.size() > 1)
        console.Progress("Reading " + std::to_string(i + 1) + " of " +
                         std::to_string(files.size()) + ": " + file);
      // In a walk only icon files and modules are read; the others count as
      // files without icons.
      if (inWalk && !iconSignature(file))
        ++totals_.WithoutIcons;
      else
        exportFile(file, inWalk);
    }
    console.EndProgress();
    // Files named that hold no icons; those a walk finds are only counted.
    ReportWithoutIcons(withoutIcons_, totals_.Files > 0, o_.In.Strict);
    // An ID that names nothing is most likely mistyped: say so rather than
    // report an empty run as done.
    if (!o_.Id.empty() && totals_.Icons == 0 && totals_.Files > 0)
      throw FileError(FilesName(o_.In.Files),
                      totals_.Files == 1 ? "no icon of the file has the resource ID " + o_.Id
                                         : "no icon of the files has the resource ID " + o_.Id);
    target_.Finish();
    report();
  }

private:
  bool iconSignature(const std::string &file) {
    try {
      const TMappedFile mapped(file);
      const TFileSniff sniff = SniffFile(mapped.Bytes());
      for (TFileKind kind : {sniff.Kind, sniff.LowWordKind})
        if (kind == TFileKind::Ico || kind == TFileKind::NE || kind == TFileKind::PE)
          return true;
      return false;
    } catch (const std::exception &) {
      return true; // loading it tells the error
    }
  }

  void exportFile(const std::string &file, bool inWalk) {
    TWorkspace ws;
    const std::optional<int> loaded = LoadInput(ws, file, o_.In.KeepGoing);
    if (!loaded) {
      ++totals_.Failed;
      return;
    }
    const int count = *loaded;
    if (count == 0) {
      ++totals_.WithoutIcons;
      if (!inWalk)
        withoutIcons_.push_back(file);
      return;
    }
    ++totals_.Files;
    const TIconList &set = ws.WorkSet().Icons();
    std::vector<int> chosen; // icons to export, in set order
    std::uint64_t work = 0;  // pixels to convert
    for (int i = 0; i < count; ++i) {
      const TAdvancedIcon &icon = *set.Objects(i);
      // Icons without images write nothing, as save-icons skips them. A
      // theme takes the file's application icon (its first, as thumbnail
      // shows it) unless told otherwise.
      const bool wanted = !o_.Id.empty()                    ? MatchesId(icon, o_.Id)
                          : o_.Theme.empty() || o_.AllIcons ? true
                                                            : i == 0;
      if (wanted && icon.Images().Count() > 0) {
        chosen.push_back(i);
        work += conversionWork(icon);
      }
    }
    // Enough conversion is done on helper threads, icon by icon; what comes
    // of it is named, written and told in set order, as one thread would.
    // Less is quicker done here than threads are started. An error that
    // names no file is about this one.
    ForFile(file, [&] {
      RunInOrder<std::vector<Output>>(
          chosen.size(), work >= kWorthHelpers ? BatchHelpers(chosen.size()) : 0,
          [&](std::size_t k) { return convertIcon(file, *set.Objects(chosen[k]), chosen[k]); },
          [&](std::size_t k, std::vector<Output> outputs) {
            ++totals_.Icons;
            for (Output &out : outputs) {
              if (out.Error)
                std::rethrow_exception(out.Error);
              if (!out.Warning.empty())
                Console::Get().Warn(file, out.Warning);
              else
                put(out, *set.Objects(chosen[k]));
            }
          });
    });
    setBase_ += count;
  }

  // What one icon gives, in order: a file's bytes and the fields that name
  // it, an image that cannot be drawn (which does not stop the others), or
  // the error that ends the run there.
  struct Output {
    NameFields Fields;
    int Side = 0; // the larger side of the picture, as a theme's folder names it
    std::vector<std::uint8_t> Bytes;
    std::string Warning;
    std::exception_ptr Error;
  };

  // Pixels decoded and encoded again for the icon (a PNG image written as
  // it is stored is decoded only), none for the whole icon as an .ico file.
  std::uint64_t conversionWork(const TAdvancedIcon &icon) const {
    if (format_ == ImageFormat::Ico)
      return 0;
    std::uint64_t pixels = 0;
    for (const ImagePick &pick : PickImages(icon, size_)) {
      const TIconImage &image = *icon.Images().Get(pick.Index);
      pixels += static_cast<std::uint64_t>(image.ShownWidth()) *
                    static_cast<std::uint64_t>(image.ShownHeight()) +
                static_cast<std::uint64_t>(pick.ScaleTo) * static_cast<std::uint64_t>(pick.ScaleTo);
    }
    return pixels;
  }
  // About 5 ms of converting on one thread (a dozen images of 128 pixels).
  static constexpr std::uint64_t kWorthHelpers = 192 * 1024;

  // Touches nothing but the icon: runs on any thread.
  std::vector<Output> convertIcon(const std::string &file, const TAdvancedIcon &icon,
                                  int inFile) const {
    NameFields fields;
    fields.File = FileField(file);
    fields.Index = setBase_ + inFile;
    fields.Id = icon.Source().Resource ? ResourceText(icon.Source()) : std::to_string(inFile);
    std::vector<Output> outputs;
    if (format_ == ImageFormat::Ico) {
      const TIconImage &largest = *icon.Images().Get(PickImages(icon, {})[0].Index);
      fields.Width = largest.ShownWidth();
      fields.Height = largest.ShownHeight();
      fields.Depth = largest.ShownBitCount();
      TMemorySink stream;
      icon.SaveToStream(stream);
      outputs.push_back({fields, 0, stream.TakeBytes(), {}, {}});
      return outputs;
    }
    for (const ImagePick &pick : PickImages(icon, size_)) {
      const TIconImage *image = icon.Images().Get(pick.Index);
      try {
        std::unique_ptr<TIconImage> scaled;
        if (pick.ScaleTo != 0) {
          scaled = ScaledImage(*image, pick.ScaleTo);
          image = scaled.get();
        }
        fields.Width = image->ShownWidth();
        fields.Height = image->ShownHeight();
        fields.Depth = image->ShownBitCount();
        outputs.push_back({fields, pick.Side, EncodeImage(*image, format_, colour_), {}, {}});
      } catch (const EInvalidGraphic &e) {
        outputs.push_back(
            {fields,
             pick.Side,
             {},
             "icon " + fields.Id + ", image " + std::to_string(pick.Index) + ": " + e.what(),
             {}});
      } catch (...) {
        outputs.push_back({fields, pick.Side, {}, {}, std::current_exception()});
        break;
      }
    }
    return outputs;
  }

  void put(const Output &out, const TAdvancedIcon &icon) {
    const NameFields &fields = out.Fields;
    std::string wanted = FillTemplate(templ_, fields);
    if (!o_.Theme.empty())
      wanted = "hicolor/" + std::to_string(out.Side) + "x" + std::to_string(out.Side) + "/apps/" +
               wanted;
    const ExportTarget::Place place = target_.Take(wanted);
    const std::string path = target_.Shown(place);
    ForFile(path, [&] { target_.Put(place, out.Bytes); });
    written_.push_back(
        {path, icon.Source(), fields.Index, fields.Width, fields.Height, fields.Depth});
    if (!o_.Json && !target_.Stdout() && !Console::Get().Quiet())
      std::cout << PlainText(path) << "\n";
  }

  void report() {
    const auto count = Counted;
    std::string summary = count(written_.size(), "file") + " written for " +
                          count(static_cast<std::size_t>(totals_.Icons), "icon") + " of " +
                          count(static_cast<std::size_t>(totals_.Files), "file");
    if (totals_.WithoutIcons != 0)
      summary +=
          "; " + count(static_cast<std::size_t>(totals_.WithoutIcons), "file") + " without icons";
    if (totals_.Failed != 0)
      summary +=
          "; " + count(static_cast<std::size_t>(totals_.Failed), "file") + " could not be read";
    if (o_.Json) {
      Json files = Json::array();
      for (const Written &w : written_)
        files.push_back({{"path", JsonText(w.Path)},
                         {"file", JsonText(w.Source.File)},
                         {"index", w.Index},
                         {"resource", ResourceJson(w.Source)},
                         {"width", w.Width},
                         {"height", w.Height},
                         {"depth", w.Depth},
                         {"format", std::string(FormatExtension(format_) + 1)}});
      std::cout << DumpJson({{"written", std::move(files)},
                             {"summary",
                              {{"files", totals_.Files},
                               {"icons", totals_.Icons},
                               {"written", written_.size()},
                               {"withoutIcons", totals_.WithoutIcons},
                               {"failed", totals_.Failed}}}});
    }
    std::cout << std::flush;
    Console::Get().Note(summary);
  }

  static ImageFormat parseFormat(const std::string &text) {
    if (const auto format = ParseImageFormat(text))
      return *format;
    throw UsageError("--format must be png, ico or bmp: " + text);
  }

  const Options &o_;
  SizeChoice size_;
  ImageFormat format_;
  ExportTarget target_;
  std::uint32_t colour_;
  std::string templ_;
  Totals totals_;
  std::vector<std::string> withoutIcons_; // files named that hold no icons
  int setBase_ = 0;
  std::vector<Written> written_;
};

VerbRun setup(CLI::App &command) {
  auto o = std::make_shared<Options>();
  CLI::Option *output = command
                            .add_option("-o,--output", o->Out,
                                        "Folder for the files, made when missing (default .); "
                                        "- writes the one file that results to standard output")
                            ->type_name("DIR");
  command
      .add_option("--theme", o->Theme,
                  "Write an icon theme into DIR for launchers and menus: each chosen icon as "
                  "DIR/hicolor/NxN/apps/NAME.png (NAME from --name, default {file}), one PNG per "
                  "size of 16, 22, 24, 32, 48, 64, 128 and 256 the icon has (or, with none of "
                  "them, the largest it reaches), or per size of --size. Of each file its "
                  "application icon, as thumbnail shows it, unless --id or --all-icons")
      ->type_name("DIR")
      ->excludes(output);
  command
      .add_option("--size", o->Sizes,
                  "largest (default): each icon's largest image (by area, then depth, then the "
                  "first); N: the image N pixels on its longer side (deepest first), else the "
                  "smallest larger one scaled down smoothly, else the largest scaled up; a list "
                  "N,N,...: one image per size, each so; all: every image")
      ->type_name("N[,N...]|largest|all")
      // One value each time, so a second --size is told, not taken.
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command
      .add_option("--format", o->Format,
                  "png (default), bmp (transparent pixels and one extra row in --colour), or "
                  "ico (the whole icon, as save-icons writes it)")
      ->type_name("png|ico|bmp");
  AddColourOption(command, o->Colour);
  command.add_option("--id", o->Id, "Only icons whose resource is ID (a number or a name)")
      ->type_name("ID");
  command.add_flag("--all-icons", o->AllIcons,
                   "With --theme, every icon of each file, named {file}_{id} by default");
  command
      .add_option(
          "--name", o->Name,
          "File names from {file} (the source's base name), {index} (set index), {id} "
          "(resource id or name; an .ico file's icon position), {width}, {height}, "
          "{depth}; default {file}_{id}, with several sizes {file}_{id}_{width}, with --size "
          "all {file}_{id}_{width}x{height}_{depth}. A / makes folders inside DIR")
      ->type_name("TEMPLATE");
  command.add_flag("-r,--recursive", o->Recursive,
                   "Read every icon file and module under the folders given");
  command.add_flag("--json", o->Json, "List the files written as JSON");
  AddInPlaceOption(command);
  command.add_flag("--cursors", o->Cursors,
                   "Every image of every cursor (and of each frame of an animated one) as PNG; "
                   "--json gives each image's hotspot");
  AddKeepGoing(command, o->In);
  command.add_option("PATH", o->In.Files, "Files, or folders with -r")->required()->type_name("");
  return [o] {
    if (!o->Cursors) {
      Exporter(*o).Run();
      return;
    }
    if (!o->Sizes.empty() || o->Format != "png" || !o->Colour.empty() || !o->Name.empty() ||
        !o->Theme.empty() || o->AllIcons)
      throw UsageError("--cursors writes every image as PNG; --size, --format, --colour, --name, "
                       "--theme and --all-icons do not apply");
    ExportCursors({o->In, o->Out.empty() ? "." : o->Out, o->Id, o->Recursive, o->Json});
  };
}

const VerbRegistrar reg({"export",
                         "Images of icons as PNG, BMP or ICO files, by size, over folders",
                         "Writes images of every icon of the files (and, with -r, of every icon "
                         "file and module under the folders) into DIR: by default each icon's "
                         "largest image as PNG. One line per file written, then a summary. A "
                         "file named that holds no icons is a warning when others have some "
                         "(an error with --strict, or when none has).",
                         setup});

} // namespace
} // namespace tn::cli
