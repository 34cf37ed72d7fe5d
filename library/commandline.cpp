#include "library/commandline.h"

#include <sys/stat.h>

namespace tn {

bool IsExistingFile(const std::string &name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::string> RejoinCommandLine(const std::vector<std::string> &params,
                                           const std::function<bool(const std::string &)> &isFile) {
  std::vector<std::string> found;
  std::string candidate;
  for (const auto &param : params) {
    candidate += param;
    candidate += ' ';
    // Here a trailing blank is part of a file name, so the test drops the
    // final blank the candidate carries, and the name found is loaded as
    // tested: trimmed, it could name another file or none.
    std::string name = candidate.substr(0, candidate.size() - 1);
    if (isFile(name)) {
      found.push_back(name);
      candidate.clear();
    }
  }
  return found;
}

} // namespace tn
