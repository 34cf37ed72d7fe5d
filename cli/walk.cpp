#include <algorithm>
#include <filesystem>

#include "cli/cli.h"

namespace tn::cli {

namespace {

namespace fs = std::filesystem;

// Every regular file under dir, in name order; links to folders are not
// followed, so the walk ends. A folder that cannot be read is warned of.
std::vector<std::string> walkFiles(const std::string &dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec),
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

} // namespace

std::vector<std::pair<std::string, bool>> FilesToRead(const std::vector<std::string> &paths,
                                                      bool recursive) {
  std::vector<std::pair<std::string, bool>> files;
  for (const std::string &path : paths) {
    std::error_code ec;
    if (path == "-" || !fs::is_directory(path, ec)) {
      files.emplace_back(path, false);
      continue;
    }
    if (!recursive)
      throw FileError(path, "is a folder; -r reads the files under it");
    for (std::string &file : walkFiles(path))
      files.emplace_back(std::move(file), true);
  }
  return files;
}

} // namespace tn::cli
