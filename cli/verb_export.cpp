#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>

#include "cli/cli.h"
#include "cli/json.h"
#include "iconmodel/hiresicon.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"
#include "imaging/scaler.h"
#include "io/mappedfile.h"
#include "io/orderedwork.h"
#include "io/savefile.h"
#include "library/filenames.h"
#include "modules/filekind.h"

namespace tn::cli {

namespace {

namespace fs = std::filesystem;

struct Options {
  Inputs In;
  std::string Out = ".";
  std::string Size = "largest";
  std::string Format = "png";
  std::string Colour;
  std::string Id;
  std::string Name;
  bool Recursive = false;
  bool Json = false;
};

// --- which images -----------------------------------------------------------

enum class SizeMode { Largest, All, Exact };

struct SizeChoice {
  SizeMode Mode = SizeMode::Largest;
  int Side = 0;
};

SizeChoice parseSize(const std::string &text) {
  if (text == "largest")
    return {SizeMode::Largest, 0};
  if (text == "all")
    return {SizeMode::All, 0};
  const int side = ParseIndex(text, "--size");
  if (side < 1 || side > kMaxIconSide)
    throw UsageError("--size must be 1 to " + std::to_string(kMaxIconSide) +
                     ", largest or all: " + text);
  return {SizeMode::Exact, side};
}

// One image to write: the image of the icon and, when it is to be scaled,
// the side its larger side becomes.
struct Pick {
  std::uint16_t Index = 0;
  int ScaleTo = 0;
};

// largest: the largest image (by area, then depth, then the later); N: the
// image of that side, deepest first, else the smallest larger one, shrunk,
// else the largest, grown; all: every image.
std::vector<Pick> pickImages(const TAdvancedIcon &icon, const SizeChoice &size) {
  const TIconImageList &images = icon.Images();
  std::vector<Pick> picks;
  if (images.Count() == 0)
    return picks;
  if (size.Mode == SizeMode::All) {
    for (std::uint16_t k = 0; k < images.Count(); ++k)
      picks.push_back({k, 0});
    return picks;
  }
  // The largest is the best image for a side none reaches.
  const int side = size.Mode == SizeMode::Exact ? size.Side : std::numeric_limits<int>::max();
  const std::uint16_t k = ImagesForSide(images, side, true)[0];
  const bool scale = size.Mode == SizeMode::Exact && LongSide(*images.Get(k)) != side;
  picks.push_back({k, scale ? side : 0});
  return picks;
}

// The image with its larger side made side, through the smooth scaler: a
// PNG image, so every output format takes it as it takes any other.
std::unique_ptr<TIconImage> scaledImage(const TIconImage &image, int side) {
  auto scaled = MakeImageFromPng(EncodePng(ScaleToSide(ImageToRgba(image), side)));
  if (!scaled)
    throw EInvalidGraphic("Icon image is not valid");
  return scaled;
}

// --- names --------------------------------------------------------------------

// What a --name template is filled with for one file written.
struct NameFields {
  std::string File;
  int Index = 0;
  std::string Id;
  int Width = 0, Height = 0, Depth = 0;
};

std::string fillTemplate(const std::string &templ, const NameFields &f) {
  std::string out;
  for (std::size_t i = 0; i < templ.size();) {
    if (templ[i] != '{') {
      out += templ[i++];
      continue;
    }
    const auto close = templ.find('}', i);
    if (close == std::string::npos)
      throw UsageError("--name has a { without }: " + templ);
    const std::string key = templ.substr(i + 1, close - i - 1);
    if (key == "file")
      out += f.File;
    else if (key == "index")
      out += std::to_string(f.Index);
    else if (key == "id")
      out += f.Id;
    else if (key == "width")
      out += std::to_string(f.Width);
    else if (key == "height")
      out += std::to_string(f.Height);
    else if (key == "depth")
      out += std::to_string(f.Depth);
    else
      throw UsageError("--name knows {file}, {index}, {id}, {width}, {height} and {depth}, not {" +
                       key + "}");
    i = close + 1;
  }
  return out;
}

// The source's base name without folder and extension, as {file} gives it.
std::string fileField(const std::string &file) {
  if (file == "-")
    return "stdin";
  std::string base = fs::path(file).filename().string();
  if (const auto dot = base.rfind('.'); dot != std::string::npos && dot != 0)
    base.erase(dot);
  return base;
}

// --- where the files go ----------------------------------------------------------

struct Written {
  std::string Path;
  TIconSource Source; // the icon's file and resource
  int Index;
  int Width, Height, Depth;
};

// A folder, or standard output, which takes exactly one file. Into a
// folder the files go as save-icons saves them: names cleaned and kept apart
// alike, nothing written through a link, the folder flushed at the end. A
// name that comes again (two images of one size and depth) gets a file of
// its own too: every file of the run stays.
class Target final {
public:
  Target(std::string dir, const char *ext) : dir_(std::move(dir)), ext_(ext) {}
  bool Stdout() const { return dir_ == "-"; }
  // The file a wanted name becomes, and the path it is shown by.
  std::string Take(const std::string &wanted) {
    if (Stdout())
      return "-";
    open();
    return names_->TakeUnique(wanted);
  }
  std::string Shown(const std::string &name) const {
    return Stdout() ? "-" : folder_->Path() + name;
  }
  void Put(const std::string &name, std::span<const std::uint8_t> bytes) {
    if (Stdout()) {
      if (++count_ == 1)
        first_.assign(bytes.begin(), bytes.end());
      return;
    }
    auto file = std::make_unique<TSaveFile>(*folder_, name);
    file->Write(bytes);
    file->Flush();
    folder_->Commit(std::move(file));
  }
  // Standard output is written once the run shows that one file results.
  void Finish() {
    if (folder_)
      folder_->Sync();
    if (!Stdout())
      return;
    if (count_ != 1)
      throw FileError("-", "standard output takes exactly one file, and " + std::to_string(count_) +
                               " resulted");
    WriteOutput("-", first_);
  }

private:
  // The folder is made when the first file goes into it.
  void open() {
    if (folder_)
      return;
    EnsureFolder(dir_);
    folder_ = std::make_unique<TSaveFolder>(dir_);
    names_ = std::make_unique<TFolderNames>(ext_, folder_->NameMax());
  }

