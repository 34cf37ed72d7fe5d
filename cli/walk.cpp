#include <algorithm>
#include <filesystem>

#include "cli/cli.h"

namespace tn::cli {

std::vector<std::string> WalkFiles(const std::string &dir) {
  namespace fs = std::filesystem;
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

} // namespace tn::cli
