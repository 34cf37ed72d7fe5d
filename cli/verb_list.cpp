#include <unistd.h>

#include <CLI/CLI.hpp>

#include <charconv>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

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

// Appends each piece: whole numbers in decimal, characters and text as
// they are; a module's lines are thousands, so no stream or printf.
template <typename... Pieces> void append(std::string &out, const Pieces &...pieces) {
  const auto one = [&out](const auto &piece) {
    using Piece = std::decay_t<decltype(piece)>;
    if constexpr (std::is_integral_v<Piece> && !std::is_same_v<Piece, char>) {
      char digits[24];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, piece).ptr);
    } else {
      out += piece;
    }
  };
  (one(pieces), ...);
}

// A file's name as the lines give it, escaped once for all its icons.
struct PlainFile {
  std::string Name;
  std::string Text;
};

void plainIcon(std::string &out, int index, const TIconNodeData &row, const TAdvancedIcon &icon,
               PlainFile &file) {
  const TIconSource &source = icon.Source();
  if (file.Text.empty() || file.Name != source.File)
    file = {source.File, PlainText(source.File)};
  append(out, index, '\t', PlainText(row.Name), '\t', row.ImageCount, '\t', row.Size, '\t',
         row.ImageIndex, '\t', file.Text, '\t', PlainResource(source), '\t', PlainLanguage(source),
         '\n');
  // Each image's header is looked at once.
  const TIconImageList &images = icon.Images();
  for (std::uint16_t k = 0; k < images.Count(); ++k) {
    const TIconImage &im = *images.Get(k);
    const TIconImage::TShown shown = im.Shown();
    append(out, '\t', shown.Width, " x ", shown.Height, " - ", shown.BitCount, "bit\t",
           im.BytesInRes, '\n');
  }
}

void jsonIcon(JsonWriter &json, int index, const TIconNodeData &row, const TAdvancedIcon &icon) {
  const TIconSource &source = icon.Source();
  json.Open('{');
  json.Key("name");
  json.Text(row.Name);
  json.Key("imageCount");
  json.Number(row.ImageCount);
  json.Key("size");
  json.Number(row.Size);
  json.Key("imageIndex");
  json.Number(row.ImageIndex);
  json.Key("index");
  json.Number(index);
  json.Key("file");
  json.Text(source.File);
  json.Key("resource");
  json.Value(ResourceJson(source));
  json.Key("images");
  json.Open('[');
  const TIconImageList &images = icon.Images();
  for (std::uint16_t k = 0; k < images.Count(); ++k) {
    const TIconImage &im = *images.Get(k);
    const auto header = im.Header(); // looked at once for the three
    const std::pair<const char *, std::int64_t> fields[] = {
        {"width", im.Width},
        {"height", im.Height},
        {"colorCount", im.ColorCount},
        {"planes", im.Planes},
        {"bitCount", im.BitCount},
        {"bytesInRes", im.BytesInRes},
        {"pixelWidth", header ? header->Width : 0},
        {"pixelHeight", header ? header->Height : 0},
        {"bitDepth", header ? header->BitDepth : 0}};
    json.Open('{');
    for (const auto &[key, value] : fields) {
      json.Key(key);
      json.Number(value);
    }
    json.Key("format");
    if (const char *format = formatName(im))
      json.Text(format);
    else
      json.Null();
    json.Close('}');
  }
  json.Close(']');
  json.Close('}');
}

void run(const Options &o) {
  TWorkspace ws;
  LoadInputs(ws, o.In);
  const TIconList &set = ws.WorkSet().Icons();
  // Written as it goes: a listing reads headers only and builds no tree.
  // Room for about all of it, so the text is not moved while it grows.
  std::size_t images = 0;
  for (int i = 0; i < set.Count(); ++i)
    images += set.Objects(i)->Images().Count();
  std::string out;
  out.reserve((o.Json ? 192 : 32) * images + 256 * static_cast<std::size_t>(set.Count()));
  JsonWriter json(out);
  // Names for the columns, for a person reading; a program reading the
  // lines through a pipe gets the lines alone.
  if (!o.Json && set.Count() > 0 && ::isatty(STDOUT_FILENO))
    out += "index\tname\timages\tbytes\tshown\tfile\tresource\tlanguage\n";
  if (o.Json) {
    json.Open('{');
    json.Key("icons");
    json.Open('[');
  }
  PlainFile file;
  for (int i = 0; i < set.Count(); ++i) {
    const TIconNodeData row = ws.SummaryRow(i);
    if (o.Json)
      jsonIcon(json, i, row, *set.Objects(i));
    else
      plainIcon(out, i, row, *set.Objects(i), file);
  }
  if (o.Json) {
    json.Close(']');
    json.Close('}');
    out += '\n';
  }
  // Headers were read from the files' mappings: none may have shrunk since.
  CheckMappedFilesUnchanged();
  WriteOutput("-", std::span(reinterpret_cast<const std::uint8_t *>(out.data()), out.size()));
  EndRun();
}

VerbRun setup(CLI::App &command) {
  auto o = std::make_shared<Options>();
  command.add_flag("--json", o->Json, "Print the same as one JSON object");
  AddInputs(command, o->In);
  return [o] { run(*o); };
}

const VerbRegistrar reg(
    {"list", "The icons and images of the set, with their files and resources",
     "Lists the icons of the set, one line each: index, name, image count, total size in bytes, "
     "representative image, the file it came from, its resource (number, \"name\", or - for an "
     ".ico file) and the resource's language (- where there is none); under it one line per "
     "image: \"W x H - Nbit\" as the window shows it, and its byte size. Control characters in "
     "names are escaped as in JSON. On a terminal a header line names the columns first. --json "
     "gives the directory fields of each image as stored "
     "(width, height, colorCount, planes, bitCount, bytesInRes) and what the image itself "
     "states (pixelWidth, pixelHeight, bitDepth, format).",
     setup});

} // namespace
} // namespace tn::cli
