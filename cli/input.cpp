#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/cli.h"
#include "imaging/pngcodec.h"
#include "io/scopeguard.h"
#include "io/streams.h"
#include "io/text.h"

namespace tn::cli {

namespace {

// Standard input is read once, whole, and kept: it can be named more than
// once, and every reader wants a file it can open by name.
const std::vector<std::uint8_t> &stdinBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> all;
    std::uint8_t buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        throw FileError("-", std::string("cannot read: ") + std::strerror(errno));
      if (n == 0)
        break;
      all.insert(all.end(), buffer, buffer + n);
    }
    return all;
  }();
  return bytes;
}

// Standard input as a file named "stdin" in a private folder, both removed
// as soon as the file is loaded.
class StdinFile final {
public:
  StdinFile() {
    std::string templ = (std::filesystem::temp_directory_path() / "tessellon-cli-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
      throw FileError("-", std::string("cannot make a temporary folder: ") + std::strerror(errno));
    dir_ = templ;
    path_ = dir_ + "/stdin";
    WriteFileAtomic(path_, stdinBytes());
  }
  ~StdinFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  StdinFile(const StdinFile &) = delete;
  StdinFile &operator=(const StdinFile &) = delete;
  const std::string &Path() const { return path_; }

private:
  std::string dir_;
  std::string path_;
};

// Far more than the PNG of the largest image an icon may hold takes.
constexpr std::uint64_t kMaxPngInput = 64ull << 20;
constexpr const char *kPngTooLarge = "larger than 64 MiB, more than any icon image this program "
                                     "can read";

// The text of a load error as the user sees it: naming the file as given.
std::string loadErrorText(const std::string &file, const std::string &message,
                          const std::string &loadedAs) {
  std::string text = WithFullStop(message);
  if (loadedAs != file)
    for (auto at = text.find(loadedAs); at != std::string::npos;
         at = text.find(loadedAs, at + file.size()))
      text.replace(at, loadedAs.size(), file);
  if (text.find(file) == std::string::npos)
    text = file + ": " + text;
  return text;
}

} // namespace

void AddKeepGoing(CLI::App &command, Inputs &inputs) {
  command.add_flag("--keep-going", inputs.KeepGoing,
                   "Go on past files that cannot be read (each error is printed, the exit "
                   "status is 1); without it the first such file stops the run");
}

void AddInputs(CLI::App &command, Inputs &inputs) {
  AddKeepGoing(command, inputs);
  command.add_option("FILE", inputs.Files, "Files to load, in order; - is standard input")
      ->required()
      ->type_name("");
}

void AddArgs(CLI::App &command, std::vector<std::string> &args, const std::string &help) {
  command.add_option("ARGS", args, help)->required()->type_name("");
}

void AddIdOption(CLI::App &command, std::string &id, const std::string &instead) {
  command
      .add_option("--id", id,
                  "Take the icon whose resource is ID (a number or a name; the first such icon "
                  "of the set) instead of " +
                      instead)
      ->type_name("ID");
}

void AddColourOption(CLI::App &command, std::string &colour) {
  command
      .add_option("--colour", colour,
                  "Colour of a bitmap's transparent pixels and extra row (default #F0F0F0)")
      ->type_name("#RRGGBB");
}

std::optional<int> LoadInput(TWorkspace &ws, const std::string &file, bool keepGoing, bool quiet) {
  // A verb's set lives until the verb ends: views of the files, no copies;
  // what leaves the process is checked against files that shrank meanwhile.
  ws.SetByteHolding(TByteHolding::FileViews);
  TIconList &set = ws.WorkSet().Icons();
  const int before = set.Count();
  std::string loadedAs = file;
  try {
    if (file == "-") {
      const StdinFile copy;
      loadedAs = copy.Path();
      ws.LoadFile(copy.Path());
      for (int i = before; i < set.Count(); ++i) {
        TIconSource source = set.Objects(i)->Source();
        source.File = file;
        set.Objects(i)->SetSource(std::move(source));
      }
    } else {
      ws.LoadFile(file);
    }
  } catch (const RunError &) {
    throw;
  } catch (const std::exception &e) {
    const std::string text = loadErrorText(
        file, dynamic_cast<const std::bad_alloc *>(&e) ? "Out of memory" : e.what(), loadedAs);
    if (!keepGoing)
      throw RunError(text);
    Console::Get().Error(text);
    return std::nullopt;
  }
  const int added = set.Count() - before;
  if (added == 0 && !quiet)
    Console::Get().Warn(file, "no icons found");
  return added;
}

void LoadInputs(TWorkspace &ws, const Inputs &inputs) {
  Console &console = Console::Get();
  const ScopeGuard endLine([&console] { console.EndProgress(); });
  const std::size_t n = inputs.Files.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (n > 1)
      console.Progress("Reading " + std::to_string(i + 1) + " of " + std::to_string(n) + ": " +
                       inputs.Files[i]);
    LoadInput(ws, inputs.Files[i], inputs.KeepGoing);
  }
}

std::vector<std::uint8_t> ReadPngInput(const std::string &file) {
  const auto refuse = [&file](std::span<const std::uint8_t> head) {
    if (!IsPngImage(head))
      throw FileError(file, "not a PNG image this program can read");
  };
  if (file == "-") {
    const std::vector<std::uint8_t> &bytes = stdinBytes();
    refuse(bytes);
    if (bytes.size() > kMaxPngInput)
      throw FileError(file, kPngTooLarge);
    return bytes;
  }
  // The signature and the size are looked at before the rest is read.
  TFileStream stream(file);
  std::vector<std::uint8_t> bytes(8);
  bytes.resize(stream.Read(bytes.data(), bytes.size()));
  refuse(bytes);
  const std::uint64_t size = stream.Size();
  if (size > kMaxPngInput)
    throw FileError(file, kPngTooLarge);
  bytes.resize(static_cast<std::size_t>(std::max<std::uint64_t>(size, bytes.size())));
  bytes.resize(8 + stream.Read(bytes.data() + 8, bytes.size() - 8));
  return bytes;
}

} // namespace tn::cli
