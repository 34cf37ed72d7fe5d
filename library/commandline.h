#pragma once
// The files named on the window's command line.
#include <functional>
#include <string>
#include <vector>

namespace tn {

// Rejoins command-line parameters that a path with blanks was split into.
// isFile tells whether a name is an existing file (not a folder).
std::vector<std::string> RejoinCommandLine(const std::vector<std::string> &params,
                                           const std::function<bool(const std::string &)> &isFile);
bool IsExistingFile(const std::string &name);

} // namespace tn
