#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <utility>

#include "cli/cli.h"
#include "imaging/pngcodec.h"
#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "io/orderedwork.h"
#include "io/scopeguard.h"
#include "io/sharedbytes.h"
#include "io/streams.h"
#include "io/text.h"

namespace tn::cli {

namespace {

// Standard input is read into memory, so no more of it than this: as much
// as any file worth loading holds, and far less than an endless stream.
constexpr std::uint64_t kStdinLimit = std::uint64_t{1} << 30;

RunError stdinTooLarge() {
  return FileError("-", "standard input holds more than 1 GiB, the most that is read from it; "
                        "name the file instead");
}

// Pages of memory of their own that grow by being moved, never copied, so
// that holding n bytes read takes n bytes (and not the 2n that growing a
// buffer by copying it takes for a moment).
class TGrowingPages final {
public:
  TGrowingPages() = default;
  ~TGrowingPages() {
    if (pages_)
      ::munmap(pages_, capacity_);
  }
  TGrowingPages(const TGrowingPages &) = delete;
  TGrowingPages &operator=(const TGrowingPages &) = delete;

  std::uint8_t *Data() const { return static_cast<std::uint8_t *>(pages_); }
  std::size_t Capacity() const { return capacity_; }
  void Grow(std::size_t capacity) {
    void *p = pages_ ? ::mremap(pages_, capacity_, capacity, MREMAP_MAYMOVE)
                     : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
      throw std::bad_alloc();
    pages_ = p;
    capacity_ = capacity;
  }
  // The first size bytes, holding the pages from now on.
  TSharedBytes Take(std::size_t size) {
    if (size == 0)
      return {};
    const auto *bytes = static_cast<const std::uint8_t *>(pages_);
    std::shared_ptr<const void> owner(
        std::exchange(pages_, nullptr),
        [capacity = capacity_](const void *p) { ::munmap(const_cast<void *>(p), capacity); });
    return TSharedBytes(std::move(owner), {bytes, size});
  }

private:
  void *pages_ = nullptr;
  std::size_t capacity_ = 0;
};

// Far more than the PNG of the largest image an icon may hold takes.
constexpr std::uint64_t kMaxPngInput = 64ull << 20;
constexpr const char *kPngTooLarge = "larger than 64 MiB, more than any icon image this program "
                                     "can read";

TSharedBytes readStdin() {
  // A file given as standard input says its size: one too large is refused
  // before anything is read, one that fits is read without growing.
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0)
    st = {};
  const auto fileSize = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (fileSize > kStdinLimit)
    throw stdinTooLarge();
  TGrowingPages pages;
  pages.Grow(
      static_cast<std::size_t>(std::clamp<std::uint64_t>(fileSize + 1, 1 << 20, kStdinLimit)));
  std::size_t size = 0;
  for (;;) {
    if (size == pages.Capacity()) {
      if (size == kStdinLimit) {
        // Full: one byte more is too much.
        std::uint8_t more = 0;
        ssize_t n = 0;
        while ((n = ::read(STDIN_FILENO, &more, 1)) < 0 && errno == EINTR) {
        }
        if (n > 0)
          throw stdinTooLarge();
        if (n < 0)
          throw FileError("-", std::string("cannot read: ") + std::strerror(errno));
        break;
      }
      pages.Grow(static_cast<std::size_t>(std::min<std::uint64_t>(2 * size, kStdinLimit)));
    }
    const ssize_t n = ::read(STDIN_FILENO, pages.Data() + size, pages.Capacity() - size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw FileError("-", std::string("cannot read: ") + std::strerror(errno));
    if (n == 0)
      break;
    size += static_cast<std::size_t>(n);
  }
  return pages.Take(size);
}

// LoadQuietly in two steps again: the file's icons read on any thread, ws
// only looked at (its byte holding set before), and added in turn.
struct InputIcons {
  std::vector<std::unique_ptr<TAdvancedIcon>> Icons;
  std::exception_ptr Error;
};

InputIcons readInputIcons(const TWorkspace &ws, const std::string &file) {
  try {
    return {file == "-" ? ws.ReadFile(StdinFile()) : ws.ReadFile(file), nullptr};
  } catch (...) {
    return {{}, std::current_exception()};
  }
}

LoadOutcome addInputIcons(TWorkspace &ws, const std::string &file, InputIcons read) {
  if (read.Error)
    return {0, read.Error};
  const auto added = static_cast<int>(read.Icons.size());
  // Icons from standard input are named as those of a file "stdin".
  ws.AddFileIcons(std::move(read.Icons), file == "-" ? "stdin" : file);
  return {added, nullptr};
}

} // namespace

// Standard input, read once, whole, and kept as the file "-": it can be
// named more than once. A failed read fails every later use the same way.
const std::shared_ptr<const TMappedFile> &StdinFile() {
  static std::shared_ptr<const TMappedFile> file;
  static std::exception_ptr failure;
  // Loads may run on helpers, and "-" be named twice.
  static std::mutex lock;
  const std::lock_guard<std::mutex> held(lock);
  if (failure)
    std::rethrow_exception(failure);
  if (!file) {
    try {
      file = TMappedFile::FromBytes("-", readStdin());
    } catch (...) {
      failure = std::current_exception();
      throw;
    }
  }
  return file;
}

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

LoadOutcome LoadQuietly(TWorkspace &ws, const std::string &file) {
  // A verb's set lives until the verb ends: views of the files, no copies;
  // what leaves the process is checked against files that shrank meanwhile.
  ws.SetByteHolding(TByteHolding::FileViews);
  return addInputIcons(ws, file, readInputIcons(ws, file));
}

std::optional<int> TakeLoad(const LoadOutcome &load, const std::string &file, bool keepGoing,
                            const std::function<void(const std::string &)> &tell) {
  if (!load.Error)
    return load.Added;
  try {
    std::rethrow_exception(load.Error);
  } catch (const std::exception &e) {
    const std::string text = ErrorText(e, file);
    if (!keepGoing)
      throw RunError(text);
    tell(text);
  }
  return std::nullopt;
}

std::optional<int> LoadInput(TWorkspace &ws, const std::string &file, bool keepGoing) {
  return TakeLoad(LoadQuietly(ws, file), file, keepGoing,
                  [](const std::string &text) { Console::Get().Error(text); });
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

void LoadInputs(TWorkspace &ws, const Inputs &inputs,
                const std::function<void(int first, int count)> &added) {
  Console &console = Console::Get();
  std::vector<std::string> without;
  // Told also when a later file stops the run, after the progress line.
  const ScopeGuard report([&] {
    console.EndProgress();
    ReportWithoutIcons(without, ws.WorkSet().Icons().Count() > 0, inputs.Strict);
  });
  const std::size_t n = inputs.Files.size();
  // Files are read on helpers, a few ahead; added, named and told here in
  // order, as one thread would.
  ws.SetByteHolding(TByteHolding::FileViews);
  RunInOrder<InputIcons>(
      n, BatchHelpers(n), [&](std::size_t i) { return readInputIcons(ws, inputs.Files[i]); },
      [&](std::size_t i, InputIcons read) {
        const std::string &file = inputs.Files[i];
        if (n > 1)
          console.Progress("Reading " + std::to_string(i + 1) + " of " + std::to_string(n) + ": " +
                           file);
        const int first = ws.WorkSet().Icons().Count();
        const auto count =
            TakeLoad(addInputIcons(ws, file, std::move(read)), file, inputs.KeepGoing,
                     [&console](const std::string &text) { console.Error(text); });
        if (count == 0)
          without.push_back(file);
        if (count.value_or(0) > 0 && added)
          added(first, *count);
      });
}

std::vector<std::uint8_t> ReadInput(const std::string &file) {
  if (file == "-") {
    const auto bytes = StdinFile()->Bytes();
    return {bytes.begin(), bytes.end()};
  }
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    throw FileError(file, "is a folder");
  return ReadWholeFile(file);
}

std::vector<std::uint8_t> ReadPngInput(const std::string &file) {
  const auto refuse = [&file](std::span<const std::uint8_t> head) {
    if (!IsPngImage(head))
      throw FileError(file, "not a PNG image this program can read");
  };
  if (file == "-") {
    const auto bytes = StdinFile()->Bytes();
    refuse(bytes);
    if (bytes.size() > kMaxPngInput)
      throw FileError(file, kPngTooLarge);
    return {bytes.begin(), bytes.end()};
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
