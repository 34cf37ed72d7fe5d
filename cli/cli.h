#pragma once
// The command-line companion's verbs and what they share. Each verb file
// registers itself, so verbs can be added without touching the dispatcher.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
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

// A failure whose text is complete as it stands (it names its file where
// there is one): printed after "tessellon-cli: ", exit status 1.
class RunError final : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// "FILE: message", the form of every message about one file.
RunError FileError(const std::string &file, const std::string &message);

struct Verb {
  const char *name;
  const char *summary; // one line, for the list of verbs
  const char *help;    // one paragraph, for the verb's own help
  // Declares the verb's arguments on its command and returns what runs it
  // once the command line is parsed.
  std::function<int()> (*setup)(CLI::App &command);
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
  // "tessellon-cli: text"; the run then ends with status 1.
  void Error(const std::string &text);
  // A line for a person (a summary): on stderr, after the progress line.
  void Note(const std::string &text);
  // One line on a terminal, replaced in place by the next; nothing when
  // stderr is no terminal.
  void Progress(const std::string &text);
  // Ends the progress line: replaced by finalText on a line of its own, or
  // cleared when finalText is empty.
  void EndProgress(const std::string &finalText = {});
  // 0, or 1 once anything failed.
  int Status() const { return status_; }

private:
  Console();
  void clearLine();
  bool terminal_ = false;
  std::size_t shown_ = 0; // widest text on the progress line since it began
  int status_ = 0;
};

// --- input -------------------------------------------------------------------

// --keep-going and the input files of a verb.
struct Inputs {
  std::vector<std::string> Files;
  bool KeepGoing = false;
};
void AddKeepGoing(CLI::App &command, Inputs &inputs);
// --keep-going and FILE..., after the verb's own arguments.
void AddInputs(CLI::App &command, Inputs &inputs);
// The verb's arguments as one list, for verbs whose first arguments depend
// on the options (help says which).
void AddArgs(CLI::App &command, std::vector<std::string> &args, const std::string &help);
// --id, the resource that picks an icon instead of its set index.
void AddIdOption(CLI::App &command, std::string &id, const std::string &instead);
// --colour #RRGGBB of the bitmap format.
void AddColourOption(CLI::App &command, std::string &colour);

// Loads one file ("-": standard input) into ws as "Add library or icon..."
// does and returns how many icons it added. A file that yields none is
// reported as "no icons found" unless quiet. A read error stops the run
// (RunError), or with keepGoing is printed and gives nothing.
std::optional<int> LoadInput(TWorkspace &ws, const std::string &file, bool keepGoing,
                             bool quiet = false);
// Every file in order, with progress over many.
void LoadInputs(TWorkspace &ws, const Inputs &inputs);
// The bytes of a PNG file, or of standard input for "-": a file that does
// not start as PNG, or is larger than any icon image, is refused before
// the rest is read.
std::vector<std::uint8_t> ReadPngInput(const std::string &file);

// --- output ------------------------------------------------------------------

// Writes bytes to the file through a temporary and a rename, or to standard
// output for "-".
void WriteOutput(const std::string &name, std::span<const std::uint8_t> bytes);
// Creates the folder and its parents when missing.
void EnsureFolder(const std::string &dir);
// --in-place: a file that cannot be replaced safely is written in place
// rather than refused.
void AddInPlaceOption(CLI::App &command);
// The extension from the last full stop of the name's last component, in
// lower case; empty when there is none.
std::string LowerExtension(const std::string &name);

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
// pixels and one extra row, or a one-image .ico.
std::vector<std::uint8_t> EncodeImage(const TIconImage &image, ImageFormat format,
                                      std::uint32_t colour);

// --- choosing icons and images -------------------------------------------------

// Icon index of the set, or an error naming how many icons it holds.
const TAdvancedIcon &IconAt(const TWorkspace &ws, int index);
// Image imageIndex of an icon, or an error naming how many it holds.
const TIconImage &ImageAt(const TAdvancedIcon &icon, const std::string &what, int imageIndex);
int ParseIndex(const std::string &text, const char *what);
// Whether the icon's resource is id: a number matches a numbered resource,
// anything else a named one, ignoring ASCII case.
bool MatchesId(const TAdvancedIcon &icon, const std::string &id);
// The set index of the first icon whose resource is id; an error when none is.
int IconIndexById(const TWorkspace &ws, const std::string &id);
// The resource as text: the number, or the name; empty for none.
std::string ResourceText(const TIconSource &source);
// The larger of the image's sides as shown.
int LongSide(const TIconImage &image);
// The images, best for a picture whose larger side is side first: those that
// reach side, the smallest first and the deeper of one size first; then the
// smaller ones, the largest (by area, then depth) first. Images alike in all
// that keep their order, or with laterFirst the reverse. Where no image
// reaches side, the largest comes first.
std::vector<std::uint16_t> ImagesForSide(const TIconImageList &images, int side, bool laterFirst);

// --- text ------------------------------------------------------------------------

// Names and paths as printed: ill-formed UTF-8 replaced by U+FFFD, and in
// plain output control characters escaped as JSON escapes them.
std::string PlainText(const std::string &text);
// Appends well-formed UTF-8 text with control characters escaped as JSON
// escapes them; for JSON also the quote and the backslash, for plain text
// DEL as well.
void AppendEscaped(std::string &out, std::string_view text, bool json);

} // namespace tn::cli
