#include "library/workspace.h"

#include <sys/stat.h>

#include "io/text.h"

namespace tn {

void SummarizeIcon(const TAdvancedIcon &icon, int &imageIndex, int &size) {
  imageIndex = -1;
  size = 0;
  unsigned bestWidth = 0;
  unsigned bestBits = 0;
  std::uint32_t total = 0;
  const auto &images = icon.Images();
  for (std::uint16_t k = 0; k < images.Count(); ++k) {
    const TIconImage *image = images.Get(k);
    if (image->Width <= 32 && (image->Width > bestWidth || image->BitCount > bestBits)) {
      imageIndex = k;
      bestWidth = image->Width;
      bestBits = image->BitCount;
    }
    total += image->BytesInRes; // 32-bit arithmetic, as the row stores it
  }
  size = static_cast<int>(total);
}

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

std::string TrimText(const std::string &text) { return TrimControls(text); }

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

void SaveAllIcons(const TIconList &icons, const std::string &folder, const std::string &prefix,
                  const std::function<void(int)> &progress) {
  const bool usePrefix = !TrimText(prefix).empty();
  std::string dir = folder;
  if (dir.empty() || dir.back() != '/')
    dir += '/';
  for (int i = 0; i < icons.Count(); ++i) {
    std::string base = usePrefix ? prefix + std::to_string(i) : icons.Strings(i);
    // Names come from files: they never steer the path out of the folder.
    icons.Objects(i)->SaveToFile(dir + SafeFileComponent(base) + ".ico");
    if (progress)
      progress(i);
  }
}

std::unique_ptr<TIconImage> LoadImageFromFile(const std::string &fileName) {
  TIconLibrary temp;
  temp.LoadFromFile(fileName);
  if (temp.Icons().Count() > 0) {
    const TAdvancedIcon &first = *temp.Icons().Objects(0);
    int index = -1;
    int size = 0;
    SummarizeIcon(first, index, size);
    if (index < 0 && first.Images().Count() > 0)
      index = 0; // no image qualifies: the first stands for the icon
    if (index >= 0)
      return TIconImage::CreateCopy(*first.Images().Get(static_cast<std::uint16_t>(index)));
  } else {
    TAdvancedIcon icon;
    icon.LoadFromFile(fileName);
    const TIconImage *best = nullptr;
    int bestDistance = 0;
    for (std::uint16_t k = 0; k < icon.Images().Count(); ++k) {
      const TIconImage *image = icon.Images().Get(k);
      const int width = image->Width == 0 ? 256 : image->Width;
      const int distance = width > 32 ? width - 32 : 32 - width;
      if (!best || distance < bestDistance ||
          (distance == bestDistance && image->BitCount > best->BitCount)) {
        best = image;
        bestDistance = distance;
      }
    }
    if (best)
      return TIconImage::CreateCopy(*best);
  }
  throw Exception("File " + fileName + " contains no icon image");
}

void TWorkspace::LoadFile(const std::string &fileName) {
  TIconLibrary temp;
  temp.LoadFromFile(fileName);
  const std::string base = IconBaseName(fileName);
  TIconList &set = FWorkSet.Icons();
  if (temp.Icons().Count() > 0) {
    set.Reserve(static_cast<std::size_t>(set.Count() + temp.Icons().Count()));
    for (int i = 0; i < temp.Icons().Count(); ++i) {
      auto copy = std::make_unique<TAdvancedIcon>();
      copy->Assign(*temp.Icons().Objects(i));
      std::string name = base + "_" + std::to_string(i);
      if (set.Contains(name))
        name.clear();
      set.AddIcon(std::move(name), std::move(copy));
    }
    return;
  }
  auto icon = std::make_unique<TAdvancedIcon>();
  icon->LoadFromFile(fileName);
  if (icon->Images().Count() == 0)
    return;
  std::string name = base + "_0";
  if (set.Contains(name))
    name.clear();
  set.AddIcon(std::move(name), std::move(icon));
}

void TWorkspace::ResetForOpen() {
  FModified = false;
  FWorkSet.Icons().Clear();
}

TIconNodeData TWorkspace::SummaryRow(int index) const {
  const TIconList &set = FWorkSet.Icons();
  TIconNodeData row;
  row.IconIndex = index;
  row.Name = set.Strings(index);
  row.ImageCount = set.Objects(index)->Images().Count();
  SummarizeIcon(*set.Objects(index), row.ImageIndex, row.Size);
  return row;
}

std::vector<TIconNodeData> TWorkspace::BuildRows() const {
  std::vector<TIconNodeData> rows;
  rows.reserve(static_cast<std::size_t>(FWorkSet.Icons().Count()));
  for (int i = 0; i < FWorkSet.Icons().Count(); ++i)
    rows.push_back(SummaryRow(i));
  return rows;
}

} // namespace tn
