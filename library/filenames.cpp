#include "library/filenames.h"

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
  FGiven.try_emplace(name, file);
  return file;
}

std::string TFolderNames::fresh(const std::string &name) {
  const std::string safe = SafeFileComponent(name);
  std::string file;
  for (unsigned n = 1;; ++n) {
    const std::string tail = (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + FExt;
    file = std::string(CutUtf8(safe, FNameMax > tail.size() ? FNameMax - tail.size() : 1)) + tail;
    if (FTaken.insert(AsciiLowerCase(file)).second)
      break;
  }
  return file;
}

} // namespace tn
