/*
 * Delivers finished bytes to a named file or, for "-", to standard output, and holds the helpers
 * that check or prepare output names and folders. Ordinary output goes through the atomic write,
 * thumbnails through the in-place one. Failures found here are thrown as FileError, so the message
 * names the file or folder.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/cli.h"
#include "io/inplacefile.h"
#include "io/mappedfile.h"
#include "io/savefile.h"
#include "io/streams.h"
#include "io/text.h"

namespace tn::cli {

void WriteOutput(const std::string &name, std::span<const std::uint8_t> bytes) {
  if (name != "-") {
    WriteFileAtomic(name, bytes);
    return;
  }
  // The bytes may be views of mapped files, which may have shrunk.
  CheckMappedFilesUnchanged();
  // A pipe may take fewer bytes than offered, so done counts what has gone out and the next call
  // starts there.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    // A return of 0 counts as failure too, or the loop could spin for ever; errno means something
    // only when n is negative.
    if (n <= 0)
      throw FileError("-", std::string("cannot write: ") +
                               (n < 0 ? std::strerror(errno) : "nothing written"));
    done += static_cast<std::size_t>(n);
  }
}

void WriteThumbnail(const std::string &name, std::span<const std::uint8_t> bytes) {
  if (name == "-")
    WriteOutput(name, bytes);
  else
    WriteFileInPlace(name, bytes);
}

void AddInPlaceOption(CLI::App &command) {
  // The callback runs while the command line is parsed, so the permission is in force before the
  // verb starts. It answers yes for whatever file is asked about.
  command.add_flag_callback(
      "--in-place",
      [] { SetInPlaceWrites([](const std::string &, const std::string &) { return true; }); },
      "Write over a file in place where it cannot be replaced safely (its folder takes no new "
      "file, or a new file cannot keep its owner); a run stopped meanwhile can leave it damaged. "
      "Without it such a file is left as it was and the run fails");
}

void EnsureFolder(const std::string &dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec))
    return;
  std::filesystem::create_directories(dir, ec);
  if (ec)
    throw FileError(dir, "cannot create folder: " + ec.message());
  // create_directories reports no error when a file stands in the way.
  if (!std::filesystem::is_directory(dir, ec))
    throw FileError(dir, "cannot create folder: a file of that name exists");
}

std::string LowerExtension(const std::string &name) {
  const auto slash = name.find_last_of('/');
  const auto dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "icons.d/app" has no extension, while
  // "icons.d/App.PNG" gives ".png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  return AsciiLowerCase(name.substr(dot));
}

void RefuseImageName(const std::string &out, const char *verb) {
  if (const std::string ext = LowerExtension(out); ext == ".png" || ext == ".bmp")
    throw FileError(out, std::string(verb) +
                             " writes an .ico file; to write one image as PNG or BMP, use "
                             "save-image");
}

} // namespace tn::cli
