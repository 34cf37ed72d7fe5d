#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/cli.h"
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

// The text of a load error as the user sees it: naming the file as given.
std::string loadErrorText(const std::string &file, const std::exception &error,
                          const std::string &loadedAs) {
  std::string text = ErrorText(error, file);
  if (loadedAs != file)
    for (auto at = text.find(loadedAs); at != std::string::npos;
         at = text.find(loadedAs, at + file.size()))
      text.replace(at, loadedAs.size(), file);
  return FileError(file, text).what();
}

} // namespace

void AddKeepGoing(CLI::App &command, Inputs &inputs) {
  command.add_flag("--keep-going", inputs.KeepGoing,
                   "Go on past files that cannot be read (each error is printed, the exit "
                   "status is 1); without it the first such file stops the run");
  command.add_flag("--strict", inputs.Strict,
                   "A file without icons is an error (exit status 1) even among files that "
                   "have some; without it only a run where no file has icons fails");
  AddQuiet(command);
}

void AddQuiet(CLI::App &command) {
  command.add_flag_callback(
      "-q,--quiet", [] { Console::Get().SetQuiet(true); },
      "Print errors only: no warnings, progress or summary");
}

std::string FilesName(const std::vector<std::string> &files) {
  if (files.size() == 1)
    return files[0];
  if (files.empty() || files.size() > 3)
    return files.empty()
               ? std::string("the set")
               : files[0] + ", " + files[1] + " and " + Counted(files.size() - 2, "other file");
  std::string name = files[0];
  for (std::size_t i = 1; i < files.size(); ++i)
    name += (i + 1 == files.size() ? " and " : ", ") + files[i];
  return name;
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

std::optional<int> LoadInput(TWorkspace &ws, const std::string &file, bool keepGoing) {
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
    const std::string text = loadErrorText(file, e, loadedAs);
    if (!keepGoing)
      throw RunError(text);
    Console::Get().Error(text);
    return std::nullopt;
  }
  return set.Count() - before;
}

void ReportWithoutIcons(const std::vector<std::string> &files, bool anyIcons, bool strict,
                        const char *message) {
  Console &console = Console::Get();
  for (const std::string &file : files) {
    if (strict || !anyIcons)
      console.Warn(file, message);
    else
      console.Remark(file, message);
  }
}

void LoadInputs(TWorkspace &ws, const Inputs &inputs) {
  Console &console = Console::Get();
  std::vector<std::string> without;
  // Told also when a later file stops the run, after the progress line.
  const ScopeGuard report([&] {
    console.EndProgress();
    ReportWithoutIcons(without, ws.WorkSet().Icons().Count() > 0, inputs.Strict);
  });
  const std::size_t n = inputs.Files.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (n > 1)
      console.Progress("Reading " + std::to_string(i + 1) + " of " + std::to_string(n) + ": " +
                       inputs.Files[i]);
    if (LoadInput(ws, inputs.Files[i], inputs.KeepGoing) == 0)
      without.push_back(inputs.Files[i]);
  }
}

std::vector<std::uint8_t> ReadInput(const std::string &file) {
  if (file == "-")
    return stdinBytes();
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    throw FileError(file, "is a folder");
  return ReadWholeFile(file);
}

} // namespace tn::cli
