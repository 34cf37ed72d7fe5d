#pragma once
// The command-line companion's verbs and what they share. Each verb file
// registers itself, so verbs can be added without touching the dispatcher.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/workspace.h"

namespace CLI {
class App;
}

namespace tn::cli {

constexpr const char *kProgram = "tessellon-cli";

// A wrong command line found after parsing: exit status 2.
class UsageError final : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A failure whose text is complete as it stands, "FILE: message": printed
// after "tessellon-cli: ", exit status 1.
class RunError final : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// "FILE: message", the form of every message about one file (a message that
// starts with "FILE: " already stays as it is).
RunError FileError(const std::string &file, const std::string &message);
// The message of any error as the CLI prints it: "FILE: message", naming
// the file the error names itself (a load error, a file that cannot be
// opened or created, whose text then names it only in front: "X: Cannot
// open file: No such file or directory."), else file; the platform's texts
// with a full stop, as the window's error box shows them.
std::string ErrorText(const std::exception &error, const std::string &file);
// Runs step; an error that names no file yet comes out as a RunError about
// file.
template <typename Step> decltype(auto) ForFile(const std::string &file, Step &&step);

// What runs a verb once its command line is parsed. Its outcome travels by
// one channel: the Console's status, which every error raised or printed
// sets (exit status 1).
using VerbRun = std::function<void()>;

struct Verb {
  const char *name;
  const char *summary; // one line, for the list of verbs
  const char *help;    // one paragraph, for the verb's own help
  // Declares the verb's arguments on its command and returns what runs it.
  VerbRun (*setup)(CLI::App &command);
};

struct VerbRegistrar {
  explicit VerbRegistrar(const Verb &verb);
};

// --- messages and progress on stderr ----------------------------------------

class Console {
public:
  static Console &Get();
  // "tessellon-cli: FILE: message"; the run then ends with status 1.
  void Warn(const std::string &file, const std::string &message);
  // "tessellon-cli: text" (a RunError's); the run then ends with status 1.
  void Error(const std::string &text);
  // "tessellon-cli: FILE: message" about something that does not fail the
  // run (a file without icons among others); nothing when quiet.
  void Remark(const std::string &file, const std::string &message);
  // A line for a person (a summary): on stderr, after the progress line;
  // nothing when quiet.
  void Note(const std::string &text);
  // --quiet: errors only.
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  bool Quiet() const { return quiet_; }
  // Whether stderr is a terminal, which progress and summaries are for.
  bool Terminal() const { return terminal_; }
  // One line on a terminal, replaced in place by the next; nothing when
  // stderr is no terminal.
  void Progress(const std::string &text);
  // Ends the progress line: replaced by finalText on a line of its own, or
  // cleared when finalText is empty.
  void EndProgress(const std::string &finalText = {});
  // The exit status of the run: 0, or 1 once anything failed.
  int Status() const { return status_; }

private:
  Console();
  void clearLine();
  void line(const std::string &text);
  bool terminal_ = false;
  bool quiet_ = false;
  std::size_t shown_ = 0; // widest text on the progress line since it began
  int status_ = 0;
};

// Ends a run whose work is done, its output written and checked: the
// process leaves with the run's status at once, without taking down the
// set, its files' mappings and the heap piece by piece (the kernel drops
// them whole). Only where nothing is left to write, remove or wait for.
[[noreturn]] void EndRun();

// --- input -------------------------------------------------------------------

// The input files of a verb, and how to take those that fail or hold no
// icons.
struct Inputs {
  std::vector<std::string> Files;
  bool KeepGoing = false;
  bool Strict = false;
};
// --keep-going, --strict and --quiet.
void AddKeepGoing(CLI::App &command, Inputs &inputs);
// --quiet alone, for verbs that read no icon files.
void AddQuiet(CLI::App &command);
// AddKeepGoing's options and FILE..., after the verb's own arguments.
void AddInputs(CLI::App &command, Inputs &inputs);
// The files as a message names them: one by its name, a few by theirs,
// many by the first two and how many more.
std::string FilesName(const std::vector<std::string> &files);
// The verb's arguments as one list, for verbs whose first arguments depend
// on the options (help says which).
void AddArgs(CLI::App &command, std::vector<std::string> &args, const std::string &help);
// --id, the resource that picks an icon instead of its set index.
void AddIdOption(CLI::App &command, std::string &id, const std::string &instead);
// --colour #RRGGBB of the bitmap format.
void AddColourOption(CLI::App &command, std::string &colour);

// Loads one file ("-": standard input) into ws as "Add library or icon..."
// does and returns how many icons it added. A read error stops the run
// (RunError), or with keepGoing is printed and gives nothing.
std::optional<int> LoadInput(TWorkspace &ws, const std::string &file, bool keepGoing);
// LoadInput in two steps, for loads on helper threads told in order: the
// load, which prints nothing and may run on any thread (each with a
// workspace of its own), and what LoadInput makes of it, on the caller's
// thread; tell prints the error that keepGoing goes on past.
struct LoadOutcome {
  int Added = 0;
  std::exception_ptr Error;
};
LoadOutcome LoadQuietly(TWorkspace &ws, const std::string &file);
std::optional<int> TakeLoad(const LoadOutcome &load, const std::string &file, bool keepGoing,
                            const std::function<void(const std::string &)> &tell);
// Files that gave no icons, each "no icons found": an error when strict or
// when no file of the run gave any (a lone file without icons), else a
// remark, so a glob over many files still succeeds.
void ReportWithoutIcons(const std::vector<std::string> &files, bool anyIcons, bool strict,
                        const char *message = "no icons found");
// Every file in order, with progress over many; files without icons are
// reported as ReportWithoutIcons does. added(first, count) runs once a
// file's icons have joined the set, before the next file's do.
void LoadInputs(TWorkspace &ws, const Inputs &inputs,
                const std::function<void(int first, int count)> &added = {});
// The files to read, in order, each with whether a walk found it: those
// named, and in their place every regular file under each folder named (in
// name order, links to folders not followed, a folder that cannot be read
// warned of). A folder without recursive is an error.
std::vector<std::pair<std::string, bool>> FilesToRead(const std::vector<std::string> &paths,
                                                      bool recursive);
// Standard input, read whole at its first use and held as the file "-".
const std::shared_ptr<const TMappedFile> &StdinFile();
// The bytes of a file, or of standard input for "-".
std::vector<std::uint8_t> ReadInput(const std::string &file);
// The bytes of a PNG file, or of standard input for "-": a file that does
// not start as PNG, or is larger than any icon image, is refused before
// the rest is read.
std::vector<std::uint8_t> ReadPngInput(const std::string &file);

// --- output ------------------------------------------------------------------

// Writes bytes to the file through a temporary and a rename, or to standard
// output for "-".
void WriteOutput(const std::string &name, std::span<const std::uint8_t> bytes);
// Writes a thumbnail into the file named itself (the desktop's thumbnail
// service made it and reads it back through the descriptor it holds), or
// to standard output for "-".
void WriteThumbnail(const std::string &name, std::span<const std::uint8_t> bytes);
// Creates the folder and its parents when missing.
void EnsureFolder(const std::string &dir);
// --in-place: a file that cannot be replaced safely is written in place
// rather than refused.
void AddInPlaceOption(CLI::App &command);
// The extension from the last full stop of the name's last component, in
// lower case; empty when there is none.
std::string LowerExtension(const std::string &name);
// Refuses an OUT named .png or .bmp for a verb that writes an .ico file,
// pointing to save-image.
void RefuseImageName(const std::string &out, const char *verb);

// One image written as a file of its own.
enum class ImageFormat { Png, Bmp, Ico };
// "png", "bmp", "ico" (any case), or nothing.
std::optional<ImageFormat> ParseImageFormat(const std::string &text);
const char *FormatExtension(ImageFormat format); // ".png", ...
// #RRGGBB, the colour of a bitmap's transparent pixels and extra row.
std::uint32_t ParseColour(const std::string &text);
// The system's button-face colour, the colour dialog's usual start.
constexpr std::uint32_t kButtonFace = 0xF0F0F0;
// The file's bytes: a PNG image as held (an image of another kind
// converted, with its transparency), a bitmap with colour for transparent
// pixels and one extra row, or a one-image .ico. "Icon image is not valid"
// for an image that does not decode, a PNG image with a damaged chunk too.
std::vector<std::uint8_t> EncodeImage(const TIconImage &image, ImageFormat format,
                                      std::uint32_t colour);

// --- choosing icons and images -------------------------------------------------

// Icon index of the set, or an error about the files naming how many icons
// it holds.
const TAdvancedIcon &IconAt(const TWorkspace &ws, const Inputs &inputs, int index);
// Image imageIndex of an icon, or an error about its file naming how many
// it holds.
const TIconImage &ImageAt(const TAdvancedIcon &icon, const std::string &what, int imageIndex);
int ParseIndex(const std::string &text, const char *what);
// A resource number as written: decimal digits of a 16-bit value.
std::optional<std::uint16_t> ResourceNumber(const std::string &text);
// Whether the icon's resource is id: a number matches a numbered resource,
// anything else a named one, ignoring ASCII case.
bool MatchesId(const TAdvancedIcon &icon, const std::string &id);
// The set index of the first icon whose resource is id; an error about the
// files when none is.
int IconIndexById(const TWorkspace &ws, const Inputs &inputs, const std::string &id);
// The resource as text: the number, or the name; empty for none.
std::string ResourceText(const TIconSource &source);
// The resource in a plain line: its number, its name in double quotes, or
// "-" for none; the language, or "-".
std::string PlainResource(const TIconSource &source);
std::string PlainLanguage(const TIconSource &source);
// The larger of the image's sides as shown.
int LongSide(const TIconImage &image);
// The images, best for a picture whose larger side is side first: those that
// reach side, the smallest first and the deeper of one size first; then the
// smaller ones, the largest (by area, then depth) first. Images alike in all
// that keep their order: the first of equals wins, as Windows chooses. Where
// no image reaches side, the largest comes first.
std::vector<std::uint16_t> ImagesForSide(const TIconImageList &images, int side);

// export's --size: largest (each icon's largest image), all (every image),
// one side or a list of them ("16,32,48"); or, for an icon theme, each
// size of the theme's standard set the icon has.
enum class SizeMode { Largest, All, Sides, Theme };
struct SizeChoice {
  SizeMode Mode = SizeMode::Largest;
  std::vector<int> Sides; // for Sides, in the order given, each once
};
// "largest", "all", or sides separated by commas.
SizeChoice ParseSize(const std::string &text);
// The sizes of the hicolor icon theme that launchers look in, and that
// SizeMode::Theme writes where the icon has them.
inline constexpr int kThemeSides[] = {16, 22, 24, 32, 48, 64, 128, 256};
// One image to write: the image of the icon; when it is to be scaled, the
// side its larger side becomes (ScaleTo); and the larger side of what is
// written (Side).
struct ImagePick {
  std::uint16_t Index = 0;
  int ScaleTo = 0;
  int Side = 0;
};
// largest: the largest image (by area, then depth, then the first); each
// side N: the image of that side, deepest first, else the smallest larger
// one, shrunk, else the largest, grown; all: every image; theme: for each
// size of kThemeSides the deepest square image of that size, or where the
// icon has none of them, the largest of those sizes its images reach (16
// when they reach none) as a side N gives it. Nothing for an icon without
// images.
std::vector<ImagePick> PickImages(const TAdvancedIcon &icon, const SizeChoice &size);
// The image with its larger side made side, through the smooth scaler: a
// PNG image, so every output format takes it as it takes any other.
std::unique_ptr<TIconImage> ScaledImage(const TIconImage &image, int side);

// --- text ------------------------------------------------------------------------

// "1 icon", "2 icons": n and the noun, with an s unless n is 1.
std::string Counted(std::size_t n, const std::string &noun);

// Names and paths as printed: ill-formed UTF-8 replaced by U+FFFD, and in
// plain output control characters escaped as JSON escapes them.
std::string PlainText(const std::string &text);
// Appends well-formed UTF-8 text with control characters escaped as JSON
// escapes them; for JSON also the quote and the backslash, for plain text
// DEL as well.
void AppendEscaped(std::string &out, std::string_view text, bool json);

template <typename Step> decltype(auto) ForFile(const std::string &file, Step &&step) {
  try {
    return step();
  } catch (const UsageError &) {
    throw;
  } catch (const RunError &) {
    throw;
  } catch (const std::exception &e) {
    throw RunError(ErrorText(e, file));
  }
}

} // namespace tn::cli
