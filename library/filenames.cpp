/*
 * Turns paths and names found in files into file names. The free functions work on text alone and
 * never look at the disk. TFolderNames remembers what it gave out: Take and TakeUnique both get
 * new names from fresh, which claims them in FTaken, so one object must serve all files of a
 * folder.
 */
#include "library/filenames.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "io/text.h"

namespace tn {

std::string IconBaseName(const std::string &fileName) {
  auto slash = fileName.rfind('/');
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (auto dot = base.rfind('.'); dot != std::string::npos)
    base.erase(dot);
  return AsciiUpperCase(std::move(base));
}

std::string ChangeFileExt(const std::string &fileName, const std::string &ext) {
  auto slash = fileName.rfind('/');
  auto dot = fileName.rfind('.');
  // A full stop in a folder name is no extension: "a.b/icon" gets ext appended.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return fileName.substr(0, dot) + ext;
  return fileName + ext;
}

std::string SafeFileComponent(const std::string &name) {
  if (name.empty() || name == "." || name == "..")
    return "_";
  std::string out = name;
  for (char &c : out) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
      c = '_';
  }
  return out;
}

TFolderNames::TFolderNames(std::string ext, std::size_t nameMax)
    : FExt(std::move(ext)), FNameMax(nameMax) {}

std::string TFolderNames::Take(const std::string &name) {
  if (auto it = FGiven.find(name); it != FGiven.end())
    return it->second;
  std::string file = fresh(name);
  FGiven.emplace(name, file);
  return file;
}

std::string TFolderNames::TakeUnique(const std::string &name) {
  std::string file = fresh(name);
  // Keeps an earlier entry, so Take goes on returning the file first given for this name.
  FGiven.try_emplace(name, file);
  return file;
}

std::string TFolderNames::fresh(const std::string &name) {
  const std::string safe = SafeFileComponent(name);
  // Suffixes of one count of digits share the cut of the name they follow,
  // and every name cut alike remembers where its search stopped: the
  // numbers below are taken for good, so no search goes over them again.
  for (unsigned digits = 0;; ++digits) {
    // Room for the extension, " (", the digits and ")": ".ico" with one digit takes 8 bytes, so a
    // limit of 255 leaves 247 for the name.
    const std::size_t tail = FExt.size() + (digits == 0 ? 0 : digits + 3);
    const std::string_view cut = CutUtf8(safe, FNameMax > tail ? FNameMax - tail : 1);
    std::string key = AsciiLowerCase(std::string(cut));
    key += '/' + std::to_string(digits); // '/' is in no safe name
    std::uint64_t first = 1, last = 1;
    // One digit runs from 2 to 9, since the plain name counts as the first; two digits run from 10
    // to 99.
    if (digits > 0) {
      first = 1;
      for (unsigned d = 1; d < digits; ++d)
        first *= 10;
      last = first * 10 - 1;
      first = std::max<std::uint64_t>(first, 2);
    }
    std::uint64_t &next = FNext.try_emplace(std::move(key), first).first->second;
    for (; next <= last; ++next) {
      std::string file(cut);
      if (digits > 0)
        file += " (" + std::to_string(next) + ")";
      file += FExt;
      if (FTaken.insert(AsciiLowerCase(file)).second) {
        ++next;
        return file;
      }
    }
  }
}

} // namespace tn
