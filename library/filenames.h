#pragma once
// File names as the window and the CLI make them: the base name icons are
// named after, the extension rule of the save commands, and names from
// files made safe as one path component.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tn {

// The file name without folder and last extension, a-z in capitals.
std::string IconBaseName(const std::string &fileName);
// Replaces the text from the last full stop of the name (after the last
// folder separator) by ext, or appends ext.
std::string ChangeFileExt(const std::string &fileName, const std::string &ext);
// A name from a file made safe as one path component: separators and
// control characters become '_', and ".", ".." or "" become "_".
std::string SafeFileComponent(const std::string &name);

// The file names of one folder that many names from files are saved into:
// each made safe, given the extension, cut to the folder's longest name,
// and kept apart from every other name given out (ignoring the case of
// ASCII letters, for file systems that do) by " (2)", " (3)", ... The same
// name asked again gets the same file, so the later icon wins.
class TFolderNames final {
public:
  TFolderNames(std::string ext, std::size_t nameMax);
  std::string Take(const std::string &name);
  // A file of its own even for a name given out before, for files that
  // must not replace one another.
  std::string TakeUnique(const std::string &name);

private:
  std::string fresh(const std::string &name);

  std::string FExt;
  std::size_t FNameMax;
  std::unordered_map<std::string, std::string> FGiven; // name -> file name
  std::unordered_set<std::string> FTaken;              // file names, folded
  // The next number to try after a cut name, by the cut folded and the
  // count of the number's digits.
  std::unordered_map<std::string, std::uint64_t> FNext;
};

} // namespace tn