  std::string dir_;
  std::string ext_;
  std::unique_ptr<TSaveFolder> folder_;
  std::unique_ptr<TFolderNames> names_;
  std::size_t count_ = 0;
  std::vector<std::uint8_t> first_;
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
      : o_(o), size_(parseSize(o.Size)), format_(parseFormat(o.Format)),
        target_(o.Out, FormatExtension(format_)),
        colour_(o.Colour.empty() ? kButtonFace : ParseColour(o.Colour)) {
    if (format_ == ImageFormat::Ico && o.Size != "largest")
      throw UsageError("--format ico writes whole icons; --size does not apply");
    if (target_.Stdout() && o.Json)
      throw UsageError("-o - writes the file to standard output; --json cannot share it");
    templ_ = o.Name.empty() ? (size_.Mode == SizeMode::All && format_ != ImageFormat::Ico
                                   ? "{file}_{id}_{width}x{height}_{depth}"
                                   : "{file}_{id}")
                            : o.Name;
    fillTemplate(templ_, {}); // a wrong template is told before anything is read
  }

  int Run() {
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
      for (std::string &file : walk(path))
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
    // An ID that names nothing is most likely mistyped: say so rather than
    // report an empty run as done.
    if (!o_.Id.empty() && totals_.Icons == 0 && totals_.Files > 0)
      throw RunError(totals_.Files == 1 ? "no icon of the file has the resource ID " + o_.Id
                                        : "no icon of the files has the resource ID " + o_.Id);
    target_.Finish();
    report();
    return 0;
  }

private:
  // Every regular file under dir, in name order; links to folders are not
  // followed, so the walk ends.
  static std::vector<std::string> walk(const std::string &dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(dir, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      std::error_code sec;
      if (it->is_regular_file(sec))
        files.push_back(it->path().string());
    }
    if (ec)
      Console::Get().Warn(dir, "cannot read the folder: " + ec.message());
    std::sort(files.begin(), files.end());
    return files;
  }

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
    const std::optional<int> loaded = LoadInput(ws, file, o_.In.KeepGoing, inWalk);
    if (!loaded) {
      ++totals_.Failed;
      return;
    }
    const int count = *loaded;
    if (count == 0) {
      ++totals_.WithoutIcons;
      return;
    }
    ++totals_.Files;
    const TIconList &set = ws.WorkSet().Icons();
    std::vector<int> chosen; // icons to export, in set order
    std::uint64_t work = 0;  // pixels to convert
    for (int i = 0; i < count; ++i) {
      const TAdvancedIcon &icon = *set.Objects(i);
      // Icons without images write nothing, as save-icons skips them.
      if ((o_.Id.empty() || MatchesId(icon, o_.Id)) && icon.Images().Count() > 0) {
        chosen.push_back(i);
        work += conversionWork(icon);
      }
    }
    // Enough conversion is done on helper threads, icon by icon; what comes
    // of it is named, written and told in set order, as one thread would.
    // Less is quicker done here than threads are started.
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
              put(out.Fields, *set.Objects(chosen[k]), out.Bytes);
          }
        });
    setBase_ += count;
  }

  // What one icon gives, in order: a file's bytes and the fields that name
  // it, an image that cannot be drawn (which does not stop the others), or
  // the error that ends the run there.
  struct Output {
    NameFields Fields;
    std::vector<std::uint8_t> Bytes;
    std::string Warning;
    std::exception_ptr Error;
  };

  // Pixels decoded and encoded again for the icon: none for a PNG image
  // written as it is stored, or for the whole icon as an .ico file.
  std::uint64_t conversionWork(const TAdvancedIcon &icon) const {
    if (format_ == ImageFormat::Ico)
      return 0;
    std::uint64_t pixels = 0;
    for (const Pick &pick : pickImages(icon, size_)) {
      const TIconImage &image = *icon.Images().Get(pick.Index);
      if (format_ != ImageFormat::Png || pick.ScaleTo != 0 || image.Format() != TImageFormat::Png)
        pixels +=
            static_cast<std::uint64_t>(image.ShownWidth()) *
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
    fields.File = fileField(file);
    fields.Index = setBase_ + inFile;
    fields.Id = icon.Source().Resource ? ResourceText(icon.Source()) : std::to_string(inFile);
    std::vector<Output> outputs;
    if (format_ == ImageFormat::Ico) {
      const TIconImage &largest = *icon.Images().Get(pickImages(icon, {})[0].Index);
      fields.Width = largest.ShownWidth();
      fields.Height = largest.ShownHeight();
      fields.Depth = largest.ShownBitCount();
      TMemoryStream stream;
      icon.SaveToStream(stream);
      outputs.push_back({fields, stream.TakeBytes(), {}, {}});
      return outputs;
    }
    for (const Pick &pick : pickImages(icon, size_)) {
      const TIconImage *image = icon.Images().Get(pick.Index);
      try {
        std::unique_ptr<TIconImage> scaled;
        if (pick.ScaleTo != 0) {
          scaled = scaledImage(*image, pick.ScaleTo);
          image = scaled.get();
        }
        fields.Width = image->ShownWidth();
        fields.Height = image->ShownHeight();
        fields.Depth = image->ShownBitCount();
        outputs.push_back({fields, EncodeImage(*image, format_, colour_), {}, {}});
      } catch (const EInvalidGraphic &e) {
        outputs.push_back(
            {fields,
             {},
             "icon " + fields.Id + ", image " + std::to_string(pick.Index) + ": " + e.what(),
             {}});
      } catch (...) {
        outputs.push_back({fields, {}, {}, std::current_exception()});
        break;
      }
    }
    return outputs;
  }

  void put(const NameFields &fields, const TAdvancedIcon &icon,
           const std::vector<std::uint8_t> &bytes) {
    const std::string name = target_.Take(fillTemplate(templ_, fields));
    target_.Put(name, bytes);
    const std::string path = target_.Shown(name);
    written_.push_back(
        {path, icon.Source(), fields.Index, fields.Width, fields.Height, fields.Depth});
    if (!o_.Json && !target_.Stdout())
      std::cout << PlainText(path) << "\n";
  }

  void report() {
    auto count = [](std::size_t n, const char *what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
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
  Target target_;
  std::uint32_t colour_;
  std::string templ_;
  Totals totals_;
  int setBase_ = 0;
  std::vector<Written> written_;
};

std::function<int()> setup(CLI::App &command) {
  auto o = std::make_shared<Options>();
  command
      .add_option("-o,--output", o->Out,
                  "Folder for the files, made when missing (default .); "
                  "- writes the one file that results to standard output")
      ->type_name("DIR");
  command
      .add_option("--size", o->Size,
                  "largest (default): each icon's largest image (by area, then depth, then the "
                  "later); N: the image N pixels on its longer side (deepest first), else the "
                  "smallest larger one scaled down smoothly, else the largest scaled up; all: "
                  "every image")
      ->type_name("N|largest|all");
  command
      .add_option("--format", o->Format,
                  "png (default), bmp (transparent pixels and one extra row in --colour), or "
                  "ico (the whole icon, as save-icons writes it)")
      ->type_name("png|ico|bmp");
  AddColourOption(command, o->Colour);
  command.add_option("--id", o->Id, "Only icons whose resource is ID (a number or a name)")
      ->type_name("ID");
  command
      .add_option(
          "--name", o->Name,
          "File names from {file} (the source's base name), {index} (set index), {id} "
          "(resource id or name; an .ico file's icon position), {width}, {height}, "
          "{depth}; default {file}_{id}, with --size all {file}_{id}_{width}x{height}_{depth}")
      ->type_name("TEMPLATE");
  command.add_flag("-r,--recursive", o->Recursive,
                   "Read every icon file and module under the folders given");
  command.add_flag("--json", o->Json, "List the files written as JSON");
  AddInPlaceOption(command);
  AddKeepGoing(command, o->In);
  command.add_option("PATH", o->In.Files, "Files, or folders with -r")->required()->type_name("");
  return [o] { return Exporter(*o).Run(); };
}

const VerbRegistrar reg({"export",
                         "Images of icons as PNG, BMP or ICO files, by size, over folders",
                         "Writes images of every icon of the files (and, with -r, of every icon "
                         "file and module under the folders) into DIR: by default each icon's "
                         "largest image as PNG. One line per file written, then a summary.",
                         setup});

} // namespace
} // namespace tn::cli
