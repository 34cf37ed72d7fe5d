#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "cli/cursors.h"
#include "cli/exporttarget.h"
#include "cli/json.h"
#include "cli/nametemplate.h"
#include "iconmodel/hiresicon.h"
#include "io/orderedwork.h"
#include "library/fileicons.h"

namespace tn::cli {

namespace {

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
    const auto files = FilesToRead(o_.In.Files, o_.Recursive); // name, found by a walk
    // In a walk only icon files and modules are read; the others count as
    // files without icons. Most files of a system's folders are modules
    // without icons, each told apart in a few reads, less than handing it
    // to a helper in turn would cost: they are all looked at first.
    std::vector<char> read(files.size(), 1);
    RunOnHelpers(files.size(), BatchHelpers(files.size()), [&](std::size_t i) {
      read[i] = !files[i].second || MayHoldIcons(files[i].first) ? 1 : 0;
    });
    std::vector<std::size_t> loads; // indexes into files
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (read[i])
        loads.push_back(i);
      else
        ++totals_.WithoutIcons;
    }
    // Loaded and (where there is little to convert) converted on helpers, a
    // few ahead; named, written and told here in order, as one thread would.
    Console &console = Console::Get();
    try {
      RunInOrder<FileWork>(
          loads.size(), BatchHelpers(loads.size()),
          [&](std::size_t k) { return prepareFile(files[loads[k]].first); },
          [&](std::size_t k, FileWork work) {
            const std::size_t i = loads[k];
            if (files.size() > 1)
              console.Progress("Reading " + std::to_string(i + 1) + " of " +
                               std::to_string(files.size()) + ": " + files[i].first);
            finishFile(files[i].first, files[i].second, work);
          });
    } catch (...) {
      // What came before the failure is written and told first; a file
      // that failed to be written before it is the run's error.
      target_.Flush();
      throw;
    }
    target_.Flush();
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

  // Fewer icons than this keep too few helpers busy to be worth spreading.
  static constexpr std::size_t kIconsToSpread = 8;

  // What one file gives: its load, the icons chosen and, unless they are
  // left for the caller to spread over helpers, what each gives.
  struct FileWork {
    LoadOutcome Load;
    std::unique_ptr<TWorkspace> Ws;
    std::vector<int> Chosen; // icons to export, in set order
    bool Converted = false;
    std::vector<std::vector<Output>> Outputs;
  };

  // Touches nothing but the file's own workspace: runs on any thread.
  FileWork prepareFile(const std::string &file) const {
    FileWork work;
    work.Ws = std::make_unique<TWorkspace>();
    work.Load = LoadQuietly(*work.Ws, file);
    if (work.Load.Error || work.Load.Added == 0)
      return work;
    const TIconList &set = work.Ws->WorkSet().Icons();
    std::uint64_t pixels = 0; // to convert
    for (int i = 0; i < work.Load.Added; ++i) {
      const TAdvancedIcon &icon = *set.Objects(i);
      // Icons without images write nothing, as save-icons skips them. A
      // theme takes the file's application icon (its first, as thumbnail
      // shows it) unless told otherwise.
      const bool wanted = !o_.Id.empty()                    ? MatchesId(icon, o_.Id)
                          : o_.Theme.empty() || o_.AllIcons ? true
                                                            : i == 0;
      if (wanted && icon.Images().Count() > 0) {
        work.Chosen.push_back(i);
        pixels += conversionWork(icon);
      }
    }
    // Enough conversion over enough icons is left to the caller, who
    // spreads it over helpers icon by icon and writes each icon's files as
    // they come; the rest is done here, beside the other files' work.
    if (pixels < kWorthHelpers || work.Chosen.size() < kIconsToSpread) {
      for (int i : work.Chosen)
        work.Outputs.push_back(convertIcon(file, *set.Objects(i), i));
      work.Converted = true;
    }
    return work;
  }

  void finishFile(const std::string &file, bool inWalk, FileWork &work) {
    const std::optional<int> loaded =
        TakeLoad(work.Load, file, o_.In.KeepGoing, [this](const std::string &text) {
          target_.Tell([text] { Console::Get().Error(text); });
        });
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
    const TIconList &set = work.Ws->WorkSet().Icons();
    const auto putIcon = [&](std::size_t k, std::vector<Output> &outputs) {
      ++totals_.Icons;
      for (Output &out : outputs) {
        if (out.Error)
          std::rethrow_exception(out.Error);
        if (!out.Warning.empty()) {
          target_.Tell(
              [file, warning = std::move(out.Warning)] { Console::Get().Warn(file, warning); });
          continue;
        }
        out.Fields.Index += setBase_;
        put(out, *set.Objects(work.Chosen[k]));
      }
    };
    // An error that names no file is about this one.
    ForFile(file, [&] {
      if (work.Converted) {
        for (std::size_t k = 0; k < work.Chosen.size(); ++k)
          putIcon(k, work.Outputs[k]);
        return;
      }
      RunInOrder<std::vector<Output>>(
          work.Chosen.size(), BatchHelpers(work.Chosen.size()),
          [&](std::size_t k) {
            return convertIcon(file, *set.Objects(work.Chosen[k]), work.Chosen[k]);
          },
          [&](std::size_t k, std::vector<Output> outputs) { putIcon(k, outputs); });
    });
    setBase_ += count;
    // Dropped once the helpers are gone: unmapping a file while they run
    // stops every processor they run on, a millisecond for a large module
    // here in the caller's turn. A long run holds a bounded number.
    if (held_.size() == kHeldFiles)
      held_.erase(held_.begin());
    held_.push_back(std::move(work.Ws));
  }
  static constexpr std::size_t kHeldFiles = 64;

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
  // About 2 ms of converting on one thread (thirty bitmaps of 32 pixels
  // made PNG: encoding at the standard level costs some 70 ns a pixel),
  // several times what starting the helpers costs.
  static constexpr std::uint64_t kWorthHelpers = 32 * 1024;

  // Touches nothing but the icon: runs on any thread.
  std::vector<Output> convertIcon(const std::string &file, const TAdvancedIcon &icon,
                                  int inFile) const {
    NameFields fields;
    fields.File = FileField(file);
    fields.Index = inFile; // the set's index once the files before are counted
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

  void put(Output &out, const TAdvancedIcon &icon) {
    const NameFields &fields = out.Fields;
    std::string wanted = FillTemplate(templ_, fields);
    if (!o_.Theme.empty())
      wanted = "hicolor/" + std::to_string(out.Side) + "x" + std::to_string(out.Side) + "/apps/" +
               wanted;
    const ExportTarget::Place place = target_.Take(wanted);
    const std::string path = target_.Shown(place);
    written_.push_back(
        {path, icon.Source(), fields.Index, fields.Width, fields.Height, fields.Depth});
    // Told once the file is in place.
    ForFile(path, [&] {
      target_.Put(place, std::move(out.Bytes), [this, path] {
        if (!o_.Json && !target_.Stdout() && !Console::Get().Quiet())
          std::cout << PlainText(path) << "\n";
      });
    });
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

  // The last kHeldFiles files whose icons are written; first, so they are
  // dropped after the helpers that write them.
  std::vector<std::unique_ptr<TWorkspace>> held_;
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
